// Texts of the renderer: fonts of the engine's font settings, aligned text
// with underline and drop shadow, value labels and axis ticks.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "FontSet.h"
#include "RenderScene.h"

namespace render {

namespace {

// Points at 96 dots per inch, grown with the picture.
double PixelSize(const FontState& font, double uiScale) {
    const int points = font.size > 0 ? std::min(font.size, 400) : 12;
    return points * 96.0 / 72.0 * uiScale;
}

}  // namespace

void SelectFont(cairo_t* cr, const FontState& font, double uiScale) {
    const std::string family = font.name.IsEmpty() ? std::string("Sans") : font.name.str();
    cairo_select_font_face(cr, family.c_str(), (font.style & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (font.style & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, PixelSize(font, uiScale));
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

void DrawText(cairo_t* cr, const std::string& text, double x, double y, int align, const FontState& font,
              const Rgb& color, double uiScale) {
    if (text.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    cairo_save(cr);
    SelectFont(cr, font, uiScale);
    const double width = TextWidth(cr, text);
    const double left = align == 1 ? x - 0.5 * width : align == 2 ? x - width : x;
    const double size = PixelSize(font, uiScale);
    auto draw = [&](double dx, double dy) {
        cairo_move_to(cr, left + dx, y + dy);
        cairo_show_text(cr, text.c_str());
        if (font.underLine) {
            const double thickness = std::max(1.0, size / 14.0);
            cairo_rectangle(cr, left + dx, y + dy + 0.12 * size, width, thickness);
            cairo_fill(cr);
        }
    };
    if (font.dropShadow) {
        const double offset = std::max(1.0, size / 12.0);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
        draw(offset, offset);
    }
    cairo_set_source_rgb(cr, color.r, color.g, color.b);
    draw(0, 0);
    // No current point is left for the next path to join.
    cairo_new_path(cr);
    cairo_restore(cr);
}

std::string FormatValue(double value, int decimals) {
    decimals = std::min(6, std::max(0, decimals));
    char text[64];
    if (!std::isfinite(value)) return "-";
    if (std::fabs(value) >= 1e9) {
        std::snprintf(text, sizeof text, "%.*e", std::max(1, decimals), value);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        // No "-0.00".
        if (std::string(text).find_first_not_of("-0.") == std::string::npos && text[0] == '-')
            return std::string(text + 1);
    }
    return text;
}

std::vector<double> NiceTicks(double low, double high, int count) {
    std::vector<double> ticks;
    if (!std::isfinite(low) || !std::isfinite(high) || count < 1) return ticks;
    if (high < low) std::swap(low, high);
    const double span = high - low;
    if (span <= 0) {
        ticks.push_back(low);
        return ticks;
    }
    const double raw = span / count;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    for (double t = std::ceil(low / step) * step; t <= high + 1e-9 * span; t += step)
        ticks.push_back(std::fabs(t) < 1e-12 * span ? 0.0 : t);
    return ticks;
}

}  // namespace render
