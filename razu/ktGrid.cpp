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
    const float* xyz = m_pCoords.get();
    long long points = usable / 3;
    for (long long p = 0; p < points; ++p) {
        for (int c = 0; c < 3; ++c) {
            float v = xyz[p * 3 + c];
            if (p == 0 || v < m_fCoordsMinMax[0][c]) m_fCoordsMinMax[0][c] = v;
            if (p == 0 || v > m_fCoordsMinMax[1][c]) m_fCoordsMinMax[1][c] = v;
        }
    }
}

void ktGrid::BuildNatural2GBDESC() {
    if (m_nTotalCells <= 0) return;
    int* table = new (std::nothrow) int[static_cast<size_t>(m_nTotalCells)];
    if (!table) {
        m_bValid = false;
        return;
    }
    m_pNatural2GBDESC = AUptrArray<int>(table);
    std::fill_n(table, m_nTotalCells, -1);

    const int nx = m_pnDims[0], ny = m_pnDims[1];
    const int nxy = nx * ny;
    const int* records = m_pGBDESC.get();
    const int cells = GetCells();
    bool first = true;
    for (int p = 0; p < cells; ++p) {
        long long natural = static_cast<long long>(records[static_cast<long long>(p) * 9 + 8]) - 1;
        if (natural < 0 || natural >= m_nTotalCells || table[natural] != -1) {
            m_bValid = false;
            continue;
        }
        const int n = static_cast<int>(natural);
        table[n] = p;
        const int ijk[3] = {n % nx, (n / nx) % ny, n / nxy};
        for (int c = 0; c < 3; ++c) {
            if (first || ijk[c] < m_nNaturalMinMax[0][c]) m_nNaturalMinMax[0][c] = ijk[c];
            if (first || ijk[c] > m_nNaturalMinMax[1][c]) m_nNaturalMinMax[1][c] = ijk[c];
        }
        first = false;
    }
}
