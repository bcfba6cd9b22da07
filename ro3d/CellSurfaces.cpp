#include "CellSurfaces.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "PictureThreads.h"
#include "ktGrid.h"

namespace cellsurface {

namespace {

struct Vertex {
    float p[3];
    float f;  // the field being cut: a property value or a distance
};

// Six tetrahedra around the diagonal 0-7; corner c = di + 2 dj + 4 dk.
const int kTets[6][4] = {{0, 1, 3, 7}, {0, 3, 2, 7}, {0, 2, 6, 7}, {0, 6, 4, 7}, {0, 4, 5, 7}, {0, 5, 1, 7}};
// The outer faces (-I, +I, -J, +J, -K, +K) as the tetrahedra split them.
const int kFaceTriangles[6][2][3] = {{{0, 2, 6}, {0, 6, 4}}, {{1, 3, 7}, {5, 1, 7}}, {{0, 4, 5}, {0, 5, 1}},
                                     {{3, 2, 7}, {2, 6, 7}}, {{0, 1, 3}, {0, 3, 2}}, {{6, 4, 7}, {4, 5, 7}}};
// Same order of directions as kFaceTriangles, since Isovolume reads both with one index.
const int kNeighbour[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

// Stands for "no value": NodeValues writes it, and the corner checks leave out a cell that touches
// it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The point between a and b where a linear function with these values at
// the ends is zero.
Vertex Mix(const Vertex& a, const Vertex& b, float ha, float hb) {
    const float d = ha - hb;
    // Equal end values have no single crossing, and dividing by their difference would fail, so
    // the first end is taken.
    if (d == 0.0f) return a;
    // With 3 at a and -1 at b, t is 3 / 4, so the point lies three quarters of the way to b.
    const float t = ha / d;
    Vertex v;
    for (int k = 0; k < 3; ++k) v.p[k] = a.p[k] + t * (b.p[k] - a.p[k]);
    v.f = a.f + t * (b.f - a.f);
    return v;
}

// A convex polygon; clipping a triangle by two planes leaves at most five
// corners.
struct Polygon {
    Vertex v[8];
    int n = 0;
};

// Keeps the part where h >= 0 (h linear over the polygon).
template <class H>
void Clip(Polygon& poly, H h) {
    Polygon out;
    float hv[8];
    bool allIn = true;
    // The values are computed once per corner, so both edges at a corner agree on its side. An
    // empty polygon passes as all inside and stays empty.
    for (int i = 0; i < poly.n; ++i) {
        hv[i] = h(poly.v[i]);
        allIn = allIn && hv[i] >= 0;
    }
    if (allIn) return;
    // A pass adds at most two corners, so stopping at seven keeps writes within the eight slots:
    // six plus two is eight.
    for (int i = 0; i < poly.n && out.n < 7; ++i) {
        const int j = (i + 1) % poly.n;
        if (hv[i] >= 0) out.v[out.n++] = poly.v[i];
        // An edge whose ends lie on different sides adds its crossing point. A triangle with h of
        // 1, 1, -1 keeps two corners and gains two crossings, which makes four.
        if ((hv[i] >= 0) != (hv[j] >= 0)) out.v[out.n++] = Mix(poly.v[i], poly.v[j], hv[i], hv[j]);
    }
    poly = out;
}

// Splits the polygon into n - 2 triangles around its first corner, which is right only for convex
// shapes. Fewer than three corners, as after a clip that removed everything, add nothing.
void Fan(const Polygon& poly, float value, int position, Triangles& out) {
    for (int i = 1; i + 1 < poly.n; ++i) out.Add(poly.v[0].p, poly.v[i].p, poly.v[i + 1].p, value, position);
}

// The surface f = level inside one tetrahedron.
void MarchTet(const Vertex* const v[4], float level, float value, int position, Triangles& out) {
    // A corner exactly at the level counts as inside. The cell tests in the callers follow the
    // same convention.
    int in[4], outIdx[4], ni = 0, no = 0;
    for (int k = 0; k < 4; ++k) {
        if (v[k]->f >= level)
            in[ni++] = k;
        else
            outIdx[no++] = k;
    }
    // With all four corners on one side the surface does not pass through.
    if (ni == 0 || ni == 4) return;
    auto cut = [&](int a, int b) { return Mix(*v[a], *v[b], v[a]->f - level, v[b]->f - level); };
    // One corner stands alone, so the surface crosses the three edges that leave it and forms one
    // triangle.
    if (ni == 1 || ni == 3) {
        const int apex = ni == 1 ? in[0] : outIdx[0];
        const int* others = ni == 1 ? outIdx : in;
        const Vertex a = cut(apex, others[0]), b = cut(apex, others[1]), c = cut(apex, others[2]);
        out.Add(a.p, b.p, c.p, value, position);
        return;
    }
    // Two against two crosses four edges. Neighbouring points in the order a, b, c, d share an
    // inside or an outside corner, so they run round the quadrilateral and it can be split along
    // a-c.
    const Vertex a = cut(in[0], outIdx[0]), b = cut(in[0], outIdx[1]), c = cut(in[1], outIdx[1]),
                 d = cut(in[1], outIdx[0]);
    out.Add(a.p, b.p, c.p, value, position);
    out.Add(a.p, c.p, d.p, value, position);
}

// Walks the active cells that take part, with their (i, j, k) and the node
// index of their corner 0.
class CellWalk {
public:
    explicit CellWalk(const ktGrid& grid) : m_grid(grid) {
        const auto dims = grid.GetDims();
        m_nx = dims[0];
        m_ny = dims[1];
        m_nz = dims[2];
        // There is one node more than cells along each axis. With nx = 2 and ny = 3 the steps are
        // 1, 3 and 12, so corner 7 lies 16 nodes after corner 0.
        const long long sx = 1, sy = m_nx + 1, sz = (long long)(m_nx + 1) * (m_ny + 1);
        for (int c = 0; c < 8; ++c) m_cornerOffset[c] = (c & 1) * sx + ((c >> 1) & 1) * sy + (c >> 2) * sz;
    }
    int Dim(int a) const { return a == 0 ? m_nx : a == 1 ? m_ny : m_nz; }
    long long NodeOf(int i, int j, int k) const { return i + (long long)(m_nx + 1) * (j + (long long)(m_ny + 1) * k); }
    const long long* CornerOffsets() const { return m_cornerOffset; }
    void IJK(int natural, int& i, int& j, int& k) const {
        i = natural % m_nx;
        j = (natural / m_nx) % m_ny;
        k = natural / (m_nx * m_ny);
    }
    // The active position of (i, j, k) when it is inside and takes part, else -1.
    int Member(int i, int j, int k, const uint8_t* flags) const {
        // Neighbours of border cells arrive here with -1 or the dimension itself, and must be
        // turned away before an index is formed from them.
        if (i < 0 || j < 0 || k < 0 || i >= m_nx || j >= m_ny || k >= m_nz) return -1;
        const int q = m_grid.CellNaturalIndex2GBDESCIndex(i + (j + k * m_ny) * m_nx);
        // The flags are indexed by active position, not natural index, and null flags mean that
        // every active cell takes part.
        if (q < 0 || (flags && !flags[q])) return -1;
        return q;
    }

private:
    const ktGrid& m_grid;
    int m_nx = 0, m_ny = 0, m_nz = 0;
    long long m_cornerOffset[8];
};

bool Usable(const ktGrid& grid) {
    // Callers test this before using CellWalk, whose IJK divides by nx and ny, so a zero dimension
    // must not get through.
    if (!grid.IsValid() || grid.GetCells() <= 0) return false;
    const auto dims = grid.GetDims();
    return !dims.IsEmpty() && dims[0] > 0 && dims[1] > 0 && dims[2] > 0;
}

// The cell's corners with the node values as their field; false when a
// corner has no value.
bool CellCorners(const ktGrid& grid, int natural, const float* nodeValues, long long node0,
                 const long long* offsets, Vertex v[8]) {
    float xyz[8][3];
    // Geometry comes from the cell's own corners, while the field comes from the nodes shared with
    // its neighbours.
    grid.GetCellCorners(natural, xyz);
    for (int c = 0; c < 8; ++c) {
        v[c].f = nodeValues[node0 + offsets[c]];
        if (std::isnan(v[c].f)) return false;
        for (int a = 0; a < 3; ++a) v[c].p[a] = xyz[c][a];
    }
    return true;
}

// Smallest and largest corner value of a cell; false when one is NaN.
bool CornerRange(const float* nodeValues, long long node0, const long long* offsets, float& low, float& high) {
    low = high = nodeValues[node0];
    for (int c = 0; c < 8; ++c) {
        const float f = nodeValues[node0 + offsets[c]];
        // The explicit test is needed because std::min and std::max can pass over a NaN unnoticed.
        if (std::isnan(f)) return false;
        low = std::min(low, f);
        high = std::max(high, f);
    }
    return true;
}

// Cells below this many are not worth another thread.
const long long kCellsPerPiece = 50000;

// Calls add(p, triangles) for every active position p, in pieces at once
// (a few per thread: surfaces cross some parts of a model and not others),
// and joins the pieces' triangles in order, as one pass in order gives them.
template <class Add>
Triangles InPieces(const ktGrid& grid, const Add& add) {
    const long long cells = grid.GetCells();
    const int pieces = static_cast<int>(std::min<long long>(4LL * ro3d::PictureThreads(), cells / kCellsPerPiece + 1));
    std::vector<Triangles> ofPiece(static_cast<size_t>(pieces));
    ro3d::ForEachPiece(pieces, [&](int piece) {
        long long begin, end;
        ro3d::PartRange(cells, piece, pieces, begin, end);
        for (long long p = begin; p < end; ++p) add(static_cast<int>(p), ofPiece[piece]);
    });
    if (pieces == 1) return std::move(ofPiece[0]);
    Triangles out;
    size_t count = 0;
    for (const Triangles& piece : ofPiece) count += piece.Count();
    out.xyz.reserve(9 * count);
    out.value.reserve(count);
    out.cell.reserve(count);
    for (const Triangles& piece : ofPiece) out.Append(piece);
    return out;
}

}  // namespace

void Triangles::Add(const float a[3], const float b[3], const float c[3], float v, int position) {
    // A triangle is nine floats in xyz and one entry each in value and cell. Section relies on
    // this when it reads corner c of triangle n at 9 * n + 3 * c.
    xyz.insert(xyz.end(), {a[0], a[1], a[2], b[0], b[1], b[2], c[0], c[1], c[2]});
    value.push_back(v);
    cell.push_back(position);
}

void Triangles::Append(const Triangles& other) {
    // Cell positions are copied unchanged, so both lists must refer to the same grid.
    xyz.insert(xyz.end(), other.xyz.begin(), other.xyz.end());
    value.insert(value.end(), other.value.begin(), other.value.end());
    cell.insert(cell.end(), other.cell.begin(), other.cell.end());
}

std::vector<float> NodeValues(const ktGrid& grid, const float* cellValues) {
    if (!Usable(grid) || !cellValues) return {};
    const CellWalk walk(grid);
    const int nx = walk.Dim(0), ny = walk.Dim(1), nz = walk.Dim(2);
    const long long nodeRow = nx + 1LL, nodeLayer = nodeRow * (ny + 1LL);
    const long long nodes = nodeLayer * (nz + 1LL);
    std::vector<float> out(static_cast<size_t>(nodes));
    // Each node gathers the values of the up to eight active cells around
    // it, added in the order of their positions (the order a pass over the
    // cells adding to their corners adds them), so that every sum is the
    // same on any number of threads. In pieces of node layers.
    const int pieces = static_cast<int>(std::min<long long>(4LL * ro3d::PictureThreads(), nodes / kCellsPerPiece + 1));
    ro3d::ForEachPiece(pieces, [&](int piece) {
        long long from, to;
        ro3d::PartRange(nz + 1LL, piece, pieces, from, to);
        for (long long k = from; k < to; ++k)
            for (int j = 0; j <= ny; ++j)
                for (int i = 0; i <= nx; ++i) {
                    int around[8], found = 0;
                    for (int c = 0; c < 8; ++c) {
                        const int q = walk.Member(i - 1 + (c & 1), j - 1 + ((c >> 1) & 1), static_cast<int>(k) - 1 + (c >> 2),
                                                  nullptr);
                        if (q < 0 || !std::isfinite(cellValues[q])) continue;
                        // Kept in position order (eight at most).
                        int at = found++;
                        for (; at > 0 && around[at - 1] > q; --at) around[at] = around[at - 1];
                        around[at] = q;
                    }
                    float sum = 0.0f;
                    for (int c = 0; c < found; ++c) sum += cellValues[around[c]];
                    out[static_cast<size_t>(i + nodeRow * j + nodeLayer * k)] = found ? sum / found : kNaN;
                }
    });
    return out;
}

Triangles Isosurface(const ktGrid& grid, const std::vector<float>& nodeValues, const uint8_t* flags, float level) {
    Triangles out;
    if (!Usable(grid) || !std::isfinite(level)) return out;
    const CellWalk walk(grid);
    const long long* offsets = walk.CornerOffsets();
    const long long nodes = (long long)(walk.Dim(0) + 1) * (walk.Dim(1) + 1) * (walk.Dim(2) + 1);
    if (static_cast<long long>(nodeValues.size()) != nodes) return out;
    const float* f = nodeValues.data();
    return InPieces(grid, [&](int p, Triangles& into) {
        if (flags && !flags[p]) return;
        const int natural = grid.GetCellNaturalIndex(p);
        int i, j, k;
        walk.IJK(natural, i, j, k);
        const long long node0 = walk.NodeOf(i, j, k);
        float low, high;
        // Most cells lie wholly on one side: decided from the node values
        // alone, before any corner is read.
        if (!CornerRange(f, node0, offsets, low, high) || high < level || low >= level) return;
        Vertex v[8];
        if (!CellCorners(grid, natural, f, node0, offsets, v)) return;
        for (const auto& tet : kTets) {
            const Vertex* const t[4] = {&v[tet[0]], &v[tet[1]], &v[tet[2]], &v[tet[3]]};
            MarchTet(t, level, level, p, into);
        }
    });
}

Triangles Isovolume(const ktGrid& grid, const std::vector<float>& nodeValues, const float* cellValues,
                    const uint8_t* flags, float first, float second) {
    Triangles out;
    if (!Usable(grid) || !std::isfinite(first) || !std::isfinite(second)) return out;
    const float lowLevel = std::min(first, second), highLevel = std::max(first, second);
    const CellWalk walk(grid);
    const long long* offsets = walk.CornerOffsets();
    const long long nodes = (long long)(walk.Dim(0) + 1) * (walk.Dim(1) + 1) * (walk.Dim(2) + 1);
    if (static_cast<long long>(nodeValues.size()) != nodes) return out;
    const float* f = nodeValues.data();
    return InPieces(grid, [&](int p, Triangles& into) {
        if (flags && !flags[p]) return;
        const int natural = grid.GetCellNaturalIndex(p);
        int i, j, k;
        walk.IJK(natural, i, j, k);
        const long long node0 = walk.NodeOf(i, j, k);
        float low, high;
        if (!CornerRange(f, node0, offsets, low, high) || high < lowLevel || low > highLevel) return;
        Vertex v[8];
        if (!CellCorners(grid, natural, f, node0, offsets, v)) return;
        // The level surfaces inside the cell: the one at the low level has
        // the volume above it, the one at the high level below it.
        for (const auto& tet : kTets) {
            const Vertex* const t[4] = {&v[tet[0]], &v[tet[1]], &v[tet[2]], &v[tet[3]]};
            if (low < lowLevel) MarchTet(t, lowLevel, lowLevel, p, into);
            if (high > highLevel) MarchTet(t, highLevel, highLevel, p, into);
        }
        // The parts between the levels of the faces towards cells that do
        // not take part.
        const float value = cellValues ? cellValues[p] : kNaN;
        for (int d = 0; d < 6; ++d) {
            if (walk.Member(i + kNeighbour[d][0], j + kNeighbour[d][1], k + kNeighbour[d][2], flags) >= 0) continue;
            for (const auto& tri : kFaceTriangles[d]) {
                Polygon poly;
                for (int c = 0; c < 3; ++c) poly.v[poly.n++] = v[tri[c]];
                Clip(poly, [&](const Vertex& x) { return x.f - lowLevel; });
                Clip(poly, [&](const Vertex& x) { return highLevel - x.f; });
                Fan(poly, value, p, into);
            }
        }
    });
}

Triangles Section(const ktGrid& grid, const float* cellValues, const uint8_t* flags, const std::vector<float>& line) {
    Triangles out;
    if (!Usable(grid) || line.size() < 4) return out;
    struct Piece {
        double ax, ay, nx, ny, ux, uy;  // start, unit normal, direction scaled by 1 / length
    };
    std::vector<Piece> pieces;
    for (size_t s = 0; s + 3 < line.size(); s += 2) {
        const double ax = line[s], ay = line[s + 1], bx = line[s + 2], by = line[s + 3];
        const double dx = bx - ax, dy = by - ay, length2 = dx * dx + dy * dy;
        if (!(length2 > 0) || !std::isfinite(length2)) continue;
        const double length = std::sqrt(length2);
        pieces.push_back({ax, ay, -dy / length, dx / length, dx / length2, dy / length2});
    }
    if (pieces.empty()) return out;
    return InPieces(grid, [&](int p, Triangles& into) {
        if (flags && !flags[p]) return;
        const int natural = grid.GetCellNaturalIndex(p);
        float xyz[8][3];
        grid.GetCellCorners(natural, xyz);
        const float value = cellValues ? cellValues[p] : kNaN;
        for (const Piece& piece : pieces) {
            Vertex v[8];
            float dLow = std::numeric_limits<float>::infinity(), dHigh = -dLow;
            float tLow = dLow, tHigh = -dLow;
            bool finite = true;
            for (int c = 0; c < 8; ++c) {
                const double rx = xyz[c][0] - piece.ax, ry = xyz[c][1] - piece.ay;
                v[c].f = static_cast<float>(rx * piece.nx + ry * piece.ny);
                const float t = static_cast<float>(rx * piece.ux + ry * piece.uy);
                for (int a = 0; a < 3; ++a) v[c].p[a] = xyz[c][a];
                finite = finite && std::isfinite(v[c].f) && std::isfinite(xyz[c][2]);
                dLow = std::min(dLow, v[c].f), dHigh = std::max(dHigh, v[c].f);
                tLow = std::min(tLow, t), tHigh = std::max(tHigh, t);
            }
            if (!finite || dHigh < 0 || dLow >= 0 || tHigh < 0 || tLow > 1) continue;
            auto along = [&](const Vertex& x) {
                return static_cast<float>((x.p[0] - piece.ax) * piece.ux + (x.p[1] - piece.ay) * piece.uy);
            };
            for (const auto& tet : kTets) {
                const Vertex* const t[4] = {&v[tet[0]], &v[tet[1]], &v[tet[2]], &v[tet[3]]};
                Triangles cut;
                MarchTet(t, 0.0f, value, p, cut);
                for (size_t n = 0; n < cut.Count(); ++n) {
                    Polygon poly;
                    for (int c = 0; c < 3; ++c) {
                        Vertex& x = poly.v[poly.n++];
                        for (int a = 0; a < 3; ++a) x.p[a] = cut.xyz[9 * n + 3 * c + a];
                        x.f = 0.0f;
                    }
                    Clip(poly, along);
                    Clip(poly, [&](const Vertex& x) { return 1.0f - along(x); });
                    Fan(poly, value, p, into);
                }
            }
        }
    });
}

}  // namespace cellsurface
