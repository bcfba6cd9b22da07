// The plot painter: a plot's scene parts drawn with Cairo - grid, frame,
// tick labels and titles, curves thinned to what a pixel column can show,
// observed points with error bars, the time cursor and the legend.
#include "PlotPainter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <cairo.h>

#include "TextOut.h"

namespace plot {

namespace {

// Draws the laid-out parts of a plot into a 32-bit image with Cairo. The Paint that takes a
// Picture has LayOutPlot turn it into pixel positions and hands the result to the other Paint,
// which fills the background and then runs Grid, Data and Legend on one context, so later layers
// cover earlier ones. The helpers share that context's path, colour, font and dash: Text leaves
// its own colour and font set, so a caller sets its colour again after it. In both curve routines
// a value that is not finite, or has no finite pixel, becomes a gap.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Takes the colour as 0xRRGGBB and masks each byte, so higher bits do no harm: 0xD62728 gives 214,
// 39 and 40, each divided by 255.
void SetColour(cairo_t* cr, int rgb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

// Dash lengths grow with the line width: at width 2 a dashed line is 12 on and 8 off, a dotted one
// 2 on and 5 off. The last branch clears the pattern, which would otherwise stay from the curve
// before.
void Dash(cairo_t* cr, int style, double width) {
    if (style == Dashed) {
        const double d[] = {6 * width, 4 * width};
        cairo_set_dash(cr, d, 2, 0);
    } else if (style == Dotted) {
        const double d[] = {width, 2.5 * width};
        cairo_set_dash(cr, d, 2, 0);
    } else {
        cairo_set_dash(cr, nullptr, 0, 0);
    }
}

// The curve's path with at most four vertices per pixel column (its first,
// lowest, highest and last point there): what a column shows is the same,
// and 10 000 points on a 1 000-pixel plot cost what 4 000 do.
void CurvePath(cairo_t* cr, const sceneparts::PlotPart& f, const Curve& c) {
    // The shorter vector sets the count, so days and values of unequal length are not read past
    // their end.
    const size_t n = std::min(c.days.size(), c.values.size());
    bool open = false;
    long column = std::numeric_limits<long>::min();
    double lowY = 0, highY = 0, lastX = 0, lastY = 0;
    // Finishes a column whose first point is already in the path. Values 50, 20, 80, 60 in one
    // column become 50, then 20, 80 and 60 here; ending on the last point makes the line to the
    // next column leave from the right height.
    auto flush = [&]() {
        if (column == std::numeric_limits<long>::min()) return;
        cairo_line_to(cr, lastX, lowY);
        cairo_line_to(cr, lastX, highY);
        cairo_line_to(cr, lastX, lastY);
    };
    for (size_t i = 0; i < n; ++i) {
        const double x = f.X(c.days[i]);
        const double y = std::isfinite(c.values[i]) ? f.Y(c.axis, c.values[i]) : kNaN;
        // Ends the stretch at a gap. With `open` cleared, the next good point starts with a move
        // instead of a line, so nothing bridges the missing values.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            flush();
            open = false;
            column = std::numeric_limits<long>::min();
            continue;
        }
        const long col = static_cast<long>(std::floor(x));
        if (!open) {
            cairo_move_to(cr, x, y);
            open = true;
            column = col, lowY = highY = lastY = y, lastX = x;
            continue;
        }
        if (col == column) {
            lowY = std::min(lowY, y), highY = std::max(highY, y);
            lastX = x, lastY = y;
            continue;
        }
        flush();
        cairo_line_to(cr, x, y);
        column = col, lowY = highY = lastY = y, lastX = x;
    }
    flush();
}

// A curve with more points than pixel columns: each column it crosses
// becomes one bar from the lowest to the highest point drawn in it
// (joined to the column before), as wide as the column and as thick as the
// line; the bars are filled in one path. Stroking the same points costs
// the stroker a join per point and is ten times slower, for the same look.
void CurveColumns(cairo_t* cr, const sceneparts::PlotPart& f, const Curve& c, double width) {
    const size_t n = std::min(c.days.size(), c.values.size());
    const double half = width / 2;
    long column = std::numeric_limits<long>::min();
    double low = 0, high = 0, last = 0;
    bool joined = false;  // the column continues the line of the one before
    // Bars on whole pixels, so that Cairo fills them as boxes.
    auto bar = [&](long x, double from, double to) {
        // Rounding outwards keeps a bar at least as thick as the line: a flat column at y 20 with
        // width 3 runs from 18 to 22.
        const double top = std::floor(from - half), bottom = std::ceil(to + half);
        cairo_rectangle(cr, static_cast<double>(x), top, 1.0, bottom - top);
    };
    auto flush = [&]() {
        if (column != std::numeric_limits<long>::min()) bar(column, low, high);
    };
    for (size_t i = 0; i < n; ++i) {
        const double x = f.X(c.days[i]);
        const double y = std::isfinite(c.values[i]) ? f.Y(c.axis, c.values[i]) : kNaN;
        if (!std::isfinite(x) || !std::isfinite(y)) {
            flush();
            // Without this reset the final flush would add the same bar again, and `joined` would
            // tie the next point to the one before the gap.
            column = std::numeric_limits<long>::min();
            joined = false;
            continue;
        }
        const long col = static_cast<long>(std::floor(x));
        if (col == column) {
            low = std::min(low, y), high = std::max(high, y), last = y;
            continue;
        }
        flush();
        // Columns passed over between two points are filled on the way.
        if (joined && col > column + 1) {
            // Straight line from the last point to the new one, in steps of one column. From
            // column 10 at y 100 to column 14 at y 140 the step is 10; columns 11 to 13 get bars
            // 100-110, 110-120 and 120-130, and `last` becomes 130 for the new column to start
            // from.
            const double step = (y - last) / static_cast<double>(col - column);
            for (long k = column + 1; k < col; ++k) {
                const double a = last + step * (k - column - 1), b = last + step * (k - column);
                bar(k, std::min(a, b), std::max(a, b));
            }
            last += step * static_cast<double>(col - column - 1);
        }
        low = high = y;
        // Stretches the new bar to where the line left the column before, so that neighbouring
        // bars meet on steep slopes too.
        if (joined) low = std::min(low, last), high = std::max(high, last);
        column = col, last = y, joined = true;
    }
    flush();
    cairo_fill(cr);
}

// The anchor is moved to the origin before rotating, so the text turns about it. alignX 0 starts
// the text at the anchor and 1 ends it there; alignY 0 hangs it below the anchor and 1 puts its
// baseline on it.
void Text(cairo_t* cr, const sceneparts::PlotText& t) {
    if (t.text.empty()) return;
    const std::string utf8 = AfxTextToUtf8(t.text);
    UseFont(cr, t.size);
    SetColour(cr, t.color);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    cairo_save(cr);
    cairo_translate(cr, t.x, t.y);
    if (t.angle != 0) cairo_rotate(cr, t.angle);
    cairo_move_to(cr, -e.x_advance * t.alignX, e.height * (1 - t.alignY));
    cairo_show_text(cr, utf8.c_str());
    cairo_restore(cr);
}

void Grid(cairo_t* cr, const sceneparts::PlotPart& f) {
    cairo_set_line_width(cr, 1);
    SetColour(cr, 0xE0E0E0);
    // Only the axis chosen as gridAxis gives horizontal lines; those of two different scales would
    // run through each other.
    for (const sceneparts::PlotTick& t : f.time.ticks) cairo_move_to(cr, t.pixel, f.top), cairo_line_to(cr, t.pixel, f.bottom);
    for (const sceneparts::PlotTick& t : f.axes[f.gridAxis].ticks)
        cairo_move_to(cr, f.left, t.pixel), cairo_line_to(cr, f.right, t.pixel);
    cairo_stroke(cr);
    for (const sceneparts::PlotTick& t : f.time.ticks) Text(cr, t.label);
    for (const sceneparts::PlotValueAxisPart& a : f.axes) {
        for (const sceneparts::PlotTick& t : a.ticks) Text(cr, t.label);
        Text(cr, a.title);
    }
    // The labels above changed the colour, so it is set again. The half pixel puts the one-pixel
    // frame on whole pixels instead of blurring it over two.
    SetColour(cr, 0x202020);
    cairo_rectangle(cr, std::round(f.left) + 0.5, std::round(f.top) + 0.5, std::round(f.right - f.left),
                    std::round(f.bottom - f.top));
    cairo_stroke(cr);
    Text(cr, f.title);
}

void Data(cairo_t* cr, const sceneparts::PlotPart& f) {
    cairo_save(cr);
    // Points outside the time span or a set axis range are still in the data; the clip keeps them
    // out of the margins. The restore at the end lifts it before the legend is drawn.
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Curve& c : f.curves) {
        SetColour(cr, c.color);
        const size_t n = std::min(c.days.size(), c.values.size());
        // Solid curves denser than two points a column are drawn as bars.
        if (c.style == Solid && n > 2 * (f.right - f.left) * (f.time.to - f.time.from) /
                                        std::max(1e-9, (c.days.empty() ? 0 : c.days.back() - c.days.front()))) {
            CurveColumns(cr, f, c, c.width);
            continue;
        }
        CurvePath(cr, f, c);
        cairo_set_line_width(cr, c.width);
        Dash(cr, c.style, c.width);
        cairo_stroke(cr);
    }
    // Error bars, markers and the cursor are solid, whatever style the last curve had.
    cairo_set_dash(cr, nullptr, 0, 0);
    const double r = f.markerRadius;
    for (const Points& s : f.points) {
        SetColour(cr, s.color);
        cairo_set_line_width(cr, 1.2 * f.scale);
        for (size_t i = 0; i < std::min(s.days.size(), s.values.size()); ++i) {
            const double x = f.X(s.days[i]), y = f.Y(s.axis, s.values[i]);
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            // A missing or non-finite error counts as none, and the sign of an error does not
            // matter.
            const double e = i < s.errors.size() && std::isfinite(s.errors[i]) ? std::fabs(s.errors[i]) : 0;
            if (e > 0) {
                double y0 = f.Y(s.axis, s.values[i] - e), y1 = f.Y(s.axis, s.values[i] + e);
                // On a log axis 5 with an error of 8 reaches down to -3, which has no logarithm; a
                // lower end without a finite pixel is drawn from the foot of the area.
                if (!std::isfinite(y0)) y0 = f.bottom;
                cairo_move_to(cr, x, y0), cairo_line_to(cr, x, y1);
                cairo_move_to(cr, x - r, y0), cairo_line_to(cr, x + r, y0);
                cairo_move_to(cr, x - r, y1), cairo_line_to(cr, x + r, y1);
                cairo_stroke(cr);
            }
            cairo_new_sub_path(cr);
            cairo_arc(cr, x, y, r, 0, 2 * M_PI);
            cairo_stroke(cr);
        }
    }
    if (f.cursor.shown) {
        SetColour(cr, 0xD62728);
        cairo_set_line_width(cr, 1.5 * f.scale);
        cairo_move_to(cr, f.cursor.pixel, f.top), cairo_line_to(cr, f.cursor.pixel, f.bottom);
        cairo_stroke(cr);
        Text(cr, f.cursor.label);
    }
    cairo_restore(cr);
}

void Legend(cairo_t* cr, const sceneparts::PlotPart& f) {
    const sceneparts::PlotLegendPart& l = f.legend;
    if (!l.shown) return;
    SetColour(cr, 0xFFFFFF, 0.85);
    cairo_rectangle(cr, l.x, l.y, l.width, l.height);
    // Keeps the rectangle's path, so the stroke below can outline the same box.
    cairo_fill_preserve(cr);
    SetColour(cr, 0x808080);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    for (const sceneparts::PlotLegendRow& row : l.rows) {
        SetColour(cr, row.color);
        cairo_set_line_width(cr, 2 * f.scale);
        if (row.marker) {
            // The previous row's text leaves a current point behind, and an arc would be joined to
            // it by a line.
            cairo_new_sub_path(cr);
            cairo_arc(cr, (l.swatchFrom + l.swatchTo) / 2, row.y, f.markerRadius, 0, 2 * M_PI);
        } else {
            cairo_move_to(cr, l.swatchFrom, row.y), cairo_line_to(cr, l.swatchTo, row.y);
        }
        cairo_stroke(cr);
        Text(cr, row.label);
    }
    if (l.hasMore) Text(cr, l.more);
}

}  // namespace

