// Playback of a 10 000-command file of viewer settings, against parsing the
// same file alone with libxml2, in one run; and the floor that the log's
// promise sets: the system calls each logged command needs (a stat and a
// read of the end tag to see that the file is as this process left it, the
// positioned write of the record before the end tag, a stat for the new
// stamp), made alone with the bytes the playback wrote.
#include <fcntl.h>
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

#include "TestHost.h"
#include "ktcommand.h"

namespace {

std::string MakeCommandFile(const std::string& path, int commands) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
    const char* bodies[] = {
        "<commandname>ktCommandViewerSet</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Lighting | true</prop_pair>\n<prop_pair>Perspective | false</prop_pair>\n",
        "<commandname>ktCommandRotateScale</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Rotate | {0.000000,1.000000,0.000000}</prop_pair>\n",
        "<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>FadeColor | {1,2,3,4}</prop_pair>\n",
        "<commandname>ktCommandNormalize</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Factor | 1.500000</prop_pair>\n",
    };
    for (int i = 0; i < commands; ++i) out << "<Command>\n" << bodies[i % 4] << "</Command>\n";
    out << "</CommandLogFile>";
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

// fstat, pread of the end tag, pwrite of record and end tag, fstat: per record
// (the file opened as the log is, without access times).
bool SystemCallsAlone(const std::string& file, const std::vector<std::string>& records, const std::string& tail) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOATIME, 0644);
    if (fd < 0) return false;
    bool ok = ::pwrite(fd, tail.data(), tail.size(), 0) == static_cast<ssize_t>(tail.size());
    off_t end = 0;
    std::string bytes;
    char onDisk[64];
    struct stat st;
    for (const std::string& record : records) {
        if (!ok) break;
        bytes = record + tail;
        ok = ::fstat(fd, &st) == 0 &&
             ::pread(fd, onDisk, tail.size(), end) == static_cast<ssize_t>(tail.size()) &&
             ::pwrite(fd, bytes.data(), bytes.size(), end) == static_cast<ssize_t>(bytes.size()) &&
             ::fstat(fd, &st) == 0;
        end += static_cast<off_t>(record.size());
    }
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

int main() {
    const int kCommands = 10000;
    TestHost host;
    std::string file = MakeCommandFile(host.dir.File("play.xml"), kCommands);

    double parse = 1e9, play = 1e9, calls = 1e9;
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
        calls = std::min(calls, Seconds([&] { ok = SystemCallsAlone(host.dir.File("calls.xml"), records, tail); }));
        if (!ok) {
            std::fprintf(stderr, "the system calls failed\n");
            return 1;
        }
    }
    std::printf("commands: %d\n", kCommands);
    std::printf("libxml2 parse alone: %.3f s\n", parse);
    std::printf("playback (parse, create, execute, log each): %.3f s, %.0f commands/s\n", play, kCommands / play);
    std::printf("the log's system calls alone (fstat, pread, pwrite, fstat per command): %.3f s\n", calls);
    std::printf("ratio playback / parse: %.1f\n", play / parse);
    std::printf("floor (parse + the log's system calls) / parse: %.1f\n", (parse + calls) / parse);
    return 0;
}
