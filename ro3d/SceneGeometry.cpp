// The visible faces of a set of cells, on either coordinate layout.
#include "SceneGeometry.h"

#include <cmath>
#include <limits>

#include "ModelGroupObj.h"
#include "ktGrid.h"

namespace scene {

const int kFaceCorners[6][4] = {
    {0, 4, 6, 2},  // -I
    {1, 3, 7, 5},  // +I
    {0, 1, 5, 4},  // -J
    {2, 6, 7, 3},  // +J
    {0, 2, 3, 1},  // -K
    {4, 5, 7, 6},  // +K
};

namespace {

const int kStep[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
// The bit of a corner number that a face direction's axis flips: corner c of
// a face is corner c ^ bit of the neighbour's face opposite.
const int kAxisBit[6] = {1, 1, 2, 2, 4, 4};
const uint32_t kNoVertex = std::numeric_limits<uint32_t>::max();

// Corner reads of one grid, by layout. On the corner-point layout two
// neighbours' corners on one pillar are the same point exactly when their
// depths are equal, so coincidence and collapse compare depths only; on the
// shared-node layout neighbours share their nodes. Which cells are
// collapsed is found once, in one pass over the cells.
class Corners {
public:
    explicit Corners(const ktGrid& grid) : m_grid(grid) {
        const AUptrArray<int> dims = grid.GetDims();
        m_nx = dims[0], m_ny = dims[1], m_nz = dims[2];
        m_cornerPoint = grid.IsCornerPoint();
        m_zcorn = m_cornerPoint ? grid.GetZcorn().get() : nullptr;
        m_nodes = m_cornerPoint ? nullptr : grid.GetCoords();
        for (int c = 0; c < 8; ++c) {
            m_depthOffset[c] = (c & 1) + 2LL * m_nx * (((c >> 1) & 1) + 2LL * m_ny * (c >> 2));
            m_nodeOffset[c] = (c & 1) + (m_nx + 1LL) * (((c >> 1) & 1) + (m_ny + 1LL) * (c >> 2));
        }
        m_collapsed.resize(static_cast<size_t>(m_nx) * m_ny * m_nz);
        for (int k = 0, n = 0; k < m_nz; ++k)
            for (int j = 0; j < m_ny; ++j)
                for (int i = 0; i < m_nx; ++i, ++n) {
                    bool collapsed = true;
                    for (int c = 0; c < 4 && collapsed; ++c) collapsed = SamePoint(i, j, k, c, i, j, k, c + 4);
                    m_collapsed[n] = collapsed;
                }
    }

    bool IsCornerPoint() const { return m_cornerPoint; }
    long long Natural(int i, int j, int k) const { return i + m_nx * (j + static_cast<long long>(m_ny) * k); }
    long long Node(int i, int j, int k, int c) const { return NodeBase(i, j, k) + m_nodeOffset[c]; }
    // Every vertical edge of the cell has length 0.
    bool Collapsed(int i, int j, int k) const { return m_collapsed[Natural(i, j, k)]; }
    // Face d of the cell and the opposite face of cell (ni, nj, nk) are one.
    bool Coincide(int i, int j, int k, int d, int ni, int nj, int nk) const {
        if (!m_cornerPoint && nk - k == kStep[d][2]) return true;
        for (int c : kFaceCorners[d])
            if (!SamePoint(i, j, k, c, ni, nj, nk, c ^ kAxisBit[d])) return false;
        return true;
    }
    // Corner-point, faces along I or J: the face of cell (i, j, k) in
    // direction d lies wholly against cells of the neighbouring column
    // (ni, nj) for which `shown` holds, one run of them that meet without a
    // gap (collapsed cells between them count as met). The face and the
    // run's sides are bounded by straight edges between the same two
    // pillars, so it is enough that the run reaches above the face's top
    // and below its bottom on both pillars. Depths are taken to grow with k;
    // where they do not, or are not numbers, the face counts as uncovered.
    template <class Shown>
    bool Covered(int i, int j, int k, int d, int ni, int nj, const Shown& shown) const {
        const int bit = kAxisBit[d];
        int top[2];
        for (int q = 0; q < 2; ++q) top[q] = d < MinusJ ? (d & 1) + 2 * q : q + 2 * (d & 1);
        const long long mine = DepthBase(i, j, k);
        float myTop[2], myBottom[2];
        for (int q = 0; q < 2; ++q) {
            myTop[q] = m_zcorn[mine + m_depthOffset[top[q]]];
            myBottom[q] = m_zcorn[mine + m_depthOffset[top[q] + 4]];
        }
        auto nbTop = [&](int kk, int q) { return m_zcorn[DepthBase(ni, nj, kk) + m_depthOffset[top[q] ^ bit]]; };
        auto nbBottom = [&](int kk, int q) { return m_zcorn[DepthBase(ni, nj, kk) + m_depthOffset[(top[q] ^ bit) + 4]]; };
        int kk = k;
        while (kk > 0 && nbTop(kk, 0) > myTop[0]) --kk;
        while (kk < m_nz - 1 && nbBottom(kk, 0) <= myTop[0]) ++kk;
        if (!(nbTop(kk, 0) <= myTop[0] && nbTop(kk, 1) <= myTop[1])) return false;
        for (;;) {
            if (!Collapsed(ni, nj, kk) && !shown(ni, nj, kk)) return false;
            if (nbBottom(kk, 0) >= myBottom[0] && nbBottom(kk, 1) >= myBottom[1]) return true;
            if (kk + 1 >= m_nz || nbTop(kk + 1, 0) != nbBottom(kk, 0) || nbTop(kk + 1, 1) != nbBottom(kk, 1))
                return false;
            ++kk;
        }
    }
    void Cell(int i, int j, int k, float out[8][3]) const {
        m_grid.GetCellCorners(static_cast<int>(Natural(i, j, k)), out);
    }
    int Dim(int axis) const { return axis == 0 ? m_nx : axis == 1 ? m_ny : m_nz; }

private:
    long long DepthBase(int i, int j, int k) const { return 2LL * i + 4LL * m_nx * (j + 2LL * m_ny * k); }
    long long NodeBase(int i, int j, int k) const { return i + (m_nx + 1LL) * (j + (m_ny + 1LL) * k); }
    bool SamePoint(int i, int j, int k, int c, int ni, int nj, int nk, int nc) const {
        if (m_cornerPoint)
            return m_zcorn[DepthBase(i, j, k) + m_depthOffset[c]] == m_zcorn[DepthBase(ni, nj, nk) + m_depthOffset[nc]];
        const float* a = m_nodes + 3 * Node(i, j, k, c);
        const float* b = m_nodes + 3 * Node(ni, nj, nk, nc);
        return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
    }

    const ktGrid& m_grid;
    int m_nx = 0, m_ny = 0, m_nz = 0;
    bool m_cornerPoint = false;
    const float* m_zcorn = nullptr;
    const float* m_nodes = nullptr;
    long long m_depthOffset[8], m_nodeOffset[8];
    std::vector<uint8_t> m_collapsed;
};

bool Finite(const float p[3]) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Whether the grid's arrays can be read as cells at all.
bool Readable(const ktGrid& grid) {
    if (!grid.IsValid() || grid.GetDims().IsEmpty() || grid.GetCellNaturalIndex2GBDESCIndexArray().IsEmpty())
        return false;
    if (grid.IsCornerPoint()) return !grid.GetZcorn().IsEmpty() && !grid.GetPillars().IsEmpty();
    const AUptrArray<int> dims = grid.GetDims();
    const long long nodes = (dims[0] + 1LL) * (dims[1] + 1LL) * (dims[2] + 1LL);
    return grid.GetCoords() && grid.GetCoordsSize() >= 3 * nodes;
}

// Sign of the volume spanned by the I, J and K edges of the first active
// cell that has one.
int Orientation(const ktGrid& grid) {
    for (int p = 0; p < grid.GetCells(); ++p) {
        float c[8][3];
        grid.GetCellCorners(grid.GetCellNaturalIndex(p), c);
        double e[3][3];
        for (int a = 0; a < 3; ++a) {
            e[0][a] = double(c[1][a]) - c[0][a];
            e[1][a] = double(c[2][a]) - c[0][a];
            e[2][a] = double(c[4][a]) - c[0][a];
        }
        const double volume = e[0][0] * (e[1][1] * e[2][2] - e[1][2] * e[2][1]) -
                              e[0][1] * (e[1][0] * e[2][2] - e[1][2] * e[2][0]) +
                              e[0][2] * (e[1][0] * e[2][1] - e[1][1] * e[2][0]);
        if (volume != 0 && std::isfinite(volume)) return volume > 0 ? 1 : -1;
    }
    return 1;
}

}  // namespace

std::vector<uint32_t> VisibleFaces::Triangles() const {
    std::vector<uint32_t> out;
    out.reserve(FaceCount() * 6);
    for (size_t f = 0; f < FaceCount(); ++f) {
        const uint32_t* q = &quads[4 * f];
        out.insert(out.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    return out;
}

VisibleFaces ExtractFaces(const ktGrid& grid, const std::vector<uint8_t>& flags) {
    VisibleFaces out;
    if (!Readable(grid) || static_cast<long long>(flags.size()) < grid.GetCells()) return out;
    out.orientation = Orientation(grid);
    const Corners corners(grid);
    const int* natural2Position = grid.GetCellNaturalIndex2GBDESCIndexArray().get();
    const int nx = corners.Dim(0), ny = corners.Dim(1), nz = corners.Dim(2);
    auto flagged = [&](int i, int j, int k) {
        const int q = natural2Position[corners.Natural(i, j, k)];
        return q >= 0 && flags[q];
    };
    // Shared nodes become shared vertices; the map is made on first use.
    std::vector<uint32_t> nodeVertex;
    const float* nodes = corners.IsCornerPoint() ? nullptr : grid.GetCoords();

    for (int p = 0; p < grid.GetCells(); ++p) {
        if (!flags[p]) continue;
        const int n = grid.GetCellNaturalIndex(p);
        const int i = n % nx, j = (n / nx) % ny, k = n / (nx * ny);
        if (corners.Collapsed(i, j, k)) continue;
        int shown = 0;
        for (int d = 0; d < 6; ++d) {
            int ni = i + kStep[d][0], nj = j + kStep[d][1], nk = k + kStep[d][2];
            if (d >= MinusK)
                while (nk >= 0 && nk < nz && corners.Collapsed(ni, nj, nk)) nk += kStep[d][2];
            const bool inside = ni >= 0 && nj >= 0 && nk >= 0 && ni < nx && nj < ny && nk < nz;
            if (inside && flagged(ni, nj, nk) && !corners.Collapsed(ni, nj, nk) &&
                corners.Coincide(i, j, k, d, ni, nj, nk))
                continue;
            // Across a fault the cells beside a face are others than the
            // one at the same k; a face hidden by them is not drawn.
            if (inside && d < MinusK && corners.IsCornerPoint() && corners.Covered(i, j, k, d, ni, nj, flagged))
                continue;
            shown |= 1 << d;
        }
        if (!shown) continue;

        float cell[8][3];
        corners.Cell(i, j, k, cell);
        uint32_t local[8];
        for (uint32_t& v : local) v = kNoVertex;
        auto vertex = [&](int c) {
            if (local[c] != kNoVertex) return local[c];
            if (nodes) {
                if (nodeVertex.empty()) nodeVertex.assign(static_cast<size_t>((nx + 1LL) * (ny + 1LL) * (nz + 1LL)), kNoVertex);
                uint32_t& shared = nodeVertex[static_cast<size_t>(corners.Node(i, j, k, c))];
                if (shared == kNoVertex) {
                    shared = static_cast<uint32_t>(out.VertexCount());
                    out.positions.insert(out.positions.end(), cell[c], cell[c] + 3);
                }
                return local[c] = shared;
            }
            local[c] = static_cast<uint32_t>(out.VertexCount());
            out.positions.insert(out.positions.end(), cell[c], cell[c] + 3);
            return local[c];
        };
        for (int d = 0; d < 6; ++d) {
            if (!(shown & 1 << d)) continue;
            const int* fc = kFaceCorners[d];
            if (!Finite(cell[fc[0]]) || !Finite(cell[fc[1]]) || !Finite(cell[fc[2]]) || !Finite(cell[fc[3]])) continue;
            for (int c = 0; c < 4; ++c) out.quads.push_back(vertex(fc[c]));
            out.cells.push_back(static_cast<uint32_t>(p));
            out.directions.push_back(static_cast<uint8_t>(d));
        }
    }
    return out;
}

std::vector<uint8_t> VisibleCells(const CModelGroupObj& display) {
    AUptr<ktGrid> grid = display.GetGrid();
    const int cells = grid.IsEmpty() ? 0 : grid->GetCells();
    std::vector<uint8_t> flags(static_cast<size_t>(cells), 0);
    const ktSCResult* roi = display.GetSelection().GetResult(ktSCResult::ModelROI);
    if (!roi || roi->GetNCells() != cells) return flags;
    for (int p = 0; p < cells; ++p) flags[p] = roi->IsSel(p) ? 1 : 0;
    return flags;
}

VisibleFaces DisplayFaces(const CModelGroupObj& display) {
    AUptr<ktGrid> grid = display.GetGrid();
    if (grid.IsEmpty()) return VisibleFaces();
    return ExtractFaces(*grid, VisibleCells(display));
}

}  // namespace scene
