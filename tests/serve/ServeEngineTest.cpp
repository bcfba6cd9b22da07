// The server's engine without the network: messages in, answers out, on a
// small model in a test host.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <functional>

#include <nlohmann/json.hpp>

#include "ModelFixture.h"
#include "PlotFixture.h"
#include "StoreState.h"
#include "TestHost.h"
#include "serve.h"

namespace {

using json = nlohmann::json;

// A message's list of [name, value] pairs.
json PairList(std::initializer_list<std::pair<const char*, std::string>> pairs) {
    // Starting from json::array() makes an empty list "[]" and not null. Each pair is an explicit
    // array too, because nlohmann reads a braced list of two-element lists led by texts as an
    // object, which would lose the order and any repeated name.
    json list = json::array();
    for (const auto& p : pairs) list.push_back(json::array({p.first, p.second}));
    return list;
}

// Joins the test host's views and the model store into the interface the engine works through. It
// holds references only, so host and store must both outlive it; the order of the fixture's
// members sees to that.
class TestServeHost : public serve::IServeHost {
public:
    TestServeHost(TestHost& host, ktModelManager& store) : m_host(host), m_store(store) {}
    // Asks the application for its active view and keeps no copy here, so the answer follows
    // whatever Activate last did, also when a test switches views without going through this
    // class.
    IViewer* GetActiveViewer() const override { return AfxFunctions::GetViewerofActiveView(); }
    void SetActiveViewer(IViewer* viewer) override {
        // Activate takes an index, so the viewer is looked up by its address. A viewer that is not
        // one of the host's matches nothing and leaves the active view as it was.
        for (size_t i = 0; i < m_host.views.size(); ++i)
            if (m_host.Viewer(i) == viewer) m_host.Activate(i);
    }
    ktModelManager* GetModelManager() const override { return &m_store; }
    // Adds two entries of its own to the application's state: the active viewer's name and the
    // store's contents. A view must be active, since the name is read through the pointer without
    // a check.
    void WriteState(json& out) const override {
        AVS3D::WriteState(out);
        out["activeViewer"] = GetActiveViewer()->GetName().str();
        WriteStoreState(m_store, out["modelStore"]);
    }

private:
    TestHost& m_host;
    ktModelManager& m_store;
};

// A box model of 3 x 2 x 2 cells shown as "Group1" in View1; the engine may
// open files in the host's folder only.
class ServeEngineTest : public ::testing::Test {
protected:
    // The order matters: the group is built from the stored model and shown in a viewer, and the
    // allowed folder exists before Start hands it to the guard. The 3 x 2 x 2 cells have the
    // natural indices 0 to 11, which the cell numbers in the tests rely on.
    void SetUp() override {
        AUptr<ktModel> model = AddBoxModel(store, "M1", {3, 2, 2, 2, {0}});
        IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Group1");
        ASSERT_TRUE(group->GetVisObject()->AddToViewer(host.Viewer()));
        // The allowed folder lies one level below the host's own folder, so a file placed directly
        // in the latter is a ready example of a path outside.
        allowed = host.dir.path / "allowed";
        std::filesystem::create_directories(allowed);
        Start(false);
    }
    // Can be called again within a test to change a setting. The old engine is destroyed first, so
    // that two engines never hold the same log path at once, and the client is opened anew because
    // its number was given out by the old engine.
    void Start(bool allowPython) {
        engine.reset();
        serve::EngineSettings settings;
        settings.logPath = host.LogFile("View1");
        settings.guard.Allow(allowed);
        settings.scratch = host.dir.path.string();
        settings.allowPython = allowPython;
        settings.version = "test";
        engine = std::make_unique<serve::ServeEngine>(serveHost, settings);
        client = engine->OpenClient();
    }
    // Goes through text both ways, as a real client would: the message is dumped and the answer
    // parsed. An answer that is not JSON makes parse throw, which fails the test.
    json Send(const json& message) { return json::parse(engine->HandleMessage(client, message.dump())); }
    // The returned function holds a pointer to this fixture and reads engine and client at each
    // call, so it still works after a second Start but must not outlive the test.
    std::function<json(const json&)> Sending() {
        return [this](const json& message) { return Send(message); };
    }

