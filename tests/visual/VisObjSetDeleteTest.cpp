/*
 * Covers the commands that work on any visual object by name: setting its visibility or palette,
 * and deleting it. The settings tests feed text values and check how they are read, including
 * values that are skipped without a message. The deletion tests follow the consequences through
 * the tree, from a part up to its slice and from the model display down to what was made on it.
 * Where a viewer has a logger of its own, the tests also fix which failures go there and which go
 * to the default one.
 */
#include "IColormap.h"
#include "IJKSliceObj.h"
#include "VisualFixture.h"

namespace {

// Palette text used as input below. The expected name, mode, decimals, range and control points
// are tied to it, so change them together.
const char* const kRainbow =
    "Rainbow;1;0;030.0000000000FFFF0000FFFF0.50000000FF00FF00FF00FF1.000000FF0000FFFF0000FF;2;0.000000;1.000000";

}  // namespace

TEST_F(VisualTest, VisibleIsTrueOnlyForTrue) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    struct Case {
        const char* text;
        bool visible;
    } cases[] = {{"false", false}, {"true", true}, {"True", false}, {"true", true}, {"1", false}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Iso1"}}, {{"Visible", c.text}}));
        EXPECT_EQ(Find("Iso1")->IsVisible(), c.visible) << c.text;
        EXPECT_EQ(State("Iso1")["visible"], c.visible) << c.text;
    }
    // Any object of the tree, the model display itself included.
    EXPECT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "Grid1"}}, {{"visible", "false"}, {"Visible", "false"}}));
    EXPECT_FALSE(group->GetVisObject()->IsVisible());
}

TEST_F(VisualTest, ColorpaletteReachesTheObjectFromTheTextOnADefaultPalette) {
    ASSERT_TRUE(group->AddIJKSlice("S1"));
    CVisObject* surface = Engine<CVisObject>("S1_Surface");
    // What the object held before, the fields the text does not carry
    // included, is replaced.
    COLORPALETTE old;
    // Gives the old palette values that differ from the defaults, so anything left over from it
    // would show up below.
    old.EnableLogarithmic(true);
    old.SetDefaultMaxMin(5, 6);
    surface->SetColorPalette(old);

    EXPECT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "S1_Surface"}}, {{"Colorpalette", kRainbow}}));
    const COLORPALETTE* palette = surface->GetColorPalette();
    ASSERT_NE(palette, nullptr);
    // A fresh palette supplies the expected values for fields the text does not set, so the checks
    // don't depend on what those defaults are.
    const COLORPALETTE defaults;
    EXPECT_EQ(palette->GetPaletteName(), CString("Rainbow"));
    EXPECT_EQ(palette->GetColorMode(), 1);
    EXPECT_FALSE(palette->IsDescret());
    EXPECT_EQ(palette->GetDecimals(), 2);
    EXPECT_EQ(palette->GetNormalDataLeft(), 0.0f);
    EXPECT_EQ(palette->GetNormalDataRight(), 1.0f);
    EXPECT_EQ(palette->IsLogarithmic(), defaults.IsLogarithmic());
    EXPECT_EQ(palette->GetDefaultMin(), defaults.GetDefaultMin());
    EXPECT_EQ(palette->GetDefaultMax(), defaults.GetDefaultMax());
    // Asserted so that the indexing below stays within the three points.
    ASSERT_EQ(palette->GetControlPoints().GetSize(), 3);
    EXPECT_EQ(palette->GetControlPoints()[1].fPosition, 0.5f);
    EXPECT_EQ(palette->GetControlPoints()[1].byColor[1], 0xFF);
    EXPECT_EQ(palette->GetControlPoints()[2].byColor[0], 0xFF);

    const nlohmann::json state = State("S1_Surface")["palette"];
    EXPECT_EQ(state["name"], "Rainbow");
    EXPECT_EQ(state["colorMode"], 1);
    EXPECT_EQ(state["decimals"], 2);
    EXPECT_EQ(state["controlPoints"][2]["color"], nlohmann::json({255, 0, 0, 255, 255, 0, 0, 255}));
    EXPECT_EQ(state["logarithmic"], false);
    // The palette belongs to the surface alone; the slice that owns the surface has none.
    EXPECT_TRUE(State("S1")["palette"].is_null());

    // A text FromString refuses is skipped silently; later pairs still apply.
    host.loger->messages.clear();
    // Has six fields where the accepted text has seven. The second refused text has all seven but
    // an empty name.
    const std::string six = "Other;1;0;00;2;0.000000";
    EXPECT_TRUE(Run("ktCommandVisObjSet", {{"VisObjID", "S1_Surface"}},
                    {{"Colorpalette", six.c_str()}, {"Colorpalette", ";0;0;00;2;0.0;1.0"}, {"Visible", "false"}}));
    // Both refused texts must leave the palette set earlier in place, not a blank or half-read
    // one.
    EXPECT_EQ(surface->GetColorPalette()->GetPaletteName(), CString("Rainbow"));
    EXPECT_FALSE(surface->IsVisible());
    EXPECT_TRUE(host.loger->messages.empty());
}

