// The two passes over a grid's ACTNUM that make its tables: the active
// cells counted, then each cell's place among them and the list of their
// natural indices. Large grids are split into blocks of natural indices,
// which several threads take in turn.
#pragma once

#include <vector>

class ktActiveCells {
public:
    // Counts the active cells of `flags` (one integer per cell in natural
    // order, non-zero for an active cell; null: every cell active).
    ktActiveCells(const int* flags, long long total);

    long long Count() const { return m_count; }
    // table[n]: the place of cell n among the active cells, -1 for an
    // inactive one (`table` may be `flags` itself: each flag is read before
    // its place is written); list[p]: the 1-based natural index of the p-th
    // active cell (Count() + 1 places, the last one spare).
    void Fill(int* table, int* list) const;

private:
    const int* m_flags;
    long long m_total, m_per, m_threads, m_count = 0;
    std::vector<long long> m_first;  // each block's first place; Count() at the end
};
