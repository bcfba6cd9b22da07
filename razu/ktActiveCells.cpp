#include "ktActiveCells.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "Processors.h"

namespace {

// Grids from this many cells a block on are split over threads.
const long long kCellsPerThread = 2 << 20;
const long long kMostThreads = 8;

// body(b) for every block b of [0, blocks), on that many threads (this one
// among them; where no thread can be started, here).
template <typename Body>
void OnThreads(long long blocks, const Body& body) {
    std::vector<std::thread> workers;
    for (long long b = 1; b < blocks; ++b) {
        try {
            workers.emplace_back(std::cref(body), b);
        } catch (const std::system_error&) {
            body(b);
        }
    }
    body(0);
    for (std::thread& worker : workers) worker.join();
}

}  // namespace

ktActiveCells::ktActiveCells(const int* flags, long long total) : m_flags(flags), m_total(std::max(0LL, total)) {
    const long long blocks = std::max<long long>(
        1, std::min<long long>({static_cast<long long>(AfxUsableProcessors()), kMostThreads, m_total / kCellsPerThread}));
    m_per = std::max(1LL, (m_total + blocks - 1) / blocks);
    std::vector<long long> active(static_cast<size_t>(blocks));
    OnThreads(blocks, [&](long long b) {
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

void ktActiveCells::Fill(int* table, int* list) const {
    const long long blocks = static_cast<long long>(m_first.size()) - 1;
    OnThreads(blocks, [&](long long b) {
        const long long begin = std::min(m_total, b * m_per), end = std::min(m_total, begin + m_per);
        // Every cell's natural index is written at the current place, which
        // moves on past the active ones only (no branch). The place past a
        // block's last active cell is the next block's first: writes meant
        // for it go to `spare`; the last block's is the list's extra place.
        const long long last = b + 1 < blocks ? m_first[static_cast<size_t>(b) + 1] : m_count + 1;
        int spare = 0;
        long long p = m_first[static_cast<size_t>(b)];
        for (long long n = begin; n < end; ++n) {
            const bool active = !m_flags || m_flags[n] != 0;
            table[n] = active ? static_cast<int>(p) : -1;
            (p < last ? list[p] : spare) = static_cast<int>(n + 1);
            p += active;
        }
    });
}
