// COLORPALETTE: its small operations and its colour table.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <type_traits>

#include "PaletteTestSupport.h"

using namespace palette_test;

namespace {

// These tests build palettes from a few control points and read the result back as colours.
// MakePalette sets the fields, fills the point array and calls InterpolateColor last, so the
// colour table matches the points when a test starts. GetColor then picks an entry of that table
// for a position from 0 to 1, and GetColorTable gives direct access to it. The early tests need no
// points and check the number range, flags and name. The last one reaches the same table by way of
// cfColormap::FromString.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

PALETTECOLOR Rgba(unsigned char r, unsigned char g, unsigned char b, unsigned char a = 0xFF) {
    PALETTECOLOR c;
    c.r = r, c.g = g, c.b = b, c.a = a;
    return c;
}

// The channels are promoted to int before the subtraction, so a difference may be negative without
// wrapping. The int casts in the messages print numbers instead of characters.
void ExpectNear(const PALETTECOLOR& actual, const PALETTECOLOR& expected, int tolerance) {
    EXPECT_LE(std::abs(actual.r - expected.r), tolerance) << "r " << int(actual.r);
    EXPECT_LE(std::abs(actual.g - expected.g), tolerance) << "g " << int(actual.g);
    EXPECT_LE(std::abs(actual.b - expected.b), tolerance) << "b " << int(actual.b);
    EXPECT_LE(std::abs(actual.a - expected.a), tolerance) << "a " << int(actual.a);
}

// Solid gives a point the same colour on both sides, so the table has no jump at 0.5 unless
// discrete is set.
COLORPALETTE BlueGreenRed(int mode, bool discrete) {
    return MakePalette("BGR", mode, discrete, {Solid(0.0f, 0, 0, 0xFF), Solid(0.5f, 0, 0xFF, 0), Solid(1.0f, 0xFF, 0, 0)});
}

}  // namespace

TEST(ColorPalette, IsClampOnlyForTheFullRangeIsFalse) {
    struct Case {
        // NaN compares unequal to 0 and to 1, so a NaN bound counts as a restricted range.
        float left, right;
        bool clamped;
    } cases[] = {{0.0f, 1.0f, false}, {0.0f, 0.5f, true}, {0.25f, 1.0f, true}, {kNaN, 1.0f, true}, {0.0f, kNaN, true}};
    for (const Case& c : cases) {
        COLORPALETTE p;
        p.SetNormalDataLeft(c.left);
        p.SetNormalDataRight(c.right);
        EXPECT_EQ(p.IsClamp(), c.clamped) << c.left << " " << c.right;
    }
}

TEST(ColorPalette, DataRangeFollowsTheClampedNormalRange) {
    COLORPALETTE p;
    p.SetDefaultMaxMin(10.0f, 20.0f);  // minimum first
    EXPECT_EQ(p.GetDefaultMin(), 10.0f);
    EXPECT_EQ(p.GetDefaultMax(), 20.0f);
    // A new palette has normal bounds 0 and 1, so the data range equals the default range until
    // they are set.
    EXPECT_EQ(p.GetDataMin(), 10.0f);
    EXPECT_EQ(p.GetDataMax(), 20.0f);
    p.SetNormalDataLeft(0.25f);
    p.SetNormalDataRight(0.5f);
    // 10 + 0.25 * (20 - 10) = 12.5 and 10 + 0.5 * 10 = 15, both exact in float, so no tolerance is
    // needed.
    EXPECT_EQ(p.GetDataMin(), 12.5f);
    EXPECT_EQ(p.GetDataMax(), 15.0f);
}

TEST(ColorPalette, NormalScaleConversions) {
    EXPECT_EQ(COLORPALETTE::ToNormal(10.0f, 20.0f, 15.0f), 0.5f);
    EXPECT_EQ(COLORPALETTE::FromNormal(10.0f, 20.0f, 0.5f), 15.0f);
    // Bounds may run downwards: (12.5 - 20) / (10 - 20) = 0.75.
    EXPECT_EQ(COLORPALETTE::ToNormal(20.0f, 10.0f, 12.5f), 0.75f);
    // Equal bounds have no scale.
    EXPECT_EQ(COLORPALETTE::ToNormal(5.0f, 5.0f, 7.0f), 0.0f);
    // A plain division would be 0 / 0 here and give NaN.
    EXPECT_EQ(COLORPALETTE::ToNormal(0.0f, 0.0f, 0.0f), 0.0f);
    // Results beyond the float range become infinities.
    EXPECT_EQ(COLORPALETTE::ToNormal(0.0f, 1e-30f, 1e30f), kInf);
    // 0 + (-2) * 3e38 is -6e38, beyond the largest finite float of about 3.4e38.
    EXPECT_EQ(COLORPALETTE::FromNormal(0.0f, 3e38f, -2.0f), -kInf);
    // The difference of the bounds is taken in double: in float, 3e38 - (-3e38)
    // would already overflow.
    EXPECT_EQ(COLORPALETTE::ToNormal(-3e38f, 3e38f, 0.0f), 0.5f);
}