TEST_F(VisualTest, VisObjSetFailuresGoToTheViewersLogger) {
    auto* viewerLoger = new RecordingLoger;
    // The viewer's logger is handed over through the AUptr; the raw pointer is kept only to read
    // the messages.
    AfxSetLoger(host.Viewer(), AUptr<CLoger>(viewerLoger));
    EXPECT_FALSE(Run("ktCommandVisObjSet", {{"VisObjID", "Ghost"}}, {{"Visible", "false"}}));
    EXPECT_TRUE(viewerLoger->Has(CLoger::Error, "不能找到对象 Ghost"));
    EXPECT_FALSE(Run("ktCommandVisObjSet", {}, {{"Visible", "false"}}));
    EXPECT_TRUE(viewerLoger->Has(CLoger::Error, "获取命令ktCommandVisObjSet的ID参数 VisObjID 失败"));
    EXPECT_TRUE(group->GetVisObject()->IsVisible());
    // With a logger attached to the viewer, nothing may reach the default one for these two
    // failures.
    EXPECT_TRUE(host.loger->messages.empty());
}

TEST_F(VisualTest, DeleteRemovesTheObjectAndASecondDeleteFailsOnTheDefaultLogger) {
    ASSERT_TRUE(group->AddIsosurface("Iso1"));
    auto* viewerLoger = new RecordingLoger;
    AfxSetLoger(host.Viewer(), AUptr<CLoger>(viewerLoger));

    EXPECT_TRUE(Run("ktCommandDeleteVisObject", {{"VisObjID", "Iso1"}}));
    EXPECT_EQ(Find("Iso1"), nullptr);
    EXPECT_TRUE(State("Iso1").is_null());
    // An unknown object is reported differently here than by the settings commands: the delete
    // command uses the default logger, while the same error from ktCommandIsosurfaceSet below goes
    // to the viewer's.
    EXPECT_FALSE(Run("ktCommandDeleteVisObject", {{"VisObjID", "Iso1"}}));
    EXPECT_TRUE(host.loger->Has(CLoger::Error, "不能找到对象 Iso1"));
    EXPECT_TRUE(viewerLoger->messages.empty());
    EXPECT_FALSE(Run("ktCommandIsosurfaceSet", {{"IsosurfaceID", "Iso1"}}, {{"IsoLevel", "1"}}));
    EXPECT_TRUE(viewerLoger->Has(CLoger::Error, "不能找到对象 Iso1"));

    // A missing identification pair is still logged with the viewer, even for the delete command.
    EXPECT_FALSE(Run("ktCommandDeleteVisObject", {}));
    EXPECT_TRUE(viewerLoger->Has(CLoger::Error, "获取命令ktCommandDeleteVisObject的ID参数 VisObjID 失败"));
    // The name is free again.
    EXPECT_NE(group->AddIsosurface("Iso1"), 0);
}

TEST_F(VisualTest, DeletingAPartOfASliceDeletesTheSlice) {
    ASSERT_TRUE(group->AddIJKSlice("S1"));
    // Leaves the editor on the outline, so the deletion below has to deal with an object that is
    // being edited.
    ASSERT_TRUE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S1"}}, {{"OutlineWidth", "2"}}));
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), Find("S1_Outline"));

    // A slice and its two parts live and die together; removing the surface also takes the outline
    // and the slice.
    EXPECT_TRUE(Run("ktCommandDeleteVisObject", {{"VisObjID", "S1_Surface"}}));
    for (const char* name : {"S1", "S1_Surface", "S1_Outline"}) EXPECT_EQ(Find(name), nullptr) << name;
    // The editor must let go of the deleted outline, or it would hold a dangling pointer.
    EXPECT_EQ(host.Engine()->ObjectEditor().GetObject(), nullptr);
    EXPECT_FALSE(Run("ktCommandSetIJKSliceSC", {{"SliceID", "S1"}}, {{"SurfaceVisible", "false"}}));
    EXPECT_TRUE(LoggedError("不能找到对象 S1"));
    // A part cannot leave its slice for another viewer.
    ASSERT_TRUE(group->AddIJKSlice("S2"));
    EXPECT_FALSE(Find("S2_Outline")->AddToViewer(AVS3D::CreateViewer("Other")));
    EXPECT_NE(Find("S2_Outline"), nullptr);

    // Deleting the model display takes everything made on it.
    ASSERT_TRUE(Run("ktCommandShowLegend", {{"ModelGroupObjID", "Grid1"}}, {{"EnableShow", "true"}}));
    EXPECT_TRUE(Run("ktCommandDeleteVisObject", {{"VisObjID", "Grid1"}}));
    for (const char* name : {"Grid1", "S2", "S2_Outline", "Grid1_Legend"}) EXPECT_EQ(Find(name), nullptr) << name;
}
