// Every typed decoding of a pair value (ktPropPair::GetValue): scalars decode
// leniently and raise ktProp_Error only for a number outside their type's
// range, numeric arrays either decode completely or raise ktProp_Error, and
// what decodes writes back to a text that decodes to the same values.
#include "FuzzSupport.h"
#include "ktProp.h"

namespace {

template <class T>
bool SameArrays(const CArray<T>& a, const CArray<T>& b) {
    if (a.GetSize() != b.GetSize()) return false;
    for (int i = 0; i < a.GetSize(); ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

// Decodes, encodes and decodes again; true when the array decoded.
template <class T>
bool RoundTrip(const ktPropPair& pair, CArray<T>& decoded) {
    try {
        pair.GetValue(decoded);
    } catch (const ktProp::ktProp_Error&) {
        return false;
    }
    ktPropPair written("Value", decoded);
    CArray<T> again;
    written.GetValue(again);
    FUZZ_CHECK(SameArrays(decoded, again));
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CString text(fuzz::Text(data, size));
    const ktPropPair pair("Value", text);

    CString asText;
    pair.GetValue(asText);
    FUZZ_CHECK(asText == text);

    // A number outside the type's range is an error of the pair.
    int number = -1;
    try {
        pair.GetValue(number);
    } catch (const ktProp::ktProp_Error& error) {
        FUZZ_CHECK(!error.GetDetail().IsEmpty());
    }
    float real = -1.0f;
    try {
        pair.GetValue(real);
    } catch (const ktProp::ktProp_Error& error) {
        FUZZ_CHECK(!error.GetDetail().IsEmpty());
    }
    bool flag = true;
    pair.GetValue(flag);
    FUZZ_CHECK(flag == (text == "true"));

    CArray<int> ints;
    RoundTrip(pair, ints);
    CArray<bool> bools;
    FUZZ_CHECK(RoundTrip(pair, bools));

    // Floats keep six decimals in the text, so the second round checks only
    // that the written text decodes again, to as many values.
    CArray<float> floats;
    bool decoded = true;
    try {
        pair.GetValue(floats);
    } catch (const ktProp::ktProp_Error&) {
        decoded = false;
    }
    if (decoded) {
        ktPropPair written("Value", floats);
        CArray<float> again;
        written.GetValue(again);  // an exception here ends the run as a finding
        FUZZ_CHECK(again.GetSize() == floats.GetSize());
    }

    CStringArray texts;
    pair.GetValue(texts);
    for (int i = 0; i < texts.GetSize(); ++i) {
        const CString& element = texts[i];
        FUZZ_CHECK(element.Find('{') < 0 && element.Find(',') < 0 && element.Find('}') < 0);
    }
    return 0;
}
