// Cases of the binary record format made here with the project's writer and
// by cutting the fixtures: local grids beside the main grid, a restart
// series, and damaged files refused through the commands with the store
// left as it was.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "EclReference.h"
#include "ImportTestSupport.h"

using namespace importtest;
using ecltest::FixtureBase;
using nlohmann::json;

namespace {

using Bytes = std::vector<char>;

// Bytes are read unformatted, so offsets from Arrays can index the result directly. A file that
// cannot be opened gives an empty vector, not an error.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream closes at the end of the statement, so the file is complete before a
// command opens it. Truncation matters where one path is written again: a shorter copy must not
// keep the tail of a longer one.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A failed open or index is recorded as a test failure, but the function still returns whatever
// was gathered. The entries give byte offsets into the same file that ReadAll loads.
std::vector<EclArray> Arrays(const std::string& path) {
    EclRecordFile file;
    std::vector<EclArray> arrays;
    EXPECT_TRUE(file.Open(CString(path)) && file.Index(arrays)) << path;
    return arrays;
}

// A box grid of nx·ny·nz unit cells as pillars and corner depths.
void WriteBoxGrid(EclRecordWriter& w, int nx, int ny, int nz, float x0) {
    w.WriteInts("GRIDHEAD", std::vector<int>{1, nx, ny, nz, 0, 0, 0, 0, 0, 0});
    std::vector<float> coord, zcorn;
    // Each pillar is two points, at z = 0 and z = nz, so it adds six floats. A 3 x 2 x 1 box has 4
    // * 3 = 12 pillars and 72 floats. x0 moves the box along x alone.
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            for (float z : {0.0f, float(nz)}) coord.insert(coord.end(), {x0 + i, float(j), z});
    // Two layers of corner depths per cell layer, each with four corners for every column. The
    // integer division gives 0, 1, 1, 2 for nz = 2, so the bottom of one cell layer meets the top
    // of the next without a gap.
    for (int k = 0; k < 2 * nz; ++k)
        for (int n = 0; n < 4 * nx * ny; ++n) zcorn.push_back(float((k + 1) / 2));
    w.WriteFloats("COORD", coord);
    w.WriteFloats("ZCORN", zcorn);
    w.WriteInts("ACTNUM", std::vector<int>(size_t(nx * ny * nz), 1));
    w.WriteInts("ENDGRID", std::vector<int>());
}

// Indices are zero-based, so the dimensions fill the ninth to eleventh items and the cell count
// the twelfth. Items not set here stay 0.
std::vector<int> Intehead(int nx, int ny, int nz, int cells) {
    std::vector<int> h(411, 0);
    h[2] = 1, h[8] = nx, h[9] = ny, h[10] = nz, h[11] = cells, h[14] = 3;
    h[64] = 1, h[65] = 2, h[66] = 2021;
    return h;
}

// Adds nothing to ImportTest but a name for the group. googletest builds a new fixture for each
// test, so models such as U and S cannot reach another test.
class EclCases : public ImportTest {};

}  // namespace

