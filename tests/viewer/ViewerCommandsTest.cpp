/*
 * Runs viewer commands by class name against a headless host and checks what they leave in the
 * engine objects, the log and the progress events. A host must exist before a command runs,
 * because the command finds its viewer by name. Pairs with unknown names or unusable lengths are
 * skipped while the command still succeeds, so the tests check the state as well as the result.
 */
#include <gtest/gtest.h>

#include "TestHost.h"
#include "ktcommand.h"

namespace {

// The viewer name goes into the identification list and the pairs into the property list, as two
// separate lists. A name that no viewer has makes the command fail.
bool RunViewerCommand(const char* className, std::initializer_list<std::pair<const char*, const char*>> props,
         const char* viewer = "View1") {
    AUptr<ktCommand> command = MakeCommand(className, Pairs({{"ViewerID", viewer}}), Pairs(props));
    return command->Execute(false);
}

// Entry 2 of the root style's modes is the one that the Lighting pair changes.
int ShadingMode(CViewer* viewer) { return viewer->Top().Tree().Style().modes[2]; }

}  // namespace

TEST(ViewerSet, AppliesKnownPairsInOrderAndIgnoresOthers) {
    TestHost host;
    CViewer* v = host.Engine();
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {}));
    // Names are case-sensitive: "lighting" and "perspective" match nothing, so the light stays on
    // and the camera stays without perspective although the command succeeds.
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"lighting", "false"}, {"perspective", "true"}}));
    EXPECT_TRUE(v->Light().IsEnabled(0));
    EXPECT_FALSE(v->Camera().IsPerspective());

    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"Perspective", "true"}, {"TransformMode", "2"}}));
    EXPECT_TRUE(v->Camera().IsPerspective());
    EXPECT_EQ(v->Camera().GetFieldOfView(), 45.0f);
    EXPECT_EQ(v->TransformEditor().GetMode(), 2);
    // Unreadable values are not skipped like unknown names. "TRUE" counts as false and turns the
    // perspective off, and "abc" is read as 0 and replaces mode 2.
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"Perspective", "TRUE"}, {"TransformMode", "abc"}}));
    EXPECT_FALSE(v->Camera().IsPerspective());
    EXPECT_EQ(v->TransformEditor().GetMode(), 0);

    // The type of light 0 changes to 3 and back to 0, while light 1 keeps type 0.
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"LightingBidirectional", "true"}}));
    EXPECT_EQ(v->Light().GetType(0), 3);
    EXPECT_EQ(v->Light().GetType(1), 0);
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"LightingBidirectional", "false"}}));
    EXPECT_EQ(v->Light().GetType(0), 0);
}

TEST(ViewerSet, LightingSwitchesBothLightsAndTheShadingMode) {
    TestHost host;
    CViewer* v = host.Engine();
    struct Case {
        int before;
        const char* lighting;
        int after;
    } cases[] = {{3, "true", 4}, {1, "true", 1}, {5, "true", 5}, {3, "false", 2}, {4, "false", 2}, {5, "false", 5}};
    for (const Case& c : cases) {
        // The start mode is written straight into the style for each row, otherwise a row would
        // begin with the result of the one before.
        v->Top().Tree().Style().modes[2] = c.before;
        EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"Lighting", c.lighting}}));
        EXPECT_EQ(ShadingMode(v), c.after) << c.before << " " << c.lighting;
        bool on = std::string(c.lighting) == "true";
        EXPECT_EQ(v->Light().IsEnabled(0), on);
        EXPECT_EQ(v->Light().IsEnabled(1), on);
    }
    // The other five modes are written back unchanged.
    v->Top().Tree().Style().modes[0] = 7;
    v->Top().Tree().Style().modes[5] = 9;
    // Both pairs are applied in turn within one command, so the last one decides and the light
    // ends up off.
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"Lighting", "true"}, {"Lighting", "false"}}));
    EXPECT_FALSE(v->Light().IsEnabled(0));
    EXPECT_EQ(v->Top().Tree().Style().modes[0], 7);
    EXPECT_EQ(v->Top().Tree().Style().modes[5], 9);
}

