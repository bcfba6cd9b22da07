/*
 * Runs ktCommandImportTestWell on small injector and producer profile files written for each test,
 * and checks the wells, dated tests and layer sections it builds under the well manager M_WELL.
 * The fixture first imports a grid, since the command looks up its model and well manager in the
 * store. Import then writes a pair of files and runs the command, and the tests read the result
 * through wells and the messages through two loggers. Refused commands are checked for both the
 * message and the collection, which must stay the same object as before.
 */
#include "ImportTestSupport.h"

using namespace importtest;

namespace {

// In these tests an injector line carries two profile values and a producer line three. The
// command tells the kinds apart by the position of the file in PathName.
const int kInj = stDataLine::nInjectorType;
const int kPrd = stDataLine::nProducerType;

// A model "M"; the viewer of the active view has a logger of its own, so
// that messages through it and through the default logger can be told apart.
class TestWell : public ImportTest {
protected:
    // The grid import has to come first, as it creates both M and M_WELL. The messages are cleared
    // last so that those of the grid import do not count in a test.
    void SetUp() override {
        WriteInit(File("BOX.INIT"), FullBoxInit(2, 2, 1));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(File("BOX.INIT"))));
        wells = store.Find("M")->FindWellManager("M_WELL");
        // The object is handed to an AUptr on the next line; the plain pointer is only for reading
        // its messages and should not be used once the viewer has another logger.
        viewerLoger = new RecordingLoger;
        AfxSetLoger(host.Viewer(), AUptr<CLoger>(viewerLoger));
        ClearMessages();
    }
    // Writes the two files and imports them.
    bool Import(const std::vector<stDataLine>& injector, const std::vector<stDataLine>& producer,
                const std::string& prefix = "T") {
        // An empty vector still writes a file, and the command accepts a file without lines.
        // Another prefix keeps the files of an earlier import in place.
        WriteProfile(File(prefix + "_INJ.PRF"), kInj, injector);
        WriteProfile(File(prefix + "_PRD.PRF"), kPrd, producer);
        return Run("ktCommandImportTestWell", TestWellIDs(Paths(prefix)));
    }
    // PathName holds a list in braces with the injector file first, as in {T_INJ.PRF,T_PRD.PRF}
    // with full paths.
    std::string Paths(const std::string& prefix) const {
        return "{" + File(prefix + "_INJ.PRF") + "," + File(prefix + "_PRD.PRF") + "}";
    }
    std::vector<std::string> WellNames() const {
        std::vector<std::string> names;
        AUptr<ktTestWellCollection> c = wells->GetTestWellManager();
        // Before the first import there is no collection; the test of c then gives an empty list.
        // Names keep the order of the collection, which the tests compare.
        for (int i = 0; c && i < c->GetTotalWells(); ++i) names.push_back(c->GetWellAt(i)->GetName().str());
        return names;
    }

    AUptr<ktWellManager> wells;
    RecordingLoger* viewerLoger = nullptr;
};

const TORVDate d1(2010, 4, 1), d2(2010, 10, 1);

}  // namespace

TEST_F(TestWell, LinesBecomeWellsTestsAndSectionsInFirstLineOrder) {
    // I1 has two lines on d1 and one on d2, giving two time steps, the first with two sections. P2
    // comes before P1 in the file, so an alphabetical order would show, and its second line
    // follows P1's yet must join the test already begun for P2.
    ASSERT_TRUE(Import({ProfileLine(kInj, "I1", d1, 10, {60, 120}), ProfileLine(kInj, "I1", d1, 12, {40, 80}),
                        ProfileLine(kInj, "I1", d2, 10, {55, 110})},
                       {ProfileLine(kPrd, "P2", d1, 20, {10, 8, 20}), ProfileLine(kPrd, "P1", d1, 20, {11, 9, 18}),
                        ProfileLine(kPrd, "P2", d1, 21, {12, 7, 41.5f})}));
    EXPECT_EQ(viewerLoger->Errors(), std::vector<std::string>{});
    EXPECT_EQ(viewerLoger->Infos(), std::vector<std::string>{"从 " + File("T_INJ.PRF") + "和" + File("T_PRD.PRF") +
                                                             " 输入测试剖面数据 到 M_WELL 成功"});
    EXPECT_EQ(WellNames(), (std::vector<std::string>{"I1", "P2", "P1"}));
    AUptr<ktTestWellCollection> c = wells->GetTestWellManager();

    AUptr<ktTestWell> i1 = c->GetWellAt(0);
    ASSERT_EQ(i1->GetTotalTimeSteps(), 2);
    AUptr<ktTestWellTimeStep> first = i1->GetTimeStepAt(0);
    EXPECT_EQ(first->GetTime(), ktTime(2010, 4, 1));
    EXPECT_EQ(first->GetType(), ktTestWellTimeStep::Injector);
    ASSERT_EQ(first->GetLayerSectionCount(), 2);
    EXPECT_EQ(first->GetLayerSectionAt(0)->GetTop(), 10.0f);
    // The line was given only the top, 10; its section ends one unit deeper.
    EXPECT_EQ(first->GetLayerSectionAt(0)->GetBottom(), 11.0f);
    EXPECT_EQ(first->GetLayerSectionAt(1)->GetTop(), 12.0f);
    EXPECT_EQ(first->GetLayerSectionAt(1)->GetProfileDataCount(), 2);
    EXPECT_EQ(first->GetLayerSectionAt(1)->GetProfileData()[1], 80.0f);
    EXPECT_EQ(i1->GetTimeStepAt(1)->GetTime(), ktTime(2010, 10, 1));

    AUptr<ktTestWell> p2 = c->GetWellAt(1);
    ASSERT_EQ(p2->GetTotalTimeSteps(), 1);
    EXPECT_EQ(p2->GetTimeStepAt(0)->GetType(), ktTestWellTimeStep::Producer);
    ASSERT_EQ(p2->GetTimeStepAt(0)->GetLayerSectionCount(), 2);
    // From the third producer line. 41.5 has an exact float value, so comparing with EXPECT_EQ is
    // sound.
    EXPECT_EQ(p2->GetTimeStepAt(0)->GetLayerSectionAt(1)->GetProfileData()[2], 41.5f);
}

