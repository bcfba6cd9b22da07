// An ensemble of 100 realisations of a 1 000-vector, 500-step run: opening
// it (every realisation's header and ministep index) and then the
// statistics (mean, P10, P50, P90) of one vector over all realisations
// (goal: under 1 s after the headers are read), and the memory that the
// statistics add against the realisations' files (it should grow with the
// vectors asked for, not with the files). Reading every realisation's values
// file whole is timed beside it as the yardstick.
//
// The realisations are written into $DOVAZODO_BENCH_DIR (default
// /tmp/dovazodo-bench-ensemble) in a child process and kept for later runs.
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "SummaryImport.h"
#include "razu.h"
#include "vovi.h"
#include "MedianReporter.h"

namespace {

const int kRealisations = 100, kVectors = 1000, kSteps = 500;
std::string g_dir;

bool WriteRealisation(const std::string& dir, int r) {
    std::filesystem::create_directories(dir);
    EclRecordWriter header;
    if (!header.Open((dir + "/CASE.SMSPEC").c_str())) return false;
    std::vector<CString> keywords = {"TIME"}, names = {":+:+:+:+"}, units = {"DAYS"};
    for (int v = 1; v < kVectors; ++v) {
        keywords.push_back(v % 2 ? "WOPR" : "WWPR");
        names.push_back(FormatString("W%04d", (v - 1) / 2));
        units.push_back("SM3/DAY");
    }
    header.WriteInts("DIMENS", std::vector<int>({kVectors, 10, 10, 10, 0, -1}));
    header.WriteTexts("KEYWORDS", keywords);
    header.WriteTexts("WGNAMES", names);
    header.WriteInts("NUMS", std::vector<int>(kVectors, 0));
    header.WriteTexts("UNITS", units);
    header.WriteInts("STARTDAT", std::vector<int>({1, 1, 2020, 0, 0, 0}));
    EclRecordWriter values;
    if (!header.Close() || !values.Open((dir + "/CASE.UNSMRY").c_str())) return false;
    std::vector<float> params(kVectors);
    for (int s = 0; s < kSteps; ++s) {
        values.WriteInts("SEQHDR", std::vector<int>({s}));
        values.WriteInts("MINISTEP", std::vector<int>({s}));
        params[0] = static_cast<float>(10 * (s + 1));
        for (int v = 1; v < kVectors; ++v) params[v] = static_cast<float>(v + r) * (1.0f + 0.001f * s);
        values.WriteFloats("PARAMS", params);
    }
    return values.Close();
}

bool Generate() {
    const pid_t pid = fork();
    if (pid == 0) {
        for (int r = 0; r < kRealisations; ++r)
            if (!WriteRealisation(g_dir + "/real-" + std::to_string(r), r)) _exit(1);
        _exit(0);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

AUptr<ktEnsemble> Open() {
    CString error;
    std::vector<CString> warnings;
    AUptr<ktEnsemble> ensemble = AfxReadEnsemble("E", g_dir.c_str(), "", error, warnings);
    if (!ensemble) std::fprintf(stderr, "%s\n", error.GetString());
    return ensemble;
}

bool Statistics(const ktEnsemble& ensemble) {
    ktSummaryStatistics stats;
    CString error;
    const bool ok = ensemble.ComputeStatistics("WOPR:W0100", stats, error);
    benchmark::DoNotOptimize(stats.mean.data());
    return ok && stats.times.size() == static_cast<size_t>(kSteps) && stats.count[0] == kRealisations;
}

bool ReadEveryFile() {
    std::vector<char> buffer;
    for (int r = 0; r < kRealisations; ++r) {
        const std::string path = g_dir + "/real-" + std::to_string(r) + "/CASE.UNSMRY";
        std::ifstream in(path, std::ios::binary);
        buffer.resize(static_cast<size_t>(std::filesystem::file_size(path)));
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() != static_cast<std::streamsize>(buffer.size())) return false;
        benchmark::DoNotOptimize(buffer.data());
    }
    return true;
}

void BM_EnsembleOpen(benchmark::State& state) {
    for (auto _ : state)
        if (!Open()) state.SkipWithError("open failed");
}

void BM_EnsembleStatisticsOfOneVector(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        AUptr<ktEnsemble> ensemble = Open();  // headers only; the values are read by the statistics
        state.ResumeTiming();
        if (!ensemble || !Statistics(*ensemble)) state.SkipWithError("statistics failed");
    }
}

void BM_ReadEveryValuesFile(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadEveryFile()) state.SkipWithError("read failed");
}

