// The command line of build/bin/dovazodo, run as a program: help, version,
// usage errors, option forms, and docs/cli.md against the parser's definitions.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestHost.h"
#include "FileText.h"

namespace {

// Runs the built program as a separate process inside a temporary folder and checks its exit
// status, both output streams and the files it leaves. The fixture's Run starts one program
// through the shell and waits for it; the test of two serve sessions spawns its processes itself,
// because both must be alive at once. The documentation test feeds the output of help-all to
// Definitions, cuts the manual with DocSections and compares the two through MentionsOption. The
// exit codes expected are 0 for success, 1 for a run that fails and 2 for a usage error.
const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";

// Text without a newline comes back whole, because find then gives npos and substr takes
// everything; empty text gives an empty line.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The status is -1 before a run and also when the shell did not exit normally, so it cannot be
// mistaken for the codes 0, 1 and 2 that the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
};

// GoogleTest builds a new fixture object for each test, so each one starts with its own folder and
// a freshly written commands.xml, and leftovers of one test cannot satisfy another.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so a missing program shows as
        // skipped and not as a row of failures.
        if (!std::filesystem::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a test can start the program on the file.
        std::ofstream(dir.File("commands.xml"))
            << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
               "<Command>\n<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | A</id_pair>\n"
               "<prop_pair>SingleColor | 255</prop_pair>\n</Command>\n</CommandLogFile>\n";
    }
    // Runs the program in the test's folder (so that default files land there) with `args` as the shell
    // gives them.
    Result Run(const std::string& args) {
        // The cd happens in the child shell, so the test's own working folder stays put and
        // out.txt and err.txt land in the temporary one. The arguments stay unquoted for the shell
        // to split; a name with blanks must bring its own quotes.
        const std::string command = "cd \"" + dir.path.string() + "\" && TMPDIR=\"" + dir.path.string() + "\" \"" +
                                    kProgram + "\" " + args + " >out.txt 2>err.txt";
        Result result;
        // The value is a wait status, not the exit code: on Linux an exit with 2 arrives as 512,
        // and WEXITSTATUS turns it back into 2.
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The next Run overwrites both files, so their text is copied into the result here;
        // results of several runs can then be held and compared.
        result.out = ReadFile(dir.File("out.txt"));
        result.err = ReadFile(dir.File("err.txt"));
        return result;
    }
    TempDir dir;
};

TEST_F(CommandLineTest, HelpAndVersion) {
    const struct {
        const char* args;
        const char* usage;
    } cases[] = {
        {"--help", "Usage: dovazodo [OPTIONS] [SUBCOMMAND]"},
        {"help", "Usage: dovazodo [OPTIONS] [SUBCOMMAND]"},
        {"play --help", "Usage: dovazodo play [OPTIONS] FILE"},
        {"help play", "Usage: dovazodo play [OPTIONS] FILE"},
        {"sample -h", "Usage: dovazodo sample [OPTIONS] DIR"},
        {"help sample", "Usage: dovazodo sample [OPTIONS] DIR"},
    };
    // The checks are EXPECTs, so one wrong case does not hide those after it; the arguments are
    // streamed in to tell which one failed.
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 0) << c.args;
        EXPECT_NE(r.out.find(c.usage), std::string::npos) << c.args << ":\n" << r.out;
        EXPECT_EQ(r.err, "") << c.args;
    }
    // Both spellings must print the same page to the byte, not merely the same usage line.
    EXPECT_EQ(Run("help play").out, Run("play --help").out);
    // The subcommand's own options only.
    EXPECT_EQ(Run("play --help").out.find("--nx"), std::string::npos);

    const Result version = Run("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("dovazodo ") + DOVAZODO_VERSION + "\n");
}

