/*
 * Drives the commands that set the profile drawing of wells, and the one that changes single
 * wells: nickname, visibility and the test well to compare with. Lists such as "{P1,P2}" and
 * "{A,B}" are matched by position, and a value list of another length is passed over while the
 * command still succeeds. Nicknames and tests live in the model's well manager, whereas visibility
 * and test well names are read back from the wells object. Steps inside a test build on the state
 * left by earlier ones, so their order matters.
 */
#include "WellFixture.h"

using namespace welltest;

class WellProfileTest : public WellTest {
protected:
    WellProfileTest() { EXPECT_TRUE(AddWells()); }
    bool SingleWell(const char* wells, Texts prop) {
        return Run("ktCommandSingleWellProfileSet", {{"WellObjID", "W"}, {"WellName", wells}}, prop);
    }
    // Takes a new snapshot on each call, so it shows the effect of the last command. The reference
    // points into m_views and is good until the next call, which replaces the vector; an unknown
    // name throws and so fails the test.
    const CWellGroupObj::WellView& Well(const char* name) {
        m_views = Wells()->GetWells();
        for (const auto& view : m_views)
            if (view.name == name) return view;
        throw std::runtime_error(std::string("no well ") + name);
    }
    AUptr<ktWellManager> Manager() { return store.Find("M")->GetWellManager(0); }

private:
    std::vector<CWellGroupObj::WellView> m_views;
};

TEST_F(WellProfileTest, ProfileValuesForProducersAndInjectors) {
    ASSERT_TRUE(Run("ktCommandWellProfileSet", {{"WellObjID", "W"}},
                    {{"ProducePerfName", "CPR"}, {"InjectorPerfName", "CIR"}, {"ProduceTestPerfName", "产液"},
                     {"InjectorTestPerfName", "吸水"}, {"ProfileAnagle", "45.5"}, {"ProfileWidthFactor", "x"},
                     {"TestDateDelta", "3"}, {"ProfileAngle", "9"}}));
    nlohmann::json profile = Settings()["profile"];
    EXPECT_EQ(profile["producePerfName"], "CPR");
    EXPECT_EQ(profile["injectorPerfName"], "CIR");
    EXPECT_EQ(profile["produceTestPerfName"], "产液");
    EXPECT_EQ(profile["injectorTestPerfName"], "吸水");
    EXPECT_FLOAT_EQ(profile["angle"].get<float>(), 45.5f);  // the misspelt pair name is the system's
    EXPECT_FLOAT_EQ(profile["widthFactor"].get<float>(), 0.0f);
    EXPECT_FLOAT_EQ(profile["testDateDelta"].get<float>(), 3.0f);

    // "PerfType" 0 is the producers', any other value the injectors'.
    struct Case {
        const char* perfType;
        const char* enable;
        nlohmann::json produce, injector;
    } cases[] = {
        {"0", "true", {"CPR"}, nlohmann::json::array()},
        {"2", "true", {"CPR"}, {"CPR"}},
        {"1", "True", {"CPR"}, nlohmann::json::array()},
        {"0", "false", nlohmann::json::array(), nlohmann::json::array()},
    };
    // The cases run on one object and lean on each other. Type 0 puts CPR in the producers' list,
    // type 2 adds it to the injectors' list, type 1 with "True" takes it out there because "True"
    // is not "true", and type 0 with "false" empties the producers' list.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run("ktCommandWellProfileCalcSet", {{"WellObjID", "W"}, {"PerfDynName", "CPR"}, {"PerfType", c.perfType}},
                        {{"EnableDivide", c.enable}}));
        profile = Settings()["profile"];
        EXPECT_EQ(profile["produceDivide"], c.produce) << c.perfType << c.enable;
        EXPECT_EQ(profile["injectorDivide"], c.injector) << c.perfType << c.enable;
    }
    for (auto missing : {std::make_pair("PerfType", "PerfDynName"), std::make_pair("PerfDynName", "PerfType")}) {
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandWellProfileCalcSet", {{"WellObjID", "W"}, {missing.first, "0"}},
                         {{"EnableDivide", "true"}}));
        EXPECT_EQ(ViewerErrors(), std::vector<std::string>{std::string("获取命令ktCommandWellProfileCalcSet的ID参数 ") +
                                                            missing.second + " 失败"});
    }
}

