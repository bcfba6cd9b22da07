// The XML document wrapper: opening modes, appending, querying, removing.
#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// Cases that merely load this file expect exactly these bytes afterwards, and two records from the
// query.
const std::string kTwoRecords =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<CommandLogFile>\n"
    "<Author>author</Author>\n"
    "<Command><commandname>A</commandname></Command>\n"
    "<Command><commandname>B</commandname></Command>\n"
    "</CommandLogFile>\n";

}  // namespace

TEST(CXMLFileOpen, ModesDecideWhatHappensBeforeLoading) {
    // `mode` is an int so that the table can also hold 0 and 3, which stand for none of the named
    // modes; it is cast when the log is opened.
    struct Case {
        const char* name;
        int mode;
        const char* before;  // null: no file
        bool opened;
        const char* after;  // null: no file; "" : as before
        size_t records;
    };
    // Neither element is closed, so parsing fails. The file must still be left with these bytes.
    const std::string broken = "<CommandLogFile><Author>";
    // The pointers lead into strings that outlive the table. In "open loads an existing file",
    // `after` is "", so the bytes must equal `before`, and the query must return 2 records.
    const Case cases[] = {
        {"append creates a missing file", CXMLAdapter::MODE_APPEND, nullptr, true, kNewFile.c_str(), 0},
        {"append loads an existing file", CXMLAdapter::MODE_APPEND, kTwoRecords.c_str(), true, "", 2},
        {"open fails on a missing file", CXMLAdapter::MODE_OPEN, nullptr, false, nullptr, 0},
        {"open loads an existing file", CXMLAdapter::MODE_OPEN, kTwoRecords.c_str(), true, "", 2},
        {"open fails on a broken file", CXMLAdapter::MODE_OPEN, broken.c_str(), false, "", 0},
        {"create replaces a file", CXMLAdapter::MODE_CREATE, kTwoRecords.c_str(), true, kNewFile.c_str(), 0},
        {"create makes a missing file", CXMLAdapter::MODE_CREATE, nullptr, true, kNewFile.c_str(), 0},
        {"another mode only loads", 0, kTwoRecords.c_str(), true, "", 2},
        {"another mode creates nothing", 3, nullptr, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        if (c.before) WriteBytes(file, c.before);

        CXMLFile log;
        EXPECT_EQ(log.Open(file, static_cast<CXMLAdapter::MODE>(c.mode)), c.opened);
        EXPECT_EQ(log.IsOpened(), c.opened);
        if (!c.after) {
            EXPECT_FALSE(Exists(file));
        } else {
            // `*c.after` looks at the first character: the terminator of an empty string selects
            // `before`, anything else is the expected content.
            EXPECT_EQ(ReadBytes(file), *c.after ? std::string(c.after) : std::string(c.before));
        }
        // Setting the path succeeds exactly when the log is open, so a failed `Open` leaves
        // nothing to work with.
        EXPECT_EQ(log.SetItemPath("/CommandLogFile/Command"), c.opened);
        if (c.opened) {
            EXPECT_EQ(AllFields(log.Query("", "")).size(), c.records);
        }
    }
}

TEST(CXMLFileAppend, RecordGoesUnderTheRootAfterAuthorAndIsOnDiskAtOnce) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    ASSERT_TRUE(log.AppendRecord(MakeRecord({{"commandname", "X"}, {"id_pair", "a | b"}})));

    // The record brings its own leading newline and has none at its end. It is put right before
    // the root's end tag, which gives the empty line after Author and the two end tags side by
    // side.
    EXPECT_EQ(ReadBytes(file),
              "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
              "<CommandLogFile>\n"
              "<Author>author</Author>\n"
              "\n<Command>\n<commandname>X</commandname>\n<id_pair>a | b</id_pair>\n</Command>"
              "</CommandLogFile>\n");
    const std::vector<Fields> expected = {{{"commandname", "X"}, {"id_pair", "a | b"}}};
    EXPECT_EQ(CommandsInFile(file), expected);

    // Records are counted from 0, and the query reads the document in memory, which must already
    // hold what was just saved.
    AUptr<CRecordSet> records = log.Query("", "");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->GetRecord(0)->GetRecordName(), "Command") << "records are named after the item path";
}