// Local grids are imported beside the main grid, with their host cells and
// static properties; the main grid's arrays after their blocks (FIPNUM
// here), its non-neighbour connections and their transmissibilities are the
// main grid's; an array of the wrong length is named in a warning and the
// rest imported.
TEST_F(EclCases, LocalGridsAndConnectionsAreImportedBesideTheMainGrid) {
    EclRecordWriter grid;
    ASSERT_TRUE(grid.Open(CString(File("LGRCASE.EGRID"))));
    grid.WriteTexts("GRIDUNIT", {CString("METRES"), CString("")});
    WriteBoxGrid(grid, 3, 2, 1, 0.0f);
    grid.WriteInts("NNCHEAD", std::vector<int>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    grid.WriteInts("NNC1", std::vector<int>{1, 2});
    grid.WriteInts("NNC2", std::vector<int>{4, 6});
    int host = 1;
    for (const char* name : {"FINE1", "FINE2"}) {
        grid.WriteTexts("LGR", {CString(name)});
        WriteBoxGrid(grid, 4, 4, 2, 100.0f);
        grid.WriteInts("HOSTNUM", std::vector<int>(32, host++));
        grid.WriteInts("NNCHEAD", std::vector<int>{1, host - 1, 0, 0, 0, 0, 0, 0, 0, 0});
        grid.WriteInts("NNC1", std::vector<int>{1});
        grid.WriteInts("NNC2", std::vector<int>{2});
        if (host == 2) {  // FINE1 to the main grid's cells 3 and 4
            grid.WriteInts("NNCL", std::vector<int>{4, 8});
            grid.WriteInts("NNCG", std::vector<int>{3, 4});
        }
        grid.WriteMessage("ENDLGR");
    }
    // FINE1's cell 5 against FINE2's cell 6.
    grid.WriteInts("NNCHEADA", std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0, 0, 0});
    grid.WriteInts("NNA1", std::vector<int>{5});
    grid.WriteInts("NNA2", std::vector<int>{6});
    ASSERT_TRUE(grid.Close());
    EclRecordWriter init;
    ASSERT_TRUE(init.Open(CString(File("LGRCASE.INIT"))));
    init.WriteInts("INTEHEAD", Intehead(3, 2, 1, 6));
    init.WriteFloats("PORO", std::vector<float>(6, 0.25f));
    init.WriteTexts("LGR", {CString("FINE1")});
    init.WriteInts("LGRHEADI", std::vector<int>(45, 0));
    init.WriteInts("INTEHEAD", Intehead(4, 4, 2, 32));
    init.WriteFloats("PORO", std::vector<float>(32, 0.5f));
    init.WriteFloats("PERMX", std::vector<float>(32, 9.0f));
    init.WriteDoubles("TRANNNC", std::vector<double>{7.5});
    init.WriteDoubles("TRANGL", std::vector<double>{0.125, 0.25});
    init.WriteMessage("ENDLGR");
    init.WriteInts("FIPNUM", std::vector<int>{1, 1, 2, 2, 3, 3});
    init.WriteFloats("PERMX", std::vector<float>(7, 1.0f));
    init.WriteDoubles("TRANNNC", std::vector<double>{0.5, 1.5});
    ASSERT_TRUE(init.Close());

    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("LGRCASE.EGRID")))) << Errors().back();
    AUptr<ktModel> model = store.Find("M");
    EXPECT_EQ(model->GetGrid()->GetTotalCells(), 6);
    float out[2][3];
    model->GetGrid()->GetCoordsMinMax(out);
    EXPECT_EQ(out[1][0], 3.0f);
    AUptr<ktPropertyCollection> props = model->FindPropertyManager("M_PROP")->GetInitPropertyCollection();
    EXPECT_EQ(PropertyNames(props),
              (std::vector<std::string>{"Cells", "IIndex", "JIndex", "KIndex", "PORO", "FIPNUM"}));
    EXPECT_EQ(FloatValues(props->FindProperty("PORO")), std::vector<float>(6, 0.25f));
    EXPECT_EQ(IntValues(props->FindProperty("FIPNUM")), (std::vector<int>{1, 1, 2, 2, 3, 3}));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"文件 " + File("LGRCASE.INIT") +
                                                   " 的数组 PERMX 有 7 个值，应有 6 个（活动单元）或 6 个（全部单元），未输入"});

    ASSERT_EQ(model->GetLocalGridCount(), 2);
    AUptr<ktLocalGrid> fine1 = model->FindLocalGrid("FINE1"), fine2 = model->GetLocalGrid(1);
    ASSERT_TRUE(fine1);
    EXPECT_EQ(fine2->GetName().str(), "FINE2");
    EXPECT_EQ(fine1->GetGrid()->GetCells(), 32);
    EXPECT_EQ(std::vector<int>(fine1->GetGrid()->GetDims().get(), fine1->GetGrid()->GetDims().get() + 3),
              (std::vector<int>{4, 4, 2}));
    fine1->GetGrid()->GetCoordsMinMax(out);
    EXPECT_EQ(out[0][0], 100.0f);
    EXPECT_EQ(fine1->GetHostCells(), std::vector<int>(32, 0));
    EXPECT_EQ(fine2->GetRefinedHostCells(), std::vector<int>{1});
    AUptr<ktPropertyCollection> local = fine1->GetStaticProperties();
    EXPECT_EQ(PropertyNames(local), (std::vector<std::string>{"PORO", "PERMX"}));
    EXPECT_EQ(FloatValues(local->FindProperty("PERMX")), std::vector<float>(32, 9.0f));
    EXPECT_EQ(fine2->GetStaticProperties()->GetPropertyCount(), 0);

    // Only the main grid's own connections, 0-based.
    const ktNonNeighbourConnections& nncs = model->GetNonNeighbourConnections();
    EXPECT_EQ(nncs.GetCell1(), (std::vector<int>{0, 1}));
    EXPECT_EQ(nncs.GetCell2(), (std::vector<int>{3, 5}));
    EXPECT_EQ(nncs.GetTransmissibility(), (std::vector<float>{0.5f, 1.5f}));
    // Each local grid's beside it: its own, to the main grid, to FINE2.
    EXPECT_EQ(fine1->GetOwnConnections().GetCell1(), std::vector<int>{0});
    EXPECT_EQ(fine1->GetOwnConnections().GetCell2(), std::vector<int>{1});
    EXPECT_EQ(fine1->GetOwnConnections().GetTransmissibility(), std::vector<float>{7.5f});
    EXPECT_EQ(fine1->GetHostConnections().GetCell1(), (std::vector<int>{3, 7}));
    EXPECT_EQ(fine1->GetHostConnections().GetCell2(), (std::vector<int>{2, 3}));
    EXPECT_EQ(fine1->GetHostConnections().GetTransmissibility(), (std::vector<float>{0.125f, 0.25f}));
    EXPECT_EQ(fine2->GetOwnConnections().GetCount(), 1);
    EXPECT_FALSE(fine2->GetOwnConnections().HasTransmissibility());
    EXPECT_EQ(fine2->GetHostConnections().GetCount(), 0);
    ASSERT_EQ(fine1->GetLocalGridConnections().size(), 1u);
    EXPECT_EQ(fine1->GetLocalGridConnections()[0].otherGrid.str(), "FINE2");
    EXPECT_EQ(fine1->GetLocalGridConnections()[0].connections.GetCell1(), std::vector<int>{4});
    EXPECT_EQ(fine1->GetLocalGridConnections()[0].connections.GetCell2(), std::vector<int>{5});
    EXPECT_TRUE(fine2->GetLocalGridConnections().empty());

    // A restart step gives FINE1 its recurrent arrays; a local grid the
    // model does not have is named.
    EclRecordWriter restart;
    ASSERT_TRUE(restart.Open(CString(File("LGRCASE.UNRST"))));
    restart.WriteInts("SEQNUM", std::vector<int>{3});
    restart.WriteInts("INTEHEAD", Intehead(3, 2, 1, 6));
    restart.WriteMessage("STARTSOL");
    restart.WriteFloats("SWAT", std::vector<float>(6, 0.3f));
    restart.WriteMessage("ENDSOL");
    for (const char* name : {"FINE1", "OTHER"}) {
        restart.WriteTexts("LGR", {CString(name)});
        restart.WriteInts("INTEHEAD", Intehead(4, 4, 2, 32));
        restart.WriteMessage("STARTSOL");
        restart.WriteFloats("SWAT", std::vector<float>(32, 0.6f));
        restart.WriteMessage("ENDSOL");
        restart.WriteMessage("ENDLGR");
    }
    ASSERT_TRUE(restart.Close());
    ClearMessages();
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(File("LGRCASE.UNRST")))) << Errors().back();
    EXPECT_EQ(FloatValues(model->FindPropertyManager("M_PROP")->FindProperty("SWAT", 3)), std::vector<float>(6, 0.3f));
    EXPECT_EQ(fine1->GetRecurrentTimeSteps(), std::vector<int>{3});
    EXPECT_EQ(FloatValues(fine1->GetRecurrentProperties(3)->FindProperty("SWAT")), std::vector<float>(32, 0.6f));
    ASSERT_TRUE(fine1->GetRecurrentProperties(3)->FindProperty("SOIL"));
    EXPECT_EQ(FloatValues(fine1->GetRecurrentProperties(3)->FindProperty("SOIL")), std::vector<float>(32, 1.0f - 0.6f));
    EXPECT_EQ(Warnings(), std::vector<std::string>{"文件 " + File("LGRCASE.UNRST") +
                                                   " 中的局部网格 OTHER 不在模型中，其动态属性未输入"});

    json state;
    WriteStoreState(store, state);
    EXPECT_EQ(state["models"][0]["nonNeighbourConnections"], 2);
    EXPECT_EQ(state["models"][0]["localGrids"][1],
              json({{"name", "FINE2"}, {"dims", {4, 4, 2}}, {"cells", 32}, {"hostCells", 1},
                    {"nonNeighbourConnections", 1}, {"hostConnections", 0}, {"localGridConnections", json::array()}}));
    EXPECT_EQ(state["models"][0]["localGrids"][0]["hostConnections"], 2);
    EXPECT_EQ(state["models"][0]["localGrids"][0]["localGridConnections"],
              json({{{"localGrid", "FINE2"}, {"count", 1}}}));
}