    // Members are built in this order and destroyed in reverse. The store comes first because host
    // and serveHost refer to it, and the engine comes after serveHost, so it is gone before
    // anything it uses.
    ktModelManager store;
    TestHost host{{"View1", "View2"}, &store};  // whose active view holds the store
    TestServeHost serveHost{host, store};
    std::filesystem::path allowed;
    std::unique_ptr<serve::ServeEngine> engine;
    int client = 0;
};

TEST_F(ServeEngineTest, BadMessagesGetAnErrorAndChangeNothing) {
    const json viewer = json::array({json::array({"ViewerID", "View1"})});
    // The messages are raw texts so that broken JSON can be sent as well. The expected error is
    // only a part of the full one. For the picks, 12 is the first index past the box's 12 cells,
    // and "0" as a text is refused and not converted to a number.
    const struct {
        std::string text;
        const char* error;
    } cases[] = {
        {"{not json", "the message is not JSON"},
        {"[1,2]", "the message is not a JSON object"},
        {R"({"op":"frobnicate"})", "unknown op \"frobnicate\""},
        {R"({"op":"command","class":7})", "\"class\" must name a command class"},
        {R"({"op":"command","class":"ktCommandNoSuchThing","id":[["ViewerID","View1"]]})",
         "unknown command class ktCommandNoSuchThing"},
        {R"({"op":"command","class":"ktCommandViewerSet","id":"ViewerID"})",
         "\"id\" must be a list of [name, value] pairs"},
        {R"({"op":"command","class":"ktCommandViewerSet","id":[["ViewerID",1]]})", "pairs of texts"},
        {R"({"op":"command","class":"ktCommandViewerSet","id":[[" ","x"]]})", "a pair of \"id\" has no name"},
        {R"({"op":"command","class":"ktCommandViewerSet","id":[]})", "has no identification pair"},
        {R"({"op":"command","class":"ktCommandViewerSet","id":[["ViewerID","View1"]],"prop":[["Perspective","true|false"]]})",
         "holds \"|\""},
        {R"({"op":"command","class":"ktCommandViewerSet","id":[["ViewerID","NoSuchView"]],"prop":[["Perspective","true"]]})",
         "command ktCommandViewerSet failed"},
        {R"({"op":"viewer","name":"NoSuchView"})", "no viewer NoSuchView"},
        {R"({"op":"query","what":"everything"})", "unknown query \"everything\""},
        {R"({"op":"query","what":"pick","display":"NoSuch","cell":0})", "no model display NoSuch"},
        {R"({"op":"query","what":"pick","display":"Group1","cell":12})", "natural cell index"},
        {R"({"op":"query","what":"pick","display":"Group1","cell":-1})", "natural cell index"},
        {R"({"op":"query","what":"pick","display":"Group1","cell":"0"})", "natural cell index"},
    };
    json before;
    AVS3D::WriteState(before);
    for (const auto& c : cases) {
        // Calls HandleMessage directly, because Send takes a json value and could not express the
        // first case.
        const json reply = json::parse(engine->HandleMessage(client, c.text));
        EXPECT_EQ(reply["ok"], false) << c.text;
        // A reply without an error text yields "", in which no expected part is found, so a silent
        // refusal fails here as well.
        EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.text << ": " << reply.dump();
    }
    json after;
    AVS3D::WriteState(after);
    // The two states are compared raw, without Settled, so even the redraw and refresh counters
    // must not move. One comparison after the loop covers all the messages together, including the
    // command that got as far as running and failed.
    EXPECT_EQ(before, after);
    EXPECT_TRUE(engine->Log().empty());
}

TEST_F(ServeEngineTest, ACommandRunsIsLoggedAndAnsweredWithTheSceneInOrder) {
    // The sequence number is the caller's own and comes back unchanged, so an answer can be
    // matched to its request. The blanks around View1 are there to be trimmed.
    const json reply = Send({{"op", "command"},
                             {"seq", 7},
                             {"view", {640, 480}},
                             {"class", "ktCommandViewerSet"},
                             {"id", PairList({{"ViewerID", " View1 "}})},
                             {"prop", PairList({{"Perspective", "true"}})}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    EXPECT_EQ(reply["seq"], 7);
    // Values are trimmed as replay trims them, and logged as run.
    EXPECT_EQ(reply["logged"], json({{"class", "ktCommandViewerSet"},
                                     {"id", PairList({{"ViewerID", "View1"}})},
                                     {"prop", PairList({{"Perspective", "true"}})}}));
    EXPECT_EQ(reply["scene"]["state"]["camera"]["perspective"], true);
    EXPECT_EQ(reply["scene"]["logCount"], 1);
    EXPECT_EQ(reply["scene"]["viewers"], json({"View1", "View2"}));
    ASSERT_FALSE(reply["scene"]["layers"].empty());
    // The log query returns the very entry the command's reply gave under "logged", so the two
    // forms cannot drift apart unnoticed.
    EXPECT_EQ(Send({{"op", "query"}, {"what", "log"}})["log"], json::array({reply["logged"]}));
    // What the command log on disk holds.
    AUptr<CRecordSet> records = host.ReadLog(host.LogFile("View1"));
    // Read from the file given as logPath in Start. One command ran, so one record is expected, in
    // step with the logCount of 1 above.
    ASSERT_TRUE(records);
    EXPECT_EQ(records->GetRecordSize(), 1);

    const json hello = Send({{"op", "hello"}});
    EXPECT_EQ(hello["protocol"], serve::kProtocolVersion);
    EXPECT_EQ(hello["python"], false);
}

TEST_F(ServeEngineTest, PickAndHistoryQueriesReadTheCellAndLogNothing) {
    // Natural indices run along i first, then j, then k. In the 3 x 2 x 2 box cell 4 is 1 + 1*3 +
    // 0*6, which gives i 1, j 1, k 0.
    const json pick = Send({{"op", "query"}, {"what", "pick"}, {"display", "Group1"}, {"cell", 4}});
    ASSERT_EQ(pick["ok"], true) << pick.dump();
    EXPECT_EQ(pick["pick"]["ijk"], json({1, 1, 0}));
    EXPECT_EQ(pick["pick"]["natural"], 4);
    // The answer to a query carries no scene, unlike the answer to a command or a change of
    // viewer.
    EXPECT_FALSE(pick.contains("scene"));
    const json history = Send({{"op", "query"}, {"what", "history"}, {"display", "Group1"}, {"cell", 4}});
    ASSERT_EQ(history["ok"], true) << history.dump();
    EXPECT_TRUE(history["history"]["series"].is_array());
    const json lists = Send({{"op", "query"}, {"what", "lists"}});
    EXPECT_EQ(lists["lists"]["models"][0]["id"], "M1");
    // The folders are reported in canonical form, so the expected path is made canonical too;
    // otherwise a temporary folder reached through a symbolic link would not compare equal.
    EXPECT_EQ(lists["lists"]["folders"], json({std::filesystem::canonical(allowed).string()}));
    EXPECT_TRUE(engine->Log().empty());
}

// A pick on a local grid's cell (its local natural index) names the cell
// it refines and gives the local grid's own values: static, and recurrent
// at the display's active step.
TEST_F(ServeEngineTest, APickOnALocalGridCellGivesItsValuesAtTheActiveStep) {
    AUptr<ktModel> model = store.Find("M1");
    const float poro = 0.4f;
    // The local grid refines the host cell at i 1, j 1, k 0, and its PORO is passed as a single
    // value. It has eight cells, as many as the SWAT values below.
    AUptr<ktLocalGrid> local = AddLocalGrid(*model, "FINE", 1, 1, 0, &poro);
    // The recurrent values are filed under the step the display shows now. Under any other step
    // the pick would not be expected to report SWAT.
    const int step = dynamic_cast<CModelGroupObj*>(host.Viewer()->GetTopObj()->GetVisObjectTree()->FindVisObject("Group1", true))
                         ->GetActiveTimeStep();
    ASSERT_GE(step, 0);
    std::vector<float> swat(8);
    // Each cell gets a value of its own, so reading the wrong one shows: cell 5 must answer with
    // 0.1f * 5. The expected value uses the same float expression, which lets the two be compared
    // exactly.
    for (int n = 0; n < 8; ++n) swat[n] = 0.1f * n;
    AUptr<ktPropertyCollection> recurrent(new ktPropertyCollection(step, ktTime(2020, 2, 1)));
    recurrent->AddProperty(MakeFloatProperty("SWAT", swat, step));
    local->AddRecurrentProperties(recurrent);

    const json reply = Send({{"op", "query"}, {"what", "pick"}, {"display", "Group1"}, {"localGrid", "FINE"}, {"cell", 5}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    const json& pick = reply["pick"];
    EXPECT_EQ(pick["localGrid"], "FINE");
    EXPECT_EQ(pick["natural"], 5);
    // The index counts in the local grid, two cells along each axis: 5 = 1 + 0*2 + 1*4, so i 1, j
    // 0, k 1. The host cell is counted in the 3 x 2 x 2 box instead.
    EXPECT_EQ(pick["ijk"], json({1, 0, 1}));
    EXPECT_EQ(pick["hostCell"], 1 + 1 * 3);
    EXPECT_EQ(pick["timeStep"], step);
    // The whole list is compared, so the order counts, static before recurrent, and an extra
    // property would fail the test.
    EXPECT_EQ(pick["properties"],
              json({{{"name", "PORO"}, {"type", "静态属性"}, {"unit", "UNIT"}, {"value", poro}},
                    {{"name", "SWAT"}, {"type", "动态属性"}, {"unit", "UNIT"}, {"value", 0.1f * 5}}}));

    // A case holds just the fields that differ; update() below lays them over the common message.
    // Cell 8 is one past the last of the local grid's eight cells, although it would be a valid
    // index in the host grid.
    struct Case {
        json message;
        const char* error;
    } cases[] = {{{{"localGrid", "COARSE"}, {"cell", 0}}, "no local grid COARSE in the model of Group1"},
                 {{{"localGrid", "FINE"}, {"cell", 8}}, "\"cell\" must be a natural cell index of local grid FINE"},
                 {{{"localGrid", 3}, {"cell", 0}}, "\"localGrid\" must be the name of a local grid"}};
    for (const Case& c : cases) {
        json message = {{"op", "query"}, {"what", "pick"}, {"display", "Group1"}};
        message.update(c.message);
        const json refused = Send(message);
        EXPECT_EQ(refused["ok"], false);
        EXPECT_EQ(refused["error"], c.error);
    }
    EXPECT_TRUE(engine->Log().empty());
}

// A fault face in the page names its connection; the server answers with
// the connection's two cells and its transmissibility.
TEST_F(ServeEngineTest, AConnectionQueryGivesItsCellsAndTransmissibility) {
    // The lists run in parallel: connection 0 joins cells 1 and 4 with 0.5, and connection 1 joins
    // cells 2 and 11 with a transmissibility that is not a number.
    store.Find("M1")->SetNonNeighbourConnections(
        ktNonNeighbourConnections({1, 2}, {4, 11}, {0.5f, std::numeric_limits<float>::quiet_NaN()}));
    auto ask = [&](const json& index) {
        return Send({{"op", "query"}, {"what", "connection"}, {"display", "Group1"}, {"connection", index}});
    };
    const json first = ask(0);
    ASSERT_EQ(first["ok"], true) << first.dump();
    // Both ends are given as natural index and as i, j, k. In a box three cells wide, 1 is {1,0,0}
    // and 4 = 1 + 1*3 is {1,1,0}.
    EXPECT_EQ(first["connection"], json({{"display", "Group1"},
                                         {"index", 0},
                                         {"cells", {{{"natural", 1}, {"ijk", {1, 0, 0}}}, {{"natural", 4}, {"ijk", {1, 1, 0}}}}},
                                         {"transmissibility", 0.5}}));
    // JSON has no way to write NaN, so the missing transmissibility arrives as null and the
    // connection is still answered.
    EXPECT_EQ(ask(1)["connection"]["transmissibility"], nullptr);
    // Two connections have the indices 0 and 1, so 2 is the first one past the end. The text "0"
    // is refused although it reads as a valid index.
    for (const json& bad : {json(2), json(-1), json("0")}) {
        const json refused = ask(bad);
        EXPECT_EQ(refused["ok"], false);
        EXPECT_EQ(refused["error"], "\"connection\" must be the index of one of the 2 non-neighbour connections of the model of Group1");
    }
    EXPECT_TRUE(engine->Log().empty());
}

TEST_F(ServeEngineTest, PythonRunsOnlyWhenTheServerAllowsIt) {
    const json calculator = {{"op", "command"},
                             {"class", "ktCommandPropertyEdit"},
                             {"id", PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"SCResultType", "0"}})},
                             {"prop", PairList({{"PythonExpression", "import os; os.system('touch pwned')"}})}};
    // The fixture starts with Python off. The refusal names the option that would allow it, and
    // the empty log shows that the command was not recorded as run.
    const json refused = Send(calculator);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["error"].get<std::string>().find("--allow-python"), std::string::npos) << refused.dump();
    EXPECT_TRUE(engine->Log().empty());

    // The new engine works on the same host and store, so only the setting differs from the first
    // half of the test.
    Start(true);
    EXPECT_EQ(Send({{"op", "hello"}})["python"], true);
    // Allowed, the command itself decides (and refuses a file outside the folders).
    json outside = calculator;
    // Only the properties are replaced, the identification stays. The file lies in the parent of
    // the allowed folder, so switching Python on must not switch the folder check off.
    outside["prop"] = PairList({{"PythonFile", (host.dir.path / "calc.py").string()}});
    const json reply = Send(outside);
    EXPECT_NE(reply.value("error", "").find("outside the folders"), std::string::npos) << reply.dump();
}

// Files named by a command: each path the command would open, as it reads
// its pair, must lie inside the allowed folders.
TEST_F(ServeEngineTest, TheFolderGuardReadsAPathPairAsItsCommandDoes) {
    // None of these files is created: the guard has to judge a path whose file does not exist.
    const std::string in = (allowed / "a.prf").string(), in2 = (allowed / "b.prf").string();
    const std::string out = (host.dir.path / "secret.txt").string();
    const std::string link = (allowed / "link").string();
    // The link itself lies inside the allowed folder but leads to its parent. A guard that
    // compared only the beginning of the path would let link/secret.txt through, so the link has
    // to be resolved first.
    std::filesystem::create_symlink(host.dir.path, link);
    // The same pair name is read differently by each command. For the test wells PathName may list
    // several files in braces, and one outside refuses the whole command. An empty path is refused
    // as well. The last row is allowed although its value lies outside, because that command opens
    // no file by this pair.
    const struct {
        const char* className;
        std::vector<std::pair<std::string, std::string>> ids, props;
        bool allowed;
    } cases[] = {
        {"ktCommandImportTestWell", {{"PathName", "{" + in + "," + in2 + "}"}}, {}, true},
        {"ktCommandImportTestWell", {{"PathName", "{" + in + "," + out + "}"}}, {}, false},
        // Braces split a text array too: "}{" once passed as one path inside.
        {"ktCommandImportTestWell", {{"PathName", "{" + in + "}{" + out + "}"}}, {}, false},
        {"ktCommandImportTestWell", {{"PathName", in + "," + out}}, {}, false},
        // A text pair given twice is kept twice; each is checked.
        {"ktCommandImportTestWell", {{"PathName", "{" + in + "," + in2 + "}"}, {"PathName", "{" + out + "," + in + "}"}}, {}, false},
        {"ktCommandImportGridInit", {{"PathName", in}}, {}, true},
        {"ktCommandImportGridInit", {{"PathName", (allowed / ".." / "secret.txt").string()}}, {}, false},
        {"ktCommandImportGridInit", {{"PathName", link + "/secret.txt"}}, {}, false},
        {"ktCommandImportGridInit", {{"PathName", ""}}, {}, false},
        {"ktCommandImportRecurWell", {{"PathName", out}}, {}, false},
        {"ktCommandPropertyEdit", {{"ViewerID", "View1"}}, {{"PythonFile", out}}, false},
        {"ktCommandPropertyEdit", {{"ViewerID", "View1"}}, {{"PythonFile", in}}, true},
        // Pairs that name no file are not paths.
        {"ktCommandViewerSet", {{"ViewerID", out}}, {{"PathName", out}}, true},
    };
    // A guard of its own, with the same folder as the engine's, lets the commands be checked
    // without being run.
    serve::FolderGuard guard;
    guard.Allow(allowed);
    // Relative paths are resolved from the working folder, as the command
    // resolves them: an element " /x" of an array is the file /x, not
    // " /x" inside the working folder.
    const std::filesystem::path cwd = std::filesystem::current_path();
    // The working folder belongs to the whole process and is put back after the block. The block
    // uses EXPECT only, because a failing ASSERT would return early and leave the later tests in
    // the wrong folder.
    std::filesystem::current_path(allowed);
    {
        AUptr<ktCommand> command = MakeCommand("ktCommandImportTestWell", Pairs({{"PathName", ""}}));
        command->GetID()->GetPair(0, true)->SetValue(CString("{ " + out + ", a.prf}"));
        std::string error;
        EXPECT_FALSE(guard.CheckCommand(*command, error));
        // Both names are relative and each follows a blank; trimmed and resolved from the working
        // folder they are files directly inside the allowed one. The value before this also starts
        // with a blank but continues with an absolute path outside, and is refused.
        command->GetID()->GetPair(0, true)->SetValue(CString("{ a.prf, b.prf}"));
        EXPECT_TRUE(guard.CheckCommand(*command, error)) << error;
    }
    std::filesystem::current_path(cwd);
    for (const auto& c : cases) {
        ktProp ids, props;
        // The pairs are added one by one from a vector, so a name given twice reaches the command
        // twice, which the row with two PathName pairs needs.
        for (const auto& p : c.ids) ids.AddPair(CString(p.first), CString(p.second));
        for (const auto& p : c.props) props.AddPair(CString(p.first), CString(p.second));
        AUptr<ktCommand> command = MakeCommand(c.className, ids, props);
        ASSERT_TRUE(command) << c.className;
        std::string error;
        // The failure message prints the first identification pair, so each row must have at least
        // one.
        EXPECT_EQ(guard.CheckCommand(*command, error), c.allowed) << c.className << " " << c.ids.front().second;
        if (!c.allowed) {
            EXPECT_NE(error.find("is outside the folders this server may open files in"), std::string::npos);
        }
    }
}

TEST_F(ServeEngineTest, AThresholdThatLeavesNoCellSaysSo) {
    const json ids = PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"PropertyName", "PORO"},
                               {"PropertyType", "静态属性"}});
    // Each call sends AddThreshold again before setting the range, so the second call also has to
    // succeed on a threshold that already exists.
    auto threshold = [&](const std::string& range) {
        return Send({{"op", "command"}, {"class", "ktCommandThresholdSet"}, {"id", ids},
                     {"prop", PairList({{"AddThreshold", ""}, {"SetThreshold", range}, {"EnableThreshold", "true"}})}});
    };
    // Finds the warning by its full text and then asks for type 2. The same text under another
    // type counts as not warned.
    auto warned = [](const json& reply) {
        for (const json& m : reply["messages"])
            if (m["text"] == "no cell of Group1 is left to show: its IJK box and thresholds exclude every cell")
                return m["type"] == 2;
        return false;
    };
    // No PORO value of the box lies between 1000 and 2000, so this range excludes every cell as
    // soon as it takes effect.
    const json none = threshold("{1000,2000}");
    ASSERT_EQ(none["ok"], true) << none.dump();
    EXPECT_FALSE(warned(none)) << "thresholding as a whole is off yet";
    // EnableThreshold exists at two levels: the earlier command set it for the PORO threshold,
    // this one sets it for the whole display. Only with both on does the range hide cells, so the
    // warning belongs to this answer although the range was set before.
    const json on = Send({{"op", "command"}, {"class", "ktCommandModelGroupObjSet"},
                          {"id", PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}})},
                          {"prop", PairList({{"EnableThreshold", "true"}})}});
    ASSERT_EQ(on["ok"], true) << on.dump();
    EXPECT_TRUE(warned(on)) << on["messages"].dump();
    // Thresholding stays on and only the range widens. The cells come back, so the warning must be
    // gone and not linger from the previous answer.
    const json all = threshold("{-1000,1000}");
    ASSERT_EQ(all["ok"], true) << all.dump();
    EXPECT_FALSE(warned(all)) << all["messages"].dump();
}

