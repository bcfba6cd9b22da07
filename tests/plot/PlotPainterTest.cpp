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

double X(const plot::Layout& l, double day) {
    return l.left + (day - l.timeFrom) / (l.timeTo - l.timeFrom) * (l.right - l.left);
}
double Y(const plot::Layout& l, double v, int axis = 0) {
    return l.bottom - (v - l.valueFrom[axis]) / (l.valueTo[axis] - l.valueFrom[axis]) * (l.bottom - l.top);
}

plot::Curve Line(std::vector<double> days, std::vector<double> values, int colour = kRed) {
    plot::Curve c;
    c.name = "FOPR";
    c.color = colour;
    c.width = 3;
    c.days = std::move(days);
    c.values = std::move(values);
    return c;
}

RenderImage Paint(const plot::Picture& p, plot::Layout& layout, int w = 800, int h = 600) {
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
    plot::Layout l;
    RenderImage image = Paint(p, l);
    EXPECT_DOUBLE_EQ(l.timeFrom, d0);
    EXPECT_DOUBLE_EQ(l.timeTo, d1);
    EXPECT_LE(l.valueFrom[0], 0);
    EXPECT_GE(l.valueTo[0], 100);
    EXPECT_LT(l.valueTo[0], 120);  // room, not a jump to another scale
    EXPECT_TRUE(l.axisUsed[1]);
    EXPECT_LT(l.valueFrom[1], 5000);
    EXPECT_GT(l.valueTo[1], 5000);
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
    plot::Layout l;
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
    plot::Layout l;
    RenderImage image = Paint(p, l);
    EXPECT_DOUBLE_EQ(l.valueFrom[0], 0);
    EXPECT_DOUBLE_EQ(l.valueTo[0], 10);
    EXPECT_DOUBLE_EQ(l.timeFrom, d0 + 40);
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
    plot::Layout l;
    RenderImage image = Paint(p, l);
    EXPECT_GT(l.valueFrom[0], 0);
    EXPECT_LE(l.valueFrom[0], 10);
    EXPECT_GE(l.valueTo[0], 1000);
    auto logY = [&](double v) {
        return l.bottom - (std::log10(v) - std::log10(l.valueFrom[0])) /
                              (std::log10(l.valueTo[0]) - std::log10(l.valueFrom[0])) * (l.bottom - l.top);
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
    plot::Layout l;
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
        plot::Layout l;
        Paint(p, l);
        ASSERT_GE(l.timeLabels.size(), 3u) << c.first;
        EXPECT_LE(l.timeLabels.size(), 14u) << c.first;
        EXPECT_EQ(l.timeLabels.front().rfind(c.first, 0), 0u) << l.timeLabels.front();
        for (const std::string& label : l.timeLabels) EXPECT_EQ(label.size(), c.length) << label;
    }
    EXPECT_EQ(plot::DayText(plot::DayOf(2024, 2, 29)), "2024/02/29");
    EXPECT_EQ(plot::DayText(plot::DayOf(1969, 12, 31) + 0.75), "1969/12/31");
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
