// A plot over time as typed scene parts: the plain description the plot
// objects fill (curves, observed points, value axes, time range, cursor,
// legend), and what a picture of it shows at a size, worked out in one
// place - the plot area, the spans of both value axes and of the time axis,
// their ticks with their labels, the axis titles with their units, the
// cursor and the legend's rows. The Cairo painter (PlotPainter) and the
// browser page's plot panel (web/app/plots.js, from ToJson) both draw these
// parts as they are, so the page and the picture show the same plot.
#pragma once

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

struct _cairo;

namespace plot {

// One value axis. Without a set end the axis spans the data it carries.
struct ValueAxis {
    std::string title;  // the vector names drawn against it, when empty
    std::string unit;
    bool log = false;
    bool hasMin = false, hasMax = false;
    double min = 0, max = 0;
};

// Styles of a line.
enum LineStyle { Solid = 0, Dashed = 1, Dotted = 2 };
// The value axes: left and right.
enum AxisSide { Left = 0, Right = 1 };

// A curve: dates as day numbers (1970-01-01 is 0, fractions are parts of a
// day), one value per date. A value that is not finite (or not positive
// on a log axis) breaks the line.
struct Curve {
    std::string name;
    int color = 0x1f77b4;  // 0xRRGGBB
    double width = 1.5;    // pixels at text scale 1
    int style = Solid;
    int axis = Left;
    std::vector<double> days;
    std::vector<double> values;
};

// Observed values: a marker per date with an error bar of +- error (none
// where the error is 0 or missing).
struct Points {
    std::string name;
    int color = 0x000000;
    int axis = Left;
    std::vector<double> days;
    std::vector<double> values;
    std::vector<double> errors;
};

struct Picture {
    std::string title;
    int background = 0xFFFFFF;
    // The time axis spans the data unless an end is set.
    bool hasTimeFrom = false, hasTimeTo = false;
    double timeFrom = 0, timeTo = 0;
    ValueAxis axes[2];
    std::vector<Curve> curves;
    std::vector<Points> points;
    bool hasCursor = false;
    double cursorDay = 0;
    bool legend = true;
};

// The date of a day number as "YYYY/MM/DD".
std::string DayText(double day);
// The day number of a date (year, month, day).
double DayOf(int year, int month, int day);

// The face, size and fixed rendering options of a plot's text, so that its
// picture is the same bytes in any process and its layout measures what is
// drawn.
void UseFont(_cairo* cr, double size);

}  // namespace plot

namespace sceneparts {

// A text placed in pixels: `alignX` 0 puts its start at x, 0.5 its middle,
// 1 its end; `alignY` 0 its top at y, 0.5 its middle, 1 its baseline; a
// text at `angle` (radians, -pi/2 upwards) turns about (x, y).
struct PlotText {
    std::string text;
    double x = 0, y = 0;
    double alignX = 0, alignY = 0;
    double angle = 0;
    double size = 12;
    int color = 0x202020;
};

// A tick: its day or value, its pixel column or row and its label.
struct PlotTick {
    double at = 0;
    double pixel = 0;
    PlotText label;
};

struct PlotTimeAxisPart {
    double from = 0, to = 0;
    std::vector<PlotTick> ticks;
};

struct PlotValueAxisPart {
    bool used = false;  // a series is drawn against it
    bool log = false;
    double from = 0, to = 0;
    std::string unit;
    std::vector<PlotTick> ticks;  // none on an unused axis, but the left one of a plot with no series
    PlotText title;               // names (or set title) and unit
};

// The time cursor: a column at its day with the date beside it (on its
// left when the right side has no room).
struct PlotCursorPart {
    bool shown = false;
    double day = 0, pixel = 0;
    PlotText label;
};

// A row of the legend: a line (or a marker for observed points) in the
// series' colour and its name.
struct PlotLegendRow {
    int color = 0;
    bool marker = false;
    double y = 0;  // the row's middle
    PlotText label;
};

// The legend at the plot's top right: as many rows as fit, the rest counted
// in a last text row.
struct PlotLegendPart {
    bool shown = false;
    double x = 0, y = 0, width = 0, height = 0;
    double swatchFrom = 0, swatchTo = 0;  // the line's ends (a marker at the middle)
    std::vector<PlotLegendRow> rows;
    bool hasMore = false;
    PlotText more;
};

// Everything a picture of one plot shows at one size.
struct PlotPart {
    int width = 0, height = 0;
    int background = 0xFFFFFF;
    double scale = 1;     // of texts and lines, from the picture's size
    double fontSize = 12;
    // The plot area in pixels; data outside it is not drawn.
    double left = 0, top = 0, right = 0, bottom = 0;
    bool framed = true;  // false: too small for axes, the background alone
    PlotText title;
    PlotTimeAxisPart time;
    PlotValueAxisPart axes[2];
    int gridAxis = 0;  // the value axis whose ticks the grid's rows follow
    std::vector<plot::Curve> curves;  // widths in pixels
    std::vector<plot::Points> points;
    double markerRadius = 3;
    PlotCursorPart cursor;
    PlotLegendPart legend;

    // Pixels of a day and of a value on an axis (NaN for a value a log
    // axis cannot show); the page maps them the same way. Inline: the
    // painter maps every point of every curve.
    double X(double day) const { return left + (day - time.from) / (time.to - time.from) * (right - left); }
    double Y(int axis, double value) const {
        const PlotValueAxisPart& a = axes[axis == 1 ? 1 : 0];
        if (!a.log) return bottom - (value - a.from) / (a.to - a.from) * (bottom - top);
        if (!(value > 0)) return std::numeric_limits<double>::quiet_NaN();
        return bottom - (std::log10(value) - std::log10(a.from)) / (std::log10(a.to) - std::log10(a.from)) * (bottom - top);
    }
};

// Works out what a picture of `width` by `height` pixels shows.
PlotPart LayOutPlot(const plot::Picture& picture, int width, int height);

// The parts as the page draws them (non-finite values as null).
void ToJson(const PlotPart& part, nlohmann::json& out);

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> LinearTicks(double from, double to, int wanted);
// Ticks of a logarithmic scale `pixels` long over from .. to (both above
// zero): the densest of 1..9, 1-2-5 or 1 per decade (or per 2, 5, 10 ...
// decades) whose closest ticks are `gap` pixels apart; within less than a
// decade with fewer than two of those, round linear ticks.
std::vector<double> LogTicks(double from, double to, double pixels, double gap, int wanted);

}  // namespace sceneparts
