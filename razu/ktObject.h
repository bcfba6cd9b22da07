// Base of the store's named objects, and the iterator and observer
// interfaces through which other modules walk the store and follow it.
#pragma once

#include <memory>
#include <utility>

#include "AUptr.h"
#include "afxstr.h"
#include "afxtempl.h"

// Store objects are always held by shared handles; the engine's displays
// take a handle of their own from a plain pointer (weak_from_this).
class ktObject : public std::enable_shared_from_this<ktObject> {
public:
    explicit ktObject(const CString& id) : m_strObjID(id) {}
    virtual ~ktObject() {}

    CString GetObjID() const { return m_strObjID; }
    virtual bool CanDisplayUI() const { return true; }
    virtual CString GetClassID() const { return "ktObject"; }

private:
    CString m_strObjID;
};

// Forward walk over a snapshot of elements.
template <class T>
class IIterator {
public:
    IIterator() {}
    virtual ~IIterator() {}
    virtual bool HasNext() const = 0;
    virtual AUptr<T> Next() = 0;
};

// Indexed access to a snapshot of elements.
template <class T>
class IIterator1 {
public:
    IIterator1() {}
    virtual ~IIterator1() {}
    virtual int GetCount() const = 0;
    // The element at that index; an index outside 0..count-1 raises
    // CInvalidArgException.
    virtual AUptr<T> GetAt(int index) const = 0;
};

// Told when an object enters or leaves the store. A model that replaces one
// of the same ID is reported as the old one removed, then the new one added.
class IObserver {
public:
    IObserver() {}
    virtual ~IObserver() {}
    virtual void OnObjectAdded(const AUptr<ktObject>& object) = 0;
    virtual void OnObjectRemoved(const AUptr<ktObject>& object) = 0;
};

// The store's iterators: a snapshot of the handles at creation, so changes
// to the store while walking do not disturb the walk.
template <class T>
class ktArrayIterator : public IIterator<T> {
public:
    explicit ktArrayIterator(CArray<AUptr<T>> items) : m_items(std::move(items)) {}
    bool HasNext() const override { return m_nNext < m_items.GetCount(); }
    AUptr<T> Next() override { return m_items.GetAt(m_nNext++); }

private:
    CArray<AUptr<T>> m_items;
    int m_nNext = 0;
};

template <class T>
class ktArrayIterator1 : public IIterator1<T> {
public:
    explicit ktArrayIterator1(CArray<AUptr<T>> items) : m_items(std::move(items)) {}
    int GetCount() const override { return m_items.GetCount(); }
    AUptr<T> GetAt(int index) const override { return m_items.GetAt(index); }

private:
    CArray<AUptr<T>> m_items;
};
