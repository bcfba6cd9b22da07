/*
 * Runs the commands that show, place and style the legend, title and axes of a grid display, then
 * checks the engine object, its JSON state and settings, and the logged texts. The objects are
 * found by names built from the display's name, such as Grid1_Legend for Grid1, so a legend or
 * axes must be shown, or a title added, before a set command can reach it. The last test needs no
 * fixture, as it creates commands without running them.
 */
#include "Axis3DObj.h"
#include "LegendObj.h"
#include "TitleObj.h"
#include "VisualFixture.h"

TEST_F(VisualTest, ShowLegendAndAxesMakeTheObjectOnFirstShowAndToggleIt) {
    struct Case {
        const char* command;
        const char* object;
        const char* kind;
    } cases[] = {{"ktCommandShowLegend", "Grid1_Legend", "Legend"}, {"ktCommandShowAxis3D", "Grid1_Axis3D", "Axis3D"}};
    // Both rows run on the same display, but each works on an object of its own, so the second
    // starts with nothing shown.
    for (const Case& c : cases) {
        // Hiding what was never shown makes nothing.
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "false"}})) << c.command;
        EXPECT_EQ(Find(c.object), nullptr);
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
        IVisObject* object = Find(c.object);
        ASSERT_NE(object, nullptr) << c.command;
        EXPECT_EQ(State(c.object)["kind"], c.kind);
        EXPECT_TRUE(object->IsVisible());
        // Just the exact text "true" shows; other values hide. Each run shows and then hides
        // within one command, so the object is visible just before the value under test is
        // applied.
        for (const char* hide : {"false", "FALSE", "yes"}) {
            EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}, {"EnableShow", hide}}));
            EXPECT_FALSE(object->IsVisible()) << hide;
        }
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
        // The same address as before proves that hiding kept the object and showing did not build
        // a second one.
        EXPECT_EQ(Find(c.object), object);
        EXPECT_TRUE(object->IsVisible());
        // No pair, or another name, changes nothing.
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"Show", "false"}}));
        EXPECT_TRUE(object->IsVisible());

        // Deleted, it is made again on the next show.
        object->Delete();
        EXPECT_TRUE(Run(c.command, {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
        // The new object is checked for presence alone, because it may or may not get the old
        // address.
        EXPECT_NE(Find(c.object), nullptr);

        // An unknown display and a missing identification pair both fail, each with its own
        // message.
        EXPECT_FALSE(Run(c.command, {{"ModelGroupObjID", "Ghost"}}, {{"EnableShow", "true"}}));
        EXPECT_TRUE(LoggedError("不能找到对象 Ghost"));
        EXPECT_FALSE(Run(c.command, {}, {{"EnableShow", "true"}}));
        EXPECT_TRUE(LoggedError(std::string("获取命令") + c.command + "的ID参数 ModelGroupObjID 失败"));
    }
}

TEST_F(VisualTest, LegendSetPositionDirectionAndTextColor) {
    // The legend has to be shown first, since LegendSet changes an existing legend and does not
    // make one.
    group->ShowLegend(true);
    auto* legend = Engine<CLegendObj>("Grid1_Legend");
    ASSERT_NE(legend, nullptr);
    EXPECT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}},
                    {{"Position", "{0.05,0.1,0.2,0.9}"}, {"TextColor", "65280"}, {"Direction", "1"}}));
    // A reference and not a copy, so the loop further down sees later changes. The four numbers
    // fill it row by row: 0.05 and 0.1 go to the first row, 0.2 and 0.9 to the second.
    const float (&p)[2][2] = legend->GetPosition();
    EXPECT_EQ(std::vector<float>({p[0][0], p[0][1], p[1][0], p[1][1]}), std::vector<float>({0.05f, 0.1f, 0.2f, 0.9f}));
    EXPECT_EQ(legend->GetTextColor(), 65280);
    EXPECT_EQ(legend->GetDirection(), 1);
    const nlohmann::json settings = Settings("Grid1_Legend");
    EXPECT_EQ(settings["direction"], 1);
    EXPECT_EQ(settings["textColor"], 65280);
    EXPECT_FLOAT_EQ(settings["position"][1][1].get<float>(), 0.9f);

    // Two, five or no numbers leave the position alone while the command succeeds, so the first
    // number of the second row stays 0.2.
    for (const char* other : {"{0.05,0.1}", "{1,2,3,4,5}", "{}"}) {
        EXPECT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Position", other}})) << other;
        EXPECT_EQ(p[1][0], 0.2f) << other;
    }
    // "x" is read as 0 and replaces the direction 1 set above. The pair in lower case is unknown,
    // so 5 is never applied.
    EXPECT_TRUE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Direction", "x"}, {"direction", "5"}}));
    EXPECT_EQ(legend->GetDirection(), 0);
}

