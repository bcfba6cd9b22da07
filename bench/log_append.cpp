// Cost of appending one command record to a command log of 10, 1 000 and
// 10 000 records. Every append saves the file: in place before the root's
// end tag when the file is as it was last written, otherwise whole. The
// figure that matters is the ratio of the in-place append at 10 000 records
// to that at 10: a log must not get slower to write as the session goes on.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>

#include <benchmark/benchmark.h>

#include "XMLFile.h"

namespace {

namespace fs = std::filesystem;

class BenchFolder {
public:
    BenchFolder() {
        std::random_device random;
        m_path = fs::temp_directory_path() /
                 ("dovazodo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
        fs::create_directories(m_path);
    }
    ~BenchFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }
    CString File() const { return CString((m_path / "CommandFile.xml").string()); }

private:
    fs::path m_path;
};

AUptr<CRecord> Record(int n, const char* name = "ktCommandViewerSet") {
    AUptr<CRecord> record = MakeAUptr<CRecord>();
    record->AddField("commandname", name);
    record->AddField("id_pair", CString("ViewerID | 视图") + FormatString("%d", n));
    record->AddField("prop_pair", "Lighting | true");
    record->AddField("prop_pair", "Perspective | false");
    record->AddField("prop_pair", "Background | {0.100000,0.200000,0.300000}");
    return record;
}

// A log holding `count` records, opened at the command table.
bool MakeLog(CXMLFile& log, const CString& file, int count) {
    if (!log.Open(file, CXMLAdapter::MODE_CREATE) || !log.SetItemPath("/CommandLogFile/Command")) return false;
    for (int i = 0; i < count; ++i)
        if (!log.AppendRecord(Record(i))) return false;
    return true;
}

// Consecutive appends, as a session makes them, to a log of about the given
// size: batches of kBatch timed appends, after each of which (untimed) the
// extra records are taken out again. Taking them out saves the whole file
// and walks the whole document; one untimed append follows it, so that the
// timed ones do not pay for the caches that walk left cold.
constexpr int kBatch = 10;

void BM_InPlaceAppend(benchmark::State& state) {
    BenchFolder folder;
    CXMLFile log;
    if (!MakeLog(log, folder.File(), static_cast<int>(state.range(0)))) {
        state.SkipWithError("cannot build the log");
        return;
    }
    AUptr<CRecord> extra = Record(-1, "ktCommandBenchExtra");
    if (!log.AppendRecord(extra)) {
        state.SkipWithError("append failed");
        return;
    }
    int inBatch = 0;
    for (auto _ : state) {
        if (!log.AppendRecord(extra)) {
            state.SkipWithError("append failed");
            break;
        }
        if (++inBatch == kBatch) {
            state.PauseTiming();
            const bool reset = log.Remove("commandname", "ktCommandBenchExtra") == kBatch + 1 && log.AppendRecord(extra);
            inBatch = 0;
            state.ResumeTiming();
            if (!reset) {
                state.SkipWithError("reset failed");
                break;
            }
        }
    }
}

// The bytes of a log holding one record, as the adapter writes it.
bool OneRecordLogText(BenchFolder& folder, std::string& text) {
    CXMLFile log;
    if (!MakeLog(log, folder.File(), 1)) return false;
    std::ifstream in(folder.File().GetString(), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// For comparison: the same append when it has to save the whole file (the
// first append after opening a log).
void BM_WholeSaveAppend(benchmark::State& state) {
    BenchFolder folder;
    {
        CXMLFile log;
        if (!MakeLog(log, folder.File(), static_cast<int>(state.range(0)))) {
            state.SkipWithError("cannot build the log");
            return;
        }
    }
    AUptr<CRecord> extra = Record(-1, "ktCommandBenchExtra");
    for (auto _ : state) {
        state.PauseTiming();
        CXMLFile log;
        const bool opened = log.Open(folder.File(), CXMLAdapter::MODE_OPEN) &&
                            log.SetItemPath("/CommandLogFile/Command");
        state.ResumeTiming();
        if (!opened || !log.AppendRecord(extra)) {
            state.SkipWithError("append failed");
            break;
        }
        state.PauseTiming();
        const bool removed = log.Remove("commandname", "ktCommandBenchExtra") == 1;
        state.ResumeTiming();
        if (!removed) {
            state.SkipWithError("remove failed");
            break;
        }
    }
}

// The floor: the bare system call an append needs, a positioned write of the
// same bytes (the record and the end tag after it) at the end of the records.
void BM_BarePwrite(benchmark::State& state) {
    BenchFolder folder;
    std::string text;
    if (!OneRecordLogText(folder, text)) {
        state.SkipWithError("cannot build the log");
        return;
    }
    const size_t start = text.find("\n<Command>");
    const std::string bytes = text.substr(start);  // record, end tag
    const size_t record = text.rfind("</CommandLogFile>") - start;
    const std::string file = std::string(folder.File().GetString()) + ".raw";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    off_t offset = 0;
    for (auto _ : state) {
        if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size())) {
            state.SkipWithError("pwrite failed");
            break;
        }
        offset += static_cast<off_t>(record);
    }
    ::close(fd);
}

// What an append needs besides: the same write with the calls that see the
// file is as this process left it (a stat and a read of the end tag before,
// a stat for the new stamp after), on a file opened as a log is.
void BM_AppendSystemCalls(benchmark::State& state) {
    BenchFolder folder;
    std::string text;
    if (!OneRecordLogText(folder, text)) {
        state.SkipWithError("cannot build the log");
        return;
    }
    const size_t start = text.find("\n<Command>");
    const size_t end = text.rfind("</CommandLogFile>");
    const std::string record = text.substr(start, end - start);
    const std::string tail = text.substr(end);
    const std::string file = std::string(folder.File().GetString()) + ".raw";
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOATIME, 0644);
    off_t offset = 0;
    char onDisk[64];
    struct stat st;
    for (auto _ : state) {
        const std::string bytes = record + tail;
        if (::fstat(fd, &st) != 0 || (offset > 0 && ::pread(fd, onDisk, tail.size(), offset) < 0) ||
            ::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()) ||
            ::fstat(fd, &st) != 0) {
            state.SkipWithError("a system call failed");
            break;
        }
        offset += static_cast<off_t>(record.size());
    }
    ::close(fd);
}

