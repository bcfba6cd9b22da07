#include "colormap.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct Rgba {
    double r, g, b, a;  // 0 .. 255
};

Rgba LowSide(const CONTROLPOINT& p) { return {double(p.byColor[0]), double(p.byColor[1]), double(p.byColor[2]), double(p.byColor[3])}; }
Rgba HighSide(const CONTROLPOINT& p) { return {double(p.byColor[4]), double(p.byColor[5]), double(p.byColor[6]), double(p.byColor[7])}; }

unsigned char ToByte(double value) {
    return static_cast<unsigned char>(std::lround(std::min(255.0, std::max(0.0, value))));
}

PALETTECOLOR ToColor(const Rgba& c) {
    PALETTECOLOR out;
    out.r = ToByte(c.r);
    out.g = ToByte(c.g);
    out.b = ToByte(c.b);
    out.a = ToByte(c.a);
    return out;
}

double Mix(double a, double b, double f) { return a + (b - a) * f; }

struct Hsv {
    double h, s, v;  // h in degrees 0 .. 360, s and v 0 .. 1
};

Hsv ToHsv(const Rgba& c) {
    double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    double max = std::max({r, g, b}), min = std::min({r, g, b});
    double delta = max - min;
    Hsv out{0.0, max > 0.0 ? delta / max : 0.0, max};
    if (delta > 0.0) {
        if (max == r)
            out.h = 60.0 * std::fmod((g - b) / delta + 6.0, 6.0);
        else if (max == g)
            out.h = 60.0 * ((b - r) / delta + 2.0);
        else
            out.h = 60.0 * ((r - g) / delta + 4.0);
    }
    return out;
}

Rgba FromHsv(const Hsv& c, double alpha) {
    double h = std::fmod(c.h, 360.0);
    if (h < 0.0) h += 360.0;
    double sector = h / 60.0;
    double chroma = c.v * c.s;
    double x = chroma * (1.0 - std::fabs(std::fmod(sector, 2.0) - 1.0));
    double r = 0, g = 0, b = 0;
    switch (std::min(5, static_cast<int>(sector))) {
        case 0: r = chroma, g = x; break;
        case 1: r = x, g = chroma; break;
        case 2: g = chroma, b = x; break;
        case 3: g = x, b = chroma; break;
        case 4: r = x, b = chroma; break;
        default: r = chroma, b = x; break;
    }
    double m = c.v - chroma;
    return {(r + m) * 255.0, (g + m) * 255.0, (b + m) * 255.0, alpha};
}

// Blend from a (f = 0) to b (f = 1). The ends are returned as they are, so
// a colour at a control point is exactly that point's bytes.
PALETTECOLOR Blend(const Rgba& a, const Rgba& b, double f, bool hsv) {
    if (f <= 0.0) return ToColor(a);
    if (f >= 1.0) return ToColor(b);
    if (!hsv) return ToColor({Mix(a.r, b.r, f), Mix(a.g, b.g, f), Mix(a.b, b.b, f), Mix(a.a, b.a, f)});
    Hsv ha = ToHsv(a), hb = ToHsv(b);
    // A grey has no hue of its own; it takes the other end's.
    if (ha.s == 0.0) ha.h = hb.h;
    if (hb.s == 0.0) hb.h = ha.h;
    double dh = hb.h - ha.h;  // the shorter way round the hue circle
    if (dh > 180.0) dh -= 360.0;
    if (dh < -180.0) dh += 360.0;
    Hsv mixed{ha.h + dh * f, Mix(ha.s, hb.s, f), Mix(ha.v, hb.v, f)};
    return ToColor(FromHsv(mixed, Mix(a.a, b.a, f)));
}

// Colour at t for points sorted by position. Below the first point the
// colour is that point's low side, above the last the last point's high
// side; between two points it runs from the high side of the lower one to
// the low side of the upper one (stepped at the middle when discrete).
PALETTECOLOR ColorAt(const std::vector<CONTROLPOINT>& points, double t, bool discrete, bool hsv) {
    size_t n = points.size();
    if (n == 0) return PALETTECOLOR();
    if (t < points.front().fPosition) return ToColor(LowSide(points.front()));
    if (t > points.back().fPosition) return ToColor(HighSide(points.back()));
    if (n == 1) return ToColor(t <= points[0].fPosition ? LowSide(points[0]) : HighSide(points[0]));

    auto upper = std::upper_bound(points.begin(), points.end(), t,
                                  [](double value, const CONTROLPOINT& p) { return value < p.fPosition; });
    size_t i = static_cast<size_t>(upper - points.begin()) - 1;
    if (i == n - 1) i = n - 2;  // exactly on the last point: its low side
    double from = points[i].fPosition, to = points[i + 1].fPosition;
    double f = to > from ? (t - from) / (to - from) : 1.0;
    if (discrete) return ToColor(f < 0.5 ? HighSide(points[i]) : LowSide(points[i + 1]));
    return Blend(HighSide(points[i]), LowSide(points[i + 1]), f, hsv);
}

}  // namespace

COLORPALETTE::COLORPALETTE()
    : m_nColorMode(ColorModeHSV),
      m_bDescret(false),
      m_fNormalDataLeft(0.0f),
      m_fNormalDataRight(1.0f),
      m_bLogarithmic(false),
      m_nDecimals(2),
      m_fDefaultMin(0.0f),
      m_fDefaultMax(1.0f) {
    SetPaletteName("Rainbow");
    const float positions[3] = {0.0f, 0.5f, 1.0f};
    const unsigned char rgb[3][3] = {{0x00, 0x00, 0xFF}, {0x00, 0xFF, 0x00}, {0xFF, 0x00, 0x00}};
    for (int i = 0; i < 3; ++i) {
        CONTROLPOINT point;
        point.fPosition = positions[i];
        for (int side = 0; side < 2; ++side) {
            std::copy(rgb[i], rgb[i] + 3, point.byColor + 4 * side);
            point.byColor[4 * side + 3] = 0xFF;
        }
        m_ControlPoints.Add(point);
    }
    InterpolateColor();
}

COLORPALETTE::COLORPALETTE(const COLORPALETTE& other) = default;
COLORPALETTE::~COLORPALETTE() = default;
COLORPALETTE& COLORPALETTE::operator=(const COLORPALETTE& other) = default;

void COLORPALETTE::InterpolateColor() {
    // Points without a finite position have no place on the scale and are
    // left out; the rest are taken in position order (stable for ties).
    std::vector<CONTROLPOINT> points;
    points.reserve(static_cast<size_t>(m_ControlPoints.GetSize()));
    for (const CONTROLPOINT& p : m_ControlPoints)
        if (std::isfinite(p.fPosition)) points.push_back(p);
    std::stable_sort(points.begin(), points.end(),
                     [](const CONTROLPOINT& a, const CONTROLPOINT& b) { return a.fPosition < b.fPosition; });

    const bool hsv = m_nColorMode == ColorModeHSV;
    for (int k = 0; k < nColorTableSize; ++k)
        m_Colors[k] = ColorAt(points, k / double(nColorTableSize - 1), m_bDescret, hsv);
}

PALETTECOLOR COLORPALETTE::GetColor(float fNormal) const {
    if (!(fNormal > 0.0f)) return m_Colors[0];
    if (fNormal >= 1.0f) return m_Colors[nColorTableSize - 1];
    return m_Colors[std::lround(fNormal * double(nColorTableSize - 1))];
}