TEST(SetBackground, ColoursAndFadeOfExactlyFour) {
    TestHost host;
    CTopObj& top = host.Engine()->Top();
    EXPECT_TRUE(RunViewerCommand("ktCommandSetBackground",
                    {{"EnableSingleColorMode", "false"}, {"SingleColor", "16777215"}, {"FadeColor", "{1,2,3,4}"}}));
    EXPECT_FALSE(top.IsSingleColorMode());
    EXPECT_EQ(top.GetSingleColor(), 16777215);
    EXPECT_EQ(std::vector<int>(top.GetFadeColors(), top.GetFadeColors() + 4), (std::vector<int>{1, 2, 3, 4}));
    // Lists of three and five colours are ignored without failing the command, so the first fade
    // colour is still 1 and not 5.
    EXPECT_TRUE(RunViewerCommand("ktCommandSetBackground", {{"FadeColor", "{5,6,7}"}, {"FadeColor", "{5,6,7,8,9}"}}));
    EXPECT_EQ(top.GetFadeColors()[0], 1);
}

TEST(FreezeViewer, StateOutlastsTheCommandAndLaterViewerCommands) {
    TestHost host;
    CViewer* v = host.Engine();
    EXPECT_TRUE(RunViewerCommand("ktCommandFreezeViewer", {{"Freeze", "true"}}));
    EXPECT_TRUE(v->IsFrozen());
    // Freezing causes no refresh by itself, and the ViewerSet command that follows neither thaws
    // the viewer nor redraws it.
    EXPECT_EQ(v->GetRefreshCount(), 0);
    EXPECT_TRUE(RunViewerCommand("ktCommandViewerSet", {{"Perspective", "true"}}));
    EXPECT_TRUE(v->IsFrozen());
    EXPECT_EQ(v->GetRedrawCount(), 0);
    EXPECT_TRUE(RunViewerCommand("ktCommandFreezeViewer", {{"Freeze", "false"}}));
    EXPECT_FALSE(v->IsFrozen());

    // A missing ViewerID and an unknown viewer fail with different messages. Both commands ask for
    // a freeze, so the last check shows that neither reached View1.
    AUptr<ktCommand> noId = MakeCommand("ktCommandFreezeViewer", ktProp(), Pairs({{"Freeze", "true"}}));
    EXPECT_FALSE(noId->Execute(false));
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "获取命令ktCommandFreezeViewer的ID参数 ViewerID 失败"));
    EXPECT_FALSE(RunViewerCommand("ktCommandFreezeViewer", {{"Freeze", "true"}}, "Ghost"));
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "不能找到对象 Ghost"));
    EXPECT_FALSE(v->IsFrozen());
}

TEST(Normalize, FactorAndAutoNormalizeWithProgress) {
    TestHost host;
    EXPECT_TRUE(RunViewerCommand("ktCommandNormalize", {{"AutoNormalize", "true"}, {"Factor", "1.5"}}));
    EXPECT_TRUE(host.Engine()->Camera().IsAutoNormalize());
    EXPECT_EQ(host.Engine()->Camera().GetNormalizeFactor(), 1.5f);
    // This command reports a beginning and an end but no percentage in between.
    EXPECT_EQ(host.progresser->events, (std::vector<std::string>{"begin:视图显示设置 开始", "end:视图显示设置 结束"}));
}

