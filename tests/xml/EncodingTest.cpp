// Files are written in the encoding that their declaration names; what that
// encoding lacks survives as character references.
#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// One way a log can start out, with byte strings to look for once the values are appended. They
// are compared with the raw file, not with parsed text, because a parser gives the same text for a
// character and for its reference and so would hide which of the two was written.
struct FileKind {
    const char* name;
    // When empty, no file is put down beforehand and the append itself has to make the log.
    std::string start;                      // the file before the first append
    std::vector<std::string> mustContain;   // raw bytes after the appends
    std::vector<std::string> mustNotContain;
};

// Each value strains something else: text GB2312 can hold, a character it lacks, one beyond 16
// bits, then markup characters with "]]>", which XML forbids unescaped in text. The last has outer
// blanks and a "\r\n"; parsers turn a literal carriage return into a line feed, so it survives
// only as a reference.
const std::string kValues[] = {
    "视图一",
    "€",
    "😀",
    "中文€😀 & <tag> \"q\" 'a' ]]>",
    "  line1\nline2\r\n\ttab  ",
};

// The expectations mirror each other: 中文 is D6 D0 CE C4 in the GB2312 file, plain UTF-8 in the
// second, and hexadecimal references in the third, where no raw UTF-8 of 中 may appear.
std::vector<FileKind> Kinds() {
    return {
        {"GB2312",
         "",  // the template
         {"\xD6\xD0\xCE\xC4", "&#8364;", "&#128512;", "&#13;"},
         {"\xE4\xB8\xAD", "\xE2\x82\xAC"}},
        {"UTF-8",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandLogFile>\n<Author>author</Author>\n</CommandLogFile>",
         {"中文€😀", "&#13;"},
         {"&#8364;", "&#128512;"}},
        {"no declared encoding",
         "<?xml version=\"1.0\"?>\n<CommandLogFile>\n<Author>author</Author>\n</CommandLogFile>",
         {"&#x4E2D;&#x6587;", "&#xD;"},
         {"\xE4\xB8\xAD"}},
    };
}

}  // namespace

TEST(Encoding, TextsRoundTripThroughSaveAndLoad) {
    for (const FileKind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        if (!kind.start.empty()) WriteBytes(file, kind.start);

        std::vector<Fields> expected;
        {
            // The adapter lives only in this block, so the checks after it read the file once its
            // writer is gone.
            CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, file);
            ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND));
            for (const std::string& value : kValues) {
                const Fields fields = {{"commandname", "ktCommandLegendSet"}, {"prop_pair", "Title | " + value}};
                ASSERT_TRUE(adapter.AppendRecord(MakeRecord(fields)));
                expected.push_back(fields);
            }
            EXPECT_EQ(AllFields(adapter.Query("", "")), expected);
        }
        const std::string bytes = ReadBytes(file);
        for (const std::string& piece : kind.mustContain) EXPECT_NE(bytes.find(piece), std::string::npos) << piece;
        for (const std::string& piece : kind.mustNotContain) EXPECT_EQ(bytes.find(piece), std::string::npos) << piece;
        EXPECT_EQ(CommandsInFile(file), expected);
        // Position 0 means that nothing, not even a byte order mark or a blank, comes before the
        // declaration.
        EXPECT_EQ(bytes.find("<?xml version=\"1.0\""), 0u);
    }
}

TEST(Encoding, Gb2312BytesWrittenElsewhereAreReadAsUtf8) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    WriteBytes(file,
               "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
               "<Command>\n<commandname>\xD6\xD0\xCE\xC4</commandname>\n<id_pair>&#8364; | &#x1F600;</id_pair>\n"
               "</Command>\n</CommandLogFile>\n");
    // References work in decimal and hexadecimal alike, and give characters the declared encoding
    // lacks.
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{{{"commandname", "中文"}, {"id_pair", "€ | 😀"}}}));
}

TEST(Encoding, TextXmlCannotHoldBecomesReplacementCharacters) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    // A control character or a byte that is no UTF-8 would make the file
    // unreadable; the rest of the text is kept.
    ASSERT_TRUE(log.AppendRecord(MakeRecord({{"commandname", "a\x01" "b"}, {"id_pair", "x\xFF" "y\xE4\xB8"}})));
    // Each bad byte gets its own U+FFFD: the lone 0xFF one, the cut-off E4 B8 two. The literals
    // are split before "b" because it would otherwise be read as another digit of the hex escape.
    const std::vector<Fields> expected = {{{"commandname", "a\xEF\xBF\xBD" "b"}, {"id_pair", "x\xEF\xBF\xBDy\xEF\xBF\xBD\xEF\xBF\xBD"}}};
    EXPECT_EQ(AllFields(log.Query("", "")), expected);
    EXPECT_EQ(CommandsInFile(file), expected);
}