TEST_F(WellProfileTest, NicknamesGoToTheModelsWellManager) {
    ASSERT_TRUE(SingleWell("{P1,P2}", {{"WellNickName", "{A,B}"}}));
    EXPECT_EQ(Manager()->GetWellNickName("P1"), "A");
    EXPECT_EQ(Manager()->GetWellNickName("P2"), "B");
    // One command that renames two wells tells the display once.
    EXPECT_EQ(group->GetUpdateCount(1), 1);
    EXPECT_EQ(Well("P2").label, "B");

    // Another length: nothing changes and the display is not told.
    for (const char* nick : {"{C}", "{C,D,E}"}) {
        ASSERT_TRUE(SingleWell("{P1,P2}", {{"WellNickName", nick}}));
        EXPECT_EQ(Manager()->GetWellNickName("P1"), "A") << nick;
        EXPECT_EQ(group->GetUpdateCount(1), 1) << nick;
    }
    // Every view of the model shows the nickname.
    CModelGroupObj* second = dynamic_cast<CModelGroupObj*>(AVS3D::CreateModelGroupObj(store.Find("M").get(), "G2"));
    ASSERT_TRUE(second->GetVisObject()->AddToViewer(host.Viewer()));
    ASSERT_NE(second->AddWellObject("W2"), 0);
    for (const auto& view : Wells("W2")->GetWells())
        if (view.name == "P1") {
            EXPECT_EQ(view.label, "A");
        }
}

TEST_F(WellProfileTest, VisibilityAndTestWellsWellByWell) {
    // The second "Visible" list has one value for two wells and is ignored; if it were applied, P1
    // would be hidden.
    ASSERT_TRUE(SingleWell("{P1,P2}", {{"Visible", "{true,False}"}, {"Visible", "{false}"}}));
    EXPECT_TRUE(Well("P1").visible);
    EXPECT_FALSE(Well("P2").visible);
    EXPECT_TRUE(Well("P2").selected);
    // Passing the selection is not enough: a well that is switched off is not shown.
    EXPECT_FALSE(Well("P2").shown);

    // Tests of P1: a production test on 2020-01-03, an injection test on 2020-01-01.
    AUptr<ktTestWellCollection> tests(new ktTestWellCollection);
    AUptr<ktTestWell> testWell(new ktTestWell("T-P1"));
    testWell->AddTimeStep(AUptr<ktTestWellTimeStep>(new ktTestWellTimeStep(ktTime(2020, 1, 3), ktTestWellTimeStep::Producer)));
    testWell->AddTimeStep(AUptr<ktTestWellTimeStep>(new ktTestWellTimeStep(ktTime(2020, 1, 1), ktTestWellTimeStep::Injector)));
    tests->AddWell(testWell);
    Manager()->SetTestWellCollection(tests);

    EXPECT_EQ(Well("P1").testWellName, "P1");  // its own name until one is set
    EXPECT_FALSE(Well("P1").hasTest);
    ASSERT_TRUE(SingleWell("{P1,I1}", {{"TestWellName", "{T-P1,T-P1}"}, {"TestWellName", "{X}"}}));
    EXPECT_EQ(Well("P1").testWellName, "T-P1");
    EXPECT_EQ(Well("I1").testWellName, "T-P1");
    // The step is dated 2020-01-01: within the tolerance (days) only the
    // test of the well's own kind counts.
    struct Case {
        const char* delta;
        bool producerHasTest;
    } cases[] = {{"0", false}, {"1.5", false}, {"2", true}, {"30", true}};
    // The production test lies two days after the step, so a tolerance of 1.5 misses it and 2, the
    // limit itself, finds it. The injection test falls on the day of the step and fits I1 even at
    // 0, but it does not stand in for a test of the producer P1.
    for (const Case& c : cases) {
        ASSERT_TRUE(Run("ktCommandWellProfileSet", {{"WellObjID", "W"}}, {{"TestDateDelta", c.delta}}));
        EXPECT_EQ(Well("P1").hasTest, c.producerHasTest) << c.delta;
        EXPECT_TRUE(Well("I1").hasTest) << c.delta;
        EXPECT_EQ(Well("I1").testDate.ToString(), "2020/01/01");
    }
    EXPECT_EQ(Well("P1").testDate.ToString(), "2020/01/03");
    nlohmann::json p1 = Settings()["wells"][0];
    EXPECT_EQ(p1["name"], "P1");
    EXPECT_EQ(p1["testWell"], "T-P1");
    EXPECT_EQ(p1["testDate"], "2020/01/03");
}

TEST_F(WellProfileTest, WellNamesAreRequiredBeforeTheObjectIsLookedUp) {
    ClearMessages();
    // Two things are wrong here, the absent "WellName" and the unknown object, and the single
    // message shows which is checked first.
    EXPECT_FALSE(Run("ktCommandSingleWellProfileSet", {{"WellObjID", "Nope"}}, {{"Visible", "{false}"}}));
    EXPECT_EQ(ViewerErrors(), std::vector<std::string>{"获取命令ktCommandSingleWellProfileSet的ID参数 WellName 失败"});
}