// The unified file cut into one file per report step (each without its
// SEQNUM) reads as the same steps; a series named by a later file starts
// there.
TEST_F(EclCases, ARestartSeriesReadsLikeTheUnifiedFile) {
    const std::string unified = FixtureBase("tiny/TINY553") + ".UNRST";
    const Bytes bytes = ReadAll(unified);
    const std::vector<EclArray> arrays = Arrays(unified);
    std::vector<size_t> starts, seqnums;
    for (const EclArray& a : arrays)
        if (a.keyword == "SEQNUM") {
            // The array's start ends the step before it and its end starts its own step, so the
            // two lists bracket what is cut out between steps.
            seqnums.push_back(static_cast<size_t>(a.headerOffset));
            starts.push_back(static_cast<size_t>(a.endOffset));
        }
    ASSERT_EQ(starts.size(), 7u);
    for (size_t s = 0; s < starts.size(); ++s) {
        // A step runs up to the next SEQNUM, the last one to the end of the file.
        const size_t end = s + 1 < starts.size() ? seqnums[s + 1] : bytes.size();
        WriteAll(File(FormatString("TINY553.X%04d", int(s + 1)).str()),
                 Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(starts[s]), bytes.begin() + static_cast<std::ptrdiff_t>(end)));
    }
    // The same grid goes into two models, so the two restart reads have separate managers to fill
    // and can be compared.
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "U")));
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "S")));
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(unified, "U")));
    // Just the first file is named. The six later ones have to be found by the command.
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(File("TINY553.X0001"), "S"))) << Errors().back();
    AUptr<ktPropertyManager> u = store.Find("U")->FindPropertyManager("U_PROP");
    AUptr<ktPropertyManager> s = store.Find("S")->FindPropertyManager("S_PROP");
    CArray<int> us, ss;
    u->GetTotalTimeSteps(us);
    s->GetTotalTimeSteps(ss);
    // The cut files hold no SEQNUM array, so for S the numbers 1 to 7 must come from elsewhere,
    // and they agree with the extensions X0001 to X0007.
    ASSERT_EQ(std::vector<int>(us.begin(), us.end()), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(std::vector<int>(ss.begin(), ss.end()), std::vector<int>(us.begin(), us.end()));
    for (int step : ss) {
        EXPECT_EQ(s->GetRecurPropertyCollection(step)->GetTime(), u->GetRecurPropertyCollection(step)->GetTime());
        // Exact equality is right here, because both sides come from the same bytes.
        EXPECT_EQ(FloatValues(s->FindProperty("SWAT", step)), FloatValues(u->FindProperty("SWAT", step)));
    }
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "L")));
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(File("TINY553.X0005"), "L")));
    // Starting at X0005 leaves steps 5, 6 and 7.
    EXPECT_EQ(store.Find("L")->FindPropertyManager("L_PROP")->GetTotalTimeSteps(), 3);
}

