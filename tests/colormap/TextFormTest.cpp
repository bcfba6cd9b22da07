// cfColormap's text form: writing, reading and refusing.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PaletteTestSupport.h"

using namespace palette_test;

namespace {

// These tests turn palettes into text with cfColormap::ToString and back with FromString. The text
// has seven pieces separated by ";": name, colour mode, discrete flag, points, decimals, and left
// and right normal bound. The points piece is a count of two hexadecimal digits, then 24
// characters per point: a position of eight and eight colour bytes of two digits. Reads mostly
// start from OtherPalette, so a field left alone can be told from one that was set. A refused read
// must leave the palette unchanged, and a refused write gives empty text and logs one error.
const char* const kRainbowText =
    "Rainbow;1;0;030.0000000000FFFF0000FFFF0.50000000FF00FF00FF00FF1.000000FF0000FFFF0000FF;2;0.000000;1.000000";

// The palette that kRainbowText describes. The two must be changed together, as the tests compare
// them exactly.
COLORPALETTE RainbowPalette() {
    return MakePalette("Rainbow", 1, false,
                       {Point(0.0f, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}),
                        Point(0.5f, {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}),
                        Point(1.0f, {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0xFF})},
                       2, 0.0f, 1.0f);
}

// A palette unlike every text used below, so that a read shows which
// fields it set.
COLORPALETTE OtherPalette() {
    COLORPALETTE p = MakePalette("Other", 7, true, {Solid(0.25f, 1, 2, 3)}, 5, 0.125f, 0.875f);
    // MakePalette does not set the flag or the default range. They are given unusual values here
    // so that a read which resets them is noticed.
    p.EnableLogarithmic(true);
    p.SetDefaultMaxMin(-4.0f, 9.0f);
    return p;
}

// Nothing is checked here: a valid point needs eight characters of position and sixteen of bytes,
// and the refusal cases pass in malformed ones on purpose.
std::string PointText(const char* position, const char* bytes) { return std::string(position) + bytes; }

}  // namespace

TEST(ColormapText, ExampleTextRoundTripsExactly) {
    cfColormap writer(RainbowPalette());
    EXPECT_EQ(writer.ToString(), kRainbowText);

    cfColormap reader(OtherPalette());
    ASSERT_TRUE(reader.FromString(kRainbowText));
    ExpectSameTextFields(reader.GetColorPalette(), RainbowPalette());
    // Writing again shows that no text field of OtherPalette survived the read.
    EXPECT_EQ(reader.ToString(), kRainbowText);
    // The text does not carry the logarithmic flag or the data range.
    EXPECT_EQ(reader.GetColorPalette().IsLogarithmic(), 1);
    EXPECT_EQ(reader.GetColorPalette().GetDefaultMin(), -4.0f);
    EXPECT_EQ(reader.GetColorPalette().GetDefaultMax(), 9.0f);
}

TEST(ColormapText, DefaultPaletteIsTheRainbow) {
    cfColormap colormap;
    EXPECT_EQ(colormap.ToString(), kRainbowText);
}

TEST(ColormapText, PaletteWithoutPointsWritesCountZero) {
    cfColormap writer(MakePalette("Empty", 0, false, {}));
    CString text = writer.ToString();
    // The points piece is just the count "00". It cannot be left out, because empty pieces are
    // dropped and the later fields would move up.
    EXPECT_EQ(text, "Empty;0;0;00;2;0.000000;1.000000");

    cfColormap reader(OtherPalette());
    ASSERT_TRUE(reader.FromString(text));
    // OtherPalette starts with one point, so the read has to remove it.
    EXPECT_EQ(reader.GetColorPalette().GetControlPoints().GetSize(), 0);
}

