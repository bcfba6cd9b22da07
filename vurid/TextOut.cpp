#include "TextOut.h"

#include <iconv.h>

#include <cstdint>
#include <mutex>

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// Length of the valid UTF-8 character at `p` (at most `left` bytes), 0 when
// there is none.
size_t Utf8Length(const unsigned char* p, size_t left) {
    const unsigned char c = p[0];
    size_t length;
    uint32_t code;
    if (c < 0x80) return 1;
    // Leads C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) length = 2, code = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) length = 3, code = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) length = 4, code = c & 0x07;
    else return 0;
    if (length > left) return 0;
    for (size_t n = 1; n < length; ++n) {
        if ((p[n] & 0xC0) != 0x80) return 0;
        // Each trailing byte adds six bits: E4 B8 AD goes from 4 to 0x138 to 0x4E2D.
        code = code << 6 | (p[n] & 0x3F);
    }
    // Refuses overlong forms, surrogates and codes past 10FFFF; E0 80 80, for one, decodes to 0,
    // below 0x800.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

// Decoding as UTF-8, invalid bytes replaced; `bad` counts them.
std::string FromUtf8(const std::string& text, size_t& bad) {
    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    bad = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t length = Utf8Length(bytes + at, text.size() - at);
        if (length == 0) {
            out += kReplacement;
            ++bad;
            ++at;
        } else {
            out.append(text, at, length);
            at += length;
        }
    }
    return out;
}

// One GB2312 (EUC-CN) character of two bytes as UTF-8; empty when the pair
// is no character. The converter is the C library's, opened once.
std::string Gb2312Pair(unsigned char lead, unsigned char trail) {
    static std::mutex mutex;
    static iconv_t converter = iconv_open("UTF-8", "GB2312");
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::string();
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[8];
    char* inPointer = in;
    char* outPointer = out;
    size_t inLeft = 2, outLeft = sizeof out;
    std::lock_guard<std::mutex> lock(mutex);
    // Returns the shared descriptor to its initial state, so that an earlier failed pair cannot
    // affect this one.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    if (iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return std::string();
    return std::string(out, outPointer);
}

// Decoding as GB2312: ASCII as it is, a lead byte A1-F7 with a trail byte
// A1-FE as its character, every other byte replaced; `bad` counts them.
std::string FromGb2312(const std::string& text, size_t& bad) {
    std::string out;
    out.reserve(text.size() * 3 / 2);
    bad = 0;
    for (size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++at;
            continue;
        }
        if (at + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[at + 1]);
            if (c >= 0xA1 && c <= 0xF7 && trail >= 0xA1 && trail <= 0xFE) {
                const std::string character = Gb2312Pair(c, trail);
                if (!character.empty()) {
                    out += character;
                    at += 2;
                    continue;
                }
            }
        }
        out += kReplacement;
        ++bad;
        // Steps over one byte only, so the byte after a bad lead is tried again as a lead or as
        // ASCII.
        ++at;
    }
    return out;
}

}  // namespace

bool AfxIsUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t at = 0; at < text.size();) {
        if (bytes[at] < 0x80) {  // ASCII, most of any text here
            ++at;
            continue;
        }
        const size_t length = Utf8Length(bytes + at, text.size() - at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string AfxTextToUtf8(const std::string& text) {
    if (AfxIsUtf8(text)) return text;
    size_t badUtf8 = 0, badGb2312 = 0;
    std::string asUtf8 = FromUtf8(text, badUtf8);
    std::string asGb2312 = FromGb2312(text, badGb2312);
    // A tie goes to UTF-8. The bytes D6 D0 count two bad as UTF-8 and none as GB2312, so GB2312
    // wins; with no converter, every byte from 80 up is bad as GB2312 and UTF-8 is kept.
    return badGb2312 < badUtf8 ? asGb2312 : asUtf8;
}

std::string AfxCodePagePrefix(const std::string& text, size_t bytes) {
    const std::string utf8 = AfxTextToUtf8(text);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t used = 0, at = 0;
    while (at < utf8.size()) {
        const size_t length = Utf8Length(p + at, utf8.size() - at);
        // A non-ASCII character counts as two bytes, whatever its length in UTF-8.
        const size_t width = length == 1 ? 1 : 2;
        // A character that would overrun is dropped whole: with a limit of 2, a letter followed by
        // a Chinese character gives only the letter, since 1 + 2 exceeds 2.
        if (used + width > bytes) break;
        used += width;
        at += length;
    }
    return utf8.substr(0, at);
}

size_t AfxCodePageLength(const std::string& text) {
    const std::string utf8 = AfxTextToUtf8(text);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t used = 0;
    for (size_t at = 0; at < utf8.size();) {
        const size_t length = Utf8Length(p + at, utf8.size() - at);
        used += length == 1 ? 1 : 2;
        at += length;
    }
    return used;
}
