// The plot painter: axes with date and value ticks, curves thinned to what a
// pixel column can show, observed points with error bars, the time cursor
// and the legend, with Cairo.
#include "PlotPainter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <cairo.h>

#include "TextOut.h"
#include "ktTime.h"

namespace plot {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

void SetColour(cairo_t* cr, int rgb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                          alpha);
}

// Civil date of a day number (days since 1970-01-01), after H. Hinnant's
// days-from-civil inverse.
void CivilOf(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// A finite span that is not empty: a single value gets a unit of room.
void Widen(double& from, double& to, bool log) {
    if (!std::isfinite(from) || !std::isfinite(to)) from = log ? 1 : 0, to = log ? 10 : 1;
    if (from > to) std::swap(from, to);
    if (to - from > std::fabs(to) * 1e-12) return;
    if (log) {
        from /= 10, to *= 10;
    } else {
        const double room = from == 0 ? 1 : std::fabs(from) * 0.1;
        from -= room, to += room;
    }
}

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> LinearTicks(double from, double to, int wanted) {
    std::vector<double> ticks;
    const double raw = (to - from) / std::max(wanted, 1);
    if (!(raw > 0)) return ticks;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    for (double v = std::ceil(from / step) * step; v <= to + step * 1e-9; v += step)
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

std::vector<double> LogTicks(double from, double to) {
    std::vector<double> ticks;
    for (double e = std::floor(std::log10(from)); e <= std::ceil(std::log10(to)); ++e) {
        const double v = std::pow(10.0, e);
        if (v >= from * (1 - 1e-9) && v <= to * (1 + 1e-9)) ticks.push_back(v);
    }
    return ticks;
}

std::string ValueText(double v) {
    char text[32];
    const double a = std::fabs(v);
    if (a != 0 && (a >= 1e6 || a < 1e-3))
        std::snprintf(text, sizeof text, "%.3g", v);
    else
        std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

// Date ticks: whole days, months or years, the step chosen so that about
// `wanted` of them fall in the span.
struct DateTicks {
    std::vector<double> days;
    std::vector<std::string> labels;
};

DateTicks TimeTicks(double from, double to, int wanted) {
    DateTicks out;
    const double span = to - from;
    const double perTick = span / std::max(wanted, 1);
    int y0, m0, d0;
    CivilOf(static_cast<long long>(std::floor(from)), y0, m0, d0);
    char text[32];
    if (perTick < 28) {
        double step = 1;
        for (double s : {1.0, 2.0, 7.0, 14.0})
            if (s >= perTick) {
                step = s;
                break;
            }
        if (perTick > 14) step = 14;
        for (double d = std::ceil(from / step) * step; d <= to; d += step) {
            int y, m, dd;
            CivilOf(static_cast<long long>(d), y, m, dd);
            std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, dd);
            out.days.push_back(d), out.labels.push_back(text);
        }
        return out;
    }
    const double months = perTick / 30.44;
    if (months <= 6) {
        int step = 1;
        for (int s : {1, 2, 3, 6})
            if (s >= months) {
                step = s;
                break;
            }
        int y = y0, m = m0;
        // first month boundary on a multiple of the step, at or after `from`
        while (true) {
            const double d = DayOf(y, m, 1);
            if ((m - 1) % step == 0 && d >= from) break;
            if (++m > 12) m = 1, ++y;
        }
        for (double d = DayOf(y, m, 1); d <= to; d = DayOf(y, m, 1)) {
            std::snprintf(text, sizeof text, "%04d/%02d", y, m);
            out.days.push_back(d), out.labels.push_back(text);
            m += step;
            while (m > 12) m -= 12, ++y;
        }
        return out;
    }
    const double years = months / 12;
    int step = 1;
    for (int power = 1;; power *= 10) {
        bool found = false;
        for (int s : {1, 2, 5})
            if (s * power >= years) {
                step = s * power;
                found = true;
                break;
            }
        if (found || power > 100000) break;
    }
    int y = y0 + 1;
    if (DayOf(y0, 1, 1) >= from) y = y0;
    while (y % step != 0) ++y;
    for (; DayOf(y, 1, 1) <= to; y += step) {
        std::snprintf(text, sizeof text, "%04d", y);
        out.days.push_back(DayOf(y, 1, 1)), out.labels.push_back(text);
    }
    return out;
}

// Maps data to pixels over the plot area.
struct Frame {
    double left, top, right, bottom;
    double t0, t1;
    double v0[2], v1[2];
    bool log[2];

    double X(double day) const { return left + (day - t0) / (t1 - t0) * (right - left); }
    // NaN for a value the axis cannot show.
    double Y(int axis, double v) const {
        if (log[axis]) {
            if (!(v > 0)) return kNaN;
            return bottom - (std::log10(v) - std::log10(v0[axis])) / (std::log10(v1[axis]) - std::log10(v0[axis])) *
                                (bottom - top);
        }
        return bottom - (v - v0[axis]) / (v1[axis] - v0[axis]) * (bottom - top);
    }
};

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
void CurvePath(cairo_t* cr, const Frame& f, const Curve& c) {
    const size_t n = std::min(c.days.size(), c.values.size());
    bool open = false;
    long column = std::numeric_limits<long>::min();
    double lowY = 0, highY = 0, lastX = 0, lastY = 0;
    auto flush = [&]() {
        if (column == std::numeric_limits<long>::min()) return;
        cairo_line_to(cr, lastX, lowY);
        cairo_line_to(cr, lastX, highY);
        cairo_line_to(cr, lastX, lastY);
    };
    for (size_t i = 0; i < n; ++i) {
        const double x = f.X(c.days[i]);
        const double y = std::isfinite(c.values[i]) ? f.Y(c.axis, c.values[i]) : kNaN;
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
void CurveColumns(cairo_t* cr, const Frame& f, const Curve& c, double width) {
    const size_t n = std::min(c.days.size(), c.values.size());
    const double half = width / 2;
    long column = std::numeric_limits<long>::min();
    double low = 0, high = 0, last = 0;
    bool joined = false;  // the column continues the line of the one before
    // Bars on whole pixels, so that Cairo fills them as boxes.
    auto bar = [&](long x, double from, double to) {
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
            const double step = (y - last) / static_cast<double>(col - column);
            for (long k = column + 1; k < col; ++k) {
                const double a = last + step * (k - column - 1), b = last + step * (k - column);
                bar(k, std::min(a, b), std::max(a, b));
            }
            last += step * static_cast<double>(col - column - 1);
        }
        low = high = y;
        if (joined) low = std::min(low, last), high = std::max(high, last);
        column = col, last = y, joined = true;
    }
    flush();
    cairo_fill(cr);
}

void Text(cairo_t* cr, const std::string& text, double x, double y, double alignX, double alignY) {
    const std::string utf8 = AfxTextToUtf8(text);
    cairo_text_extents_t e;
    cairo_text_extents(cr, utf8.c_str(), &e);
    cairo_move_to(cr, x - e.x_advance * alignX, y + e.height * (1 - alignY));
    cairo_show_text(cr, utf8.c_str());
}

double TextWidthOf(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t e;
    const std::string utf8 = AfxTextToUtf8(text);
    cairo_text_extents(cr, utf8.c_str(), &e);
    return e.x_advance;
}

// The data span of one axis over the curves and points drawn against it
// (error bars included), within the time span.
void DataSpan(const Picture& p, int axis, double t0, double t1, double& from, double& to, bool& used) {
    from = std::numeric_limits<double>::infinity(), to = -from;
    used = false;
    const bool log = p.axes[axis].log;
    auto take = [&](double v) {
        if (!std::isfinite(v) || (log && !(v > 0))) return;
        from = std::min(from, v), to = std::max(to, v);
    };
    for (const Curve& c : p.curves) {
        if (c.axis != axis) continue;
        used = true;
        const size_t n = std::min(c.days.size(), c.values.size());
        for (size_t i = 0; i < n; ++i)
            if (c.days[i] >= t0 && c.days[i] <= t1) take(c.values[i]);
    }
    for (const Points& s : p.points) {
        if (s.axis != axis) continue;
        used = true;
        for (size_t i = 0; i < std::min(s.days.size(), s.values.size()); ++i) {
            if (s.days[i] < t0 || s.days[i] > t1) continue;
            const double e = i < s.errors.size() && std::isfinite(s.errors[i]) ? std::fabs(s.errors[i]) : 0;
            take(s.values[i] - e), take(s.values[i] + e), take(s.values[i]);
        }
    }
}

std::string AxisTitle(const Picture& p, int axis) {
    std::string title = p.axes[axis].title;
    if (title.empty()) {
        for (const Curve& c : p.curves) {
            if (c.axis != axis) continue;
            if (!title.empty()) title += ", ";
            if (title.size() > 60) {
                title += "...";
                break;
            }
            title += c.name;
        }
    }
    if (!p.axes[axis].unit.empty()) title += (title.empty() ? "" : " ") + std::string("(") + p.axes[axis].unit + ")";
    return title;
}

}  // namespace

double DayOf(int year, int month, int day) { return static_cast<double>(ktTime::DayNumber(ktTime(year, month, day))); }

std::string DayText(double day) {
    int y, m, d;
    CivilOf(static_cast<long long>(std::floor(day)), y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, d);
    return text;
}

bool Paint(const Picture& p, RenderImage& image, std::string& error, Layout* layout) {
    if (image.IsEmpty()) {
        error = "empty picture";
        return false;
    }
    const int width = image.GetWidth(), height = image.GetHeight();
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.GetData()),
                                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
    cairo_t* cr = cairo_create(surface);
    const double scale = std::max(0.5, std::min(width, height) / 600.0);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 12 * scale);
    // Fixed text rendering, so that a plot's picture is the same bytes in
    // any process, whatever fonts were drawn there before.
    cairo_font_options_t* fontOptions = cairo_font_options_create();
    cairo_font_options_set_antialias(fontOptions, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(fontOptions, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fontOptions, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, fontOptions);
    cairo_font_options_destroy(fontOptions);

    SetColour(cr, p.background);
    cairo_paint(cr);

    // Time span: the data's unless set.
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    for (const Curve& c : p.curves)
        for (double d : c.days)
            if (std::isfinite(d)) t0 = std::min(t0, d), t1 = std::max(t1, d);
    for (const Points& s : p.points)
        for (double d : s.days)
            if (std::isfinite(d)) t0 = std::min(t0, d), t1 = std::max(t1, d);
    if (p.hasTimeFrom) t0 = p.timeFrom;
    if (p.hasTimeTo) t1 = p.timeTo;
    Widen(t0, t1, false);

    Frame f{};
    bool used[2];
    for (int a = 0; a < 2; ++a) {
        double from, to;
        DataSpan(p, a, t0, t1, from, to, used[a]);
        if (std::isfinite(from) && !p.axes[a].log) {
            // a little room above and below the data
            const double room = (to - from) * 0.05;
            from -= room, to += room;
        }
        if (p.axes[a].hasMin && (!p.axes[a].log || p.axes[a].min > 0)) from = p.axes[a].min;
        if (p.axes[a].hasMax && (!p.axes[a].log || p.axes[a].max > 0)) to = p.axes[a].max;
        Widen(from, to, p.axes[a].log);
        f.v0[a] = from, f.v1[a] = to, f.log[a] = p.axes[a].log;
    }
    const bool right = used[Right];
    const double em = 12 * scale;
    f.left = 6.5 * em;
    f.right = width - (right ? 6.5 * em : 1.5 * em);
    f.top = (p.title.empty() ? 1.5 : 3.0) * em;
    f.bottom = height - 3.5 * em;
    f.t0 = t0, f.t1 = t1;
    if (f.right - f.left < 10 || f.bottom - f.top < 10) {
        // Too small for axes: the background alone.
        f.left = 0, f.right = width, f.top = 0, f.bottom = height;
    }

    // Grid, ticks and labels.
    cairo_set_line_width(cr, 1);
    const DateTicks dates = TimeTicks(t0, t1, std::max(2, static_cast<int>((f.right - f.left) / (8 * em))));
    for (size_t i = 0; i < dates.days.size(); ++i) {
        const double x = std::round(f.X(dates.days[i])) + 0.5;
        SetColour(cr, 0xE0E0E0);
        cairo_move_to(cr, x, f.top), cairo_line_to(cr, x, f.bottom);
        cairo_stroke(cr);
        SetColour(cr, 0x202020);
        Text(cr, dates.labels[i], x, f.bottom + 0.5 * em, 0.5, 0);
    }
    for (int a = 0; a < 2; ++a) {
        if (a == Right && !right) continue;
        const std::vector<double> ticks =
            f.log[a] ? LogTicks(f.v0[a], f.v1[a])
                     : LinearTicks(f.v0[a], f.v1[a], std::max(2, static_cast<int>((f.bottom - f.top) / (4 * em))));
        for (double v : ticks) {
            const double y = std::round(f.Y(a, v)) + 0.5;
            if (a == Left) {
                SetColour(cr, 0xE0E0E0);
                cairo_move_to(cr, f.left, y), cairo_line_to(cr, f.right, y);
                cairo_stroke(cr);
            }
            SetColour(cr, 0x202020);
            if (a == Left)
                Text(cr, ValueText(v), f.left - 0.4 * em, y, 1, 0.5);
            else
                Text(cr, ValueText(v), f.right + 0.4 * em, y, 0, 0.5);
        }
        const std::string title = AxisTitle(p, a);
        if (!title.empty()) {
            cairo_save(cr);
            const double x = a == Left ? 1.0 * em : width - 1.0 * em;
            cairo_translate(cr, x, (f.top + f.bottom) / 2);
            cairo_rotate(cr, a == Left ? -M_PI / 2 : M_PI / 2);
            Text(cr, title, 0, 0, 0.5, 0.5);
            cairo_restore(cr);
        }
    }
    SetColour(cr, 0x202020);
    cairo_rectangle(cr, std::round(f.left) + 0.5, std::round(f.top) + 0.5, std::round(f.right - f.left),
                    std::round(f.bottom - f.top));
    cairo_stroke(cr);
    if (!p.title.empty()) {
        cairo_set_font_size(cr, 14 * scale);
        Text(cr, p.title, (f.left + f.right) / 2, 0.8 * em, 0.5, 0);
        cairo_set_font_size(cr, 12 * scale);
    }

    // Data, clipped to the plot area.
    cairo_save(cr);
    cairo_rectangle(cr, f.left, f.top, f.right - f.left, f.bottom - f.top);
    cairo_clip(cr);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Curve& c : p.curves) {
        SetColour(cr, c.color);
        const size_t n = std::min(c.days.size(), c.values.size());
        // Solid curves denser than two points a column are drawn as bars.
        if (c.style == Solid && n > 2 * (f.right - f.left) * (f.t1 - f.t0) /
                                        std::max(1e-9, (c.days.empty() ? 0 : c.days.back() - c.days.front()))) {
            CurveColumns(cr, f, c, c.width * scale);
            continue;
        }
        CurvePath(cr, f, c);
        cairo_set_line_width(cr, c.width * scale);
        Dash(cr, c.style, c.width * scale);
        cairo_stroke(cr);
    }
    cairo_set_dash(cr, nullptr, 0, 0);
    for (const Points& s : p.points) {
        SetColour(cr, s.color);
        cairo_set_line_width(cr, 1.2 * scale);
        const double r = 3 * scale;
        for (size_t i = 0; i < std::min(s.days.size(), s.values.size()); ++i) {
            const double x = f.X(s.days[i]), y = f.Y(s.axis, s.values[i]);
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            const double e = i < s.errors.size() && std::isfinite(s.errors[i]) ? std::fabs(s.errors[i]) : 0;
            if (e > 0) {
                double y0 = f.Y(s.axis, s.values[i] - e), y1 = f.Y(s.axis, s.values[i] + e);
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
    if (p.hasCursor && p.cursorDay >= t0 && p.cursorDay <= t1) {
        // Inside the clip also at the time axis's ends.
        const double x = std::min(std::max(std::round(f.X(p.cursorDay)) + 0.5, f.left + 1), f.right - 1);
        SetColour(cr, 0xD62728);
        cairo_set_line_width(cr, 1.5 * scale);
        cairo_move_to(cr, x, f.top), cairo_line_to(cr, x, f.bottom);
        cairo_stroke(cr);
        Text(cr, DayText(p.cursorDay), x + 0.3 * em, f.top + 0.4 * em, 0, 0);
    }
    cairo_restore(cr);

    // Legend: a row per curve and point set at the plot's top right, as many
    // as fit, the rest counted in a last row.
    if (p.legend && (!p.curves.empty() || !p.points.empty())) {
        std::vector<std::pair<int, const std::string*>> rows;  // colour, name
        std::vector<int> kinds;                                // 0 line, 1 marker
        for (const Curve& c : p.curves) rows.push_back({c.color, &c.name}), kinds.push_back(0);
        for (const Points& s : p.points) rows.push_back({s.color, &s.name}), kinds.push_back(1);
        const double rowHeight = 1.4 * em;
        const size_t fit = static_cast<size_t>(std::max(1.0, (f.bottom - f.top - em) / rowHeight - 1));
        const size_t shown = rows.size() <= fit ? rows.size() : fit - 1 > 0 ? fit - 1 : 1;
        char more[48];
        std::snprintf(more, sizeof more, "... %zu more", rows.size() - shown);
        double textWidth = shown < rows.size() ? TextWidthOf(cr, more) : 0;
        for (size_t i = 0; i < shown; ++i) textWidth = std::max(textWidth, TextWidthOf(cr, *rows[i].second));
        const size_t lines = shown + (shown < rows.size() ? 1 : 0);
        const double boxW = textWidth + 3.5 * em, boxH = lines * rowHeight + 0.6 * em;
        const double bx = f.right - boxW - 0.5 * em, by = f.top + 0.5 * em;
        SetColour(cr, 0xFFFFFF, 0.85);
        cairo_rectangle(cr, bx, by, boxW, boxH);
        cairo_fill_preserve(cr);
        SetColour(cr, 0x808080);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        for (size_t i = 0; i < lines; ++i) {
            const double y = by + 0.3 * em + (i + 0.5) * rowHeight;
            if (i == shown) {
                SetColour(cr, 0x202020);
                Text(cr, more, bx + 2.8 * em, y, 0, 0.5);
                break;
            }
            SetColour(cr, rows[i].first);
            cairo_set_line_width(cr, 2 * scale);
            if (kinds[i] == 0) {
                cairo_move_to(cr, bx + 0.5 * em, y), cairo_line_to(cr, bx + 2.3 * em, y);
            } else {
                cairo_new_sub_path(cr);
                cairo_arc(cr, bx + 1.4 * em, y, 3 * scale, 0, 2 * M_PI);
            }
            cairo_stroke(cr);
            SetColour(cr, 0x202020);
            Text(cr, *rows[i].second, bx + 2.8 * em, y, 0, 0.5);
        }
    }

    const cairo_status_t status = cairo_status(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = cairo_status_to_string(status);
        return false;
    }
    if (layout) {
        layout->timeFrom = t0, layout->timeTo = t1;
        for (int a = 0; a < 2; ++a)
            layout->valueFrom[a] = f.v0[a], layout->valueTo[a] = f.v1[a], layout->axisUsed[a] = used[a];
        layout->timeLabels = dates.labels;
        layout->left = f.left, layout->top = f.top, layout->right = f.right, layout->bottom = f.bottom;
    }
    return true;
}

}  // namespace plot
