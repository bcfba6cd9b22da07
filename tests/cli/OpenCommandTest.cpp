// `dovazodo open`, run as a program: the command file it writes shows the
// case and replays to the same scene, an existing command file is played and
// kept, the case's files are found beside the one named, and bad usage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "TestHost.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";
const std::string kFixtures = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/ecl/";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Result {
    int status = -1;
    std::string out, err;
};

class OpenCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kProgram)) GTEST_SKIP() << kProgram << " is not built";
    }
    Result Run(const std::string& args) {
        const std::string command = "cd \"" + dir.path.string() + "\" && \"" + kProgram + "\" " + args +
                                    " >out.txt 2>err.txt";
        Result result;
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = ReadFile(dir.File("out.txt"));
        result.err = ReadFile(dir.File("err.txt"));
        return result;
    }
    nlohmann::json State(const std::string& name) { return nlohmann::json::parse(ReadFile(dir.File(name))); }
    // The model display of the active viewer in a state file.
    static const nlohmann::json& Display(const nlohmann::json& state) {
        return state["viewers"][0]["topObject"]["objectTree"]["children"][0];
    }
    static bool HasChild(const nlohmann::json& object, const std::string& kind) {
        for (const auto& child : object["children"])
            if (child["kind"] == kind) return true;
        return false;
    }
    // The scene and the store, without the counts of redraws.
    static nlohmann::json Scene(nlohmann::json state) {
        for (auto& viewer : state["viewers"]) viewer.erase("redrawCount"), viewer.erase("refreshCount");
        return state;
    }
    TempDir dir;
};

// A grid of the own block format named by its .INIT name: no restart beside
// it, so a static display coloured by porosity.
TEST_F(OpenCommandTest, WritesACommandFileThatShowsTheCaseAndReplaysToTheSameScene) {
    ASSERT_EQ(Run("sample s").status, 0);
    const Result open = Run("open s/SAMPLE.INIT --out o --state open.json --snapshot o/picture.png --size 160x120");
    ASSERT_EQ(open.status, 0) << open.out << open.err;
    EXPECT_NE(open.out.find("command file: " + dir.File("o/SAMPLE.xml")), std::string::npos) << open.out;
    EXPECT_NE(open.out.find("log: " + dir.File("o/SAMPLE-log.xml")), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.File("o/SAMPLE-log.xml")));
    EXPECT_GT(fs::file_size(dir.File("o/picture.png")), 100u);

    const nlohmann::json state = State("open.json");
    const nlohmann::json& display = Display(state);
    EXPECT_EQ(display["name"], "SAMPLE");
    EXPECT_EQ(display["settings"]["activeProperty"]["name"], "PORO");
    EXPECT_TRUE(HasChild(display, "Legend"));
    EXPECT_TRUE(HasChild(display, "Axis3D"));
    // The paths in the file are absolute: it replays from any folder.
    EXPECT_NE(ReadFile(dir.File("o/SAMPLE.xml")).find("PathName | " + dir.File("s/SAMPLE.INIT")), std::string::npos);

    fs::create_directories(dir.path / "elsewhere");
    ASSERT_EQ(Run("play o/SAMPLE.xml --log elsewhere/log.xml --state play.json").status, 0);
    EXPECT_EQ(Scene(State("play.json")), Scene(state));
}

// The user's own (extended) command file is played as it is and kept;
// --rewrite writes it anew.
TEST_F(OpenCommandTest, ExistingCommandFileIsPlayedAndKept) {
    ASSERT_EQ(Run("sample s").status, 0);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o").status, 0);
    std::string text = ReadFile(dir.File("o/SAMPLE.xml"));
    const std::string extra =
        "<Command>\n<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>SingleColor | 255</prop_pair>\n</Command>\n</CommandLogFile>";
    text.replace(text.rfind("</CommandLogFile>"), std::string("</CommandLogFile>").size(), extra);
    std::ofstream(dir.File("o/SAMPLE.xml"), std::ios::binary) << text;

    const Result again = Run("open s/SAMPLE.INIT --out o --state again.json");
    ASSERT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_NE(again.err.find("played as it is"), std::string::npos);
    EXPECT_EQ(ReadFile(dir.File("o/SAMPLE.xml")), text);
    EXPECT_EQ(State("again.json")["viewers"][0]["topObject"]["singleColor"], 255);

    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o --rewrite").status, 0);
    EXPECT_EQ(ReadFile(dir.File("o/SAMPLE.xml")).find("SingleColor | 255"), std::string::npos);
}

