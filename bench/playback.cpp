// Playback of a 10 000-command file of viewer settings, against parsing the
// same file alone with libxml2, in one run; and the floor that the log's
// promise sets: the system calls each logged command needs (a look at the
// kernel's notices of the file's links and permissions and a read from the
// append point on, to see that the file is as this process left it, then the
// positioned write of the record before the end tag), made alone with the
// bytes the playback wrote, beside the same with a stat in place of the
// notices (as appends checked before) and the write alone (no check).
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <libxml/parser.h>

#include "BenchHelp.h"
#include "TestHost.h"
#include "ktcommand.h"

namespace {

// The settings file (bench/data/viewer-settings.xml) with its records
// repeated in turn to `commands` records; empty when it cannot be read.
std::string MakeCommandFile(const std::string& path, int commands) {
    std::ifstream in(DOVAZODO_BENCH_DATA "/viewer-settings.xml", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string endTag = "</Command>\n";
    const size_t first = text.find("<Command>"), last = text.rfind(endTag);
    if (first == std::string::npos || last == std::string::npos) return std::string();
    std::vector<std::string> records;
    for (size_t at = first; at <= last;) {
        const size_t end = text.find(endTag, at) + endTag.size();
        records.push_back(text.substr(at, end - at));
        at = end;
    }
    std::ofstream out(path, std::ios::binary);
    out << text.substr(0, first);
    for (int i = 0; i < commands; ++i) out << records[i % records.size()];
    out << text.substr(last + endTag.size());
    return path;
}

// The records of a log this process wrote ("\n<Command>" ... "</Command>")
// and its end tag.
std::vector<std::string> RecordsOf(const std::string& log, std::string& tail) {
    std::ifstream in(log, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> records;
    size_t at = text.find("\n<Command>");
    const size_t end = text.rfind("</CommandLogFile>");
    while (at != std::string::npos && at < end) {
        const size_t next = text.find("\n<Command>", at + 1);
        records.push_back(text.substr(at, std::min(next, end) - at));
        at = next;
    }
    tail = text.substr(end);
    return records;
}

// How a record's append checks the file before its write.
enum class Check { Notices, Stat, None };

// Per record the check and the pwrite of record and end tag (the file opened
// as the log is, without access times).
bool SystemCallsAlone(const std::string& file, const std::vector<std::string>& records, const std::string& tail,
                      Check check) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOATIME, 0644);
    if (fd < 0) return false;
    const int notices = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    bool ok = notices >= 0 && inotify_add_watch(notices, self.c_str(), IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF) >= 0 &&
              ::pwrite(fd, tail.data(), tail.size(), 0) == static_cast<ssize_t>(tail.size());
    off_t end = 0;
    std::string bytes;
    char onDisk[65];
    struct statx st;
    for (const std::string& record : records) {
        if (!ok) break;
        bytes = record + tail;
        int pending = 0;
        if (check == Check::Notices)
            ok = ::ioctl(notices, FIONREAD, &pending) == 0 && pending == 0 &&
                 ::pread(fd, onDisk, tail.size() + 1, end) == static_cast<ssize_t>(tail.size());
        else if (check == Check::Stat)
            ok = ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE, &st) == 0 &&
                 ::pread(fd, onDisk, tail.size(), end) == static_cast<ssize_t>(tail.size());
        ok = ok && ::pwrite(fd, bytes.data(), bytes.size(), end) == static_cast<ssize_t>(bytes.size());
        end += static_cast<off_t>(record.size());
    }
    if (notices >= 0) ::close(notices);
    ::close(fd);
    return ok;
}

template <class F>
double Seconds(F work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv,
                   "Usage: bench_playback\n"
                   "Times the playback of a 10 000-command file of viewer settings against parsing it alone "
                   "and against the system calls its log needs.\n"))
        return 0;
    const int kCommands = 10000;
    TestHost host;
    std::string file = MakeCommandFile(host.dir.File("play.xml"), kCommands);
    if (file.empty()) {
        std::fprintf(stderr, "cannot read %s\n", DOVAZODO_BENCH_DATA "/viewer-settings.xml");
        return 1;
    }

    double parse = 1e9, play = 1e9, calls = 1e9, stat = 1e9, write = 1e9;
    std::vector<std::string> records;
    std::string tail;
    for (int round = 0; round < 3; ++round) {
        parse = std::min(parse, Seconds([&] {
                             xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
                             xmlFreeDoc(doc);
                         }));
        std::filesystem::remove(host.LogFile("View1"));
        AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND,
                                                                       CString(host.LogFile("View1")))));
        bool ok = true;
        play = std::min(play, Seconds([&] { ok = AfxPlayCommandFile(CString(file)); }));
        if (!ok) {
            std::fprintf(stderr, "playback failed\n");
            return 1;
        }
        if (records.empty()) records = RecordsOf(host.LogFile("View1"), tail);
        if (static_cast<int>(records.size()) != kCommands || tail.size() > 64) {
            std::fprintf(stderr, "the log does not hold the commands played\n");
            return 1;
        }
        const std::string callsFile = host.dir.File("calls.xml");
        // (Once untimed: the first writes of a round find no pages of the file to reuse.)
        ok = SystemCallsAlone(callsFile, records, tail, Check::None);
        write = std::min(write, Seconds([&] { ok = ok && SystemCallsAlone(callsFile, records, tail, Check::None); }));
        stat = std::min(stat, Seconds([&] { ok = ok && SystemCallsAlone(callsFile, records, tail, Check::Stat); }));
        calls = std::min(calls, Seconds([&] { ok = ok && SystemCallsAlone(callsFile, records, tail, Check::Notices); }));
        if (!ok) {
            std::fprintf(stderr, "the system calls failed\n");
            return 1;
        }
    }
    std::printf("commands: %d\n", kCommands);
    std::printf("libxml2 parse alone: %.3f s\n", parse);
    std::printf("playback (parse, create, execute, log each): %.3f s, %.0f commands/s\n", play, kCommands / play);
    std::printf("the log's system calls alone (notices, pread, pwrite per command): %.3f s\n", calls);
    std::printf("  with a stat in place of the notices (statx, pread, pwrite): %.3f s\n", stat);
    std::printf("  the write alone (pwrite): %.3f s\n", write);
    std::printf("ratio playback / parse: %.1f\n", play / parse);
    std::printf("floor (parse + the log's system calls) / parse: %.1f; with a stat %.1f; the write alone %.1f\n",
                (parse + calls) / parse, (parse + stat) / parse, (parse + write) / parse);
    return 0;
}
