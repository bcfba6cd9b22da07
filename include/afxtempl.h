// Container types of the platform layer, over the standard library.
#pragma once

#include <cstddef>
#include <deque>
#include <type_traits>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

// Raised by container accessors for an index outside 0 .. count-1.
class CInvalidArgException : public std::invalid_argument {
public:
    // The message is fixed, so a handler learns that an index was wrong but not which one or how
    // large the container was.
    CInvalidArgException() : std::invalid_argument("invalid argument") {}
};

// ARG_TYPE is the type in which Add, SetAt and InsertAt take an item; storage and results use
// TYPE. Adding or inserting may move the items, which ends the life of earlier pointers,
// references and iterators.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray {
    // vector<bool> hands out proxies, not references; bool arrays use a
    // deque (they have no GetData).
    using Storage = typename std::conditional<std::is_same<TYPE, bool>::value, std::deque<bool>, std::vector<TYPE>>::type;

public:
    CArray() = default;

    int GetSize() const { return static_cast<int>(m_items.size()); }
    int GetCount() const { return GetSize(); }
    bool IsEmpty() const { return m_items.empty(); }
    // An empty array gives -1, so a loop up to and including this index runs zero times.
    int GetUpperBound() const { return GetSize() - 1; }
    // A negative size empties the array. Growth appends value-initialised items, so new numbers
    // are zero.
    void SetSize(int size) { m_items.resize(size < 0 ? 0 : static_cast<size_t>(size)); }
    // std::deque has no reserve, so for bool the call must be dropped at compile time.
    void Reserve(int size) {
        if constexpr (!std::is_same<TYPE, bool>::value) m_items.reserve(size < 0 ? 0 : static_cast<size_t>(size));
    }

    int Add(ARG_TYPE item) {
        m_items.push_back(item);
        return GetSize() - 1;
    }
    void Append(const CArray& other) { m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end()); }
    void Copy(const CArray& other) { m_items = other.m_items; }

    // Checked accessors: an index out of range raises CInvalidArgException.
    const TYPE& GetAt(int index) const { return m_items[Checked(index)]; }
    TYPE& ElementAt(int index) { return m_items[Checked(index)]; }
    void SetAt(int index, ARG_TYPE item) { m_items[Checked(index)] = item; }
    const TYPE& operator[](int index) const { return GetAt(index); }
    TYPE& operator[](int index) { return ElementAt(index); }

    // An index equal to the size is accepted and appends: with 3 items, 0 to 3 are valid.
    void InsertAt(int index, ARG_TYPE item) {
        if (index < 0 || index > GetSize()) throw CInvalidArgException();
        m_items.insert(m_items.begin() + index, item);
    }
    // The index must name an existing item even when count is 0. With 5 items, index 3 allows a
    // count of at most 2.
    void RemoveAt(int index, int count = 1) {
        Checked(index);
        if (count < 0 || index + count > GetSize()) throw CInvalidArgException();
        m_items.erase(m_items.begin() + index, m_items.begin() + index + count);
    }
    void RemoveAll() { m_items.clear(); }

    TYPE* GetData() { return m_items.data(); }
    const TYPE* GetData() const { return m_items.data(); }

    typename Storage::iterator begin() { return m_items.begin(); }
    typename Storage::iterator end() { return m_items.end(); }
    typename Storage::const_iterator begin() const { return m_items.begin(); }
    typename Storage::const_iterator end() const { return m_items.end(); }

    bool operator==(const CArray& other) const { return m_items == other.m_items; }

private:
    // The test is made on the int, before the cast would turn -1 into a huge size_t.
    size_t Checked(int index) const {
        if (index < 0 || index >= GetSize()) throw CInvalidArgException();
        return static_cast<size_t>(index);
    }

    Storage m_items;
};

// Hash map; the hash-table and block sizes of the platform type are accepted
// and used as a reservation hint only.
template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap {
public:
    // The block size has no effect; InitHashTable alone reserves room.
    explicit CMap(int blockSize = 10) { (void)blockSize; }

    void InitHashTable(unsigned size) { m_items.reserve(size); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    bool IsEmpty() const { return m_items.empty(); }

    // A missing key leaves `value` as the caller set it.
    bool Lookup(ARG_KEY key, VALUE& value) const {
        auto it = m_items.find(key);
        if (it == m_items.end()) return false;
        value = it->second;
        return true;
    }
    // The pointer stays good while other keys are added, until its own entry is removed.
    const VALUE* PLookup(ARG_KEY key) const {
        auto it = m_items.find(key);
        return it == m_items.end() ? nullptr : &it->second;
    }
    void SetAt(ARG_KEY key, ARG_VALUE value) { m_items[key] = value; }
    // A missing key is inserted with a value-initialised value, so even a read can raise GetCount.
    VALUE& operator[](ARG_KEY key) { return m_items[key]; }
    bool RemoveKey(ARG_KEY key) { return m_items.erase(key) > 0; }
    void RemoveAll() { m_items.clear(); }

    typename std::unordered_map<KEY, VALUE>::const_iterator begin() const { return m_items.begin(); }
    typename std::unordered_map<KEY, VALUE>::const_iterator end() const { return m_items.end(); }

private:
    std::unordered_map<KEY, VALUE> m_items;
};

// The aliases need no complete CString; using the maps does, together with its std::hash.
class CString;
using CMapStringToPtr = CMap<CString, const CString&, void*, void*>;
using CMapStringToString = CMap<CString, const CString&, CString, const CString&>;
