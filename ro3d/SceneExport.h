// What a viewer shows, for a page that draws it with WebGL: the visible
// faces of every model display as binary buffers in model coordinates
// (relative to the scene's origin, so that float32 keeps their precision),
// the value of each face's cell at the current step, and the settings that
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

namespace webscene {

// Faces of one set of cells (quadrilaterals), or the triangles of a
// surface through them: the vertices, shared between faces where the grid
// shares them, the vertex of each corner of each face, and the natural
// index of the cell each face belongs to.
struct FaceBuffers {
    uint32_t corners = 4;               // corners per face: 4 quads, 3 triangles
    std::vector<float> positions;       // x, y, z per vertex
    std::vector<uint32_t> indices;      // `corners` vertex indices per face
    std::vector<uint32_t> cells;        // natural index per face
    std::vector<int32_t> cellPositions; // active-cell position per face (for its values)

    size_t Faces() const { return cells.size(); }
    // "DVZG", faces, vertices, corners (uint32 each), then positions,
    // corner indices, cells; little-endian.
    std::string Pack() const;
};

// The outer faces of the flagged cells (flags per active cell, in GBDESC
// order): faces towards a neighbour that is not flagged, inactive or
// outside the grid. Positions are model coordinates minus `origin`.
void ExtractFaces(const CModelGroupObj& display, const std::vector<uint8_t>& flags, const double origin[3],
                  FaceBuffers& out);
// The same on a grid of its own (a local grid's).
void ExtractFaces(const ktGrid& grid, const std::vector<uint8_t>& flags, const double origin[3], FaceBuffers& out);

// Values of the display's active property at its current step, one per
// face (NaN where there is none), packed as "DVZV", faces, then float32s.
std::string PackValues(const std::vector<float>& values);

// Keeps the layers of one viewer between requests so that geometry is
// rebuilt, and its version raised, only when the visible set changes, and
// the values only when they change.
class CSceneExporter {
public:
    // Brings the layers up to date and writes the scene for a window of
    // width x height pixels into `scene`.
    void Update(IViewer* viewer, int width, int height, nlohmann::json& scene);
    // Packed buffers of a layer as of the last Update; false for an unknown
    // layer.
    bool GetGeometry(const std::string& layer, std::string& out) const;
    bool GetValues(const std::string& layer, std::string& out) const;
    // The layer of a display and the natural index of the cell of one of
    // its faces; -1 when there is no such face.
    long long CellOfFace(const std::string& layer, size_t face) const;

private:
    struct Layer;
    // Keeps new faces (null: the layer's stay) and values, raising the
    // versions of what changed.
    void Store(Layer& layer, FaceBuffers* faces, std::vector<float> values);
    struct Layer {
        std::string display;
        const void* grid = nullptr;  // identity of the grid the faces were made from
        std::vector<uint8_t> flags;
        FaceBuffers faces;
        std::vector<float> values;
        unsigned geometryVersion = 0;
        unsigned valuesVersion = 0;
        double origin[3] = {0, 0, 0};
        bool seen = false;
    };
    std::map<std::string, Layer> m_layers;
    unsigned m_nextVersion = 1;
};

}  // namespace webscene
