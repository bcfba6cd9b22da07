// What a viewer shows, for a page that draws it with WebGL: the visible
// faces of every model display as binary buffers (16-bit positions over the
// grid's box), the palette colour of each face's cell at the current step
// as a 16-bit code, and the settings that
// decide how they look (camera, lights, palettes, background, title,
// legend, axes) as JSON. The page draws what the engine decides: the camera
// is the renderer's, the visible set the display's region of interest.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class IViewer;
class CViewer;
class CModelGroupObj;
class ktGrid;

class COLORPALETTE;
namespace scene {
struct GridShape;
}

namespace webscene {

// Faces of one set of cells (quadrilaterals), or the triangles of a
// surface through them, as the page receives them: each corner of each face
// its own vertex, quantised to 16 bits per axis over a box (the grid's), and
// the natural index of the cell each face belongs to.
struct FaceBuffers {
    uint32_t corners = 4;  // corners per face: 4 quads, 3 triangles
    double low[3] = {0, 0, 0}, high[3] = {0, 0, 0};  // the box, model coordinates
    std::vector<uint16_t> positions;    // x, y, z per corner: 0 .. 65535 from low to high
    std::vector<uint32_t> cells;        // natural index per face
    std::vector<int32_t> cellPositions; // active-cell position per face (for its values)
    // The direction of each face in its cell (scene::FaceDirection) for the
    // faces of cells, which come in the order of (cell position, direction);
    // empty for triangles. Not sent: it tells faces of two sets apart.
    std::vector<uint8_t> directions;

    size_t Faces() const { return cellPositions.size(); }
    // Faces of cells let go of their positions and natural indices and keep
    // what names each face (its cell's position and its direction), which
    // is all that comparing with them and PackChanges from them need.
    void KeepNamesOnly();
    // The same faces as `other`: for faces of cells of one grid, the same
    // cells and directions over the same box; else the same cells and
    // positions.
    bool SameAs(const FaceBuffers& other) const;
    // Quantises model coordinates (x, y, z per corner) over the box; with
    // `corners`, the corners are those vertices of `xyz`.
    void SetPositions(const float* xyz, size_t count, const uint32_t* corners = nullptr);
    // The same, after the corners already set.
    void AddPositions(const float* xyz, size_t count, const uint32_t* corners = nullptr);
    // "DVZQ", faces, corners, `version` (uint32 each), the box (low x, y, z, high
    // x, y, z, float64), the cells as differences from the previous face's
    // (uint32, modulo 2^32, the first from 0), then the quantised positions,
    // each as the difference from the same axis of the corner before
    // (uint16, modulo 2^16, the first corner's from 0); little-endian. The
    // differences of a regular grid repeat, so that gzip packs them tightly.
    std::string Pack(uint32_t version) const;
    // The faces, of `version`, as changes to `before` (faces of cells of the
    // same grid and box): "DVZP", faces, corners, the version of `before`
    // (uint32 each), the box, the number of runs and of added faces and
    // `version`, 0 (uint32 each),
    // each run's first face in `before` (0xFFFFFFFF: the next added faces)
    // and length (uint32 each), then the added faces' cells and positions
    // as Pack writes them. Empty when `before` does not fit, or when the
    // changes would not be smaller than Pack.
    std::string PackChanges(const FaceBuffers& before, uint32_t beforeVersion, uint32_t version) const;
};

// The outer faces of the flagged cells (flags per active cell, in GBDESC
// order): faces towards a neighbour that is not flagged, inactive or
// outside the grid, quantised over the grid's box. `shape` is the grid's
// (a display keeps it), without which it is found again over every point.
void ExtractFaces(const ktGrid& grid, const std::vector<uint8_t>& flags, FaceBuffers& out,
                  const scene::GridShape* shape = nullptr);

// The colour codes the page draws faces with, one per face: the entry of
// `palette` over the range rangeMin .. rangeMax that the pictures give the
// value (its index 0 .. 255 times 256), 0xFFFF where there is none.
std::vector<uint16_t> ColourCodes(const std::vector<float>& values, const COLORPALETTE& palette, float rangeMin,
                                  float rangeMax);
constexpr uint16_t kNoValueCode = 0xFFFF;

// The codes packed as "DVZC", faces (uint32), then one uint16 per face.
std::string PackCodes(const std::vector<uint16_t>& codes);

// Keeps the layers of one viewer between requests so that geometry is
// rebuilt, and its version raised, only when the visible set changes, and
// the colour codes only when they change.
class CSceneExporter {
public:
    // Brings the layers up to date and writes the scene for a window of
    // width x height pixels into `scene`.
    void Update(IViewer* viewer, int width, int height, nlohmann::json& scene);
    // Packed buffers of a layer as of the last Update; false for an unknown
    // layer. Geometry asked for `from` the version the asker holds comes as
    // the changes from it when they are kept and smaller.
    bool GetGeometry(const std::string& layer, std::string& out, unsigned from = 0) const;
    bool GetValues(const std::string& layer, std::string& out) const;
    // The layer of a display and the natural index of the cell of one of
    // its faces; -1 when there is no such face.
    long long CellOfFace(const std::string& layer, size_t face) const;

private:
    struct Layer;
    // Keeps new faces (null: the layer's stay) and colour codes, raising
    // the versions of what changed.
    void Store(Layer& layer, FaceBuffers* faces, std::vector<uint16_t> codes);
    struct Layer {
        std::string display;
        const void* grid = nullptr;  // identity of the grid the faces were made from
        std::vector<uint8_t> flags;
        FaceBuffers faces;
        std::vector<uint16_t> codes;
        // The faces before the last change of a layer of cells, so that a
        // page holding them gets the changes alone.
        FaceBuffers previous;
        unsigned previousVersion = 0;
        unsigned geometryVersion = 0;
        unsigned valuesVersion = 0;
        bool seen = false;
    };
    std::map<std::string, Layer> m_layers;
    unsigned m_nextVersion = 1;
};

}  // namespace webscene
