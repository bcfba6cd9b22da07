/*
 * Provides byte storage from an anonymous mapping for big requests and from the heap for the rest,
 * each handle freeing it the matching way.
 */
#include "LargeArray.h"

#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

AUptrArray<char> AfxNewLargeArray(size_t bytes) {
    if (bytes == 0) bytes = 1;
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const size_t kHugePageBytes = size_t(2) << 20;
    // The threshold is 8 MiB: 8388608 bytes are mapped, 8388607 come from the heap.
    if (bytes >= 4 * kHugePageBytes) {
        void* map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED) return AUptrArray<char>();
        madvise(map, bytes, MADV_HUGEPAGE);  // a hint; refused, the small pages serve as well
        return AUptrArray<char>(static_cast<char*>(map), [bytes](char* p) { munmap(p, bytes); });
    }
#endif
    char* array = new (std::nothrow) char[bytes];
    return array ? AUptrArray<char>(array) : AUptrArray<char>();
}