BENCHMARK(BM_BarePwrite)->Arg(10)->Iterations(100 * kBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppendSystemCalls)->Arg(10)->Iterations(100 * kBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InPlaceAppend)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(100 * kBatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WholeSaveAppend)->Arg(10)->Arg(1000)->Arg(10000)->Iterations(40)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps the per-append times for the summary.
class Reporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> microseconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) microseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

void PrintSummary(const Reporter& reporter, const char* benchmark, const char* title) {
    auto at = [&](int records) {
        const std::string prefix = std::string(benchmark) + "/" + std::to_string(records) + "/";
        for (const auto& entry : reporter.microseconds)
            if (entry.first.rfind(prefix, 0) == 0) return entry.second;
        return -1.0;
    };
    const double small = at(10), middle = at(1000), large = at(10000);
    if (small <= 0 || middle <= 0 || large <= 0) return;
    std::printf("%s: %.1f us at 10 records, %.1f us at 1000, %.1f us at 10000; ratio 10000/10 = %.2f\n", title, small,
                middle, large, large / small);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nPer-append time\n");
    PrintSummary(reporter, "BM_InPlaceAppend", "in-place append (limit: ratio 2)");
    PrintSummary(reporter, "BM_WholeSaveAppend", "whole-file save  (for comparison)");
    double bare = -1, calls = -1, append = -1;
    for (const auto& entry : reporter.microseconds) {
        if (entry.first.rfind("BM_BarePwrite/10/", 0) == 0) bare = entry.second;
        if (entry.first.rfind("BM_AppendSystemCalls/10/", 0) == 0) calls = entry.second;
        if (entry.first.rfind("BM_InPlaceAppend/10000/", 0) == 0) append = entry.second;
    }
    if (bare > 0 && append > 0)
        std::printf("append at 10000 records / bare pwrite of the same bytes: %.1f (%.2f us vs %.2f us)\n",
                    append / bare, append, bare);
    if (calls > 0 && append > 0)
        std::printf("append at 10000 records / its system calls alone (fstat, pread, pwrite, fstat): %.1f "
                    "(%.2f us vs %.2f us)\n",
                    append / calls, append, calls);
    benchmark::Shutdown();
    return 0;
}
