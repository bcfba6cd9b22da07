// What a picture of a plot shows: spans with room around the data, round
// ticks on the time axis and on both value axes (linear or logarithmic),
// axis titles with their units, the cursor and the legend, in pixels.
#include "PlotParts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <cairo.h>
#include <nlohmann/json.hpp>

#include "TextOut.h"
#include "ktTime.h"

namespace plot {

namespace {

// Civil date of a day number (days since 1970-01-01), after H. Hinnant's
// days-from-civil inverse.
void CivilOf(long long z, int& year, int& month, int& day) {
    // Moves day 0 to 1 March of year 0. Years then start in March and a leap day is the last day
    // of its year, which keeps the month lengths below regular.
    z += 719468;
    // An era is 400 years or 146097 days. Integer division rounds towards zero, so negative
    // numbers are shifted first to land in the era before.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // Takes the leap days out of the day of the era before dividing by 365. Day 0 is day 135080 of
    // era 4, which gives year 369 of the era.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month counted from March as 0. Day 0 has doy 306, so mp is 10, the day is 306 - 306 + 1 = 1
    // and the month 10 - 9 = 1.
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year before, hence the extra one: 369 + 1600 + 1 =
    // 1970.
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

}  // namespace

// TimeTicks compares this with day numbers that CivilOf decodes, so both must count from the same
// day.
double DayOf(int year, int month, int day) { return static_cast<double>(ktTime::DayNumber(ktTime(year, month, day))); }

std::string DayText(double day) {
    int y, m, d;
    // Rounds down rather than towards zero, so half a day before day 0 still reads 1969/12/31.
    CivilOf(static_cast<long long>(std::floor(day)), y, m, d);
    char text[32];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", y, m, d);
    return text;
}

// Shared by the painter and by Measure, so that measured widths match the drawn text. With hinting
// off, glyph widths are not rounded to whole pixels and grow evenly with the size.
void UseFont(_cairo* cr, double size) {
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
}

}  // namespace plot

namespace sceneparts {

namespace {

using plot::Picture;

// Room above and below the data on an axis without set ends: a twentieth
// of its span (of its decades on a log axis), so no curve touches the frame.
const double kRoom = 0.05;

// A finite span that is not empty: a single value gets a unit of room.
void Widen(double& from, double& to, bool log) {
    // One bad end replaces both, since the other alone gives no scale: 0 to 1, or 1 to 10 on a log
    // axis.
    if (!std::isfinite(from) || !std::isfinite(to)) from = log ? 1 : 0, to = log ? 10 : 1;
    if (from > to) std::swap(from, to);
    // The limit is relative to the size of the values: near 1000, a span up to 1e-9 counts as
    // empty.
    if (to - from > std::fabs(to) * 1e-12) return;
    if (log) {
        // A single value of 100 becomes 10 to 1000 on a log axis; on a linear one 50 becomes 45 to
        // 55, and 0 becomes -1 to 1. The log case needs positive ends, which LayOutPlot sees to.
        from /= 10, to *= 10;
    } else {
        const double room = from == 0 ? 1 : std::fabs(from) * 0.1;
        from -= room, to += room;
    }
}

}  // namespace

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them.
std::vector<double> LinearTicks(double from, double to, int wanted) {
    std::vector<double> ticks;
    const double raw = (to - from) / std::max(wanted, 1);
    // Written as a negation so that NaN is turned away too, along with empty and reversed spans.
    if (!(raw > 0)) return ticks;
    // Rounds the raw step up to the next round one. For 0 to 95 with 6 wanted, raw is 15.8 and
    // power 10, so the step is 20 and the ticks are 0, 20, 40, 60 and 80.
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= raw) {
            step = m * power;
            break;
        }
    // Starts at the first multiple of the step inside the span. The small allowance keeps a last
    // tick that repeated adding pushed just past the end, and a residue near zero is stored as
    // plain 0.
    for (double v = std::ceil(from / step) * step; v <= to + step * 1e-9; v += step)
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    return ticks;
}

// Ticks of a log axis: the densest of 1..9, 1-2-5 or 1 per decade (or per
// 2, 5, 10 ... decades) whose closest ticks are `gap` pixels apart; within
// less than a decade with fewer than two of those, round linear ticks.
std::vector<double> LogTicks(double from, double to, double pixels, double gap, int wanted) {
    // Both ends must be positive.
    const double decades = std::log10(to) - std::log10(from);
    const double perDecade = pixels / std::max(decades, 1e-12);
    static const std::vector<double> kNine = {1, 2, 3, 4, 5, 6, 7, 8, 9}, kThree = {1, 2, 5}, kOne = {1};
    const std::vector<double>* multipliers = &kOne;
    // Decades from one tick to the next when even one per decade is too dense: at 6 pixels a
    // decade and a gap of 20, steps 1 and 2 give 6 and 12 pixels, and step 5 with 30 is taken.
    long step = 1;
    // The closest pair of 1..9 is 9 and 10, about 0.046 of a decade, so a gap of 20 needs some 437
    // pixels a decade. For 1-2-5 the closest are 1 to 2 and 5 to 10, 0.301 of a decade, which
    // needs about 67.
    if (perDecade * std::log10(10.0 / 9) >= gap)
        multipliers = &kNine;
    else if (perDecade * std::log10(2.0) >= gap)
        multipliers = &kThree;
    else
        for (long power = 1; step * perDecade < gap && power < 100000; power *= 10)
            for (long s : {1L, 2L, 5L, 10L})
                if ((step = s * power) * perDecade >= gap) break;
    std::vector<double> ticks;
    for (double e = std::floor(std::log10(from)); e <= std::ceil(std::log10(to)); ++e) {
        const long decade = static_cast<long>(e);
        // Keeps decades that are multiples of the step, negative ones included, so ticks stay at
        // the same values when the span moves.
        if (((decade % step) + step) % step != 0) continue;
        for (double m : *multipliers) {
            const double v = m * std::pow(10.0, e);
            // The relative allowance keeps ticks that lie exactly on an end of the span in spite
            // of rounding in the power.
            if (v >= from * (1 - 1e-9) && v <= to * (1 + 1e-9)) ticks.push_back(v);
        }
    }
    if (ticks.size() >= 2) return ticks;
    // From 3.1 to 3.9 no whole multiple falls inside, while linear ticks with 5 wanted give 3.2,
    // 3.4, 3.6 and 3.8.
    std::vector<double> linear;
    for (double v : LinearTicks(from, to, wanted))
        if (v > 0) linear.push_back(v);
    return linear.size() >= ticks.size() ? linear : ticks;
}

namespace {

// Six digits hide rounding residue, so 0.30000000000000004 reads 0.3. Very large or small values
// get three digits: 1234567 reads 1.23e+06.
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
    // Both vectors grow together; a label belongs to the day at the same index.
    std::vector<double> days;
    std::vector<std::string> labels;
};

DateTicks TimeTicks(double from, double to, int wanted) {
    DateTicks out;
    const double span = to - from;
    const double perTick = span / std::max(wanted, 1);
    int y0, m0, d0;
    plot::CivilOf(static_cast<long long>(std::floor(from)), y0, m0, d0);
    char text[32];
    if (perTick < 28) {
        double step = 1;
        for (double s : {1.0, 2.0, 7.0, 14.0})
            if (s >= perTick) {
                step = s;
                break;
            }
        // Between 14 and 28 days per tick no listed step is large enough, and two weeks is used
        // instead of the initial single day.
        if (perTick > 14) step = 14;
        // Steps are counted from day 0, not from the start of the span, so scrolling does not
        // shift the dates. Weekly ticks, for instance, fall on Thursdays, as 1970/01/01 did.
        for (double d = std::ceil(from / step) * step; d <= to; d += step) {
            out.days.push_back(d), out.labels.push_back(plot::DayText(d));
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
            const double d = plot::DayOf(y, m, 1);
            // Months are aligned to the year: a step of 3 allows January, April, July and October,
            // so a span from 15 February starts in April. The loop ends because January suits
            // every step.
            if ((m - 1) % step == 0 && d >= from) break;
            if (++m > 12) m = 1, ++y;
        }
        // The day is worked out anew from year and month each time, since months differ in length.
        for (double d = plot::DayOf(y, m, 1); d <= to; d = plot::DayOf(y, m, 1)) {
            std::snprintf(text, sizeof text, "%04d/%02d", y, m);
            out.days.push_back(d), out.labels.push_back(text);
            m += step;
            while (m > 12) m -= 12, ++y;
        }
        return out;
    }
    const double years = months / 12;
    int step = 1;
    // Tries 1, 2, 5, 10, 20, 50 and so on until a step covers the years per tick; 3.4 years gives
    // 5.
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
    // The first year starts before the span unless the span begins exactly on 1 January. The year
    // is then raised to a multiple of the step: mid 2003 with step 5 starts at 2005.
    int y = y0 + 1;
    if (plot::DayOf(y0, 1, 1) >= from) y = y0;
    while (y % step != 0) ++y;
    for (; plot::DayOf(y, 1, 1) <= to; y += step) {
        std::snprintf(text, sizeof text, "%04d", y);
        out.days.push_back(plot::DayOf(y, 1, 1)), out.labels.push_back(text);
    }
    return out;
}

// The data span of one axis over the curves and points drawn against it
// (error bars included), within the time span.
void DataSpan(const Picture& p, int axis, double t0, double t1, double& from, double& to, bool& used) {
    // The ends stay infinite when no value is taken, which LayOutPlot checks before it adds room.
    from = std::numeric_limits<double>::infinity(), to = -from;
    // Set by any series on the axis, even one without values, so that its axis still gets ticks
    // and a title.
    used = false;
    const bool log = p.axes[axis].log;
    auto take = [&](double v) {
        // Zero and negative values have no place on a log axis and must not pull its span down.
        if (!std::isfinite(v) || (log && !(v > 0))) return;
        from = std::min(from, v), to = std::max(to, v);
    };
    for (const plot::Curve& c : p.curves) {
        if (c.axis != axis) continue;
        used = true;
        const size_t n = std::min(c.days.size(), c.values.size());
        for (size_t i = 0; i < n; ++i)
            if (c.days[i] >= t0 && c.days[i] <= t1) take(c.values[i]);
    }
    for (const plot::Points& s : p.points) {
        if (s.axis != axis) continue;
        used = true;
        for (size_t i = 0; i < std::min(s.days.size(), s.values.size()); ++i) {
            if (s.days[i] < t0 || s.days[i] > t1) continue;
            const double e = i < s.errors.size() && std::isfinite(s.errors[i]) ? std::fabs(s.errors[i]) : 0;
            // The value itself counts too, because its lower end may be dropped on a log axis: 5
            // with an error of 8 gives -3, 13 and 5, and only the last two are taken.
            take(s.values[i] - e), take(s.values[i] + e), take(s.values[i]);
        }
    }
}

// The axis's title, or the names of its curves, and its unit in brackets.
std::string AxisTitle(const Picture& p, int axis) {
    std::string title = p.axes[axis].title;
    if (title.empty()) {
        for (const plot::Curve& c : p.curves) {
            if (c.axis != axis) continue;
            if (!title.empty()) title += ", ";
            // Stops a long list of names once the text has passed 60 characters; the name that
            // passes it is kept whole.
            if (title.size() > 60) {
                title += "...";
                break;
            }
            title += c.name;
        }
    }
    // An axis with only observed points has no names to list, and its title may be just the unit,
    // as in "(bar)".
    if (!p.axes[axis].unit.empty()) title += (title.empty() ? "" : " ") + std::string("(") + p.axes[axis].unit + ")";
    return title;
}

// Text widths as the painter will draw them.
class Measure {
public:
    // The one-pixel surface is there only to give Cairo a context to measure with. Members are
    // initialised in the order of their declaration, so m_surface must stay declared before m_cr.
    Measure() : m_surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1, 1)), m_cr(cairo_create(m_surface)) {}
    ~Measure() {
        cairo_destroy(m_cr);
        cairo_surface_destroy(m_surface);
    }
    // A copy would make two destructors release the same Cairo objects.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    double Width(const std::string& text, double size) {
        plot::UseFont(m_cr, size);
        cairo_text_extents_t e;
        const std::string utf8 = AfxTextToUtf8(text);
        cairo_text_extents(m_cr, utf8.c_str(), &e);
        // The advance, not the inked width, because the painter aligns text by it as well.
        return e.x_advance;
    }