// The 20 bytes are bytes of the code page, GB2312, where a Chinese
// character takes two: seven characters used to arrive as six, because the
// name was cut at 20 bytes of its UTF-8 form.
TEST(ColormapText, NameIsWrittenAndReadAsItsFirstTwentyBytes) {
    // The limit counts two bytes for a Chinese character: 18 letters and one character make
    // exactly 20 and fit, while 19 letters and one make 21, so the character goes.
    struct Case {
        const char* name;
        const char* field;
    } cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},  // 25 bytes
        {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOPQRST"},       // exactly 20
        // Eight characters are 16 bytes of GB2312; eleven are 22, cut to ten
        // between characters.
        {"油藏模拟结果显示", "油藏模拟结果显示"},
        {"油藏模拟结果显示数据库", "油藏模拟结果显示数据"},
        {"ABCDEFGHIJKLMNOPQR油", "ABCDEFGHIJKLMNOPQR油"},
        {"ABCDEFGHIJKLMNOPQRS油", "ABCDEFGHIJKLMNOPQRS"},
        // Bytes that are no UTF-8 are the code page's already: 20 of them.
        {"\xD3\xCD\xB2\xD8\xC4\xA3\xC4\xE2\xBD\xE1\xB9\xFB\xCF\xD4\xCA\xBE\xCA\xFD\xBE\xDD\xBF\xE2",
         "\xD3\xCD\xB2\xD8\xC4\xA3\xC4\xE2\xBD\xE1\xB9\xFB\xCF\xD4\xCA\xBE\xCA\xFD\xBE\xDD"},
        // The ";" lies beyond the bytes the text carries.
        {"ABCDEFGHIJKLMNOPQRST;X", "ABCDEFGHIJKLMNOPQRST"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetPaletteName has its own limit of 31 bytes of UTF-8, so the name of eleven characters
        // (33 bytes) reaches the writer with ten. The reading half below gets the full name.
        cfColormap writer(MakePalette(c.name, 0, false, {}));
        CString text = writer.ToString();
        EXPECT_EQ(text, CString(c.field) + ";0;0;00;2;0.000000;1.000000");

        // Reading cuts a long name the same way.
        cfColormap reader(OtherPalette());
        std::string longText = std::string(c.name) + ";0;0;00;2;0.000000;1.000000";
        // A ";" in the name would split it when read, and "X" would land in the colour mode's
        // place, so that case is only written.
        if (std::string(c.name).find(';') == std::string::npos) {
            ASSERT_TRUE(reader.FromString(longText.c_str()));
            EXPECT_EQ(reader.GetColorPalette().GetPaletteName(), c.field);
        }
    }
}

TEST(ColormapText, PiecesAfterTheSeventhAndEmptyPiecesAreIgnored) {
    // Empty pieces are dropped before the seven are counted, so the leading ";;" does not push
    // "Rainbow" out of the name's place.
    const std::string texts[] = {
        std::string(kRainbowText) + ";9;9;extra",
        std::string(";;") + kRainbowText + ";;",
        "Rainbow;;1;;0;030.0000000000FFFF0000FFFF0.50000000FF00FF00FF00FF1.000000FF0000FFFF0000FF;2;;0.000000;1.000000",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        cfColormap reader(OtherPalette());
        ASSERT_TRUE(reader.FromString(text.c_str()));
        EXPECT_EQ(reader.ToString(), kRainbowText);
    }
}

