/*
 * Runs commands directly or from XML command files and checks what they leave behind: the engine's
 * state, the logged messages, the progress events and the records in the log of View1. Each test
 * makes its own TestHost, whose temporary directory holds the input files. Input is put together
 * as text from a header, command records and a closing root tag; the log is read back as records
 * and compared as name and value pairs in order. Playback checks the whole file before the first
 * command runs, then runs the commands in order and stops at the first that fails.
 */
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "TestHost.h"
#include "ktcommand.h"

namespace {

// Opens the root element but does not close it: callers append "</CommandLogFile>", or leave it
// out to get a torn file. It is three lines long, and the line numbers expected in error messages
// count on that.
const char* kHeader = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";

// Binary mode keeps the bytes as given, so offsets into the text are offsets into the file. An
// existing file is replaced. The temporary stream closes at the end of its statement, so the file
// is complete when the path is returned.
std::string WriteFile(const TempDir& dir, const std::string& name, const std::string& text) {
    std::string path = dir.File(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fields go in as ready XML, without escaping, which lets a test write a faulty one. Each takes a
// line of its own, so a record is three lines plus one for each field: two fields make five lines.
std::string CommandXml(const std::string& className, std::vector<std::string> fields) {
    std::string out = "<Command>\n<commandname>" + className + "</commandname>\n";
    for (const std::string& f : fields) out += f + "\n";
    return out + "</Command>\n";
}

// A vector of pairs, not a map, because field names such as "prop_pair" repeat and their order is
// part of what is compared.
std::vector<std::pair<std::string, std::string>> Fields(const AUptr<CRecord>& record) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < record->GetFieldColums(); ++i)
        out.emplace_back(record->GetFieldName(i).str(), record->GetFieldValue(i).str());
    return out;
}

}  // namespace

TEST(Log, RecordHoldsClassNameAndPairsInOrder) {
    TestHost host;
    AUptr<ktCommand> command = MakeCommand("ktCommandViewerSet", Pairs({{"ViewerID", "View1"}}),
                                           Pairs({{"Lighting", "true"}, {"Perspective", "false"}, {"Empty", ""}}));
    ASSERT_TRUE(command->Execute(true));
    // Running the same object again appends a second, equal record; it neither replaces the first
    // nor is dropped as a duplicate.
    ASSERT_TRUE(command->Execute(true));
    AUptr<CRecordSet> records = host.ReadLog(host.LogFile("View1"));
    ASSERT_EQ(records->GetRecordSize(), 2);
    // A pair with an empty value is its name and the separator.
    std::vector<std::pair<std::string, std::string>> expected = {{"commandname", "ktCommandViewerSet"},
                                                                 {"id_pair", "ViewerID | View1"},
                                                                 {"prop_pair", "Lighting | true"},
                                                                 {"prop_pair", "Perspective | false"},
                                                                 {"prop_pair", "Empty | "}};
    EXPECT_EQ(Fields(records->GetRecord(0)), expected);
    EXPECT_EQ(Fields(records->GetRecord(1)), expected);
}

// Without properties the record ends after the identification pair; no empty "prop_pair" is
// written.
TEST(Log, EmptyPropertyListWritesNameAndIdsOnly) {
    TestHost host;
    AUptr<ktCommand> command = MakeCommand("ktCommandNormalizeCenter", Pairs({{"ViewerID", "View1"}}));
    ASSERT_TRUE(command->Execute(true));
    AUptr<CRecordSet> records = host.ReadLog(host.LogFile("View1"));
    EXPECT_EQ(Fields(records->GetRecord(0)),
              (std::vector<std::pair<std::string, std::string>>{{"commandname", "ktCommandNormalizeCenter"},
                                                                {"id_pair", "ViewerID | View1"}}));
}

