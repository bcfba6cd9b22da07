// Shared owning handles. Copies share one separately allocated reference
// count; the last release deletes. An empty handle holds nothing.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

template <class T>
class AUptr {
public:
    AUptr() = default;
    AUptr(std::nullptr_t) {}
    explicit AUptr(T* object) : m_ptr(object) {}
    template <class D>
    AUptr(T* object, D deleter) : m_ptr(object, std::move(deleter)) {}
    template <class U>
    AUptr(const AUptr<U>& other) : m_ptr(other.shared()) {}
    explicit AUptr(std::shared_ptr<T> ptr) : m_ptr(std::move(ptr)) {}

    T* get() const { return m_ptr.get(); }
    T* operator->() const { return m_ptr.get(); }
    T& operator*() const { return *m_ptr; }
    explicit operator bool() const { return static_cast<bool>(m_ptr); }
    bool IsEmpty() const { return !m_ptr; }
    void Release() { m_ptr.reset(); }
    long use_count() const { return m_ptr.use_count(); }
    const std::shared_ptr<T>& shared() const { return m_ptr; }

    friend bool operator==(const AUptr& a, const AUptr& b) { return a.m_ptr == b.m_ptr; }
    friend bool operator!=(const AUptr& a, const AUptr& b) { return a.m_ptr != b.m_ptr; }

private:
    std::shared_ptr<T> m_ptr;
};

template <class T, class... Args>
AUptr<T> MakeAUptr(Args&&... args) {
    return AUptr<T>(std::make_shared<T>(std::forward<Args>(args)...));
}

// Shared handle to an array allocated with array new, or to storage with its
// own release (a memory map, a slice of another array) given as a deleter.
template <class T>
class AUptrArray {
public:
    AUptrArray() = default;
    AUptrArray(std::nullptr_t) {}
    explicit AUptrArray(T* array) : m_ptr(array, std::default_delete<T[]>()) {}
    template <class D>
    AUptrArray(T* array, D deleter) : m_ptr(array, std::move(deleter)) {}
    // Aliasing: shares the ownership of `owner` while pointing at `data`.
    template <class U>
    AUptrArray(const AUptrArray<U>& owner, T* data) : m_ptr(owner.shared(), data) {}

    T* get() const { return m_ptr.get(); }
    T& operator[](std::ptrdiff_t index) const { return m_ptr.get()[index]; }
    explicit operator bool() const { return static_cast<bool>(m_ptr); }
    bool IsEmpty() const { return !m_ptr; }
    void Release() { m_ptr.reset(); }
    long use_count() const { return m_ptr.use_count(); }
    const std::shared_ptr<T>& shared() const { return m_ptr; }

    // Reinterprets the bytes of a raw array (the file readers hand over
    // AUptrArray<char> that the store reads as 4-byte integers or floats).
    template <class U>
    U* as() const { return reinterpret_cast<U*>(m_ptr.get()); }

    friend bool operator==(const AUptrArray& a, const AUptrArray& b) { return a.m_ptr == b.m_ptr; }

private:
    std::shared_ptr<T> m_ptr;
};