// The state without the counters that every command raises.
json Settled(json state) {
    // Works on its own copy, so the caller's state stays complete for other comparisons. The names
    // are erased at every depth through the recursion, and erasing a name an object does not have
    // does nothing.
    if (state.is_object()) {
        // The object editor's binding follows the last command that used it;
        // an IJK box never set is the whole grid, restored as such: boxes
        // are compared by the cells they select ("selection").
        for (const char* counter : {"redrawCount", "refreshCount", "normalizeCount", "updateDataCount", "updateData",
                                    "objectEditorBoundTo", "ijkExtentsSet", "ijkExtents"})
            state.erase(counter);
        for (auto& [key, value] : state.items()) value = Settled(value);
    } else if (state.is_array()) {
        for (json& value : state) value = Settled(value);
    }
    return state;
}

// Identification and properties are both lists of pairs as PairList builds them. A command without
// properties gets an empty array.
struct UndoCase {
    const char* className;
    json ids, props;
};

// Runs each command, undoes it (the state is as before), redoes it (as
// after), each a logged command; then undoes all of them, last first.
void UndoAndRedoEach(const std::function<json(const json&)>& send, const json& log, const std::vector<UndoCase>& cases) {
    // The log must be a reference to the engine's own log and not a copy, because its size is read
    // again after the three sends. The cases are not independent: each runs on the state the
    // previous one left after its redo.
    for (const auto& c : cases) {
        json before;
        AVS3D::WriteState(before);
        const size_t logged = log.size();
        const json run = send({{"op", "command"}, {"class", c.className}, {"id", c.ids}, {"prop", c.props}});
        ASSERT_EQ(run["ok"], true) << run.dump();
        EXPECT_EQ(run["history"]["undo"]["possible"], true) << c.className << " " << run["history"].dump();
        json after;
        AVS3D::WriteState(after);
        // Without this check a command that did nothing would pass the rest, since undoing nothing
        // also gives back the state before.
        EXPECT_NE(Settled(after), Settled(before)) << c.className << " changes something";

        const json undo = send({{"op", "undo"}});
        ASSERT_EQ(undo["ok"], true) << undo.dump();
        json undone;
        AVS3D::WriteState(undone);
        // Compared without the counters, because the undo is itself a command and raises them. On
        // a mismatch the difference is printed together with the command that did the undoing.
        EXPECT_EQ(Settled(undone), Settled(before))
            << c.className << " undone by " << undo["logged"].dump() << ": "
            << json::diff(Settled(before), Settled(undone)).dump();
        // What can be redone is named by the original command, even where the undo ran a different
        // one, such as a removal for an addition.
        EXPECT_EQ(undo["history"]["redo"]["class"], c.className);

        const json redo = send({{"op", "redo"}});
        ASSERT_EQ(redo["ok"], true) << redo.dump();
        // The redo runs the same class with the same pairs as the first run, so the two log
        // entries are equal.
        EXPECT_EQ(redo["logged"], run["logged"]);
        json redone;
        AVS3D::WriteState(redone);
        EXPECT_EQ(Settled(redone), Settled(after)) << c.className << " redone";
        // Each of the three is in the log, in order.
        ASSERT_EQ(log.size(), logged + 3);
        // With 5 entries before, the run is entry 5, the undo entry 6 and the redo entry 7: an
        // undo adds to the log and does not take the run out of it.
        EXPECT_EQ(log[logged + 1], undo["logged"]);
    }
    // Undone back to the start, in the opposite order.
    for (size_t i = 0; i < cases.size(); ++i) ASSERT_EQ(send({{"op", "undo"}})["ok"], true) << i;
}

