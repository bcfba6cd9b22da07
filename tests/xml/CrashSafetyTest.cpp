// A process that dies in the middle of an append (killed, or its write cut
// off half-way) loses no record that was complete: the next open repairs the
// file and keeps the torn end beside it. A second process on the same log is
// refused with a message naming the log and the holder.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "Loger.h"
#include "RecordingLoger.h"
#include "XmlLogFile.h"
#include "XmlTestSupport.h"

using namespace xmltest;

namespace {

// Builds record n so that it can be built again for comparison: the view name carries n, and the
// value is one letter repeated, 'a' for n = 0, 'j' for 9 and 'a' again for 26.
Fields Sized(int n, size_t valueBytes) {
    return {{"commandname", "ktCommandTitleSet"},
            {"id_pair", "ViewerID | 视图" + std::to_string(n)},
            {"prop_pair", "Title | " + std::string(valueBytes, static_cast<char>('a' + n % 26))}};
}

// Installs a recording logger as the host's default one for a scope.
struct Recorder {
    // The host takes the recorder over; loger is a plain pointer for reading messages and must not
    // be used once the destructor has replaced the recorder.
    Recorder() : loger(new RecordingLoger) { AfxSetDefaultLoger(AUptr<CLoger>(loger)); }
    ~Recorder() { AfxSetDefaultLoger(AUptr<CLoger>()); }
    RecordingLoger* loger;
};

std::vector<std::string> TornFiles(const TempDir& dir) {
    std::vector<std::string> names;
    for (const std::string& name : dir.Entries())
        if (name != "log.xml") names.push_back(name);
    return names;
}

// A torn log is refused by every reader, which names the cut and the whole
// records before it, and leaves the file and its folder as they were.
void ExpectReadersLeaveItAlone(const TempDir& dir, const CString& file, int wholeRecords) {
    const std::string bytes = ReadBytes(file);
    const std::vector<std::string> entries = dir.Entries();
    CXMLFile reader;
    EXPECT_FALSE(reader.Open(file, CXMLAdapter::MODE_OPEN));
    const std::string error = reader.GetLastError().str();
    EXPECT_NE(error.find("cut off at byte " + std::to_string(bytes.size()) + ", after " +
                         std::to_string(wholeRecords) + " whole records"),
              std::string::npos)
        << error;
    CXMLFile streaming;
    EXPECT_FALSE(streaming.OpenToRead(file) && streaming.SetItemPath("/CommandLogFile/Command") &&
                 streaming.ForEachRecord([](AUptr<CRecord>, long) { return true; }));
    EXPECT_EQ(ReadBytes(file), bytes) << "a reader does not repair";
    EXPECT_EQ(dir.Entries(), entries) << "nor puts anything beside it";
}

// Runs `work` in a child process and returns how it ended (wait status).
template <class Work>
int InChild(Work work) {
    const pid_t child = ::fork();
    if (child == 0) {
        // If work returns, _exit ends the child at once: it must not go on into the rest of the
        // test program, nor flush output buffers or run exit handlers copied from the parent.
        work();
        ::_exit(0);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return -1;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace

TEST(CrashSafety, AWriteStoppedAnywhereIsRepairedWithoutLoss) {
    for (size_t valueBytes : {size_t(10), size_t(5000), size_t(300000)}) {
        const Fields record = Sized(9, valueBytes);
        // The record's own bytes as they go into the file, before the end tag.
        const std::string recordBytes = [&] {
            TempDir dir;
            const CString file = dir.File("log.xml");
            CXMLFile log;
            OpenLog(log, file);
            const size_t end = ReadBytes(file).rfind("</CommandLogFile>");
            EXPECT_TRUE(log.AppendRecord(MakeRecord(record)));
            const std::string after = ReadBytes(file);
            return after.substr(end, after.rfind("</CommandLogFile>") - end);
        }();
        const size_t recordSize = recordBytes.size();
        const size_t tailSize = std::string("</CommandLogFile>\n").size();
        // The first record of a new log (its end tag after a line feed) and a later one.
        for (int earlier : {0, 3})
        for (size_t stop : {size_t(0), size_t(1), size_t(2), size_t(9), recordSize / 2, recordSize - 1, recordSize,
                            recordSize + 1, recordSize + tailSize - 1}) {
            SCOPED_TRACE("value of " + std::to_string(valueBytes) + " bytes, " + std::to_string(earlier) +
                         " records before, stopped after " + std::to_string(stop));
            TempDir dir;
            const CString file = dir.File("log.xml");
            {
                CXMLFile log;
                OpenLog(log, file);
                for (int i = 0; i < earlier; ++i) ASSERT_TRUE(log.AppendRecord(MakeRecord(Sized(i, valueBytes))));
            }
            const std::string before = ReadBytes(file);
            const int status = InChild([&] {
                CXMLFile log;
                if (!log.Open(file, CXMLAdapter::MODE_APPEND) || !log.SetItemPath("/CommandLogFile/Command")) _exit(3);
                CXMLLogFile::KillDuringNextWriteForTesting(static_cast<long>(stop));
                log.AppendRecord(MakeRecord(record));
                _exit(4);  // not reached: the write kills the process
            });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
            if (stop > 0 && stop < recordSize + tailSize - 1)  // (then only the last line feed is missing)
                ExpectReadersLeaveItAlone(dir, file, earlier + (stop >= recordSize ? 1 : 0));

            Recorder recorder;
            {
                CXMLFile writer;  // the next writer repairs it, holding the lock
                OpenLog(writer, file);
            }
            std::vector<Fields> expected;
            for (int i = 0; i < earlier; ++i) expected.push_back(Sized(i, valueBytes));
            if (stop >= recordSize) expected.push_back(record);  // complete, only its end tag was cut
            EXPECT_EQ(CommandsInFile(file), expected);
            const std::vector<std::string> torn = TornFiles(dir);
            const std::vector<std::string> warnings = recorder.loger->OfType(CLoger::Warning);
            if (stop == 0 || stop == recordSize) {
                EXPECT_TRUE(torn.empty());
            } else if (stop < recordSize) {
                ASSERT_EQ(torn, std::vector<std::string>{"log.xml.torn-1"}) << "the torn record is kept beside it";
                // The line feed before a new log's end tag goes with it.
                const std::string before = earlier == 0 ? "\n" : "";
                EXPECT_EQ(ReadBytes(dir.File(torn[0])).substr(0, before.size() + stop), before + recordBytes.substr(0, stop));
                ASSERT_EQ(warnings.size(), 1u);
                EXPECT_NE(warnings[0].find(file.str()), std::string::npos);
                EXPECT_NE(warnings[0].find(dir.File(torn[0]).str()), std::string::npos);
            }
            if (stop < recordSize && earlier > 0) {
                EXPECT_EQ(ReadBytes(file), before) << "the log before the append";
            }

            // And the log goes on.
            CXMLFile again;
            OpenLog(again, file);
            ASSERT_TRUE(again.AppendRecord(MakeRecord(Sized(20, 3))));
            expected.push_back(Sized(20, 3));
            EXPECT_EQ(CommandsInFile(file), expected);
        }
    }
}

TEST(CrashSafety, KillsAtRandomMomentsLoseNoRecordReportedDone) {
    std::mt19937 random(20261218);
    const int signals[] = {SIGKILL, SIGTERM, SIGINT};
    for (int trial = 0; trial < 12; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        TempDir dir;
        const CString file = dir.File("log.xml");
        int done[2];
        ASSERT_EQ(::pipe(done), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0) << std::strerror(errno);  // never kill(-1, ...)
        if (child == 0) {
            ::close(done[0]);
            CXMLFile log;
            if (!log.Open(file, CXMLAdapter::MODE_APPEND) || !log.SetItemPath("/CommandLogFile/Command")) _exit(3);
            std::mt19937 sizes(static_cast<unsigned>(trial));
            for (int i = 0;; ++i) {
                // Sizes from a few bytes to 2 MB, so that kills land inside writes.
                const size_t bytes = size_t(1) << (sizes() % 22);
                if (!log.AppendRecord(MakeRecord(Sized(i, bytes)))) _exit(5);
                const int index = i;
                if (::write(done[1], &index, sizeof index) != sizeof index) _exit(6);
            }
        }
        ::close(done[1]);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 60));
        ASSERT_EQ(::kill(child, signals[trial % 3]), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << status;
        int reported = -1, index = 0;
        while (::read(done[0], &index, sizeof index) == sizeof index) reported = index;
        ::close(done[0]);

        if (!Exists(file)) {
            EXPECT_EQ(reported, -1) << "killed before the log was made";
            CXMLFile log;
            OpenLog(log, file);
            EXPECT_EQ(dir.Entries(), std::vector<std::string>{"log.xml"}) << "a temporary a kill left is removed";
            continue;
        }
        Recorder recorder;
        {
            CXMLFile writer;  // a torn end is repaired by the next writer
            OpenLog(writer, file);
        }
        const std::vector<Fields> records = CommandsInFile(file);
        ASSERT_GE(static_cast<int>(records.size()), reported + 1) << "every record reported done is there";
        ASSERT_LE(static_cast<int>(records.size()), reported + 2);
        std::mt19937 sizes(static_cast<unsigned>(trial));
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], Sized(int(i), size_t(1) << (sizes() % 22)));
        for (const std::string& name : dir.Entries())
            EXPECT_TRUE(name == "log.xml" || name == "log.xml.torn-1") << name << ": nothing else is left";
    }
}

