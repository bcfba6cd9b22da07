// Import of a case in the binary record format through the commands against
// reading the same files' bytes.
//
// Writes, with the project's own writer, a corner-point grid of 10 million
// cells (EGRID with COORD, ZCORN and ACTNUM; one cell in 50 inactive), an
// INIT file with 10 static arrays and a unified restart file with 10 steps of
// 4 solution arrays, into a temporary folder. Then, each in a child process
// of its own so that its peak resident memory (VmHWM) is its own: reading
// the files' bytes, the full grid import, the grid-only import
// (IsImportInitProp false) and the restart import. Reports times as ratios to
// reading the bytes (into plain storage, and into the huge-page storage that
// the import's arrays use, the fairer floor), peak memory against the files' size plus the index
// arrays (4 bytes per cell of the grid), the bytes each import read
// (/proc/self/io rchar) and cells per second. Where /usr/bin/python3 has
// opm.io.ecl, bench/ecl_load.py loads the same arrays for comparison.
//
// Then rounds of the grid-only import against the EGRID's read, each pair
// run in turn, for a median ratio (DOVAZODO_BENCH_ROUNDS, default 5).
//
// Usage: bench_import_ecl [folder]   (default: a new folder in the temporary
// directory, removed at the end unless DOVAZODO_BENCH_KEEP is set)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BenchHelp.h"
#include "LargeArray.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace fs = std::filesystem;