TEST(NormalizeCenter, PresenceOfPairsDrivesTheActions) {
    TestHost host;
    CViewer* v = host.Engine();
    // Without pairs the command still succeeds and reports its progress, but leaves no action in
    // the transform editor.
    EXPECT_TRUE(RunViewerCommand("ktCommandNormalizeCenter", {}));
    EXPECT_EQ(host.progresser->events,
              (std::vector<std::string>{"begin:视图NormalizeCenter 开始", "report:视图NormalizeCenter ...:0", "end:就绪"}));
    EXPECT_TRUE(v->TransformEditor().GetActions().empty());

    // The values are not looked at: an empty text and "whatever" both trigger their pair. The two
    // pairs together leave three actions, in the order 2, 1, 3, and two normalizations.
    EXPECT_TRUE(RunViewerCommand("ktCommandNormalizeCenter", {{"Fit2Window", ""}, {"RNC", "whatever"}}));
    EXPECT_EQ(v->TransformEditor().GetActions(), (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(v->Top().GetNormalizeCount(), 2);
}

TEST(RotateScale, TriplesInOrderAndOtherLengthsIgnored) {
    TestHost host;
    CViewer* v = host.Engine();
    EXPECT_TRUE(RunViewerCommand("ktCommandRotateScale",
                    {{"RotateScaleCenter", "{1,2,3}"}, {"Rotate", "{0,90,0}"}, {"Scale", "{1,1,5}"}}));
    // These pointers lead into the engine's own arrays, so the checks at the end of the test read
    // the state after the second command through them.
    const float* r = v->RotateScaleEditor().GetRotation();
    const float* c = v->RotateScaleEditor().GetCenter();
    const float* s = v->Top().GetScale();
    EXPECT_EQ(std::vector<float>(r, r + 3), (std::vector<float>{0, 90, 0}));
    EXPECT_EQ(std::vector<float>(c, c + 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(std::vector<float>(s, s + 3), (std::vector<float>{1, 1, 5}));

    // Two or four numbers are not a triple, so both pairs are passed over: the third scale stays 5
    // and the second angle stays 90.
    EXPECT_TRUE(RunViewerCommand("ktCommandRotateScale", {{"Scale", "{2,2}"}, {"Rotate", "{1,1,1,1}"}}));
    EXPECT_EQ(s[2], 5.0f);
    EXPECT_EQ(r[1], 90.0f);
}

// A bad element or an overflowing value used to say only "下标越界"; the
// command, the pair, its value and the element follow now.
TEST(RotateScale, BadValuesNameTheCommandThePairAndTheElement) {
    struct Case {
        const char* className;
        const char* pair;
        const char* value;
        const char* detail;
    } cases[] = {
        {"ktCommandRotateScale", "Scale", "{1,x,2}", "参数 Scale 的值 \"{1,x,2}\" 中的元素 \"x\" 不是浮点数"},
        {"ktCommandNormalize", "Factor", "1e39", "参数 Factor 的值 \"1e39\" 超出浮点数范围"},
    };
    // A fresh host for each row keeps the error list down to the two messages of that row, the
    // general one first and the detailed one after it. The value 1e39 is a valid number but lies
    // above the float maximum of about 3.4e38.
    for (const Case& c : cases) {
        TestHost host;
        EXPECT_FALSE(RunViewerCommand(c.className, {{c.pair, c.value}})) << c.className;
        EXPECT_EQ(host.loger->Errors(),
                  (std::vector<std::string>{"下标越界", std::string("命令") + c.className + ": " + c.detail}));
    }
    // A long value is cut in the message.
    TestHost host;
    // The value is 303 characters long: one brace, 150 times "1," and "y}". The message keeps the
    // first 200 and adds dots, yet still names the bad element "y" from the part that was cut.
    std::string longValue = "{";
    for (int i = 0; i < 150; ++i) longValue += "1,";
    longValue += "y}";
    EXPECT_FALSE(RunViewerCommand("ktCommandRotateScale", {{"Scale", longValue.c_str()}}));
    ASSERT_EQ(host.loger->Errors().size(), 2u);
    EXPECT_EQ(host.loger->Errors()[1], "命令ktCommandRotateScale: 参数 Scale 的值 \"" + longValue.substr(0, 200) +
                                           "...\" 中的元素 \"y\" 不是浮点数");
}

TEST(Normalize, AHexadecimalFactorIsNotReadAsHexadecimal) {
    TestHost host;
    // The factor 2.5 comes first so that a result of 0 proves that "0x10" was applied and read as
    // 0, neither as 16 nor skipped.
    EXPECT_TRUE(RunViewerCommand("ktCommandNormalize", {{"Factor", "2.5"}, {"Factor", "0x10"}}));
    EXPECT_EQ(host.Engine()->Camera().GetNormalizeFactor(), 0.0f);
}

TEST(RotateScale, ElementThatIsNoNumberFailsTheCommand) {
    TestHost host;
    AUptr<ktCommand> command =
        MakeCommand("ktCommandRotateScale", Pairs({{"ViewerID", "View1"}}), Pairs({{"Scale", "{1,x,2}"}}));
    // Run with true here, unlike in the other tests. The failed command must leave the viewer
    // unfrozen and write no log, so the log file does not even exist.
    EXPECT_FALSE(command->Execute(true));
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "下标越界"));
    EXPECT_FALSE(host.Viewer()->IsFrozen());
    EXPECT_FALSE(std::filesystem::exists(host.LogFile("View1")));
}
