// Pictures of plots: a plain description of a plot over time (axes, curves,
// observed points with error bars, a time cursor, a legend) drawn with Cairo.
// The painter knows nothing of the store or the commands: the plot objects
// (PlotObj) fill the description, and anything else that wants a picture of
// a plot can do the same. docs/rendering.md describes the picture.
#pragma once

#include <string>
#include <vector>

#include "Renderer.h"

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
    double width = 1.5;    // pixels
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

// What the painter worked out, for tests and for the page: the spans it
// drew (after the data and the set ends), and the tick labels of the time
// axis.
struct Layout {
    double timeFrom = 0, timeTo = 0;
    double valueFrom[2] = {0, 0}, valueTo[2] = {0, 0};
    bool axisUsed[2] = {false, false};
    std::vector<std::string> timeLabels;
    // The plot area in pixels.
    double left = 0, top = 0, right = 0, bottom = 0;
};

// Draws the plot over the whole image; false (with `error`) when the image
// is empty or Cairo fails.
bool Paint(const Picture& picture, RenderImage& image, std::string& error, Layout* layout = nullptr);

// The date of a day number as "YYYY/MM/DD".
std::string DayText(double day);
// The day number of a date (year, month, day).
double DayOf(int year, int month, int day);

}  // namespace plot