private:
    cairo_surface_t* m_surface;
    cairo_t* m_cr;
};

// Angle and colour keep PlotText's own initial values; callers that need others set them on the
// result.
PlotText Text(std::string text, double x, double y, double alignX, double alignY, double size) {
    PlotText t;
    t.text = std::move(text);
    t.x = x, t.y = y, t.alignX = alignX, t.alignY = alignY, t.size = size;
    return t;
}

void Legend(const Picture& p, PlotPart& part, double em, Measure& measure) {
    PlotLegendPart& legend = part.legend;
    if (!p.legend || (p.curves.empty() && p.points.empty()) || !part.framed) return;
    struct Row {
        int color;
        bool marker;
        // Points into the picture's own names, which outlive this call.
        const std::string* name;
    };
    std::vector<Row> rows;
    for (const plot::Curve& c : p.curves) rows.push_back({c.color, false, &c.name});
    for (const plot::Points& s : p.points) rows.push_back({s.color, true, &s.name});
    const double rowHeight = 1.4 * em;
    // Rows that fit the area, never fewer than one: with a height of 400 and em 12 a row takes
    // 16.8, and (400 - 12) / 16.8 - 1 gives 22.
    const size_t fit = static_cast<size_t>(std::max(1.0, (part.bottom - part.top - em) / rowHeight - 1));
    // When not all fit, one row is given up for the line that counts the rest: of 30 rows with
    // room for 22, 21 are shown and the line reads "... 9 more".
    const size_t shown = rows.size() <= fit ? rows.size() : fit - 1 > 0 ? fit - 1 : 1;
    legend.hasMore = shown < rows.size();
    char more[48];
    std::snprintf(more, sizeof more, "... %zu more", rows.size() - shown);
    double textWidth = legend.hasMore ? measure.Width(more, part.fontSize) : 0;
    for (size_t i = 0; i < shown; ++i) textWidth = std::max(textWidth, measure.Width(*rows[i].name, part.fontSize));
    const size_t lines = shown + (legend.hasMore ? 1 : 0);
    legend.shown = true;
    // The text starts 2.8 em from the left edge, behind the swatch, which leaves 0.7 em on the
    // right; the height has 0.3 em above and below the rows.
    legend.width = textWidth + 3.5 * em, legend.height = lines * rowHeight + 0.6 * em;
    legend.x = part.right - legend.width - 0.5 * em, legend.y = part.top + 0.5 * em;
    legend.swatchFrom = legend.x + 0.5 * em, legend.swatchTo = legend.x + 2.3 * em;
    for (size_t i = 0; i < shown; ++i) {
        PlotLegendRow row;
        row.color = rows[i].color;
        row.marker = rows[i].marker;
        row.y = legend.y + 0.3 * em + (i + 0.5) * rowHeight;
        row.label = Text(*rows[i].name, legend.x + 2.8 * em, row.y, 0, 0.5, part.fontSize);
        legend.rows.push_back(std::move(row));
    }
    if (legend.hasMore)
        legend.more = Text(more, legend.x + 2.8 * em, legend.y + 0.3 * em + (shown + 0.5) * rowHeight, 0, 0.5,
                           part.fontSize);
}

}  // namespace

