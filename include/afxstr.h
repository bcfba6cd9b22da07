// Narrow text type of the platform layer. Text is held as bytes in the
// process code page, which is UTF-8 on this platform.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "afxtempl.h"

// Wraps a std::string, so lengths, indexes and cut positions count bytes rather than characters;
// Left, Right and Mid can therefore split a multi-byte UTF-8 character.
class CString {
public:
    CString() = default;
    // A null pointer becomes the empty text, since std::string may not be built from null.
    CString(const char* text) : m_text(text ? text : "") {}
    CString(const std::string& text) : m_text(text) {}
    // Takes exactly length bytes and does not stop at a NUL; length must not be negative.
    CString(const char* text, int length) : m_text(text, static_cast<size_t>(length)) {}
    CString(char c, int repeat = 1) : m_text(static_cast<size_t>(repeat), c) {}

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    const char* GetString() const { return m_text.c_str(); }
    // The pointer refers to this object's own buffer and is valid only until the text changes or
    // the object goes away, so do not keep it from a temporary.
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }
    std::string& str() { return m_text; }

    // An index outside the text raises std::out_of_range, not the CInvalidArgException of CArray;
    // a negative index becomes a huge size_t and is caught by the same check.
    char GetAt(int index) const { return m_text.at(static_cast<size_t>(index)); }
    char operator[](int index) const { return GetAt(index); }

    CString& operator=(const char* text) { m_text = text ? text : ""; return *this; }
    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const char* other) { m_text += other; return *this; }
    CString& operator+=(char c) { m_text += c; return *this; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_text + b.m_text); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_text + b); }
    friend CString operator+(const char* a, const CString& b) { return CString(a + b.m_text); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator==(const CString& a, const char* b) { return a.m_text == b; }
    friend bool operator==(const char* a, const CString& b) { return b.m_text == a; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }
    friend bool operator!=(const CString& a, const char* b) { return a.m_text != b; }
    friend bool operator<(const CString& a, const CString& b) { return a.m_text < b.m_text; }

    int Compare(const char* other) const { return m_text.compare(other); }
    int CompareNoCase(const char* other) const;

    // printf-style formatting; CString arguments are passed as GetString().
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    void FormatV(const char* format, va_list args);

    // The result is a byte position, or -1 when nothing is found; a start beyond the end also
    // gives -1.
    int Find(char c, int start = 0) const { return ToIndex(m_text.find(c, static_cast<size_t>(start))); }
    int Find(const char* text, int start = 0) const { return ToIndex(m_text.find(text, static_cast<size_t>(start))); }
    int ReverseFind(char c) const { return ToIndex(m_text.rfind(c)); }

    CString Left(int count) const { return CString(m_text.substr(0, Clamp(count))); }
    // Counts from the end: for "abcde" and 2, the copy starts at 5 - 2 = 3 and gives "de". A count
    // beyond the length returns the whole text.
    CString Right(int count) const {
        size_t n = Clamp(count);
        return CString(m_text.substr(m_text.size() - n));
    }
    // Clamping matters here because substr throws for a start beyond the end; Mid(10) of a
    // three-byte text is empty instead.
    CString Mid(int first) const { return CString(m_text.substr(Clamp(first))); }
    CString Mid(int first, int count) const {
        size_t start = Clamp(first);
        return CString(m_text.substr(start, count < 0 ? 0 : static_cast<size_t>(count)));
    }

    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim() { TrimRight(); return TrimLeft(); }
    CString& MakeLower();
    CString& MakeUpper();
    int Replace(const char* from, const char* to);

private:
    static int ToIndex(size_t pos) { return pos == std::string::npos ? -1 : static_cast<int>(pos); }
    // Forces a count or start into 0 .. size, which lets the cutting methods accept negative and
    // oversized arguments.
    size_t Clamp(int count) const {
        if (count < 0) return 0;
        return std::min(static_cast<size_t>(count), m_text.size());
    }

    std::string m_text;
};

namespace std {
// Hashes the same bytes that operator== compares, as unordered_map requires of equal keys; this is
// what lets CString be a CMap key.
template <>
struct hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::string>()(s.str()); }
};
}  // namespace std

using CStringArray = CArray<CString, const CString&>;

// Declared apart from its definition because GCC rejects an attribute after the parameter list of
// a definition. The format is argument 1 here but 2 in CString::Format, where the implicit this
// counts as the first.
inline CString FormatString(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

inline CString FormatString(const char* format, ...) {
    CString result;
    va_list args;
    va_start(args, format);
    result.FormatV(format, args);
    va_end(args);
    return result;
}

// Formats in two passes, the first only to measure. vsnprintf uses up its va_list, so the
// measuring pass works on a copy and the writing pass on args itself.
inline void CString::FormatV(const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int needed = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative result is a formatting error; the text then becomes empty rather than keeping its
    // old value.
    if (needed < 0) {
        m_text.clear();
        return;
    }
    // One byte more for the NUL that vsnprintf writes: "%d-%s" with 42 and "ab" needs 5, so the
    // buffer has 6 bytes and is then cut back to 5.
    std::string buffer(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(&buffer[0], buffer.size(), format, args);
    buffer.resize(static_cast<size_t>(needed));
    // The old text stays intact until this swap, so an argument may point into this very string,
    // as in s.Format("%s!", s.GetString()).
    m_text.swap(buffer);
}

inline void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

namespace afx_detail {
// Only these six ASCII characters count as blanks; bytes of multi-byte UTF-8 characters never
// match, so trimming cannot damage them.
inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
}  // namespace afx_detail

inline CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_text.size() && afx_detail::IsSpace(m_text[i])) ++i;
    m_text.erase(0, i);
    return *this;
}

inline CString& CString::TrimRight() {
    size_t n = m_text.size();
    while (n > 0 && afx_detail::IsSpace(m_text[n - 1])) --n;
    m_text.resize(n);
    return *this;
}

// Changes ASCII letters only, whatever the locale; the bytes of accented UTF-8 letters stay as
// they are.
inline CString& CString::MakeLower() {
    for (char& c : m_text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return *this;
}

inline CString& CString::MakeUpper() {
    for (char& c : m_text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return *this;
}

// Folds two copies, so neither operand changes. The order is bytewise after ASCII folding, and a
// null other compares as the empty text.
inline int CString::CompareNoCase(const char* other) const {
    CString a(*this), b(other);
    return a.MakeLower().m_text.compare(b.MakeLower().m_text);
}

inline int CString::Replace(const char* from, const char* to) {
    std::string needle(from), replacement(to);
    // An empty needle would match at every position and the loop would not end.
    if (needle.empty()) return 0;
    int count = 0;
    size_t pos = 0;
    while ((pos = m_text.find(needle, pos)) != std::string::npos) {
        m_text.replace(pos, needle.size(), replacement);
        // Continues behind the inserted text, so a replacement containing the needle is not
        // replaced again: "a" to "aa" turns "aba" into "aabaa" and returns 2.
        pos += replacement.size();
        ++count;
    }
    return count;
}