#define ENSEMBLE_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)
ENSEMBLE_BENCH(BM_EnsembleOpen);
ENSEMBLE_BENCH(BM_EnsembleStatisticsOfOneVector);
ENSEMBLE_BENCH(BM_ReadEveryValuesFile);

long ResidentKilobytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a)
        if (std::string(argv[a]) == "--help") {
            std::printf("bench_ensemble_stats: opens an ensemble of %d realisations (%d vectors, %d steps each)\n"
                        "and times the statistics of one vector (environment: DOVAZODO_BENCH_DIR).\n"
                        "Google Benchmark's options follow.\n\n",
                        kRealisations, kVectors, kSteps);
            benchmark::Initialize(&argc, argv);
            return 0;
        }
    const char* env = std::getenv("DOVAZODO_BENCH_DIR");
    g_dir = env && *env ? env : "/tmp/dovazodo-bench-ensemble";
    // Told by the files, so that this process reads no ensemble before the
    // memory is measured.
    {
        const std::string last = g_dir + "/real-" + std::to_string(kRealisations - 1) + "/CASE.UNSMRY";
        std::error_code ec;
        const int64_t expected = int64_t(kSteps) * (3 * 24 + 2 * 12 + int64_t(kVectors) * 4 + 8);
        if (std::filesystem::file_size(last, ec) != static_cast<uintmax_t>(expected) || ec) {
            std::printf("writing %d realisations into %s ...\n", kRealisations, g_dir.c_str());
            std::fflush(stdout);
            if (!Generate()) return 1;
        }
    }
    long long fileBytes = 0;
    for (int r = 0; r < kRealisations; ++r)
        for (const char* ext : {"/CASE.SMSPEC", "/CASE.UNSMRY"})
            fileBytes += static_cast<long long>(
                std::filesystem::file_size(g_dir + "/real-" + std::to_string(r) + ext));

    // Memory: what opening adds, and what the statistics of one vector add,
    // in a child that has not read an ensemble before (freed memory that
    // the allocator keeps would hide the growth).
    long memory[4] = {0, 0, 0, 0};  // before, opened, computed, values held (bytes)
    int fds[2];
    if (pipe(fds) != 0) return 1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        long out[4] = {ResidentKilobytes(), 0, 0, 0};
        AUptr<ktEnsemble> ensemble = Open();
        out[1] = ResidentKilobytes();
        const bool ok = ensemble && Statistics(*ensemble);
        out[2] = ResidentKilobytes();
        out[3] = ensemble ? static_cast<long>(ensemble->GetLoadedBytes()) : 0;
        const bool written = write(fds[1], out, sizeof out) == static_cast<ssize_t>(sizeof out);
        _exit(ok && written ? 0 : 1);
    }
    close(fds[1]);
    int status = 0;
    const bool measured = read(fds[0], memory, sizeof memory) == static_cast<ssize_t>(sizeof memory);
    close(fds[0]);
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !measured || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return 1;

    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("ensemble: %d realisations, %d vectors, %d steps; files %.1f MiB\n", kRealisations, kVectors, kSteps,
                fileBytes / 1048576.0);
    std::printf("time (medians): opening (headers) %.1f ms; statistics of one vector after the headers %.1f ms "
                "(goal < 1000 ms); reading every values file whole %.1f ms\n",
                reporter.median["BM_EnsembleOpen"], reporter.median["BM_EnsembleStatisticsOfOneVector"],
                reporter.median["BM_ReadEveryValuesFile"]);
    std::printf("resident memory: opening added %.1f MiB, the statistics of one vector %.2f MiB (values held %.2f "
                "MiB); the files are %.1f MiB\n",
                (memory[1] - memory[0]) / 1024.0, (memory[2] - memory[1]) / 1024.0, memory[3] / 1048576.0,
                fileBytes / 1048576.0);
    return 0;
}
