// The coordinate extents of a corner-point grid's active cells, gathered
// from its corner depths piece by piece as they arrive (a reader hands each
// piece over while it is still in the cache, so the depths are not read a
// second time). Pillars reach above and below the cells, and inactive cells
// often sit at made-up depths, so only the active cells' corners count;
// values that are not finite are passed over.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class ktCornerPointExtents {
public:
    // NX, NY, NZ; `cells` one integer per cell in natural order telling
    // whether it is active: non-zero (ACTNUM) or, with `naturalTable`, not
    // negative (a natural-to-GBDESC table); null: every cell active. The
    // integers must stay until the last Add.
    ktCornerPointExtents(const int dims[3], const int* cells, bool naturalTable);
    ~ktCornerPointExtents();

    // The corner depths at positions first .. first+count-1 of the storage
    // order (2NX fastest, then 2NY, then 2NZ). Several threads may add at
    // once, each its pieces in order over a range of its own: a piece that
    // starts where another ended continues that range, any other starts a
    // range.
    void Add(const float* z, long long first, long long count);
    // True once every depth of a grid of these dimensions has been added,
    // each once.
    bool IsCompleteFor(const int dims[3]) const;
    // The x, y, z extents (out[0] lowest, out[1] highest) from the pillars
    // (6 floats each, (NX+1)(NY+1), as ktGrid keeps them); a coordinate
    // without any finite extent is left as it was in `out`.
    void Finish(const float* pillars, float out[2][3]) const;

private:
    // The extremes of one contiguous range of depths: of each place of a
    // row of 2NX depths, for the 2NY rows (the layers fold onto them). A
    // place's mask is 0 for an active cell, NaN otherwise.
    struct Range {
        long long begin = 0, next = 0;
        long long maskLayer = -1;
        bool busy = false;  // a thread is adding to it
        std::vector<float> lo, hi, mask;
    };
    void FillMask(Range& range, long long layer) const;
    void AddTo(Range& range, const float* z, long long first, long long count) const;

    long long m_nx, m_ny, m_nz, m_total;
    const int* m_cells;
    bool m_naturalTable;
    mutable std::mutex m_lock;
    std::vector<std::unique_ptr<Range>> m_ranges;
    bool m_broken = false;  // a piece out of place, or too many ranges: never complete
};