TEST_F(CommandLineTest, UsageErrorsNameTheFaultAndShowTheSubcommandsUsage) {
    // The numbers sit on the edges: 2147483648 is one more than the largest signed 32-bit integer,
    // 3x must not be read as 3, 0x3 has a zero side, and -1 has to be taken as the value of --nx
    // and not as another option.
    const struct {
        const char* args;
        const char* problem;  // the first line on stderr
        const char* usage;    // what follows it
    } cases[] = {
        {"frobnicate", "dovazodo: The following argument was not expected: frobnicate", "Usage: dovazodo [OPTIONS]"},
        {"--frobnicate", "dovazodo: The following argument was not expected: --frobnicate", "Usage: dovazodo [OPTIONS]"},
        {"play", "dovazodo play: FILE is required", "Usage: dovazodo play"},
        {"play commands.xml --bogus", "dovazodo play: The following argument was not expected: --bogus",
         "Usage: dovazodo play"},
        {"play commands.xml other.xml", "dovazodo play: The following argument was not expected: other.xml",
         "Usage: dovazodo play"},
        {"play commands.xml --viewer", "dovazodo play: --viewer: 1 required NAME missing", "Usage: dovazodo play"},
        {"play commands.xml --size 0x3", "dovazodo play: --size: needs WxH, each side 1 to 16384",
         "Usage: dovazodo play"},
        {"play commands.xml --viewer A --active B", "dovazodo play: --active names no viewer: B",
         "Usage: dovazodo play"},
        {"sample", "dovazodo sample: DIR is required", "Usage: dovazodo sample"},
        {"sample out --nx -1", "dovazodo sample: --nx: needs a non-negative number, not \"-1\"",
         "Usage: dovazodo sample"},
        {"sample out --seed 2147483648", "dovazodo sample: --seed: needs a non-negative number, not \"2147483648\"",
         "Usage: dovazodo sample"},
        {"sample out --steps 3x", "dovazodo sample: --steps: needs a non-negative number, not \"3x\"",
         "Usage: dovazodo sample"},
        {"help nope", "dovazodo help: no subcommand nope", "Usage: dovazodo help"},
    };
    for (const auto& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(FirstLine(r.err), c.problem) << c.args;
        // The leading newline requires the usage to begin a line of its own below the problem. The
        // table holds only the start of the usage, so whatever follows on that line is free to
        // change.
        EXPECT_NE(r.err.find(std::string("\n") + c.usage), std::string::npos) << c.args << ":\n" << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // Nothing was done: no sample folder, no command log.
    EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("CommandFile.xml")));

    // No subcommand: the program's usage, without a problem line.
    const Result bare = Run("");
    EXPECT_EQ(bare.status, 2);
    // Searching backwards from position 0 can match only at the very start, so npos here means
    // that the line does not begin with the program's name and a colon.
    EXPECT_EQ(FirstLine(bare.err).rfind("dovazodo:", 0), std::string::npos) << bare.err;
    EXPECT_NE(bare.err.find("Usage: dovazodo [OPTIONS]"), std::string::npos);
}

TEST_F(CommandLineTest, OptionForms) {
    // --viewer repeats add up, a repeated single option counts with its last value, and the version is in the
    // state.
    ASSERT_EQ(Run("play commands.xml --viewer A --viewer B --log first.xml --log second.xml --state state.json").status,
              0);
    const nlohmann::json state = nlohmann::json::parse(ReadFile(dir.File("state.json")));
    EXPECT_EQ(state["version"], DOVAZODO_VERSION);
    // This has to stop the test on a wrong count, because indexing a const JSON array beyond its
    // end is undefined and the next lines read elements 0 and 1.
    ASSERT_EQ(state["viewers"].size(), 2u);
    EXPECT_EQ(state["viewers"][0]["name"], "A");
    EXPECT_EQ(state["viewers"][1]["name"], "B");
    EXPECT_TRUE(std::filesystem::exists(dir.File("second.xml")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("first.xml")));

    // --test-mode takes a path only after "=": the next word stays the command file.
    ASSERT_EQ(Run("play --test-mode commands.xml --viewer A --log log1.xml").status, 0);
    // Without a path the test mode writes TestModeLog.ktcmd in the working folder, and the file
    // given to --log is not made. Had the option swallowed the next word, commands.xml would have
    // been taken as its path and no command file would be left.
    EXPECT_TRUE(std::filesystem::exists(dir.File("TestModeLog.ktcmd")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("log1.xml")));
    ASSERT_EQ(Run("play commands.xml --viewer A --test-mode=own.ktcmd --log log2.xml").status, 0);
    EXPECT_NE(ReadFile(dir.File("own.ktcmd")).find("ktCommandSetBackground"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.File("log2.xml")));

    // Numbers are decimal, also with a leading zero.
    ASSERT_EQ(Run("sample ten --nx 10 --ny 2 --nz 1 --steps 0 --wells 0").status, 0);
    // Read as octal, 010 would be 8 and the grid would have 8 x 2 x 1 = 16 cells in place of 20,
    // so the two INIT files would differ.
    ASSERT_EQ(Run("sample zeroten --nx 010 --ny 2 --nz 1 --steps 0 --wells 0").status, 0);
    // Comparing inside EXPECT_TRUE keeps a failure from printing the contents of two binary files.
    EXPECT_TRUE(ReadFile(dir.File("zeroten/SAMPLE.INIT")) == ReadFile(dir.File("ten/SAMPLE.INIT")));

    // A failing command file still exits 1, not 2.
    const Result failed = Run("play missing.xml");
    EXPECT_EQ(failed.status, 1) << failed.err;
}

