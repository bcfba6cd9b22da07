#include "ktGrid.h"

#include "LargeArray.h"
#include "ktActiveCells.h"
#include "ktCornerPointExtents.h"
#include "Vectorise.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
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
        if (m_pGBDESC) m_pNaturalOf = m_pGBDESC.get() + 8;
    }
    if (m_nGBDESCSize % 9 != 0) m_bValid = false;
}

AUptr<ktGrid> ktGrid::Create(const CString& name, AUptrArray<int> dims, AUptrArray<char> coords,
                             int coordsSize, AUptrArray<char> gbdesc, int gbdescSize) {
    auto grid = MakeAUptr<ktGrid>(name, dims, coords, coordsSize, gbdesc, gbdescSize);
    if (!grid->IsValid()) return AUptr<ktGrid>();
    return grid;
}

// The part that both corner-point forms share: the dimensions, the pillars
// and the corner depths, checked against each other.
bool ktGrid::TakeCornerPoint(AUptrArray<int> dims, AUptrArray<float> coord, long long coordCount,
                             AUptrArray<float> zcorn, long long zcornCount) {
    m_pnDims = dims;
    m_bCornerPoint = true;
    CheckDims();
    if (!m_bValid) return false;
    const long long nx = m_pnDims[0], ny = m_pnDims[1], nz = m_pnDims[2];
    if (!coord || !zcorn || coordCount != 6 * (nx + 1) * (ny + 1) || zcornCount != 8 * nx * ny * nz) {
        m_bValid = false;
        return false;
    }
    m_pPillars = coord;
    m_nPillarsCount = coordCount;
    m_pZcorn = zcorn;
    m_nZcornCount = zcornCount;
    m_pCoords = coord;
    m_nCoordsSize = coordCount <= std::numeric_limits<int>::max() ? static_cast<int>(coordCount) : 0;
    return true;
}

AUptr<ktGrid> ktGrid::CreateCornerPoint(const CString& name, AUptrArray<int> dims, AUptrArray<float> coord,
                                        long long coordCount, AUptrArray<float> zcorn, long long zcornCount,
                                        AUptrArray<char> gbdesc, int gbdescSize) {
    AUptr<ktGrid> grid(new ktGrid());
    ktGrid& g = *grid;
    g.m_strName = name;
    g.TakeGBDESC(gbdesc, gbdescSize);
    if (!g.TakeCornerPoint(dims, coord, coordCount, zcorn, zcornCount)) return AUptr<ktGrid>();
    g.BuildNatural2GBDESC();
    if (!g.m_bValid) return AUptr<ktGrid>();
    g.ComputeCornerPointMinMax();
    return grid;
}

AUptr<ktGrid> ktGrid::CreateCornerPoint(const CString& name, AUptrArray<int> dims, AUptrArray<float> coord,
                                        long long coordCount, AUptrArray<float> zcorn, long long zcornCount,
                                        AUptrArray<int> actnum, const ktCornerPointExtents* extents) {
    AUptr<ktGrid> grid(new ktGrid());
    ktGrid& g = *grid;
    g.m_strName = name;
    if (!g.TakeCornerPoint(dims, coord, coordCount, zcorn, zcornCount)) return AUptr<ktGrid>();
    g.TakeActnum(std::move(actnum));
    if (!g.m_bValid) return AUptr<ktGrid>();
    g.ComputeNaturalMinMax();
    g.ComputeCornerPointMinMax(extents);
    return grid;
}

struct ktGrid::MadeGBDESC {
    std::mutex lock;
    AUptrArray<int> records;
};

