// `dovazodo play` killed at random moments of a long playback (SIGKILL,
// SIGTERM, SIGINT): the log opens as well-formed XML afterwards (repaired if
// the kill tore an append) and holds, in order, every command the playback
// had reported done.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "TestHost.h"

extern char** environ;

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

// Starts the program with its error stream in the output file, where the test looks for progress
// reports, and its standard output discarded. Returns the process id, or -1 if the start fails.
// The caller must wait for the child.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers borrow the strings in args, which outlive the call; the list must end with a
    // null.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PlaybackKill, ALongPlaybackKilledAnywhereKeepsEveryCommandReportedDone) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    const int kCommands = 20000;
    const std::string commands = dir.File("play.xml");
    {
        std::ofstream out(commands);
        out << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
        // Long values, so that kills also land inside writes.
        const std::string filler(3000, 'x');
        for (int i = 0; i < kCommands; ++i)
            out << "<Command>\n<commandname>ktCommandViewerSet</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
                << "<prop_pair>Note | " << i << (i % 7 == 0 ? filler : "") << "</prop_pair>\n</Command>\n";
        out << "</CommandLogFile>\n";
    }
    std::mt19937 random(1218);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    for (int trial = 0; trial < 9; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string log = dir.File("log" + std::to_string(trial) + ".xml");
        const std::string output = dir.File("out" + std::to_string(trial) + ".txt");
        const pid_t pid = Spawn({kProgram, "play", commands, "--log", log}, output);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(250 + random() % 800));
        ASSERT_EQ(::kill(pid, signals[trial % 3]), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        std::ifstream in(output);
        std::stringstream text;
        text << in.rdbuf();
        // A command is reported before it runs: all before the last report are done.
        const int done = std::max(0, Count(text.str(), "执行命令ktCommandViewerSet") - 1);
        if (!std::filesystem::exists(log)) {
            EXPECT_EQ(done, 0);
            continue;
        }
        CXMLAdapter adapter(CXMLAdapter::MODE_APPEND, CString(log));
        ASSERT_TRUE(adapter.UseTable(CXMLAdapter::TABLE_COMMAND)) << adapter.GetLastError().GetString();
        int read = 0;
        ASSERT_TRUE(adapter.ForEachRecord([&](AUptr<CRecord> record, long) {
            const std::string note = record->GetFieldValue(2).str();
            EXPECT_EQ(note.rfind("Note | " + std::to_string(read), 0), 0u) << "record " << read;
            ++read;
            return true;
        }));
        if (std::getenv("DOVAZODO_TEST_VERBOSE")) std::printf("trial %d: %d done, %d in the log\n", trial, done, read);
        EXPECT_GE(read, done) << "every command reported done is in the log";
        // (The log may be well ahead of the reports: progress lines into a
        // file are written in batches, a fifth of a second at most apart,
        // and a kill drops the batch not yet written.)
        EXPECT_LE(read, kCommands);
    }
}
