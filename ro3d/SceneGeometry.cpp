// The visible faces of a set of cells, on either coordinate layout.
#include "SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>

#include "IJKSliceObj.h"
#include "ModelGroupObj.h"
#include "PictureThreads.h"
#include "RSliceObj.h"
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
// Cells below this many are not worth another thread.
const long long kCellsPerPart = 200000;
// The faces of a model are found in pieces of whole layers of about this
// many cells, more pieces than threads: most faces lie in a few layers
// (the top and the bottom of a model), and a thread that is free takes
// the next piece.
const long long kCellsPerPiece = 50000;
const float kInf = std::numeric_limits<float>::infinity();

// Corner reads of one grid, by layout. On the corner-point layout two
// neighbours' corners on one pillar are the same point exactly when their
// depths are equal, so coincidence and collapse compare depths only; on the
// shared-node layout neighbours share their nodes. Which cells are
// collapsed is given (a grid's shape), or found by FindCollapsed.
class Corners {
public:
    // `collapsed`: per natural index, 1 for a collapsed cell; null when none is.
    Corners(const ktGrid& grid, const uint8_t* collapsed) : m_grid(grid), m_collapsed(collapsed) {
        const AUptrArray<int> dims = grid.GetDims();
        m_nx = dims[0], m_ny = dims[1], m_nz = dims[2];
        m_cornerPoint = grid.IsCornerPoint();
        m_zcorn = m_cornerPoint ? grid.GetZcorn().get() : nullptr;
        m_nodes = m_cornerPoint ? nullptr : grid.GetCoords();
        for (int c = 0; c < 8; ++c) {
            m_depthOffset[c] = (c & 1) + 2LL * m_nx * (((c >> 1) & 1) + 2LL * m_ny * (c >> 2));
            m_nodeOffset[c] = (c & 1) + (m_nx + 1LL) * (((c >> 1) & 1) + (m_ny + 1LL) * (c >> 2));
        }
    }