// The first record of a log checks its names, later ones go straight into
// the buffer: both are written alike, escaped as libxml2 escapes text (a
// carriage return in decimal with a declared encoding, in hex without).
TEST(CXMLFileAppend, EveryRecordIsWrittenAsTheFirstWithItsEscapes) {
    // An empty `start` means that no file is written, so the log creates its own with GB2312
    // declared.
    const struct {
        const char* name;
        std::string start;
        const char* carriageReturn;
    } kinds[] = {
        {"GB2312", "", "&#13;"},
        {"no declared encoding", "<?xml version=\"1.0\"?>\n<CommandLogFile>\n<Author>author</Author>\n</CommandLogFile>\n",
         "&#xD;"},
    };
    // The field name `prop_pair` comes twice, once empty and once with a value; each becomes an
    // element of its own, in the order given.
    const Fields record = {{"commandname", "X"}, {"id_pair", "a | <b> & c\rd"}, {"prop_pair", ""}, {"prop_pair", "p | 1"}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        TempDir dir;
        const CString file = dir.File("log.xml");
        if (!kind.start.empty()) WriteBytes(file, kind.start);
        CXMLFile log;
        OpenLog(log, file);
        // Read after opening, so that it also covers a file the log has just created.
        const std::string before = ReadBytes(file);
        // One text serves for all three appends, so a first record written differently from the
        // later ones would show.
        const std::string written = std::string("\n<Command>\n<commandname>X</commandname>\n<id_pair>a | &lt;b&gt; &amp; c") +
                                    kind.carriageReturn + "d</id_pair>\n<prop_pair/>\n<prop_pair>p | 1</prop_pair>\n</Command>";
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(log.AppendRecord(MakeRecord(record)));
        // The records must stand between what preceded the root's end tag and the tag itself, with
        // the bytes on both sides unchanged.
        const size_t end = before.rfind("</CommandLogFile>");
        EXPECT_EQ(ReadBytes(file), before.substr(0, end) + written + written + written + before.substr(end));
        // The carriage return survives because it was written as a reference; a bare one would be
        // read back as a newline. The empty `prop_pair` is gone.
        const Fields read = {{"commandname", "X"}, {"id_pair", "a | <b> & c\rd"}, {"prop_pair", "p | 1"}};
        EXPECT_EQ(CommandsInFile(file), std::vector<Fields>(3, read));
    }
}

// Long values are copied by words: every byte XML escapes or cannot hold,
// at every place within a word, still comes out right.
TEST(CXMLFileAppend, EveryByteOfALongValueIsEscapedWhereverItStands) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    std::vector<Fields> expected;
    // Nine bytes at 20 places make 180 records. `\x01` is not allowed in XML 1.0, and `\xE4` opens
    // a three-byte UTF-8 sequence that nothing here completes.
    for (const char special : {'<', '>', '&', '\r', '\t', '\n', '\x01', '\x7F', '\xE4'}) {
        // Twenty neighbouring places cover each offset in an eight-byte word at least twice,
        // whatever the alignment of the value.
        for (size_t place = 0; place < 20; ++place) {
            std::string value = "p | " + std::string(20, 'v');
            // The value is "p | " and 20 letters, 24 bytes in all. Indexes 4 to 23 are replaced,
            // so the separator stays whole and the last round puts the byte at the very end.
            value[4 + place] = special;
            std::string read = value;
            // One byte gives way to the three of U+FFFD, so the value read back has 26 bytes
            // instead of 24. The other seven bytes return as they were.
            if (special == '\x01' || special == '\xE4') read.replace(4 + place, 1, "\xEF\xBF\xBD");
            ASSERT_TRUE(log.AppendRecord(MakeRecord({{"commandname", "X"}, {"prop_pair", value}})));
            expected.push_back({{"commandname", "X"}, {"prop_pair", read}});
        }
    }
    EXPECT_EQ(CommandsInFile(file), expected);
}

TEST(CXMLFileAppend, EmptyValueIsAnEmptyElementThatQueryDoesNotReturn) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    // The empty field stands between two others, so leaving it out must not disturb its
    // neighbours.
    ASSERT_TRUE(log.AppendRecord(MakeRecord({{"commandname", "X"}, {"prop_pair", ""}, {"id_pair", "i | 1"}})));
    // The element is in the file all the same; it is the reading that passes over it.
    EXPECT_NE(ReadBytes(file).find("<prop_pair/>"), std::string::npos);
    const std::vector<Fields> expected = {{{"commandname", "X"}, {"id_pair", "i | 1"}}};
    EXPECT_EQ(AllFields(log.Query("", "")), expected);
    EXPECT_EQ(CommandsInFile(file), expected);
}

