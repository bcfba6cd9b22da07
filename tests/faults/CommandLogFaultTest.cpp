// A viewer's command log failing in the middle of a session: the disk full
// (the file size limit of the process), the file made read-only, removed, or
// its folder removed. The command that could not be logged still ran and
// reports false, the viewer goes on taking commands, and what was on disk
// before the failure is still there, complete. The storage layer's own save
// tests (tests/xml) cover the bytes; these cover what a session sees.
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

// Binary mode keeps the bytes as they are on disk. A file that can't be opened reads as an empty
// string, the same as an empty file.
std::string ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sorted because directory_iterator gives entries in no fixed order, and two listings are compared
// with ==. Subfolders are listed by name but not entered.
std::vector<std::string> Entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A session on View1: every command sets the transform mode, so the viewer
// shows which command ran last and the log which ones were written.
class LogFaults : public ::testing::Test {
protected:
    std::string Log() const { return host.LogFile("View1"); }
    int Mode() { return host.Engine()->TransformEditor().GetMode(); }

    // The result covers the logging as well as the run: it is false for a command that took effect
    // but could not be written. The tests therefore check Mode() separately to learn whether the
    // command ran.
    bool SetMode(int mode) {
        AUptr<ktCommand> command = MakeCommand("ktCommandViewerSet", Pairs({{"ViewerID", "View1"}}),
                                               Pairs({{"TransformMode", std::to_string(mode).c_str()}}));
        return command->Execute(true);
    }

    // The transform modes of the commands in the log file, read afresh.
    std::vector<int> LoggedModes() const {
        std::vector<int> modes;
        // Reads from disk, not from the viewer's adapter, which may hold records that differ from
        // the file. No record set gives an empty list.
        AUptr<CRecordSet> records = host.ReadLog(Log());
        if (records.IsEmpty()) return modes;
        for (int r = 0; r < records->GetRecordSize(); ++r) {
            AUptr<CRecord> record = records->GetRecord(r);
            EXPECT_EQ(record->GetFieldValue(0), "ktCommandViewerSet");
            // The property pair is the last field. "TransformMode | " is 16 characters long, so
            // Mid(16) leaves the number: "TransformMode | 5" gives 5.
            const CString pair = record->GetFieldValue(record->GetFieldColums() - 1);
            EXPECT_EQ(pair.Find("TransformMode | "), 0) << pair.str();
            modes.push_back(std::atoi(pair.Mid(16).GetString()));
        }
        return modes;
    }

    // Gives the viewer a new adapter on the same log, so that nothing the previous adapter had in
    // memory takes part in the next save.
    void Reopen() {
        AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, CString(Log()))));
    }

    TestHost host;
};

}  // namespace

