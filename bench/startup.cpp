// The fixed start-up cost of `dovazodo play`, each case a whole process:
// a command file without the calculator (a small model imported and shown),
// the same file with one calculator command, and a program that does
// nothing (/bin/true). Python and NumPy start with the first calculator
// command only: the file without it pays nothing for them. Compare the
// times of one run (the ratios are what counts on a shared machine).
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::filesystem::path Program() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dovazodo";
}

void RunProcess(const std::vector<std::string>& args);

// A small sample (dovazodo sample) and the two command files over it.
const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::filesystem::path p =
            std::filesystem::temp_directory_path() / ("dovazodo-bench-startup-" + std::to_string(getpid()));
        std::filesystem::create_directories(p);
        RunProcess({Program().string(), "sample", (p / "sample").string(), "--nx", "4", "--ny", "4", "--nz", "2",
                    "--steps", "1", "--wells", "1"});
        const std::string show =
            "<Command>\n<commandname>ktCommandImportGridInit</commandname>\n<id_pair>Vendor | TORV</id_pair>\n"
            "<id_pair>PathName | " + (p / "sample" / "SAMPLE.INIT").string() + "</id_pair>\n"
            "<id_pair>ModelID | S</id_pair>\n<id_pair>PropManangerID | S_PROP</id_pair>\n"
            "<id_pair>WellManagerID | S_WELL</id_pair>\n<id_pair>IsImportInitProp | true</id_pair>\n</Command>\n"
            "<Command>\n<commandname>ktCommandAddModelToView</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
            "<id_pair>ModelID | S</id_pair>\n<id_pair>ModelGroupObjID | S</id_pair>\n</Command>\n";
        const std::string head = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n";
        std::ofstream(p / "plain.xml") << head << show << "</CommandLogFile>\n";
        std::ofstream(p / "calc.xml")
            << head << show
            << "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
               "<id_pair>ModelGroupObjID | S</id_pair>\n<id_pair>SCResultType | 0</id_pair>\n"
               "<prop_pair>PythonExpression | x = PORO_I.sum()</prop_pair>\n</Command>\n</CommandLogFile>\n";
        return p;
    }();
    return folder;
}

void RunProcess(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

static void BM_BareProcess(benchmark::State& state) {
    for (auto _ : state) RunProcess({"/bin/true"});
}
static void BM_PlayWithoutCalculator(benchmark::State& state) {
    const std::string log = (Folder() / "log1.xml").string();
    for (auto _ : state) RunProcess({Program().string(), "play", (Folder() / "plain.xml").string(), "--log", log});
}
static void BM_PlayWithCalculator(benchmark::State& state) {
    const std::string log = (Folder() / "log2.xml").string();
    for (auto _ : state) RunProcess({Program().string(), "play", (Folder() / "calc.xml").string(), "--log", log});
}
BENCHMARK(BM_BareProcess)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlayWithoutCalculator)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PlayWithCalculator)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