// One pass in natural order makes the natural-to-GBDESC table and the list
// of natural indices. The table may be written over ACTNUM itself: each
// value is read before its place is written.
void ktGrid::TakeActnum(AUptrArray<int> actnum) {
    if (actnum && !IsAligned<int>(actnum.get())) {
        m_bValid = false;
        return;
    }
    const long long total = m_nTotalCells;
    const ktActiveCells active(actnum.get(), total);
    const long long cells = active.Count();
    if (cells * 9 > std::numeric_limits<int>::max()) {
        m_bValid = false;
        return;
    }
    // One place more than the cells, as ktActiveCells::Fill takes.
    AUptrArray<char> naturals = AfxNewLargeArray(static_cast<size_t>(cells + 1) * sizeof(int));
    if (actnum && actnum.use_count() == 1) {
        m_pNatural2GBDESC = actnum;
    } else {
        AUptrArray<char> table = AfxNewLargeArray(static_cast<size_t>(total) * sizeof(int));
        if (table) m_pNatural2GBDESC = AUptrArray<int>(table, table.as<int>());
    }
    if (!naturals || !m_pNatural2GBDESC) {
        m_bValid = false;
        return;
    }
    m_pActiveNaturals = AUptrArray<int>(naturals, naturals.as<int>());
    active.Fill(m_pNatural2GBDESC.get(), m_pActiveNaturals.get());
    m_nGBDESCSize = static_cast<int>(cells * 9);
    m_pNaturalOf = m_pActiveNaturals.get();
    m_nNaturalStride = 1;
    m_pMadeGBDESC = std::make_shared<MadeGBDESC>();
}

int ktGrid::ComputeConnect(int position, int entry) const {
    const int n = GetCellNaturalIndex(position);
    const int nx = m_pnDims[0], ny = m_pnDims[1], nz = m_pnDims[2];
    const int layer = nx * ny;
    const int* table = m_pNatural2GBDESC.get();
    switch (entry) {
        case 0: return n % nx > 0 ? table[n - 1] : -1;
        case 1: return n % nx + 1 < nx ? table[n + 1] : -1;
        case 2: return (n / nx) % ny > 0 ? table[n - nx] : -1;
        case 3: return (n / nx) % ny + 1 < ny ? table[n + nx] : -1;
        case 4: return n / layer > 0 ? table[n - layer] : -1;
        case 5: return n / layer + 1 < nz ? table[n + layer] : -1;
        case 6: return position;
        case 7: return -1;
        default: return n;
    }
}

AUptrArray<int> ktGrid::MakeGBDESC() const {
    if (!m_pMadeGBDESC) return AUptrArray<int>();
    std::lock_guard<std::mutex> hold(m_pMadeGBDESC->lock);
    if (m_pMadeGBDESC->records) return m_pMadeGBDESC->records;
    AUptrArray<char> raw = AfxNewLargeArray(static_cast<size_t>(std::max(m_nGBDESCSize, 1)) * sizeof(int));
    if (!raw) return AUptrArray<int>();
    int* records = raw.as<int>();
    const int nx = m_pnDims[0], ny = m_pnDims[1], nz = m_pnDims[2];
    const long long layer = static_cast<long long>(nx) * ny;
    const int* pos = m_pNatural2GBDESC.get();
    long long n = 0;
    for (int k = 0; k < nz; ++k)
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i, ++n) {
                const int p = pos[n];
                if (p < 0) continue;
                int* r = records + static_cast<long long>(p) * 9;
                r[0] = i > 0 ? pos[n - 1] + 1 : 0;
                r[1] = i + 1 < nx ? pos[n + 1] + 1 : 0;
                r[2] = j > 0 ? pos[n - nx] + 1 : 0;
                r[3] = j + 1 < ny ? pos[n + nx] + 1 : 0;
                r[4] = k > 0 ? pos[n - layer] + 1 : 0;
                r[5] = k + 1 < nz ? pos[n + layer] + 1 : 0;
                r[6] = p + 1;
                r[7] = 0;
                r[8] = static_cast<int>(n + 1);
            }
    m_pMadeGBDESC->records = AUptrArray<int>(raw, records);
    return m_pMadeGBDESC->records;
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

// The extents are those of the active cells' corners (ktCornerPointExtents).
void ktGrid::ComputeCornerPointMinMax(const ktCornerPointExtents* gathered) {
    const int dims[3] = {m_pnDims[0], m_pnDims[1], m_pnDims[2]};
    if (gathered && gathered->IsCompleteFor(dims)) {
        gathered->Finish(m_pPillars.get(), m_fCoordsMinMax);
        return;
    }
    ktCornerPointExtents extents(dims, m_pNatural2GBDESC.get(), true);
    extents.Add(m_pZcorn.get(), 0, m_nZcornCount);
    extents.Finish(m_pPillars.get(), m_fCoordsMinMax);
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
    AUptrArray<char> raw = AfxNewLargeArray(static_cast<size_t>(m_nTotalCells) * sizeof(int));
    if (!raw) {
        m_bValid = false;
        return;
    }
    int* table = raw.as<int>();
    m_pNatural2GBDESC = AUptrArray<int>(raw, table);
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