TEST(ColorPalette, FlagsAndDecimals) {
    COLORPALETTE p;
    // The return type is part of what callers see: a change to bool would stop the build here.
    static_assert(std::is_same<decltype(p.IsLogarithmic()), int>::value, "IsLogarithmic gives an int");
    p.EnableLogarithmic(true);
    EXPECT_EQ(p.IsLogarithmic(), 1);
    p.EnableLogarithmic(false);
    EXPECT_EQ(p.IsLogarithmic(), 0);
    p.EnableDescret(true);
    EXPECT_TRUE(p.IsDescret());
    p.SetDecimails(4);
    EXPECT_EQ(p.GetDecimals(), 4);
}

TEST(ColorPalette, NameKeepsAtMostThirtyOneBytesOfWholeCharacters) {
    const std::string oil = "油";  // three bytes
    // The cut falls between characters: 28 + 3 = 31 bytes keeps the Chinese character and drops
    // the "b", 30 + 3 = 33 goes back to 30, and eleven characters (33 bytes) become ten (30).
    struct Case {
        std::string name;
        std::string kept;
    } cases[] = {
        {std::string(31, 'a'), std::string(31, 'a')},
        {std::string(40, 'a'), std::string(31, 'a')},
        {std::string(30, 'a') + oil, std::string(30, 'a')},
        {std::string(28, 'a') + oil + "b", std::string(28, 'a') + oil},
        {[&] { std::string s; for (int i = 0; i < 11; ++i) s += oil; return s; }(),
         [&] { std::string s; for (int i = 0; i < 10; ++i) s += oil; return s; }()},
        // Bytes that are not UTF-8 are cut at the limit.
        {std::string(40, '\x80'), std::string(31, '\x80')},
        {"", ""},
    };
    for (const Case& c : cases) {
        COLORPALETTE p;
        p.SetPaletteName(c.name.c_str());
        EXPECT_EQ(p.GetPaletteName().str(), c.kept) << c.name.size();
    }
}

TEST(ColorPalette, TableEndsAreTheControlPointColours) {
    for (int mode : {COLORPALETTE::ColorModeRGB, COLORPALETTE::ColorModeHSV}) {
        // Bytes 0 to 3 of a point are its low side and 4 to 7 its high side. The 9s and 7s lie on
        // the outer sides and must not show up. The comparison is exact, so HSV mode must also
        // give the end colours back unaltered.
        COLORPALETTE p = MakePalette("Ends", mode, false,
                                     {Point(0.0f, {9, 9, 9, 9, 0x12, 0x34, 0x56, 0x78}),
                                      Point(1.0f, {0x9A, 0xBC, 0xDE, 0xF0, 7, 7, 7, 7})});
        EXPECT_EQ(p.GetColor(0.0f), Rgba(0x12, 0x34, 0x56, 0x78)) << mode;
        EXPECT_EQ(p.GetColor(1.0f), Rgba(0x9A, 0xBC, 0xDE, 0xF0)) << mode;
    }
}

TEST(ColorPalette, RgbModeBlendsEachChannelLinearly) {
    // With the sides swapped, the table would climb from 0 to 255 instead of staying at 0.
    COLORPALETTE p = MakePalette("Grey", COLORPALETTE::ColorModeRGB, false,
                                 {Point(0.0f, {0, 0, 0, 0, 0, 0, 0, 0}), Point(1.0f, {0, 0, 0, 0, 255, 255, 255, 255})});
    // From the high side of the first point (0) to the low side of the last.
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) ASSERT_EQ(p.GetColorTable()[k], Rgba(0, 0, 0, 0)) << k;

    p = MakePalette("Grey", COLORPALETTE::ColorModeRGB, false, {Solid(0.0f, 0, 0, 0), Solid(1.0f, 255, 255, 255)});
    // Entry k stands for position k / 255, so a ramp from 0 to 255 has the value k there.
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) {
        unsigned char v = static_cast<unsigned char>(k);
        ASSERT_EQ(p.GetColorTable()[k], Rgba(v, v, v)) << k;
    }
    // 0.25 * 255 = 63.75 has to select entry 64, which holds green 128 and blue 127. Entry 63
    // would hold 126 and 129, outside the tolerance.
    ExpectNear(BlueGreenRed(COLORPALETTE::ColorModeRGB, false).GetColor(0.25f), Rgba(0, 128, 127), 1);
}

