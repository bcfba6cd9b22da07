// Import through the commands against plain reading of the same files' bytes.
//
// The sample generator writes a grid of about ten million active cells with
// its static properties (init file) and ten recurrent time steps (recurrent
// file). Per file, the benchmark times the import command and, just before
// each import, reading the file's bytes into memory (plain, and into
// huge-page storage as the readers use it); it reports for the import the peak memory it added
// against the file size. Goals: import time at most 1.5 times the read time;
// peak memory at most 1.3 times the file size plus the grid's
// natural-to-GBDESC array (4 bytes per cell of the grid).
//
// The files go to DOVAZODO_BENCH_DIR (default: a folder in the temporary
// directory) and are removed at the end unless DOVAZODO_BENCH_KEEP is set;
// files of an earlier kept run are reused.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "BenchHelp.h"
#include "LargeArray.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace fs = std::filesystem;

namespace {

SampleOptions BenchOptions() {
    SampleOptions o;
    o.nx = 250;
    o.ny = 250;
    o.nz = 184;
    o.steps = 10;
    o.wells = 8;
    o.seed = 7;
    return o;
}

std::string BenchDir() {
    const char* dir = std::getenv("DOVAZODO_BENCH_DIR");
    if (dir && *dir) return dir;
    const SampleOptions o = BenchOptions();
    return (fs::temp_directory_path() / ("dovazodo-bench-import-" + std::to_string(o.nx) + "x" + std::to_string(o.ny) +
                                         "x" + std::to_string(o.nz) + "-" + std::to_string(o.steps)))
        .string();
}

// Writes the sample in a child process, so that the generator's own memory
// never counts in this process's peak.
bool EnsureSample(const std::string& dir) {
    const SampleFiles files = GetSampleFiles(dir);
    if (fs::exists(fs::path(dir) / "complete")) return true;
    std::fprintf(stderr, "writing the benchmark sample to %s ...\n", dir.c_str());
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        std::string error;
        const bool ok = WriteSample(dir, BenchOptions(), error);
        if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
        if (ok) std::ofstream(fs::path(dir) / "complete") << "ok\n";
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

long StatusKB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// Peak memory from here on: resets the high-water mark of the resident set
// (Linux) and remembers the resident set it starts from.
class PeakMeter {
public:
    PeakMeter() {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_startKB = StatusKB("VmRSS");
    }
    // Bytes the peak lay above the start.
    double AddedBytes() const { return 1024.0 * static_cast<double>(StatusKB("VmHWM") - m_startKB); }

private:
    long m_startKB;
};

double FileBytes(const std::string& path) { return static_cast<double>(fs::file_size(path)); }

// What one benchmark measured, for the summary.
struct Measured {
    double seconds = 0;  // best iteration
    double peakBytes = 0;
    void Take(double s) {
        if (seconds == 0 || s < seconds) seconds = s;
    }
};
Measured g_initImport, g_recurImport, g_initReader, g_initGrid;
double g_naturalBytes = 0;

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads the whole file into memory, as a reader that did nothing else would:
// into one array, or into arrays of 1 MiB (which the allocator serves from
// its heap; on some machines that is the faster of the two).
std::vector<std::unique_ptr<char[]>> ReadAllBytes(const std::string& path, size_t piece) {
    const size_t size = static_cast<size_t>(fs::file_size(path));
    std::vector<std::unique_ptr<char[]>> pieces;
    std::ifstream in(path, std::ios::binary);
    for (size_t left = size; left > 0;) {
        const size_t n = std::min(left, piece);
        pieces.emplace_back(new char[n]);
        in.read(pieces.back().get(), static_cast<std::streamsize>(n));
        if (static_cast<size_t>(in.gcount()) != n) std::abort();
        left -= n;
    }
    benchmark::DoNotOptimize(pieces.data());
    benchmark::ClobberMemory();
    return pieces;
}

// The same file read as plain bytes, both ways, just before each import, so
// that all are timed under the same conditions of the machine; the faster
// way is the reference. As for the import, releasing the memory is not
// timed.
struct ReadBytesTimes {
    Measured oneArray, pieces;
    // Into the huge-page storage that the readers' arrays use: the cheapest
    // reading of the bytes, so the ratio to it shows what the import costs
    // beyond what its pages save.
    Measured large;
    double Best() const { return std::min(oneArray.seconds, pieces.seconds); }
};

ReadBytesTimes g_initBytes, g_recurBytes;

void TimeReadBytes(const std::string& path, ReadBytesTimes& times) {
    for (Measured* m : {&times.oneArray, &times.pieces}) {
        const size_t piece = m == &times.oneArray ? static_cast<size_t>(fs::file_size(path)) : size_t(1) << 20;
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::unique_ptr<char[]>> bytes = ReadAllBytes(path, piece);
        m->Take(Seconds(start));
    }
    const size_t size = static_cast<size_t>(fs::file_size(path));
    const auto start = std::chrono::steady_clock::now();
    AUptrArray<char> bytes = AfxNewLargeArray(size);
    std::ifstream in(path, std::ios::binary);
    in.read(bytes.get(), static_cast<std::streamsize>(size));
    if (static_cast<size_t>(in.gcount()) != size) std::abort();
    benchmark::DoNotOptimize(bytes.get());
    benchmark::ClobberMemory();
    times.large.Take(Seconds(start));
}

ktProp GridIDs(const SampleFiles& files) {
    ktProp id;
    id.AddPair("Vendor", "TORV");
    id.AddPair("PathName", CString(files.init));
    id.AddPair("ModelID", kSampleModelID);
    id.AddPair("PropManangerID", kSamplePropManagerID);
    id.AddPair("WellManagerID", kSampleWellManagerID);
    id.AddPair("IsImportInitProp", "true");
    return id;
}

ktProp RecurIDs(const SampleFiles& files) {
    ktProp id;
    id.AddPair("Vendor", "TORV");
    id.AddPair("PathName", CString(files.recurrent));
    id.AddPair("ModelID", kSampleModelID);
    id.AddPair("PropManangerID", kSamplePropManagerID);
    id.AddPair("WellManagerID", kSampleWellManagerID);
    return id;
}

void ReportPeak(benchmark::State& state, const ReadBytesTimes& bytes, const Measured& m, const std::string& path,
                double extra) {
    const double file = FileBytes(path);
    state.counters["file_MB"] = file / 1e6;
    state.counters["ratio"] = m.seconds / bytes.Best();
    state.counters["peak_MB"] = m.peakBytes / 1e6;
    state.counters["goal_MB"] = (1.3 * file + extra) / 1e6;
}

void BM_ImportGridInit(benchmark::State& state) {
    const SampleFiles files = GetSampleFiles(BenchDir());
    ktModelManager store;
    TestHost host({"View1"}, &store);
    AUptr<ktCommand> command = ktCommand::CreateCommand("ktCommandImportGridInit", GridIDs(files), ktProp());
    ReadAllBytes(files.init, size_t(1) << 20);  // the file is in the page cache for every run
    for (auto _ : state) {
        state.PauseTiming();
        TimeReadBytes(files.init, g_initBytes);
        PeakMeter meter;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!command->Execute(false)) {
            state.SkipWithError("import failed");
            break;
        }
        g_initImport.Take(Seconds(start));
        state.PauseTiming();
        g_initImport.peakBytes = std::max(g_initImport.peakBytes, meter.AddedBytes());
        AUptr<ktModel> model = store.Find(kSampleModelID);
        g_naturalBytes = 4.0 * model->GetGrid()->GetTotalCells();
        state.counters["active_cells"] = model->GetGrid()->GetCells();
        store.RemoveModel(model);
        model.Release();
        state.ResumeTiming();
    }
    ReportPeak(state, g_initBytes, g_initImport, files.init, g_naturalBytes);
}

void BM_ImportRecurWell(benchmark::State& state) {
    const SampleFiles files = GetSampleFiles(BenchDir());
    ktModelManager store;
    TestHost host({"View1"}, &store);
    AUptr<ktCommand> grid = ktCommand::CreateCommand("ktCommandImportGridInit", GridIDs(files), ktProp());
    AUptr<ktCommand> command = ktCommand::CreateCommand("ktCommandImportRecurWell", RecurIDs(files), ktProp());
    for (auto _ : state) {
        state.PauseTiming();
        // A model without time steps: the imported grid under new managers.
        if (!grid->Execute(false)) {
            state.SkipWithError("grid import failed");
            break;
        }
        TimeReadBytes(files.recurrent, g_recurBytes);
        PeakMeter meter;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!command->Execute(false)) {
            state.SkipWithError("import failed");
            break;
        }
        g_recurImport.Take(Seconds(start));
        state.PauseTiming();
        g_recurImport.peakBytes = std::max(g_recurImport.peakBytes, meter.AddedBytes());
        state.counters["time_steps"] =
            store.Find(kSampleModelID)->FindPropertyManager(kSamplePropManagerID)->GetTotalTimeSteps();
        store.RemoveModel(store.Find(kSampleModelID));
        state.ResumeTiming();
    }
    ReportPeak(state, g_recurBytes, g_recurImport, files.recurrent, 0);
}

