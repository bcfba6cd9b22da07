// Colour palettes shared by the palette module, the viewer engine and the
// command layer: COLORPALETTE (control points, colour table, data range) and
// cfColormap, its one-line text form for property pairs and command files.
// docs/palette.md describes the colour bytes, the colour modes and the text.
#pragma once

#include <algorithm>
#include <cstring>
#include <limits>

#include "afxstr.h"
#include "afxtempl.h"

// One control point: its place on the normalised scale and eight colour
// bytes. b0..b3 are the red, green, blue and alpha of the colour on the low
// side of the point, b4..b7 those on its high side; equal halves give a
// continuous palette, different halves a sharp edge at the point.
struct CONTROLPOINT {
    float fPosition = 0.0f;
    unsigned char byColor[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    bool operator==(const CONTROLPOINT& other) const {
        return fPosition == other.fPosition && std::memcmp(byColor, other.byColor, sizeof byColor) == 0;
    }
    bool operator!=(const CONTROLPOINT& other) const { return !(*this == other); }
};

// One entry of a palette's colour table.
struct PALETTECOLOR {
    unsigned char r = 0, g = 0, b = 0, a = 0;

    bool operator==(const PALETTECOLOR& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const PALETTECOLOR& o) const { return !(*this == o); }
};

struct COLORPALETTE {
public:
    // Colour modes: how InterpolateColor blends between control points.
    // Other values are kept as they are and blend like ColorModeRGB.
    enum { ColorModeRGB = 0, ColorModeHSV = 1 };
    // Entries of the colour table; entry k holds the colour at k / 255.
    enum { nColorTableSize = 256 };
    // Bytes of the name buffer, the terminating NUL included.
    enum { nNameBufferSize = 32 };

    // "Rainbow": blue, green and red at 0, 0.5 and 1, blended in HSV.
    COLORPALETTE();
    COLORPALETTE(const COLORPALETTE& other);
    virtual ~COLORPALETTE();
    COLORPALETTE& operator=(const COLORPALETTE& other);

    // Recomputes the colour table from the control points, the colour mode
    // and the discrete flag.
    void InterpolateColor();

    // Colour of a normalised value, from the table; values below 0 (and
    // NaN) take the colour at 0, values above 1 the colour at 1.
    PALETTECOLOR GetColor(float fNormal) const;
    const PALETTECOLOR* GetColorTable() const { return m_Colors; }

    CString GetPaletteName() const { return CString(m_szPaletteName, static_cast<int>(NameLength())); }
    // Copies at most 31 bytes of the name; a longer name is cut before the
    // UTF-8 character that would not fit whole.
    void SetPaletteName(const CString& name) {
        const char* text = name.GetString();
        size_t length = CutAtCharBoundary(text, std::strlen(text), nNameBufferSize - 1);
        std::memset(m_szPaletteName, 0, sizeof m_szPaletteName);
        std::memcpy(m_szPaletteName, text, length);
    }

    int GetColorMode() const { return m_nColorMode; }
    void SetColorMode(int mode) { m_nColorMode = mode; }
    bool IsDescret() const { return m_bDescret; }
    void EnableDescret(bool enable) { m_bDescret = enable; }
    int IsLogarithmic() const { return m_bLogarithmic ? 1 : 0; }
    void EnableLogarithmic(bool enable) { m_bLogarithmic = enable; }

    // Changing the points leaves the colour table as it was until the next
    // InterpolateColor.
    CArray<CONTROLPOINT>& GetControlPoints() { return m_ControlPoints; }
    const CArray<CONTROLPOINT>& GetControlPoints() const { return m_ControlPoints; }

    float GetNormalDataLeft() const { return m_fNormalDataLeft; }
    void SetNormalDataLeft(float value) { m_fNormalDataLeft = value; }
    float GetNormalDataRight() const { return m_fNormalDataRight; }
    void SetNormalDataRight(float value) { m_fNormalDataRight = value; }

