// Reading the summary of a run of 50 000 vectors and a 1 GiB values file
// (CASE.UNSMRY) with ktSummaryFile against reading the same file's bytes
// into one buffer with std::ifstream, in one run: every value of every
// vector (goal: at most 1.5 times the bytes' time), one vector (goal: at
// most 0.3 times), opening the case (header and ministep index), and the
// peak resident memory of loading every value against the values loaded
// (goal: at most 1.2). Peak memory is measured in a child process per read,
// forked before this process has read anything large.
//
// The case is written into $DOVAZODO_BENCH_DIR (default
// /tmp/dovazodo-bench-summary) in a child process and kept for later runs;
// DOVAZODO_SUMMARY_MIB sets the values file's size (default 1024).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "vovi.h"
#include "MedianReporter.h"

namespace {

// Counts TIME, which sits at index 0, so 49999 well vectors follow: W00000 to W09999 with five
// keywords each, except that W09999 stops at WBHP.
const int kVectors = 50000;
// main fills these before it calls anything that reads them. They are globals because
// PeakKilobytesOf takes a plain function without arguments, and a forked child inherits their
// values.
std::string g_spec, g_values;
long long g_size = 0;
int g_steps = 0;

// Writes the header and then the values file. Each value follows from its vector and ministep
// alone, which lets ReadAll and ReadOne check what they read without keeping a copy.
bool WriteCase(const std::string& dir, int steps) {
    std::filesystem::create_directories(dir);
    EclRecordWriter header;
    if (!header.Open((dir + "/CASE.SMSPEC").c_str())) return false;
    std::vector<CString> keywords, names, units;
    std::vector<int> nums;
    // The four arrays run in parallel: entry v of each describes PARAMS[v], so every push has to
    // add to all four.
    keywords.push_back("TIME"), names.push_back(":+:+:+:+"), units.push_back("DAYS"), nums.push_back(0);
    const char* wellKeywords[] = {"WOPR", "WWPR", "WGPR", "WBHP", "WOPT"};
    for (int v = 1; v < kVectors; ++v) {
        CString name;
        // Five vectors in a row share a well: v = 7 gives well (7 - 1) / 5 = 1 and keyword (7 - 1)
        // % 5 = 1, so WWPR of W00001.
        name.Format("W%05d", (v - 1) / 5);
        keywords.push_back(wellKeywords[(v - 1) % 5]), names.push_back(name), units.push_back("SM3/DAY");
        nums.push_back(0);
    }
    header.WriteInts("DIMENS", std::vector<int>({kVectors, 100, 100, 10, 0, -1}));
    header.WriteTexts("KEYWORDS", keywords);
    header.WriteTexts("WGNAMES", names);
    header.WriteInts("NUMS", nums);
    header.WriteTexts("UNITS", units);
    header.WriteInts("STARTDAT", std::vector<int>({1, 1, 2020, 0, 0, 0}));
    if (!header.Close()) return false;
    EclRecordWriter values;
    if (!values.Open((dir + "/CASE.UNSMRY").c_str())) return false;
    std::vector<float> params(kVectors);
    for (int s = 0; s < steps; ++s) {
        // A SEQHDR goes ahead of every tenth ministep, starting with ministep 0, so ministep 10
        // opens sequence 1.
        if (s % 10 == 0) values.WriteInts("SEQHDR", std::vector<int>({s / 10}));
        values.WriteInts("MINISTEP", std::vector<int>({s}));
        params[0] = static_cast<float>(s + 1);
        // Vector 7 at ministep 3 becomes 7.003. The checks in ReadAll and ReadOne rest on this
        // formula and must change with it.
        for (int v = 1; v < kVectors; ++v) params[v] = static_cast<float>(v) + 0.001f * static_cast<float>(s);
        values.WriteFloats("PARAMS", params);
    }
    return values.Close();
}

// The child leaves with _exit, so it neither runs the parent's exit handlers nor flushes output
// buffers copied by the fork. A child ended by a signal counts as failure, as does a nonzero exit
// code.
bool GenerateCase(const std::string& dir, int steps) {
    const pid_t pid = fork();
    if (pid == 0) _exit(WriteCase(dir, steps) ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool ReadBytes() {
    std::ifstream in(g_values, std::ios::binary);
    // new char[] leaves the bytes unset, so the baseline does not pay for clearing the buffer
    // before the read fills it.
    std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(g_size)]);
    in.read(buffer.get(), g_size);
    benchmark::DoNotOptimize(buffer.get());
    return in.gcount() == g_size;
}

// A case with another number of ministeps than g_steps is refused too, since the times and the
// memory ratio assume that size.
bool OpenCase(ktSummaryFile& file) {
    if (file.Open(g_spec.c_str()) && file.GetStepCount() == g_steps) return true;
    std::fprintf(stderr, "%s\n", file.GetErrorMessage().GetString());
    return false;
}

// Opens the case on every call, so the time and peak memory of reading everything include the
// header and the ministep index.
bool ReadAll() {
    ktSummaryFile file;
    if (!OpenCase(file)) return false;
    std::vector<int> all(file.GetVectors().size());
    for (size_t v = 0; v < all.size(); ++v) all[v] = static_cast<int>(v);
    std::vector<std::vector<float>> values;
    // The size check comes after && because back() needs the vectors that a successful read has
    // filled.
    const bool ok = file.ReadVectors(all, values) && values.back().size() == static_cast<size_t>(g_steps);
    benchmark::DoNotOptimize(values.data());
    return ok && values[7][3] == 7.003f;
}

// Takes a file that is already open, so only the read of vector 25000 is timed.
bool ReadOne(ktSummaryFile& file) {
    std::vector<std::vector<float>> values;
    const bool ok = file.ReadVectors({kVectors / 2}, values);
    benchmark::DoNotOptimize(values.data());
    // Floats near 25000 lie 1/512 apart, so 25000.002 is not stored exactly. The comparison holds
    // because the expected value is rounded in the same float sum as the written one.
    return ok && values[0][2] == static_cast<float>(kVectors / 2) + 0.002f;
}

void BM_IfstreamReadBytes(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadBytes()) state.SkipWithError("read failed");
}