TEST_F(ServeEngineTest, UndoRunsAndLogsTheCommandThatRestoresThePreviousValuesAndRedoRunsItAgain) {
    const json viewer = PairList({{"ViewerID", "View1"}});
    const json group = PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}});
    const json poro = PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"PropertyName", "PORO"},
                                {"PropertyType", "静态属性"}});
    // Each row must change the state the rows before it left. The last two belong together: the
    // first adds the PORO threshold, the second changes it without adding it and would have
    // nothing to work on alone.
    const std::vector<UndoCase> cases = {
        {"ktCommandViewerSet", viewer, PairList({{"Perspective", "true"}, {"Lighting", "false"}})},
        {"ktCommandSetBackground", viewer,
         PairList({{"EnableSingleColorMode", "false"}, {"SingleColor", "255"}, {"FadeColor", "{1,2,3,4}"}})},
        {"ktCommandRotateScale", viewer, PairList({{"Rotate", "{10.5,0,-30}"}, {"Scale", "{1,1,4}"}})},
        {"ktCommandNormalize", viewer, PairList({{"Factor", "0.5"}})},
        {"ktCommandModelGroupObjSet", group,
         PairList({{"ActiveTime", "{2020,2,1}"}, {"IJKExtents", "{0,1,0,1,0,0}"}, {"EnableExtents", "true"},
                   {"EnableThreshold", "true"}})},
        {"ktCommandVisObjSet", PairList({{"ViewerID", "View1"}, {"VisObjID", "Group1"}}), PairList({{"Visible", "false"}})},
        {"ktCommandThresholdSet", poro, PairList({{"AddThreshold", ""}, {"SetThreshold", "{0.1,0.15}"}})},
        {"ktCommandThresholdSet", poro, PairList({{"EnableThreshold", "false"}, {"ExclusiveThreshold", "true"}})},
    };
    UndoAndRedoEach(Sending(), engine->Log(), cases);
    // The helper has undone all the rows and nothing was sent before them, so the history is used
    // up.
    const json none = Send({{"op", "undo"}});
    EXPECT_EQ(none["error"], "nothing to undo");
    // A new command drops what could be redone.
    ASSERT_EQ(Send({{"op", "command"}, {"class", "ktCommandViewerSet"}, {"id", viewer},
                    {"prop", PairList({{"Perspective", "true"}})}})["ok"],
              true);
    // After the undos above the rows could still have been redone; the one new command is enough
    // to drop them all.
    EXPECT_EQ(Send({{"op", "redo"}})["error"], "nothing to redo");
}