PlotPart LayOutPlot(const Picture& p, int width, int height) {
    PlotPart part;
    part.width = width, part.height = height;
    part.background = p.background;
    // Fonts, margins and lines grow with the shorter side: 560 pixels gives 1 and 1120 gives 2.
    // Below 420 the scale stays at 0.75 to keep the text readable.
    part.scale = std::max(0.75, std::min(width, height) / 560.0);
    const double em = part.fontSize = 12 * part.scale;
    Measure measure;

    // Time span: the data's unless set.
    double t0 = std::numeric_limits<double>::infinity(), t1 = -t0;
    for (const plot::Curve& c : p.curves)
        for (double d : c.days)
            if (std::isfinite(d)) t0 = std::min(t0, d), t1 = std::max(t1, d);
    for (const plot::Points& s : p.points)
        for (double d : s.days)
            if (std::isfinite(d)) t0 = std::min(t0, d), t1 = std::max(t1, d);
    // Set ends replace those of the data before the value axes are worked out, because DataSpan
    // only looks at values within the time span.
    if (p.hasTimeFrom) t0 = p.timeFrom;
    if (p.hasTimeTo) t1 = p.timeTo;
    Widen(t0, t1, false);
    part.time.from = t0, part.time.to = t1;

    for (int a = 0; a < 2; ++a) {
        PlotValueAxisPart& axis = part.axes[a];
        const plot::ValueAxis& set = p.axes[a];
        double from, to;
        DataSpan(p, a, t0, t1, from, to, axis.used);
        if (std::isfinite(from)) {
            if (set.log) {
                // Room is added in decades: data from 10 to 1000 spans 2, so each end moves by 0.1
                // decade, to about 7.9 and 1259.
                const double room = (std::log10(to) - std::log10(from)) * kRoom;
                from /= std::pow(10.0, room), to *= std::pow(10.0, room);
            } else {
                const double room = (to - from) * kRoom;
                from -= room, to += room;
            }
        }
        // Set ends come after the room, so they hold exactly. On a log axis an end of zero or less
        // is ignored, which keeps the span positive for Widen and LogTicks.
        if (set.hasMin && (!set.log || set.min > 0)) from = set.min;
        if (set.hasMax && (!set.log || set.max > 0)) to = set.max;
        Widen(from, to, set.log);
        axis.from = from, axis.to = to, axis.log = set.log, axis.unit = set.unit;
    }

    // On whole pixels: Cairo clips to a pixel-aligned area without a mask,
    // several times faster for plots of many points.
    part.left = std::round(6.5 * em);
    // The wide right margin, for tick labels and a title, is taken only when a series uses the
    // right axis.
    part.right = width - std::round(part.axes[plot::Right].used ? 6.5 * em : 1.5 * em);
    part.top = std::round((p.title.empty() ? 1.5 : 3.0) * em);
    part.bottom = height - std::round(3.5 * em);
    // With no room left for margins, the whole picture becomes the data area; ticks, cursor and
    // legend are then left out.
    if (part.right - part.left < 10 || part.bottom - part.top < 10) {
        part.left = 0, part.right = width, part.top = 0, part.bottom = height;
        part.framed = false;
    }
    if (!p.title.empty()) part.title = Text(p.title, (part.left + part.right) / 2, 0.8 * em, 0.5, 0, 14 * part.scale);

    const DateTicks dates =
        TimeTicks(t0, t1, std::max(2, static_cast<int>((part.right - part.left) / (8 * em))));
    for (size_t i = 0; i < dates.days.size() && part.framed; ++i) {
        PlotTick tick;
        tick.at = dates.days[i];
        // The half pixel centres a one-pixel line on a pixel column: 100.3 becomes 100.5, covering
        // 100 to 101.
        tick.pixel = std::round(part.X(tick.at)) + 0.5;
        tick.label = Text(dates.labels[i], tick.pixel, part.bottom + 0.5 * em, 0.5, 0, em);
        part.time.ticks.push_back(std::move(tick));
    }
    // An axis without series has no ticks, unless the plot has none at all
    // (the left axis then shows its empty span).
    const bool anyUsed = part.axes[plot::Left].used || part.axes[plot::Right].used;
    part.gridAxis = part.axes[plot::Left].used || !anyUsed ? plot::Left : plot::Right;
    for (int a = 0; a < 2 && part.framed; ++a) {
        PlotValueAxisPart& axis = part.axes[a];
        // Skips the right axis when it is unused, and the left one only if the right is in use.
        if (!axis.used && (a == plot::Right || anyUsed)) continue;
        const double pixels = part.bottom - part.top;
        const int wanted = std::max(2, static_cast<int>(pixels / (4 * em)));
        const std::vector<double> values =
            axis.log ? LogTicks(axis.from, axis.to, pixels, 1.8 * em, wanted) : LinearTicks(axis.from, axis.to, wanted);
        for (double v : values) {
            PlotTick tick;
            tick.at = v;
            tick.pixel = std::round(part.Y(a, v)) + 0.5;
            tick.label = a == plot::Left ? Text(ValueText(v), part.left - 0.4 * em, tick.pixel, 1, 0.5, em)
                                         : Text(ValueText(v), part.right + 0.4 * em, tick.pixel, 0, 0.5, em);
            axis.ticks.push_back(std::move(tick));
        }
        axis.title = Text(AxisTitle(p, a), a == plot::Left ? 1.0 * em : width - 1.0 * em, (part.top + part.bottom) / 2,
                          0.5, 0.5, em);
        // The left title reads upwards and the right one downwards.
        axis.title.angle = a == plot::Left ? -M_PI / 2 : M_PI / 2;
    }

    part.curves = p.curves;
    // Widths are scaled in the copy, so the picture can be laid out again at another size.
    for (plot::Curve& c : part.curves) c.width *= part.scale;
    part.points = p.points;
    part.markerRadius = 3 * part.scale;

    if (p.hasCursor && p.cursorDay >= t0 && p.cursorDay <= t1 && part.framed) {
        PlotCursorPart& cursor = part.cursor;
        cursor.shown = true;
        cursor.day = p.cursorDay;
        // Inside the plot area also at the time axis's ends.
        cursor.pixel = std::min(std::max(std::round(part.X(p.cursorDay)) + 0.5, part.left + 1), part.right - 1);
        const std::string date = plot::DayText(p.cursorDay);
        // The date goes to the right of the line unless it would run past the area, and then to
        // the left, ending at the line.
        const bool left = cursor.pixel + 0.3 * em + measure.Width(date, em) > part.right - 0.2 * em;
        // At the area's foot, clear of the legend in its top right corner.
        cursor.label = Text(date, cursor.pixel + (left ? -0.3 : 0.3) * em, part.bottom - 0.4 * em, left ? 1 : 0, 1, em);
        cursor.label.color = 0xD62728;
    }
    // Needs the final area, font size and framed flag, so it comes last.
    Legend(p, part, em, measure);
    return part;
}

