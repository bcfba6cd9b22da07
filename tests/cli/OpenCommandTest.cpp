// `dovazodo open`, run as a program: the command file it writes shows the
// case and replays to the same scene, an existing command file is played and
// kept, the case's files are found beside the one named, and bad usage.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestHost.h"
#include "ktSummaryFile.h"
#include "FileText.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(DOVAZODO_BINARY_DIR) + "/bin/dovazodo";
const std::string kFixtures = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/ecl/";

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

// What the commands of a played file print (Python's print() in the
// calculator) goes to stderr while the state is written to stdout.
TEST_F(OpenCommandTest, APlayedFileThatPrintsLeavesTheStateOnStdoutWhole) {
    ASSERT_EQ(Run("sample s").status, 0);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o").status, 0);
    std::string text = ReadFile(dir.File("o/SAMPLE.xml"));
    const std::string extra =
        "<Command>\n<commandname>ktCommandPropertyEdit</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<id_pair>ModelGroupObjID | SAMPLE</id_pair>\n<id_pair>SCResultType | 0</id_pair>\n"
        "<prop_pair>PythonExpression | print('from python')</prop_pair>\n</Command>\n</CommandLogFile>";
    text.replace(text.rfind("</CommandLogFile>"), std::string("</CommandLogFile>").size(), extra);
    std::ofstream(dir.File("o/SAMPLE.xml"), std::ios::binary) << text;

    const Result printed = Run("open s/SAMPLE.INIT --out o --state -");
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(nlohmann::json::parse(printed.out)["modelStore"]["models"][0]["id"], "SAMPLE");
    EXPECT_NE(printed.err.find("from python"), std::string::npos) << printed.err;
}

// A command file may run Python, so an existing one is played only when no one else can have written it; the
// refusal names the file and the reason. --rewrite then replaces a link rather than writing through it.
TEST_F(OpenCommandTest, PlaysAnExistingCommandFileOnlyWhenNoOneElseCanHaveWrittenIt) {
    ASSERT_EQ(Run("sample s").status, 0);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o").status, 0);
    const std::string file = dir.File("o/SAMPLE.xml");
    std::string planted = ReadFile(file);
    planted.replace(planted.rfind("</CommandLogFile>"), std::string::npos,
                    "<Command>\n<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
                    "<prop_pair>SingleColor | 255</prop_pair>\n</Command>\n</CommandLogFile>\n");
    auto plant = [&] {
        fs::permissions(dir.path / "o", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                            fs::perms::others_read | fs::perms::others_exec);
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << planted;
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::others_read);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string reason;
    };
    std::vector<Case> cases = {
        {"link", [&] { fs::remove(file); std::ofstream(dir.File("planted.xml")) << planted; fs::create_symlink(dir.File("planted.xml"), file); },
         file + " is a symbolic link"},
        {"file others may write", [&] { plant(); fs::permissions(file, fs::perms::all); },
         file + " is writable by others (mode 0777)"},
        {"folder others may write", [&] { plant(); fs::permissions(dir.path / "o", fs::perms::all); },
         dir.File("o") + " is writable by others (mode 0777)"},
    };
    if (::geteuid() == 0)
        cases.push_back({"another user's file", [&] { plant(); ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0); },
                         file + " belongs to another user (uid 65534)"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        const Result refused = Run("open s/SAMPLE.INIT --out o --state refused.json");
        EXPECT_EQ(refused.status, 1);
        EXPECT_EQ(refused.out, "");
        EXPECT_NE(refused.err.find(file + " is not played: " + c.reason), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("--rewrite"), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(dir.File("refused.json")));
    }

    // The link case again: --rewrite writes a file of its own in the link's place, the link's target stays.
    fs::permissions(dir.path / "o", fs::perms::owner_all);
    fs::remove(file);
    fs::create_symlink(dir.File("planted.xml"), file);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o --rewrite").status, 0);
    EXPECT_EQ(ReadFile(dir.File("planted.xml")), planted);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_EQ(ReadFile(file).find("SingleColor | 255"), std::string::npos);
    EXPECT_EQ(fs::status(file).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
    const Result safe = Run("open s/SAMPLE.INIT --out o");
    EXPECT_EQ(safe.status, 0) << safe.err;
}

