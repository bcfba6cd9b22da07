// Reading a formatted file of the record family (the text form of .INIT,
// .UNRST, ...) against reading the same file's bytes and against reading
// the same arrays from the binary file.
//
// Writes into a temporary folder a formatted file and its binary twin, each
// with a header array and `arrays` REAL arrays of `values` values (written
// as flow writes them: four to a line, "%16.8E") plus one INTE and one DOUB
// array of the same length. Then times, best of `rounds`: reading the
// formatted file's bytes (the floor), reading every array of it through
// EclRecordFile, and the same for the binary file. Prints MB/s of the text
// and the ratios to the byte read, in the same run.
//
// Usage: bench_read_formatted [--values N] [--arrays N] [--rounds N] [--help]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "vovi.h"

namespace fs = std::filesystem;

namespace {

void Header(std::string& out, const char* keyword, long long count, const char* type) {
    char line[64];
    std::snprintf(line, sizeof line, " '%-8s' %11lld '%s'\n", keyword, count, type);
    out += line;
}

// The formatted text of one array, in the layout of the simulator's writer.
void FormattedArray(std::string& out, const char* keyword, const std::vector<float>& values, const char* type) {
    Header(out, keyword, static_cast<long long>(values.size()), type);
    const bool ints = std::strcmp(type, "INTE") == 0, doubles = std::strcmp(type, "DOUB") == 0;
    const size_t perLine = ints ? 6 : doubles ? 3 : 4;
    char field[40];
    for (size_t v = 0; v < values.size(); ++v) {
        if (ints)
            std::snprintf(field, sizeof field, " %11d", static_cast<int>(values[v] * 1000));
        else if (doubles) {
            std::snprintf(field, sizeof field, "   %.14E", static_cast<double>(values[v]));
            if (char* e = std::strchr(field, 'E')) *e = 'D';
        } else
            std::snprintf(field, sizeof field, "  %14.8E", static_cast<double>(values[v]));
        out += field;
        if ((v + 1) % perLine == 0 || v + 1 == values.size()) out += '\n';
    }
}

double Seconds(const std::function<bool()>& run, int rounds) {
    double best = 1e30;
    for (int r = 0; r < rounds; ++r) {
        const auto start = std::chrono::steady_clock::now();
        if (!run()) return -1;
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

bool ReadEveryArray(const std::string& path) {
    EclRecordFile file;
    std::vector<EclArray> arrays;
    if (!file.Open(CString(path)) || !file.Index(arrays)) {
        std::fprintf(stderr, "%s\n", file.GetError().GetString());
        return false;
    }
    for (const EclArray& a : arrays) {
        AUptrArray<char> data;
        std::vector<double> doubles;
        const bool ok = a.type.type == EclType::Inte   ? file.ReadInts(a, data)
                        : a.type.type == EclType::Doub ? file.ReadDoubles(a, doubles)
                                                       : file.ReadFloats(a, data);
        if (!ok) {
            std::fprintf(stderr, "%s\n", file.GetError().GetString());
            return false;
        }
    }
    return true;
}

bool ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes(static_cast<size_t>(fs::file_size(path)));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in.gcount() == static_cast<std::streamsize>(bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    long long values = 2000000;
    int arrays = 4, rounds = 3;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--help" || arg == "-h") {
            std::printf(
                "Usage: bench_read_formatted [--values N] [--arrays N] [--rounds N]\n"
                "Times reading a formatted record file (N REAL arrays of N values, one INTE and one DOUB array)\n"
                "through EclRecordFile against reading its bytes and against its binary twin; prints MB/s of the\n"
                "text and the ratios to the byte read. Defaults: 2000000 values, 4 arrays, best of 3 rounds.\n");
            return 0;
        }
        if (a + 1 >= argc) {
            std::fprintf(stderr, "%s needs a number (see --help)\n", arg.c_str());
            return 2;
        }
        const long long n = std::atoll(argv[++a]);
        if (n < 1) {
            std::fprintf(stderr, "%s needs a positive number\n", arg.c_str());
            return 2;
        }
        if (arg == "--values") values = n;
        else if (arg == "--arrays") arrays = static_cast<int>(n);
        else if (arg == "--rounds") rounds = static_cast<int>(n);
        else {
            std::fprintf(stderr, "unknown option %s (see --help)\n", arg.c_str());
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / ("dovazodo-bench-fmt-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = (dir / "BENCH.FUNRST").string(), binary = (dir / "BENCH.UNRST").string();

    std::vector<float> v(static_cast<size_t>(values));
    for (long long i = 0; i < values; ++i) v[static_cast<size_t>(i)] = 100.0f + 0.37f * static_cast<float>(i % 9973);
    std::string out;
    EclRecordWriter writer;
    if (!writer.Open(CString(binary))) return 1;
    std::vector<int> head(411, 0);
    std::vector<float> headValues(head.begin(), head.end());
    FormattedArray(out, "INTEHEAD", headValues, "INTE");
    writer.WriteInts("INTEHEAD", head);
    for (int a = 0; a < arrays; ++a) {
        const std::string name = "ARRAY" + std::to_string(a);
        FormattedArray(out, name.c_str(), v, "REAL");
        writer.WriteFloats(CString(name), v);
    }
    FormattedArray(out, "INTS", v, "INTE");
    std::vector<int> ints(v.size());
    for (size_t i = 0; i < v.size(); ++i) ints[i] = static_cast<int>(v[i] * 1000);
    writer.WriteInts("INTS", ints);
    FormattedArray(out, "DOUBLES", v, "DOUB");
    writer.WriteDoubles("DOUBLES", std::vector<double>(v.begin(), v.end()));
    if (!writer.Close()) return 1;
    std::ofstream(text, std::ios::binary) << out;
    out.clear();
    out.shrink_to_fit();

    const double megabytes = static_cast<double>(fs::file_size(text)) / 1e6;
    ReadBytes(text), ReadBytes(binary);  // into the page cache
    const double bytes = Seconds([&] { return ReadBytes(text); }, rounds);
    const double formatted = Seconds([&] { return ReadEveryArray(text); }, rounds);
    const double twin = Seconds([&] { return ReadEveryArray(binary); }, rounds);
    fs::remove_all(dir);
    if (bytes < 0 || formatted < 0 || twin < 0) return 1;
    std::printf("formatted file: %.1f MB of text, %d REAL arrays + INTE + DOUB of %lld values\n", megabytes, arrays,
                values);
    std::printf("%-34s %9.3f s %9.1f MB/s  ratio 1.00\n", "reading the text's bytes", bytes, megabytes / bytes);
    std::printf("%-34s %9.3f s %9.1f MB/s  ratio %.2f (goal: at least 50 MB/s)\n", "reading every array (formatted)",
                formatted, megabytes / formatted, formatted / bytes);
    std::printf("%-34s %9.3f s %9s       ratio %.2f\n", "the same arrays from the binary file", twin, "", twin / bytes);
    return 0;
}
