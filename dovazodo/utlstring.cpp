#include "utlstring.h"

#include <cctype>
#include <charconv>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <boost/lexical_cast.hpp>

namespace utl {

CStringArray SplitArrayText(const CString& text) {
    CStringArray pieces;
    ForEachArrayElement(text.str(), [&](const char* begin, size_t length) {
        pieces.Add(CString(begin, static_cast<int>(length)));
    });
    return pieces;
}

CString FormatInt(int value) { return FormatString("%d", value); }
CString FormatFloat(float value) { return FormatString("%f", static_cast<double>(value)); }
CString FormatBool(bool value) { return value ? CString("true") : CString("false"); }

namespace {
bool HasOnly(const char* text, size_t length, const char* allowed) {
    for (size_t i = 0; i < length; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i])) && !std::strchr(allowed, text[i])) return false;
    return true;
}
}  // namespace

// A whole number that from_chars reads is the one lexical_cast reads (both
// round correctly), at a small part of its cost: playback decodes every
// array element here. What from_chars does not take (a leading "+", a value
// out of range, which lexical_cast takes as zero when it is tiny) is left to
// lexical_cast, the rule.
bool ParseIntStrict(const char* text, size_t length, int& value) {
    // lexical_cast accepts exactly an optional sign and digits in int range.
    int read = 0;
    const std::from_chars_result result = std::from_chars(text, text + length, read);
    if (length > 0 && result.ec == std::errc() && result.ptr == text + length) {
        value = read;
        return true;
    }
    try {
        value = boost::lexical_cast<int>(text, length);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool ParseFloatStrict(const char* text, size_t length, float& value) {
    // Decimal numbers only: lexical_cast alone would take "nan" and "inf".
    if (length == 0 || !HasOnly(text, length, "+-.eE")) return false;
    float read = 0;
    const std::from_chars_result result = std::from_chars(text, text + length, read, std::chars_format::general);
    if (result.ec == std::errc() && result.ptr == text + length) {
        value = read;
        return true;
    }
    try {
        value = boost::lexical_cast<float>(text, length);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool ParseIntStrict(const CString& text, int& value) { return ParseIntStrict(text.GetString(), text.str().size(), value); }

bool ParseFloatStrict(const CString& text, float& value) {
    return ParseFloatStrict(text.GetString(), text.str().size(), value);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at the start of `s` after white space: sign, digits,
// then for a float an optional fraction and exponent. Empty when none.
std::string DecimalPrefix(const char* s, bool floating) {
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    const char* digits = p;
    while (IsDigit(*p)) ++p;
    // A sign or a point alone is no number, while "5." and ".5" both are, since digits on either
    // side of the point suffice.
    bool any = p > digits;
    if (floating && *p == '.') {
        const char* fraction = ++p;
        while (IsDigit(*p)) ++p;
        any = any || p > fraction;
    }
    if (!any) return std::string();
    if (floating && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') ++e;
        // An exponent counts only with a digit of its own: "2e+" gives "2", "2e+3" is taken whole.
        if (IsDigit(*e)) {
            while (IsDigit(*e)) ++e;
            p = e;
        }
    }
    return std::string(s, p);
}

}  // namespace

int ParseIntLenient(const CString& text, bool* inRange) {
    if (inRange) *inRange = true;
    const std::string prefix = DecimalPrefix(text.GetString(), false);
    if (prefix.empty()) return 0;
    // strtoll sets errno only on failure, so a stale ERANGE would look like an overflow here.
    errno = 0;
    const long long value = std::strtoll(prefix.c_str(), nullptr, 10);
    // Two limits apply: 3000000000 fits long long but not int, and longer numbers already fail in
    // strtoll. Both clamp to the int limit on the side of the sign.
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) {
        if (inRange) *inRange = false;
        return prefix[0] == '-' ? INT_MIN : INT_MAX;
    }
    return static_cast<int>(value);
}

float ParseFloatLenient(const CString& text, bool* inRange) {
    if (inRange) *inRange = true;
    // strtod alone would also read "inf" or hexadecimal; with the prefix, "0x10" gives 0.
    const std::string prefix = DecimalPrefix(text.GetString(), true);
    if (prefix.empty()) return 0.0f;
    const double value = std::strtod(prefix.c_str(), nullptr);
    // Underflow reads as zero; overflow of double or of float is reported.
    if (std::fabs(value) > FLT_MAX && inRange) *inRange = false;
    return static_cast<float>(value);
}

bool ParseBool(const CString& text) { return text == "true"; }

}  // namespace utl