TEST(CrashSafety, ASecondWriterIsRefusedNamingTheLogAndTheHolder) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0) << std::strerror(errno);
    if (child == 0) {
        CXMLFile log;
        if (!log.Open(file, CXMLAdapter::MODE_APPEND) || !log.SetItemPath("/CommandLogFile/Command") ||
            !log.AppendRecord(MakeRecord(Command(1))))
            _exit(3);
        char c = 1;
        if (::write(ready[1], &c, 1) != 1 || ::read(release[0], &c, 1) != 1) _exit(4);
        _exit(log.AppendRecord(MakeRecord(Command(3))) ? 0 : 5);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    const std::string before = ReadBytes(file);

    // A second writer is refused when it opens the log, before it could run
    // anything it would log.
    CXMLFile refused;
    EXPECT_FALSE(refused.Open(file, CXMLAdapter::MODE_APPEND));
    std::string error = refused.GetLastError().str();
    EXPECT_NE(error.find(file.str()), std::string::npos) << error;
    EXPECT_NE(error.find("process " + std::to_string(child)), std::string::npos) << error;

    CXMLFile second;
    OpenLog(second, file, CXMLAdapter::MODE_OPEN);  // reading is allowed
    EXPECT_EQ(AllFields(second.Query("", "")), std::vector<Fields>{Command(1)});
    EXPECT_FALSE(second.AppendRecord(MakeRecord(Command(2))));
    error = second.GetLastError().str();
    EXPECT_NE(error.find(file.str()), std::string::npos) << error;
    EXPECT_NE(error.find("process " + std::to_string(child)), std::string::npos) << error;
    EXPECT_EQ(ReadBytes(file), before);
    CXMLFile replacing;
    EXPECT_FALSE(replacing.Open(file, CXMLAdapter::MODE_CREATE)) << "nor replaced under the writer";
    EXPECT_EQ(ReadBytes(file), before);

    ASSERT_EQ(::write(release[1], &c, 1), 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Once the writer is gone, the second one goes on after its records.
    ASSERT_TRUE(second.AppendRecord(MakeRecord(Command(2))));
    EXPECT_EQ(CommandsInFile(file), (std::vector<Fields>{Command(1), Command(3), Command(2)}));
}

TEST(CrashSafety, BrokenFilesThatNoAppendLeavesAreRefusedNotCut) {
    // Repair is meant for the exact traces an append leaves. Other damage makes the open fail,
    // with the file kept byte for byte and no torn file made.
    const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>";
    for (const std::string& text : {head + "<Command><commandname>A</commandname>",           // no line feed first
                                    head + "\n<Command><b></Command>\n</CommandLogFile>\n",  // broken inside, root closed
                                    std::string("<CommandLogFile><Author>")}) {
        SCOPED_TRACE(text);
        TempDir dir;
        const CString file = dir.File("log.xml");
        WriteBytes(file, text);
        CXMLFile log;
        EXPECT_FALSE(log.Open(file, CXMLAdapter::MODE_APPEND));
        EXPECT_EQ(ReadBytes(file), text);
        EXPECT_EQ(dir.Entries().size(), 1u);
    }
}

TEST(CrashSafety, WholeSavesLeaveNoReadableOrStaleTemporary) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    WriteBytes(file, kNewFile);
    ::chmod(file.GetString(), 0600);

    // The temporary copy has the log's permissions from its first byte.
    xmldom::ReplaceResult result;
    mode_t seen = 0;
    ASSERT_TRUE(xmldom::ReplaceFile(
        file,
        [&](int fd) {
            struct stat st;
            ::fstat(fd, &st);
            // The mask drops the file type and keeps the permission bits. They are read before the
            // callback writes anything, so they are the ones the copy was created with or given
            // while still empty.
            seen = st.st_mode & 07777;
            return xmldom::WriteAll(fd, kNewFile.data(), kNewFile.size());
        },
        xmldom::ReplaceOptions(), result));
    EXPECT_EQ(seen, 0600u);

    // SIGTERM and SIGINT in the middle of a save take the temporary along.
    for (int signal : {SIGTERM, SIGINT}) {
        // The callback raises the signal while the temporary exists. The child has to die from
        // that very signal, after the temporary is removed; exit code 7 would mean that it lived
        // on.
        const int status = InChild([&] {
            xmldom::ReplaceResult ignored;
            xmldom::ReplaceFile(
                file, [&](int) { return ::raise(signal) == 0; }, xmldom::ReplaceOptions(), ignored);
            _exit(7);
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(dir.Entries(), std::vector<std::string>{"log.xml"});
    }

    // What a killed process left is removed when the log is next opened;
    // a running process's temporary is not touched.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0) << std::strerror(errno);
    // A child that ends at once and is waited for gives the number of a process that no longer
    // runs; the live name below uses the test's own parent process instead.
    if (gone == 0) _exit(0);
    ::waitpid(gone, nullptr, 0);
    // The owner's process number is part of the name, as in ".log.xml.4321.1.tmp", and tells the
    // opener whether that owner still runs.
    const std::string stale = ".log.xml." + std::to_string(gone) + ".1.tmp";
    const std::string live = ".log.xml." + std::to_string(::getppid()) + ".1.tmp";
    WriteBytes(dir.File(stale), "partial");
    WriteBytes(dir.File(live), "partial");
    CXMLFile log;
    OpenLog(log, file);
    EXPECT_FALSE(Exists(dir.File(stale)));
    EXPECT_TRUE(Exists(dir.File(live)));
}

TEST(LargeLogs, FilesOverTenMegabytesAreReadBack) {
    TempDir dir;
    const CString file = dir.File("log.xml");
    CXMLFile log;
    OpenLog(log, file);
    // A single text over the parser's default limit, and a file over 10 MB.
    ASSERT_TRUE(log.AppendRecord(MakeRecord(Sized(0, 11 << 20))));
    for (int i = 1; i < 2000; ++i) ASSERT_TRUE(log.AppendRecord(MakeRecord(Sized(i, 1000))));
    // 11 << 20 is 11534336 bytes, and 1999 records of 1000 value bytes bring the sum past 13.5
    // million, above the 12582912 asked for here.
    ASSERT_GT(ReadBytes(file).size(), size_t(12) << 20);

    CXMLFile reader;
    OpenLog(reader, file, CXMLAdapter::MODE_OPEN);
    AUptr<CRecordSet> records = reader.Query("", "");
    ASSERT_TRUE(records);
    EXPECT_EQ(records->GetRecordSize(), 2000);
    EXPECT_EQ(FieldsOf(records->GetRecord(0)), Sized(0, 11 << 20));
    CArray<AUptrCOM<IXMLDOMNode>, AUptrCOM<IXMLDOMNode>> nodes;
    // An empty condition selects every record, this time as nodes of the document instead of a
    // record set.
    EXPECT_TRUE(reader.Query(CXMLFile::QueryCondition(), nodes)) << "the document too";
    EXPECT_EQ(nodes.GetSize(), 2000);
}