TEST(CXMLFileQuery, MatchesExactlyAndRemoveTakesOutTheMatches) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    EXPECT_TRUE(log.Query("", "").IsEmpty()) << "no records: an empty handle, not an empty set";

    // The lower-case "x" shows that case counts: a query for "X" finds 2 of the 4 records, not 3.
    for (const char* name : {"X", "Y", "X", "x"}) ASSERT_TRUE(log.AppendRecord(MakeRecord({{"commandname", name}})));
    EXPECT_EQ(AllFields(log.Query("", "")).size(), 4u);
    EXPECT_EQ(AllFields(log.Query("commandname", "X")).size(), 2u);
    EXPECT_TRUE(log.Query("commandname", "Z").IsEmpty());
    EXPECT_TRUE(log.Query("other", "X").IsEmpty());

    // This form of the query also hands out the matching elements, one for each record found.
    CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>> nodes;
    CXMLFile::QueryCondition condition;
    // The condition is itself a record: a field added to it is one that a match must have with
    // that value.
    condition.GetRecord()->AddField("commandname", "Y");
    AUptr<CRecordSet> found = log.Query(condition, nodes);
    ASSERT_TRUE(found);
    ASSERT_EQ(nodes.GetSize(), 1);
    EXPECT_EQ(nodes[0]->nodeName(), "Command");

    // Finding nothing gives 0 and leaves the four records for the next call, which takes out both
    // "X" at once.
    EXPECT_EQ(log.Remove("commandname", "Z"), 0);
    EXPECT_EQ(log.Remove("commandname", "X"), 2);
    const std::vector<Fields> left = {{{"commandname", "Y"}}, {{"commandname", "x"}}};
    EXPECT_EQ(AllFields(log.Query("", "")), left);
    EXPECT_EQ(CommandsInFile(file), left) << "the removal is saved";
    // Empty name and value match whatever is left, here "Y" and "x".
    EXPECT_EQ(log.Remove("", ""), 2);
    EXPECT_TRUE(CommandsInFile(file).empty());
}

TEST(CXMLFileQuery, OnlyChildElementsHoldingJustTextAreFields) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    // Each element tests one rule: `nested` has an element inside, `mixed` has text and an
    // element, `empty` has no text, and `cdata` holds a CDATA section instead of plain text. None
    // of them, nor the comment, may become a field, and the `id_pair` behind them must still be
    // found.
    WriteBytes(file,
               "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
               "<Command>\n<commandname>X</commandname>\n<nested><a>1</a></nested>\n<mixed>t<b/></mixed>\n"
               "<empty></empty>\n<cdata><![CDATA[c]]></cdata>\n<!-- note -->\n<id_pair>p | 1</id_pair></Command>\n"
               "</CommandLogFile>");
    const std::vector<Fields> expected = {{{"commandname", "X"}, {"id_pair", "p | 1"}}};
    EXPECT_EQ(CommandsInFile(file), expected);
}

// Files with a document type declaration are read by another reader than
// the others: both find the same records, fields and lines.
TEST(CXMLFileQuery, StreamedRecordsTakeOnlyTheTextFieldsOfElementsOnThePath) {
    TempDir dir;
    // Within the first record, `b` and `c` drop out for the comment and the instruction beside
    // their text, and `f` for being empty, while `e` keeps its single space. The next three
    // commands are not on the path: one is in another default namespace, one has a prefix and one
    // lies a level deeper.
    const std::string body =
        "<CommandLogFile xmlns:p=\"urn:p\">\n<Author>author</Author>\n<Command>\n<commandname>X</commandname>\n"
        "<a>x &lt; y &amp; &#x41;</a>\n<b>t<!-- c --></b>\n<c>t<?pi d?></c>\n<p:d>prefixed</p:d>\n<e> </e>\n<f/>\n"
        "</Command>\n<Command xmlns=\"urn:other\"><commandname>other</commandname></Command>\n"
        "<p:Command><commandname>prefixed</commandname></p:Command>\n"
        "<Group><Command><commandname>deeper</commandname></Command></Group>\n"
        "<Command><commandname>Y</commandname><g>1<h>2</h>3</g></Command>\n</CommandLogFile>\n";
    const std::vector<std::pair<Fields, long>> expected = {
        {{{"commandname", "X"}, {"a", "x < y & A"}, {"p:d", "prefixed"}, {"e", " "}}, 4},
        {{{"commandname", "Y"}}, 16}};
    {
        const CString file = dir.File("log.xml");
        WriteBytes(file, std::string("<?xml version=\"1.0\"?>\n") + body);
        CXMLFile log;
        ASSERT_TRUE(log.OpenToRead(file));
        ASSERT_TRUE(log.SetItemPath("/CommandLogFile/Command"));
        std::vector<std::pair<Fields, long>> read;
        // Returning true asks for the next record.
        ASSERT_TRUE(log.ForEachRecord([&](AUptr<CRecord> record, long line) {
            read.emplace_back(FieldsOf(record), line);
            return true;
        })) << log.GetLastError().GetString();
        EXPECT_EQ(read, expected);
        // Stopping early reads no further.
        int seen = 0;
        // `++seen < 1` is false at the first record, which ends the pass. Stopping this way still
        // counts as success, and the second pass starts again from the first record.
        ASSERT_TRUE(log.ForEachRecord([&](AUptr<CRecord>, long) { return ++seen < 1; }));
        EXPECT_EQ(seen, 1);
    }
}