TEST_F(LogFaults, AFailedSaveReportsFalseKeepsTheViewerWorkingAndLosesNothingOnDisk) {
    // The limit is passed by reference because it has to outlive start: the disk-full case creates
    // it there, and it holds until end resets it. The file mode cases leave it null.
    struct Fault {
        const char* what;
        bool reopen;  // a fresh adapter: its first append saves the whole file
        std::function<void(const std::string& log, std::unique_ptr<FileSizeLimit>& limit)> start, end;
    };
    auto diskFull = [](const std::string& log, std::unique_ptr<FileSizeLimit>& limit) {
        // Sixteen bytes of room is less than one command record, so an append runs out partway. A
        // save of the whole file fails too, since it needs the old size plus the new record.
        limit = std::make_unique<FileSizeLimit>(std::filesystem::file_size(log) + 16);
    };
    auto diskFreed = [](const std::string&, std::unique_ptr<FileSizeLimit>& limit) { limit.reset(); };
    // This blocks writing only for an ordinary user; root is not held back by the mode bits, so
    // these cases need a process without root rights.
    auto readOnly = [](const std::string& log, std::unique_ptr<FileSizeLimit>&) { ::chmod(log.c_str(), 0444); };
    auto writable = [](const std::string& log, std::unique_ptr<FileSizeLimit>&) { ::chmod(log.c_str(), 0644); };
    const Fault faults[] = {
        {"disk full, appended in place", false, diskFull, diskFreed},
        {"disk full, whole file saved", true, diskFull, diskFreed},
        {"file made read-only, appended in place", false, readOnly, writable},
        {"file made read-only, whole file saved", true, readOnly, writable},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        std::filesystem::remove(Log());
        Reopen();
        ASSERT_TRUE(SetMode(1));
        ASSERT_TRUE(SetMode(2));
        // Must come after the two good commands: they would otherwise use up the new adapter's
        // first append, and the fault would meet an append in place.
        if (fault.reopen) Reopen();
        const std::string before = ReadBytes(Log());
        // Taken before the fault, so a temporary file left by a failed save shows up as an extra
        // name.
        const std::vector<std::string> files = Entries(host.dir.path);

        std::unique_ptr<FileSizeLimit> limit;
        fault.start(Log(), limit);
        EXPECT_FALSE(SetMode(3)) << "ran, but could not be logged";
        EXPECT_EQ(Mode(), 3);
        // A second failure in a row shows that the first one did not leave the viewer or its
        // adapter stuck.
        EXPECT_FALSE(SetMode(4));
        EXPECT_EQ(Mode(), 4) << "the viewer goes on";
        // The fault has to end before the next good command, but the checks on the file come
        // first, while the failed saves are still the last thing that touched it.
        fault.end(Log(), limit);

        EXPECT_EQ(ReadBytes(Log()), before) << "the file is as the last good save left it";
        EXPECT_EQ(Entries(host.dir.path), files) << "no temporary file is left behind";
        EXPECT_EQ(LoggedModes(), (std::vector<int>{1, 2}));

        EXPECT_TRUE(SetMode(5)) << "logging goes on once the fault is gone";
        // Modes 3 and 4 took effect but stay out of the log, so the adapter must drop a record
        // whose save failed instead of keeping it for the next one.
        EXPECT_EQ(LoggedModes(), (std::vector<int>{1, 2, 5})) << "the commands that failed are not logged later";
    }
}

TEST_F(LogFaults, ARemovedFileIsWrittenAgainWithTheWholeSession) {
    ASSERT_TRUE(SetMode(1));
    ASSERT_TRUE(SetMode(2));
    std::filesystem::remove(Log());
    // The file is gone, so modes 1 and 2 can come back only from what the session holds in memory;
    // the command succeeds because the rewrite does.
    EXPECT_TRUE(SetMode(3));
    EXPECT_EQ(LoggedModes(), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(SetMode(4));
    EXPECT_EQ(LoggedModes(), (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(LogFaults, ARemovedFolderFailsUntilItIsBack) {
    // A folder apart from the host's own, so that it can be removed without taking the host's
    // files along. Log() does not point here, which is why the log is read by its path below.
    TempDir other;
    const std::filesystem::path folder = other.path / "logs";
    std::filesystem::create_directories(folder);
    const std::string log = (folder / "View1-log.xml").string();
    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND, CString(log))));
    ASSERT_TRUE(SetMode(1));

    std::filesystem::remove_all(folder);
    EXPECT_FALSE(SetMode(2));
    EXPECT_EQ(Mode(), 2);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing is created in its place";

    std::filesystem::create_directories(folder);
    EXPECT_TRUE(SetMode(3));
    AUptr<CRecordSet> records = host.ReadLog(log);
    ASSERT_FALSE(records.IsEmpty());
    // Mode 2 failed while the folder was away, so the two records are modes 1 and 3.
    ASSERT_EQ(records->GetRecordSize(), 2) << "what the session had logged, and the new command";
    EXPECT_EQ(records->GetRecord(0)->GetFieldValue(2), "TransformMode | 1");
    EXPECT_EQ(records->GetRecord(1)->GetFieldValue(2), "TransformMode | 3");
}

TEST_F(LogFaults, PlaybackStopsAtTheFirstCommandThatCannotBeLogged) {
    const std::string file = host.dir.File("play.xml");
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
                           "<Command><commandname>ktCommandViewerSet</commandname><id_pair>ViewerID | View1</id_pair>"
                           "<prop_pair>TransformMode | 6</prop_pair></Command>\n"
                           "<Command><commandname>ktCommandViewerSet</commandname><id_pair>ViewerID | View1</id_pair>"
                           "<prop_pair>TransformMode | 7</prop_pair></Command>\n</CommandLogFile>\n";
    ASSERT_TRUE(SetMode(1));
    const std::string before = ReadBytes(Log());
    {
        // Leaves too little room for one record. The limit ends with this block, so the second
        // playback can write.
        FileSizeLimit limit(before.size() + 16);
        EXPECT_FALSE(AfxPlayCommandFile(CString(file)));
    }
    // Mode 6 was set before its logging failed. Had playback gone on, the mode would be 7.
    EXPECT_EQ(Mode(), 6) << "the first command ran; the second did not";
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "执行命令文件" + file + "中的命令ktCommandViewerSet出错"));
    EXPECT_EQ(ReadBytes(Log()), before);

    EXPECT_TRUE(AfxPlayCommandFile(CString(file)));
    EXPECT_EQ(Mode(), 7);
    // The second playback starts from the top of the file. The 6 appears once because the first
    // attempt at it was not logged.
    EXPECT_EQ(LoggedModes(), (std::vector<int>{1, 6, 7}));
}

