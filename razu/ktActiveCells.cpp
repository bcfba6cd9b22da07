#include "ktActiveCells.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "Processors.h"

namespace {

// Grids from this many cells a thread on are split over threads.
const long long kCellsPerThread = 2 << 20;
const long long kMostThreads = 8;
// Blocks are a few times more than the threads and taken in turn, so that a
// thread the system runs late does less instead of holding up the others.
const long long kCellsPerBlock = 1 << 18;

// body(b) for every block b of [0, blocks) on `threads` threads (this one
// among them; where no thread can be started, on fewer).
template <typename Body>
void OnThreads(long long threads, long long blocks, const Body& body) {
    std::atomic<long long> next{0};
    auto work = [&] {
        for (long long b; (b = next.fetch_add(1, std::memory_order_relaxed)) < blocks;) body(b);
    };
    std::vector<std::thread> workers;
    for (long long t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& worker : workers) worker.join();
}

}  // namespace

ktActiveCells::ktActiveCells(const int* flags, long long total) : m_flags(flags), m_total(std::max(0LL, total)) {
    m_threads = std::max<long long>(
        1, std::min<long long>({static_cast<long long>(AfxUsableProcessors()), kMostThreads, m_total / kCellsPerThread}));
    m_per = m_threads > 1 ? kCellsPerBlock : std::max(1LL, m_total);
    const long long blocks = std::max(1LL, (m_total + m_per - 1) / m_per);
    std::vector<long long> active(static_cast<size_t>(blocks));
    OnThreads(m_threads, blocks, [&](long long b) {
        const long long begin = std::min(m_total, b * m_per), end = std::min(m_total, begin + m_per);
        long long count = end - begin;
        if (flags) {
            count = 0;
            for (long long n = begin; n < end; ++n) count += flags[n] != 0;
        }
        active[static_cast<size_t>(b)] = count;
    });
    m_first.resize(static_cast<size_t>(blocks) + 1);
    for (size_t b = 0; b < active.size(); ++b) m_first[b] = m_count, m_count += active[b];
    m_first.back() = m_count;
}

namespace {

// One block's part of Fill for cells [begin, end), its first place `p`.
// Every cell's natural index is written at the current place, which moves
// on past the active ones only (no branch). Past the block's last active
// cell the current place is the next block's first, so the cells after it
// (all inactive) write their table entries alone.
void FillBlock(const int* flags, int* table, int* __restrict list, long long begin, long long end, long long p) {
    long long stop = end;
    if (flags)
        while (stop > begin && flags[stop - 1] == 0) --stop;
    for (long long n = begin; n < stop; ++n) {
        const int active = !flags || flags[n] != 0;
        table[n] = active ? static_cast<int>(p) : -1;
        list[p] = static_cast<int>(n + 1);
        p += active;
    }
    for (long long n = stop; n < end; ++n) table[n] = -1;
}

}  // namespace

void ktActiveCells::Fill(int* table, int* list) const {
    const long long blocks = static_cast<long long>(m_first.size()) - 1;
    OnThreads(m_threads, blocks, [&](long long b) {
        const long long begin = std::min(m_total, b * m_per), end = std::min(m_total, begin + m_per);
        FillBlock(m_flags, table, list, begin, end, m_first[static_cast<size_t>(b)]);
    });
}