// Every run's log replays on its own: an earlier run's log is kept aside, and a display already in the viewer
// is named when it is refused. A case name with blanks around it gives names that replay as written.
TEST_F(OpenCommandTest, LogsAndNamesReplay) {
    ASSERT_EQ(Run("sample s").status, 0);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o").status, 0);
    const Result again = Run("open s/SAMPLE.INIT --out o");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.err.find("kept as " + dir.File("o/SAMPLE-log.1.xml")), std::string::npos) << again.err;
    for (const char* log : {"o/SAMPLE-log.xml", "o/SAMPLE-log.1.xml"}) {
        const Result replay = Run(std::string("play ") + log + " --log replay-log.xml");
        EXPECT_EQ(replay.status, 0) << log << ": " << replay.err;
        fs::remove(dir.File("replay-log.xml"));
    }

    // Both runs in one log, as they were before: the refusal says which name is taken.
    std::string both = ReadFile(dir.File("o/SAMPLE-log.1.xml"));
    const std::string second = ReadFile(dir.File("o/SAMPLE-log.xml"));
    const size_t start = second.find("<Command>"), end = second.rfind("</CommandLogFile>");
    both.insert(both.rfind("</CommandLogFile>"), second.substr(start, end - start));
    std::ofstream(dir.File("both.xml"), std::ios::binary) << both;
    const Result twice = Run("play both.xml --log replay-log.xml");
    EXPECT_EQ(twice.status, 1);
    EXPECT_NE(twice.err.find("创建模型显示对象 失败：视图 View1 中已有名为 SAMPLE 的对象"), std::string::npos) << twice.err;

    fs::create_directories(dir.path / "blanks");
    fs::copy_file(dir.File("s/SAMPLE.INIT"), dir.File("blanks/ LEAD .INIT"));
    const Result open = Run("open 'blanks/ LEAD .INIT' --out b --state open.json");
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(Display(State("open.json"))["name"], "LEAD");
    const Result replay = Run("play b/LEAD.xml --log replay-lead.xml --state play.json");
    EXPECT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(Scene(State("play.json")), Scene(State("open.json")));
}

// A log that another session is writing stops `open` before anything runs,
// naming the log and the holder: the log is not moved aside, the command
// file not written, no state. Two sessions on one folder at once: each
// runs to its end with a whole log of its own, or stops at once naming the
// other; none has its live log moved away under it.
TEST_F(OpenCommandTest, ALogAnotherSessionHoldsStopsOpenBeforeAnythingRuns) {
    ASSERT_EQ(Run("sample s").status, 0);
    ASSERT_EQ(Run("open s/SAMPLE.INIT --out o").status, 0);
    const std::string log = dir.File("o/SAMPLE-log.xml"), commands = ReadFile(dir.File("o/SAMPLE.xml"));
    const std::string before = ReadFile(log);
    {
        const int fd = ::open(log.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        for (const char* args : {"open s/SAMPLE.INIT --out o --state held.json", "open s/SAMPLE.INIT --out o --rewrite"}) {
            const Result held = Run(args);
            EXPECT_EQ(held.status, 1) << args;
            EXPECT_NE(held.err.find("command log " + log + ": the log is being written by process " +
                                    std::to_string(::getpid())),
                      std::string::npos)
                << args << "\n" << held.err;
            EXPECT_EQ(ReadFile(log), before) << args;
            EXPECT_FALSE(fs::exists(dir.File("o/SAMPLE-log.1.xml"))) << args;
            EXPECT_FALSE(fs::exists(dir.File("held.json"))) << args;
            EXPECT_EQ(ReadFile(dir.File("o/SAMPLE.xml")), commands) << args;
        }
        ::close(fd);
    }

    auto records = [](const std::string& text) {
        size_t count = 0;
        for (size_t at = text.find("<Command>"); at != std::string::npos; at = text.find("<Command>", at + 1)) ++count;
        return count;
    };
    const size_t whole = records(before);
    ASSERT_GT(whole, 0u);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int round = 0; round < 25 && std::chrono::steady_clock::now() < until; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::remove_all(dir.path / "race");
        fs::create_directories(dir.path / "race");
        fs::copy_file(dir.File("o/SAMPLE.xml"), dir.File("race/SAMPLE.xml"));
        fs::copy_file(log, dir.File("race/SAMPLE-log.xml"));
        const std::string open = "\"" + kProgram + "\" open s/SAMPLE.INIT --out race -q";
        const std::string race = "cd \"" + dir.path.string() + "\" && (" + open + " 2>a.err & a=$!; " + open +
                                 " 2>b.err & b=$!; wait $a; echo $? >a.status; wait $b; echo $? >b.status) >/dev/null";
        ASSERT_EQ(std::system(race.c_str()), 0);
        int winners = 0;
        for (const char* session : {"a", "b"}) {
            const std::string status = ReadFile(dir.File(std::string(session) + ".status"));
            const std::string err = ReadFile(dir.File(std::string(session) + ".err"));
            if (status == "0\n") {
                ++winners;
                continue;
            }
            EXPECT_EQ(status, "1\n") << session << ": " << err;
            EXPECT_NE(err.find(": the log is being written by process "), std::string::npos) << session << ": " << err;
        }
        EXPECT_GE(winners, 1);
        // The earlier log and one whole log per session that ran, nothing else.
        int logs = 0;
        for (const auto& entry : fs::directory_iterator(dir.path / "race")) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("SAMPLE-log", 0) != 0) continue;
            ++logs;
            EXPECT_EQ(records(ReadFile(entry.path().string())), whole) << name;
        }
        EXPECT_EQ(logs, 1 + winners);
    }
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