    bool IsCornerPoint() const { return m_cornerPoint; }
    long long Natural(int i, int j, int k) const { return i + m_nx * (j + static_cast<long long>(m_ny) * k); }
    long long Node(int i, int j, int k, int c) const { return NodeBase(i, j, k) + m_nodeOffset[c]; }
    // Every vertical edge of the cell has length 0.
    bool Collapsed(int i, int j, int k) const { return m_collapsed && m_collapsed[Natural(i, j, k)]; }
    bool CollapsedAt(long long natural) const { return m_collapsed && m_collapsed[natural]; }
    bool AnyCollapsed() const { return m_collapsed != nullptr; }
    // Face d of the cell and the opposite face of cell (ni, nj, nk) are one.
    // On the shared-node layout they are: beside a cell along I or J its
    // face's nodes are the neighbour's, and along K the cells skipped
    // between them are collapsed, their nodes the same points (a node that
    // is not a number makes no face either way).
    bool Coincide(int i, int j, int k, int d, int ni, int nj, int nk) const {
        if (!m_cornerPoint) return true;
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

    // Collapsed cells, in one pass over the rows of the grid: on the
    // corner-point layout a cell's top and bottom depths, on the
    // shared-node layout whether each node is the same point as the one
    // below it (the vertical edges of the cells). Null when none is.
    std::unique_ptr<uint8_t[]> FindCollapsed() const {
        const long long cells = static_cast<long long>(m_nx) * m_ny * m_nz;
        // Every cell is written below, by the part of its layers.
        std::unique_ptr<uint8_t[]> collapsed(new uint8_t[static_cast<size_t>(cells)]);
        const long long most = std::min<long long>(m_nz, cells / kCellsPerPart + 1);
        std::vector<uint8_t> anyOfPart(static_cast<size_t>(most), 0);
        ro3d::ForEachPart(most, [&](int part, int parts) {
            long long from, to;
            ro3d::PartRange(m_nz, part, parts, from, to);
            anyOfPart[part] = FindCollapsed(static_cast<int>(from), static_cast<int>(to), collapsed.get());
        });
        if (std::find(anyOfPart.begin(), anyOfPart.end(), 1) == anyOfPart.end()) collapsed.reset();
        return collapsed;
    }

private:
    // Layers [from, to); whether any cell of them is collapsed.
    uint8_t FindCollapsed(int from, int to, uint8_t* collapsed) const {
        uint8_t any = 0;
        if (m_cornerPoint) {
            for (int k = from; k < to; ++k)
                for (int j = 0; j < m_ny; ++j) {
                    const float* top = m_zcorn + DepthBase(0, j, k);
                    const float* bottom = top + m_depthOffset[4];
                    const long long second = m_depthOffset[2];
                    uint8_t* out = collapsed + Natural(0, j, k);
                    for (int i = 0; i < m_nx; ++i) {
                        const int c = 2 * i;
                        const uint8_t same = (top[c] == bottom[c]) & (top[c + 1] == bottom[c + 1]) &
                                             (top[c + second] == bottom[c + second]) &
                                             (top[c + second + 1] == bottom[c + second + 1]);
                        out[i] = same;
                        any |= same;
                    }
                }
            return any;
        }
        const long long row = m_nx + 1LL, layer = row * (m_ny + 1LL);
        std::vector<uint8_t> edge(static_cast<size_t>(layer));
        for (int k = from; k < to; ++k) {
            const float* upper = m_nodes + 3 * layer * k;
            const float* lower = upper + 3 * layer;
            for (long long q = 0; q < layer; ++q)
                edge[q] = (upper[3 * q] == lower[3 * q]) & (upper[3 * q + 1] == lower[3 * q + 1]) &
                          (upper[3 * q + 2] == lower[3 * q + 2]);
            for (int j = 0; j < m_ny; ++j) {
                const uint8_t* e = edge.data() + row * j;
                uint8_t* out = collapsed + Natural(0, j, k);
                for (int i = 0; i < m_nx; ++i) {
                    const uint8_t same = e[i] & e[i + 1] & e[i + row] & e[i + row + 1];
                    out[i] = same;
                    any |= same;
                }
            }
        }
        return any;
    }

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
    const uint8_t* m_collapsed;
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

// Whether the segment a-b meets the box (Liang-Barsky clipping).
bool SegmentMeetsBox(double ax, double ay, double bx, double by, const double box[4]) {
    double t0 = 0, t1 = 1;
    const double dx = bx - ax, dy = by - ay;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax - box[0], box[2] - ax, ay - box[1], box[3] - ay};
    for (int e = 0; e < 4; ++e) {
        if (p[e] == 0) {
            if (q[e] < 0) return false;
            continue;
        }
        const double t = q[e] / p[e];
        if (p[e] < 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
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

std::shared_ptr<const GridShape> ShapeOf(const ktGrid& grid) {
    auto shape = std::make_shared<GridShape>();
    if (!Readable(grid)) return shape;
    shape->orientation = Orientation(grid);
    shape->collapsed = Corners(grid, nullptr).FindCollapsed();
    return shape;
}

void CopyFlags(const CellFlags& from, CellFlags& to) {
    to.resize(from.size());
    ro3d::ForEachRange(static_cast<long long>(from.size()), kCellsPerPiece, [&](long long begin, long long end) {
        std::copy(from.begin() + begin, from.begin() + end, to.begin() + begin);
    });
}

namespace {

// The faces, joined into one set, or (with `apart`) left in the pieces they
// were found in, each numbering its own vertices.
VisibleFaces Faces(const ktGrid& grid, FlagsView flags, const GridShape* shape, std::vector<VisibleFaces>* apart) {
    VisibleFaces out;
    if (!Readable(grid) || static_cast<long long>(flags.size()) < grid.GetCells()) return out;
    std::shared_ptr<const GridShape> ownShape;
    if (!shape) {
        ownShape = ShapeOf(grid);
        shape = ownShape.get();
    }
    out.orientation = shape->orientation;
    const Corners corners(grid, shape->collapsed.get());
    const int* natural2Position = grid.GetCellNaturalIndex2GBDESCIndexArray().get();
    const int nx = corners.Dim(0), ny = corners.Dim(1), nz = corners.Dim(2);
    const long long row = nx, layer = static_cast<long long>(nx) * ny;
    auto flaggedAt = [&](long long natural) {
        const int q = natural2Position[natural];
        return q >= 0 && flags[q];
    };
    auto flagged = [&](int i, int j, int k) { return flaggedAt(corners.Natural(i, j, k)); };
    // Per natural index: flagged and not collapsed, the cells whose faces
    // can hide a neighbour's. Arrays of a value per cell are left unset
    // when made and written in parts: setting them at once would be work
    // for one thread over every cell.
    const long long total = layer * nz;
    ro3d::PictureVector<uint8_t> solid(static_cast<size_t>(total));
    const long long parts = std::min<long long>(nz, total / kCellsPerPiece + 1);
    // Whether the positions follow the natural order (0, 1, 2, ... over the
    // active cells), found per piece: its active cells, and whether their
    // positions run on from its first.
    std::vector<long long> activeOfPart(static_cast<size_t>(parts), 0), firstOfPart(activeOfPart.size(), -1);
    std::vector<uint8_t> inOrderOfPart(activeOfPart.size(), 1);
    ro3d::ForEachPiece(parts, [&](int part) {
        long long from, to;
        ro3d::PartRange(nz, part, static_cast<int>(parts), from, to);
        const bool collapsed = corners.AnyCollapsed();
        long long active = 0, first = -1;
        bool inOrder = true;
        for (long long n = layer * from; n < layer * to; ++n) {
            const int q = natural2Position[n];
            if (q < 0) {
                solid[n] = 0;
                continue;
            }
            if (first < 0) first = q;
            inOrder = inOrder && q == first + active;
            ++active;
            solid[n] = flags[q] && !(collapsed && corners.CollapsedAt(n));
        }
        activeOfPart[part] = active;
        firstOfPart[part] = first;
        inOrderOfPart[part] = inOrder;
    });

    // The directions of the faces each solid cell shows (a bit per
    // direction), found in parts of layers: of each part the cells that
    // show any, in natural order (few of all the cells: an array over
    // every cell would cost more to fill and walk than to find them).
    struct ShownCell {
        long long natural;
        uint8_t shown;
    };
    std::vector<std::vector<ShownCell>> shownOfPart(static_cast<size_t>(parts));
    std::vector<long long> facesOfPart(static_cast<size_t>(parts), 0);
    const int shownParts = static_cast<int>(parts);
    auto directions = [&](int i, int j, int k) {
        int shown = 0;
        for (int d = 0; d < 6; ++d) {
            int ni = i + kStep[d][0], nj = j + kStep[d][1], nk = k + kStep[d][2];
            if (d >= MinusK)
                while (nk >= 0 && nk < nz && corners.Collapsed(ni, nj, nk)) nk += kStep[d][2];
            const bool inside = ni >= 0 && nj >= 0 && nk >= 0 && ni < nx && nj < ny && nk < nz;
            if (inside && solid[ni + row * nj + layer * nk] && corners.Coincide(i, j, k, d, ni, nj, nk)) continue;
            // Across a fault the cells beside a face are others than the
            // one at the same k; a face hidden by them is not drawn.
            if (inside && d < MinusK && corners.IsCornerPoint() && corners.Covered(i, j, k, d, ni, nj, flagged))
                continue;
            shown |= 1 << d;
        }
        return static_cast<uint8_t>(shown);
    };
    // On several threads the top and the bottom layers, where most faces
    // are, are taken first (then the layers next to them, and so on
    // inwards), so that the costly pieces do not start last; on one, the
    // layers in order, each next to the one before in memory.
    const bool inwards = ro3d::PictureThreads() > 1;
    ro3d::ForEachPiece(parts, [&](int taken) {
        const int part = !inwards ? taken : taken % 2 == 0 ? taken / 2 : shownParts - 1 - taken / 2;
        long long from, to;
        ro3d::PartRange(nz, part, shownParts, from, to);
        // On the shared-node layout a cell inside the grid whose six
        // neighbours are all solid has no face to draw.
        const bool shared = !corners.IsCornerPoint();
        const uint8_t* s = solid.data();
        // Counted and filled here, stored once: parts writing next to each
        // other would fight over the cache line.
        long long faces = 0;
        std::vector<ShownCell> found;
        // The cells of a row that may show a face, found for the whole row
        // at once (no branch per cell), then visited eight at a time.
        std::vector<uint8_t> candidate(static_cast<size_t>(nx) + 8, 0);
        for (int k = static_cast<int>(from); k < to; ++k)
            for (int j = 0; j < ny; ++j) {
                const bool inner = shared && j > 0 && j < ny - 1 && k > 0 && k < nz - 1;
                const uint8_t* r = s + layer * k + row * j;
                uint8_t* c = candidate.data();
                if (inner && nx > 2) {
                    c[0] = r[0], c[nx - 1] = r[nx - 1];
                    for (int i = 1; i < nx - 1; ++i)
                        c[i] = r[i] & ~(r[i - 1] & r[i + 1] & r[i - row] & r[i + row] & r[i - layer] & r[i + layer]);
                } else {
                    std::copy(r, r + nx, c);
                }
                for (int i0 = 0; i0 < nx; i0 += 8) {
                    uint64_t word;
                    std::memcpy(&word, c + i0, 8);
                    if (!word) continue;
                    for (int i = i0; i < std::min(nx, i0 + 8); ++i) {
                        if (!c[i]) continue;
                        const uint8_t shown = directions(i, j, k);
                        if (!shown) continue;
                        found.push_back({layer * k + row * j + i, shown});
                        faces += __builtin_popcount(shown);
                    }
                }
            }
        facesOfPart[part] = faces;
        shownOfPart[part] = std::move(found);
    });

    // The faces are written in pieces of layers, each with its own
    // vertices, then joined in order. On the shared-node layout a piece's
    // vertex map covers the node layers its cells touch; a node of the
    // layer two pieces share keeps the vertex the earlier piece gave it,
    // so vertices are numbered as one walk over the cells would number
    // them.
    const float* nodes = corners.IsCornerPoint() ? nullptr : grid.GetCoords();
    const long long nodeRow = nx + 1LL, nodeLayer = nodeRow * (ny + 1LL);
    struct Piece {
        ro3d::PictureVector<float> positions;
        ro3d::PictureVector<uint32_t> quads, cells;
        ro3d::PictureVector<uint8_t> directions;
        // Shared-node layout: the vertex of each node, by node layer. Cells
        // walked layer by layer need only the two node layers of the cell
        // layer they are on (`rolling`); cells walked in record order, all.
        bool rolling = false;
        // All layers (`allLayers`), or two: the thread's own, every entry
        // kNoVertex between pieces (`Release`), so that a piece of a layer
        // or two does not clear two layers' worth first.
        uint32_t* nodeVertex = nullptr;
        std::vector<uint32_t> allLayers;
        int layerK = 0;                    // rolling: the cell layer the two node layers are of
        // Rolling: which half of `nodeVertex` holds the upper node layer of
        // cell layer `layerK`, and the nodes given a vertex in each half
        // (those alone are cleared when a half is used again: clearing a
        // whole layer for each cell layer would be most of the work).
        int lowerHalf = 0;
        std::vector<uint32_t> touched[2];
        // The vertices on the piece's first and last node layer (vertex,
        // node within its layer), which the pieces before and after share.
        int fromLayer = 0, toLayer = 0;
        std::vector<std::pair<uint32_t, uint32_t>> first, last;
        // Rolling: moves the two node layers to those of cell layer k.
        void Reach(int k, long long nodeLayer) {
            if (k == layerK) return;
            // One layer on, the lower layer's half takes the new upper
            // layer; further on, both are new.
            const bool next = k == layerK + 1;
            for (int half = 0; half < 2; ++half) {
                if (next && half != lowerHalf) continue;
                uint32_t* layerVertex = nodeVertex + half * nodeLayer;
                for (uint32_t node : touched[half]) layerVertex[node] = kNoVertex;
                touched[half].clear();
            }
            if (next) lowerHalf = 1 - lowerHalf;
            layerK = k;
        }
        // The vertices of node layer k + upper (0 or 1) of cell layer k.
        uint32_t* LayerVertex(int k, int upper, long long nodeLayer) {
            if (!rolling) return nodeVertex + nodeLayer * (k + upper);
            return nodeVertex + nodeLayer * (upper ? 1 - lowerHalf : lowerHalf);
        }
        // Rolling: gives the thread's two layers back as they were taken.
        void Release(long long nodeLayer) {
            if (!rolling || !nodeVertex) return;
            for (int half = 0; half < 2; ++half) {
                for (uint32_t node : touched[half]) nodeVertex[half * nodeLayer + node] = kNoVertex;
                touched[half].clear();
            }
            nodeVertex = nullptr;
        }
        void Took(int upper, uint32_t inLayer) {
            if (rolling) touched[upper ? 1 - lowerHalf : lowerHalf].push_back(inLayer);
        }
    };
    // The faces of the cell at position p, natural index n, into a piece.
    auto emit = [&](Piece& piece, int p, int i, int j, int k, int shown) {
        if (nodes) {
            // Only the nodes of the faces drawn are read, and of those only
            // the ones without a vertex yet (a node has one only when a face
            // with all its corners numbers took it).
            if (piece.rolling) piece.Reach(k, nodeLayer);
            uint32_t* layerVertex[2] = {piece.LayerVertex(k, 0, nodeLayer), piece.LayerVertex(k, 1, nodeLayer)};
            for (int d = 0; d < 6; ++d) {
                if (!(shown & 1 << d)) continue;
                long long node[4];
                uint32_t* vertex[4];
                uint32_t inLayer[4];
                bool finite = true;
                for (int c = 0; c < 4; ++c) {
                    const int corner = kFaceCorners[d][c];
                    inLayer[c] = static_cast<uint32_t>(i + (corner & 1) + nodeRow * (j + ((corner >> 1) & 1)));
                    node[c] = inLayer[c] + nodeLayer * (k + (corner >> 2));
                    vertex[c] = layerVertex[corner >> 2] + inLayer[c];
                    if (*vertex[c] == kNoVertex && !Finite(nodes + 3 * node[c])) finite = false;
                }
                if (!finite) continue;
                for (int c = 0; c < 4; ++c) {
                    if (*vertex[c] == kNoVertex) {
                        const uint32_t v = static_cast<uint32_t>(piece.positions.size() / 3);
                        *vertex[c] = v;
                        piece.Took(kFaceCorners[d][c] >> 2, inLayer[c]);
                        const float* q = nodes + 3 * node[c];
                        piece.positions.insert(piece.positions.end(), q, q + 3);
                        const int layerOfNode = k + (kFaceCorners[d][c] >> 2);
                        if (layerOfNode == piece.fromLayer) piece.first.push_back({v, inLayer[c]});
                        if (layerOfNode == piece.toLayer) piece.last.push_back({v, inLayer[c]});
                    }
                    piece.quads.push_back(*vertex[c]);
                }
                piece.cells.push_back(static_cast<uint32_t>(p));
                piece.directions.push_back(static_cast<uint8_t>(d));
            }
            return;
        }
        float cell[8][3];
        corners.Cell(i, j, k, cell);
        uint32_t local[8];
        for (uint32_t& v : local) v = kNoVertex;
        auto vertex = [&](int c) {
            if (local[c] != kNoVertex) return local[c];
            local[c] = static_cast<uint32_t>(piece.positions.size() / 3);
            piece.positions.insert(piece.positions.end(), {cell[c][0], cell[c][1], cell[c][2]});
            return local[c];
        };
        for (int d = 0; d < 6; ++d) {
            if (!(shown & 1 << d)) continue;
            const int* fc = kFaceCorners[d];
            if (!Finite(cell[fc[0]]) || !Finite(cell[fc[1]]) || !Finite(cell[fc[2]]) || !Finite(cell[fc[3]])) continue;
            for (int c = 0; c < 4; ++c) piece.quads.push_back(vertex(fc[c]));
            piece.cells.push_back(static_cast<uint32_t>(p));
            piece.directions.push_back(static_cast<uint8_t>(d));
        }
    };
    // Room for the faces found in layers [from, to) (those with a corner
    // that is not a number are left out) and for their vertices.
    auto prepare = [&](Piece& piece, long long from, long long to, long long faces, long long shownCells,
                       bool rolling) {
        piece.quads.reserve(static_cast<size_t>(4 * faces));
        piece.cells.reserve(static_cast<size_t>(faces));
        piece.directions.reserve(static_cast<size_t>(faces));
        const long long touched = (to - from + 1) * nodeLayer;
        piece.positions.reserve(static_cast<size_t>(3 * (nodes ? std::min(touched, 4 * faces) : 8 * shownCells)));
        piece.fromLayer = static_cast<int>(from);
        piece.toLayer = static_cast<int>(to);
        if (nodes) {
            piece.rolling = rolling;
            piece.layerK = static_cast<int>(from);
            if (rolling) {
                thread_local std::vector<uint32_t> twoLayers;
                if (twoLayers.size() < static_cast<size_t>(2 * nodeLayer))
                    twoLayers.resize(static_cast<size_t>(2 * nodeLayer), kNoVertex);
                piece.nodeVertex = twoLayers.data();
            } else {
                piece.allLayers.assign(static_cast<size_t>(nodeLayer * (nz + 1LL)), kNoVertex);
                piece.nodeVertex = piece.allLayers.data();
            }
        }
    };

    // Faces come cell by cell in position order. Positions usually follow
    // the natural order: then the cells are walked in natural order, with
    // no index to divide and no record to read per cell.
    const int cells = grid.GetCells();
    long long next = 0;
    for (int part = 0; part < shownParts && next >= 0; ++part) {
        if (!inOrderOfPart[part]) {
            next = -1;
        } else if (activeOfPart[part] > 0) {
            next = firstOfPart[part] == next ? next + activeOfPart[part] : -1;
        }
    }
    long long faceCount = 0, cellCount = 0;
    for (int q = 0; q < shownParts; ++q) {
        faceCount += facesOfPart[q];
        cellCount += static_cast<long long>(shownOfPart[q].size());
    }
    std::vector<Piece> pieces;
    if (next == cells) {
        // The layers' pieces grouped in order into pieces of about the same
        // number of faces, a few per thread (on one thread, one: nothing to
        // join); a layer of many faces is a piece of its own.
        const int threads = ro3d::PictureThreads();
        const long long most = threads == 1 ? faceCount + 1 : std::max(1LL, faceCount / (4LL * threads));
        std::vector<int> groupFrom{0};  // the first layer piece of each group, then the end
        long long inGroup = 0;
        for (int q = 0; q < shownParts; ++q) {
            if (inGroup > 0 && inGroup + facesOfPart[q] > most) {
                groupFrom.push_back(q);
                inGroup = 0;
            }
            inGroup += facesOfPart[q];
        }
        groupFrom.push_back(shownParts);
        const int groups = static_cast<int>(groupFrom.size()) - 1;
        // The groups of the most faces are taken first.
        std::vector<long long> facesOfGroup(static_cast<size_t>(groups), 0);
        for (int g = 0; g < groups; ++g)
            for (int q = groupFrom[g]; q < groupFrom[g + 1]; ++q) facesOfGroup[g] += facesOfPart[q];
        std::vector<int> order(static_cast<size_t>(groups));
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return facesOfGroup[a] > facesOfGroup[b]; });
        pieces.resize(static_cast<size_t>(groups));
        ro3d::ForEachPiece(groups, [&](int taken) {
            const int g = order[taken];
            long long from, to, unused;
            ro3d::PartRange(nz, groupFrom[g], shownParts, from, unused);
            ro3d::PartRange(nz, groupFrom[g + 1] - 1, shownParts, unused, to);
            const long long faces = facesOfGroup[g];
            long long shownCells = 0;
            for (int q = groupFrom[g]; q < groupFrom[g + 1]; ++q)
                shownCells += static_cast<long long>(shownOfPart[q].size());
            // Filled here and moved once: pieces side by side would
            // share cache lines as their vectors grow.
            Piece piece;
            {
                prepare(piece, from, to, faces, shownCells, true);
                // The thread's layers are given back before the piece is
                // moved, whatever happens.
                struct Releasing {
                    Piece& piece;
                    long long nodeLayer;
                    ~Releasing() { piece.Release(nodeLayer); }
                } releasing{piece, nodeLayer};
                if (g == 0 && groups > 1 && !apart) {
                    // The first piece becomes the whole: room for all.
                    piece.quads.reserve(static_cast<size_t>(4 * faceCount));
                    piece.cells.reserve(static_cast<size_t>(faceCount));
                    piece.directions.reserve(static_cast<size_t>(faceCount));
                    const long long vertices = nodes ? std::min((nx + 1LL) * (ny + 1LL) * (nz + 1LL), 4 * faceCount)
                                                     : 8 * cellCount;
                    piece.positions.reserve(static_cast<size_t>(3 * vertices));
                }
                for (int q = groupFrom[g]; q < groupFrom[g + 1]; ++q)
                    for (const ShownCell& cell : shownOfPart[q]) {
                        const long long n = cell.natural;
                        emit(piece, natural2Position[n], static_cast<int>(n % row), static_cast<int>(n / row % ny),
                             static_cast<int>(n / layer), cell.shown);
                    }
            }
            pieces[g] = std::move(piece);
        });
    } else {
        std::vector<uint8_t> shownOf(static_cast<size_t>(total), 0);
        for (int q = 0; q < shownParts; ++q)
            for (const ShownCell& cell : shownOfPart[q]) shownOf[cell.natural] = cell.shown;
        pieces.resize(1);
        prepare(pieces[0], 0, nz, faceCount, cellCount, false);
        for (int p = 0; p < cells; ++p) {
            if (!flags[p]) continue;
            const int n = grid.GetCellNaturalIndex(p);
            if (shownOf[n]) emit(pieces[0], p, n % nx, (n / nx) % ny, n / (nx * ny), shownOf[n]);
        }
    }
    while (!pieces.empty() && pieces.back().cells.empty()) pieces.pop_back();
    if (pieces.empty()) return out;
    if (apart) {
        for (Piece& piece : pieces) {
            if (piece.cells.empty()) continue;
            VisibleFaces faces;
            faces.orientation = out.orientation;
            faces.positions = std::move(piece.positions);
            faces.quads = std::move(piece.quads);
            faces.cells = std::move(piece.cells);
            faces.directions = std::move(piece.directions);
            apart->push_back(std::move(faces));
        }
        return out;
    }
    if (pieces.size() == 1) {
        out.positions = std::move(pieces[0].positions);
        out.quads = std::move(pieces[0].quads);
        out.cells = std::move(pieces[0].cells);
        out.directions = std::move(pieces[0].directions);
        return out;
    }

    // Joined: the first piece is the start of the whole; each other
    // piece's vertices are numbered after the earlier pieces', a shared
    // node's vertex taken from the piece before. What one piece needs of
    // the piece before is found in order (the vertices of the layer they
    // share, few); the vertices and faces are then copied at once.
    struct Join {
        uint32_t base = 0;  // the number of its first vertex of its own
        std::vector<std::pair<uint32_t, uint32_t>> shared;  // (vertex, vertex of the whole), by vertex
        // The whole's number of the piece's vertex v.
        uint32_t Id(uint32_t v) const {
            auto it = std::lower_bound(shared.begin(), shared.end(), std::make_pair(v, 0u));
            if (it != shared.end() && it->first == v) return it->second;
            return base + v - static_cast<uint32_t>(it - shared.begin());
        }
    };
    std::vector<Join> joins(pieces.size());
    // The vertices of the node layer between the piece joined last and the next.
    std::vector<uint32_t> edge(nodes ? static_cast<size_t>(nodeLayer) : 0, kNoVertex);
    std::vector<size_t> faceOffset(pieces.size() + 1, 0);
    size_t positionCount = 0;
    for (const Piece& piece : pieces) positionCount += piece.positions.size();
    Piece& head = pieces[0];
    out.positions = std::move(head.positions);
    out.quads = std::move(head.quads);
    out.cells = std::move(head.cells);
    out.directions = std::move(head.directions);
    for (const auto& [v, inLayer] : head.last) edge[inLayer] = v;
    faceOffset[1] = out.cells.size();
    uint32_t vertexCount = static_cast<uint32_t>(out.positions.size() / 3);
    for (size_t q = 1; q < pieces.size(); ++q) {
        const Piece& piece = pieces[q];
        Join& join = joins[q];
        // A piece's vertices on its first layer are listed as they were made.
        for (const auto& [v, inLayer] : piece.first)
            if (edge[inLayer] != kNoVertex) join.shared.push_back({v, edge[inLayer]});
        join.base = vertexCount;
        if (nodes) {
            // Only the entries the piece before set are cleared: a piece
            // may be a single layer.
            for (const auto& entry : pieces[q - 1].last) edge[entry.second] = kNoVertex;
            for (const auto& [v, inLayer] : piece.last) edge[inLayer] = join.Id(v);
        }
        vertexCount += static_cast<uint32_t>(piece.positions.size() / 3 - join.shared.size());
        faceOffset[q + 1] = faceOffset[q] + piece.cells.size();
    }
    const size_t faces = faceOffset.back();
    out.positions.reserve(positionCount);
    out.positions.resize(3 * static_cast<size_t>(vertexCount));
    out.quads.resize(4 * faces);
    out.cells.resize(faces);
    out.directions.resize(faces);
    ro3d::ForEachPiece(static_cast<long long>(pieces.size()) - 1, [&](int later) {
        std::vector<uint32_t> ids;
        {
            const size_t q = static_cast<size_t>(later) + 1;
            const Piece& piece = pieces[q];
            const Join& join = joins[q];
            const uint32_t vertices = static_cast<uint32_t>(piece.positions.size() / 3);
            ids.resize(vertices);
            size_t s = 0;
            for (uint32_t v = 0; v < vertices; ++v) {
                if (s < join.shared.size() && join.shared[s].first == v) {
                    ids[v] = join.shared[s++].second;
                    continue;
                }
                ids[v] = join.base + v - static_cast<uint32_t>(s);
                std::copy(piece.positions.begin() + 3 * v, piece.positions.begin() + 3 * v + 3,
                          out.positions.begin() + 3 * static_cast<size_t>(ids[v]));
            }
            const size_t at = faceOffset[q];
            for (size_t c = 0; c < piece.quads.size(); ++c) out.quads[4 * at + c] = ids[piece.quads[c]];
            std::copy(piece.cells.begin(), piece.cells.end(), out.cells.begin() + at);
            std::copy(piece.directions.begin(), piece.directions.end(), out.directions.begin() + at);
        }
    });
    return out;
}

}  // namespace

VisibleFaces ExtractFaces(const ktGrid& grid, FlagsView flags, const GridShape* shape) {
    return Faces(grid, flags, shape, nullptr);
}

std::vector<VisibleFaces> ExtractFacePieces(const ktGrid& grid, FlagsView flags, const GridShape* shape) {
    std::vector<VisibleFaces> pieces;
    Faces(grid, flags, shape, &pieces);
    return pieces;
}

// Each point is looked at once, not once per cell around it: on the
// shared-node layout a node counts when a flagged cell is one of the eight
// around it; on the corner-point layout x and y are linear in the depth
// along a pillar, so the shallowest and deepest corner depth the flagged
// cells have on each pillar give its extremes. In parts of layers, each
// with a box of its own (the box of a pillar's points between two depths
// is that of the two points).
bool CellsBox(const ktGrid& grid, FlagsView flags, float box[2][3]) {
    if (!grid.IsValid() || grid.GetDims().IsEmpty() || grid.GetCellNaturalIndex2GBDESCIndexArray().IsEmpty())
        return false;
    const AUptrArray<int> dims = grid.GetDims();
    const long long nx = dims[0], ny = dims[1], nz = dims[2], layer = nx * ny;
    const int* natural2Position = grid.GetCellNaturalIndex2GBDESCIndexArray().get();
    const long long positions = std::min<long long>(grid.GetCells(), static_cast<long long>(flags.size()));
    const float* zcorn = grid.IsCornerPoint() ? grid.GetZcorn().get() : nullptr;
    const float* pillars = grid.IsCornerPoint() ? grid.GetPillars().get() : nullptr;
    const float* xyz = grid.IsCornerPoint() ? nullptr : grid.GetCoords();
    if (grid.IsCornerPoint() ? !zcorn || !pillars
                             : !xyz || grid.GetCoordsSize() < 3 * (nx + 1) * (ny + 1) * (nz + 1))
        return false;

    auto on = [&](long long natural) -> uint8_t {
        const int p = natural2Position[natural];
        return p >= 0 && p < positions && flags[p];
    };
    const long long most = std::min<long long>(nz, layer * nz / kCellsPerPart + 1);

    // Extremes of the points that are numbers (none: low above high).
    struct PartBox {
        float low[3] = {kInf, kInf, kInf}, high[3] = {-kInf, -kInf, -kInf};
        void Add(const float p[3]) {
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) return;
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        }
    };
    std::vector<PartBox> boxes(static_cast<size_t>(most));
    if (zcorn) {
        ro3d::ForEachPart(most, [&](int part, int parts) {
            long long from, to;
            ro3d::PartRange(nz, part, parts, from, to);
            const float inf = std::numeric_limits<float>::infinity();
            std::vector<float> lowest(static_cast<size_t>((nx + 1) * (ny + 1)), inf), deepest(lowest.size(), -inf);
            for (long long k = from; k < to; ++k)
                for (long long j = 0, n = layer * k; j < ny; ++j)
                    for (long long i = 0; i < nx; ++i, ++n) {
                        if (!on(n)) continue;
                        for (int c = 0; c < 8; ++c) {
                            const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
                            const float z = zcorn[(2 * i + di) + 2 * nx * ((2 * j + dj) + 2 * ny * (2 * k + dk))];
                            if (!std::isfinite(z)) continue;
                            const size_t q = static_cast<size_t>((i + di) + (nx + 1) * (j + dj));
                            lowest[q] = std::min(lowest[q], z);
                            deepest[q] = std::max(deepest[q], z);
                        }
                    }
            PartBox out;
            for (size_t q = 0; q < lowest.size(); ++q) {
                if (!(lowest[q] <= deepest[q])) continue;
                // The point as ktGrid::GetCellCorners places it on its pillar.
                const float* pillar = pillars + 6 * q;
                const double span = double(pillar[5]) - pillar[2];
                for (float z : {lowest[q], deepest[q]}) {
                    const double t = span != 0 ? (double(z) - pillar[2]) / span : 0.0;
                    const float point[3] = {static_cast<float>(pillar[0] + t * (double(pillar[3]) - pillar[0])),
                                            static_cast<float>(pillar[1] + t * (double(pillar[4]) - pillar[1])), z};
                    out.Add(point);
                }
            }
            boxes[part] = out;
        });
    } else {
        // Node layers 0 .. nz; a node of layer k touches cells of layers
        // k - 1 and k.
        ro3d::ForEachPart(most, [&](int part, int parts) {
            long long from, to;
            ro3d::PartRange(nz + 1, part, parts, from, to);
            std::vector<uint8_t> column(static_cast<size_t>(layer));
            // Kept here and stored once, away from the other parts' boxes.
            PartBox out;
            for (long long k = from; k < to; ++k) {
                for (long long c = 0; c < layer; ++c)
                    column[c] = (k < nz ? on(layer * k + c) : 0) | (k > 0 ? on(layer * (k - 1) + c) : 0);
                for (long long j = 0; j <= ny; ++j) {
                    const float* node = xyz + 3 * (nx + 1) * (j + (ny + 1) * k);
                    const bool south = j > 0, north = j < ny;
                    const uint8_t* c = column.data() + (j - south) * nx;
                    for (long long i = 0; i <= nx; ++i) {
                        // The up to four columns around the node.
                        bool used;
                        if (i > 0 && i < nx && south && north)
                            used = c[i - 1] | c[i] | c[nx + i - 1] | c[nx + i];
                        else {
                            const bool west = i > 0, east = i < nx;
                            const uint8_t* b = c + (i - west);
                            used = (south && west && b[0]) || (south && east && b[west]) ||
                                   (north && west && b[south * nx]) || (north && east && b[south * nx + west]);
                        }
                        if (used) out.Add(node + 3 * i);
                    }
                }
            }
            boxes[part] = out;
        });
    }
    PartBox all;
    for (const PartBox& part : boxes) {
        all.Add(part.low);
        all.Add(part.high);
    }
    if (!(all.low[0] <= all.high[0])) return false;
    for (int a = 0; a < 3; ++a) box[0][a] = all.low[a], box[1][a] = all.high[a];
    return true;
}

CellFlags VisibleCells(const CModelGroupObj& display) {
    AUptr<ktGrid> grid = display.GetGrid();
    const int cells = grid.IsEmpty() ? 0 : grid->GetCells();
    CellFlags flags;
    const ktSCResult* roi = display.GetSelection().GetResult(ktSCResult::ModelROI);
    if (!roi || roi->GetNCells() != cells) {
        flags.assign(static_cast<size_t>(cells), 0);
        return flags;
    }
    flags.resize(static_cast<size_t>(cells));  // every flag set below
    const bool* selected = roi->GetData();
    ro3d::ForEachRange(cells, kCellsPerPiece, [&](long long from, long long to) {
        for (long long p = from; p < to; ++p) flags[p] = selected[p] ? 1 : 0;
    });
    return flags;
}

VisibleFaces DisplayFaces(const CModelGroupObj& display) {
    AUptr<ktGrid> grid = display.GetGrid();
    if (grid.IsEmpty()) return VisibleFaces();
    return ExtractFaces(*grid, VisibleCells(display));
}

void SliceCells(const CIJKSliceObj& slice, const ktGrid& grid, CellFlags& flags) {
    const int dims[3] = {grid.GetDims()[0], grid.GetDims()[1], grid.GetDims()[2]};
    std::vector<uint8_t> on[3];
    bool used[3];
    for (int axis = 0; axis < 3; ++axis) {
        on[axis].assign(static_cast<size_t>(std::max(dims[axis], 0)), 0);
        used[axis] = false;
        if (!slice.IsSlicesEnabled(axis)) continue;
        for (int index : slice.GetSlices(axis))
            if (index >= 0 && index < dims[axis]) {
                on[axis][index] = 1;
                used[axis] = true;
            }
    }
    const bool ijUnion = slice.GetIJCombineType() == 0, kUnion = slice.GetKCombineType() == 0;
    const long long cells = std::min<long long>(grid.GetCells(), static_cast<long long>(flags.size()));
    ro3d::ForEachRange(cells, kCellsPerPiece, [&](long long begin, long long end) {
      for (long long p = begin; p < end; ++p) {
        if (!flags[p]) continue;
        const int n = grid.GetCellNaturalIndex(static_cast<int>(p));
        const int ijk[3] = {grid.GetCellNaturalIIndex(n), grid.GetCellNaturalJIndex(n), grid.GetCellNaturalKIndex(n)};
        bool ij;
        const bool hasIJ = used[0] || used[1];
        if (used[0] && used[1])
            ij = ijUnion ? (on[0][ijk[0]] || on[1][ijk[1]]) : (on[0][ijk[0]] && on[1][ijk[1]]);
        else
            ij = (used[0] && on[0][ijk[0]]) || (used[1] && on[1][ijk[1]]);
        bool inside;
        if (hasIJ && used[2])
            inside = kUnion ? (ij || on[2][ijk[2]]) : (ij && on[2][ijk[2]]);
        else
            inside = hasIJ ? ij : (used[2] && on[2][ijk[2]]);
        flags[p] = inside ? 1 : 0;
      }
    });
}

void RSliceCells(const CRSliceObj& slice, const ktGrid& grid, CellFlags& flags) {
    const std::vector<Point2f>& line = slice.GetRLine();
    const double half = std::isfinite(slice.GetThickness()) ? 0.5 * std::fabs(slice.GetThickness()) : 0.0;
    const long long cells = std::min<long long>(grid.GetCells(), static_cast<long long>(flags.size()));
    ro3d::ForEachRange(cells, kCellsPerPiece, [&](long long begin, long long end) {
      for (long long p = begin; p < end; ++p) {
        if (!flags[p]) continue;
        bool hit = false;
        if (!line.empty()) {
            // The cell's horizontal box, widened.
            float c[8][3];
            grid.GetCellCorners(grid.GetCellNaturalIndex(static_cast<int>(p)), c);
            double box[4] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
            for (const auto& corner : c) {
                box[0] = std::min(box[0], double(corner[0]));
                box[1] = std::min(box[1], double(corner[1]));
                box[2] = std::max(box[2], double(corner[0]));
                box[3] = std::max(box[3], double(corner[1]));
            }
            box[0] -= half, box[1] -= half, box[2] += half, box[3] += half;
            if (line.size() == 1) hit = SegmentMeetsBox(line[0].x, line[0].y, line[0].x, line[0].y, box);
            for (size_t s = 0; s + 1 < line.size() && !hit; ++s)
                hit = SegmentMeetsBox(line[s].x, line[s].y, line[s + 1].x, line[s + 1].y, box);
        }
        flags[p] = hit ? 1 : 0;
      }
    });
}

}  // namespace scene
