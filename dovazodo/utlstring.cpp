#include "utlstring.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include <boost/lexical_cast.hpp>
#include <boost/regex.hpp>

namespace utl {

CStringArray SplitArrayText(const CString& text) {
    static const boost::regex separators("[{,}]");
    CStringArray pieces;
    const std::string& s = text.str();
    boost::sregex_token_iterator it(s.begin(), s.end(), separators, -1), end;
    for (; it != end; ++it)
        if (it->length() > 0) pieces.Add(CString(it->str()));
    return pieces;
}

CString FormatInt(int value) { return FormatString("%d", value); }
CString FormatFloat(float value) { return FormatString("%f", static_cast<double>(value)); }
CString FormatBool(bool value) { return value ? CString("true") : CString("false"); }

namespace {
bool HasOnly(const std::string& s, const char* allowed) {
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr(allowed, c)) return false;
    return true;
}
}  // namespace

bool ParseIntStrict(const CString& text, int& value) {
    // lexical_cast accepts exactly an optional sign and digits in int range.
    try {
        value = boost::lexical_cast<int>(text.str());
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

bool ParseFloatStrict(const CString& text, float& value) {
    // Decimal numbers only: lexical_cast alone would take "nan" and "inf".
    const std::string& s = text.str();
    if (s.empty() || !HasOnly(s, "+-.eE")) return false;
    try {
        value = boost::lexical_cast<float>(s);
        return true;
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
}

int ParseIntLenient(const CString& text) { return std::atoi(text.GetString()); }

float ParseFloatLenient(const CString& text) {
    // atof also reads hexadecimal, "inf" and "nan"; the pair encoding is
    // decimal, so only the decimal prefix counts.
    const char* s = text.GetString();
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r' || *s == '\v' || *s == '\f') ++s;
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
        return 0.0f;
    return static_cast<float>(std::strtod(s, nullptr));
}

bool ParseBool(const CString& text) { return text == "true"; }

}  // namespace utl
