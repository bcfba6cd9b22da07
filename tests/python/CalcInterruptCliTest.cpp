// SIGINT stops an endless calculator script in `dovazodo play`: the command
// fails with Python's KeyboardInterrupt, playback stops there, the command
// log keeps every command done before, the state is written. It used to
// hang until the process was killed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestHost.h"

// Runs the built program as a child process on generated command files, signals it while an
// endless Python script is running, and checks how it ended and what it left on disk. Each test
// creates its sample data with the program itself, starts playback through Spawn, and then polls a
// file the child writes (the command log or the temporary copy) to learn when to send the signal.
// The wait for the end is bounded and falls back to SIGKILL, so a hang shows up as a failed test.
// Parent and child share nothing but files, signals and the exit status.
extern char** environ;

namespace {

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

// A file that cannot be opened gives an empty string, so a log can be polled before the child has
// created it.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa".
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Starts the program without waiting for it and returns its pid, or -1 if it could not be started;
// the caller has to reap it. args[0] becomes the child's argv[0], while the file executed is
// kProgram. An empty tmpdir leaves the child with no TMPDIR at all, not with the inherited one.
pid_t Spawn(const std::vector<std::string>& args, const std::string& output, const std::string& tmpdir = "") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Descriptor 2 is copied from 1 after 1 was opened on the file; in the other order the error
    // output would go to the parent's standard output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // The pointers borrow the strings in args, which outlive the call, and the list must end with
    // a null pointer.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0) variables.push_back(*e);
    if (!tmpdir.empty()) variables.push_back("TMPDIR=" + tmpdir);
    std::vector<char*> envp;
    // Pointers are taken only when the list is complete, since a later push_back could move the
    // strings and leave them dangling.
    for (std::string& v : variables) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, and pid has no defined value
    // after a failure, hence the reset to -1.
    if (posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

}  // namespace

TEST(CalcInterruptCli, SigintStopsAnEndlessScript) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    const std::string sample = dir.File("sample");
    ASSERT_EQ(std::system(("\"" + kProgram + "\" sample \"" + sample + "\" --nx 4 --ny 3 --nz 2 --steps 1 --wells 1 >/dev/null 2>&1").c_str()), 0);
    // The code goes into the XML unescaped, so it has to stay free of characters such as < and &.
    auto calc = [](const std::string& code) {
        return "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
               "<id_pair>ModelGroupObjID | S</id_pair>\n<id_pair>SCResultType | 0</id_pair>\n"
               "<prop_pair>PythonExpression | " + code + "</prop_pair>\n</Command>\n";
    };
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the child reads it. The file holds five commands: two that load and show the
    // model, a short script, the endless one, and a last script that must not run.
    std::ofstream(dir.File("commands.xml"))
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n"
           "<Command>\n<commandname>ktCommandImportGridInit</commandname>\n<id_pair>Vendor | TORV</id_pair>\n"
           "<id_pair>PathName | " + sample + "/SAMPLE.INIT</id_pair>\n<id_pair>ModelID | S</id_pair>\n"
           "<id_pair>PropManangerID | S_PROP</id_pair>\n<id_pair>WellManagerID | S_WELL</id_pair>\n"
           "<id_pair>IsImportInitProp | true</id_pair>\n</Command>\n"
           "<Command>\n<commandname>ktCommandAddModelToView</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
           "<id_pair>ModelID | S</id_pair>\n<id_pair>ModelGroupObjID | S</id_pair>\n</Command>\n" +
               calc("PORO_I = 0.25") + calc("while True: pass") + calc("PORO_I = 0.5") + "</CommandLogFile>\n";

