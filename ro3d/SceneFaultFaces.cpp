// The faces of a model's faults as the scene walk gives them (FaultFacesPart).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "ModelGroupObj.h"
#include "SceneParts.h"
#include "ktGrid.h"
#include "ktLocalGrid.h"
#include "ktModel.h"

namespace sceneparts {

namespace {

// One of the two pillars of the shared side: the first cell's top and
// bottom corner on it, and the depths both cells reach there.
struct PillarSpan {
    const float* top;
    const float* bottom;
    float from, to;  // the overlap of the two cells' depths; from > to: none

    float At(float z, int axis) const {
        const float span = bottom[2] - top[2];
        const float t = span != 0 ? (z - top[2]) / span : 0.0f;
        return top[axis] + t * (bottom[axis] - top[axis]);
    }
};

PillarSpan Span(const float (&first)[8][3], const float (&second)[8][3], int firstCorner, int secondCorner) {
    const float* t1 = first[firstCorner];
    const float* b1 = first[firstCorner + 4];
    const float* t2 = second[secondCorner];
    const float* b2 = second[secondCorner + 4];
    const float from = std::max(std::min(t1[2], b1[2]), std::min(t2[2], b2[2]));
    const float to = std::min(std::max(t1[2], b1[2]), std::max(t2[2], b2[2]));
    return {t1, b1, from, to};
}

}  // namespace

FaultFacesPart FaultFaces(CModelGroupObj& display, const render::GridView& view, scene::FlagsView region) {
    FaultFacesPart part;
    const ktModel* model = display.GetModel();
    if (!model) return part;
    const ktNonNeighbourConnections& nnc = model->GetNonNeighbourConnections();
    const ktGrid& grid = view.Grid();
    const std::vector<float>& trans = nnc.GetTransmissibility();
    const bool valued = static_cast<int>(trans.size()) == nnc.GetCount();
    for (int c = 0; valued && c < nnc.GetCount(); ++c) {
        const float t = trans[c];
        if (!(std::isfinite(t) && t > 0)) continue;
        part.range.min = part.range.valid ? std::min(part.range.min, t) : t;
        part.range.max = part.range.valid ? std::max(part.range.max, t) : t;
        part.range.valid = true;
    }
    const int nx = grid.GetDims()[0], ny = grid.GetDims()[1];
    for (int c = 0; c < nnc.GetCount(); ++c) {
        const int n1 = nnc.GetCell1()[c], n2 = nnc.GetCell2()[c];
        if (n1 < 0 || n2 < 0 || n1 >= grid.GetTotalCells() || n2 >= grid.GetTotalCells()) continue;
        const int p1 = grid.CellNaturalIndex2GBDESCIndex(n1), p2 = grid.CellNaturalIndex2GBDESCIndex(n2);
        if (p1 < 0 || p2 < 0 || !region[p1] || !region[p2]) continue;
        const int di = n2 % nx - n1 % nx, dj = (n2 / nx) % ny - (n1 / nx) % ny;
        if (std::abs(di) + std::abs(dj) != 1) continue;
        float first[8][3], second[8][3];
        grid.GetCellCorners(n1, first);
        grid.GetCellCorners(n2, second);
        // Corner c = ci + 2 cj + 4 ck: the first cell's side towards the
        // second one, and the second cell's opposite side, on pillars 0, 1.
        PillarSpan spans[2];
        for (int p = 0; p < 2; ++p) {
            const int side1 = di + dj > 0 ? 1 : 0, side2 = 1 - side1;
            const int corner1 = di != 0 ? side1 + 2 * p : p + 2 * side1;
            const int corner2 = di != 0 ? side2 + 2 * p : p + 2 * side2;
            spans[p] = Span(first, second, corner1, corner2);
        }
        if (!(spans[0].to > spans[0].from) && !(spans[1].to > spans[1].from)) continue;
        // Where the cells overlap on one pillar only, the face ends in a
        // point on the other, where they come nearest.
        for (PillarSpan& s : spans)
            if (!(s.to >= s.from)) s.from = s.to = 0.5f * (s.from + s.to);
        float a0[3], a1[3], b0[3], b1[3];
        for (int axis = 0; axis < 3; ++axis) {
            a0[axis] = spans[0].At(spans[0].from, axis);
            a1[axis] = spans[0].At(spans[0].to, axis);
            b0[axis] = spans[1].At(spans[1].from, axis);
            b1[axis] = spans[1].At(spans[1].to, axis);
        }
        a0[2] = spans[0].from, a1[2] = spans[0].to, b0[2] = spans[1].from, b1[2] = spans[1].to;
        const float value = valued ? trans[c] : std::numeric_limits<float>::quiet_NaN();
        part.triangles.Add(a0, a1, b1, value, p1);
        part.triangles.Add(a0, b1, b0, value, p1);
        part.connections.push_back(c);
    }
    return part;
}

}  // namespace sceneparts