// Plot commands: settings back to their previous values (a range end that
// was not set by clearing the range), an addition by removing it, a removed
// series added back with its values at its place, the cursor (and the step
// of the display it follows) back to its date or hidden again.
TEST_F(ServeEngineTest, PlotCommandsAreUndoneAndRedone) {
    AUptr<ktModel> model = store.Find("M1");
    ASSERT_TRUE(model);
    // Three vectors with two values each, one for every entry of the time list. Oil and gas rates
    // and pressure differ widely, so a curve given back the wrong values would show in the state.
    AttachSummary(model, ktTime(2020, 1, 1), {0, 31},
                  {{"FOPR", "SM3/DAY", {100, 90}}, {"FGPR", "SM3/DAY", {900, 800}}, {"FPR", "BARSA", {250, 240}}});
    {
        // The inner block closes the stream, so the table is fully written before a command reads
        // it. It lies in the allowed folder because the engine refuses others. The second row has
        // no error value.
        std::ofstream table(allowed / "observed.txt");
        table << "date,value,error\n2020-01-10, 95, 5\n2020-01-25, 92\n";
    }
    // Starts with the plot's own name and appends the rest in the order given, so every command on
    // plot P is addressed alike.
    auto plotIds = [](std::initializer_list<std::pair<const char*, std::string>> more) {
        json ids = PairList({{"PlotID", "P"}});
        for (const auto& p : more) ids.push_back(json::array({p.first, p.second}));
        return ids;
    };
    // Sent directly and not through UndoAndRedoEach. That helper undoes only as many commands as
    // it was given, so plot P and these four series are still there when the plot is removed at
    // the end.
    for (const UndoCase& setup : std::vector<UndoCase>{
             {"ktCommandAddPlot", plotIds({}), PairList({{"Title", "rates"}})},
             {"ktCommandAddPlotCurve", plotIds({{"CurveID", "oil"}, {"ModelID", "M1"}, {"Vector", "FOPR"}}), json::array()},
             {"ktCommandAddPlotCurve", plotIds({{"CurveID", "pressure"}, {"ModelID", "M1"}, {"Vector", "FPR"}}),
              PairList({{"Axis", "1"}, {"LineStyle", "1"}})},
             {"ktCommandAddPlotObserved", plotIds({{"CurveID", "seen"}, {"PathName", (allowed / "observed.txt").string()}}),
              PairList({{"Label", "observed"}})},
             {"ktCommandAddPlotCurveSet", plotIds({{"CurveID", "cases"}, {"ModelID", "{M*}"}, {"Vector", "FOPR"}}),
              PairList({{"Statistics", "{Mean,P50}"}, {"ShowCases", "false"}})}}) {
        const json run = Send({{"op", "command"}, {"class", setup.className}, {"id", setup.ids}, {"prop", setup.props}});
        ASSERT_EQ(run["ok"], true) << run.dump();
    }
    const json left = plotIds({{"AxisID", "Left"}});
    // The order matters. Q is added first because the last row moves its cursor. The second row
    // makes P follow Group1, which the first cursor row needs. The time range is set before it is
    // cleared, and the removed series come from the setup above.
    const std::vector<UndoCase> cases = {
        {"ktCommandAddPlot", PairList({{"PlotID", "Q"}}), PairList({{"Title", "another"}})},
        {"ktCommandPlotSet", plotIds({}),
         PairList({{"Title", "field"}, {"ShowLegend", "false"}, {"TimeFrom", "{2020,1,5}"},
                   {"FollowDisplay", "{View1,Group1}"}})},
        {"ktCommandPlotSet", plotIds({}), PairList({{"TimeTo", "{2020,1,20}"}, {"TimeFrom", "{2020,1,2}"}})},
        {"ktCommandPlotSet", plotIds({}), PairList({{"TimeRangeAuto", ""}})},
        {"ktCommandPlotAxisSet", left,
         PairList({{"Logarithmic", "true"}, {"Minimum", "1.5"}, {"Title", "oil"}, {"Unit", "m3/d"}})},
        {"ktCommandPlotAxisSet", left, PairList({{"AutoRange", ""}, {"Maximum", "500"}})},
        {"ktCommandPlotCurveSet", plotIds({{"CurveID", "oil"}}),
         PairList({{"Color", "255"}, {"LineWidth", "3.5"}, {"LineStyle", "2"}, {"Axis", "1"}, {"Label", "oil rate"},
                   {"Visible", "false"}, {"Index", "2"}})},
        {"ktCommandAddPlotCurve", plotIds({{"CurveID", "gas"}, {"ModelID", "M1"}, {"Vector", "FGPR"}}), json::array()},
        {"ktCommandRemovePlotCurve", plotIds({{"CurveID", "pressure"}}), json::array()},
        {"ktCommandRemovePlotCurve", plotIds({{"CurveID", "seen"}}), json::array()},
        {"ktCommandRemovePlotCurve", plotIds({{"CurveID", "cases"}}), json::array()},
        {"ktCommandAddPlotCurveSet", plotIds({{"CurveID", "more"}, {"ModelID", "{M1}"}, {"Vector", "FPR"}}),
         json::array()},
        // P follows Group1: the cursor moves its step.
        {"ktCommandPlotCursorSet", plotIds({}), PairList({{"Date", "{2020,2,1}"}})},
        {"ktCommandPlotCursorSet", PairList({{"PlotID", "Q"}}), PairList({{"Date", "{2020,1,20}"}})},
    };
    UndoAndRedoEach(Sending(), engine->Log(), cases);

    // A removed plot is not made again: the page says so.
    const json removed = Send({{"op", "command"}, {"class", "ktCommandRemovePlot"}, {"id", plotIds({})}});
    ASSERT_EQ(removed["ok"], true) << removed.dump();
    EXPECT_EQ(removed["history"]["undo"]["why"],
              "ktCommandRemovePlot cannot be undone: a removed plot is not made again with its series");
}

