// Reading a TORV init file of 10 million active cells with ktTORVInitFile
// against reading the same file's bytes into one buffer with std::ifstream.
// Prints the time ratio (goal: at most 1.5, medians of 3 repetitions) and the
// peak resident memory of each way of reading against the file size. Peak
// memory is measured in a child process per read, forked before this process
// has read anything large itself (Linux hands the parent's high-water mark on
// to a child, also across exec).
//
// The file is written by the sample generator into $DOVAZODO_BENCH_DIR
// (default /tmp/dovazodo-bench-import) in a child process, so that the
// generator's memory does not count; it is kept for later runs.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "BenchHelp.h"
#include "vovi.h"

namespace {

std::string g_path;
long long g_size = 0;
int g_cells = 0;

const SampleOptions kOptions = SampleOptions().Cells(250, 200, 230).Steps(0).Wells(0).Seed(1);

bool ReadBytes() {
    std::ifstream in(g_path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(size)]);
    in.read(buffer.get(), size);
    benchmark::DoNotOptimize(buffer.get());
    return in.gcount() == size;
}

bool ReadInit() {
    ktTORVInitFile file(g_path.c_str());
    const bool ok = file.Read() && file.GetCells() >= 10000000;
    benchmark::DoNotOptimize(file.GetGBDESC().get());
    return ok;
}

void BM_IfstreamReadBytes(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadBytes()) state.SkipWithError("read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_size);
}

void BM_TORVInitFileRead(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadInit()) state.SkipWithError("read failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * g_size);
}

BENCHMARK(BM_IfstreamReadBytes)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_TORVInitFileRead)
    ->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true);

// Runs `work` in a child process; its peak resident set in kilobytes, or -1
// when it failed.
long PeakKilobytesOf(bool (*work)()) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

bool GenerateFile(const std::string& dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::string error;
        const bool ok = WriteSample(dir, kOptions, error);
        if (!ok) std::fprintf(stderr, "writing the sample failed: %s\n", error.c_str());
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> realTime;  // per iteration, in the run's unit
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) realTime[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv,
                   "Usage: bench_import_read [Google Benchmark options]\n"
                   "Times reading a 10-million-cell init file with the reader against reading its bytes.\n"
                   "The file goes to $DOVAZODO_BENCH_DIR (default /tmp/dovazodo-bench-import) and is kept.\n\n")) {
        benchmark::Initialize(&argc, argv);  // prints Google Benchmark's options and exits
        return 0;
    }
    const char* env = std::getenv("DOVAZODO_BENCH_DIR");
    const std::string dir = env && *env ? env : "/tmp/dovazodo-bench-import";
    g_path = GetSampleFiles(dir).init;
    if (PeakKilobytesOf(ReadInit) < 0) {
        std::printf("writing %s ...\n", g_path.c_str());
        std::fflush(stdout);
        if (!GenerateFile(dir)) return 1;
    }
    g_size = static_cast<long long>(std::filesystem::file_size(g_path));
    const long base = PeakKilobytesOf([] { return true; });
    const long peakBytes = PeakKilobytesOf(ReadBytes);
    const long peakInit = PeakKilobytesOf(ReadInit);
    {
        ktTORVInitFile file(g_path.c_str());
        if (!file.Read()) {
            std::fprintf(stderr, "%s\n", file.GetErrorMessage().GetString());
            return 1;
        }
        g_cells = file.GetCells();
    }
    std::printf("init file %s: %lld bytes (%.1f MiB), %d active cells of %d\n", g_path.c_str(), g_size,
                g_size / 1048576.0, g_cells, kOptions.nx * kOptions.ny * kOptions.nz);
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double bytes = 0, init = 0;
    auto isMedian = [](const std::string& name) {
        return name.size() > 7 && name.compare(name.size() - 7, 7, "_median") == 0;
    };
    for (const auto& entry : reporter.realTime) {
        if (!isMedian(entry.first)) continue;
        if (entry.first.rfind("BM_IfstreamReadBytes", 0) == 0) bytes = entry.second;
        if (entry.first.rfind("BM_TORVInitFileRead", 0) == 0) init = entry.second;
    }
    if (bytes > 0 && init > 0)
        std::printf("time (medians): reader %.1f ms, ifstream bytes %.1f ms, ratio %.2f (goal <= 1.5)\n", init, bytes,
                    init / bytes);

    const double fileMiB = g_size / 1048576.0;
    std::printf("peak resident memory (ru_maxrss, own child each): idle %.1f MiB, ifstream bytes %.1f MiB, "
                "reader %.1f MiB; file %.1f MiB; reader / file %.2f\n",
                base / 1024.0, peakBytes / 1024.0, peakInit / 1024.0, fileMiB, peakInit / 1024.0 / fileMiB);
    return 0;
}