TEST(CXMLFileItemPath, ParentsAreCreatedBelowAnExistingTopOnly) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    // Without an open document each call must report failure or an empty result.
    CXMLFile unopened;
    EXPECT_FALSE(unopened.SetItemPath("/CommandLogFile/Command"));
    EXPECT_FALSE(unopened.AppendRecord(MakeRecord(Command(1))));
    EXPECT_TRUE(unopened.Query("", "").IsEmpty());

    CXMLFile log;
    ASSERT_TRUE(log.Open(file, CXMLAdapter::MODE_APPEND));
    // In turn: a top element that is not the document's root, a path without a leading slash, and
    // one with no name for the item. `SetItemPath` accepts all three, and the fault shows only
    // when a record is appended.
    for (const char* path : {"/Other/Command", "Command", "/CommandLogFile/"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(log.SetItemPath(path));
        EXPECT_FALSE(log.AppendRecord(MakeRecord(Command(1))));
        EXPECT_EQ(ReadBytes(file), kNewFile) << "nothing is created";
    }

    // `Group` is not there yet; it may be created because the path starts at the existing root.
    ASSERT_TRUE(log.SetItemPath("/CommandLogFile/Group/Command"));
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    EXPECT_TRUE(CommandsInFile(file).empty()) << "not at the root's own Command path";
    CXMLFile reader;
    // A second log reads the file from disk, so the result does not rest on the first one's
    // memory.
    ASSERT_TRUE(reader.Open(file, CXMLAdapter::MODE_OPEN));
    ASSERT_TRUE(reader.SetItemPath("/CommandLogFile/Group/Command"));
    EXPECT_EQ(AllFields(reader.Query("", "")), std::vector<Fields>{Command(1)});
}

TEST(CXMLFileAppend, ARecordThatCannotBeWrittenLeavesFileAndMemoryAlone) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    // With one record already written, the bad names meet the path of later appends, which must
    // refuse them just as the first one would.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(1))));
    const std::string before = ReadBytes(file);

    // A space, no name, a leading digit, markup, a byte that UTF-8 never uses, and two bytes of a
    // three-byte sequence. The literal with `\xFF` is split because the `b` would otherwise be
    // read as another hex digit.
    for (const char* name : {"bad name", "", "1st", "a<b", "a\xFF" "b", "\xE4\xB8"}) {
        SCOPED_TRACE(name);
        // The valid field comes first, so the record is refused after a part of it was acceptable,
        // and that part must not stay behind either.
        EXPECT_FALSE(log.AppendRecord(MakeRecord({{"commandname", "X"}, {name, "v"}})));
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(AllFields(log.Query("", "")), std::vector<Fields>{Command(1)});
    }
    // A good record after six refusals must follow the first one directly, with no remains in
    // between.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Command(2))));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(2)}));
}

TEST(CXMLFileCopy, CopiesShareTheDocument) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile first;
    OpenLog(first, file);
    // Both ways of copying are covered: construction here and assignment to an existing log below.
    CXMLFile second(first);
    CXMLFile third;
    third = first;
    std::vector<Fields> expected;
    for (int i = 0; i < 6; ++i) {
        // The writers take turns: `first` gets 0 and 3, `second` 1 and 4, `third` 2 and 5. Each
        // append thus follows one made through another copy.
        CXMLFile& writer = i % 3 == 0 ? first : i % 3 == 1 ? second : third;
        ASSERT_TRUE(writer.AppendRecord(MakeRecord(Command(i))));
        expected.push_back(Command(i));
        EXPECT_EQ(CommandsInFile(file), expected);
    }
    // `second` wrote only two of the six records and still sees them all in order, which takes one
    // document shared by the three.
    EXPECT_EQ(AllFields(second.Query("", "")), expected);
}
