// The sample's command file played as a whole on a headless host: every
// registered command is in it and runs, the settings reach the scene and the
// model store, and replaying the command log that the playback wrote gives
// the same state on a fresh host.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "StoreState.h"
#include "TestHost.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace {

using json = nlohmann::json;

// A record as text: the class name, then "field=value" for every field.
using Records = std::vector<std::vector<std::string>>;

Records ReadRecords(const std::string& file) {
    Records records;
    CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, CString(file));
    if (!adapter.UseTable(CXMLAdapter::TABLE_COMMAND)) return records;
    AUptr<CRecordSet> set = adapter.Query("", "");
    if (set.IsEmpty()) return records;
    for (int r = 0; r < set->GetRecordSize(); ++r) {
        AUptr<CRecord> record = set->GetRecord(r);
        std::vector<std::string> fields;
        for (int f = 0; f < record->GetFieldColums(); ++f)
            fields.push_back(record->GetFieldName(f).str() + "=" + record->GetFieldValue(f).str());
        records.push_back(fields);
    }
    return records;
}

std::set<std::string> ClassNames(const Records& records) {
    std::set<std::string> names;
    for (const auto& fields : records)
        if (!fields.empty() && fields[0].rfind("commandname=", 0) == 0) names.insert(fields[0].substr(12));
    return names;
}

struct Playback {
    bool played = false;
    std::vector<std::string> errors;
    json state;      // the scene, with the model store under "modelStore"
    Records logged;  // what the playback appended to the viewer's command log
};

// Plays `file` on a fresh host with its own model store, keeps the command
// log it wrote as `keepLog` and lets `inspect` look at the store before the
// host goes.
Playback Play(const std::string& file, const std::string& keepLog,
              const std::function<void(ktModelManager&)>& inspect = nullptr) {
    Playback result;
    ktModelManager store;
    TestHost host({kSampleViewerID}, &store);
    result.played = AfxPlayCommandFile(CString(file));
    result.errors = host.loger->Errors();
    AVS3D::WriteState(result.state);
    WriteStoreState(store, result.state["modelStore"]);
    result.logged = ReadRecords(host.LogFile(kSampleViewerID));
    std::filesystem::copy_file(host.LogFile(kSampleViewerID), keepLog,
                               std::filesystem::copy_options::overwrite_existing);
    if (inspect) inspect(store);
    return result;
}

// The state with what may legitimately differ between two playbacks
// removed: the date of a static property collection is the day of the
// import (the grid import dates it with today), so two playbacks on either
// side of midnight differ there.
json Comparable(json state) {
    for (json& model : state["modelStore"]["models"])
        for (json& manager : model["propertyManagers"])
            for (json& collection : manager["collections"])
                if (collection["timeStep"] == -1) collection.erase("time");
    return state;
}

const json* Child(const json& object, const std::string& name) {
    for (const json& child : object["children"])
        if (child["name"] == name) return &child;
    return nullptr;
}

std::vector<std::string> ChildNames(const json& object) {
    std::vector<std::string> names;
    for (const json& child : object["children"]) names.push_back(child["name"]);
    return names;
}

SampleOptions SmallSample() { return SampleOptions().Cells(8, 6, 3).Steps(4).Wells(4).Seed(7); }

// The cells of the IJK box the session sets: the interior without the
// outer ring of columns, every layer.
bool InInteriorBox(const ktGrid& grid, const SampleOptions& o, int position) {
    const int n = grid.GetCellNaturalIndex(position);
    const int i = grid.GetCellNaturalIIndex(n), j = grid.GetCellNaturalJIndex(n);
    return i >= 1 && i <= o.nx - 2 && j >= 1 && j <= o.ny - 2;
}

const float* FloatsOf(const AUptr<ktProperty>& property) { return property->GetData().as<float>(); }

}  // namespace