// A run with formatted output opens from any of its formatted files.
TEST_F(OpenCommandTest, OpensAFormattedRun) {
    for (const char* ext : {".FEGRID", ".FINIT", ".FUNRST"})
        fs::copy_file(kFixtures + "tinyfmt/TINYFMT" + ext, dir.File(std::string("TINYFMT") + ext));
    const Result open = Run("open TINYFMT.FUNRST --out o --state open.json");
    ASSERT_EQ(open.status, 0) << open.out << open.err;
    const nlohmann::json state = State("open.json");
    const nlohmann::json& display = Display(state);
    EXPECT_EQ(display["settings"]["activeProperty"]["name"], "SOIL");
    EXPECT_EQ(display["settings"]["timeAnimation"]["timeSteps"], 2);
}

// A case whose import fails gets no picture, and the message says why.
TEST_F(OpenCommandTest, AFailedImportWritesNoPicture) {
    std::ofstream(dir.File("BROKEN.EGRID")) << std::string(30, '\x01');
    const Result open = Run("open BROKEN.EGRID --out o --snapshot broken.png --size 80x60");
    EXPECT_EQ(open.status, 1) << open.out << open.err;
    EXPECT_FALSE(fs::exists(dir.File("broken.png")));
    EXPECT_NE(open.err.find("no picture written to broken.png: the import of BROKEN.EGRID failed"), std::string::npos)
        << open.err;
}

// The state lists a case's vectors by name only when asked to, in open and
// in play alike: every vector the reader finds in the summary, in its order.
TEST_F(OpenCommandTest, StateVectorsListEveryVectorOfEachCase) {
    for (const char* ext : {"EGRID", "INIT", "UNRST"})
        fs::copy_file(kFixtures + "spe1/SPE1CASE1." + ext, dir.File(std::string("SPE1CASE1.") + ext));
    const std::string summary = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/summary/spe1/SPE1CASE1.";
    for (const char* ext : {"SMSPEC", "UNSMRY"})
        fs::copy_file(summary + ext, dir.File(std::string("SPE1CASE1.") + ext));
    ktSummaryFile file;
    ASSERT_TRUE(file.Open((summary + "SMSPEC").c_str())) << file.GetErrorMessage().str();
    nlohmann::json expected = nlohmann::json::array();
    for (const EclSummaryVector& v : file.GetVectors()) expected.push_back({{"key", v.key.str()}, {"unit", v.unit.str()}});
    ASSERT_GT(expected.size(), 10u);

    const auto summaryOf = [](const nlohmann::json& state) { return state["modelStore"]["models"][0]["summary"]; };
    ASSERT_EQ(Run("open SPE1CASE1.EGRID --out o --state plain.json").status, 0);
    EXPECT_FALSE(summaryOf(State("plain.json")).contains("vectors"));
    EXPECT_EQ(summaryOf(State("plain.json"))["vectorCount"], expected.size());
    const Result open = Run("open SPE1CASE1.EGRID --out o --state open.json --state-vectors");
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_EQ(summaryOf(State("open.json"))["vectors"], expected);
    const Result play = Run("play o/SPE1CASE1.xml --log again-log.xml --state - --state-vectors");
    ASSERT_EQ(play.status, 0) << play.err;
    EXPECT_EQ(summaryOf(nlohmann::json::parse(play.out))["vectors"], expected);

    const Result alone = Run("play o/SPE1CASE1.xml --state-vectors");
    EXPECT_NE(alone.status, 0);
    EXPECT_NE(alone.err.find("--state-vectors requires --state"), std::string::npos) << alone.err;
}