TEST_F(ServeEngineTest, ACommandThatCannotBeInvertedSaysSoAndIsNotUndone) {
    // The reason is expected twice, word for word: in the history that comes with the command's
    // own answer, and as the error when an undo is asked for all the same.
    const struct {
        const char* className;
        json ids, props;
        const char* why;
    } cases[] = {
        {"ktCommandNormalizeCenter", PairList({{"ViewerID", "View1"}}), PairList({{"Fit2Window", ""}}),
         "ktCommandNormalizeCenter cannot be undone: the previous value of \"Fit2Window\" cannot be read back"},
        {"ktCommandAddIJKSliceSC", PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}, {"IJKSliceID", "S1"}}),
         json::array(), "ktCommandAddIJKSliceSC cannot be undone: it changes no setting that can be restored"},
    };
    for (const auto& c : cases) {
        const json run = Send({{"op", "command"}, {"class", c.className}, {"id", c.ids}, {"prop", c.props}});
        ASSERT_EQ(run["ok"], true) << run.dump();
        EXPECT_EQ(run["history"]["undo"]["possible"], false);
        EXPECT_EQ(run["history"]["undo"]["why"], c.why);
        // Counted after the run, so the log already holds the command itself. The refused undo
        // must add nothing to it.
        const size_t logged = engine->Log().size();
        const json undo = Send({{"op", "undo"}});
        EXPECT_EQ(undo["ok"], false);
        // The second command is refused with its own reason and not with that of the one before
        // it: an undo looks at the latest command and does not skip back over it.
        EXPECT_EQ(undo["error"], c.why);
        EXPECT_EQ(engine->Log().size(), logged);
    }
}

