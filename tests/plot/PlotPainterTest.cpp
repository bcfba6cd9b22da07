// The plot painter on plain descriptions: where curves, extremes, error
// bars and the cursor land, the spans and date ticks it chooses.
#include <gtest/gtest.h>

#include <cmath>

#include "PlotPainter.h"

namespace {

const int kRed = 0xFF0000, kBlue = 0x0000FF;

// Whether a pixel over the white background is of that colour, or a lighter
// (antialiased) tone of it: its step away from white points the colour's
// way, at least a third as far.
bool Near(int pixel, int colour) {
    double p[3], c[3], pp = 0, cc = 0, pc = 0;
    for (int i = 0; i < 3; ++i) {
        p[i] = 255 - ((pixel >> (8 * i)) & 0xFF), c[i] = 255 - ((colour >> (8 * i)) & 0xFF);
        pp += p[i] * p[i], cc += c[i] * c[i], pc += p[i] * c[i];
    }
    return pp > cc / 9 && pc / std::sqrt(pp * cc) > 0.97;
}

// Whether a pixel within `r` of (x, y) has the colour.
bool ColourNear(const RenderImage& image, double x, double y, int colour, int r = 2) {
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (Near(image.GetPixel(static_cast<int>(x) + dx, static_cast<int>(y) + dy), colour)) return true;
    return false;
}

double X(const sceneparts::PlotPart& l, double day) { return l.X(day); }
double Y(const sceneparts::PlotPart& l, double v, int axis = 0) { return l.Y(axis, v); }

plot::Curve Line(std::vector<double> days, std::vector<double> values, int colour = kRed) {
    plot::Curve c;
    c.name = "FOPR";
    c.color = colour;
    c.width = 3;
    c.days = std::move(days);
    c.values = std::move(values);
    return c;
}

RenderImage Paint(const plot::Picture& p, sceneparts::PlotPart& layout, int w = 800, int h = 600) {
    RenderImage image(w, h);
    std::string error;
    EXPECT_TRUE(plot::Paint(p, image, error, &layout)) << error;
    return image;
}

TEST(PlotPainter, CurveRunsThroughItsPointsAndBothAxesSpanTheirData) {
    const double d0 = plot::DayOf(2020, 1, 1), d1 = plot::DayOf(2021, 1, 1);
    plot::Picture p;
    p.legend = false;
    p.curves.push_back(Line({d0, d1}, {0, 100}));
    plot::Curve right = Line({d0, d1}, {5000, 5000}, kBlue);
    right.axis = plot::Right;
    p.curves.push_back(right);
    sceneparts::PlotPart l;
    RenderImage image = Paint(p, l);
    EXPECT_DOUBLE_EQ(l.time.from, d0);
    EXPECT_DOUBLE_EQ(l.time.to, d1);
    EXPECT_LE(l.axes[0].from, 0);
    EXPECT_GE(l.axes[0].to, 100);
    EXPECT_LT(l.axes[0].to, 120);  // room, not a jump to another scale
    EXPECT_TRUE(l.axes[1].used);
    EXPECT_LT(l.axes[1].from, 5000);
    EXPECT_GT(l.axes[1].to, 5000);
    const double mid = (d0 + d1) / 2;
    EXPECT_TRUE(ColourNear(image, X(l, mid), Y(l, 50), kRed));
    EXPECT_TRUE(ColourNear(image, X(l, mid), Y(l, 5000, 1), kBlue));
    EXPECT_FALSE(ColourNear(image, X(l, mid), Y(l, 90), kRed));
}

TEST(PlotPainter, ThinnedCurveKeepsASpikeOfOnePointAmongManyThousands) {
    const double d0 = plot::DayOf(2000, 1, 1);
    std::vector<double> days(200000), values(200000, 1.0);
    for (size_t i = 0; i < days.size(); ++i) days[i] = d0 + i * 0.05;
    values[123457] = 100;  // one point, far less than a pixel wide
    plot::Picture p;
    p.legend = false;
    p.curves.push_back(Line(days, values));
    p.curves.back().width = 1;
    sceneparts::PlotPart l;
    RenderImage image = Paint(p, l);
    EXPECT_TRUE(ColourNear(image, X(l, days[123457]), Y(l, 99), kRed, 1));
    EXPECT_TRUE(ColourNear(image, X(l, days[1000]), Y(l, 1), kRed, 1));
}

TEST(PlotPainter, SetRangesHoldAndDataOutsideIsClippedToThePlotArea) {
    const double d0 = plot::DayOf(2020, 1, 1);
    plot::Picture p;
    p.legend = false;
    p.curves.push_back(Line({d0, d0 + 100}, {-1000, 1000}));
    p.axes[0].hasMin = p.axes[0].hasMax = true;
    p.axes[0].min = 0, p.axes[0].max = 10;
    p.hasTimeFrom = p.hasTimeTo = true;
    p.timeFrom = d0 + 40, p.timeTo = d0 + 60;
    sceneparts::PlotPart l;
    RenderImage image = Paint(p, l);
    EXPECT_DOUBLE_EQ(l.axes[0].from, 0);
    EXPECT_DOUBLE_EQ(l.axes[0].to, 10);
    EXPECT_DOUBLE_EQ(l.time.from, d0 + 40);
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x) {
            if (y < l.top - 1 || y > l.bottom + 1 || x < l.left - 1 || x > l.right + 1) {
                ASSERT_FALSE(Near(image.GetPixel(x, y), kRed)) << x << "," << y;
            }
        }
    }
    // the line (20 a day) crosses 5 a quarter of a day after the middle
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 50.25), Y(l, 5), kRed));
}

