// Random palettes within the text form's limits survive ToString and
// FromString unchanged, and write the same text again.
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "PaletteTestSupport.h"

using namespace palette_test;

namespace {

// Floats with at most six decimals, which the text form writes exactly.
float SixDecimals(std::mt19937& rng, int lowest, int highest) {
    // Draws a whole number of millionths, so lowest and highest are in millionths too: 1234567
    // stands for 1.234567.
    int micro = std::uniform_int_distribution<int>(lowest, highest)(rng);
    // Going through decimal text yields the float nearest to those six decimals, the same one a
    // reader gets when it scans them.
    return std::strtof(FormatString("%.6f", micro / 1e6).GetString(), nullptr);
}

// One draw in ten gives INT_MIN or INT_MAX whatever the bounds are. The bounds limit the other
// draws, so a caller cannot rely on them.
int AnyInt(std::mt19937& rng, int lowest, int highest) {
    switch (std::uniform_int_distribution<int>(0, 19)(rng)) {
        case 0: return INT_MIN;
        case 1: return INT_MAX;
        default: return std::uniform_int_distribution<int>(lowest, highest)(rng);
    }
}

// 1 to 20 bytes of printable ASCII other than ";" and a few Chinese
// characters (three bytes each).
std::string RandomName(std::mt19937& rng) {
    // The last piece is two characters, six bytes, so a piece may add more than three bytes at
    // once.
    static const char* const chinese[] = {"油", "水", "气", "井", "层", "压力"};
    size_t target = std::uniform_int_distribution<size_t>(1, 20)(rng);
    std::string name;
    while (name.size() < target) {
        std::string piece;
        if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) {
            piece = chinese[std::uniform_int_distribution<int>(0, 5)(rng)];
        } else {
            char c;
            // Draws again on ";", which separates the fields and would end the name early.
            do c = static_cast<char>(std::uniform_int_distribution<int>(0x20, 0x7E)(rng));
            while (c == ';');
            piece = c;
        }
        // Stops rather than splitting a character: at 19 bytes, a three-byte piece would make 22,
        // so the name stays at 19.
        if (name.size() + piece.size() > 20) break;
        name += piece;
    }
    if (name.empty()) name = "x";
    return name;
}

COLORPALETTE RandomPalette(std::mt19937& rng) {
    COLORPALETTE p;
    p.SetPaletteName(RandomName(rng).c_str());
    p.SetColorMode(AnyInt(rng, -5, 20));
    p.EnableDescret(std::uniform_int_distribution<int>(0, 1)(rng) == 1);
    // About one palette in fifty has 200 to 255 points, up to the largest count that two
    // hexadecimal digits hold. The others have 0 to 12, so palettes without points occur as well.
    int count = std::uniform_int_distribution<int>(0, 49)(rng) == 0 ? std::uniform_int_distribution<int>(200, 255)(rng)
                                                                     : std::uniform_int_distribution<int>(0, 12)(rng);
    CArray<CONTROLPOINT>& points = p.GetControlPoints();
    points.RemoveAll();
    for (int i = 0; i < count; ++i) {
        CONTROLPOINT point;
        bool wide = std::uniform_int_distribution<int>(0, 9)(rng) == 0;
        // Positions stay non-negative and below 10, as the text form requires. Below 8,
        // neighbouring floats are less than half a millionth apart, so six decimals are enough to
        // find the same float again.
        point.fPosition = SixDecimals(rng, 0, wide ? 7999999 : 1000000);
        // The draw is made as int and then narrowed because the standard distribution does not
        // support character types.
        for (unsigned char& byte : point.byColor) byte = static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(rng));
        points.Add(point);
    }
    p.SetDecimails(AnyInt(rng, -3, 12));
    // The two bounds are drawn independently, so left may be negative or greater than right. The
    // text has to carry such pairs too.
    p.SetNormalDataLeft(SixDecimals(rng, -2000000, 2000000));
    p.SetNormalDataRight(SixDecimals(rng, -2000000, 2000000));
    // Must follow the mode, the discrete flag and the points, since the test compares this table
    // with the one FromString builds.
    p.InterpolateColor();
    return p;
}

}  // namespace

TEST(ColormapTextProperty, RandomPalettesRoundTrip) {
    for (unsigned seed = 1; seed <= 3000; ++seed) {
        SCOPED_TRACE(seed);
        // A fresh generator for each seed lets a failing palette be rebuilt from the traced seed
        // alone, without running the earlier ones.
        std::mt19937 rng(seed);
        const COLORPALETTE original = RandomPalette(rng);
        cfColormap writer(original);
        const CString text = writer.ToString();
        ASSERT_FALSE(text.IsEmpty());

        // Read into a palette that differs in every field.
        COLORPALETTE target;
        target.SetPaletteName("Target");
        target.SetColorMode(99);
        target.EnableLogarithmic(true);
        target.SetDefaultMaxMin(-1.0f, 3.0f);
        cfColormap reader(target);
        ASSERT_TRUE(reader.FromString(text));
        const COLORPALETTE& back = reader.GetColorPalette();
        ExpectSameTextFields(back, original);
        EXPECT_TRUE(SameColorTable(back, original));
        // The flag and the default range are not in the text, so they must still hold the target's
        // values after the read.
        EXPECT_EQ(back.IsLogarithmic(), 1);
        EXPECT_EQ(back.GetDefaultMin(), -1.0f);
        EXPECT_EQ(back.GetDefaultMax(), 3.0f);
        ASSERT_EQ(reader.ToString(), text);
        // EXPECT failures do not leave the loop, so this stops at the first failing seed instead
        // of repeating similar reports.
        if (HasFailure()) break;
    }
}
