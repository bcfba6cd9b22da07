// Several processes on one log: a reader never writes it, a torn end is
// repaired only by a writer holding the lock, two sessions that create or
// open the same log at once never lose each other's records, and a record
// whose append returned true is in the file. Each case runs in rounds,
// bounded by a count and by seconds, so that a race shows within a CI run.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

using Clock = std::chrono::steady_clock;

// Records big enough that an append is one long write a reader can catch
// half-way.
Fields Record(int writer, int n) {
    return {{"commandname", "ktCommandTitleSet"},
            {"id_pair", "ViewerID | W" + std::to_string(writer) + "-" + std::to_string(n)},
            {"prop_pair", "Title | " + std::string(20000 + 7919 * (n % 13), static_cast<char>('a' + n % 26))}};
}

// A writer in a child process: opens `file` to append, appends `count`
// records and writes the number of each one that was reported done into
// `done`; exits 0 after all, 3 when it could not open the log (a loser of a
// race, refused before writing anything), 5 when an append failed.
pid_t StartWriter(const CString& file, int writer, int count, int done) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    CXMLFile log;
    if (!log.Open(file, CXMLAdapter::MODE_APPEND) || !log.SetItemPath("/CommandLogFile/Command")) ::_exit(3);
    for (int n = 0; n < count; ++n) {
        if (!log.AppendRecord(MakeRecord(Record(writer, n)))) ::_exit(5);
        const int id = writer * 1000 + n;
        if (::write(done, &id, sizeof id) != sizeof id) ::_exit(6);
    }
    ::_exit(0);
}

int Wait(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

std::set<int> Reported(int done) {
    std::set<int> ids;
    int id = 0;
    while (::read(done, &id, sizeof id) == sizeof id) ids.insert(id);
    return ids;
}

// The ids of the records in the file, read after every writer has gone (the
// next writer repairs a torn end first, as a session would).
std::set<int> InFile(const CString& file) {
    {
        CXMLFile writer;
        if (!writer.Open(file, CXMLAdapter::MODE_APPEND)) ADD_FAILURE() << writer.GetLastError().str();
    }
    std::set<int> ids;
    for (const Fields& fields : CommandsInFile(file)) {
        const std::string& id = fields.at(1).second;
        const size_t w = id.find('W'), dash = id.find('-');
        ids.insert(std::stoi(id.substr(w + 1, dash - w - 1)) * 1000 + std::stoi(id.substr(dash + 1)));
    }
    return ids;
}

struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(fd), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    void CloseWrite() {
        ::close(fd[1]);
        fd[1] = -1;
    }
    int fd[2] = {-1, -1};
};

}  // namespace

TEST(SharedLog, ReadersWhileAWriterAppendsChangeNothingAndLoseNothing) {
    const auto until = Clock::now() + std::chrono::seconds(8);
    for (int round = 0; round < 60 && Clock::now() < until; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempDir dir;
        const CString file = dir.File("log.xml");
        WriteBytes(file, kNewFile);
        Pipe done;
        const pid_t writer = StartWriter(file, 1, 40, done.fd[1]);
        ASSERT_GT(writer, 0);
        done.CloseWrite();
        // Every way of reading, over and over, until the writer is done and
        // a little after (the moment a writer ends is when a reader that
        // took a live append for a torn end could take the lock).
        int status = -1;
        for (int reads = 0;; ++reads) {
            int ended = 0;
            if (status < 0 && ::waitpid(writer, &ended, WNOHANG) == writer)
                status = WIFEXITED(ended) ? WEXITSTATUS(ended) : 99;
            if (status >= 0 && reads % 50 == 49) break;
            CXMLFile reader;
            if (reads % 2 == 0) {
                if (reader.Open(file, CXMLAdapter::MODE_OPEN)) reader.SetItemPath("/CommandLogFile/Command");
            } else if (reader.OpenToRead(file) && reader.SetItemPath("/CommandLogFile/Command")) {
                reader.ForEachRecord([](AUptr<CRecord>, long) { return true; });
            }
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"log.xml"}) << "a reader put nothing beside it";
        const std::set<int> reported = Reported(done.fd[0]);
        EXPECT_EQ(reported.size(), 40u);
        EXPECT_EQ(InFile(file), reported) << "every record reported done is in the log";
    }
}

TEST(SharedLog, TwoSessionsOnOneLogNeverLoseARecordReportedDone) {
    struct Start {
        const char* name;
        std::string bytes;  // empty: no file yet
    };
    const Start starts[] = {
        {"the log exists", kNewFile},
        {"no log yet", ""},
        {"a torn log", kNewFile.substr(0, kNewFile.rfind("</CommandLogFile>")) +
                           "<Command>\n<commandname>ktCommandTitleSet</commandname>\n<id_pa"},
    };
    for (const Start& start : starts) {
        const auto until = Clock::now() + std::chrono::seconds(3);
        for (int round = 0; round < 40 && Clock::now() < until; ++round) {
            SCOPED_TRACE(std::string(start.name) + ", round " + std::to_string(round));
            TempDir dir;
            const CString file = dir.File("log.xml");
            if (!start.bytes.empty()) WriteBytes(file, start.bytes);
            Pipe done;
            const pid_t first = StartWriter(file, 1, 3, done.fd[1]);
            const pid_t second = StartWriter(file, 2, 3, done.fd[1]);
            ASSERT_GT(first, 0);
            ASSERT_GT(second, 0);
            done.CloseWrite();
            const int a = Wait(first), b = Wait(second);
            // Each either wrote all its records or was refused before it
            // wrote any (it waits for nobody: it fails at once, naming the
            // holder).
            EXPECT_TRUE(a == 0 || a == 3) << a;
            EXPECT_TRUE(b == 0 || b == 3) << b;
            EXPECT_TRUE(a == 0 || b == 0) << "one of them writes";
            const std::set<int> reported = Reported(done.fd[0]);
            EXPECT_EQ(reported.size(), 3u * ((a == 0) + (b == 0)));
            const std::set<int> inFile = InFile(file);
            EXPECT_EQ(inFile, reported) << "every record reported done is in the log, and only those";
        }
    }
}