TEST(ColormapText, CountAboveThePointsPresentLeavesZeroPoints) {
    // The count says three but only two points follow, 2 + 2 * 24 = 50 characters. A count that is
    // too high is accepted, while one that is too low is refused.
    std::string field = "03" + PointText("0.250000", "0102030405060708") + PointText("0.750000", "a0b0c0d0e0f0aAbB");
    cfColormap reader(OtherPalette());
    ASSERT_TRUE(reader.FromString(("P;0;1;" + field + ";3;0.1;0.9").c_str()));
    const CArray<CONTROLPOINT>& points = reader.GetColorPalette().GetControlPoints();
    // ASSERT, because the lines below index the array.
    ASSERT_EQ(points.GetSize(), 3);
    EXPECT_EQ(points[0], Point(0.25f, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(points[1], Point(0.75f, {0xA0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0xAA, 0xBB}));  // lower case reads
    EXPECT_EQ(points[2], CONTROLPOINT());
}

TEST(ColormapText, PositionsAndRangeKeepSixDecimalsAndBytesExactly) {
    // The values have a seventh decimal, so writing rounds them: 0.1234567 becomes 0.123457 and
    // 0.9999996 becomes 1.000000, which still takes eight characters.
    COLORPALETTE p = MakePalette("Fine", 0, false,
                                 {Point(0.1234567f, {0, 1, 0x7F, 0x80, 0xFE, 0xFF, 0x10, 0xEF}),
                                  Point(0.9999996f, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
                                 2, 0.3333333f, 0.6666667f);
    cfColormap writer(p);
    CString text = writer.ToString();
    cfColormap reader(OtherPalette());
    ASSERT_TRUE(reader.FromString(text));
    const COLORPALETTE& back = reader.GetColorPalette();
    EXPECT_FLOAT_EQ(back.GetControlPoints()[0].fPosition, 0.123457f);
    EXPECT_FLOAT_EQ(back.GetControlPoints()[1].fPosition, 1.0f);
    EXPECT_FLOAT_EQ(back.GetNormalDataLeft(), 0.333333f);
    EXPECT_FLOAT_EQ(back.GetNormalDataRight(), 0.666667f);
    // The bytes are compared with the original palette, not with rounded values, as two
    // hexadecimal digits hold a byte completely.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(0, std::memcmp(back.GetControlPoints()[i].byColor, p.GetControlPoints()[i].byColor, 8));
    // A second round trip changes nothing more.
    EXPECT_EQ(reader.ToString(), text);
}

TEST(ColormapText, NumericFieldsThatDoNotScanKeepTheirValues) {
    const COLORPALETTE before = OtherPalette();
    cfColormap reader(before);
    // The text is accepted although five pieces are not numbers. Only the name and the points,
    // which "00" clears, are replaced.
    ASSERT_TRUE(reader.FromString("Named;x;y;00;z;left;right"));
    const COLORPALETTE& p = reader.GetColorPalette();
    EXPECT_EQ(p.GetPaletteName(), "Named");
    EXPECT_EQ(p.GetControlPoints().GetSize(), 0);
    EXPECT_EQ(p.GetColorMode(), before.GetColorMode());
    EXPECT_EQ(p.IsDescret(), before.IsDescret());
    EXPECT_EQ(p.GetDecimals(), before.GetDecimals());
    EXPECT_EQ(p.GetNormalDataLeft(), before.GetNormalDataLeft());
    EXPECT_EQ(p.GetNormalDataRight(), before.GetNormalDataRight());
}

TEST(ColormapText, NumericFieldsScanLikeTheCLibrary) {
    cfColormap reader(OtherPalette());
    // Leading blanks and signs scan, trailing text is ignored, an int that
    // does not fit and a float that overflows do not scan.
    ASSERT_TRUE(reader.FromString("N; -3;2;00;12abc; +0.5e0xyz;1e999"));
    const COLORPALETTE& p = reader.GetColorPalette();
    EXPECT_EQ(p.GetColorMode(), -3);
    // Any number other than 0 would be a poor flag to write, but "2" reads as true.
    EXPECT_TRUE(p.IsDescret());
    EXPECT_EQ(p.GetDecimals(), 12);
    EXPECT_EQ(p.GetNormalDataLeft(), 0.5f);
    // 1e999 overflows, so the right bound keeps OtherPalette's 0.875.
    EXPECT_EQ(p.GetNormalDataRight(), 0.875f);

    // Reads into the same palette again: 99999999999 does not fit an int, so the mode stays at the
    // -3 of the first read, while -2147483648 is the lowest int and just fits.
    ASSERT_TRUE(reader.FromString("N;99999999999;0;00;-2147483648;0;1"));
    EXPECT_EQ(reader.GetColorPalette().GetColorMode(), -3);
    EXPECT_EQ(reader.GetColorPalette().GetDecimals(), -2147483648);
    EXPECT_FALSE(reader.GetColorPalette().IsDescret());
}

TEST(ColormapText, RefusedTextsLeaveThePaletteAsItWas) {
    // A valid point of 24 characters, so the cases built on it fail because of what surrounds it
    // or where it is cut.
    const std::string good = PointText("0.500000", "0011223344556677");
    // The shortened points end after 23 characters, in the middle of a byte, and after 22, between
    // two bytes. Both are refused, so a point is taken whole or not at all.
    const std::string cases[] = {
        "",
        ";;;;;;",
        "OnlySix;1;0;00;2;0.000000",
        ";1;0;00;2;0.000000;1.000000",  // empty name: six pieces
        // Colour bytes that are not two hexadecimal digits.
        "P;1;0;01" + PointText("0.500000", "GG11223344556677") + ";2;0;1",
        "P;1;0;01" + PointText("0.500000", "00112233445566 7") + ";2;0;1",
        "P;1;0;01" + PointText("0.500000", "+F112233445566FF") + ";2;0;1",
        "P;1;0;01" + PointText("0.500000", "-1112233445566FF") + ";2;0;1",
        "P;1;0;01" + PointText("0.500000", "0x112233445566FF") + ";2;0;1",
        // Counts that are not two hexadecimal digits, or too small.
        "P;1;0;zz;2;0;1",
        "P;1;0;-1" + good + ";2;0;1",
        "P;1;0; 1" + good + ";2;0;1",
        "P;1;0;0x" + good + ";2;0;1",
        "P;1;0;01" + good + good + ";2;0;1",
        "P;1;0;00" + good + ";2;0;1",
        // A field that is not the count and whole points.
        "P;1;0;0;2;0;1",
        "P;1;0;01" + good.substr(0, 23) + ";2;0;1",
        "P;1;0;01" + good.substr(0, 22) + ";2;0;1",
        "P;1;0;02" + good + good.substr(0, 10) + ";2;0;1",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const COLORPALETTE before = OtherPalette();
        cfColormap reader(before);
        EXPECT_FALSE(reader.FromString(text.c_str()));
        // Many of these texts begin with a valid name and mode, so nothing may be stored until the
        // whole text has been checked. The colour table is compared as well.
        ExpectSamePalette(reader.GetColorPalette(), before);
    }
}

// TEST_F takes the suite name from the fixture class, so this empty class gives the logging setup
// a name of its own.
class ColormapToString : public WithRecordingLoger {};

TEST_F(ColormapToString, RefusesPalettesTheTextCannotCarry) {
    // The lambdas capture nothing and so convert to plain function pointers, which lets the table
    // hold them.
    struct Case {
        const char* what;
        void (*change)(COLORPALETTE&);
    } cases[] = {
        {"empty name", [](COLORPALETTE& p) { p.SetPaletteName(""); }},
        {"name with ;", [](COLORPALETTE& p) { p.SetPaletteName("a;b"); }},
        {"256 points",
         [](COLORPALETTE& p) {
             // 256 is 100 in hexadecimal, one digit more than the count has room for.
             p.GetControlPoints().SetSize(256);
         }},
        {"negative position", [](COLORPALETTE& p) { p.GetControlPoints()[1].fPosition = -0.5f; }},
        {"position 10", [](COLORPALETTE& p) { p.GetControlPoints()[1].fPosition = 10.0f; }},
        {"NaN position",
         [](COLORPALETTE& p) { p.GetControlPoints()[1].fPosition = std::numeric_limits<float>::quiet_NaN(); }},
        {"infinite position",
         [](COLORPALETTE& p) { p.GetControlPoints()[2].fPosition = std::numeric_limits<float>::infinity(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The logger lasts for the whole test, so earlier messages must go for the count of one to
        // mean this case.
        loger->messages.clear();
        COLORPALETTE p = RainbowPalette();
        c.change(p);
        cfColormap colormap(p);
        EXPECT_EQ(colormap.ToString(), "");
        ASSERT_EQ(loger->Errors().size(), 1u);
    }
    // The messages are those of the last case, the infinite position at index 2, so points are
    // numbered from 0 in the log. A find result of 0 means the message starts with this text.
    EXPECT_EQ(loger->Errors()[0].find("调色板 Rainbow 的控制点 2 位置 inf"), 0u);
}

TEST_F(ColormapToString, WritesPalettesAtTheEdgeOfTheLimits) {
    // Tiny negative positions must be written without a minus sign, which would make nine
    // characters. The float just below 10 is about 9.99999905 and rounds to 9.999999, not to
    // 10.000000.
    COLORPALETTE p = MakePalette("Edge", 0, false,
                                 {Solid(-0.0f, 1, 1, 1), Solid(-0.0000001f, 2, 2, 2),
                                  Solid(std::nextafter(10.0f, 0.0f), 3, 3, 3)});
    cfColormap edge(p);
    EXPECT_EQ(edge.ToString(),
              "Edge;0;0;030.000000010101FF010101FF0.000000020202FF020202FF9.999999030303FF030303FF;2;0.000000;1.000000");

    // 255 is FF, the largest count. The three points stay and the added ones must have positions
    // that can be written.
    p.GetControlPoints().SetSize(255);
    cfColormap most(p);
    CString text = most.ToString();
    // The text around the points is 29 characters, so the total is 29 + 2 + 24 * 255 = 6151.
    EXPECT_EQ(text.GetLength(), int(std::string("Edge;0;0;;2;0.000000;1.000000").size()) + 2 + 24 * 255);
    cfColormap reader;
    ASSERT_TRUE(reader.FromString(text));
    EXPECT_EQ(reader.GetColorPalette().GetControlPoints().GetSize(), 255);
    EXPECT_TRUE(loger->Errors().empty());
}

TEST(Colormap, CopiesAreIndependentValues) {
    cfColormap a(RainbowPalette());
    cfColormap b(a);
    b.GetColorPalette().SetPaletteName("Changed");
    EXPECT_EQ(a.GetColorPalette().GetPaletteName(), "Rainbow");
    a = b;
    EXPECT_EQ(a.GetColorPalette().GetPaletteName(), "Changed");
    // Emptying a's points after the assignment must leave b's three in place: the two may not
    // share one array.
    a.GetColorPalette().GetControlPoints().RemoveAll();
    EXPECT_EQ(b.GetColorPalette().GetControlPoints().GetSize(), 3);
}