// Cuts, flipped frame bytes and wrong counts in each file of the tiny case:
// refused with the fixed message and the reader's reason; nothing changes.
TEST_F(EclCases, DamagedFilesAreRefusedAndTheStoreStaysAsItWas) {
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "GOOD")));
    AUptr<ktModel> good = store.Find("GOOD");
    for (const char* ext : {".EGRID", ".INIT", ".UNRST"}) {
        const std::string source = FixtureBase("tiny/TINY553") + ext;
        const Bytes bytes = ReadAll(source);
        const std::vector<EclArray> arrays = Arrays(source);
        std::vector<std::pair<std::string, Bytes>> copies;
        // A restart file cut after its first step still gives the steps
        // before the cut (RestartFileCutInAStepGivesTheWholeStepsBefore).
        int64_t firstStepEnd = static_cast<int64_t>(bytes.size());
        if (std::string(ext) == ".UNRST")
            for (const EclArray& a : arrays)
                if (a.keyword == "SEQNUM" && a.headerOffset > 0) {
                    firstStepEnd = a.headerOffset;
                    break;
                }
        for (const EclArray& a : arrays) {
            if (a.endOffset < static_cast<int64_t>(bytes.size()) && a.endOffset <= firstStepEnd)
                copies.emplace_back("cut inside " + a.keyword.str(),
                                    Bytes(bytes.begin(), bytes.begin() + (a.endOffset - 1)));
            Bytes flipped = bytes;
            flipped[static_cast<size_t>(a.headerOffset + 2)] ^= 0x10;
            copies.emplace_back("flipped frame of " + a.keyword.str(), flipped);
            if (a.count > 0 && a.keyword != "ENDSOL") {
                Bytes count = bytes;
                count[static_cast<size_t>(a.headerOffset + 15)] ^= 0x01;  // the count's low byte
                copies.emplace_back("count of " + a.keyword.str(), count);
            }
        }
        for (const auto& copy : copies) {
            const std::string what = std::string(ext) + ": " + copy.first;
            const std::string dir = File("damaged");
            std::filesystem::create_directories(dir);
            // The grid import needs the case's other file beside the damaged one.
            std::filesystem::copy_file(FixtureBase("tiny/TINY553") + (std::string(ext) == ".EGRID" ? ".INIT" : ".EGRID"),
                                       dir + (std::string(ext) == ".EGRID" ? "/CASE.INIT" : "/CASE.EGRID"),
                                       std::filesystem::copy_options::overwrite_existing);
            const std::string path = dir + "/CASE" + ext;
            WriteAll(path, copy.second);
            ClearMessages();
            if (std::string(ext) == ".UNRST") {
                EXPECT_FALSE(Run("ktCommandImportRecurWell", RecurIDs(path, "GOOD"))) << what;
                ExpectReadRefused("读取动态属性文件 " + path + " 失败", path, what, false);
                EXPECT_EQ(good->FindPropertyManager("GOOD_PROP")->GetTotalTimeSteps(), 0) << what;
                EXPECT_EQ(good->FindWellManager("GOOD_WELL")->GetWellCollectionCount(), 0) << what;
            } else {
                EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(path, "GOOD"))) << what;
                ExpectReadRefused("读取网格和静态数据失败", "CASE", what, false);
                EXPECT_EQ(store.Find("GOOD"), good) << what;
            }
            EXPECT_EQ(store.GetModelCount(), 1) << what;
        }
    }
}