TEST_F(TestWell, ASecondImportReplacesTheFirstCompletely) {
    ASSERT_TRUE(Import({ProfileLine(kInj, "I1", d1, 10, {60, 120})}, {ProfileLine(kPrd, "P1", d1, 20, {1, 2, 3})}));
    // Holding the first collection keeps it alive, so the new one cannot get the same address and
    // the comparison below means something.
    AUptr<ktTestWellCollection> first = wells->GetTestWellManager();
    // The injector file is empty this time, so I1 has to vanish as well as P1.
    ASSERT_TRUE(Import({}, {ProfileLine(kPrd, "P9", d2, 20, {1, 2, 3})}, "U"));
    EXPECT_NE(wells->GetTestWellManager(), first);
    EXPECT_EQ(WellNames(), std::vector<std::string>{"P9"});
}

TEST_F(TestWell, ALineThatDoesNotFitTheTestOfItsWellAndDateIsLeftOut) {
    // The same well and date in both files: the test takes the kind of the
    // first line, and the other kind's lines carry another number of values.
    ASSERT_TRUE(Import({ProfileLine(kInj, "W1", d1, 10, {60, 120})},
                       {ProfileLine(kPrd, "W1", d1, 12, {1, 2, 3}), ProfileLine(kPrd, "W1", d2, 12, {4, 5, 6})}));
    // The first producer line has three values against the two of the injector test on d1 and is
    // dropped. The second is on d2, where W1 has no test yet, and starts one of the producer kind.
    // The import as a whole still succeeds.
    EXPECT_EQ(viewerLoger->Errors(),
              std::vector<std::string>{"测试剖面数据 W1 2010/04/01 有 3 个剖面数据，与该井该日期已有测试的 2 个不符，此行被忽略"});
    ASSERT_EQ(viewerLoger->Infos().size(), 1u);
    AUptr<ktTestWell> w1 = wells->GetTestWellManager()->GetWellAt(0);
    ASSERT_EQ(w1->GetTotalTimeSteps(), 2);
    EXPECT_EQ(w1->GetTimeStepAt(0)->GetType(), ktTestWellTimeStep::Injector);
    EXPECT_EQ(w1->GetTimeStepAt(0)->GetLayerSectionCount(), 1);
    EXPECT_EQ(w1->GetTimeStepAt(1)->GetType(), ktTestWellTimeStep::Producer);
    EXPECT_EQ(w1->GetTimeStepAt(1)->GetLayerSectionCount(), 1);
}

TEST_F(TestWell, PathNameNeedsTwoPathsAndUsesTheFirstTwo) {
    ASSERT_TRUE(Import({ProfileLine(kInj, "I1", d1, 10, {60, 120})}, {}));
    AUptr<ktTestWellCollection> before = wells->GetTestWellManager();
    // One path without braces, an empty list, and one path in braces: each gives fewer than two
    // values.
    for (const std::string& paths : {File("T_INJ.PRF"), std::string("{}"), "{" + File("T_INJ.PRF") + "}"}) {
        viewerLoger->messages.clear();
        EXPECT_FALSE(Run("ktCommandImportTestWell", TestWellIDs(paths))) << paths;
        ASSERT_EQ(viewerLoger->Errors().size(), 1u) << paths;
        // Only the start is compared, up to where the actual number of values follows.
        EXPECT_EQ(viewerLoger->Errors()[0].rfind("命令ktCommandImportTestWell的ID参数 PathName 应至少有 2 个值，实际为", 0), 0u);
        EXPECT_EQ(wells->GetTestWellManager(), before);
    }
    // A third path is not read.
    WriteProfile(File("P_INJ.PRF"), kInj, {ProfileLine(kInj, "I7", d1, 10, {1, 2})});
    WriteProfile(File("P_PRD.PRF"), kPrd, {ProfileLine(kPrd, "P7", d1, 10, {1, 2, 3})});
    // MISSING is never written, so the command could not succeed if it tried to open the third
    // path.
    EXPECT_TRUE(Run("ktCommandImportTestWell",
                    TestWellIDs("{" + File("P_INJ.PRF") + "," + File("P_PRD.PRF") + "," + File("MISSING") + "}")));
    EXPECT_EQ(WellNames(), (std::vector<std::string>{"I7", "P7"}));
    // The first path is the injector file: swapped, the files do not read.
    EXPECT_FALSE(Run("ktCommandImportTestWell", TestWellIDs("{" + File("P_PRD.PRF") + "," + File("P_INJ.PRF") + "}")));
    EXPECT_EQ(WellNames(), (std::vector<std::string>{"I7", "P7"}));
}