// A run of `flow` (the SPE1 fixture), its files spelt in different cases and
// opened from the restart file: grid, static and recurrent properties and
// wells come in, the oil saturation of the last step shows with the wells'
// labels, and the written file replays to the same scene.
TEST_F(OpenCommandTest, OpensAFlowRunFromAnyOfItsFiles) {
    fs::copy_file(kFixtures + "spe1/SPE1CASE1.EGRID", dir.File("SPE1CASE1.EGRID"));
    fs::copy_file(kFixtures + "spe1/SPE1CASE1.INIT", dir.File("spe1case1.init"));
    fs::copy_file(kFixtures + "spe1/SPE1CASE1.UNRST", dir.File("SPE1CASE1.unrst"));
    const Result open = Run("open SPE1CASE1.unrst --out o --state open.json --snapshot spe1.png --size 160x120");
    ASSERT_EQ(open.status, 0) << open.out << open.err;
    const std::string file = ReadFile(dir.File("o/SPE1CASE1.xml"));
    EXPECT_NE(file.find("PathName | " + dir.File("SPE1CASE1.EGRID")), std::string::npos);
    EXPECT_NE(file.find("PathName | " + dir.File("SPE1CASE1.unrst")), std::string::npos);

    const nlohmann::json state = State("open.json");
    const nlohmann::json& display = Display(state);
    EXPECT_EQ(display["settings"]["activeProperty"]["name"], "SOIL");
    const nlohmann::json& time = display["settings"]["timeAnimation"];
    EXPECT_EQ(time["activeIndex"], time["timeSteps"].get<int>() - 1);
    EXPECT_EQ(time["timeSteps"], 12);
    EXPECT_TRUE(HasChild(display, "Legend"));
    bool labelled = false;
    for (const auto& child : display["children"])
        if (child["kind"] == "WellGroup") labelled = child["settings"]["display"]["showLabels"] && !child["settings"]["wells"].empty();
    EXPECT_TRUE(labelled);
    const std::string store = state["modelStore"].dump();
    EXPECT_NE(store.find("\"PORO\""), std::string::npos);
    EXPECT_NE(store.find("\"PRESSURE\""), std::string::npos);

    ASSERT_EQ(Run("play o/SPE1CASE1.xml --log again-log.xml --state play.json").status, 0);
    EXPECT_EQ(Scene(State("play.json")), Scene(state));

    // A GRDECL grid alone (the SPE9 fixture's): a static display.
    const Result grdecl = Run("open \"" + kFixtures + "spe9/SPE9.GRDECL\" --out g --state grdecl.json");
    ASSERT_EQ(grdecl.status, 0) << grdecl.out << grdecl.err;
    EXPECT_EQ(Display(State("grdecl.json"))["settings"]["activeProperty"]["type"], "静态属性");
}

TEST_F(OpenCommandTest, BadUsageNamesTheFault) {
    std::ofstream(dir.File("CASE.DATA")) << "RUNSPEC\n";
    std::ofstream(dir.File("LONE.UNRST")) << "x";
    std::ofstream(dir.File("A|B.EGRID")) << "x";
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"open CASE.DATA", "CASE.DATA: needs a .EGRID, .INIT, .UNRST or .GRDECL file"},
        {"open MISSING.EGRID", "MISSING.EGRID"},
        {"open LONE.UNRST", "no grid file LONE.EGRID or LONE.GRDECL beside it"},
        {"open 'A|B.EGRID'", "cannot be written into a command file"},
        {"open", "CASE is required"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = Run(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.File("CASE.xml")));
    }
}

}  // namespace