// A unified restart file cut anywhere after its first step (a run still
// writing): every whole step before the cut is imported, and a warning names
// the step cut and the offset of the cut.
TEST_F(EclCases, RestartFileCutInAStepGivesTheWholeStepsBefore) {
    const std::string source = FixtureBase("tiny/TINY553") + ".UNRST";
    const Bytes bytes = ReadAll(source);
    const std::vector<EclArray> arrays = Arrays(source);
    int model = 0;
    int seqnums = 0;
    for (const EclArray& a : arrays) {
        seqnums += a.keyword == "SEQNUM";
        if (seqnums < 2 || a.endOffset >= static_cast<int64_t>(bytes.size())) continue;
        const int64_t cut = a.endOffset - 1;
        // Whether the cut falls in a step's SEQNUM or in one of its other
        // arrays, the steps before that one (numbered 1, 2, ... in the
        // fixture) are whole.
        const int whole = seqnums - 1;
        const std::string path = File("CUT.UNRST");
        WriteAll(path, Bytes(bytes.begin(), bytes.begin() + cut));
        const std::string id = "M" + std::to_string(model++);
        ClearMessages();
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", id.c_str())));
        ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(path, id.c_str()))) << a.keyword.str() << " " << cut;
        EXPECT_EQ(store.Find(id.c_str())->FindPropertyManager(CString(id + "_PROP"))->GetTotalTimeSteps(), whole)
            << a.keyword.str();
        const std::vector<std::string> warnings = Warnings();
        ASSERT_EQ(warnings.size(), 1u) << a.keyword.str();
        EXPECT_NE(warnings[0].find(" 在偏移 " + std::to_string(a.headerOffset) + " 处"), std::string::npos)
            << warnings[0];
        const std::string step = a.keyword == "SEQNUM" ? "结束于最后一个完整报告步之后"
                                                       : "结束于报告步 " + std::to_string(seqnums) + " 之中";
        EXPECT_NE(warnings[0].find(step), std::string::npos) << warnings[0];
    }
    // Cut inside the first step, nothing is whole: refused with the reason.
    WriteAll(File("FIRST.UNRST"), Bytes(bytes.begin(), bytes.begin() + 100));
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "F")));
    EXPECT_FALSE(Run("ktCommandImportRecurWell", RecurIDs(File("FIRST.UNRST"), "F")));
}

