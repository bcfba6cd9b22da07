/*
 * Keeps command values as text and converts them on demand. Typed constructors and setters format
 * a value into the pair's text, and each typed GetValue parses that text again, so a bad value
 * shows up only when it is read. Parse failures throw ktProp_Error with the details. The list
 * keeps shared pairs in insertion order and may hold a name more than once, in which case a lookup
 * by name finds the first.
 */
#include "ktProp.h"

#include "DebugAssert.h"
#include "utlstring.h"
#include "Messages.h"

ktPropPair::ktPropPair(const CString& name, const CString& value) : m_name(name), m_value(value) {}
// Without this overload a string literal would convert to bool, a built-in conversion preferred
// over the one to CString, and be stored as a boolean.
ktPropPair::ktPropPair(const CString& name, const char* value) : m_name(name), m_value(value) {}
ktPropPair::ktPropPair(const CString& name, int value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, float value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, bool value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, const CArray<int>& value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, const CArray<float>& value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, const CArray<bool>& value) : m_name(name) { SetValue(value); }
ktPropPair::ktPropPair(const CString& name, const CStringArray& value) : m_name(name) { SetValue(value); }

namespace {

// A value in a message: long values (a pair may hold megabytes) are cut,
// at a character boundary.
CString Shown(const CString& text) {
    const size_t kShown = 200;
    if (text.str().size() <= kShown) return text;
    // The byte at end is the first one dropped. While it is a UTF-8 continuation byte (10xxxxxx)
    // the cut moves back, so a three-byte character at bytes 199 to 201 is dropped whole and 199
    // bytes stay.
    size_t end = kShown;
    while (end > 0 && (static_cast<unsigned char>(text.str()[end]) & 0xC0) == 0x80) --end;
    return CString(text.str().substr(0, end) + "...");
}

// The message goes into the error's detail; what() keeps its general text.
[[noreturn]] void BadValue(const ktPropPair& pair, const char* reason) {
    throw ktProp::ktProp_Error::InValue(FormatString(AfxTr("参数 %s 的值 \"%s\" %s"), pair.GetName().GetString(),
                                                     Shown(pair.GetValue()).GetString(), reason));
}

[[noreturn]] void BadElement(const ktPropPair& pair, const CString& element, const char* type) {
    BadValue(pair, FormatString(AfxTr("中的元素 \"%s\" 不是%s"), Shown(element).GetString(), type));
}

}  // namespace

// The result is assigned before the range check, so the caller's variable may already have changed
// when this throws.
void ktPropPair::GetValue(int& value) const {
    bool inRange = true;
    value = utl::ParseIntLenient(m_value, &inRange);
    if (!inRange) BadValue(*this, AfxTr("超出整数范围"));
}

void ktPropPair::GetValue(float& value) const {
    bool inRange = true;
    value = utl::ParseFloatLenient(m_value, &inRange);
    if (!inRange) BadValue(*this, AfxTr("超出浮点数范围"));
}

void ktPropPair::GetValue(bool& value) const { value = utl::ParseBool(m_value); }

// Decodes into a local array, so a bad element leaves the caller's array as it was: "{1,x,3}"
// throws at x and nothing is assigned.
void ktPropPair::GetValue(CArray<int>& value) const {
    CArray<int> decoded;
    utl::ForEachArrayElement(m_value.str(), [&](const char* piece, size_t length) {
        int element = 0;
        if (!utl::ParseIntStrict(piece, length, element))
            BadElement(*this, CString(piece, static_cast<int>(length)), AfxTr("整数"));
        decoded.Add(element);
    });
    value = decoded;
}

void ktPropPair::GetValue(CArray<float>& value) const {
    CArray<float> decoded;
    utl::ForEachArrayElement(m_value.str(), [&](const char* piece, size_t length) {
        float element = 0;
        if (!utl::ParseFloatStrict(piece, length, element))
            BadElement(*this, CString(piece, static_cast<int>(length)), AfxTr("浮点数"));
        decoded.Add(element);
    });
    value = decoded;
}

void ktPropPair::GetValue(CArray<bool>& value) const {
    CArray<bool> decoded;
    // Unlike the numeric arrays this never rejects an element: after trimming, anything but exact
    // "true" counts as false, so "{true, True}" gives true, false.
    for (CString piece : utl::SplitArrayText(m_value)) decoded.Add(piece.Trim() == "true");
    value = decoded;
}

void ktPropPair::GetValue(CStringArray& value) const {
    CStringArray decoded;
    // Blanks around an element are dropped, so they do not survive writing an array and reading it
    // back.
    for (CString piece : utl::SplitArrayText(m_value)) decoded.Add(piece.Trim());
    value = decoded;
}

void ktPropPair::SetValue(int value) { m_value = utl::FormatInt(value); }
void ktPropPair::SetValue(float value) { m_value = utl::FormatFloat(value); }
void ktPropPair::SetValue(bool value) { m_value = utl::FormatBool(value); }
void ktPropPair::SetValue(const CArray<int>& value) { m_value = utl::JoinArray(value, utl::FormatInt); }
void ktPropPair::SetValue(const CArray<float>& value) { m_value = utl::JoinArray(value, utl::FormatFloat); }
void ktPropPair::SetValue(const CArray<bool>& value) { m_value = utl::JoinArray(value, utl::FormatBool); }
void ktPropPair::SetValue(const CStringArray& value) {
    m_value = utl::JoinArray(value, [](const CString& s) { return s; });
}

// The pair must not be empty, as its name is read at once. With a new name the list shares the
// caller's object; otherwise only its texts are copied.
void ktProp::AddPair(AUptr<ktPropPair> pair) {
    ASSERT(!pair.IsEmpty());
    int index = FindPair(pair->GetName());
    if (index < 0) {
        m_pairs.Add(pair);
        return;
    }
    // Changed in place, so whoever holds this pair sees the new value. Adding A=3 to A=1, B=2
    // gives A=3, B=2; a later duplicate of A would keep its value.
    ktPropPair& existing = *m_pairs[index];
    existing.SetName(pair->GetName());
    existing.SetValue(pair->GetValue());
}

// No lookup by name here: after A=1 and A=2 both pairs stay. FindPair then returns the first,
// while ApplyPairs applies both in order.
void ktProp::AddPair(const CString& name, const CString& value) { m_pairs.Add(MakeAUptr<ktPropPair>(name, value)); }

// Moves both texts into the pair, which spares copying a long value; the caller's strings should
// not be relied on afterwards.
void ktProp::AppendPair(CString&& name, CString&& value) {
    m_pairs.Add(MakeAUptr<ktPropPair>(ktPropPair::TakeTexts{}, std::move(name), std::move(value)));
}

int ktProp::FindPair(const CString& name) const {
    for (int i = 0; i < m_pairs.GetSize(); ++i)
        if (m_pairs[i]->GetName() == name) return i;
    return -1;
}

AUptr<ktPropPair> ktProp::GetPair(int index, bool throwIfMissing) const {
    // The lookup by name passes FindPair's -1 straight in, so an absent name ends here like any
    // index out of range. A pair that is returned is the list's own object, and setting its value
    // changes the list.
    if (index < 0 || index >= m_pairs.GetSize()) {
        if (throwIfMissing) throw ktProp_Error();
        return AUptr<ktPropPair>();
    }
    return m_pairs[index];
}

void ktProp::RemovePair(int index) {
    // An index out of range, including -1 from FindPair, is ignored. Removal moves later pairs
    // down by one, so indexes taken before it no longer fit.
    if (index >= 0 && index < m_pairs.GetSize()) m_pairs.RemoveAt(index);
}
