// Memory for the large temporary arrays of calculator statements. An
// expression such as PORO_I * 1.1 makes a new array the size of a property
// at every run; fresh memory costs a page fault per page and the kernel's
// zeroing, more than the arithmetic. Large blocks freed here are kept
// (a few, bounded in bytes) and handed out again to a request of about
// their size, so a repeated calculation writes into memory already mapped.
// Small requests go to malloc. Thread-safe.
#pragma once

#include <cstddef>
#include <mutex>
#include <unordered_map>
#include <vector>

class CBlockCache {
public:
    // Requests from this size on are served from mapped blocks.
    static constexpr size_t kLargeBytes = size_t(1) << 20;
    // At most this many free blocks and bytes are kept, unless the cache
    // is made with limits of its own.
    static constexpr size_t kKeptBlocks = 4;
    static constexpr size_t kKeptBytes = size_t(1) << 30;

    CBlockCache() = default;
    CBlockCache(size_t keptBlocks, size_t keptBytes) : m_keptBlocksMost(keptBlocks), m_keptBytesMost(keptBytes) {}
    CBlockCache(const CBlockCache&) = delete;
    CBlockCache& operator=(const CBlockCache&) = delete;
    ~CBlockCache();

    // The process's cache (never destroyed: arrays may outlive everything).
    static CBlockCache& Process();

    // The malloc family; null when the memory cannot be had.
    void* Allocate(size_t bytes);
    void* AllocateZeroed(size_t count, size_t size);
    void* Reallocate(void* block, size_t bytes);
    void Free(void* block);

    // Free blocks kept now (for tests and benchmarks).
    size_t KeptBlocks() const;
    // Gives every kept block back to the system.
    void Trim();

private:
    struct Block {
        void* address;
        size_t capacity;
    };
    void* TakeLarge(size_t bytes, bool* zeroed);
    void TrimTo(size_t blocks, size_t bytes);  // the lock is held

    mutable std::mutex m_mutex;
    std::unordered_map<void*, size_t> m_live;  // handed out: address -> capacity
    std::vector<Block> m_kept;                 // free, oldest first
    size_t m_keptBytes = 0;
    const size_t m_keptBlocksMost = kKeptBlocks;
    const size_t m_keptBytesMost = kKeptBytes;
};
