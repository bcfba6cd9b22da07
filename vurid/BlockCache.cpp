/*
 * Splits requests by size: those below kLargeBytes go to malloc and calloc, larger ones to
 * TakeLarge, which reuses a kept mapping or makes a new one. A mapped block's address is in m_live
 * while handed out and in m_kept once freed; Free and Reallocate look in m_live to tell mapped
 * blocks from malloc's. One mutex guards both containers and the kept byte count.
 */
#include "BlockCache.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const size_t kHugePageBytes = size_t(2) << 20;

void* Map(size_t capacity) {
    void* map = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(map, capacity, MADV_HUGEPAGE);  // a hint; refused, small pages serve as well
#endif
    return map;
}

}  // namespace

CBlockCache::~CBlockCache() {
    for (const Block& block : m_kept) munmap(block.address, block.capacity);
}

CBlockCache& CBlockCache::Process() {
    static CBlockCache* cache = new CBlockCache;
    return *cache;
}

void* CBlockCache::TakeLarge(size_t bytes, bool* zeroed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The smallest kept block that fits and wastes at most half of itself.
    auto best = m_kept.end();
    // For 3 MiB, a kept block of 6 MiB qualifies (half is 3) but one of 8 MiB does not (half is
    // 4).
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it)
        if (it->capacity >= bytes && it->capacity / 2 <= bytes && (best == m_kept.end() || it->capacity < best->capacity))
            best = it;
    Block block{nullptr, 0};
    if (best != m_kept.end()) {
        block = *best;
        m_kept.erase(best);
        m_keptBytes -= block.capacity;
        *zeroed = false;
    } else {
        if (bytes > SIZE_MAX - kHugePageBytes) return nullptr;
        // Rounds up to whole 2 MiB units, so 3 MiB maps 4 MiB; the check above keeps the sum from
        // wrapping.
        block.capacity = (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
        block.address = Map(block.capacity);
        if (!block.address) return nullptr;
        *zeroed = true;
    }
    m_live.emplace(block.address, block.capacity);
    return block.address;
}

void* CBlockCache::Allocate(size_t bytes) {
    if (bytes < kLargeBytes) return std::malloc(bytes ? bytes : 1);
    bool zeroed;
    return TakeLarge(bytes, &zeroed);
}

void* CBlockCache::AllocateZeroed(size_t count, size_t size) {
    if (size && count > SIZE_MAX / size) return nullptr;
    const size_t bytes = count * size;
    if (bytes < kLargeBytes) return std::calloc(count ? count : 1, size ? size : 1);
    bool zeroed;
    void* block = TakeLarge(bytes, &zeroed);
    // A new anonymous mapping already reads as zeros; only a reused block holds old data.
    if (block && !zeroed) std::memset(block, 0, bytes);
    return block;
}

void* CBlockCache::Reallocate(void* block, size_t bytes) {
    size_t oldBytes = 0;
    bool ours = false;
    if (block) {
        // The lock ends with this scope because Allocate and Free below take the same
        // non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_live.find(block);
        ours = it != m_live.end();
        if (ours) oldBytes = it->second;
    }
    if (!ours && bytes < kLargeBytes) return std::realloc(block, bytes ? bytes : 1);
    // A 4 MiB block stays in place for 2 to 4 MiB; outside that range the data moves.
    if (ours && bytes <= oldBytes && oldBytes / 2 <= bytes) return block;
    void* moved = Allocate(bytes);
    if (!moved || !block) return moved;
    if (!ours) oldBytes = malloc_usable_size(block);
    std::memcpy(moved, block, std::min(oldBytes, bytes));
    Free(block);
    return moved;
}

void CBlockCache::Free(void* block) {
    if (!block) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_live.find(block);
    if (it == m_live.end()) {
        std::free(block);
        return;
    }
    const Block freed{block, it->second};
    m_live.erase(it);
    // Kept, such a block would make TrimTo drop every older one and then this one too.
    if (freed.capacity > m_keptBytesMost) {
        munmap(freed.address, freed.capacity);
        return;
    }
    m_kept.push_back(freed);
    m_keptBytes += freed.capacity;
    TrimTo(m_keptBlocksMost, m_keptBytesMost);
}

size_t CBlockCache::KeptBlocks() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_kept.size();
}

void CBlockCache::Trim() {
    std::lock_guard<std::mutex> lock(m_mutex);
    TrimTo(0, 0);
}

void CBlockCache::TrimTo(size_t blocks, size_t bytes) {
    // Freed blocks are appended, so erasing from the front drops the oldest first.
    while (!m_kept.empty() && (m_kept.size() > blocks || m_keptBytes > bytes)) {
        munmap(m_kept.front().address, m_kept.front().capacity);
        m_keptBytes -= m_kept.front().capacity;
        m_kept.erase(m_kept.begin());
    }
}
