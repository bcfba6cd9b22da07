// Every writer of command files in the tree holds pair names of its own: the
// sample generator, `open`, the soak bench, the examples and the bench data.
// Each file they write passes `play --check` (no pair name or class that the
// tables do not know). The page's log is checked by tests/browser, the
// Python package's files by tests/package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestHost.h"
#include "FileText.h"

namespace {

namespace fs = std::filesystem;

const std::string kBin = std::string(DOVAZODO_BINARY_DIR) + "/bin/";
const std::string kSource = std::string(DOVAZODO_SOURCE_DIR) + "/";

class CommandFilesCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kBin + "dovazodo")) GTEST_SKIP() << "dovazodo is not built";
    }
    int Run(const std::string& program, const std::string& args, std::string* out = nullptr) {
        const std::string command = "cd \"" + dir.path.string() + "\" && \"" + kBin + program + "\" " + args +
                                    " >out.txt 2>err.txt";
        const int status = std::system(command.c_str());
        if (out) *out = ReadFile(dir.File("out.txt")) + ReadFile(dir.File("err.txt"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    TempDir dir;
};

TEST_F(CommandFilesCheck, EveryFileTheTreeWritesUsesKnownNames) {
    std::string out;
    // The sample with and without steps and wells (the commands differ).
    ASSERT_EQ(Run("dovazodo", "sample full", &out), 0) << out;
    ASSERT_EQ(Run("dovazodo", "sample bare --steps 0 --wells 0", &out), 0) << out;
    // open: a static case, a flow run with steps and wells, a GRDECL grid.
    ASSERT_EQ(Run("dovazodo", "open full/SAMPLE.INIT --out open-sample", &out), 0) << out;
    ASSERT_EQ(Run("dovazodo", "open \"" + kSource + "tests/data/ecl/spe1/SPE1CASE1.EGRID\" --out open-spe1", &out), 0)
        << out;
    ASSERT_EQ(Run("dovazodo", "open \"" + kSource + "tests/data/ecl/spe9/SPE9.GRDECL\" --out open-grdecl", &out), 0)
        << out;
    std::vector<std::string> files = {
        dir.File("full/sample.xml"),          dir.File("bare/sample.xml"),
        dir.File("open-sample/SAMPLE.xml"),   dir.File("open-spe1/SPE1CASE1.xml"),
        dir.File("open-grdecl/SPE9.xml"),     dir.File("open-sample/SAMPLE-log.xml"),
    };
    if (fs::exists(kBin + "bench_soak")) {
        ASSERT_EQ(Run("bench_soak", "--write soak.xml", &out), 0) << out;
        files.push_back(dir.File("soak.xml"));
    }
    for (const char* folder : {"examples", "bench/data"})
        for (const auto& entry : fs::directory_iterator(kSource + folder))
            if (entry.path().extension() == ".xml") files.push_back(entry.path().string());

    for (const std::string& file : files) {
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(Run("dovazodo", "play \"" + file + "\" --check", &out), 0) << file << ":\n" << out;
        EXPECT_EQ(out, "") << file;
    }
}

}  // namespace
