// Memory for the large arrays a picture is made of (the faces, the
// primitives, the depth buffer, the pixels). Fresh memory costs a page
// fault per page and the kernel's zeroing: at ten million cells about a
// quarter of a picture on one thread, and more on several, whose faults
// wait on each other in the kernel. Blocks of a megabyte and more are
// therefore taken from a cache kept between pictures (mapped with huge
// pages where the system has them, 256 MB at most), and
// the elements a resize adds are left unset: every array made with
// PictureAllocator is written whole, in parts at once, after it is sized.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace ro3d {

// At least `bytes` bytes; throws std::bad_alloc when they cannot be had.
void* TakePictureMemory(size_t bytes);
// Gives back a block TakePictureMemory gave for the same number of bytes.
void GivePictureMemory(void* block, size_t bytes);
// Gives the blocks kept for the next picture back to the system (a server
// that has answered and waits: what it holds while waiting is its memory).
void TrimPictureMemory();

template <class T>
struct PictureAllocator {
    using value_type = T;
    PictureAllocator() = default;
    template <class U>
    PictureAllocator(const PictureAllocator<U>&) {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(TakePictureMemory(n * sizeof(T)));
    }
    void deallocate(T* block, size_t n) { GivePictureMemory(block, n * sizeof(T)); }
    // Default-initialised: a resize leaves plain numbers unset.
    template <class U>
    void construct(U* at) {
        ::new (static_cast<void*>(at)) U;
    }
    template <class U, class... Args>
    void construct(U* at, Args&&... args) {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
    friend bool operator==(const PictureAllocator&, const PictureAllocator&) { return true; }
    friend bool operator!=(const PictureAllocator&, const PictureAllocator&) { return false; }
};

// A vector of a picture's: `resize` and `PictureVector<T>(n)` leave the new
// elements unset (`assign(n, value)` and `PictureVector<T>(n, value)` set them).
template <class T>
using PictureVector = std::vector<T, PictureAllocator<T>>;

}  // namespace ro3d
