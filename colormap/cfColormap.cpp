#include "colormap.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "Loger.h"
#include "TextOut.h"

namespace {

// Bytes of the name that the text form carries.
const size_t nTextNameBytes = 20;
// Characters of one control point in the text: position and eight bytes.
const int nPointChars = 24;
const int nCountChars = 2;
const int nMaxTextPoints = 0xFF;

// The runs of characters between ";" separators, empty runs dropped.
std::vector<CString> SplitPieces(const CString& text) {
    std::vector<CString> pieces;
    const std::string& s = text.str();
    size_t start = 0;
    while (start <= s.size()) {
        size_t end = s.find(';', start);
        if (end == std::string::npos) end = s.size();
        if (end > start) pieces.emplace_back(s.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// Decimal integer as the C library scans it (leading blanks, sign, digits
// up to the first other character); false when nothing scans or the number
// does not fit an int.
bool ScanInt(const char* text, int& value) {
    char* end = nullptr;
    errno = 0;
    long result = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || result < INT_MIN || result > INT_MAX) return false;
    value = static_cast<int>(result);
    return true;
}

// Float as the C library scans it; false when nothing scans or the number
// overflows a float.
bool ScanFloat(const char* text, float& value) {
    char* end = nullptr;
    errno = 0;
    float result = std::strtof(text, &end);
    if (end == text || (errno == ERANGE && std::isinf(result))) return false;
    value = result;
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Two hexadecimal digits at offset; anything else (blanks, signs, "0x")
// is not a byte of the text form.
bool ScanHexPair(const std::string& text, size_t offset, int& value) {
    int high = HexDigit(text[offset]), low = HexDigit(text[offset + 1]);
    if (high < 0 || low < 0) return false;
    value = high * 16 + low;
    return true;
}

// "%8.6f" of a position, or empty when it does not take exactly eight
// characters. A tiny negative that rounds to "-0.000000" is written as
// "0.000000", which reads back within the six decimals the text keeps.
CString PositionText(float position) {
    if (!std::isfinite(position)) return CString();
    CString text = FormatString("%8.6f", static_cast<double>(position));
    if (text == "-0.000000") text = "0.000000";
    return text.GetLength() == 8 ? text : CString();
}

// The field holds 20 bytes of the code page (GB2312): a UTF-8 name is cut
// where its GB2312 form would be, between characters. Other bytes are
// taken as the code page's already.
CString NameField(const CString& name) {
    if (AfxIsUtf8(name.str())) return CString(AfxCodePagePrefix(name.str(), nTextNameBytes));
    // GB2312 bytes: a byte from 0x80 on leads a character of two.
    const std::string& bytes = name.str();
    size_t cut = 0;
    while (cut < bytes.size()) {
        const size_t width = static_cast<unsigned char>(bytes[cut]) >= 0x80 && cut + 1 < bytes.size() ? 2 : 1;
        if (cut + width > nTextNameBytes) break;
        cut += width;
    }
    return CString(bytes.substr(0, cut));
}

// Why the palette's text would not read back as the palette, or empty.
CString TextLimitProblem(const CString& nameField, const CArray<CONTROLPOINT>& points) {
    if (nameField.IsEmpty()) return CString(AfxTr("调色板名称为空，不能写成文本"));
    if (nameField.Find(';') >= 0)
        return FormatString(AfxTr("调色板名称 %s 含有分号，不能写成文本"), nameField.GetString());
    if (points.GetSize() > nMaxTextPoints)
        return FormatString(AfxTr("调色板 %s 有 %d 个控制点，文本最多能写 %d 个"), nameField.GetString(), points.GetSize(),
                            nMaxTextPoints);
    for (int i = 0; i < points.GetSize(); ++i)
        if (PositionText(points[i].fPosition).IsEmpty())
            return FormatString(AfxTr("调色板 %s 的控制点 %d 位置 %g 不在0到9.999999之间，不能写成文本"),
                                nameField.GetString(), i, static_cast<double>(points[i].fPosition));
    return CString();
}

}  // namespace

cfColormap::cfColormap() = default;

cfColormap::cfColormap(const COLORPALETTE& palette) { m_Palette = palette; }

cfColormap::cfColormap(const cfColormap& other) = default;
cfColormap& cfColormap::operator=(const cfColormap& other) = default;
cfColormap::~cfColormap() = default;

CString cfColormap::ToString() {
    CString name = NameField(m_Palette.GetPaletteName());
    CString problem = TextLimitProblem(name, m_Palette.GetControlPoints());
    if (!problem.IsEmpty()) {
        AfxGetLoger()->Message(problem, CLoger::Error);
        return CString();
    }
    return FormatString("%s;%1d;%1d;%s;%d;%8.6f;%8.6f", name.GetString(), m_Palette.GetColorMode(),
                        m_Palette.IsDescret() ? 1 : 0, ControlPointToString(m_Palette.GetControlPoints()).GetString(),
                        m_Palette.GetDecimals(), static_cast<double>(m_Palette.GetNormalDataLeft()),
                        static_cast<double>(m_Palette.GetNormalDataRight()));
}

CString cfColormap::ControlPointToString(const CArray<CONTROLPOINT>& points) {
    CString text = FormatString("%02X", points.GetSize());
    for (const CONTROLPOINT& point : points) {
        text += PositionText(point.fPosition);
        for (unsigned char byte : point.byColor) text += FormatString("%02X", byte);
    }
    return text;
}

bool cfColormap::FromString(const CString& text) {
    try {
        std::vector<CString> pieces = SplitPieces(text);
        if (pieces.size() < 7) return false;

        // Read into a copy, so that a refused text leaves the palette as it was.
        COLORPALETTE palette(m_Palette);
        palette.SetPaletteName(NameField(pieces[0]));
        if (!ControlPointFromString(pieces[3], palette.GetControlPoints())) return false;

        int number = 0;
        if (ScanInt(pieces[4], number)) palette.SetDecimails(number);
        if (ScanInt(pieces[1], number)) palette.SetColorMode(number);
        if (ScanInt(pieces[2], number)) palette.EnableDescret(number != 0);
        float value = 0.0f;
        if (ScanFloat(pieces[5], value)) palette.SetNormalDataLeft(value);
        if (ScanFloat(pieces[6], value)) palette.SetNormalDataRight(value);

        palette.InterpolateColor();
        m_Palette = palette;
        return true;
    } catch (...) {
        return false;
    }
}

bool cfColormap::ControlPointFromString(const CString& text, CArray<CONTROLPOINT>& points) {
    points.RemoveAll();
    const std::string& s = text.str();
    // The field is the count and whole points only; a cut-off point means a
    // damaged text.
    if (s.size() < size_t(nCountChars) || (s.size() - nCountChars) % nPointChars != 0) return false;
    int count = 0;
    if (!ScanHexPair(s, 0, count)) return false;
    int present = static_cast<int>((s.size() - nCountChars) / nPointChars);
    if (present > count) return false;

    points.SetSize(count);
    for (int i = 0; i < present; ++i) {
        size_t at = nCountChars + size_t(nPointChars) * i;
        CONTROLPOINT point;
        // A position that does not scan stays 0.
        ScanFloat(s.substr(at, 8).c_str(), point.fPosition);
        for (int j = 0; j < 8; ++j) {
            int byte = 0;
            if (!ScanHexPair(s, at + 8 + 2 * j, byte)) return false;
            point.byColor[j] = static_cast<unsigned char>(byte);
        }
        points[i] = point;
    }
    return true;
}