// A run with summary vectors (SPE1's grid and results with the summary
// files of a run of the same deck): beside the 3-D viewer, a plot of the
// field's rates and average pressure, of those the run has (SPE1 writes
// FOPR alone of them), its cursor on the display's last step; the replay
// draws it into the snapshot folder.
TEST_F(OpenCommandTest, AddsAPlotOfTheFieldRatesAndPressureWhenTheRunHasThem) {
    for (const char* ext : {"EGRID", "INIT", "UNRST"})
        fs::copy_file(kFixtures + "spe1/SPE1CASE1." + ext, dir.File(std::string("SPE1CASE1.") + ext));
    const std::string summary = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/summary/spe1/SPE1CASE1.";
    for (const char* ext : {"SMSPEC", "UNSMRY"})
        fs::copy_file(summary + ext, dir.File(std::string("SPE1CASE1.") + ext));
    const Result open = Run("open SPE1CASE1.EGRID --out o --state open.json");
    ASSERT_EQ(open.status, 0) << open.err;
    const nlohmann::json state = State("open.json");
    ASSERT_EQ(state["plots"].size(), 1u);
    const nlohmann::json& plot = state["plots"][0];
    std::vector<std::string> vectors;
    for (const auto& s : plot["series"]) {
        vectors.push_back(s["vector"]);
        EXPECT_EQ(s["model"], "SPE1CASE1");
        EXPECT_TRUE(s["found"].get<bool>());
    }
    EXPECT_EQ(vectors, (std::vector<std::string>{"FOPR"}));
    EXPECT_EQ(plot["axes"][0]["log"], true);
    EXPECT_EQ(plot["cursor"]["display"], "SPE1CASE1");
    EXPECT_EQ(plot["cursor"]["date"], Display(state)["settings"]["timeAnimation"]["activeTime"]);
    EXPECT_FALSE(plot["cursor"]["date"].is_null());

    const Result replay = Run("play o/SPE1CASE1.xml --log again-log.xml --state play.json --snapshot-dir pictures");
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(State("play.json")["plots"], state["plots"]);
    EXPECT_TRUE(fs::file_size(dir.File("pictures/Field.plot.png")) > 1000);

    // Without summary files: no plot.
    fs::remove(dir.File("SPE1CASE1.SMSPEC"));
    ASSERT_EQ(Run("open SPE1CASE1.EGRID --out p --state bare.json").status, 0);
    EXPECT_TRUE(State("bare.json")["plots"].empty());
}

// Several cases: each imported as a model (a name taken already gets its
// folder in front), the first shown in 3-D, a plot per field vector with a
// curve of every case; the command file, named after the cases, replays.
TEST_F(OpenCommandTest, SeveralCasesAreComparedInOnePlotPerVector) {
    const std::string summary = std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/summary/spe1/SPE1CASE1.";
    for (const char* folder : {"a", "b"}) {
        fs::create_directories(dir.path / folder);
        for (const char* ext : {"EGRID", "INIT", "UNRST"})
            fs::copy_file(kFixtures + "spe1/SPE1CASE1." + ext, dir.File(std::string(folder) + "/SPE1CASE1." + ext));
        for (const char* ext : {"SMSPEC", "UNSMRY"})
            fs::copy_file(summary + ext, dir.File(std::string(folder) + "/SPE1CASE1." + ext));
    }
    const Result open = Run("open a/SPE1CASE1.EGRID b/SPE1CASE1.EGRID --out o --state open.json");
    ASSERT_EQ(open.status, 0) << open.err;
    EXPECT_NE(open.out.find("o/SPE1CASE1+b_SPE1CASE1.xml"), std::string::npos) << open.out;
    const nlohmann::json state = State("open.json");
    EXPECT_EQ(Display(state)["name"], "SPE1CASE1");
    ASSERT_EQ(state["plots"].size(), 1u);
    const nlohmann::json& plot = state["plots"][0];
    EXPECT_EQ(plot["name"], "FOPR");
    ASSERT_EQ(plot["series"].size(), 2u);
    EXPECT_EQ(plot["series"][0]["model"], "SPE1CASE1");
    EXPECT_EQ(plot["series"][1]["model"], "b_SPE1CASE1");
    EXPECT_EQ(plot["series"][1]["vector"], "FOPR");
    const Result replay = Run("play o/SPE1CASE1+b_SPE1CASE1.xml --log again-log.xml --state play.json");
    ASSERT_EQ(replay.status, 0) << replay.err;
    EXPECT_EQ(State("play.json")["plots"], state["plots"]);
}

TEST_F(OpenCommandTest, BadUsageNamesTheFault) {
    std::ofstream(dir.File("CASE.DATA")) << "RUNSPEC\n";
    std::ofstream(dir.File("LONE.UNRST")) << "x";
    std::ofstream(dir.File("A|B.EGRID")) << "x";
    std::ofstream(dir.File("T\xE9.EGRID")) << "x";  // Latin-1, not UTF-8
    struct Case {
        const char* args;
        const char* message;
    } cases[] = {
        {"open CASE.DATA", "CASE.DATA: needs a .EGRID, .INIT, .UNRST or .GRDECL file"},
        {"open MISSING.EGRID", "MISSING.EGRID"},
        {"open LONE.UNRST", "no grid file LONE.EGRID or LONE.GRDECL beside it"},
        {"open 'A|B.EGRID'", "cannot be written into a command file"},
        {"open \"$(printf 'T\\351.EGRID')\"", "T\\xE9.EGRID: the path is not UTF-8 text, which a command file cannot hold"},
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