namespace {

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadAll(path);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The formatted case imports like a binary one: its grid, init and
// unified restart file, and the same steps from a series of formatted
// files (.F0001 ...) cut from it.
TEST_F(EclCases, AFormattedCaseAndItsSeriesImport) {
    const std::string base = FixtureBase("tinyfmt/TINYFMT");
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(base + ".FEGRID", "U"))) << Errors().back();
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(base + ".FINIT", "S"))) << Errors().back();
    AUptr<ktPropertyCollection> init = store.Find("U")->FindPropertyManager("U_PROP")->GetInitPropertyCollection();
    EXPECT_EQ(FloatValues(init->FindProperty("PORO")).size(), 75u);
    EXPECT_EQ(FloatValues(init->FindProperty("PORO"))[30], 0.25f);
    EXPECT_EQ(IntValues(init->FindProperty("FIPNUM")), std::vector<int>(75, 1));

    const std::string text = ReadText(base + ".FUNRST");
    const std::string seqnum = " 'SEQNUM  '";
    std::vector<size_t> starts;
    for (size_t at = text.find(seqnum); at != std::string::npos; at = text.find(seqnum, at + 1)) starts.push_back(at);
    ASSERT_EQ(starts.size(), 2u);
    for (size_t s = 0; s < starts.size(); ++s) {
        // Each file of a series starts with its INTEHEAD, after SEQNUM's value.
        const size_t from = text.find(" 'INTEHEAD'", starts[s]);
        const size_t to = s + 1 < starts.size() ? starts[s + 1] : text.size();
        std::ofstream(File("TINYFMT.F000" + std::to_string(s + 1))) << text.substr(from, to - from);
    }
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(base + ".FUNRST", "U"))) << Errors().back();
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(File("TINYFMT.F0001"), "S"))) << Errors().back();
    // (The summary files beside it are another reader's.)
    for (const std::string& warning : Warnings())
        EXPECT_TRUE(warning.find("FUNRST") == std::string::npos && warning.find(".F000") == std::string::npos)
            << warning;
    AUptr<ktPropertyManager> u = store.Find("U")->FindPropertyManager("U_PROP");
    AUptr<ktPropertyManager> s = store.Find("S")->FindPropertyManager("S_PROP");
    ASSERT_EQ(u->GetTotalTimeSteps(), 2);
    ASSERT_EQ(s->GetTotalTimeSteps(), 2);
    for (int step : {1, 2})
        for (const char* name : {"PRESSURE", "SWAT", "SOIL"})
            EXPECT_EQ(FloatValues(s->FindProperty(name, step)), FloatValues(u->FindProperty(name, step))) << name;
    EXPECT_EQ(store.Find("S")->FindWellManager("S_WELL")->GetWellCollectionCount(), 2);
}