TEST_F(VisualTest, LegendSetFindsOnlyLegends) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    // An object of another kind gives the same message as a name that does not exist, which the
    // next command shows with a legend not yet made.
    EXPECT_FALSE(Run("ktCommandLegendSet", {{"LegendID", "Iso1"}}, {{"Direction", "1"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Iso1"));
    EXPECT_FALSE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Direction", "1"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Grid1_Legend"));
    EXPECT_FALSE(Run("ktCommandLegendSet", {}, {{"Direction", "1"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandLegendSet的ID参数 LegendID 失败"));
    // A legend whose name another object took is not made.
    group->ShowLegend(false);
    // The isosurface must take the name before the legend is shown. The show then leaves it in
    // place, and LegendSet refuses it because it is no legend.
    ASSERT_TRUE(group->AddIsosurface("Grid1_Legend"));
    group->ShowLegend(true);
    EXPECT_EQ(State("Grid1_Legend")["kind"], "Isosurface");
    EXPECT_FALSE(Run("ktCommandLegendSet", {{"LegendID", "Grid1_Legend"}}, {{"Direction", "1"}}));
}

TEST_F(VisualTest, AddTitleMakesTheOneTitleOfADisplay) {
    // The failed command must not leave a title behind under the unknown display's name.
    EXPECT_FALSE(Run("ktCommandAddTitle", {{"ModelGroupObjID", "Ghost"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 Ghost"));
    EXPECT_EQ(Find("Ghost_Title"), nullptr);
    EXPECT_FALSE(Run("ktCommandAddTitle", {}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandAddTitle的ID参数 ModelGroupObjID 失败"));

    EXPECT_TRUE(Run("ktCommandAddTitle", {{"ModelGroupObjID", "Grid1"}}));
    EXPECT_TRUE(LoggedInfo("添加标题 成功"));
    EXPECT_EQ(State("Grid1_Title")["kind"], "Title");
    // The command is given no text; the title starts out with "M1".
    EXPECT_EQ(Settings("Grid1_Title")["text"], "M1");
    // A display has room for one title, so the second request fails instead of replacing the
    // first.
    EXPECT_FALSE(Run("ktCommandAddTitle", {{"ModelGroupObjID", "Grid1"}}));
    EXPECT_TRUE(LoggedError("添加标题 失败"));
    // Deleted, it can be added again.
    ASSERT_TRUE(Run("ktCommandDeleteVisObject", {{"VisObjID", "Grid1_Title"}}));
    EXPECT_TRUE(Run("ktCommandAddTitle", {{"ModelGroupObjID", "Grid1"}}));
}

TEST_F(VisualTest, FontSetOnEveryObjectThatDrawsText) {
    group->ShowLegend(true);
    group->ShowAxis3D(true);
    ASSERT_TRUE(group->AddTitle());
    const std::string localName = "\xCB\xCE\xCC\xE5";  // a GB2312 font name, bytes as given
    for (const char* object : {"Grid1_Legend", "Grid1_Title", "Grid1_Axis3D"}) {
        // The cast goes sideways from the visual object to its font part and gives null for an
        // object without one. The same part must also be reachable by interface name.
        auto* font = dynamic_cast<CFontSet*>(Find(object));
        ASSERT_NE(font, nullptr) << object;
        EXPECT_NE(dynamic_cast<IFontSet*>(Find(object)->GetInterface("IFontSet")), nullptr);
        // Pairs are applied in order, so the second FontSize wins with 16, and "fontsize" is
        // ignored, so 99 never shows up.
        EXPECT_TRUE(Run("ktCommandFontSet", {{"ObjectID", object}},
                        {{"FontName", localName.c_str()},
                         {"FontStyle", "3"},
                         {"FontSize", "14"},
                         {"FontColor", "255"},
                         {"EnableUnderLine", "true"},
                         {"EnableDropShadow", "true"},
                         {"FontSize", "16"},
                         {"fontsize", "99"}}));
        // Compared byte by byte: the name must come through without any change of encoding.
        EXPECT_EQ(font->Font().name.str(), localName);
        EXPECT_EQ(font->Font().style, 3);
        EXPECT_EQ(font->Font().size, 16);
        EXPECT_EQ(font->Font().color, 255);
        EXPECT_TRUE(font->Font().underLine);
        EXPECT_TRUE(font->Font().dropShadow);
        EXPECT_EQ(Settings(object)["font"]["size"], 16);
        EXPECT_EQ(Settings(object)["font"]["underLine"], true);

        // "True" is not "true", so the underline set above goes off, and "big" is read as a size
        // of 0 rather than leaving 16.
        EXPECT_TRUE(Run("ktCommandFontSet", {{"ObjectID", object}},
                        {{"FontName", "宋体"}, {"EnableUnderLine", "True"}, {"FontSize", "big"}}));
        EXPECT_EQ(font->Font().name.str(), "宋体");
        EXPECT_FALSE(font->Font().underLine);
        EXPECT_EQ(font->Font().size, 0);
        EXPECT_EQ(Settings(object)["font"]["name"], "宋体");
    }
}

TEST_F(VisualTest, FontSetFailuresAndItsOwnIdentificationList) {
    ASSERT_TRUE(group->AddIJKSlice("S1"));
    // A slice without a font, the display itself and a name nobody has all fail with the same
    // message.
    for (const char* name : {"S1", "Grid1", "Ghost"}) {
        EXPECT_FALSE(Run("ktCommandFontSet", {{"ObjectID", name}}, {{"FontSize", "20"}})) << name;
        EXPECT_TRUE(LoggedError(std::string("不能找到对象 ") + name));
    }
    EXPECT_FALSE(Run("ktCommandFontSet", {}, {{"FontSize", "20"}}));
    EXPECT_TRUE(LoggedError("获取命令ktCommandFontSet的ID参数 ObjectID 失败"));

    // Made by class name, the command reads "ViewerID" and "ObjectID" from
    // its own identification list and applies the property list given.
    group->ShowAxis3D(true);
    const ktProp id = Pairs({{"ViewerID", "View1"}, {"ObjectID", "Grid1_Axis3D"}});
    const ktProp props = Pairs({{"FontSize", "20"}});
    AUptr<ktCommand> command = MakeCommand("ktCommandFontSet", id, props);
    ASSERT_EQ(command->GetClassName(), CString("ktCommandFontSet"));
    // Index 1 is ObjectID, as ViewerID comes first. Comparing addresses shows that the command
    // holds the very pair objects of the list it was given, not copies of them.
    EXPECT_EQ(command->GetID()->GetPair(1, true).get(), id.GetPair(1, true).get());
    EXPECT_EQ(command->GetProp()->GetPair(0, true).get(), props.GetPair(0, true).get());
    EXPECT_TRUE(command->Execute(false));
    EXPECT_EQ(Engine<CAxis3DObj>("Grid1_Axis3D")->Font().size, 20);
    // The axes are still visible from the show above, so the hidden state at the end can come from
    // this command alone.
    AUptr<ktCommand> axes = MakeCommand("ktCommandShowAxis3D", Pairs({{"ViewerID", "View1"}, {"ModelGroupObjID", "Grid1"}}),
                                        Pairs({{"EnableShow", "false"}}));
    // FindPair gives the position in the list, here 1 because ViewerID is at 0.
    EXPECT_EQ(axes->GetID()->FindPair("ModelGroupObjID"), 1);
    EXPECT_TRUE(axes->Execute(false));
    EXPECT_FALSE(Find("Grid1_Axis3D")->IsVisible());
}

TEST(VisualRegistry, EveryVisualCommandIsCreatedByItsName) {
    for (const char* name :
         {"ktCommandAddIJKSliceSC", "ktCommandSetIJKSliceSC", "ktCommandVisObjSet", "ktCommandDeleteVisObject",
          "ktCommandAddIsosurface", "ktCommandIsosurfaceSet", "ktCommandAddIsovolume", "ktCommandIsovolumeSet",
          "ktCommandAddRSlice", "ktCommandSetRSlice", "ktCommandShowLegend", "ktCommandLegendSet",
          "ktCommandAddTitle", "ktCommandFontSet", "ktCommandShowAxis3D"}) {
        // "X" and "P" are names made up for the test. They must still be there after creation,
        // which shows that the lists are handed over whole and not filtered by known names.
        const ktProp id = Pairs({{"ViewerID", "View1"}, {"X", "1"}});
        const ktProp props = Pairs({{"P", "2"}});
        AUptr<ktCommand> command = MakeCommand(name, id, props);
        // Stops the test here, because the lines below go through the handle. The pair count is
        // asserted for the same reason before the pair at index 1 is read.
        ASSERT_FALSE(command.IsEmpty()) << name;
        EXPECT_EQ(command->GetClassName(), CString(name));
        ASSERT_EQ(command->GetID()->GetPairNumber(), 2) << name;
        EXPECT_EQ(command->GetID()->GetPair(1, true).get(), id.GetPair(1, true).get()) << name;
        EXPECT_EQ(command->GetProp()->GetPair(0, true).get(), props.GetPair(0, true).get()) << name;
    }
}