    const std::string log = dir.File("log.xml"), output = dir.File("output.txt"), state = dir.File("state.json");
    const pid_t pid = Spawn({kProgram, "play", dir.File("commands.xml"), "--log", log, "--state", state}, output);
    ASSERT_GT(pid, 0);
    // Three commands logged: the endless one runs.
    const auto start = std::chrono::steady_clock::now();
    // The closing bracket matters: "<Command>" does not match the root element "<CommandLogFile>".
    // After 20 seconds the loop gives up and the signal is sent anyway, so the checks below report
    // the failure.
    while (Count(ReadAll(log), "<Command>") < 3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The third entry only shows that the command before the endless one is done; the pause gives
    // Python time to enter the loop.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(pid, SIGINT), 0);

    int status = 0;
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
        // With WNOHANG waitpid returns 0 while the child runs, so 500 rounds of 20 ms allow it
        // about ten seconds.
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Kill and reap before the assertion, which leaves the test at once and would otherwise leave
    // an endless process behind.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "the script did not stop on SIGINT";
    // The program has to exit by itself with status 1; death by the signal's default action would
    // also stop the script, but would skip writing the state.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string text = ReadAll(output);
    EXPECT_NE(text.find("执行Python代码失败, 出错信息：KeyboardInterrupt"), std::string::npos) << text;

    // The log is whole and holds the three commands done, not the others.
    TestHost reader;
    // Reading the log back through the host shows that it is still well formed after the
    // interruption, which counting text alone would not.
    AUptr<CRecordSet> records = reader.ReadLog(log);
    ASSERT_TRUE(records);
    ASSERT_EQ(records->GetRecordSize(), 3);
    EXPECT_EQ(Count(ReadAll(log), "PORO_I = 0.25"), 1);
    EXPECT_EQ(Count(ReadAll(log), "while True"), 0);
    EXPECT_NE(ReadAll(state).find("\"S\""), std::string::npos);
}

namespace {

// Temporary files of the calculator in `folder`.
std::vector<std::string> CalcTempFiles(const std::string& folder) {
    std::vector<std::string> names;
    // The iteration order is unspecified, so callers compare the result only with lists of at most
    // one name. The folder must exist, or the iterator throws.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("PYT", 0) == 0) names.push_back(entry.path().string());
    return names;
}

// The exit status of `pid`, waited for at most ten seconds (then killed).
bool WaitFor(pid_t pid, int& status) {
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    // Reaps the killed child; status then describes the SIGKILL, so callers must look at the
    // result first.
    waitpid(pid, &status, 0);
    return false;
}

}  // namespace

// The rewritten copy of a Python file used to stay in the temporary folder
// after SIGINT, SIGTERM or SIGKILL. It goes with SIGINT and SIGTERM now, and
// a copy left by a killed process goes with the next run.
TEST(CalcInterruptCli, TemporaryFilesGoWithTheProcessOrWithTheNextRun) {
    if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    TempDir dir;
    const std::string sample = dir.File("sample"), tmp = dir.File("tmp");
    // The child gets this folder as TMPDIR, so copies found there come from these runs alone.
    std::filesystem::create_directories(tmp);
    ASSERT_EQ(std::system(("\"" + kProgram + "\" sample \"" + sample +
                           "\" --nx 4 --ny 3 --nz 2 --steps 1 --wells 1 >/dev/null 2>&1").c_str()),
              0);
    std::ofstream(dir.File("endless.py")) << "PORO_I = 0.5\nwhile True:\n    pass\n";
    std::ofstream(dir.File("short.py")) << "PORO_I = 0.25\n";
    // Writes a command file that runs a script by its path (PythonFile) instead of by its text,
    // the case in which a temporary copy is made, and returns the name of the command file.
    auto commands = [&](const std::string& script) {
        const std::string file = dir.File(script + ".xml");
        std::ofstream(file)
            << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n"
               "<Command>\n<commandname>ktCommandImportGridInit</commandname>\n<id_pair>Vendor | TORV</id_pair>\n"
               "<id_pair>PathName | " + sample + "/SAMPLE.INIT</id_pair>\n<id_pair>ModelID | S</id_pair>\n"
               "<id_pair>PropManangerID | S_PROP</id_pair>\n<id_pair>WellManagerID | S_WELL</id_pair>\n"
               "<id_pair>IsImportInitProp | true</id_pair>\n</Command>\n"
               "<Command>\n<commandname>ktCommandAddModelToView</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
               "<id_pair>ModelID | S</id_pair>\n<id_pair>ModelGroupObjID | S</id_pair>\n</Command>\n"
               "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
               "<id_pair>ModelGroupObjID | S</id_pair>\n<id_pair>SCResultType | 0</id_pair>\n"
               "<prop_pair>PythonFile | " + dir.File(script + ".py") + "</prop_pair>\n</Command>\n</CommandLogFile>\n";
        return file;
    };
    // Started on the endless file; signalled once its copy exists.
    auto runEndless = [&](int signal, int& status) {
        const pid_t pid = Spawn({kProgram, "play", commands("endless"), "--log", dir.File("log.xml")},
                                dir.File("output.txt"), tmp);
        // EXPECT instead of ASSERT: an ASSERT returns without a value, which a lambda returning
        // bool does not allow.
        EXPECT_GT(pid, 0);
        const auto start = std::chrono::steady_clock::now();
        while (CalcTempFiles(tmp).empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(CalcTempFiles(tmp).size(), 1u);
        // The copy exists before Python runs it, so wait a little for the loop to be reached.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, signal);
        return WaitFor(pid, status);
    };

    int status = 0;
    ASSERT_TRUE(runEndless(SIGTERM, status));
    // After SIGTERM the process must still die of that signal, with the copy removed first; an
    // ordinary exit code would not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_EQ(CalcTempFiles(tmp), std::vector<std::string>{});

    // SIGINT takes the other way: it becomes a Python exception, the command fails and the program
    // exits with 1.
    ASSERT_TRUE(runEndless(SIGINT, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(ReadAll(dir.File("output.txt")).find("KeyboardInterrupt"), std::string::npos);
    EXPECT_EQ(CalcTempFiles(tmp), std::vector<std::string>{});

    ASSERT_TRUE(runEndless(SIGKILL, status));
    const std::vector<std::string> left = CalcTempFiles(tmp);
    // SIGKILL cannot be caught, so the copy has to be left over; it is the input for the last
    // step.
    EXPECT_EQ(left.size(), 1u);
    // Another user's file, or one of a process that runs, stays.
    const std::string running = tmp + "/PYT" + std::to_string(getpid()) + "-abcdef";
    // The name carries the pid of this test process, which is alive during the next run, so that
    // run has to leave the file alone.
    std::ofstream(running) << "x";
    const pid_t pid = Spawn({kProgram, "play", commands("short"), "--log", dir.File("log2.xml")},
                            dir.File("output2.txt"), tmp);
    ASSERT_TRUE(WaitFor(pid, status));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadAll(dir.File("output2.txt"));
    // One comparison covers three things: the leftover copy is gone, the short run removed its
    // own, and the file of the running process stayed.
    EXPECT_EQ(CalcTempFiles(tmp), std::vector<std::string>{running});
}