    void SetDefaultMaxMin(float fMin, float fMax) {
        m_fDefaultMin = fMin;
        m_fDefaultMax = fMax;
    }
    float GetDefaultMin() const { return m_fDefaultMin; }
    float GetDefaultMax() const { return m_fDefaultMax; }

    // Clamped unless the normalised range is exactly 0 to 1 (NaN clamps).
    bool IsClamp() const { return !(m_fNormalDataLeft == 0.0f && m_fNormalDataRight == 1.0f); }
    float GetDataMin() const {
        return IsClamp() ? FromNormal(m_fDefaultMin, m_fDefaultMax, m_fNormalDataLeft) : m_fDefaultMin;
    }
    float GetDataMax() const {
        return IsClamp() ? FromNormal(m_fDefaultMin, m_fDefaultMax, m_fNormalDataRight) : m_fDefaultMax;
    }

    int GetDecimals() const { return m_nDecimals; }
    void SetDecimails(int decimals) { m_nDecimals = decimals; }

    // Equal bounds have no normalised scale; the value then maps to 0.
    static float ToNormal(float fDataRangeMin, float fDataRangeMax, float value) {
        if (fDataRangeMin == fDataRangeMax) return 0.0f;
        double min = fDataRangeMin, max = fDataRangeMax;
        return NarrowToFloat((value - min) / (max - min));
    }
    static float FromNormal(float fMin, float fMax, float fNormal) {
        double min = fMin, max = fMax;
        return NarrowToFloat(min + (max - min) * fNormal);
    }

    // Length of a prefix of text (length bytes) of at most limit bytes that
    // does not end inside a UTF-8 character. Bytes that are not UTF-8 are
    // cut at the limit.
    static size_t CutAtCharBoundary(const char* text, size_t length, size_t limit) {
        if (length <= limit) return length;
        size_t cut = limit;
        // A character has at most three continuation bytes after its lead.
        for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); ++back) --cut;
        return IsContinuationByte(text[cut]) ? limit : cut;
    }

private:
    static bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    // A double beyond the float range becomes an infinity rather than an
    // undefined conversion.
    static float NarrowToFloat(double value) {
        const double maxFloat = std::numeric_limits<float>::max();
        if (value > maxFloat) return std::numeric_limits<float>::infinity();
        if (value < -maxFloat) return -std::numeric_limits<float>::infinity();
        return static_cast<float>(value);
    }
    size_t NameLength() const {
        return static_cast<size_t>(std::find(m_szPaletteName, m_szPaletteName + nNameBufferSize, '\0') - m_szPaletteName);
    }

    char m_szPaletteName[nNameBufferSize];
    int m_nColorMode;
    bool m_bDescret;
    CArray<CONTROLPOINT> m_ControlPoints;
    PALETTECOLOR m_Colors[nColorTableSize];
    float m_fNormalDataLeft;
    float m_fNormalDataRight;
    bool m_bLogarithmic;
    int m_nDecimals;
    float m_fDefaultMin;
    float m_fDefaultMax;
};

// A palette with its one-line text form, the value of the pair
// "Colorpalette":
//   name;colour mode;discrete;control points;decimals;left;right
class cfColormap {
public:
    cfColormap();
    cfColormap(const COLORPALETTE& palette);
    cfColormap(const cfColormap& other);
    cfColormap& operator=(const cfColormap& other);
    ~cfColormap();

    COLORPALETTE& GetColorPalette() { return m_Palette; }

    // The text form. A palette the text cannot carry unchanged (no name or
    // a name with ";" in its first 20 bytes, more than 255 control points, a
    // position outside 0 .. 9.999999) is refused: the result is empty and
    // the reason goes to the host's logger.
    CString ToString();
    // Sets the palette from a text form and recomputes its colours; on
    // false the palette is left exactly as it was.
    bool FromString(const CString& text);

private:
    CString ControlPointToString(const CArray<CONTROLPOINT>& points);
    bool ControlPointFromString(const CString& text, CArray<CONTROLPOINT>& points);

    COLORPALETTE m_Palette;
};