TEST(ColorPalette, HsvModeKeepsSaturationAndRunsThroughTheHues) {
    COLORPALETTE p = BlueGreenRed(COLORPALETTE::ColorModeHSV, false);
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) {
        // Full saturation and brightness mean one channel at 255 and one at 0 in each entry. An
        // RGB blend would fail this, having about 128 as its largest channel halfway.
        const PALETTECOLOR& c = p.GetColorTable()[k];
        ASSERT_EQ(std::max({c.r, c.g, c.b}), 255) << k;
        ASSERT_EQ(std::min({c.r, c.g, c.b}), 0) << k;
    }
    // Blue to green by way of cyan, green to red by way of yellow.
    ExpectNear(p.GetColor(0.25f), Rgba(0, 255, 255), 2);
    // No entry lies exactly at 0.75: entries 191 and 192 stand for about 0.749 and 0.753, hence
    // the tolerance.
    ExpectNear(p.GetColor(0.75f), Rgba(255, 255, 0), 2);
    // 0.5 falls between entries 127 and 128 of the table.
    ExpectNear(p.GetColor(0.5f), Rgba(0, 255, 0), 2);

    // A grey end takes the hue of the other end: red to white stays pink.
    COLORPALETTE pink = MakePalette("Pink", COLORPALETTE::ColorModeHSV, false,
                                    {Solid(0.0f, 255, 0, 0), Solid(1.0f, 255, 255, 255)});
    // Halfway, the saturation is 0.5 at full brightness, so green and blue are 255 * (1 - 0.5) =
    // 127.5.
    ExpectNear(pink.GetColor(0.5f), Rgba(255, 128, 128), 1);
}

TEST(ColorPalette, OtherColourModesBlendLikeRgb) {
    COLORPALETTE rgb = BlueGreenRed(COLORPALETTE::ColorModeRGB, false);
    // An unknown mode is stored as given, not replaced, although its table is the RGB one.
    COLORPALETTE other = BlueGreenRed(7, false);
    EXPECT_EQ(other.GetColorMode(), 7);
    EXPECT_TRUE(SameColorTable(rgb, other));
}

TEST(ColorPalette, DiscretePaletteStepsAtTheMiddleBetweenPoints) {
    for (int mode : {COLORPALETTE::ColorModeRGB, COLORPALETTE::ColorModeHSV}) {
        COLORPALETTE p = BlueGreenRed(mode, true);
        std::set<unsigned> distinct;
        for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) {
            const PALETTECOLOR& c = p.GetColorTable()[k];
            // Packs the four channels into one number for the set. The conversion to unsigned
            // comes before the shift because 255 << 24 does not fit a signed int.
            distinct.insert(unsigned(c.r) << 24 | unsigned(c.g) << 16 | unsigned(c.b) << 8 | c.a);
        }
        // Three points give three colours, so no blended entry may appear, not even at a step.
        EXPECT_EQ(distinct.size(), 3u);
        EXPECT_EQ(p.GetColor(0.0f), Rgba(0, 0, 255));
        // The first step is at (0 + 0.5) / 2 = 0.25, between entries 63 and 64. Probing at 0.24
        // and 0.26 stays more than one entry away from it, so index rounding cannot change the
        // answer.
        EXPECT_EQ(p.GetColor(0.24f), Rgba(0, 0, 255));
        EXPECT_EQ(p.GetColor(0.26f), Rgba(0, 255, 0));
        EXPECT_EQ(p.GetColor(0.74f), Rgba(0, 255, 0));
        EXPECT_EQ(p.GetColor(0.76f), Rgba(255, 0, 0));
        EXPECT_EQ(p.GetColor(1.0f), Rgba(255, 0, 0));
    }
}

TEST(ColorPalette, PointWithTwoSidesMakesASharpEdge) {
    // The middle point ends the first blend with its low side, red, and starts the second with its
    // high side, blue.
    COLORPALETTE p = MakePalette("Edge", COLORPALETTE::ColorModeRGB, false,
                                 {Solid(0.0f, 0, 0, 0), Point(0.5f, {255, 0, 0, 255, 0, 0, 255, 255}),
                                  Solid(1.0f, 255, 255, 255)});
    // Entry 127 is at 127 / 255, which is 254/255 of the way from black to red, hence 254.
    ExpectNear(p.GetColorTable()[127], Rgba(254, 0, 0), 1);   // just below 0.5: towards red
    ExpectNear(p.GetColorTable()[128], Rgba(1, 1, 255), 1);   // just above: from blue
    ExpectNear(p.GetColor(0.25f), Rgba(128, 0, 0), 1);
    // Halfway from blue to white: red and green reach 127.5 while blue stays at 255.
    ExpectNear(p.GetColor(0.75f), Rgba(128, 128, 255), 1);
}