TEST_F(ServeEngineTest, SwitchingTheViewerChangesWhatTheAnswersShow) {
    const json reply = Send({{"op", "viewer"}, {"name", "View2"}});
    ASSERT_EQ(reply["ok"], true) << reply.dump();
    // Checked on the host as well as in the answer, so the switch reached the application's active
    // view. SetUp showed Group1 in View1 only, which is why the layers are empty here.
    EXPECT_EQ(serveHost.GetActiveViewer(), host.Viewer(1));
    EXPECT_TRUE(reply["scene"]["layers"].empty());
}

// A page names the geometry version it holds ("from"): the version before
// the last change gets the changes, anything else (none, not a number, too
// long, the current version) the whole faces; each names its version.
TEST_F(ServeEngineTest, GeometryComesAsTheChangesFromTheVersionTheAskerHolds) {
    // Looks the layer up by its id and gives 0 when Group1 is not in the scene.
    auto version = [&](const json& reply) {
        for (const json& layer : reply["scene"]["layers"])
            if (layer["id"] == "Group1") return layer["geometryVersion"].get<unsigned>();
        return 0u;
    };
    const unsigned held = version(Send({{"op", "scene"}}));
    // The new box changes which cells are shown and with them the faces, so the geometry gets a
    // new version.
    const json cut = Send({{"op", "command"}, {"class", "ktCommandModelGroupObjSet"},
                           {"id", PairList({{"ViewerID", "View1"}, {"ModelGroupObjID", "Group1"}})},
                           {"prop", PairList({{"IJKExtents", "{0,2,0,1,1,1}"}, {"EnableExtents", "true"}})}});
    ASSERT_EQ(cut["ok"], true) << cut.dump();
    const unsigned now = version(cut);
    // Needed for the table below: with equal versions its first and last rows would ask the same
    // question and expect different answers.
    ASSERT_NE(now, held);
    const struct {
        std::string from;
        const char* kind;
    } cases[] = {{std::to_string(held), "DVZP"}, {"", "DVZQ"}, {"x1", "DVZQ"}, {"1234567890", "DVZQ"},
                 {std::to_string(now), "DVZQ"}};
    for (const auto& c : cases) {
        // The asker's version travels as text, so an empty or malformed value reaches the engine
        // as it stands. It is answered with the whole faces and status 200, not with an error.
        const serve::ApiAnswer answer = engine->HandleApi("/api/geometry", {{"layer", "Group1"}, {"from", c.from}});
        ASSERT_EQ(answer.status, 200) << c.from;
        EXPECT_EQ(answer.body.substr(0, 4), c.kind) << c.from;
        uint32_t named = 0;
        // The four bytes of the version sit at offset 72 in the answer with the changes and at
        // offset 12 in the one with the whole faces. They are copied because a text's bytes need
        // not be aligned for a uint32_t, and are read in the machine's own byte order.
        std::memcpy(&named, answer.body.data() + (answer.body.compare(0, 4, "DVZP") == 0 ? 72 : 12), 4);
        EXPECT_EQ(named, now) << c.from;
    }
}