namespace {

namespace ih = EclIntehead;

const int kNX = 250, kNY = 250, kNZ = 160;  // 10 000 000 cells
const int kSteps = 10;
const char* const kInitArrays[] = {"PORO", "PERMX", "PERMY", "PERMZ", "NTG", "DX", "DY", "DZ", "TOPS", "PORV"};
const char* const kSolution[] = {"PRESSURE", "SWAT", "SGAS", "SOIL"};

bool Active(long long n) { return n % 50 != 7; }

std::vector<int> Intehead(int cells) {
    std::vector<int> h(411, 0);
    h[ih::UnitSystem] = 1, h[ih::NX] = kNX, h[ih::NY] = kNY, h[ih::NZ] = kNZ, h[ih::ActiveCells] = cells;
    h[ih::Phases] = 7;
    h[ih::Day] = 1, h[ih::Month] = 1, h[ih::Year] = 2021;
    return h;
}

bool WriteCase(const fs::path& dir, std::string& error) {
    const long long total = static_cast<long long>(kNX) * kNY * kNZ;
    int cells = 0;
    {
        EclRecordWriter w;
        if (!w.Open(CString((dir / "BENCH.EGRID").string()))) return error = w.GetError().str(), false;
        w.WriteTexts("GRIDUNIT", {CString("METRES"), CString("")});
        w.WriteInts("GRIDHEAD", std::vector<int>{1, kNX, kNY, kNZ, 0, 0, 0, 0, 0, 0});
        std::vector<float> coord;
        for (int j = 0; j <= kNY; ++j)
            for (int i = 0; i <= kNX; ++i)
                for (float z : {1000.0f, 1000.0f + kNZ}) coord.insert(coord.end(), {50.0f * i, 50.0f * j, z});
        w.WriteFloats("COORD", coord);
        std::vector<float> zcorn(static_cast<size_t>(8 * total));
        const size_t layer = static_cast<size_t>(4) * kNX * kNY;
        for (int k = 0; k < 2 * kNZ; ++k)
            for (size_t n = 0; n < layer; ++n) zcorn[k * layer + n] = 1000.0f + float((k + 1) / 2) + 0.001f * (n % 97);
        w.WriteFloats("ZCORN", zcorn);
        zcorn = std::vector<float>();
        std::vector<int> actnum(static_cast<size_t>(total));
        for (long long n = 0; n < total; ++n) cells += (actnum[static_cast<size_t>(n)] = Active(n) ? 1 : 0);
        w.WriteInts("ACTNUM", actnum);
        w.WriteInts("ENDGRID", std::vector<int>());
        if (!w.Close()) return error = w.GetError().str(), false;
    }
    std::vector<float> values(static_cast<size_t>(cells));
    auto fill = [&](int seed) {
        for (size_t p = 0; p < values.size(); ++p) values[p] = 0.1f + 0.001f * float((p * 31 + seed) % 997);
    };
    {
        EclRecordWriter w;
        if (!w.Open(CString((dir / "BENCH.INIT").string()))) return error = w.GetError().str(), false;
        w.WriteInts("INTEHEAD", Intehead(cells));
        int seed = 0;
        for (const char* name : kInitArrays) {
            fill(++seed);
            w.WriteFloats(name, values);
        }
        if (!w.Close()) return error = w.GetError().str(), false;
    }
    {
        EclRecordWriter w;
        if (!w.Open(CString((dir / "BENCH.UNRST").string()))) return error = w.GetError().str(), false;
        for (int s = 1; s <= kSteps; ++s) {
            w.WriteInts("SEQNUM", std::vector<int>{s});
            std::vector<int> h = Intehead(cells);
            h[ih::Year] = 2021 + s;
            w.WriteInts("INTEHEAD", h);
            w.WriteMessage("STARTSOL");
            int seed = 100 * s;
            for (const char* name : kSolution) {
                fill(++seed);
                w.WriteFloats(name, values);
            }
            w.WriteMessage("ENDSOL");
        }
        if (!w.Close()) return error = w.GetError().str(), false;
    }
    return true;
}

long ProcKB(const char* file, const char* field) {
    std::ifstream in(file);
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::atol(line.c_str() + key.size());
    return -1;
}

// A counter of /proc/vmstat ("name value" lines); 0 when absent.
long VmStat(const char* name) {
    std::ifstream in("/proc/vmstat");
    std::string key;
    long value = 0;
    while (in >> key >> value)
        if (key == name) return value;
    return 0;
}

double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What one case measured in its child.
struct Result {
    double seconds = 0;
    double peakBytes = 0;  // above the resident set at the start of the timed part
    double readBytes = 0;  // rchar during the timed part
    // Which case the kernel gave: the share of the process's anonymous
    // memory in huge pages at the end of the timed part, and the machine's
    // huge-page faults that fell back to small pages and its direct
    // compaction stalls during it (other processes count too).
    double hugeShare = 0;
    long thpFallbacks = 0, compactStalls = 0;
    int cells = 0;
    bool ok = false;
};

// Huge pages are there for the asking only where the kernel finds free
// 2 MiB blocks; where memory is fragmented (by the cases that ran before,
// by other processes) it compacts memory while the case faults its pages
// in, which alone moved a read into huge-page storage 1.3-2.7 x between two
// runs. Mapping and touching `bytes` of huge pages before the timed part,
// then giving them back, leaves free blocks for the case: the compaction
// happens untimed.
void PrepareHugePages(size_t bytes) {
    AUptrArray<char> block = AfxNewLargeArray(bytes);
    if (!block) return;
    for (size_t at = 0; at < bytes; at += 4096) block[at] = 1;
}

// Runs `prepare` (untimed) and then `timed` in a child process; the peak is
// taken over the timed part only.
Result InChild(const std::function<bool()>& prepare, const std::function<bool(Result&)>& timed,
               size_t hugeBytes = 0) {
    int fds[2];
    if (pipe(fds) != 0) return Result();
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        Result r;
        if (prepare()) {
            if (hugeBytes) PrepareHugePages(hugeBytes);
            std::ofstream("/proc/self/clear_refs") << "5";
            const long startKB = ProcKB("/proc/self/status", "VmRSS");
            const long rchar = ProcKB("/proc/self/io", "rchar");
            const long fallbacks = VmStat("thp_fault_fallback"), stalls = VmStat("compact_stall");
            const double start = Now();
            r.ok = timed(r);
            r.seconds = Now() - start;
            r.thpFallbacks = VmStat("thp_fault_fallback") - fallbacks;
            r.compactStalls = VmStat("compact_stall") - stalls;
            const long anon = ProcKB("/proc/self/smaps_rollup", "Anonymous");
            r.hugeShare = anon > 0 ? double(ProcKB("/proc/self/smaps_rollup", "AnonHugePages")) / anon : 0;
            r.readBytes = static_cast<double>(ProcKB("/proc/self/io", "rchar") - rchar);
            r.peakBytes = 1024.0 * static_cast<double>(ProcKB("/proc/self/status", "VmHWM") - startKB);
        }
        if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
        _exit(0);
    }
    close(fds[1]);
    Result r;
    if (child < 0 || read(fds[0], &r, sizeof r) != sizeof r) r = Result();
    close(fds[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    return r;
}

// The bytes read stay until the child ends, as the imported store does, so
// that the case's memory is still there when the child looks at it.
bool ReadBytes(const std::vector<std::string>& paths) {
    static std::vector<std::unique_ptr<char[]>> held;
    for (const std::string& path : paths) {
        const size_t size = static_cast<size_t>(fs::file_size(path));
        held.emplace_back(new char[size]);
        std::ifstream in(path, std::ios::binary);
        in.read(held.back().get(), static_cast<std::streamsize>(size));
        if (static_cast<size_t>(in.gcount()) != size) return false;
    }
    return true;
}

// The same into storage that the import's own arrays use (huge pages where
// the system offers them), so that the ratio shows what the import costs
// beyond the cheapest reading of the bytes, not what its pages save.
bool ReadBytesLarge(const std::vector<std::string>& paths) {
    static std::vector<AUptrArray<char>> held;
    for (const std::string& path : paths) {
        const size_t size = static_cast<size_t>(fs::file_size(path));
        held.push_back(AfxNewLargeArray(size));
        std::ifstream in(path, std::ios::binary);
        in.read(held.back().get(), static_cast<std::streamsize>(size));
        if (!held.back() || static_cast<size_t>(in.gcount()) != size) return false;
    }
    return true;
}

ktProp IDs(const std::string& path, const char* importProps) {
    ktProp id;
    id.AddPair("Vendor", "TORV");
    id.AddPair("PathName", CString(path));
    id.AddPair("ModelID", "M");
    id.AddPair("PropManangerID", "M_PROP");
    id.AddPair("WellManagerID", "M_WELL");
    if (importProps) id.AddPair("IsImportInitProp", importProps);
    return id;
}

bool Run(ktModelManager&, const char* command, const ktProp& id) {
    AUptr<ktCommand> c = ktCommand::CreateCommand(command, id, ktProp());
    return c && c->Execute(false);
}

double Size(const std::vector<std::string>& paths) {
    double s = 0;
    for (const std::string& p : paths) s += static_cast<double>(fs::file_size(p));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (AnswerHelp(argc, argv,
                   "Usage: bench_import_ecl [DIR]\n"
                   "Times the import of a 10-million-cell case of the binary record format against reading its "
                   "bytes.\nDIR: where the case is written (kept, and reused when it holds one); default: a "
                   "temporary folder, removed afterwards.\nDOVAZODO_BENCH_ROUNDS: rounds of the grid-only import "
                   "against the EGRID's read (default 5).\n"))
        return 0;
    const bool own = argc < 2;
    const fs::path dir = own ? fs::temp_directory_path() / ("dovazodo-bench-ecl-" + std::to_string(getpid())) : fs::path(argv[1]);
    fs::create_directories(dir);
    const std::string grid = (dir / "BENCH.EGRID").string(), init = (dir / "BENCH.INIT").string(),
                      unrst = (dir / "BENCH.UNRST").string();
    if (!fs::exists(unrst)) {
        std::fprintf(stderr, "writing the case to %s ...\n", dir.c_str());
        std::string error;
        const Result w = InChild([] { return true; }, [&](Result&) { return WriteCase(dir, error); });
        if (!w.ok) {
            std::fprintf(stderr, "cannot write the case to %s\n", dir.c_str());
            return 1;
        }
    }
    const std::vector<std::string> gridFiles{grid, init}, recurFiles{unrst};
    const double gridSize = Size(gridFiles), recurSize = Size(recurFiles), egridSize = Size({grid});
    const double total = static_cast<double>(kNX) * kNY * kNZ;
    const double index = 4.0 * total;

    InChild([] { return true; }, [&](Result&) { return ReadBytes({grid, init, unrst}); });  // into the page cache
    // Every timed case finds free huge pages for half again its files' size.
    auto room = [](double files) { return static_cast<size_t>(1.5 * files); };
    auto bytes = [&](const std::vector<std::string>& paths) {
        return InChild([] { return true; }, [&](Result&) { return ReadBytes(paths); }, room(Size(paths)));
    };
    auto bytesLarge = [&](const std::vector<std::string>& paths) {
        return InChild([] { return true; }, [&](Result&) { return ReadBytesLarge(paths); }, room(Size(paths)));
    };
    // The store is made before the timed part and lives past it (the child
    // ends without releasing it): only the import is timed.
    ktModelManager* store = nullptr;
    auto makeStore = [&] {
        store = new ktModelManager;
        new TestHost({"View1"}, store);
        return true;
    };
    auto gridCase = [&](const char* importProps) {
        return InChild(makeStore, [&](Result& r) {
            const bool ok = Run(*store, "ktCommandImportGridInit", IDs(grid, importProps));
            if (ok) r.cells = store->Find("M")->GetGrid()->GetCells();
            return ok;
        }, room(gridSize));
    };
    const Result gridBytes = bytes(gridFiles);
    const Result gridLarge = bytesLarge(gridFiles);
    const Result egridLarge = bytesLarge({grid});
    const Result full = gridCase("true");
    const Result gridOnly = gridCase("false");
    const Result gridBytes2 = bytes(gridFiles);
    const Result gridLarge2 = bytesLarge(gridFiles);
    const Result egridLarge2 = bytesLarge({grid});
    const Result recurBytes = bytes(recurFiles);
    const Result recurLarge = bytesLarge(recurFiles);
    const Result recur =
        InChild([&] { return makeStore() && Run(*store, "ktCommandImportGridInit", IDs(grid, "false")); },
                [&](Result&) { return Run(*store, "ktCommandImportRecurWell", IDs(unrst, nullptr)); }, room(recurSize));
    const Result recurBytes2 = bytes(recurFiles);
    const Result recurLarge2 = bytesLarge(recurFiles);

    if (!gridBytes.ok || !full.ok || !gridOnly.ok || !recurBytes.ok || !recur.ok || !gridLarge.ok ||
        !egridLarge.ok || !recurLarge.ok) {
        std::fprintf(stderr, "a case failed: bytes %d, full %d, grid-only %d, restart bytes %d, restart %d\n",
                     gridBytes.ok, full.ok, gridOnly.ok, recurBytes.ok, recur.ok);
        return 1;
    }
    const double gb = std::min(gridBytes.seconds, gridBytes2.seconds), rb = std::min(recurBytes.seconds, recurBytes2.seconds);
    const double gl = std::min(gridLarge.seconds, gridLarge2.seconds), rl = std::min(recurLarge.seconds, recurLarge2.seconds);
    const double el = std::min(egridLarge.seconds, egridLarge2.seconds);
    std::printf("machine shared; one run; each case in a child process; files in the page cache\n");
    // What the kernel gave each timed case, in the order they ran: the time
    // of a read into huge-page storage follows its huge-page share.
    const struct {
        const char* name;
        const Result& r;
    } order[] = {{"read EGRID+INIT", gridBytes}, {"read EGRID+INIT, huge pages", gridLarge},
                 {"read EGRID, huge pages", egridLarge}, {"import grid+init", full},
                 {"import grid only", gridOnly}, {"read EGRID+INIT", gridBytes2},
                 {"read EGRID+INIT, huge pages", gridLarge2}, {"read EGRID, huge pages", egridLarge2},
                 {"read UNRST", recurBytes}, {"read UNRST, huge pages", recurLarge},
                 {"import restart", recur}, {"read UNRST", recurBytes2}, {"read UNRST, huge pages", recurLarge2}};
    std::printf("cases in run order: time, share of memory in huge pages, machine's huge-page fallbacks and "
                "compaction stalls during the case\n");
    for (const auto& c : order)
        std::printf("  %-28s %6.0f ms  huge %3.0f %%  fallbacks %ld  stalls %ld\n", c.name, 1e3 * c.r.seconds,
                    100 * c.r.hugeShare, c.r.thpFallbacks, c.r.compactStalls);
    std::printf("case: %d x %d x %d = %.0f cells, %d active; EGRID %.1f MB, INIT %.1f MB, UNRST %.1f MB\n", kNX, kNY,
                kNZ, total, full.cells, egridSize / 1e6, (gridSize - egridSize) / 1e6, recurSize / 1e6);
    std::printf("read bytes EGRID+INIT: %.0f ms (runs %.0f, %.0f), peak %.2f x files\n", 1e3 * gb,
                1e3 * gridBytes.seconds, 1e3 * gridBytes2.seconds, gridBytes.peakBytes / gridSize);
    std::printf("read bytes UNRST: %.0f ms (runs %.0f, %.0f), peak %.2f x file\n", 1e3 * rb, 1e3 * recurBytes.seconds,
                1e3 * recurBytes2.seconds, recurBytes.peakBytes / recurSize);
    std::printf("read bytes into huge-page storage: EGRID+INIT %.0f ms, EGRID %.0f ms, UNRST %.0f ms\n", 1e3 * gl,
                1e3 * el, 1e3 * rl);
    auto line = [&](const char* what, const Result& r, double base, double files, double extra, double goal) {
        const double limit = 1.3 * files + extra;
        std::printf("%s: %.0f ms = %.2f x read bytes (goal <= %.1f %s); peak %.0f MB = %.2f x (1.3 x files + index %.0f MB) "
                    "%s; read %.2f x files; %.1f M cells/s = %.0f x 0.25 M cells/s\n",
                    what, 1e3 * r.seconds, r.seconds / base, goal, r.seconds / base <= goal ? "met" : "MISSED",
                    r.peakBytes / 1e6, r.peakBytes / limit, limit / 1e6, r.peakBytes <= limit ? "met" : "MISSED",
                    r.readBytes / files, total / r.seconds / 1e6, total / r.seconds / 0.25e6);
    };
    line("ktCommandImportGridInit full", full, gb, gridSize, index, 1.5);
    // The four generated index properties (natural index, I, J, K) held as
    // well, 4 bytes per active cell each.
    const double generated = 16.0 * full.cells;
    std::printf("ktCommandImportGridInit full: peak %.2f x (1.3 x files + index + generated properties %.0f MB)\n",
                full.peakBytes / (1.3 * gridSize + index + generated), (1.3 * gridSize + index + generated) / 1e6);
    std::printf("ktCommandImportGridInit full: %.2f x reading the bytes into huge-page storage\n", full.seconds / gl);
    line("ktCommandImportRecurWell", recur, rb, recurSize, 0, 1.5);
    std::printf("ktCommandImportRecurWell: %.2f x reading the bytes into huge-page storage\n", recur.seconds / rl);
    std::printf("grid-only: %.0f ms = %.2f x reading the EGRID's bytes into huge-page storage, peak %.0f MB = %.2f x "
                "(1.3 x EGRID + index) = %.2f x (EGRID + index + generated properties)\n",
                1e3 * gridOnly.seconds, gridOnly.seconds / el, gridOnly.peakBytes / 1e6,
                gridOnly.peakBytes / (1.3 * egridSize + index), gridOnly.peakBytes / (egridSize + index + generated));
    std::printf("grid-only: %.2f x the full import's time, %.2f x its peak; read %.1f MB = %.3f x EGRID (%s)\n",
                gridOnly.seconds / full.seconds, gridOnly.peakBytes / full.peakBytes, gridOnly.readBytes / 1e6,
                gridOnly.readBytes / egridSize,
                gridOnly.readBytes < egridSize + 0.01 * (gridSize - egridSize) ? "no property blocks read" : "READS PROPERTY BLOCKS");
    std::fflush(stdout);

    // The grid-only import against the EGRID's huge-page read in rounds of
    // one each, read first: a single pair moves with the machine's load and
    // with what the host did with the memory freed just before, so the
    // figure is the median of the rounds' ratios.
    const char* roundsText = std::getenv("DOVAZODO_BENCH_ROUNDS");
    const int rounds = std::max(1, roundsText ? std::atoi(roundsText) : 5);
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        const Result read = bytesLarge({grid});
        const Result import = gridCase("false");
        if (!read.ok || !import.ok || read.seconds <= 0) continue;
        ratios.push_back(import.seconds / read.seconds);
        std::printf("  round %d: grid-only %.0f ms (huge %.0f %%, fallbacks %ld, stalls %ld) / EGRID read %.0f ms "
                    "(huge %.0f %%, fallbacks %ld, stalls %ld) = %.2f x\n",
                    round + 1, 1e3 * import.seconds, 100 * import.hugeShare, import.thpFallbacks, import.compactStalls,
                    1e3 * read.seconds, 100 * read.hugeShare, read.thpFallbacks, read.compactStalls, ratios.back());
    }
    if (!ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::printf("grid-only / EGRID huge-page read, median of %zu rounds: %.2f x (%.2f to %.2f; goal <= 1.3 %s)\n",
                    ratios.size(), ratios[ratios.size() / 2], ratios.front(), ratios.back(),
                    ratios[ratios.size() / 2] <= 1.3 ? "met" : "MISSED");
    }
    std::fflush(stdout);

    const std::string script = (fs::path(__FILE__).parent_path() / "ecl_load.py").string();
    if (std::system("/usr/bin/python3 -c 'import opm.io.ecl' 2>/dev/null") == 0 && fs::exists(script)) {
        const std::string cmd = "/usr/bin/python3 " + script + " " + grid + " " + init + " " + unrst;
        std::printf("opm.io.ecl (loading every array with data of each file, one process):\n");
        std::fflush(stdout);
        if (std::system(cmd.c_str()) != 0) std::printf("opm.io.ecl: the script failed\n");
        std::printf("(ours: grid %.0f ms, restart %.0f ms)\n", 1e3 * full.seconds, 1e3 * recur.seconds);
    } else {
        std::printf("opm.io.ecl: not installed, no comparison\n");
    }
    if (own && !std::getenv("DOVAZODO_BENCH_KEEP")) fs::remove_all(dir);
    return 0;
}
