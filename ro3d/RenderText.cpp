// Texts of the renderer: fonts of the engine's font settings, aligned text
// with underline and drop shadow, value labels and axis ticks.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "FontSet.h"
#include "RenderScene.h"
#include "TextOut.h"

namespace render {

namespace {

// Points at 96 dots per inch, grown with the picture.
double PixelSize(const FontState& font, double uiScale) {
    // A size of zero or less means 12 points and larger ones stop at 400. At scale 1, 12 points
    // come to 16 pixels.
    const int points = font.size > 0 ? std::min(font.size, 400) : 12;
    return points * 96.0 / 72.0 * uiScale;
}

// Faces with Chinese glyphs, tried in this order for text that the font of
// a setting cannot show (Cairo's simple text takes every glyph from one face).
const char* const kFallbackFamilies[] = {"WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "Noto Sans CJK SC",
                                         "Noto Sans SC",        "Source Han Sans SC", "Droid Sans Fallback",
                                         "AR PL UMing CN",      "AR PL UKai CN"};

// The cast matters where char is signed: a byte such as 0xE4 would be negative there and pass for
// ASCII. Empty text counts as ASCII.
bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Characters of the text that the current face has no glyph for.
int MissingGlyphs(cairo_t* cr, const std::string& text) {
    // Given a null pointer, Cairo allocates the glyph array itself, which is why it is freed
    // below. A failed conversion returns INT_MAX so that the face loses against one that could be
    // checked. Glyph index 0 is the font's "missing" glyph.
    cairo_glyph_t* glyphs = nullptr;
    int count = 0;
    if (cairo_scaled_font_text_to_glyphs(cairo_get_scaled_font(cr), 0, 0, text.c_str(), static_cast<int>(text.size()),
                                         &glyphs, &count, nullptr, nullptr, nullptr) != CAIRO_STATUS_SUCCESS)
        return INT_MAX;
    int missing = 0;
    for (int g = 0; g < count; ++g) missing += glyphs[g].index == 0;
    cairo_glyph_free(glyphs);
    return missing;
}

}  // namespace

// MeasureText and DrawText both convert here, so the bytes measured are the bytes drawn.
std::string ValidUtf8(const std::string& text) { return AfxTextToUtf8(text); }

// Leaves the chosen face and size set on the context; callers wrap it in cairo_save and
// cairo_restore. The text must already be valid UTF-8, because the glyph check hands it to Cairo.
void SelectFont(cairo_t* cr, const FontState& font, double uiScale, const std::string& text) {
    // Style is a set of bits: 1 is bold, 2 is italic, 3 is both.
    const cairo_font_slant_t slant = (font.style & 2) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL;
    const cairo_font_weight_t weight = (font.style & 1) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL;
    const double size = PixelSize(font, uiScale);
    auto select = [&](const char* family) {
        cairo_select_font_face(cr, family, slant, weight);
        cairo_set_font_size(cr, size);
    };
    const std::string family = font.name.IsEmpty() ? std::string("Sans") : font.name.str();
    select(family.c_str());
    // ASCII text keeps the setting's font without a glyph check, which spares the common labels
    // the search.
    if (IsAscii(text)) return;
    // The setting's font while it has every glyph, else the face that
    // lacks the fewest.
    int fewest = MissingGlyphs(cr, text);
    // Points into `family` or the static table, both of which outlive the last select.
    const char* best = family.c_str();
    for (const char* fallback : kFallbackFamilies) {
        // Stops at the first complete face. Because only a strictly smaller count wins, a tie
        // keeps the earlier face: with 4 missing in the setting's font, then 2 and 2, the first
        // fallback stays.
        if (fewest == 0) break;
        select(fallback);
        const int missing = MissingGlyphs(cr, text);
        if (missing < fewest) fewest = missing, best = fallback;
    }
    // The loop leaves the last face it tried selected, so the winner has to be selected again.
    select(best);
}

double TextWidth(cairo_t* cr, const std::string& text) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The advance, unlike the width of the ink, counts leading and trailing spaces.
    return extents.x_advance;
}

TextBox MeasureText(cairo_t* cr, const std::string& rawText, double x, double y, int align, const FontState& font,
                    double uiScale) {
    // These steps mirror DrawText, so the box fits what is drawn there; change both together. The
    // y given is the baseline, and the drop shadow's offset is not included in the box.
    const std::string text = ValidUtf8(rawText);
    cairo_save(cr);
    SelectFont(cr, font, uiScale, text);
    const double width = TextWidth(cr, text);
    cairo_font_extents_t extents;
    cairo_font_extents(cr, &extents);
    cairo_restore(cr);
    TextBox box;
    // Align 1 centres the text on x, 2 ends it at x, and other values start it there.
    box.left = align == 1 ? x - 0.5 * width : align == 2 ? x - width : x;
    box.right = box.left + width;
    // Ascent and descent belong to the font, not to the letters, so texts in one face and size get
    // boxes of equal height.
    box.top = y - extents.ascent;
    box.bottom = y + extents.descent;
    return box;
}

void DrawText(cairo_t* cr, const std::string& rawText, double x, double y, int align, const FontState& font,
              const Rgb& color, double uiScale) {
    if (rawText.empty() || !std::isfinite(x) || !std::isfinite(y)) return;
    // Cairo stops drawing altogether after text that is not UTF-8.
    const std::string text = ValidUtf8(rawText);
    cairo_save(cr);
    SelectFont(cr, font, uiScale, text);
    const double width = TextWidth(cr, text);
    const double left = align == 1 ? x - 0.5 * width : align == 2 ? x - width : x;
    const double size = PixelSize(font, uiScale);
    // Paints text and underline in the context's current colour, moved by the given offset, so one
    // routine serves both the shadow and the text.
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
        // The shadow goes first, so that the text is painted over it.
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
    // With decimals held to 0..6 and fixed notation kept for values below 1e9, the text fits
    // easily into the buffer.
    decimals = std::min(6, std::max(0, decimals));
    char text[64];
    if (!std::isfinite(value)) return "-";
    // Large values switch to exponent form with at least one decimal: 1234567890 with 2 decimals
    // gives "1.23e+09".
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
    // A range that is not finite or a count below 1 gives no ticks. A reversed range is swapped,
    // and one of no width gives a single tick at its value.
    if (!std::isfinite(low) || !std::isfinite(high) || count < 1) return ticks;
    if (high < low) std::swap(low, high);
    const double span = high - low;
    if (span <= 0) {
        ticks.push_back(low);
        return ticks;
    }
    const double raw = span / count;
    // The largest power of ten not above the raw step, so one of the multiples below reaches it.
    // For 0 to 87 with count 5, raw is 17.4, magnitude 10 and step 20, which gives ticks at 0, 20,
    // 40, 60 and 80.
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (m * magnitude >= raw) {
            step = m * magnitude;
            break;
        }
    // Starts at the first multiple of the step inside the range. The small allowance keeps a last
    // tick that repeated adding has pushed just past the end, and near-zero leftovers become a
    // true 0.
    for (double t = std::ceil(low / step) * step; t <= high + 1e-9 * span; t += step)
        ticks.push_back(std::fabs(t) < 1e-12 * span ? 0.0 : t);
    return ticks;
}

}  // namespace render
