// Array text encodings of pair values: "{a,b,c}" written without blanks,
// read back by cutting at "{", "," and "}".
#pragma once

#include "afxstr.h"

namespace utl {

// The runs of characters between "{", "," and "}", empty runs dropped.
CStringArray SplitArrayText(const CString& text);

CString FormatInt(int value);
CString FormatFloat(float value);  // "%f" of the value widened to double
CString FormatBool(bool value);

// Strict element conversions: the whole text must be one number of the
// target type, without blanks; false otherwise.
bool ParseIntStrict(const CString& text, int& value);
bool ParseFloatStrict(const CString& text, float& value);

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