// The first record names the viewer "Elsewhere", yet it changes the camera of View1 and is logged
// there: during playback commands act on the active viewer, whatever their ViewerID says.
TEST(Playback, ReplaysInOrderWithProgressAndLogsEachCommand) {
    TestHost host;
    std::string file = WriteFile(
        host.dir, "two.xml",
        std::string(kHeader) +
            CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | Elsewhere </id_pair>", "<prop_pair>Perspective | true</prop_pair>"}) +
            CommandXml("ktCommandRotateScale", {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>Rotate | {0,90,0}</prop_pair>"}) +
            "</CommandLogFile>");
    // Switched off first, so that finding it on afterwards shows that playback set it and left it
    // set.
    ktCommand::ExecuteOnActiveMasterView(false);
    ASSERT_TRUE(AfxPlayCommandFile(CString(file)));
    EXPECT_TRUE(ktCommand::IsExecuteOnActiveMasterView());
    EXPECT_TRUE(host.Engine()->Camera().IsPerspective());
    EXPECT_EQ(host.Engine()->RotateScaleEditor().GetRotation()[1], 90.0f);
    // Each command is reported before the end, the first of two at 0 percent and the last at 100.
    std::vector<std::string> expected = {"begin:开始执行命令", "report:执行命令ktCommandViewerSet:0",
                                         "report:执行命令ktCommandRotateScale:100", "end:就绪"};
    EXPECT_EQ(host.progresser->events, expected);
    AUptr<CRecordSet> log = host.ReadLog(host.LogFile("View1"));
    ASSERT_EQ(log->GetRecordSize(), 2);
    // Field 0 is the command name, so 1 is the identification pair. It is logged with the viewer
    // name from the file, not the viewer it ran on, and without the trailing space.
    EXPECT_EQ(log->GetRecord(0)->GetFieldValue(1).str(), "ViewerID | Elsewhere");
}

// With a single command the first is also the last and must count as 100; a share taken over the
// count minus one would divide by zero here. Event 0 is the begin event.
TEST(Playback, SingleCommandReportsHundredPercent) {
    TestHost host;
    std::string file = WriteFile(host.dir, "one.xml",
                                 std::string(kHeader) +
                                     CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>"}) +
                                     "</CommandLogFile>");
    ASSERT_TRUE(AfxPlayCommandFile(CString(file)));
    EXPECT_EQ(host.progresser->events[1], "report:执行命令ktCommandViewerSet:100");
}

// "A | x|y" is taken as the name "A | x" with the value "y", so it is logged as "A | x | y"; a
// split at the first separator would have logged "A | x|y". The space inside "View 1" stays and
// the one after it goes. The field "other" has a separator, so it passes the check, but it does
// not reach the log.
TEST(Playback, PairTextsSplitAtTheLastSeparator) {
    TestHost host;
    std::string file = WriteFile(
        host.dir, "split.xml",
        std::string(kHeader) +
            CommandXml("ktCommandViewerSet",
                       {"<id_pair>ViewerID | View 1 </id_pair>", "<prop_pair>A | x|y</prop_pair>", "<other>z|w</other>"}) +
            "</CommandLogFile>");
    ASSERT_TRUE(AfxPlayCommandFile(CString(file)));
    AUptr<CRecordSet> log = host.ReadLog(host.LogFile("View1"));
    EXPECT_EQ(Fields(log->GetRecord(0)),
              (std::vector<std::pair<std::string, std::string>>{
                  {"commandname", "ktCommandViewerSet"}, {"id_pair", "ViewerID | View 1"}, {"prop_pair", "A | x | y"}}));
}

TEST(Playback, FailuresBeforeRunningLeaveEverythingUntouched) {
    TestHost host;
    const std::string ok = CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>",
                                                             "<prop_pair>Perspective | true</prop_pair>"});
    // The second record starts on line 9 (the header is 3 lines, `ok` 5).
    const std::string place = "命令文件%s的第2个命令（第9行）：";
    // An empty `second` means that just one error is expected. One that ends in a space is
    // compared as a beginning only, because the rest is the XML parser's own wording.
    struct Case {
        const char* name;
        std::string text;
        std::string message;  // %s is the file
        std::string second;   // where and what; for a file that does not parse, the start of the parser's reason
    } cases[] = {
        {"notxml.xml", "this is not xml", "命令文件%s格式不正确", "%s: line 1: "},
        {"empty.xml", "", "命令文件%s格式不正确", "%s: line 1: "},
        {"nocommand.xml", std::string(kHeader) + "</CommandLogFile>", "从命令文件%s中读取命令失败\n", ""},
        {"onlyname.xml", std::string(kHeader) + ok + CommandXml("ktCommandViewerSet", {}) + "</CommandLogFile>",
         "命令文件%s格式不正确", place + "命令ktCommandViewerSet没有id_pair或prop_pair字段"},
        {"idfirst.xml",
         std::string(kHeader) + ok +
             "<Command><id_pair>ViewerID | View1</id_pair><commandname>ktCommandViewerSet</commandname></Command>" +
             "</CommandLogFile>",
         "命令文件%s格式不正确", place + "第一个字段不是commandname"},
        {"noseparator.xml",
         std::string(kHeader) + ok + CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID View1</id_pair>"}) +
             "</CommandLogFile>",
         "命令文件%s格式不正确", place + "命令ktCommandViewerSet的字段id_pair没有分隔符|：ViewerID View1"},
        {"noid.xml",
         std::string(kHeader) + ok + CommandXml("ktCommandViewerSet", {"<prop_pair>Lighting | true</prop_pair>"}) +
             "</CommandLogFile>",
         "命令ktCommandViewerSet缺少id标识", place + "命令ktCommandViewerSet没有id_pair字段"},
        // The class name is taken as it is written, white space and all.
        {"spacedclass.xml",
         std::string(kHeader) + ok + CommandXml(" ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>"}) +
             "</CommandLogFile>",
         "读取命令文件%s失败", place + "没有名为 ktCommandViewerSet的命令类"},
        // Read as it is checked: a fault after good records still runs none.
        {"brokenlate.xml",
         std::string(kHeader) + ok + "<Command><commandname>ktCommandViewerSet</commandname></id_pair></Command>\n" +
             "</CommandLogFile>",
         "命令文件%s格式不正确", "%s: line 9: "},
        {"unknown.xml",
         std::string(kHeader) + ok + CommandXml("ktCommandNoSuchThing", {"<id_pair>ViewerID | View1</id_pair>"}) +
             "</CommandLogFile>",
         "读取命令文件%s失败", place + "没有名为ktCommandNoSuchThing的命令类"},
    };
    // One host serves all the cases, so the messages are cleared for each, while the camera and
    // the log must stay untouched through the whole loop.
    for (const Case& c : cases) {
        std::string file = WriteFile(host.dir, c.name, c.text);
        host.loger->messages.clear();
        // Turned off before each case to show that even a refused playback leaves it on.
        ktCommand::ExecuteOnActiveMasterView(false);
        EXPECT_FALSE(AfxPlayCommandFile(CString(file))) << c.name;
        EXPECT_TRUE(ktCommand::IsExecuteOnActiveMasterView()) << c.name;
        // Works on a copy and fills in the first "%s" only; no expected text has more than one.
        auto named = [&](std::string text) {
            const size_t at = text.find("%s");
            if (at != std::string::npos) text.replace(at, 2, file);
            return text;
        };
        const std::vector<std::string> errors = host.loger->Errors();
        // Has to be an ASSERT, since the lines below index into the errors.
        ASSERT_EQ(errors.size(), c.second.empty() ? 1u : 2u) << c.name << ::testing::PrintToString(errors);
        EXPECT_EQ(errors[0], named(c.message)) << c.name;
        if (!c.second.empty()) {
            if (c.second.back() == ' ')
                EXPECT_EQ(errors[1].rfind(named(c.second), 0), 0u) << c.name << ": " << errors[1];
            else
                EXPECT_EQ(errors[1], named(c.second)) << c.name;
        }
        // The good record ahead of the fault would turn perspective on, so this shows that it did
        // not run.
        EXPECT_FALSE(host.Engine()->Camera().IsPerspective()) << c.name;
    }
    std::string missing = host.dir.File("missing.xml");
    host.loger->messages.clear();
    EXPECT_FALSE(AfxPlayCommandFile(CString(missing)));
    EXPECT_EQ(host.loger->Errors(), std::vector<std::string>{"命令文件" + missing + "不存在"});
    // After all the refused files View1 still has no log file, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View1")));
}