// Damage in a formatted file is refused naming the file, the line and the
// offset; a formatted restart file cut in its last step gives the step
// before it, with the warning.
TEST_F(EclCases, DamagedFormattedFilesNameTheLine) {
    const std::string base = FixtureBase("tinyfmt/TINYFMT");
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(base + ".FEGRID", "M")));
    const std::string text = ReadText(base + ".FUNRST");
    const size_t pressure = text.find("'PRESSURE'");
    const size_t value = text.find("0.", pressure);
    struct Case {
        const char* what;
        std::string text;
        const char* reason;  // empty: imported with a warning
    };
    std::string letter = text;
    letter[value] = 'x';
    std::string fewer = text;
    fewer.replace(text.find("75 'REAL'", pressure), 2, "76");
    const Case cases[] = {
        {"a value that is no number", letter, "的第 1 个值 \"x.2"},
        {"more values announced than given", fewer, "只有 75 个值，应有 76 个"},
        {"cut in the second step", text.substr(0, text.rfind("'SWAT    '") + 20), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("DAMAGED.FUNRST");
        std::ofstream(path, std::ios::trunc) << c.text;
        ClearMessages();
        if (*c.reason) {
            EXPECT_FALSE(Run("ktCommandImportRecurWell", RecurIDs(path, "M")));
            ExpectReadRefused("读取动态属性文件 " + path + " 失败", path, c.what, false);
            EXPECT_NE(Errors().back().find(" 行（偏移 "), std::string::npos) << Errors().back();
            EXPECT_NE(Errors().back().find(c.reason), std::string::npos) << Errors().back();
        } else {
            ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(path, "M"))) << Errors().back();
            EXPECT_EQ(store.Find("M")->FindPropertyManager("M_PROP")->GetTotalTimeSteps(), 1);
            ASSERT_EQ(Warnings().size(), 1u);
            EXPECT_NE(Warnings()[0].find("结束于报告步 2 之中"), std::string::npos) << Warnings()[0];
        }
    }
}

// A file of no family the imports read is refused naming what it starts
// with, not as a damaged file of another format.
TEST_F(EclCases, AFileOfNoKnownFamilyIsNamedForWhatItIs) {
    std::ofstream(File("DECK.INIT")) << "RUNSPEC\nDIMENS\n 5 5 3 /\n";
    std::ofstream(File("BYTES.UNRST"), std::ios::binary) << std::string("\x01\x02\x03\x04\xff\xfe\x00\x00zzzzzzzzzzzz", 20);
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(FixtureBase("tiny/TINY553") + ".EGRID", "M")));
    ClearMessages();
    EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(File("DECK.INIT"), "X")));
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[1].find("文件开头是文本 \"RUNSPEC\"，不是 TORV 块、二进制记录或格式化记录文件的开头"),
              std::string::npos)
        << Errors()[1];
    ClearMessages();
    EXPECT_FALSE(Run("ktCommandImportRecurWell", RecurIDs(File("BYTES.UNRST"), "M")));
    ASSERT_EQ(Errors().size(), 2u);
    EXPECT_NE(Errors()[1].find("文件开头的字节是 01 02 03 04 FF FE 00 00 7A"), std::string::npos) << Errors()[1];
}