TEST(PlotPainter, LogAxisBreaksTheLineAtValuesItCannotShow) {
    const double d0 = plot::DayOf(2020, 1, 1);
    plot::Picture p;
    p.legend = false;
    p.axes[0].log = true;
    p.curves.push_back(Line({d0, d0 + 10, d0 + 20, d0 + 30, d0 + 40}, {10, 10, 0, 1000, 1000}));
    sceneparts::PlotPart l;
    RenderImage image = Paint(p, l);
    EXPECT_GT(l.axes[0].from, 0);
    EXPECT_LE(l.axes[0].from, 10);
    EXPECT_GE(l.axes[0].to, 1000);
    auto logY = [&](double v) {
        return l.bottom - (std::log10(v) - std::log10(l.axes[0].from)) /
                              (std::log10(l.axes[0].to) - std::log10(l.axes[0].from)) * (l.bottom - l.top);
    };
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 5), logY(10), kRed));
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 35), logY(1000), kRed));
    // no segment from 10 down to the zero or from it up to 1000
    EXPECT_FALSE(ColourNear(image, X(l, d0 + 25), logY(100), kRed));
}

TEST(PlotPainter, ObservedPointsCarryErrorBarsAndTheCursorIsAColumnAtItsDate) {
    const double d0 = plot::DayOf(2020, 1, 1);
    plot::Picture p;
    p.legend = false;
    p.curves.push_back(Line({d0, d0 + 100}, {0, 100}, 0x00A000));
    plot::Points obs;
    obs.name = "observed";
    obs.color = kBlue;
    obs.days = {d0 + 25};
    obs.values = {50};
    obs.errors = {20};
    p.points.push_back(obs);
    p.hasCursor = true;
    p.cursorDay = d0 + 75;
    sceneparts::PlotPart l;
    RenderImage image = Paint(p, l);
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 25), Y(l, 68), kBlue, 1));  // the bar
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 25), Y(l, 32), kBlue, 1));
    EXPECT_FALSE(ColourNear(image, X(l, d0 + 25), Y(l, 80), kBlue, 1));  // beyond it
    const int cursor = 0xD62728;
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 75), (l.top + l.bottom) / 2, cursor, 1));
    EXPECT_TRUE(ColourNear(image, X(l, d0 + 75), l.bottom - 5, cursor, 1));
}

TEST(PlotPainter, DateTicksFollowTheSpan) {
    struct Case {
        double from, to;
        const char* first;
        size_t length;  // of each label: days, months or years
    } cases[] = {
        {plot::DayOf(2020, 1, 1), plot::DayOf(2020, 1, 11), "2020/01/0", 10},
        {plot::DayOf(2020, 1, 15), plot::DayOf(2021, 1, 1), "2020/0", 7},
        {plot::DayOf(2000, 6, 1), plot::DayOf(2040, 1, 1), "20", 4},
    };
    for (const Case& c : cases) {
        plot::Picture p;
        p.curves.push_back(Line({c.from, c.to}, {1, 2}));
        sceneparts::PlotPart l;
        Paint(p, l);
        ASSERT_GE(l.time.ticks.size(), 3u) << c.first;
        EXPECT_LE(l.time.ticks.size(), 14u) << c.first;
        EXPECT_EQ(l.time.ticks.front().label.text.rfind(c.first, 0), 0u) << l.time.ticks.front().label.text;
        for (const sceneparts::PlotTick& tick : l.time.ticks) EXPECT_EQ(tick.label.text.size(), c.length) << tick.label.text;
    }
    EXPECT_EQ(plot::DayText(plot::DayOf(2024, 2, 29)), "2024/02/29");
    EXPECT_EQ(plot::DayText(plot::DayOf(1969, 12, 31) + 0.75), "1969/12/31");
}

