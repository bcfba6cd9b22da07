#include "ktGrid.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace {

template <class T>
bool IsAligned(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p) % alignof(T) == 0;
}

}  // namespace

ktGrid::ktGrid(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords, int coordsSize,
               AUptrArray<char> gbdesc, int gbdescSize)
    : m_strName(name), m_pnDims(dims), m_nCoordsSize(coordsSize) {
    // The raw arrays are read in place as floats and integers; a misaligned
    // or missing array is not read at all.
    if (coords && IsAligned<float>(coords.get()))
        m_pCoords = AUptrArray<float>(coords, coords.as<float>());
    else if (coords)
        m_bValid = false;

    if (gbdescSize < 0 || (gbdescSize > 0 && !gbdesc) || (gbdesc && !IsAligned<int>(gbdesc.get()))) {
        m_bValid = false;
    } else {
        m_nGBDESCSize = gbdescSize;
        if (gbdesc) m_pGBDESC = AUptrArray<int>(gbdesc, gbdesc.as<int>());
    }
    if (m_nGBDESCSize % 9 != 0) m_bValid = false;

    CheckDims();
    ComputeCoordsMinMax();
    BuildNatural2GBDESC();
}

AUptr<ktGrid> ktGrid::Create(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords,
                             int coordsSize, AUptrArray<char> gbdesc, int gbdescSize) {
    auto grid = MakeAUptr<ktGrid>(name, dims, coords, coordsSize, gbdesc, gbdescSize);
    if (!grid->IsValid()) return AUptr<ktGrid>();
    return grid;
}

void ktGrid::CheckDims() {
    if (!m_pnDims || !IsAligned<int>(m_pnDims.get())) {
        m_bValid = false;
        return;
    }
    long long total = 1;
    for (int d = 0; d < 3; ++d) {
        if (m_pnDims[d] < 1) {
            m_bValid = false;
            return;
        }
        total *= m_pnDims[d];
        if (total > std::numeric_limits<int>::max()) {
            m_bValid = false;
            return;
        }
    }
    m_nTotalCells = static_cast<int>(total);
}

void ktGrid::ComputeCoordsMinMax() {
    long long usable = m_pCoords ? std::max(m_nCoordsSize, 0) : 0;
    if (m_nCoordsSize < 0) m_bValid = false;
    if (m_nTotalCells > 0) {
        long long nodes = 1;
        for (int d = 0; d < 3; ++d) nodes *= static_cast<long long>(m_pnDims[d]) + 1;
        if (usable < 3 * nodes) m_bValid = false;
    }
    const long long points = usable / 3;
    if (points == 0) return;
    const float* xyz = m_pCoords.get();
    // Four points (12 values) at a time, each value in a lane of its own: no
    // branch, and twelve independent chains instead of three. std::min and
    // std::max keep their first argument unless the second compares beyond
    // it, so a NaN never becomes an extent, except one of the first point,
    // which stays.
    const int nLanes = 12;
    float lo[nLanes], hi[nLanes];
    for (int t = 0; t < nLanes; ++t) lo[t] = hi[t] = xyz[t % 3];
    const long long blocks = points / 4;
    for (long long b = 0; b < blocks; ++b) {
        const float* v = xyz + b * nLanes;
        // Unrolled, the lanes stay in registers.
#pragma GCC unroll 12
        for (int t = 0; t < nLanes; ++t) {
            lo[t] = std::min(lo[t], v[t]);
            hi[t] = std::max(hi[t], v[t]);
        }
    }
    for (long long q = blocks * nLanes; q < points * 3; ++q) {
        const int t = static_cast<int>(q % 3);
        lo[t] = std::min(lo[t], xyz[q]);
        hi[t] = std::max(hi[t], xyz[q]);
    }
    for (int c = 0; c < 3; ++c) {
        m_fCoordsMinMax[0][c] = lo[c];
        m_fCoordsMinMax[1][c] = hi[c];
        for (int t = c + 3; t < nLanes; t += 3) {
            m_fCoordsMinMax[0][c] = std::min(m_fCoordsMinMax[0][c], lo[t]);
            m_fCoordsMinMax[1][c] = std::max(m_fCoordsMinMax[1][c], hi[t]);
        }
    }
}

// One pass over the records fills the table and checks them: a natural index
// outside the grid (the test is unsigned, so 0 and negative values fail it
// too) or one whose entry is no longer -1 makes the grid invalid, and the
// first record keeps a duplicated index.
void ktGrid::BuildNatural2GBDESC() {
    if (m_nTotalCells <= 0) return;
    int* table = new (std::nothrow) int[static_cast<size_t>(m_nTotalCells)];
    if (!table) {
        m_bValid = false;
        return;
    }
    m_pNatural2GBDESC = AUptrArray<int>(table);
    std::fill_n(table, m_nTotalCells, -1);

    const unsigned naturals = static_cast<unsigned>(m_nTotalCells);
    const int* records = m_pGBDESC.get();
    const int cells = GetCells();
    bool sound = true;
    for (int p = 0; p < cells; ++p) {
        const unsigned n = static_cast<unsigned>(records[static_cast<long long>(p) * 9 + 8]) - 1u;
        if (n < naturals && table[n] == -1)
            table[n] = p;
        else
            sound = false;
    }
    if (!sound) m_bValid = false;
    ComputeNaturalMinMax();
}

// The (i, j, k) extents of the cells that have a record, read from the table
// in natural order, so that no index is divided. A row along I is searched
// in full only while its (j, k) lies outside the extents found so far;
// otherwise only its cells left and right of the I extents can widen them.
void ktGrid::ComputeNaturalMinMax() {
    const int nx = m_pnDims[0], ny = m_pnDims[1], nz = m_pnDims[2];
    const int* table = m_pNatural2GBDESC.get();
    int lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    bool found = false;
    for (int k = 0; k < nz; ++k) {
        for (int j = 0; j < ny; ++j) {
            const int* row = table + (static_cast<long long>(k) * ny + j) * nx;
            if (!found || j < lo[1] || j > hi[1] || k > hi[2]) {
                int first = 0;
                while (first < nx && row[first] == -1) ++first;
                if (first == nx) continue;
                int last = nx - 1;
                while (row[last] == -1) --last;
                if (!found) {
                    lo[0] = first, lo[1] = j, lo[2] = k;
                    hi[0] = last, hi[1] = j, hi[2] = k;
                    found = true;
                } else {
                    lo[0] = std::min(lo[0], first);
                    hi[0] = std::max(hi[0], last);
                    lo[1] = std::min(lo[1], j);
                    hi[1] = std::max(hi[1], j);
                    hi[2] = k;
                }
            } else {
                for (int i = 0; i < lo[0]; ++i)
                    if (row[i] != -1) {
                        lo[0] = i;
                        break;
                    }
                for (int i = nx - 1; i > hi[0]; --i)
                    if (row[i] != -1) {
                        hi[0] = i;
                        break;
                    }
            }
        }
    }
    for (int c = 0; c < 3; ++c) {
        m_nNaturalMinMax[0][c] = lo[c];
        m_nNaturalMinMax[1][c] = hi[c];
    }
}