// Connections of local grids that name no grid, no cell of their grid, or
// come in arrays of different lengths refuse the grid file, naming the file,
// the offset and the arrays; transmissibilities of the wrong count are left
// out with a warning and the rest imported.
TEST_F(EclCases, LocalGridConnectionsThatNameNoCellAreRefused) {
    using Arrays = std::vector<std::pair<const char*, std::vector<int>>>;
    struct Case {
        const char* what;
        Arrays sections;  // after the block of FINE, 4 x 4 x 2 cells over the main grid's 3 x 2 x 1
        std::string reason;
    } cases[] = {
        {"grid number", {{"NNCHEAD", {1, 3}}, {"NNC1", {1}}, {"NNC2", {2}}},
         "NNCHEAD 的网格号 3 不是局部网格的（文件有 1 个局部网格）"},
        {"lengths", {{"NNCHEAD", {1, 1}}, {"NNCL", {1, 2}}, {"NNCG", {3}}},
         "局部网格 FINE中 NNCL 有 2 个值，NNCG 有 1 个，应一样多"},
        {"local cell", {{"NNCHEAD", {1, 1}}, {"NNC1", {1}}, {"NNC2", {33}}},
         "局部网格 FINE中 NNC2 第 1 个值 33 不是网格的单元（应在 1 到 32 之间）"},
        {"main-grid cell", {{"NNCHEAD", {1, 1}}, {"NNCL", {1}}, {"NNCG", {7}}},
         "局部网格 FINE中 NNCG 第 1 个值 7 不是网格的单元（应在 1 到 6 之间）"},
        {"two grids", {{"NNCHEADA", {1, 1}}, {"NNA1", {1}}, {"NNA2", {2}}},
         "NNCHEADA 的网格号 1, 1 不是两个局部网格的（文件有 1 个局部网格）"},
        {"short header", {{"NNCHEADA", {1}}}, "NNCHEADA 应有至少 2 个整数"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("CASE.EGRID");
        EclRecordWriter grid;
        ASSERT_TRUE(grid.Open(CString(path)));
        WriteBoxGrid(grid, 3, 2, 1, 0.0f);
        grid.WriteTexts("LGR", {CString("FINE")});
        WriteBoxGrid(grid, 4, 4, 2, 100.0f);
        grid.WriteInts("HOSTNUM", std::vector<int>(32, 1));
        grid.WriteMessage("ENDLGR");
        for (const auto& array : c.sections) grid.WriteInts(array.first, array.second);
        ASSERT_TRUE(grid.Close());
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(path, c.what)));
        ExpectReadRefused("读取网格和静态数据失败", path, c.what);
        EXPECT_NE(Errors().back().find(c.reason), std::string::npos) << Errors().back();
        EXPECT_FALSE(store.Find(c.what));
    }

    // A TRANGL of three values for two connections: the connections come
    // without transmissibilities.
    EclRecordWriter grid;
    ASSERT_TRUE(grid.Open(CString(File("WARN.EGRID"))));
    WriteBoxGrid(grid, 3, 2, 1, 0.0f);
    grid.WriteTexts("LGR", {CString("FINE")});
    WriteBoxGrid(grid, 4, 4, 2, 100.0f);
    grid.WriteInts("HOSTNUM", std::vector<int>(32, 1));
    grid.WriteInts("NNCHEAD", std::vector<int>{2, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    grid.WriteInts("NNCL", std::vector<int>{1, 2});
    grid.WriteInts("NNCG", std::vector<int>{2, 3});
    grid.WriteMessage("ENDLGR");
    ASSERT_TRUE(grid.Close());
    EclRecordWriter init;
    ASSERT_TRUE(init.Open(CString(File("WARN.INIT"))));
    init.WriteInts("INTEHEAD", Intehead(3, 2, 1, 6));
    init.WriteTexts("LGR", {CString("FINE")});
    init.WriteInts("INTEHEAD", Intehead(4, 4, 2, 32));
    init.WriteDoubles("TRANGL", std::vector<double>{1, 2, 3});
    init.WriteMessage("ENDLGR");
    ASSERT_TRUE(init.Close());
    ClearMessages();
    ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("WARN.EGRID"), "W"))) << Errors().back();
    EXPECT_EQ(Warnings(), std::vector<std::string>{"文件 " + File("WARN.INIT") +
                                                   " 中局部网格 FINE 的数组 TRANGL 有 3 个值，应有 2 个（网格文件的非相邻连接数），未输入"});
    const ktNonNeighbourConnections& toHost = store.Find("W")->FindLocalGrid("FINE")->GetHostConnections();
    EXPECT_EQ(toHost.GetCell2(), (std::vector<int>{1, 2}));
    EXPECT_FALSE(toHost.HasTransmissibility());
}