// A log that another session holds stops play before anything runs, naming
// the log and the holder; a torn command file is refused untouched by play
// and play --check alike.
TEST_F(CommandLineTest, ALogHeldElsewhereOrATornCommandFileRunsNothing) {
    const std::string log = dir.File("held.xml");
    std::ofstream(log) << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
                          "</CommandLogFile>\n";
    const std::string before = ReadFile(log);
    {
        // A flock belongs to the open file description, so the program, which opens the log anew,
        // meets it as a foreign lock even though its shell inherits this descriptor. A read-only
        // descriptor is enough for an exclusive lock, and closing it at the end of the block
        // releases the log.
        const int fd = ::open(log.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        for (const char* args : {"play commands.xml --viewer A --log held.xml --state state.json",
                                 "play commands.xml --viewer A --test-mode=held.xml --state state.json"}) {
            const Result held = Run(args);
            EXPECT_EQ(held.status, 1) << args;
            EXPECT_NE(held.err.find("log held.xml"), std::string::npos) << held.err;
            // The holder is the test process itself, so the message must carry this process's own
            // id.
            EXPECT_NE(held.err.find("process " + std::to_string(::getpid())), std::string::npos) << held.err;
            EXPECT_FALSE(std::filesystem::exists(dir.File("state.json"))) << "nothing ran";
            EXPECT_EQ(ReadFile(log), before);
        }
        ::close(fd);
    }
    const std::string commands = ReadFile(dir.File("commands.xml"));
    // The cut falls inside the only record, after its id_pair line. That leaves 173 bytes and no
    // closed Command, hence the expected byte position and the count of 0 whole records below.
    const std::string torn = commands.substr(0, commands.find("<prop_pair>"));
    std::ofstream(dir.File("torn.xml")) << torn;
    for (const char* args : {"play torn.xml --viewer A --log log.xml", "play --check torn.xml"}) {
        const Result r = Run(args);
        EXPECT_EQ(r.status, 1) << args;
        EXPECT_NE(r.err.find("cut off at byte " + std::to_string(torn.size()) + ", after 0 whole records"),
                  std::string::npos)
            << args << "\n" << r.err;
        EXPECT_EQ(ReadFile(dir.File("torn.xml")), torn) << args;
        EXPECT_FALSE(std::filesystem::exists(dir.File("torn.xml.torn-1"))) << args;
    }
}

// Two `serve` sessions started at once on one log that does not exist yet:
// the first makes it and holds it from before anything runs, the second
// stops at once, naming the log and the first, and plays nothing into it.
TEST_F(CommandLineTest, TwoServeSessionsOnOneLogTheSecondStopsNamingTheFirst) {
    // A page without modules is enough to serve.
    std::filesystem::create_directories(dir.path / "web");
    std::ofstream(dir.File("web/index.html")) << "<!doctype html><title>t</title>\n";
    struct Session {
        pid_t pid = 0;
        // These are the paths of the files that take the output, not the text itself as in Result;
        // they are read again whenever the current text is needed.
        std::string out, err;
    };
    // The arguments are taken by value because the lambda extends them on both sides. Unlike Run
    // it does not change folder, so files are passed by their path from dir.File and not by bare
    // name.
    auto start = [&](const std::string& name, std::vector<std::string> args, Session& s) {
        s.out = dir.File(name + ".out");
        s.err = dir.File(name + ".err");
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Both rounds and sessions reuse these names, so truncating matters: a line left from the
        // round before would make serving report a session that has not got that far.
        posix_spawn_file_actions_addopen(&files, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&files, 2, s.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        args.insert(args.begin(), {kProgram, "serve"});
        args.insert(args.end(), {"--log", dir.File("session.xml"), "--port", "0", "--web", dir.File("web")});
        // The pointers lead into the strings of args, which must therefore be complete before this
        // and stay unchanged until the spawn. The null pointer after them marks the end of the
        // list.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&s.pid, kProgram.c_str(), &files, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&files);
    };
    // The limit is looked at only between rounds: a slow machine does fewer rounds, and one
    // already begun is finished under its own limit of 30 seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int round = 0; round < 6 && std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Without this the second round would find an existing log and no longer test two sessions
        // competing to create it.
        std::filesystem::remove(dir.File("session.xml"));
        Session a, b;
        start("a", {}, a);
        // Only this session is given a command file. That lets the log show later who wrote it, as
        // a Command record can come from b alone.
        start("b", {dir.File("commands.xml"), "--viewer", "A"}, b);
        // Each either serves (it says so and keeps running) or ends.
        std::map<pid_t, int> ended;
        auto serving = [&](const Session& s) { return ReadFile(s.out).find("dovazodo: command log ") != std::string::npos; };
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < limit) {
            for (const Session* s : {&a, &b}) {
                int status = 0;
                // With WNOHANG the call returns 0 while the process runs and its id once it has
                // ended. That success also reaps the process, so a session already in the map must
                // not be waited for again.
                if (!ended.count(s->pid) && ::waitpid(s->pid, &status, WNOHANG) == s->pid)
                    ended[s->pid] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            // Each bracket is a truth value, so a session counts once even if it both announced
            // itself and ended; the sum is 2 when both have decided.
            const int settled = (ended.count(a.pid) || serving(a)) + (ended.count(b.pid) || serving(b));
            if (settled == 2) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // If neither session has ended, a is taken as the winner by default. The count check below
        // then reports the failure, and the guard before the loser's checks keeps the map from
        // inventing a status of 0 for it.
        const Session& winner = ended.count(a.pid) ? b : a;
        const Session& loser = ended.count(a.pid) ? a : b;
        EXPECT_EQ(ended.size(), 1u) << "one serves, the other stops:\n" << ReadFile(a.err) << ReadFile(b.err);
        EXPECT_TRUE(serving(winner)) << ReadFile(winner.err);
        if (ended.count(loser.pid)) {
            EXPECT_EQ(ended[loser.pid], 1);
            EXPECT_NE(ReadFile(loser.err).find("command log " + dir.File("session.xml") +
                                               ": the log is being written by process " + std::to_string(winner.pid)),
                      std::string::npos)
                << ReadFile(loser.err);
            EXPECT_EQ(ReadFile(loser.out), "");
        }
        // The winner's log holds what it played, and nothing of the other.
        const std::string log = ReadFile(dir.File("session.xml"));
        // Two truth values are compared: the log must hold a record if b won and none if a won,
        // since a had nothing to play.
        EXPECT_EQ(log.find("<Command>") != std::string::npos, &winner == &b) << log;
        // A session still serving is stopped and waited for, so that it no longer holds the log
        // when the next round removes and recreates it.
        for (const Session* s : {&a, &b})
            if (!ended.count(s->pid)) {
                ::kill(s->pid, SIGTERM);
                int status = 0;
                ::waitpid(s->pid, &status, 0);
            }
    }
}

// Messages (and progress) go to stderr, results to stdout: "-" puts the state or the picture there alone, so
// that it can be piped; --quiet drops the information messages and keeps the errors.
TEST_F(CommandLineTest, ResultsOnStdoutMessagesOnStderr) {
    const Result state = Run("play commands.xml --viewer A --state -");
    ASSERT_EQ(state.status, 0) << state.err;
    EXPECT_EQ(nlohmann::json::parse(state.out)["viewers"][0]["name"], "A");
    EXPECT_NE(state.err.find("100% "), std::string::npos) << state.err;  // the progress

    const Result picture = Run("play commands.xml --viewer A --snapshot - --size 8x6");
    ASSERT_EQ(picture.status, 0) << picture.err;
    // The eight bytes are the PNG signature. Finding them at the very start shows that no message
    // was printed ahead of the picture.
    EXPECT_EQ(picture.out.substr(0, 8), "\x89PNG\r\n\x1a\n");

    const Result quiet = Run("play commands.xml --viewer A --quiet");
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");

    // The fault of a run and of --check alike on stderr, nothing on stdout, also with --quiet.
    for (const char* args : {"play missing.xml", "play missing.xml -q", "play missing.xml --check"}) {
        const Result failed = Run(args);
        EXPECT_EQ(failed.status, 1) << args;
        EXPECT_EQ(failed.out, "") << args;
        EXPECT_NE(failed.err.find("missing.xml"), std::string::npos) << args << ": " << failed.err;
    }

    // What the calculator's Python prints goes to stderr while the state holds stdout.
    ASSERT_EQ(Run("sample s --steps 0 --wells 0").status, 0);
    const std::string sample = ReadFile(dir.File("s/sample.xml"));
    // Despite its name, third is the position of the closing tag of the command that first
    // mentions ktCommandAddModelToView. Its 10 characters are added to the length below: with
    // first at 100 and third at 900, 810 bytes are copied and the last record stays whole.
    const size_t first = sample.find("<Command>"), third = sample.find("</Command>", sample.find("ktCommandAddModelToView"));
    std::ofstream(dir.File("print.xml"))
        << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n"
        << sample.substr(first, third + 10 - first)
        << "\n<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
           "<id_pair>ModelGroupObjID | SAMPLE</id_pair>\n<id_pair>SCResultType | 0</id_pair>\n"
           "<prop_pair>PythonExpression | print('from python')</prop_pair>\n</Command>\n</CommandLogFile>\n";
    const Result printed = Run("play print.xml --state -");
    ASSERT_EQ(printed.status, 0) << printed.err;
    // The parser accepts nothing but one JSON value, so a printed line mixed into stdout would
    // make it throw and fail the test.
    EXPECT_EQ(nlohmann::json::parse(printed.out)["modelStore"]["models"][0]["id"], "SAMPLE");
    EXPECT_NE(printed.err.find("from python"), std::string::npos) << printed.err;

    const Result both = Run("play commands.xml --viewer A --state - --snapshot -");
    EXPECT_EQ(both.status, 2);
    EXPECT_EQ(FirstLine(both.err), "dovazodo play: --state and --snapshot cannot both be - (standard output holds one result)");
}

// Every definition the parser knows, from the hidden `help-all`: command -> names.
std::map<std::string, std::vector<std::string>> Definitions(const std::string& listing) {
    std::map<std::string, std::vector<std::string>> definitions;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string command, name;
        words >> command >> name;
        // Naming the key creates its entry even when the line has no second word, so a command
        // without options or arguments is still checked for a section and for its help.
        definitions[command];
        if (!name.empty()) definitions[command].push_back(name);
    }
    return definitions;
}

// docs/cli.md cut at its "## `dovazodo SUBCOMMAND" headings; "dovazodo" is the text before the first
// heading, other headings start sections of their own.
std::map<std::string, std::string> DocSections(const std::string& doc) {
    std::map<std::string, std::string> sections;
    std::string current = "dovazodo";
    std::istringstream lines(doc);
    std::string line;
    const std::string heading = "## `dovazodo ";
    while (std::getline(lines, line)) {
        // This test must come before the general one, which would match these headings too and
        // file them under the whole line. Deeper headings such as "### " match neither and stay in
        // the current section.
        if (line.rfind(heading, 0) == 0) {
            // The prefix is 13 characters long. In "## `dovazodo play FILE`" the search from there
            // stops at the blank at 17 and gives "play"; for a command without arguments it stops
            // at the closing backtick.
            const size_t end = line.find_first_of(" `", heading.size());
            current = line.substr(heading.size(), end - heading.size());
        } else if (line.rfind("## ", 0) == 0) {
            current = line;
        }
        // The heading itself is stored as well, which makes it the first line of its section; the
        // documentation test looks for argument names there.
        sections[current] += line + "\n";
    }
    return sections;
}

// `name` in backticks, not only as the start of a longer name (--snapshot in `--snapshot-dir`).
bool MentionsOption(const std::string& text, const std::string& name) {
    for (size_t at = text.find("`" + name); at != std::string::npos; at = text.find("`" + name, at + 1)) {
        // The match starts at the backtick, so the name ends at + 1 + its length. For --snapshot
        // that is at + 11: a "-" in `--snapshot-dir`, which is refused, and a backtick or blank
        // where the option itself is meant. At the end of the text the index reads the string's
        // terminating zero, which is allowed.
        const char next = text[at + 1 + name.size()];
        // The cast is needed because isalnum is undefined for negative values, which bytes of
        // UTF-8 text can have where char is signed.
        if (!std::isalnum(static_cast<unsigned char>(next)) && next != '-' && next != '_') return true;
    }
    return false;
}

TEST_F(CommandLineTest, EverySubcommandAndOptionIsDocumentedAndAnswersHelp) {
    const Result listing = Run("help-all");
    ASSERT_EQ(listing.status, 0) << listing.err;
    const auto definitions = Definitions(listing.out);
    // An empty or misread listing would let the loop below pass without checking anything, so two
    // known commands must be present first.
    ASSERT_TRUE(definitions.count("play") && definitions.count("sample")) << listing.out;
    const auto sections = DocSections(ReadFile(std::string(DOVAZODO_SOURCE_DIR) + "/docs/cli.md"));
    for (const auto& [command, names] : definitions) {
        ASSERT_TRUE(sections.count(command)) << "docs/cli.md has no section \"## `dovazodo " << command << " ...`\"";
        const std::string& section = sections.at(command);
        const std::string headingLine = FirstLine(section);
        for (const std::string& name : names) {
            // Options may be described anywhere in the section, while an argument such as FILE has
            // to stand in the heading, where the command's form is shown.
            if (name[0] == '-')
                EXPECT_TRUE(MentionsOption(section, name)) << "docs/cli.md, " << command << ": no `" << name << "`";
            else
                EXPECT_NE(headingLine.find(name), std::string::npos)
                    << "docs/cli.md: the heading of " << command << " does not name " << name;
        }
        // This entry is the program itself and not a subcommand, so it has a section to check but
        // no help to ask for by name.
        if (command == "dovazodo") continue;
        const Result help = Run(command + " --help");
        EXPECT_EQ(help.status, 0) << command;
        EXPECT_NE(help.out.find("Usage: dovazodo " + command), std::string::npos) << command << ":\n" << help.out;
    }
}

// The bash completion answers from the same definitions.
TEST_F(CommandLineTest, BashCompletion) {
    if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
    const std::string script = std::string(DOVAZODO_SOURCE_DIR) + "/host/dovazodo-completion.bash";
    // The words are pasted unquoted into a shell command, so '' stands for an empty last word, as
    // after typing a blank.
    const struct {
        const char* words;  // after the program; the last one is completed
        const char* expected;
    } cases[] = {
        {"''", "play open sample serve commands help"},
        {"pl", "play"},
        {"play --sn", "--snapshot --snapshot-of --snapshot-dir"},
        {"play commands.xml --viewer A --te", "--test-mode"},
        {"--ver", "--version"},
        {"sample out --s", "--steps --seed"},
        {"sample out --he", "--help"},
        {"help s", "sample serve"},
        {"serve a.xml --p", "--port"},
        {"play comm", ""},  // a file name: left to bash
    };
    // The script imitates what bash sets up before it calls a completion function. For the
    // program, play and --sn there are 3 arguments, so COMP_CWORD is 2, the index of the last
    // word. The replies are joined by blanks, which makes their order part of the check.
    std::ofstream(dir.File("complete.sh")) << "source \"" << script << "\"\n"
                                           << "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _dovazodo\n"
                                           << "echo \"${COMPREPLY[*]}\"\n";
    for (const auto& c : cases) {
        const std::string command = "bash \"" + dir.File("complete.sh") + "\" \"" + kProgram + "\" " + c.words +
                                    " >\"" + dir.File("words.txt") + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0) << c.words;
        // With no candidates echo still ends the line, so an empty expectation is met by a single
        // newline.
        EXPECT_EQ(ReadFile(dir.File("words.txt")), std::string(c.expected) + "\n") << c.words;
    }
}

}  // namespace