bool Paint(const sceneparts::PlotPart& parts, RenderImage& image, std::string& error) {
    // The pixel positions in the parts hold for one image size only.
    if (image.IsEmpty() || image.GetWidth() != parts.width || image.GetHeight() != parts.height) {
        error = image.IsEmpty() ? "empty picture" : "picture not of the plot's size";
        return false;
    }
    const int width = image.GetWidth(), height = image.GetHeight();
    // Cairo draws straight into the image's own memory, four bytes a pixel with no padding between
    // rows, so the image must outlive the surface.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.GetData()),
                                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    SetColour(cr, parts.background);
    cairo_paint(cr);
    // An area too small for margins has no frame; its grid, labels and title are left out
    // together.
    if (parts.framed) Grid(cr, parts);
    Data(cr, parts);
    Legend(cr, parts);
    // A Cairo context keeps its first error and ignores later drawing, so one check covers
    // everything above. It must be read before the context is destroyed.
    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    return true;
}

bool Paint(const Picture& picture, RenderImage& image, std::string& error, sceneparts::PlotPart* parts) {
    if (image.IsEmpty()) {
        error = "empty picture";
        return false;
    }
    sceneparts::PlotPart laid = sceneparts::LayOutPlot(picture, image.GetWidth(), image.GetHeight());
    const bool ok = Paint(laid, image, error);
    // The layout is handed over even when drawing failed; only an empty image leaves `parts`
    // untouched.
    if (parts) *parts = std::move(laid);
    return ok;
}

}  // namespace plot
