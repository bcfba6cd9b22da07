// The legends of a viewer laid out on the window by the walk (LegendPart):
// both painters draw the bar, ticks and texts where they are placed here.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "LegendObj.h"
#include "PlotParts.h"
#include "SceneParts.h"

namespace sceneparts {

namespace {

// A fault-faces legend's places, tried in turn until one is clear of the
// legends and titles placed before it: tall at the right, tall at the left,
// then the halves of each side. Corners in window fractions, y from the
// bottom, as a legend object keeps them.
const float kFaultLegendPlaces[][2][2] = {
    {{0.90f, 0.10f}, {0.98f, 0.90f}}, {{0.02f, 0.10f}, {0.10f, 0.90f}}, {{0.90f, 0.55f}, {0.98f, 0.90f}},
    {{0.90f, 0.10f}, {0.98f, 0.45f}}, {{0.02f, 0.55f}, {0.10f, 0.90f}}, {{0.02f, 0.10f}, {0.10f, 0.45f}},
};

void Grow(Box& all, const Box& b) {
    all.left = std::min(all.left, b.left), all.top = std::min(all.top, b.top);
    all.right = std::max(all.right, b.right), all.bottom = std::max(all.bottom, b.bottom);
}

PlacedText Place(cairo_t* cr, const std::string& text, double x, double baseline, bool centred, const FontState& font,
                 double ui) {
    const render::TextBox t = render::MeasureText(cr, text, x, baseline, centred ? 1 : 0, font, ui);
    return {text, x, baseline, centred, {t.left, t.top, t.right, t.bottom}};
}

// Round values on the bar's scale, with as many digits as tell them apart
// (very small or large ones in exponent form).
std::vector<std::string> RoundTexts(const std::vector<double>& values) {
    bool plain = true;
    for (double v : values) plain = plain && (v == 0 || (std::fabs(v) >= 1e-3 && std::fabs(v) < 1e6));
    const int decimals = TickDecimals(values);
    std::vector<std::string> texts;
    for (double v : values) {
        if (plain) {
            texts.push_back(render::FormatValue(v, decimals));
        } else {
            char text[32];
            std::snprintf(text, sizeof text, "%.3g", v);
            texts.push_back(text);
        }
    }
    return texts;
}

void Shift(LegendPart& part, double dx) {
    auto move = [dx](Box& b) { b.left += dx, b.right += dx; };
    move(part.bar), move(part.footprint), move(part.titleText.box), move(part.noteText.box);
    part.titleText.x += dx, part.noteText.x += dx;
    for (LegendTick& tick : part.ticks) tick.text.x += dx, move(tick.text.box);
}

}  // namespace

void LayOutLegend(LegendPart& part, const float (&position)[2][2], int direction, int width, int height, double ui,
                  cairo_t* cr) {
    part.placed = false;
    part.ticks.clear();
    for (const auto& corner : position)
        for (float v : corner)
            if (!std::isfinite(v)) return;
    // Window fractions, y from the bottom.
    const double x0 = std::min(position[0][0], position[1][0]) * width;
    const double x1 = std::max(position[0][0], position[1][0]) * width;
    const double top = (1.0 - std::max(position[0][1], position[1][1])) * height;
    const double bottom = (1.0 - std::min(position[0][1], position[1][1])) * height;
    if (x1 - x0 < 1 || bottom - top < 1) return;
    part.vertical = direction != 1;
    const double bw = part.vertical ? std::max(4.0, 0.4 * (x1 - x0)) : x1 - x0;
    const double bh = part.vertical ? bottom - top : std::max(4.0, 0.4 * (bottom - top));
    part.bar = {x0, top, x0 + bw, top + bh};
    part.font.color = part.textColor;
    const double em = part.font.size * 96.0 / 72.0 * ui;
    part.tickLength = 0.3 * em;

    // Where each value stands on the bar: five evenly, or round values of
    // the scale.
    const render::ValueColors colors = render::ColoursOf(*part.palette, part.range);
    std::vector<double> at;
    std::vector<std::string> texts;
    if (part.roundTicks) {
        const double from = colors.DataMin(), to = colors.DataMax();
        const std::vector<double> values = colors.IsLogarithmic()
                                               ? LogTicks(from, to, part.vertical ? bh : bw, 1.6 * em, 5)
                                               : LinearTicks(from, to, 4);
        for (double v : values) at.push_back(colors.Normal(static_cast<float>(v)));
        texts = RoundTexts(values);
    } else {
        for (int n = 0; n < 5; ++n) {
            at.push_back(n / 4.0);
            texts.push_back(render::FormatValue(colors.ValueAt(at.back()), part.decimals));
        }
    }
    Box all = part.bar;
    for (size_t n = 0; n < at.size(); ++n) {
        LegendTick tick;
        tick.at = at[n];
        if (part.vertical)
            tick.text = Place(cr, texts[n], x0 + bw + 0.45 * em, top + bh * (1.0 - at[n]) + 0.35 * em, false, part.font, ui);
        else
            tick.text = Place(cr, texts[n], x0 + bw * at[n], top + bh + 1.2 * em, true, part.font, ui);
        Grow(all, tick.text.box);
        part.ticks.push_back(std::move(tick));
    }
    // The title starts at the bar but stays inside the window.
    const render::TextBox titleSize = render::MeasureText(cr, part.title, 0, 0, 0, part.font, ui);
    part.titleText = Place(cr, part.title, std::max(0.0, std::min(x0, width - titleSize.right - 2.0)), top - 0.6 * em,
                           false, part.font, ui);
    // Which range the bar spans, under it (beside the values when horizontal).
    part.noteFont = part.font;
    part.noteFont.size = std::max(6, part.font.size * 4 / 5);
    part.noteText = Place(cr, part.note, x0, part.vertical ? top + bh + 1.4 * em : top + bh + 2.4 * em, false,
                          part.noteFont, ui);
    if (!part.note.empty()) Grow(all, part.noteText.box);
    if (!part.title.empty()) Grow(all, part.titleText.box);
    part.footprint = all;
    part.placed = true;
}

void LayOutLegends(SceneParts& out, int width, int height, double ui, const std::vector<Box>& keepClear,
                   cairo_t* cr) {
    std::vector<Box> taken = keepClear;
    std::vector<LegendPart*> own;
    for (DisplayParts& display : out.displayParts)
        for (Part& part : display.parts)
            if (auto* legend = std::get_if<LegendPart>(&part)) {
                if (legend->legend) {
                    LayOutLegend(*legend, legend->legend->GetPosition(), legend->legend->GetDirection(), width,
                                 height, ui, cr);
                    if (legend->placed) taken.push_back(legend->footprint);
                } else {
                    own.push_back(legend);
                }
            }
    const Box window{0, 0, double(width), double(height)};
    for (LegendPart* legend : own) {
        bool clear = false;
        for (const auto& place : kFaultLegendPlaces) {
            LayOutLegend(*legend, place, 0, width, height, ui, cr);
            if (!legend->placed) continue;
            // Long values at the window's right edge move it left.
            const double over = legend->footprint.right - (width - 2.0);
            if (over > 0) Shift(*legend, -over);
            clear = std::none_of(taken.begin(), taken.end(), [&](const Box& b) { return b.Overlaps(legend->footprint); }) &&
                    legend->footprint.left >= window.left && legend->footprint.top >= window.top &&
                    legend->footprint.bottom <= window.bottom;
            if (clear) break;
        }
        if (!clear) {
            // Nowhere clear: the first place, as the others would be no better.
            LayOutLegend(*legend, kFaultLegendPlaces[0], 0, width, height, ui, cr);
            const double over = legend->footprint.right - (width - 2.0);
            if (legend->placed && over > 0) Shift(*legend, -over);
        }
        if (legend->placed) taken.push_back(legend->footprint);
    }
}

}  // namespace sceneparts
