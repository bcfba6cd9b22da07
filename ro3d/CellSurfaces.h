// Surfaces through the cells of a grid, as plain triangles in model
// coordinates, for the Cairo pictures and for the browser viewer alike:
// isosurfaces, isovolumes and vertical sections along a polyline.
//
// The property is given per cell; the value at a grid node is the mean of
// the cells around it (up to eight, by their (i, j, k) neighbourhood), and
// inside a cell the value is linear over each of six tetrahedra that share
// the cell's diagonal from corner 0 to corner 7. Neighbouring cells split
// their common face along the same diagonal, so surfaces have no cracks.
// Corners are read through ktGrid::GetCellCorners only, so corner-point
// grids with faults work as well as shared-node grids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ktGrid;

namespace cellsurface {

// Triangles, each with the value its colour shows and the cell it lies in.
struct Triangles {
    std::vector<float> xyz;    // 9 floats per triangle: x, y, z of three corners
    std::vector<float> value;  // one per triangle (NaN: no value)
    std::vector<int> cell;     // one per triangle: the cell's active position

    size_t Count() const { return cell.size(); }
    void Add(const float a[3], const float b[3], const float c[3], float v, int position);
    void Append(const Triangles& other);
};

// One value per node (i + j (NX+1) + k (NX+1)(NY+1)): the mean of the finite
// values of the active cells that touch it; NaN where there is none.
// `cellValues` holds one value per active cell (GBDESC order).
std::vector<float> NodeValues(const ktGrid& grid, const float* cellValues);

// `flags` (one per active cell, non-zero: take part) limits every surface to
// some cells; null takes them all.

// The surface where the node-interpolated value equals `level`; every
// triangle carries the level as its value.
Triangles Isosurface(const ktGrid& grid, const std::vector<float>& nodeValues, const uint8_t* flags, float level);

// The boundary of the parts of the cells whose interpolated value lies
// between the two levels (either order): the two level surfaces (valued at
// their level) and the parts of the outer faces of the cell set between
// them (valued at their cell's value).
Triangles Isovolume(const ktGrid& grid, const std::vector<float>& nodeValues, const float* cellValues,
                    const uint8_t* flags, float first, float second);

// The cut of the cells by the vertical surface along the polyline (x, y
// pairs in model units, at least two points; each piece ends at its
// points). Each piece of a cell carries the cell's value (NaN without
// `cellValues`).
Triangles Section(const ktGrid& grid, const float* cellValues, const uint8_t* flags, const std::vector<float>& line);

}  // namespace cellsurface