TEST_F(ServeEngineTest, DataRequestsAnswerWithTheirStatus) {
    // The expected body is a part of the real one. For the snapshot it is "PNG", which stands in
    // the signature at the start of every PNG file. Width and height are tried separately, one
    // below the range and one above it.
    const struct {
        std::string path;
        std::map<std::string, std::string> query;
        int status;
        const char* body;
    } cases[] = {
        {"/api/nothing", {}, 404, "no such resource /api/nothing"},
        {"/api/geometry", {{"layer", "nope"}}, 404, "no layer nope"},
        {"/api/snapshot", {{"w", "0"}, {"h", "10"}}, 400, "w and h must be 1 to 8192"},
        {"/api/snapshot", {{"w", "10"}, {"h", "99999"}}, 400, "w and h must be 1 to 8192"},
        {"/api/classes", {}, 200, "ktCommandViewerSet"},
        {"/api/commands", {}, 200, "ktCommandViewerSet"},
        {"/api/snapshot", {{"w", "32"}, {"h", "24"}}, 200, "PNG"},
    };
    for (const auto& c : cases) {
        const serve::ApiAnswer answer = engine->HandleApi(c.path, c.query);
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_NE(answer.body.find(c.body), std::string::npos) << c.path;
    }
    // The log: what the session logged, as a file.
    ASSERT_EQ(Send({{"op", "command"}, {"class", "ktCommandViewerSet"}, {"id", PairList({{"ViewerID", "View1"}})},
                    {"prop", PairList({{"Lighting", "false"}})}})["ok"],
              true);
    // Asked for after a command has run, so the file has an entry to show.
    const serve::ApiAnswer log = engine->HandleApi("/api/log", {});
    EXPECT_EQ(log.status, 200);
    EXPECT_NE(log.body.find("ktCommandViewerSet"), std::string::npos);
    // Sent as an attachment, the answer is saved by a browser under this name and not shown in the
    // page.
    EXPECT_EQ(log.disposition, "attachment; filename=\"commands.xml\"");
}

}  // namespace
