#include "PictureMemory.h"

#include <cstdlib>

#include "BlockCache.h"

namespace ro3d {

namespace {

// Enough blocks for every large array of a picture of ten million cells,
// kept for the next picture.
const size_t kKeptBlocks = 48;
const size_t kKeptBytes = size_t(256) << 20;

CBlockCache& Cache() {
    // Never destroyed: a picture's arrays may be given back as the process ends.
    static CBlockCache* cache = new CBlockCache(kKeptBlocks, kKeptBytes);
    return *cache;
}

}  // namespace

void* TakePictureMemory(size_t bytes) {
    void* block = bytes >= CBlockCache::kLargeBytes ? Cache().Allocate(bytes) : std::malloc(bytes ? bytes : 1);
    if (!block) throw std::bad_alloc();
    return block;
}

void TrimPictureMemory() { Cache().Trim(); }

void GivePictureMemory(void* block, size_t bytes) {
    if (!block) return;
    if (bytes >= CBlockCache::kLargeBytes)
        Cache().Free(block);
    else
        std::free(block);
}

}  // namespace ro3d