// Where the import's time goes: the file reader alone, and building the grid
// of what it read (the rest is the command's own work).
void BM_InitReaderAndGrid(benchmark::State& state) {
    const SampleFiles files = GetSampleFiles(BenchDir());
    for (auto _ : state) {
        state.PauseTiming();
        TimeReadBytes(files.init, g_initBytes);
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        ktTORVInitFile file(CString(files.init));
        if (!file.Read()) {
            state.SkipWithError("read failed");
            break;
        }
        g_initReader.Take(Seconds(start));
        start = std::chrono::steady_clock::now();
        AUptr<ktGrid> grid = ktGrid::Create("GRID", file.GetDims(), file.GetCoords(), file.GetCoordsSize(),
                                            file.GetGBDESC(), file.GetGBDESCSize());
        g_initGrid.Take(Seconds(start));
        state.PauseTiming();
        grid.Release();
        state.ResumeTiming();
    }
    state.counters["reader_ms"] = 1e3 * g_initReader.seconds;
    state.counters["grid_ms"] = 1e3 * g_initGrid.seconds;
}

BENCHMARK(BM_InitReaderAndGrid)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportGridInit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ImportRecurWell)->Unit(benchmark::kMillisecond)->Iterations(5);

void Summary(const char* what, const ReadBytesTimes& bytes, const Measured& import, const std::string& path,
             double extra) {
    if (bytes.Best() <= 0 || import.seconds <= 0) return;
    const double file = FileBytes(path);
    const double ratio = import.seconds / bytes.Best();
    const double goal = 1.3 * file + extra;
    std::printf("%s: read bytes %.0f ms (one array %.0f ms, 1 MiB pieces %.0f ms), import %.0f ms\n", what,
                1e3 * bytes.Best(), 1e3 * bytes.oneArray.seconds, 1e3 * bytes.pieces.seconds, 1e3 * import.seconds);
    std::printf("%s: ratio %.2f to the faster read, %.2f to one array (goal <= 1.5) %s\n", what, ratio,
                import.seconds / bytes.oneArray.seconds, ratio <= 1.5 ? "met" : "MISSED");
    if (bytes.large.seconds > 0)
        std::printf("%s: read bytes into huge-page storage %.0f ms, import %.2f x that\n", what,
                    1e3 * bytes.large.seconds, import.seconds / bytes.large.seconds);
    std::printf("%s: file %.1f MB, peak added %.1f MB = %.2f x file, limit %.1f MB %s\n", what, file / 1e6,
                import.peakBytes / 1e6, import.peakBytes / file, goal / 1e6, import.peakBytes <= goal ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv,
                   "Usage: bench_import_commands [Google Benchmark options]\n"
                   "Times the import commands on a sample of about ten million cells against reading the files' "
                   "bytes.\nThe files go to $DOVAZODO_BENCH_DIR (default: a temporary folder; kept with "
                   "DOVAZODO_BENCH_KEEP=1).\n\n")) {
        benchmark::Initialize(&argc, argv);  // prints Google Benchmark's options and exits
        return 0;
    }
    const std::string dir = BenchDir();
    if (!EnsureSample(dir)) {
        std::fprintf(stderr, "cannot write the benchmark sample to %s\n", dir.c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const SampleFiles files = GetSampleFiles(dir);
    Summary("init", g_initBytes, g_initImport, files.init, g_naturalBytes);
    if (g_initReader.seconds > 0 && g_initImport.seconds > 0)
        std::printf("init: of the import, reader %.0f ms (%.0f ms more than the bytes), grid %.0f ms, the rest %.0f ms\n",
                    1e3 * g_initReader.seconds, 1e3 * (g_initReader.seconds - g_initBytes.Best()),
                    1e3 * g_initGrid.seconds,
                    1e3 * (g_initImport.seconds - g_initReader.seconds - g_initGrid.seconds));
    Summary("recurrent", g_recurBytes, g_recurImport, files.recurrent, 0);
    if (!std::getenv("DOVAZODO_BENCH_KEEP")) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    return 0;
}
