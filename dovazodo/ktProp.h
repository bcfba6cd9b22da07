// Named text values of a command: ktPropPair, and ktProp, an ordered list of
// shared pairs. Values are stored as text in the command file encodings.
#pragma once

#include <stdexcept>
#include <utility>

#include "AUptr.h"
#include "afxstr.h"
#include "Messages.h"

class ktPropPair {
public:
    ktPropPair(const CString& name = CString(), const CString& value = CString());
    // Taking the texts over (tagged, so that no other argument converts to it).
    struct TakeTexts {};
    ktPropPair(TakeTexts, CString&& name, CString&& value) : m_name(std::move(name)), m_value(std::move(value)) {}
    ktPropPair(const CString& name, const char* value);
    ktPropPair(const CString& name, int value);
    ktPropPair(const CString& name, float value);
    ktPropPair(const CString& name, bool value);
    ktPropPair(const CString& name, const CArray<int>& value);
    ktPropPair(const CString& name, const CArray<float>& value);
    ktPropPair(const CString& name, const CArray<bool>& value);
    ktPropPair(const CString& name, const CStringArray& value);

    const CString& GetName() const { return m_name; }
    const CString& GetValue() const { return m_value; }

    // Scalars decode leniently (atoi, atof, exact "true").
    void GetValue(int& value) const;
    void GetValue(float& value) const;
    void GetValue(bool& value) const;
    void GetValue(CString& value) const { value = m_value; }
    // Numeric array elements decode strictly; an element that is not a
    // complete number raises ktProp::ktProp_Error.
    void GetValue(CArray<int>& value) const;
    void GetValue(CArray<float>& value) const;
    void GetValue(CArray<bool>& value) const;
    void GetValue(CStringArray& value) const;

    void SetValue(const CString& value) { m_value = value; }
    void SetValue(const char* value) { m_value = value; }
    void SetValue(int value);
    void SetValue(float value);
    void SetValue(bool value);
    void SetValue(const CArray<int>& value);
    void SetValue(const CArray<float>& value);
    void SetValue(const CArray<bool>& value);
    void SetValue(const CStringArray& value);

    void SetName(const CString& name) { m_name = name; }

private:
    CString m_name;
    CString m_value;
};

class ktProp {
public:
    class ktProp_Error : public std::runtime_error {
    public:
        ktProp_Error() : std::runtime_error(AfxTr("下标越界")) {}
        explicit ktProp_Error(const char* what) : std::runtime_error(what) {}
        // "下标越界" with what went wrong in a value: the pair, its value and
        // the element that is no number (for the command's second message).
        static ktProp_Error InValue(const CString& detail) {
            ktProp_Error error;
            error.m_detail = detail;
            return error;
        }
        const CString& GetDetail() const { return m_detail; }

    private:
        CString m_detail;
    };

    ktProp() = default;

    // Replace-or-append by name: an existing pair of that name keeps its
    // position and identity and takes the new value.
    void AddPair(AUptr<ktPropPair> pair);
    template <class T>
    void AddPair(const CString& name, const T& value) {
        AddPair(AUptr<ktPropPair>(new ktPropPair(name, value)));
    }
    void AddPair(const CString& name, bool value) { AddPair(AUptr<ktPropPair>(new ktPropPair(name, value))); }
    void AddPair(const CString& name, int value) { AddPair(AUptr<ktPropPair>(new ktPropPair(name, value))); }
    void AddPair(const CString& name, float value) { AddPair(AUptr<ktPropPair>(new ktPropPair(name, value))); }
    // Text values always append, even when the name is already present.
    void AddPair(const CString& name, const CString& value);
    // The same, taking the texts over.
    void AppendPair(CString&& name, CString&& value);
    void AddPair(const CString& name, const char* value) { AddPair(name, CString(value)); }

    int FindPair(const CString& name) const;
    AUptr<ktPropPair> GetPair(int index, bool throwIfMissing) const;
    AUptr<ktPropPair> GetPair(const CString& name, bool throwIfMissing) const {
        return GetPair(FindPair(name), throwIfMissing);
    }
    int GetPairNumber() const { return m_pairs.GetSize(); }
    bool IsEmpty() const { return m_pairs.IsEmpty(); }
    void RemovePair(int index);
    void RemoveAll() { m_pairs.RemoveAll(); }

private:
    CArray<AUptr<ktPropPair>> m_pairs;
};