TEST(ColorPalette, ValuesOutsideThePointsAndTheScaleAreClamped) {
    COLORPALETTE p = MakePalette("Inner", COLORPALETTE::ColorModeRGB, false,
                                 {Point(0.25f, {10, 0, 0, 255, 20, 0, 0, 255}), Point(0.75f, {30, 0, 0, 255, 40, 0, 0, 255})});
    EXPECT_EQ(p.GetColor(0.1f), Rgba(10, 0, 0));  // below the first point: its low side
    EXPECT_EQ(p.GetColor(0.9f), Rgba(40, 0, 0));  // above the last: its high side
    // Between the points the blend runs from the first one's high side, 20, to the last one's low
    // side, 30.
    ExpectNear(p.GetColor(0.5f), Rgba(25, 0, 0), 1);
    // NaN fails ordinary range comparisons and has no defined conversion to an integer, so it must
    // be dealt with before an index is formed. It reads the first entry.
    for (float below : {-0.0f, -1.0f, -kInf, kNaN}) EXPECT_EQ(p.GetColor(below), p.GetColorTable()[0]) << below;
    // 1.0 itself must give index 255, the last entry, and not one past the end.
    for (float above : {1.0f, 1.5f, kInf}) EXPECT_EQ(p.GetColor(above), p.GetColorTable()[255]) << above;
}

TEST(ColorPalette, PointsAreTakenInPositionOrderAndNonFiniteOnesLeftOut) {
    COLORPALETTE sorted = MakePalette("S", COLORPALETTE::ColorModeRGB, false, {Solid(0.0f, 0, 0, 255), Solid(1.0f, 255, 0, 0)});
    // Red is added before blue, so the order has to come from the positions. The green points sit
    // at NaN and the infinities, where one left in would disturb the blend or the sort.
    COLORPALETTE shuffled = MakePalette("S", COLORPALETTE::ColorModeRGB, false,
                                        {Solid(1.0f, 255, 0, 0), Solid(kNaN, 0, 255, 0), Solid(0.0f, 0, 0, 255),
                                         Solid(kInf, 0, 255, 0), Solid(-kInf, 0, 255, 0)});
    EXPECT_TRUE(SameColorTable(sorted, shuffled));
}

TEST(ColorPalette, NoPointOrOnePoint) {
    // With nothing to blend, the entries are default PALETTECOLOR values.
    COLORPALETTE none = MakePalette("None", COLORPALETTE::ColorModeHSV, false, {});
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) ASSERT_EQ(none.GetColorTable()[k], PALETTECOLOR()) << k;

    // A single point is both first and last: positions below it take its low side, those above its
    // high side. The bytes come through unchanged even in HSV mode.
    COLORPALETTE one = MakePalette("One", COLORPALETTE::ColorModeHSV, false, {Point(0.5f, {1, 2, 3, 4, 5, 6, 7, 8})});
    EXPECT_EQ(one.GetColor(0.2f), Rgba(1, 2, 3, 4));
    EXPECT_EQ(one.GetColor(0.8f), Rgba(5, 6, 7, 8));
}

TEST(ColorPalette, TableChangesOnlyWithInterpolateColorAndTravelsWithCopies) {
    COLORPALETTE p = BlueGreenRed(COLORPALETTE::ColorModeRGB, false);
    // GetControlPoints gives access to the palette's own array, so this edit changes the point but
    // leaves the table stale until InterpolateColor runs.
    p.GetControlPoints()[0] = Solid(0.0f, 9, 9, 9);
    EXPECT_EQ(p.GetColor(0.0f), Rgba(0, 0, 255));
    p.InterpolateColor();
    EXPECT_EQ(p.GetColor(0.0f), Rgba(9, 9, 9));
    COLORPALETTE copy(p);
    EXPECT_TRUE(SameColorTable(copy, p));
    // Assignment is checked apart from the copy constructor because it has to replace the table of
    // an existing palette.
    COLORPALETTE assigned;
    assigned = p;
    EXPECT_TRUE(SameColorTable(assigned, p));
}

TEST(ColorPalette, FromStringRecomputesTheColours) {
    // Starting from a black palette, blue and red can only come from a table rebuilt by the read.
    cfColormap colormap(MakePalette("Black", COLORPALETTE::ColorModeRGB, false, {Solid(0.0f, 0, 0, 0)}));
    ASSERT_TRUE(colormap.FromString("Two;0;1;020.0000000000FFFF0000FFFF1.000000FF0000FFFF0000FF;2;0;1"));
    EXPECT_EQ(colormap.GetColorPalette().GetColor(0.0f), Rgba(0, 0, 255));
    // The text sets the discrete flag, so the colour steps at 0.5: 0.4 is still pure blue, where a
    // continuous palette would give a purple.
    EXPECT_EQ(colormap.GetColorPalette().GetColor(0.4f), Rgba(0, 0, 255));
    EXPECT_EQ(colormap.GetColorPalette().GetColor(0.6f), Rgba(255, 0, 0));
}