namespace {

using json = nlohmann::json;

json Numbers(const std::vector<double>& values) {
    json out = json::array();
    // JSON has no NaN or infinity. A null keeps the place, so values and days still match by
    // index.
    for (double v : values) out.push_back(std::isfinite(v) ? json(v) : json());
    return out;
}

json TextJson(const PlotText& t) {
    // Text goes out as UTF-8 because the JSON library refuses to write strings that are not.
    return {{"text", AfxTextToUtf8(t.text)}, {"x", t.x}, {"y", t.y}, {"alignX", t.alignX}, {"alignY", t.alignY},
            {"angle", t.angle}, {"size", t.size}, {"color", t.color}};
}

json TicksJson(const std::vector<PlotTick>& ticks) {
    json out = json::array();
    for (const PlotTick& t : ticks) out.push_back({{"at", t.at}, {"pixel", t.pixel}, {"label", TextJson(t.label)}});
    return out;
}

}  // namespace

void ToJson(const PlotPart& part, json& out) {
    // Replaces whatever `out` held, so a caller has to add its own keys afterwards.
    out = {{"width", part.width}, {"height", part.height}, {"background", part.background},
           {"scale", part.scale}, {"fontSize", part.fontSize}, {"framed", part.framed},
           {"area", {{"left", part.left}, {"top", part.top}, {"right", part.right}, {"bottom", part.bottom}}},
           {"title", TextJson(part.title)},
           {"timeFrom", part.time.from}, {"timeTo", part.time.to}, {"timeTicks", TicksJson(part.time.ticks)},
           {"markerRadius", part.markerRadius}, {"gridAxis", part.gridAxis}};
    json axes = json::array();
    for (const PlotValueAxisPart& a : part.axes)
        axes.push_back({{"used", a.used}, {"log", a.log}, {"from", a.from}, {"to", a.to},
                        {"unit", AfxTextToUtf8(a.unit)}, {"ticks", TicksJson(a.ticks)}, {"title", TextJson(a.title)}});
    out["axes"] = axes;
    json curves = json::array(), points = json::array();
    for (const plot::Curve& c : part.curves)
        curves.push_back({{"name", AfxTextToUtf8(c.name)}, {"color", c.color}, {"width", c.width}, {"style", c.style},
                          {"axis", c.axis}, {"days", Numbers(c.days)}, {"values", Numbers(c.values)}});
    for (const plot::Points& s : part.points)
        points.push_back({{"name", AfxTextToUtf8(s.name)}, {"color", s.color}, {"axis", s.axis},
                          {"days", Numbers(s.days)}, {"values", Numbers(s.values)}, {"errors", Numbers(s.errors)}});
    out["curves"] = curves;
    out["points"] = points;
    // Cursor and legend keep their keys and are null when not shown, so a reader tests the value
    // rather than the key.
    out["cursor"] = part.cursor.shown ? json{{"day", part.cursor.day}, {"pixel", part.cursor.pixel},
                                             {"label", TextJson(part.cursor.label)}}
                                      : json();
    out["cursorDay"] = part.cursor.shown ? json(part.cursor.day) : json();
    json legend = nullptr;
    if (part.legend.shown) {
        json rows = json::array();
        for (const PlotLegendRow& r : part.legend.rows)
            rows.push_back({{"color", r.color}, {"marker", r.marker}, {"y", r.y}, {"label", TextJson(r.label)}});
        legend = {{"x", part.legend.x}, {"y", part.legend.y}, {"width", part.legend.width},
                  {"height", part.legend.height}, {"swatchFrom", part.legend.swatchFrom},
                  {"swatchTo", part.legend.swatchTo}, {"rows", rows},
                  {"more", part.legend.hasMore ? TextJson(part.legend.more) : json()}};
    }
    out["legend"] = legend;
}

}  // namespace sceneparts