// Field names become element names, and XML allows no character references there. A name therefore
// cannot fall back on one as a value does, and the whole append is refused.
TEST(Encoding, FieldNamesMustBeWritableInTheFileEncoding) {
    TempDir dir;
    const CString gb = dir.File("gb.xml");
    CXMLFile gbLog;
    OpenLog(gbLog, gb);
    ASSERT_TRUE(gbLog.AppendRecord(MakeRecord({{"名字", "v"}})));  // GB2312 has these
    const std::string before = ReadBytes(gb);
    EXPECT_FALSE(gbLog.AppendRecord(MakeRecord({{"龍", "v"}}))) << "GB2312 has no 龍";
    // A refused append must leave the file byte for byte as it was, with the earlier record
    // intact.
    EXPECT_EQ(ReadBytes(gb), before);
    EXPECT_EQ(CommandsInFile(gb), (std::vector<Fields>{{{"名字", "v"}}}));

    const CString utf8 = dir.File("utf8.xml");
    WriteBytes(utf8, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandLogFile>\n</CommandLogFile>");
    CXMLFile utf8Log;
    OpenLog(utf8Log, utf8, CXMLAdapter::MODE_OPEN);
    ASSERT_TRUE(utf8Log.AppendRecord(MakeRecord({{"龍", "v"}})));
    EXPECT_EQ(CommandsInFile(utf8), (std::vector<Fields>{{{"龍", "v"}}}));
}

// The streaming reader decodes GB2312 itself, in chunks: characters cut by a
// chunk's end, runs of them between ASCII, and a byte that is no character,
// which stops the reading with its line and bytes.
TEST(Encoding, Gb2312FilesStreamAsTheDocumentReadsThemAndStopAtAByteThatIsNoCharacter) {
    const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
    // Short runs between ASCII, then one run longer than a chunk.
    std::string gb, utf8;
    // One "中文a" takes 5 bytes in GB2312, so this part is 150000 bytes; the next loop adds 100000
    // without any ASCII between.
    for (int i = 0; i < 30000; ++i) gb += "\xD6\xD0\xCE\xC4" "a", utf8 += "中文a";
    for (int i = 0; i < 50000; ++i) gb += "\xD6\xD0", utf8 += "中";
    // The padding is white space between elements, so it shifts the bytes without changing the
    // record. Five steps cover the 5-byte pattern.
    for (int padding = 0; padding < 5; ++padding) {  // every place of a chunk's end in "中文a"
        SCOPED_TRACE(padding);
        TempDir dir;
        const CString file = dir.File("log.xml");
        WriteBytes(file, head + std::string(padding, ' ') + "<Command>\n<commandname>c</commandname>\n<id_pair>V | " +
                             gb + "</id_pair>\n</Command>\n</CommandLogFile>\n");
        const std::vector<Fields> expected = {{{"commandname", "c"}, {"id_pair", "V | " + utf8}}};
        CXMLFile reader;
        ASSERT_TRUE(reader.Open(file, CXMLAdapter::MODE_OPEN));
        ASSERT_TRUE(reader.SetItemPath("/CommandLogFile/Command"));
        std::vector<Fields> streamed;
        EXPECT_TRUE(reader.ForEachRecord([&](AUptr<CRecord> record, long) {
            streamed.push_back(FieldsOf(record));
            return true;
        }));
        EXPECT_EQ(streamed, expected);
        EXPECT_EQ(AllFields(reader.Query("", "")), expected);
    }

    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } broken[] = {
        {"no character", "\xFF\xFE", "line 5: the bytes 0xFF 0xFE are not GB2312 text"},
        {"half a character", "\xD6<", "line 5: the bytes 0xD6 0x3C are not GB2312 text"},
    };
    for (const auto& c : broken) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        // In the second case the "<" of the closing tag comes from the bytes themselves: 0xD6
        // opens a two-byte character, so the 0x3C after it is taken as its other half and named in
        // the message.
        WriteBytes(file, head + "<Command>\n<commandname>c" + c.bytes + "/commandname>\n</Command>\n</CommandLogFile>\n");
        CXMLFile reader;
        // Opening already fails, before an item path is set or a record asked for.
        EXPECT_FALSE(reader.Open(file, CXMLAdapter::MODE_OPEN));
        EXPECT_NE(reader.GetLastError().str().find(c.reason), std::string::npos) << reader.GetLastError().str();
    }
}
