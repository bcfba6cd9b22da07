// Inside of the renderer: the projection of a viewer's camera, the cell sets
// of the objects of a model display and the depth-sorted primitives they
// are drawn as, and the overlays (labels, legend, title, axes texts).
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>

#include "AUptr.h"
#include "CellSurfaces.h"
#include "IColormap.h"
#include "PictureMemory.h"
#include "SceneGeometry.h"

class CViewer;
class CVisObject;
class CModelGroupObj;
class CWellGroupObj;
class ktGrid;
class ktProperty;
struct FontState;
namespace sceneparts {
struct DisplayParts;
}

namespace render {

struct Vec3 {
    double x = 0, y = 0, z = 0;
    Vec3() = default;
    Vec3(double px, double py, double pz) : x(px), y(py), z(pz) {}
    Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    Vec3 operator*(double s) const { return {x * s, y * s, z * s}; }
};
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec3 Normalized(const Vec3& v);

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0 .. 1
};
Rgb FromPacked(int color);

// A box on the window, y growing downwards. For a line of text as DrawText
// places it: the advance across, the font's ascent and descent up and down
// from the baseline.
struct TextBox {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Overlaps(const TextBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

// Model coordinates (x, y, z with z the depth, growing downwards) to the
// window. World space is the scene normalised around the centre of its box
// (largest scaled extent 2, z up); view space is world space rotated about
// the rotate-scale centre, x right, y up, z towards the eye.
class Camera {
public:
    // `box` is the scene's box in model coordinates (min then max); it sets
    // the normalisation and the eye distance. The picture is fitted to
    // `fitBox` (null: `box`), around the window's middle, within `frame`
    // (left, top, right, bottom in pixels; null: the whole window).
    Camera(CViewer& viewer, const float box[2][3], int width, int height, const float (*fitBox)[3] = nullptr,
           const double* frame = nullptr);
    // The window boxes of what stands around the model at a size of its
    // own (the axes' texts, the wells' heads) as placed with a camera.
    using Surroundings = std::function<void(const Camera&, std::vector<TextBox>&)>;
    // The camera of a picture of these displays (`box` their scene box):
    // fitted to their active cells; the model with its surroundings stays
    // inside the window and clear of the legends (the boxes they cover) and
    // of `keepClear` (the title).
    static Camera ForPicture(CViewer& viewer, const std::vector<CModelGroupObj*>& displays, const float box[2][3],
                             int width, int height, const std::vector<TextBox>& legends = std::vector<TextBox>(),
                             const Surroundings& surroundings = Surroundings(),
                             const std::vector<TextBox>& keepClear = std::vector<TextBox>());

    Vec3 ToWorld(double x, double y, double z) const;
    Vec3 WorldToView(const Vec3& w) const;
    Vec3 ToView(double x, double y, double z) const { return WorldToView(ToWorld(x, y, z)); }
    // Window position of a view-space point.
    void Project(const Vec3& v, double& sx, double& sy) const;
    // +1 or -1: the sign of the model-to-world determinant (z is flipped,
    // scale factors may be negative).
    int Handedness() const { return m_handedness; }
    // One world unit in model units along z, for offsets such as well heads.
    double ModelZPerWorld() const;
    // A step in world space as a step in model coordinates.
    Vec3 WorldStepToModel(const Vec3& step) const;
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // Text and line sizes grow with the picture: 1 up to 800 pixels high.
    double UiScale() const { return m_uiScale; }
    // Looking (nearly) straight down or up: the model's vertical points at
    // the eye.
    bool IsPlanView() const;

private:
    double ProjectFactor(double viewZ) const;

    int m_width, m_height;
    double m_centre[3];
    double m_scale[3];
    double m_norm = 1;
    Vec3 m_pivot;  // rotate-scale centre in world space
    double m_rot[3][3];
    bool m_perspective = false;
    double m_eye = 4;  // eye distance in perspective
    double m_pixels = 1;
    double m_uiScale = 1;
    int m_handedness = 1;
};

// A polygon, a line or a mark in the window. Opaque ones are drawn
// through a depth buffer, translucent faces after them, far to near.
struct Primitive {
    enum Kind : uint8_t { Face, Segment, Marker };
    float depth;
    Kind kind;
    uint32_t index;
};

// One filled (and perhaps outlined) quadrilateral.
struct FaceItem {
    float x[4], y[4];
    float z[4];  // view-space depth of each corner (larger: nearer the eye)
    uint8_t rgba[4];
    bool fill;
    bool outline;
    uint8_t outlineRgb[3];
    float outlineWidth;
};

// A line piece, drawn with a dark casing when `cased`.
struct SegmentItem {
    float x[2], y[2];
    float z[2];  // view-space depth of each end
    uint8_t rgb[3];
    float width;
    bool cased;
};

// A small square (a perforation, or a cell in point mode).
struct MarkerItem {
    float x, y, size;
    uint8_t rgb[3];
    bool filled;
};

// What is drawn into a picture; filled per model display, drawn at once.
class SceneList {
public:
    ro3d::PictureVector<Primitive> primitives;
    ro3d::PictureVector<FaceItem> faces;
    ro3d::PictureVector<SegmentItem> segments;
    ro3d::PictureVector<MarkerItem> markers;

    void AddFace(const FaceItem& face, float depth);
    void AddSegment(const SegmentItem& segment, float depth);
    void AddMarker(const MarkerItem& marker, float depth);
    // Adds what another list holds after what this one holds, in its order.
    void Append(const SceneList& other);
    // Adds what each of the lists holds after what this one holds, in
    // their order: copied at once on the picture threads.
    void AppendAll(const std::vector<SceneList>& others);
    // Draws into the image surface of `cr`: opaque primitives through a
    // depth buffer, then translucent faces far to near.
    void Draw(cairo_t* cr);
};

// Colours of values through a palette over a data range (the property's
// value range, clipped by the palette's normalised range).
class ValueColors {
public:
    ValueColors(const COLORPALETTE& palette, float rangeMin, float rangeMax);
    // Position of a value on the palette, 0 .. 1 (clamped); NaN for NaN.
    double Normal(float value) const;
    PALETTECOLOR Color(float value) const { return m_palette.GetColor(static_cast<float>(Normal(value))); }
    float DataMin() const { return m_dataMin; }
    float DataMax() const { return m_dataMax; }
    // The value at a position 0 .. 1 of the palette.
    float ValueAt(double normal) const;
    const COLORPALETTE& Palette() const { return m_palette; }
    bool IsOpaque() const { return m_opaque; }
    // Whether positions go by the logarithm of the value: a logarithmic
    // palette over a range above zero.
    bool IsLogarithmic() const { return m_log; }

private:
    COLORPALETTE m_palette;
    float m_dataMin, m_dataMax;
    bool m_log = false;
    bool m_opaque = true;
};

// How a set of cells is drawn.
struct CellStyle {
    int shading = 4;        // display mode 3: 1 wireframe, 2 flat, 4 lit, 5 points
    float opacity = 1.0f;
    bool fill = true;
    bool outline = false;
    int outlineColor = 0xFFFFFF;
    float outlineWidth = 1.0f;
    // A colour for every cell (isosurfaces); -1: each cell's value colour.
    int singleColor = -1;
    const ValueColors* colors = nullptr;  // null: `plainColor`
    int plainColor = 0xC0C0C0;
    // Edges of cells that are large on the window are drawn.
    bool mesh = true;
};

// Lights of the viewer in view space.
struct Lighting {
    bool on = false;
    Vec3 direction[2];
    bool enabled[2] = {false, false};
    bool bidirectional[2] = {false, false};
    double Shade(const Vec3& normal) const;
};
Lighting LightingOf(CViewer& viewer);

// A model display's grid with its cells' values, drawn through the faces
// that scene::ExtractFaces gives for a set of cells.
class GridView {
public:
    GridView(CModelGroupObj& display, const Camera& camera);
    // Another grid (a local grid) with a value per active cell (empty: none).
    GridView(AUptr<ktGrid> grid, std::vector<float> values, const Camera& camera);
    // Its values may point into itself.
    GridView(const GridView&) = delete;
    GridView& operator=(const GridView&) = delete;
    bool IsUsable() const { return m_usable; }
    int Cells() const { return m_cells; }
    const ktGrid& Grid() const { return *m_grid; }
    int Dim(int axis) const { return axis == 0 ? m_nx : axis == 1 ? m_ny : m_nz; }
    // The cell's value of the active property (NaN without one).
    float Value(int position) const {
        return m_values ? m_values[position] : std::numeric_limits<float>::quiet_NaN();
    }
    bool HasValues() const { return m_values != nullptr; }
    // The active position of cell (i, j, k), -1 when inactive or outside.
    int PositionOf(int i, int j, int k) const;
    void CellIJK(int position, int& i, int& j, int& k) const;
    // Centre of a cell (mean of its corners), model coordinates; the
    // cell need not be active.
    Vec3 CellCentreIJK(int i, int j, int k) const;
    Vec3 CellCentre(int position) const;
    // Centre of the top of column (i, j): of its first active cell that is
    // not collapsed, or of its first cell when it has none.
    Vec3 ColumnTop(int i, int j) const;
    // Horizontal box of a cell in model coordinates: min x, min y, max x, max y.
    void CellFootprint(int position, double out[4]) const;
    // Adds the visible faces of the flagged cells (scene::ExtractFaces).
    void AddCells(scene::FlagsView flags, const CellStyle& style, const Lighting& lights,
                  SceneList& scene) const;
    // Projects and adds faces extracted from this grid.
    void AddFaces(const scene::VisibleFaces& faces, const CellStyle& style, const Lighting& lights,
                  SceneList& scene) const;
    const Camera& GetCamera() const { return m_camera; }
    // The shape of the grid when it is a display's (else null: found anew).
    const scene::GridShape* Shape() const { return m_shape.get(); }

private:
    // Vertices [begin, end) of `faces` in view space (three numbers each)
    // and on the window.
    void Project(const scene::VisibleFaces& faces, long long begin, long long end, double* view, float* screenX,
                 float* screenY) const;
    // Faces [begin, end) of `faces`, their vertices projected already:
    // x, y, z in view space (`view`, three per vertex) and on the window.
    void AddFaceRange(const scene::VisibleFaces& faces, long long begin, long long end, const CellStyle& style,
                      const Lighting& lights, const double* view, const float* screenX, const float* screenY,
                      SceneList& scene) const;

    // Takes the grid; false when it cannot be drawn.
    bool Take(AUptr<ktGrid> grid);

    const Camera& m_camera;
    AUptr<ktGrid> m_gridHandle;
    const ktGrid* m_grid = nullptr;
    bool m_usable = false;
    int m_nx = 0, m_ny = 0, m_nz = 0;
    int m_cells = 0;
    const int* m_natural2Position = nullptr;
    // A value per active cell: the property's own floats where it holds
    // floats (read in place, not copied: ten million cells are 40 MB), else
    // `m_ownValues`.
    const float* m_values = nullptr;
    AUptrArray<char> m_propertyData;
    std::vector<float> m_ownValues;
    // The display's grid's shape; null for another grid.
    std::shared_ptr<const scene::GridShape> m_shape;
};

// Adds triangles in model coordinates (isosurfaces, isovolumes, sections),
// each in the colour of its value or the style's single colour; a surface
// is never culled and is lit on the side it shows.
void AddTriangles(const cellsurface::Triangles& triangles, const CellStyle& style, const Lighting& lights,
                  const Camera& camera, SceneList& scene);

// The box of what a model display shows: its region of interest (or, with
// `activeOnly`, every active cell), else its whole grid; false without a
// usable grid.
bool VisibleBox(const CModelGroupObj& display, float box[2][3], bool activeOnly = false);

// Drawing steps run after the geometry (labels, legends, titles).
using OverlayList = std::vector<std::function<void(cairo_t*)>>;

// Text in a font of the engine. For text that is not ASCII and has
// characters the font lacks, a face that has them (a Chinese one) instead.
void SelectFont(cairo_t* cr, const FontState& font, double uiScale, const std::string& text = std::string());
double TextWidth(cairo_t* cr, const std::string& text);
// The text as UTF-8 for Cairo, by the conversion every text leaving the
// process takes (AfxTextToUtf8: GB2312 decoded, other bad bytes U+FFFD).
std::string ValidUtf8(const std::string& text);
TextBox MeasureText(cairo_t* cr, const std::string& text, double x, double y, int align, const FontState& font,
                    double uiScale);
// Draws text at (x, y); align 0 left, 1 centred, 2 right; the baseline is
// at y. Underline and drop shadow as the font says.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, int align, const FontState& font,
              const Rgb& color, double uiScale);
// Number of decimals as a palette gives them, within 0 .. 6.
std::string FormatValue(double value, int decimals);
// Round numbers for axis ticks between low and high, about `count` of them.
std::vector<double> NiceTicks(double low, double high, int count);

// The parts of one model display (see SceneParts.h): its cells and the
// objects made on it go into the scene, their texts and the legend into the
// overlays.
void AddModelDisplay(CViewer& viewer, const sceneparts::DisplayParts& display, const Camera& camera,
                     SceneList& scene, OverlayList& overlays);

}  // namespace render
