// Array text encodings of pair values: "{a,b,c}" written without blanks,
// read back by cutting at "{", "," and "}".
#pragma once

#include <string>

#include "afxstr.h"

namespace utl {

// The runs of characters between "{", "," and "}", empty runs dropped.
CStringArray SplitArrayText(const CString& text);
// The same runs handed to `each(begin, length)` in order, without copies.
template <class F>
void ForEachArrayElement(const std::string& text, F each) {
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != '{' && text[i] != ',' && text[i] != '}') continue;
        if (i > start) each(text.data() + start, i - start);
        start = i + 1;
    }
}

CString FormatInt(int value);
CString FormatFloat(float value);  // "%f" of the value widened to double
CString FormatBool(bool value);

// Strict element conversions: the whole text must be one number of the
// target type, without blanks; false otherwise.
bool ParseIntStrict(const CString& text, int& value);
bool ParseFloatStrict(const CString& text, float& value);
bool ParseIntStrict(const char* text, size_t length, int& value);
bool ParseFloatStrict(const char* text, size_t length, float& value);

// Lenient scalar decodings (atoi, atof, exact "true"): the longest decimal
// prefix counts (no hexadecimal, "inf" or "nan"); text without one gives 0.
// A number outside the type's range sets `inRange` false (and gives the
// nearest int, or an infinity).
int ParseIntLenient(const CString& text, bool* inRange = nullptr);
float ParseFloatLenient(const CString& text, bool* inRange = nullptr);
bool ParseBool(const CString& text);

template <class T, class A, class F>
CString JoinArray(const CArray<T, A>& items, F format) {
    CString out("{");
    for (int i = 0; i < items.GetSize(); ++i) {
        if (i) out += ",";
        out += format(items[i]);
    }
    out += "}";
    return out;
}

}  // namespace utl
