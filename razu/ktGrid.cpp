#include "ktGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <vector>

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

    TakeGBDESC(gbdesc, gbdescSize);
    CheckDims();
    ComputeCoordsMinMax();
    BuildNatural2GBDESC();
}

void ktGrid::TakeGBDESC(AUptrArray<char> gbdesc, int gbdescSize) {
    if (gbdescSize < 0 || (gbdescSize > 0 && !gbdesc) || (gbdesc && !IsAligned<int>(gbdesc.get()))) {
        m_bValid = false;
    } else {
        m_nGBDESCSize = gbdescSize;
        if (gbdesc) m_pGBDESC = AUptrArray<int>(gbdesc, gbdesc.as<int>());
    }
    if (m_nGBDESCSize % 9 != 0) m_bValid = false;
}

AUptr<ktGrid> ktGrid::Create(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords,
                             int coordsSize, AUptrArray<char> gbdesc, int gbdescSize) {
    auto grid = MakeAUptr<ktGrid>(name, dims, coords, coordsSize, gbdesc, gbdescSize);
    if (!grid->IsValid()) return AUptr<ktGrid>();
    return grid;
}

AUptr<ktGrid> ktGrid::CreateCornerPoint(const CString& name, AUptrArray<int> dims, AUptrArray<float> coord,
                                        long long coordCount, AUptrArray<float> zcorn, long long zcornCount,
                                        AUptrArray<char> gbdesc, int gbdescSize) {
    AUptr<ktGrid> grid(new ktGrid());
    ktGrid& g = *grid;
    g.m_strName = name;
    g.m_pnDims = dims;
    g.m_bCornerPoint = true;
    g.TakeGBDESC(gbdesc, gbdescSize);
    g.CheckDims();
    if (!g.m_bValid) return AUptr<ktGrid>();
    const long long nx = g.m_pnDims[0], ny = g.m_pnDims[1], nz = g.m_pnDims[2];
    if (!coord || !zcorn || coordCount != 6 * (nx + 1) * (ny + 1) || zcornCount != 8 * nx * ny * nz)
        return AUptr<ktGrid>();
    g.m_pPillars = coord;
    g.m_nPillarsCount = coordCount;
    g.m_pZcorn = zcorn;
    g.m_nZcornCount = zcornCount;
    g.m_pCoords = coord;
    g.m_nCoordsSize = coordCount <= std::numeric_limits<int>::max() ? static_cast<int>(coordCount) : 0;
    g.BuildNatural2GBDESC();
    if (!g.m_bValid) return AUptr<ktGrid>();
    g.ComputeCornerPointMinMax();
    return grid;
}

void ktGrid::GetCellCorners(int natural, float out[8][3]) const {
    const long long nx = m_pnDims[0], ny = m_pnDims[1];
    const long long i = natural % nx, j = (natural / nx) % ny, k = natural / (nx * ny);
    if (!m_bCornerPoint) {
        const float* xyz = m_pCoords.get();
        for (int c = 0; c < 8; ++c) {
            const long long node = (i + (c & 1)) + (nx + 1) * ((j + ((c >> 1) & 1)) + (ny + 1) * (k + (c >> 2)));
            for (int a = 0; a < 3; ++a) out[c][a] = xyz[3 * node + a];
        }
        return;
    }
    const float* zcorn = m_pZcorn.get();
    const float* pillars = m_pPillars.get();
    for (int c = 0; c < 8; ++c) {
        const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
        const float z = zcorn[(2 * i + di) + 2 * nx * ((2 * j + dj) + 2 * ny * (2 * k + dk))];
        const float* p = pillars + 6 * ((i + di) + (nx + 1) * (j + dj));
        const double span = double(p[5]) - p[2];
        // The point on the pillar at depth z; x and y are linear in z.
        const double t = span != 0 ? (double(z) - p[2]) / span : 0.0;
        out[c][0] = static_cast<float>(p[0] + t * (double(p[3]) - p[0]));
        out[c][1] = static_cast<float>(p[1] + t * (double(p[4]) - p[1]));
        out[c][2] = z;
    }
}

// Pillars reach above and below the cells, and inactive cells often sit at
// made-up depths: the extents are those of the active cells' corners. x and
// y are linear in the depth along a pillar, so the depth range that the
// active cells use on each pillar gives that pillar's extremes. Values that
// are not finite are passed over.
void ktGrid::ComputeCornerPointMinMax() {
    const long long nx = m_pnDims[0], ny = m_pnDims[1], nz = m_pnDims[2];
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> lowest(static_cast<size_t>((nx + 1) * (ny + 1)), inf);
    std::vector<float> deepest(lowest.size(), -inf);
    const float* zcorn = m_pZcorn.get();
    const int* table = m_pNatural2GBDESC.get();
    for (long long k = 0; k < nz; ++k)
        for (long long j = 0; j < ny; ++j)
            for (long long i = 0; i < nx; ++i) {
                if (table[i + nx * (j + ny * k)] < 0) continue;
                for (int c = 0; c < 8; ++c) {
                    const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
                    const float z = zcorn[(2 * i + di) + 2 * nx * ((2 * j + dj) + 2 * ny * (2 * k + dk))];
                    const size_t pillar = static_cast<size_t>((i + di) + (nx + 1) * (j + dj));
                    if (!std::isfinite(z)) continue;
                    if (z < lowest[pillar]) lowest[pillar] = z;
                    if (z > deepest[pillar]) deepest[pillar] = z;
                }
            }
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    const float* pillars = m_pPillars.get();
    for (size_t q = 0; q < lowest.size(); ++q) {
        if (!(lowest[q] <= deepest[q])) continue;
        const float* p = pillars + 6 * q;
        const double span = double(p[5]) - p[2];
        for (float z : {lowest[q], deepest[q]}) {
            const double t = span != 0 ? (double(z) - p[2]) / span : 0.0;
            const float xy[2] = {static_cast<float>(p[0] + t * (double(p[3]) - p[0])),
                                 static_cast<float>(p[1] + t * (double(p[4]) - p[1]))};
            for (int a = 0; a < 2; ++a)
                if (std::isfinite(xy[a])) {
                    lo[a] = std::min(lo[a], xy[a]);
                    hi[a] = std::max(hi[a], xy[a]);
                }
            lo[2] = std::min(lo[2], z);
            hi[2] = std::max(hi[2], z);
        }
    }
    for (int a = 0; a < 3; ++a) {
        // Nothing finite: the extents stay 0, as for a grid without points.
        if (lo[a] > hi[a]) continue;
        m_fCoordsMinMax[0][a] = lo[a];
        m_fCoordsMinMax[1][a] = hi[a];
    }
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