void BM_SummaryReadAll(benchmark::State& state) {
    for (auto _ : state)
        if (!ReadAll()) state.SkipWithError("read failed");
}

void BM_SummaryReadOneVector(benchmark::State& state) {
    ktSummaryFile file;
    // An error set before the loop makes the library run no iterations, so ReadOne is not called
    // after a failed open.
    if (!OpenCase(file)) state.SkipWithError("open failed");
    for (auto _ : state)
        if (!ReadOne(file)) state.SkipWithError("read failed");
}

void BM_SummaryOpen(benchmark::State& state) {
    for (auto _ : state) {
        ktSummaryFile file;
        if (!OpenCase(file)) state.SkipWithError("open failed");
    }
}

// Real time is used so that waiting for the disk counts. Each of the three repetitions runs for at
// least two seconds, and only their aggregates, the median among them, are reported.
#define SUMMARY_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime()->Repetitions(3)->ReportAggregatesOnly(true)
SUMMARY_BENCH(BM_IfstreamReadBytes);
SUMMARY_BENCH(BM_SummaryReadAll);
SUMMARY_BENCH(BM_SummaryReadOneVector);
SUMMARY_BENCH(BM_SummaryOpen);

// Returns the child's peak in kilobytes, the unit of ru_maxrss on Linux, or -1 when the fork, the
// wait or the work fails. wait4 gives the usage of this one child, where RUSAGE_CHILDREN would
// give the largest of all children so far.
long PeakKilobytesOf(bool (*work)()) {
    const pid_t pid = fork();
    if (pid == 0) _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    for (int a = 1; a < argc; ++a)
        if (std::string(argv[a]) == "--help") {
            std::printf("bench_summary_read: times ktSummaryFile on a %d-vector run against reading the values\n"
                        "file's bytes (environment: DOVAZODO_BENCH_DIR, DOVAZODO_SUMMARY_MIB).\n"
                        "Google Benchmark's options follow.\n\n",
                        kVectors);
            // Initialize prints the library's options for --help and exits. This happens before
            // the case is looked for, so asking for help writes nothing.
            benchmark::Initialize(&argc, argv);
            return 0;
        }
    const char* env = std::getenv("DOVAZODO_BENCH_DIR");
    const std::string dir = env && *env ? env : "/tmp/dovazodo-bench-summary";
    const char* mib = std::getenv("DOVAZODO_SUMMARY_MIB");
    const double megabytes = mib && *mib ? std::atof(mib) : 1024.0;
    // One ministep: its PARAMS (with record lengths) and MINISTEP arrays.
    const double stepBytes = kVectors * 4.0 + (kVectors + 999) / 1000 * 8.0 + 24 + 24 + 12;
    // At 1024 MiB a ministep takes 200000 + 400 + 60 = 200460 bytes, and 1073741824 / 200460
    // rounds to 5356 ministeps.
    g_steps = std::max(2, static_cast<int>(std::lround(megabytes * 1048576.0 / stepBytes)));
    g_spec = dir + "/CASE.SMSPEC";
    g_values = dir + "/CASE.UNSMRY";
    {
        // A kept case is reused only if it opens with the wanted number of ministeps, so a changed
        // size setting rewrites it. The block ends the probe's life before the measuring children
        // are forked.
        ktSummaryFile probe;
        if (!probe.Open(g_spec.c_str()) || probe.GetStepCount() != g_steps) {
            std::printf("writing %s (%d ministeps) ...\n", g_values.c_str(), g_steps);
            std::fflush(stdout);
            if (!GenerateCase(dir, g_steps)) return 1;
        }
    }
    g_size = static_cast<long long>(std::filesystem::file_size(g_values));
    // A child that does nothing gives the memory each child starts with, which is subtracted from
    // the peak of ReadAll below.
    const long idle = PeakKilobytesOf([] { return true; });
    const long peakBytes = PeakKilobytesOf(ReadBytes);
    const long peakAll = PeakKilobytesOf(ReadAll);
    std::printf("values file %s: %lld bytes (%.1f MiB), %d vectors, %d ministeps\n", g_values.c_str(), g_size,
                g_size / 1048576.0, kVectors, g_steps);
    std::fflush(stdout);

    // The benchmarks read the file inside this process and can enlarge it, so they have to come
    // after the forked measurements.
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double bytes = reporter.median["BM_IfstreamReadBytes"];
    const double all = reporter.median["BM_SummaryReadAll"];
    const double one = reporter.median["BM_SummaryReadOneVector"];
    const double open = reporter.median["BM_SummaryOpen"];
    // The byte read's time divides every ratio, so the line is left out without a positive one.
    if (bytes > 0)
        std::printf("time (medians): ifstream bytes %.1f ms; every value %.1f ms, ratio %.2f (goal <= 1.5); "
                    "one vector %.2f ms, ratio %.3f (goal <= 0.3); opening %.2f ms, ratio %.3f\n",
                    bytes, all, all / bytes, one, one / bytes, open, open / bytes);
    // Four bytes per float: 50000 * 5356 * 4 bytes are about 1021.6 MiB at the default size.
    const double loadedMiB = static_cast<double>(kVectors) * g_steps * 4 / 1048576.0;
    std::printf("peak resident memory (ru_maxrss, own child each): idle %.1f MiB, ifstream bytes %.1f MiB, every "
                "value %.1f MiB; values loaded %.1f MiB; (every value - idle) / loaded %.2f (goal <= 1.2)\n",
                idle / 1024.0, peakBytes / 1024.0, peakAll / 1024.0, loadedMiB,
                (peakAll - idle) / 1024.0 / loadedMiB);
    return 0;
}