TEST(SampleReplay, EveryCommandRunsAndTheLogReplaysToTheSameState) {
    TempDir dir;
    const SampleOptions options = SmallSample();
    std::string error;
    ASSERT_TRUE(WriteSample(dir.File("data"), options, error)) << error;
    const SampleFiles files = GetSampleFiles(dir.File("data"));
    const Records commands = ReadRecords(files.commandFile);
    ASSERT_FALSE(commands.empty());

    // Every registered command class is used by the file.
    const CStringArray registered = ktCommand::GetRegisteredClassNames();
    ASSERT_GT(registered.GetSize(), 0);
    const std::set<std::string> used = ClassNames(commands);
    for (int c = 0; c < registered.GetSize(); ++c) EXPECT_TRUE(used.count(registered[c].str())) << registered[c].str();

    // The calculated properties, cell by cell: only the IJK selection (the
    // interior box) is assigned, the other cells keep the zero they were
    // created with.
    int inBox = 0;
    auto inspect = [&](ktModelManager& store) {
        AUptr<ktModel> model = store.Find(kSampleModelID);
        ASSERT_TRUE(model);
        const ktGrid& grid = *model->GetGrid();
        AUptr<ktPropertyManager> manager = model->FindPropertyManager(kSamplePropManagerID);
        AUptr<ktPropertyCollection> statics = manager->GetInitPropertyCollection();
        const float* poro = FloatsOf(statics->FindProperty("PORO"));
        const float* ntg = FloatsOf(statics->FindProperty("NTG"));
        const float* phinet = FloatsOf(statics->FindProperty("PHINET"));
        for (int p = 0; p < grid.GetCells(); ++p) {
            const bool box = InInteriorBox(grid, options, p);
            inBox += box;
            ASSERT_FLOAT_EQ(phinet[p], box ? poro[p] * ntg[p] : 0.0f) << p;
        }
        CArray<int> steps;
        ASSERT_EQ(manager->GetTotalTimeSteps(steps), options.steps);
        for (int step : steps) {
            AUptr<ktPropertyCollection> collection = manager->GetRecurPropertyCollection(step);
            const float* soil = FloatsOf(collection->FindProperty("SOIL"));
            const float* movable = FloatsOf(collection->FindProperty("MOVOIL"));
            for (int p = 0; p < grid.GetCells(); ++p)
                ASSERT_NEAR(movable[p], InInteriorBox(grid, options, p) ? std::max(soil[p] - 0.25f, 0.0f) : 0.0f,
                            1e-6)
                    << step << " " << p;
        }
    };
    const std::string firstLog = dir.File("first-log.xml");
    const Playback first = Play(files.commandFile, firstLog, inspect);
    ASSERT_TRUE(first.played);
    EXPECT_EQ(first.errors, std::vector<std::string>{});
    // Each command ran: the log holds every record of the file, in order,
    // with all of its pairs.
    EXPECT_EQ(first.logged, commands);
    EXPECT_GT(inBox, 0);

    // The log replayed on a fresh host and store: the same state, and the
    // same log again.
    const Playback second = Play(firstLog, dir.File("second-log.xml"));
    ASSERT_TRUE(second.played);
    EXPECT_EQ(second.errors, std::vector<std::string>{});
    EXPECT_EQ(second.logged, first.logged);
    EXPECT_EQ(Comparable(second.state), Comparable(first.state));

    // The settings of the session, read back from the state by value.
    const json& viewer = first.state["viewers"][0];
    EXPECT_EQ(viewer["frozen"], false);
    EXPECT_EQ(viewer["transformEditor"]["mode"], 0);
    EXPECT_EQ(viewer["transformEditor"]["actions"], json::array({3, 2, 1}));
    EXPECT_EQ(viewer["lights"][0]["type"], 3);
    EXPECT_EQ(viewer["camera"]["perspective"], true);
    EXPECT_EQ(viewer["camera"]["autoNormalize"], true);
    EXPECT_FLOAT_EQ(viewer["camera"]["normalizeFactor"].get<float>(), 0.8f);
    EXPECT_EQ(viewer["rotateScaleEditor"]["rotation"], json::array({-60.0, 0.0, 30.0}));
    EXPECT_EQ(viewer["topObject"]["scale"], json::array({1.0, 1.0, 5.0}));
    EXPECT_EQ(viewer["topObject"]["fadeColors"], json::array({0x1E2A44, 0x1E2A44, 0x6F7F99, 0x6F7F99}));
    EXPECT_EQ(viewer["topObject"]["singleColor"], 0x101820);
    EXPECT_EQ(first.state["detachedObjects"], 0);

    // Only the sample's display is left: the comparison model went with
    // its display, the preview isosurface was deleted.
    const json& tree = viewer["topObject"]["objectTree"];
    ASSERT_EQ(ChildNames(tree), std::vector<std::string>{kSampleModelID});
    const json& display = tree["children"][0];
    EXPECT_EQ(ChildNames(display),
              (std::vector<std::string>{"SAMPLE_WELLS", "IJK_SLICES", "SOIL_ISO", "SOIL_VOL", "WELL_SECTION",
                                        "FAULT_FACES", "SAMPLE_Legend", "SAMPLE_Title", "SAMPLE_Axis3D"}));
    ASSERT_EQ(first.state["modelStore"]["models"].size(), 1u);

    // The display: box, thresholds (the SWAT one removed again), the last
    // step, the active property and the palette.
    const json& settings = display["settings"];
    EXPECT_EQ(settings["ijkExtents"], json::array({1, 6, 1, 4, 0, 2}));
    EXPECT_EQ(settings["extentsEnabled"], true);
    EXPECT_EQ(settings["selection"]["ijkSelection"], inBox);
    EXPECT_EQ(settings["threshold"]["enabled"], true);
    ASSERT_EQ(settings["threshold"]["thresholds"].size(), 1u);
    const json& threshold = settings["threshold"]["thresholds"][0];
    EXPECT_EQ(threshold["name"], "PORO");
    EXPECT_FLOAT_EQ(threshold["range"][0].get<float>(), 0.1f);
    EXPECT_FLOAT_EQ(threshold["range"][1].get<float>(), 0.35f);
    EXPECT_EQ(settings["timeAnimation"]["activeIndex"], options.steps - 1);
    EXPECT_EQ(settings["timeAnimation"]["activeTime"], "2010/10/01");
    EXPECT_EQ(settings["timeAnimation"]["delay"], 500);
    EXPECT_EQ(settings["timeAnimation"]["cycle"], true);
    EXPECT_EQ(settings["activeProperty"]["name"], "SOIL");
    EXPECT_EQ(settings["activeProperty"]["found"], true);
    EXPECT_EQ(display["palette"]["name"], "SOIL_COLOURS");
    EXPECT_EQ(display["palette"]["controlPoints"].size(), 5u);
    EXPECT_EQ(display["palette"]["controlPoints"][4]["color"], json::array({150, 60, 20, 255, 150, 60, 20, 255}));

    // Wells: display settings, conditions, profiles, labels.
    const json& wells = (*Child(display, "SAMPLE_WELLS"))["settings"];
    EXPECT_EQ(wells["display"]["heightFactor"], 1.5);
    EXPECT_EQ(wells["display"]["levelOfDetails"], 3);
    EXPECT_FLOAT_EQ(wells["display"]["testProfileSurfOpacity"].get<float>(), 0.75f);
    EXPECT_EQ(wells["selection"]["wellType"], json::array({1, 2, 3}));
    EXPECT_EQ(wells["selection"]["wellNamePatterns"], json::array({"P*", "I*"}));
    EXPECT_EQ(wells["profile"]["produceDivide"], json::array({"COPR"}));
    EXPECT_EQ(wells["profile"]["injectorTestPerfName"], "相对吸水量");
    EXPECT_EQ(wells["profile"]["testDateDelta"], 31.0);
    ASSERT_EQ(wells["wells"].size(), static_cast<size_t>(options.wells));
    std::map<std::string, std::string> labels;
    for (const json& well : wells["wells"]) {
        EXPECT_EQ(well["shown"], true) << well["name"];
        labels[well["name"]] = well["label"];
    }
    EXPECT_EQ(labels, (std::map<std::string, std::string>{
                          {"P01", "Crest-1"}, {"P02", "OP-02"}, {"P03", "OP-03"}, {"I01", "Flank-1"}}));

    // Slices, iso objects, section, legend, title and axes.
    const json& slice = *Child(display, "IJK_SLICES");
    EXPECT_EQ(slice["settings"]["slices"], json::array({{4}, {3}, {0}}));
    EXPECT_EQ(slice["settings"]["slicesEnabled"], json::array({true, true, false}));
    EXPECT_EQ(slice["settings"]["usingNodeData"], true);
    EXPECT_FLOAT_EQ(slice["children"][0]["style"]["opacity"].get<float>(), 0.7f);
    EXPECT_EQ(slice["children"][1]["style"]["lineWidth"], 2);
    EXPECT_EQ(slice["children"][1]["style"]["color"], 0x202020);
    EXPECT_EQ((*Child(display, "SOIL_ISO"))["settings"]["isoLevel"], 0.5);
    EXPECT_FLOAT_EQ((*Child(display, "SOIL_VOL"))["settings"]["isoLevels"][0].get<float>(), 0.6f);
    EXPECT_EQ((*Child(display, "SOIL_VOL"))["visible"], false);
    EXPECT_EQ((*Child(display, "WELL_SECTION"))["settings"]["thickness"], 50.0);
    EXPECT_GE((*Child(display, "WELL_SECTION"))["settings"]["rLine"].size(), 2u);
    const json& legend = (*Child(display, "SAMPLE_Legend"))["settings"];
    EXPECT_FLOAT_EQ(legend["position"][0][0].get<float>(), 0.81f);
    EXPECT_EQ(legend["font"]["size"], 11);
    EXPECT_EQ((*Child(display, "SAMPLE_Title"))["settings"]["font"]["style"], 1);
    EXPECT_EQ((*Child(display, "SAMPLE_Title"))["settings"]["font"]["dropShadow"], true);
    EXPECT_EQ((*Child(display, "SAMPLE_Axis3D"))["settings"]["font"]["color"], 0xD0D0D0);

    // The store: nicknames of both nickname commands.
    const json& manager = first.state["modelStore"]["models"][0]["wellManagers"][0];
    EXPECT_EQ(manager["nickNames"]["P02"], "OP-02");
    EXPECT_EQ(manager["nickNames"]["P01"], "Crest-1");
}

// What the generator leaves out for small or odd data still replays.
TEST(SampleReplay, OddSamplesReplayWithoutErrors) {
    const SampleOptions cases[] = {
        {6, 5, 2, 0, 0, 3},  // static data only: no wells, porosity shown
        {6, 5, 2, 3, 0, 4},  // steps without wells
        {1, 1, 1, 1, 1, 5},  // one cell, one producer
        {5, 4, 3, 2, 2, 6},  // a producer and an injector
    };
    int n = 0;
    for (const SampleOptions& options : cases) {
        SCOPED_TRACE(n);
        TempDir dir;
        std::string error;
        ASSERT_TRUE(WriteSample(dir.File("data"), options, error)) << error;
        const SampleFiles files = GetSampleFiles(dir.File("data"));
        const Playback playback = Play(files.commandFile, dir.File("log" + std::to_string(n++) + ".xml"));
        EXPECT_TRUE(playback.played);
        EXPECT_EQ(playback.errors, std::vector<std::string>{});
        EXPECT_EQ(playback.logged, ReadRecords(files.commandFile));
    }
}