// Without set ends every curve lies inside the plot area with room for its
// line, and both value axes carry round ticks with labels inside the area;
// the axis title carries the unit.
TEST(PlotParts, CurvesLieInsideThePlotAreaAndBothValueAxesHaveTicks) {
    struct Case {
        const char* name;
        bool log;
        std::vector<double> left, right;  // values at four dates
    } cases[] = {
        {"linear", false, {0, 250, 900, 400}, {205, 190, 180, 175}},
        {"negative", false, {-3, -1, 2, 0.5}, {1e6, 2e6, 3e6, 2.5e6}},
        {"log over a decade", true, {20000, 20000, 9000, 5500}, {205, 190, 180, 175}},
        {"log within a decade", true, {2000, 3100, 4200, 5000}, {1, 1, 1, 1}},
        {"log over decades", true, {0.01, 3, 5000, 1e6}, {0.5, 0.6, 0.7, 0.8}},
    };
    const double d0 = plot::DayOf(2015, 1, 1);
    for (const Case& c : cases) {
        plot::Picture p;
        p.title = c.name;
        p.axes[0].log = c.log;
        p.axes[0].unit = "STB/DAY";
        p.curves.push_back(Line({d0, d0 + 400, d0 + 800, d0 + 3600}, c.left));
        p.curves.push_back(Line({d0, d0 + 400, d0 + 800, d0 + 3600}, c.right, kBlue));
        p.curves.back().axis = plot::Right;
        for (int size : {400, 800}) {
            const sceneparts::PlotPart part = sceneparts::LayOutPlot(p, size * 5 / 4, size);
            for (const plot::Curve& curve : part.curves)
                for (double v : curve.values) {
                    const double y = part.Y(curve.axis, v);
                    EXPECT_GE(y, part.top + curve.width / 2) << c.name << " " << v;
                    EXPECT_LE(y, part.bottom - curve.width / 2) << c.name << " " << v;
                }
            for (int a = 0; a < 2; ++a) {
                const std::vector<sceneparts::PlotTick>& ticks = part.axes[a].ticks;
                ASSERT_GE(ticks.size(), 2u) << c.name << " axis " << a;
                for (size_t t = 0; t < ticks.size(); ++t) {
                    EXPECT_GE(ticks[t].pixel, part.top) << c.name;
                    EXPECT_LE(ticks[t].pixel, part.bottom + 1) << c.name;
                    EXPECT_FALSE(ticks[t].label.text.empty());
                    if (t == 0) continue;
                    EXPECT_NE(ticks[t].label.text, ticks[t - 1].label.text) << c.name;
                    // Labels far enough apart not to overprint.
                    EXPECT_GE(std::fabs(ticks[t].pixel - ticks[t - 1].pixel), part.fontSize) << c.name;
                }
            }
            EXPECT_NE(part.axes[0].title.text.find("(STB/DAY)"), std::string::npos) << part.axes[0].title.text;
        }
    }
}

// A plot whose series are all on the right axis leaves the left one bare,
// and its grid follows the right axis's ticks.
TEST(PlotParts, AnAxisWithoutSeriesHasNoTicks) {
    const double d0 = plot::DayOf(2015, 1, 1);
    plot::Picture p;
    p.curves.push_back(Line({d0, d0 + 100}, {200, 250}));
    p.curves.back().axis = plot::Right;
    const sceneparts::PlotPart right = sceneparts::LayOutPlot(p, 800, 500);
    EXPECT_TRUE(right.axes[plot::Left].ticks.empty());
    EXPECT_TRUE(right.axes[plot::Left].title.text.empty());
    EXPECT_GE(right.axes[plot::Right].ticks.size(), 2u);
    EXPECT_EQ(right.gridAxis, plot::Right);
    // With no series at all, the left axis shows its empty span.
    const sceneparts::PlotPart empty = sceneparts::LayOutPlot(plot::Picture(), 800, 500);
    EXPECT_GE(empty.axes[plot::Left].ticks.size(), 2u);
    EXPECT_EQ(empty.gridAxis, plot::Left);
}

// The cursor's date stays readable at the time axis's end, clear of the
// legend in the top right corner.
TEST(PlotParts, CursorDateAtTheEndIsInsideThePlotAreaAndClearOfTheLegend) {
    const double d0 = plot::DayOf(2015, 1, 1);
    plot::Picture p;
    p.curves.push_back(Line({d0, d0 + 3600}, {1, 2}));
    p.hasCursor = true;
    p.cursorDay = d0 + 3600;
    const sceneparts::PlotPart part = sceneparts::LayOutPlot(p, 800, 500);
    ASSERT_TRUE(part.cursor.shown);
    ASSERT_TRUE(part.legend.shown);
    EXPECT_EQ(part.cursor.label.alignX, 1);  // written on the line's left
    EXPECT_LT(part.cursor.label.x, part.right);
    EXPECT_GT(part.cursor.label.y - part.fontSize, part.legend.y + part.legend.height);
}

TEST(PlotPainter, EmptyPlotsAndTinyPicturesAreDrawnWithoutFault) {
    for (int size : {1, 20, 600}) {
        plot::Picture p;
        p.title = "空";
        RenderImage image(size, size);
        std::string error;
        EXPECT_TRUE(plot::Paint(p, image, error)) << error;
    }
    RenderImage none;
    std::string error;
    EXPECT_FALSE(plot::Paint(plot::Picture(), none, error));
    EXPECT_EQ(error, "empty picture");
}

}  // namespace