// The second command fails on the "a" in its scale. What the first one did stays in effect and
// stays logged, the third does not run, and the failed command leaves no record.
TEST(Playback, StopsAtTheFirstFailingCommand) {
    TestHost host;
    std::string file = WriteFile(
        host.dir, "three.xml",
        std::string(kHeader) +
            CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>Perspective | true</prop_pair>"}) +
            CommandXml("ktCommandRotateScale", {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>Scale | {1,a,1}</prop_pair>"}) +
            CommandXml("ktCommandSetBackground", {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>SingleColor | 5</prop_pair>"}) +
            "</CommandLogFile>");
    EXPECT_FALSE(AfxPlayCommandFile(CString(file)));
    EXPECT_TRUE(host.Engine()->Camera().IsPerspective());
    // Can tell something only because the background does not start out with 5, the value the
    // third command would set.
    EXPECT_NE(host.Engine()->Top().GetSingleColor(), 5);
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "执行命令文件" + file + "中的命令ktCommandRotateScale出错"));
    AUptr<CRecordSet> log = host.ReadLog(host.LogFile("View1"));
    // Checked before use: the pointer is empty if the log could not be read.
    ASSERT_FALSE(log.IsEmpty());
    EXPECT_EQ(log->GetRecordSize(), 1);
    // A playback that stops early still closes its progress report.
    EXPECT_EQ(host.progresser->events.back(), "end:就绪");
}

TEST(Playback, NeedsAnAdapterForTheActiveViewer) {
    TestHost host;
    std::string file = WriteFile(host.dir, "x.xml",
                                 std::string(kHeader) +
                                     CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>"}) +
                                     "</CommandLogFile>");
    // An empty pointer takes the adapter away from the viewer. Playback then returns false before
    // it reports progress, and without a message.
    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>());
    EXPECT_FALSE(AfxPlayCommandFile(CString(file)));
    EXPECT_TRUE(host.loger->messages.empty());
    EXPECT_TRUE(host.progresser->events.empty());
}

TEST(Playback, ChineseValuesSurviveGb2312AndUtf8Files) {
    TestHost host;
    for (const char* encoding : {"GB2312", "UTF-8"}) {
        // The file is written in UTF-8 bytes; for the GB2312 case libxml2 is
        // asked to convert the logger's output, so build it through a save.
        std::string path = host.dir.File(std::string("cn-") + encoding + ".xml");
        {
            // The block ends the writer's life before the file is played or, in the UTF-8 case,
            // overwritten.
            CXMLAdapter writer(CXMLAdapter::MODE_CREATE, CString(path));
            ASSERT_TRUE(writer.UseTable(CXMLAdapter::TABLE_COMMAND));
            AUptr<CRecord> record(new CRecord);
            record->AddField("commandname", "ktCommandViewerSet");
            record->AddField("id_pair", "ViewerID | View1");
            record->AddField("prop_pair", "名称 | 油藏模型");
            ASSERT_TRUE(writer.AppendRecord(record));
        }
        // Replaces the file just saved at the same path with one that declares UTF-8, so the two
        // rounds differ in encoding but carry the same pairs.
        if (std::string(encoding) == "UTF-8") {
            std::string text =
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CommandLogFile>\n<Author>author</Author>\n") +
                CommandXml("ktCommandViewerSet", {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>名称 | 油藏模型</prop_pair>"}) +
                "</CommandLogFile>";
            WriteFile(host.dir, std::string("cn-") + encoding + ".xml", text);
        }
        ASSERT_TRUE(AfxPlayCommandFile(CString(path))) << encoding;
    }
    AUptr<CRecordSet> log = host.ReadLog(host.LogFile("View1"));
    ASSERT_EQ(log->GetRecordSize(), 2);
    // Both rounds append to the one log of View1. Field 2 is the property pair, which must read
    // the same whichever encoding it came from.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(log->GetRecord(i)->GetFieldValue(2).str(), "名称 | 油藏模型");
}

// The file being played is also the log that the played commands append to. If records were read
// while it grew, playback would meet its own output and not come to an end.
TEST(Playback, ALogReplayedIntoItselfRunsEachOfItsRecordsOnce) {
    TestHost host;
    for (int mode = 1; mode <= 3; ++mode)
        ASSERT_TRUE(MakeCommand("ktCommandViewerSet", Pairs({{"ViewerID", "View1"}}),
                                Pairs({{"TransformMode", std::to_string(mode).c_str()}}))
                        ->Execute(true));
    // The records it appends while it plays are not played again.
    ASSERT_TRUE(AfxPlayCommandFile(CString(host.LogFile("View1"))));
    AUptr<CRecordSet> log = host.ReadLog(host.LogFile("View1"));
    ASSERT_EQ(log->GetRecordSize(), 6);
    // Three original records and their three replays give the modes 1, 2, 3, 1, 2, 3; for r = 4, 4
    // % 3 + 1 is 2.
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(log->GetRecord(r)->GetFieldValue(2), CString(FormatString("TransformMode | %d", r % 3 + 1)));
    // The three direct runs at the start report no progress, so the events come from the playback
    // alone.
    EXPECT_EQ(host.progresser->events.size(), 5u) << "begin, three commands, end";
}

TEST(Playback, ATornCommandFileIsRefusedUntouchedAndNothingRuns) {
    TestHost host;
    // What a process killed in the middle of an append leaves.
    const std::string bytes =
        std::string(kHeader) +
        CommandXml("ktCommandViewerSet",
                   {"<id_pair>ViewerID | View1</id_pair>", "<prop_pair>Perspective | true</prop_pair>"}) +
        "\n<Command>\n<commandname>ktCommandViewerSet</commandname>\n<id_pa";
    const std::string file = WriteFile(host.dir, "torn.xml", bytes);
    // Finds the end of the last complete record. The torn one has no "</Command>", and
    // "</commandname>" does not match because of its case. The line break after the tag is not
    // counted.
    const size_t whole = bytes.rfind("</Command>") + std::string("</Command>").size();
    EXPECT_FALSE(AfxPlayCommandFile(CString(file)));
    EXPECT_FALSE(host.Engine()->Camera().IsPerspective()) << "nothing ran";
    EXPECT_TRUE(host.loger->Has(CLoger::Error, FormatString("命令文件%s格式不正确", file.c_str()).str()));
    const std::string where = "cut off at byte " + std::to_string(bytes.size()) + ", after 1 whole records (which end at byte " +
                              std::to_string(whole) + ")";
    // The place is looked for in messages of any level, as a part of the text, so the words around
    // it may vary.
    bool named = false;
    for (const auto& message : host.loger->messages) named = named || message.second.find(where) != std::string::npos;
    EXPECT_TRUE(named) << where << "\n" << ::testing::PrintToString(host.loger->messages);
    EXPECT_EQ(ReadFileBytes(file), bytes) << "the file is not rewritten";
    // Nor is a copy of the torn file set aside under a new name.
    EXPECT_FALSE(std::filesystem::exists(file + ".torn-1"));
    // Either there is no log file or it holds no records; the existence test comes first so that a
    // missing log is not read.
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View1")) && host.ReadLog(host.LogFile("View1"))->GetRecordSize() > 0);
}