TEST_F(TestWell, RefusalsKeepTheEarlierTestWells) {
    ASSERT_TRUE(Import({ProfileLine(kInj, "I1", d1, 10, {60, 120})}, {}));
    AUptr<ktTestWellCollection> before = wells->GetTestWellManager();
    // The temporary stream closes at the end of this statement, so the line is on disk before the
    // command reads it.
    std::ofstream(File("BAD_PRD.PRF")) << "P1 2010/04/01 20 21 1 2\n";  // two values, three expected
    const std::string good = Paths("T");
    const std::string bad = "{" + File("T_INJ.PRF") + "," + File("BAD_PRD.PRF") + "}";
    const std::string missing = "{" + File("NO_INJ.PRF") + "," + File("T_PRD.PRF") + "}";
    // A null name or an empty path leaves that pair out altogether, so each case can lack exactly
    // one parameter.
    auto ids = [&](const char* model, const char* wellManager, const std::string& paths) {
        ktProp id;
        if (model) id.AddPair("ModelID", model);
        if (wellManager) id.AddPair("WellManagerID", wellManager);
        if (!paths.empty()) id.AddPair("PathName", CString(paths));
        return id;
    };
    // defaultLoger says which of the two loggers must get the message; the other must get none.
    const struct {
        ktProp id;
        std::string error;
        bool defaultLoger;
    } cases[] = {
        {ids(nullptr, "M_WELL", good), "获取命令ktCommandImportTestWell的ID参数 ModelID 失败", false},
        {ids("M", nullptr, good), "获取命令ktCommandImportTestWell的ID参数 WellManagerID 失败", false},
        {ids("M", "M_WELL", ""), "获取命令ktCommandImportTestWell的ID参数 PathName 失败", false},
        {ids("X", "M_WELL", good), "不能找到对象X", false},
        {ids("M", "X_WELL", good), "不能找到对象X_WELL", false},
        // The read failure goes to the host's default logger and names both files.
        {ids("M", "M_WELL", bad), "读取测试剖面文件 " + File("T_INJ.PRF") + "或" + File("BAD_PRD.PRF") + " 失败", true},
        {ids("M", "M_WELL", missing), "读取测试剖面文件 " + File("NO_INJ.PRF") + "或" + File("T_PRD.PRF") + " 失败", true},
    };
    for (const auto& c : cases) {
        // Both loggers are emptied in each round, since the checks below compare all that was
        // logged.
        viewerLoger->messages.clear();
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportTestWell", c.id)) << c.error;
        const std::vector<std::string> expected{c.error};
        EXPECT_EQ(c.defaultLoger ? Errors() : viewerLoger->Errors(), expected);
        EXPECT_TRUE((c.defaultLoger ? viewerLoger->messages : host.loger->messages).empty()) << c.error;
        EXPECT_EQ(wells->GetTestWellManager(), before);
    }
}

TEST_F(TestWell, WithoutActiveViewViewerOrStoreTheCommandFails) {
    // Both files exist and can be read, so a refusal comes from the view and not from the paths.
    WriteProfile(File("T_INJ.PRF"), kInj, {});
    WriteProfile(File("T_PRD.PRF"), kPrd, {});
    AfxSetLoger(host.Viewer(), AUptr<CLoger>());  // everything through the default logger
    ExpectRefusedWithoutStore("ktCommandImportTestWell", TestWellIDs(Paths("T")));

    // This view has the store but no viewer, which is a separate refusal with its own message.
    TestView noViewer(nullptr, &store);
    AfxFunctions::SetActiveView(&noViewer);
    ClearMessages();
    EXPECT_FALSE(Run("ktCommandImportTestWell", TestWellIDs(Paths("T"))));
    EXPECT_EQ(Errors(), std::vector<std::string>{"活动视图没有三维视图，命令ktCommandImportTestWell无法执行"});
    // Puts the host's view back before noViewer, a local object, goes out of scope while still
    // active.
    host.Activate(0);
    // No import has succeeded in this test, so the well manager still has no collection.
    EXPECT_TRUE(wells->GetTestWellManager().IsEmpty());
}