TEST_F(LogFaults, ALogThatCouldNotBeCreatedIsCreatedByTheNextCommand) {
    std::filesystem::remove(Log());
    Reopen();
    {
        // Sixteen bytes do not even hold the XML declaration, so the first save of the new file
        // cannot complete.
        FileSizeLimit limit(16);
        EXPECT_FALSE(SetMode(1));
        EXPECT_EQ(Mode(), 1);
    }
    EXPECT_FALSE(std::filesystem::exists(Log())) << "no empty or partial file";
    // The whole folder is empty, which also rules out a leftover temporary file.
    EXPECT_EQ(Entries(host.dir.path), std::vector<std::string>{});
    EXPECT_TRUE(SetMode(2));
    EXPECT_EQ(LoggedModes(), std::vector<int>{2});
}

TEST_F(LogFaults, ALogThatCannotBeWrittenIsNamedWithTheSystemsReason) {
    ASSERT_TRUE(SetMode(1));
    ::chmod(Log().c_str(), 0444);
    // The reason checked below is the system's text for a refused open, so it depends on the file
    // mode set just above.
    EXPECT_FALSE(SetMode(2));
    ::chmod(Log().c_str(), 0644);
    EXPECT_TRUE(host.loger->Has(CLoger::Error,
                                "命令ktCommandViewerSet无法写入命令日志：" + Log() + ": Permission denied"))
        << ::testing::PrintToString(host.loger->Errors());

    // A log that cannot even be created: its folder is missing.
    const std::string missing = host.dir.File("no-such-folder/log.xml");
    // This log has no earlier content and no folder, so the failure comes from creating the file,
    // and the reason changes to the text for a missing path.
    AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_OPEN, CString(missing))));
    EXPECT_FALSE(SetMode(3));
    EXPECT_TRUE(host.loger->Has(CLoger::Error,
                                "命令ktCommandViewerSet无法写入命令日志：" + missing + ": No such file or directory"))
        << ::testing::PrintToString(host.loger->Errors());
}

TEST_F(LogFaults, ATestModeLogThatCannotBeWrittenFailsTheCommandBeforeItRuns) {
    const std::string unwritable = host.dir.File("no-such-folder/TestModeLog.ktcmd");
    ktCommand::SetTestModeLogFile(CString(unwritable));
    // Test mode is a static setting shared by all commands, so it is switched off again before the
    // checks; left on, it would affect later tests in the process.
    ktCommand::EnableTestMode(true);
    // Asking for the current mode plus one makes sure that a command that did run would change the
    // value.
    const int before = Mode();
    EXPECT_FALSE(SetMode(before + 1));
    ktCommand::EnableTestMode(false);
    EXPECT_EQ(Mode(), before) << "nothing runs that the test-mode log does not show";
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "命令ktCommandViewerSet无法写入命令日志：" + unwritable +
                                                   ": No such file or directory"))
        << ::testing::PrintToString(host.loger->Errors());
}
