// The visible geometry of a model display as plain arrays in model
// coordinates, independent of any painter: the faces of a set of cells that
// bound it (towards a cell outside the set, inactive or beyond the grid) or
// that meet a neighbour's face that does not coincide with them (a fault),
// with the cell of each face. The picture renderer projects and paints
// these; the browser viewer sends the same arrays (float32 positions,
// uint32 indices, the cell of each face). Works on both coordinate layouts
// of the grid; collapsed (zero-thickness) cells make no faces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PictureMemory.h"

class ktGrid;
class CModelGroupObj;
class CIJKSliceObj;
class CRSliceObj;

namespace scene {

// Face directions, the index of a face in a cell.
enum FaceDirection : uint8_t { MinusI = 0, PlusI, MinusJ, PlusJ, MinusK, PlusK };

// The four corners of each face direction as cell corner numbers
// (c = di + 2 dj + 4 dk, as ktGrid::GetCellCorners), ordered so that
// (v2 - v0) x (v3 - v1) points out of the cell when (i, j, k) is
// right-handed in model coordinates (VisibleFaces::orientation +1).
extern const int kFaceCorners[6][4];

// One flag per active cell (GBDESC order), as a picture's array
// (PictureMemory.h): a resize leaves the flags it adds unset.
using CellFlags = ro3d::PictureVector<uint8_t>;

// Flags read where they lie, in a vector of either kind.
class FlagsView {
public:
    template <class Allocator>
    FlagsView(const std::vector<uint8_t, Allocator>& flags) : m_data(flags.data()), m_size(flags.size()) {}
    size_t size() const { return m_size; }
    uint8_t operator[](size_t position) const { return m_data[position]; }
    const uint8_t* data() const { return m_data; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// The same flags, copied on the picture threads.
void CopyFlags(const CellFlags& from, CellFlags& to);

// Its arrays are a picture's (PictureMemory.h): a resize leaves them unset.
struct VisibleFaces {
    ro3d::PictureVector<float> positions;     // x, y, z of each vertex
    ro3d::PictureVector<uint32_t> quads;      // 4 vertex indices per face, in kFaceCorners order
    ro3d::PictureVector<uint32_t> cells;      // per face: the cell's active position (GBDESC order)
    ro3d::PictureVector<uint8_t> directions;  // per face: its FaceDirection
    // +1 when (i, j, k) is right-handed in model coordinates (x, y and the
    // depth z), -1 when left-handed: the side the quads' normals face.
    int orientation = 1;

    size_t FaceCount() const { return cells.size(); }
    size_t VertexCount() const { return positions.size() / 3; }
    // Two triangles per face (v0 v1 v2, v0 v2 v3), 6 indices per face, for
    // drawing interfaces that take triangles.
    std::vector<uint32_t> Triangles() const;
};

// The faces of the cells flagged in `flags` (one flag per active position,
// GBDESC order; a shorter list gives no faces). A face is kept when the
// cell on its other side is not flagged, inactive, outside the grid or
// collapsed, or when that cell's face does not coincide with it; along K
// the look passes through collapsed cells, so a pinched-out layer leaves no
// faces between the layers it separates. Faces with a corner that is not a
// finite number are left out. Vertices are shared between faces where the
// layout shares them (the nodes of the shared-node layout; a cell's own
// corners on the corner-point layout).
//
// `shape` is the grid's (ShapeOf); without one it is found here.
struct GridShape;
VisibleFaces ExtractFaces(const ktGrid& grid, FlagsView flags, const GridShape* shape = nullptr);
// The same faces in the order ExtractFaces gives them, in the pieces of
// layers they were found in (one on one thread), each piece with vertices
// of its own (those of the layer two pieces share are in both): for a
// painter that takes the faces piece by piece, without the join.
std::vector<VisibleFaces> ExtractFacePieces(const ktGrid& grid, FlagsView flags, const GridShape* shape = nullptr);

// What the faces of a grid's cells owe to its geometry alone: which cells
// are collapsed (found in one pass over every point of the grid) and the
// handedness of (i, j, k). A display keeps its grid's
// (CModelGroupObj::GridShape), so that only its first picture makes that
// pass.
struct GridShape {
    std::unique_ptr<uint8_t[]> collapsed;  // per natural index; null when no cell is
    int orientation = 1;                   // as VisibleFaces::orientation
};
std::shared_ptr<const GridShape> ShapeOf(const ktGrid& grid);

// The box of the corners of the flagged cells (one flag per active
// position) that are numbers, min then max; false when there is none.
bool CellsBox(const ktGrid& grid, FlagsView flags, float box[2][3]);

// The cells a model display shows: its region of interest (the IJK box and
// the thresholds), one flag per active cell; all 0 when it is not up to date.
CellFlags VisibleCells(const CModelGroupObj& display);

// Of the flagged cells (one flag per active position), those on the slices
// of an IJK slice object: for each axis whose slices are enabled and not
// empty, the cells at those indices. Combine type 0 joins the I and J sets
// (and then the K set) as a union, any other value as an intersection.
void SliceCells(const CIJKSliceObj& slice, const ktGrid& grid, CellFlags& flags);
// Of the flagged cells, those whose horizontal box, widened by half the
// thickness, an arbitrary slice's polyline passes through; a single point
// takes the cells it lies in.
void RSliceCells(const CRSliceObj& slice, const ktGrid& grid, CellFlags& flags);

// The visible faces of a model display's own cells: ExtractFaces of
// VisibleCells on its grid; no faces without a usable grid.
VisibleFaces DisplayFaces(const CModelGroupObj& display);

}  // namespace scene
