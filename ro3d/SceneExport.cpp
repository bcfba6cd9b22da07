/*
 * Describes a viewer as JSON for a page that draws it itself, and holds the bulky numbers apart as
 * binary buffers, one set per layer. Update walks the displays and their visible children, turns
 * cells and surfaces into faces with one value each, and passes them to Store, which raises a
 * version number only when the data changed. The JSON carries these versions, so a reader can tell
 * which buffers to fetch again. GetGeometry, GetValues and CellOfFace answer from what the last
 * Update left in m_layers, so Update has to run first. Coordinates in the buffers are relative to
 * the centre of the scene's box.
 */
#include "SceneExport.h"

#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

#include "Axis3DObj.h"
#include "LegendObj.h"
#include "ModelGroupObj.h"
#include "CellColours.h"
#include "CellSurfaces.h"
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "RSliceObj.h"
#include "RenderScene.h"
#include "SceneGeometry.h"
#include "TitleObj.h"
#include "WellGroupObj.h"
#include "ktWell.h"
#include "ktWellManager.h"
#include "Viewer.h"
#include "ktGrid.h"
#include "ktProperty.h"

namespace webscene {

namespace {

void Append(std::string& out, const void* data, size_t bytes) {
    // Bytes go out as they lie in memory, so numbers keep the host's byte order and the reader has
    // to match it.
    out.append(static_cast<const char*>(data), bytes);
}

void AppendWord(std::string& out, uint32_t word) { Append(out, &word, sizeof word); }

void CollectDisplays(CVisObject& object, std::vector<CModelGroupObj*>& out) {
    for (const auto& child : object.GetChildren()) {
        // Hidden displays are collected as well, because the scene box needs them. The pointers
        // stay valid only while the object tree is unchanged.
        if (auto* display = dynamic_cast<CModelGroupObj*>(child.get())) out.push_back(display);
        CollectDisplays(*child, out);
    }
}

// The box of every model display, shown or not, as the renderer takes it.
bool SceneBox(const std::vector<CModelGroupObj*>& displays, float box[2][3]) {
    // The box is written only once a usable grid is found, so it must not be read when the result
    // is false.
    bool any = false;
    for (CModelGroupObj* display : displays) {
        AUptr<ktGrid> grid = display->GetGrid();
        if (grid.IsEmpty() || !grid->IsValid()) continue;
        float b[2][3];
        grid->GetCoordsMinMax(b);
        bool finite = true;
        for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(b[0][a]) && std::isfinite(b[1][a]);
        if (!finite) continue;
        for (int a = 0; a < 3; ++a) {
            box[0][a] = any ? std::min(box[0][a], b[0][a]) : b[0][a];
            box[1][a] = any ? std::max(box[1][a], b[1][a]) : b[1][a];
        }
        any = true;
    }
    return any;
}

nlohmann::json FontJson(const FontState& font) {
    // The settings go out as stored. The pictures read style bit 1 as bold and bit 2 as italic,
    // and take a size of zero or less as 12 points, so a reader must do the same to match them.
    return {{"name", font.name.str()}, {"style", font.style}, {"size", font.size}, {"color", font.color},
            {"underLine", font.underLine}, {"dropShadow", font.dropShadow}};
}

// The palette as the page colours with it: the 256 colours of its table
// (r, g, b, a each) and the data range its ends stand for.
nlohmann::json PaletteJson(const COLORPALETTE& palette, const render::ColourRange& data) {
    // The range is taken from the colours built for this data, not straight from the palette, so
    // that it agrees with what the pictures use.
    const render::ValueColors colors = render::ColoursOf(palette, data);
    nlohmann::json table = nlohmann::json::array();
    const PALETTECOLOR* c = palette.GetColorTable();
    // The table is one flat list with four numbers per colour: colour 10 stands at places 40 to
    // 43.
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k) {
        table.push_back(c[k].r);
        table.push_back(c[k].g);
        table.push_back(c[k].b);
        table.push_back(c[k].a);
    }
    return {{"name", palette.GetPaletteName().str()},
            {"table", table},
            {"min", colors.DataMin()},
            {"max", colors.DataMax()},
            {"logarithmic", colors.IsLogarithmic()},
            {"decimals", palette.GetDecimals()}};
}

std::vector<float> FaceValues(const CModelGroupObj& display, const FaceBuffers& faces, int cells) {
    // Starts as NaN for each face, which stands for "no value", so the early return below still
    // gives a list of the right length.
    std::vector<float> values(faces.Faces(), std::numeric_limits<float>::quiet_NaN());
    AUptr<ktProperty> property = const_cast<CModelGroupObj&>(display).GetActiveProp().GetActiveProperty();
    // A property whose count differs from the grid's cells cannot be indexed by cell position, so
    // it counts as having no values.
    if (property.IsEmpty() || property->GetDataCount() != cells || property->GetData().IsEmpty()) return values;
    for (size_t f = 0; f < values.size(); ++f)
        values[f] = CModelGroupSelection::ValueAt(*property, faces.cellPositions[f]);
    return values;
}

bool SameValues(const std::vector<float>& a, const std::vector<float>& b) {
    // Compares bits, not numbers: NaN never equals itself, so a plain comparison would report a
    // change on each update for a layer with undefined cells. The test for empty keeps possibly
    // null pointers away from memcmp.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Mean of the given corners of a cell (c = di + 2 dj + 4 dk).
void CornerMean(const ktGrid& grid, int i, int j, int k, bool topOnly, double out[3]) {
    float corners[8][3];
    grid.GetCellCorners(grid.GetCellNaturalIndex(i, j, k), corners);
    // Corners 0 to 3 have dk = 0, so the first four are the cell's top face. Dividing each term by
    // the count gives the mean without a final step.
    const int count = topOnly ? 4 : 8;
    out[0] = out[1] = out[2] = 0;
    for (int c = 0; c < count; ++c)
        for (int a = 0; a < 3; ++a) out[a] += corners[c][a] / count;
}

// The wells the well object shows, as the pictures draw them: a line from
// a head above the top of the well's column down through its perforated
// cells' centres, in the colour of its type, with its label and status.
nlohmann::json WellsJson(CModelGroupObj& display, CWellGroupObj& wellObj, const ktGrid& grid,
                         const render::Camera& camera, const float* scale, const double origin[3]) {
    nlohmann::json out = nlohmann::json::array();
    const CWellGroupObj::DisplaySettings settings = wellObj.GetDisplaySettings();
    double height = settings.heightFactor, width = settings.widthFactor;
    // Held to 0..10, with 1 for a value that is not finite, so that one bad setting cannot throw
    // the heads out of the scene.
    height = std::isfinite(height) ? std::min(10.0, std::max(0.0, height)) : 1.0;
    width = std::isfinite(width) ? std::min(10.0, std::max(0.1, width)) : 1.0;
    const std::vector<CWellGroupObj::WellView> views = wellObj.GetWells();
    AUptr<ktWellManager> manager = display.GetWellManager();
    if (manager.IsEmpty()) return out;
    AUptr<ktWellCollection> wells = manager->FindWellCollection(display.GetActiveTimeStep());
    // Views and wells are matched by index alone. If their counts differ, the pairing would be
    // wrong, so no wells are given.
    if (wells.IsEmpty() || !wells->IsValid() || static_cast<int>(views.size()) != wells->GetTotalWells()) return out;
    const int nx = grid.GetDims()[0], ny = grid.GetDims()[1], nz = grid.GetDims()[2];
    auto inside = [&](int i, int j, int k) { return i >= 0 && j >= 0 && k >= 0 && i < nx && j < ny && k < nz; };
    // The head stands 0.15 world units (times the height factor) above the
    // column's top; world z is up, model z the depth.
    const double headDz = -0.15 * height * camera.ModelZPerWorld() * (scale[2] < 0 ? -1.0 : 1.0);
    // Green, red and blue for types 1, 2 and 3; other types get the light grey used further down.
    static const std::map<int, int> colours = {{1, 0x30D040}, {2, 0xF04030}, {3, 0x3080FF}};
    for (int w = 0; w < wells->GetTotalWells(); ++w) {
        const CWellGroupObj::WellView& view = views[w];
        if (!view.shown) continue;
        nlohmann::json path = nlohmann::json::array(), perfs = nlohmann::json::array();
        double p[3];
        for (int s = 0; s < wells->GetTotalPerfs(w); ++s) {
            const int i = wells->GetCellNaturalIIndex(w, s), j = wells->GetCellNaturalJIndex(w, s),
                      k = wells->GetCellNaturalKIndex(w, s);
            // Perforations outside the grid are left out; the others keep their order along the
            // well.
            if (!inside(i, j, k)) continue;
            CornerMean(grid, i, j, k, false, p);
            perfs.push_back({{"at", {p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]}},
                             {"open", wells->GetPerfStatus(w, s) != 0}});
        }
        int hi = wells->GetCellNaturalIIndex(w), hj = wells->GetCellNaturalJIndex(w);
        // If the head's own column is not in the grid, the column of the first perforation stands
        // in. The test for an empty list comes first, so that perforation 0 is known to exist. If
        // that one is outside too, the well is dropped.
        if (!inside(hi, hj, 0)) {
            if (perfs.empty()) continue;
            hi = wells->GetCellNaturalIIndex(w, 0), hj = wells->GetCellNaturalJIndex(w, 0);
            if (!inside(hi, hj, 0)) continue;
        }
        CornerMean(grid, hi, hj, 0, true, p);
        // The path starts with the raised head, then the top of the column, then each perforation
        // kept: three perforations make five points.
        path.push_back({p[0] - origin[0], p[1] - origin[1], p[2] + headDz - origin[2]});
        path.push_back({p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]});
        for (const auto& perf : perfs) path.push_back(perf["at"]);
        // The path runs through the perforations even when connections are not shown; that setting
        // only empties the separate list of them.
        auto colour = colours.find(view.type);
        out.push_back({{"name", view.name.str()},
                       {"label", view.label.IsEmpty() ? view.name.str() : view.label.str()},
                       {"type", view.type},
                       {"status", view.status},
                       {"colour", colour == colours.end() ? 0xC8C8C8 : colour->second},
                       {"path", path},
                       {"perforations", settings.showConnections ? perfs : nlohmann::json::array()}});
    }
    return out;
}

}  // namespace

std::string FaceBuffers::Pack() const {
    std::string out;
    // The size is known in advance: a 16-byte header, then positions, indices and cells at four
    // bytes a number. A single triangle takes 16 + 36 + 12 + 4 = 68 bytes.
    out.reserve(16 + positions.size() * 4 + indices.size() * 4 + cells.size() * 4);
    Append(out, "DVZG", 4);
    AppendWord(out, static_cast<uint32_t>(Faces()));
    AppendWord(out, static_cast<uint32_t>(positions.size() / 3));
    // Tells the reader how many indices make a face, without which it could not find where the
    // indices end and the cells begin.
    AppendWord(out, corners);
    Append(out, positions.data(), positions.size() * sizeof(float));
    Append(out, indices.data(), indices.size() * sizeof(uint32_t));
    Append(out, cells.data(), cells.size() * sizeof(uint32_t));
    return out;
}

std::string PackValues(const std::vector<float>& values) {
    std::string out;
    // An 8-byte header followed by one float per face, in the same order as the faces of the
    // geometry buffer. Two values make 16 bytes.
    out.reserve(8 + values.size() * 4);
    Append(out, "DVZV", 4);
    AppendWord(out, static_cast<uint32_t>(values.size()));
    Append(out, values.data(), values.size() * sizeof(float));
    return out;
}

void ExtractFaces(const CModelGroupObj& display, const std::vector<uint8_t>& flags, const double origin[3],
                  FaceBuffers& out) {
    // Cleared first, so a missing or invalid grid leaves an empty set and not the faces of an
    // earlier call.
    out = FaceBuffers();
    AUptr<ktGrid> grid = display.GetGrid();
    if (grid.IsEmpty() || !grid->IsValid()) return;
    scene::VisibleFaces faces = scene::ExtractFaces(*grid, flags);
    // Vertices stay shared on the wire; the page gives each face its own
    // before it colours it.
    out.positions.resize(faces.positions.size());
    // Positions are a flat x, y, z list, so v % 3 picks the axis. The origin is taken off in
    // double and only the small remainder is narrowed: near 4,500,000 a float moves in steps of
    // 0.5, near 12 in steps of about a millionth.
    for (size_t v = 0; v < faces.positions.size(); ++v)
        out.positions[v] = static_cast<float>(faces.positions[v] - origin[v % 3]);
    out.indices = std::move(faces.quads);
    out.cells.reserve(faces.FaceCount());
    out.cellPositions.reserve(faces.FaceCount());
    for (uint32_t position : faces.cells) {
        // Two numbers are kept per face: the natural index, which is packed for the reader and
        // returned by CellOfFace, and the storage position, by which FaceValues looks values up.
        // They must be filled in step.
        out.cells.push_back(static_cast<uint32_t>(grid->GetCellNaturalIndex(static_cast<int>(position))));
        out.cellPositions.push_back(static_cast<int32_t>(position));
    }
}

void CSceneExporter::Update(IViewer* iviewer, int width, int height, nlohmann::json& scene) {
    // A viewer of another class, or none, leaves an empty object. The stored layers are then left
    // as they were, since the return comes before they are marked.
    scene = nlohmann::json::object();
    auto* viewer = dynamic_cast<CViewer*>(iviewer);
    if (!viewer) return;
    scene["viewer"] = viewer->GetName().str();
    CTopObj& top = viewer->Top();
    scene["background"] = {{"singleColorMode", top.IsSingleColorMode()},
                           {"singleColor", top.GetSingleColor()},
                           {"fadeColors", {top.GetFadeColors()[0], top.GetFadeColors()[1], top.GetFadeColors()[2],
                                           top.GetFadeColors()[3]}}};
    scene["layers"] = nlohmann::json::array();
    // Layers met during this update are marked again below, and those still unmarked at the end
    // are removed.
    for (auto& entry : m_layers) entry.second.seen = false;

    std::vector<CModelGroupObj*> displays;
    CollectDisplays(top.Tree(), displays);
    float box[2][3];
    // Without a usable box the scene has no camera and no layers, and the layers stored earlier
    // are removed at the end.
    if (SceneBox(displays, box)) {
        double origin[3];
        // The centre of the box; the cast makes the sum run in double. Bounds of 100 and 300 give
        // 200.
        for (int a = 0; a < 3; ++a) origin[a] = 0.5 * (double(box[0][a]) + box[1][a]);
        const render::Camera camera = render::Camera::ForPicture(*viewer, displays, box, width, height);
        // Model coordinates relative to the origin to view space: an affine
        // map, read off the camera at the origin and one unit along each axis.
        const render::Vec3 o = camera.ToView(origin[0], origin[1], origin[2]);
        const render::Vec3 axes[3] = {camera.ToView(origin[0] + 1, origin[1], origin[2]) - o,
                                      camera.ToView(origin[0], origin[1] + 1, origin[2]) - o,
                                      camera.ToView(origin[0], origin[1], origin[2] + 1) - o};
        nlohmann::json matrix = nlohmann::json::array();  // column-major 4x4
        // The columns end in 0 and the translation in 1, as an affine 4x4 matrix needs. The reader
        // must apply it to coordinates relative to the origin, not to model coordinates.
        for (const render::Vec3& column : axes) matrix.insert(matrix.end(), {column.x, column.y, column.z, 0.0});
        matrix.insert(matrix.end(), {o.x, o.y, o.z, 1.0});
        double x0, y0, x1, y1;
        camera.Project(render::Vec3(0, 0, 0), x0, y0);
        camera.Project(render::Vec3(1, 0, 0), x1, y1);
        // Measured by projecting two points one unit apart, so it holds whatever the camera does
        // inside.
        const double pixels = x1 - x0;  // window pixels per view unit at depth 0
        // Where view space's origin lands, off the window's middle.
        const double offset[2] = {x0 - 0.5 * width, y0 - 0.5 * height};
        double eye = 0;
        if (viewer->Camera().IsPerspective()) {
            // The projection factor at view depth -1 is eye / (eye + 1).
            double xb, yb;
            camera.Project(render::Vec3(1, 0, -1), xb, yb);
            // The factor is the scale at depth -1 relative to that at depth 0. Solving ratio = eye
            // / (eye + 1) gives ratio / (1 - ratio), so 0.75 means an eye distance of 3. A ratio
            // outside 0..1 gives 0, which is sent as no perspective.
            const double ratio = pixels != 0 ? (xb - x0) / pixels : 0;
            eye = ratio > 0 && ratio < 1 ? ratio / (1 - ratio) : 0;
        }
        const CRotateScaleEditor& editor = viewer->RotateScaleEditor();
        // The centre of rotation in view space: rotation leaves it in place.
        const render::Vec3 pivot = camera.ToView(origin[0] + editor.GetCenter()[0], origin[1] + editor.GetCenter()[1],
                                                 origin[2] + editor.GetCenter()[2]);
        scene["camera"] = {{"width", width},
                           {"height", height},
                           {"matrix", matrix},
                           {"pixelsPerUnit", pixels},
                           {"offset", {offset[0], offset[1]}},
                           {"perspective", eye > 0},
                           {"eye", eye},
                           {"rotation", {editor.GetRotation()[0], editor.GetRotation()[1], editor.GetRotation()[2]}},
                           {"pivot", {pivot.x, pivot.y, pivot.z}},
                           {"center", {editor.GetCenter()[0], editor.GetCenter()[1], editor.GetCenter()[2]}},
                           {"scale", {top.GetScale()[0], top.GetScale()[1], top.GetScale()[2]}},
                           {"normalizeFactor", viewer->Camera().GetNormalizeFactor()},
                           {"handedness", camera.Handedness()}};
        scene["origin"] = {origin[0], origin[1], origin[2]};
        scene["box"] = {{box[0][0], box[0][1], box[0][2]}, {box[1][0], box[1][1], box[1][2]}};
        const render::Lighting lights = render::LightingOf(*viewer);
        nlohmann::json lightList = nlohmann::json::array();
        for (int l = 0; l < 2; ++l)
            lightList.push_back({{"direction", {lights.direction[l].x, lights.direction[l].y, lights.direction[l].z}},
                                 {"enabled", lights.enabled[l]},
                                 {"bidirectional", lights.bidirectional[l]}});
        scene["lights"] = {{"on", lights.on}, {"lights", lightList}};

        // Stands in for a display that has no palette of its own. Being static, it can be held by
        // reference through the loop.
        static const COLORPALETTE defaultPalette;
        for (CModelGroupObj* display : displays) {
            AUptr<ktGrid> grid = display->GetGrid();
            if (grid.IsEmpty() || !grid->IsValid()) continue;
            const std::string displayId = display->GetName().str();
            const int cells = grid->GetCells();
            // One flag per cell. The display's own layer, its slices and the surfaces cut through
            // the cells start from these same flags.
            const std::vector<uint8_t> region = scene::VisibleCells(*display);
            const COLORPALETTE& palette = display->GetColorPalette() ? *display->GetColorPalette() : defaultPalette;
            const render::ColourRange range = render::DataRangeOf(*display);
            AUptr<ktProperty> active = display->GetActiveProp().GetActiveProperty();
            // Below, `active` is followed only when this is true, so a new use of it needs the
            // same test.
            const bool hasValues = render::ColoursByValue(*display, *grid, range);
            // Built once per display and reused for the children that bring no palette of their
            // own.
            const nlohmann::json paletteJson = PaletteJson(palette, range);

            // The layer's description for the page; `shadedBy` gives the
            // shading, `styled` the rest of the look.
            auto describe = [&](const std::string& id, const std::string& kind, const CVisObject& styled,
                                const CVisObject& shadedBy, bool visible, bool values, int plainColor, const nlohmann::json& layerPalette) {
                // Must run after Store, since it reads the face count and the versions that Store
                // has just settled.
                const Layer& layer = m_layers[id];
                nlohmann::json item = {{"id", id},
                                       {"display", displayId},
                                       {"kind", kind},
                                       {"visible", visible},
                                       {"faces", layer.faces.Faces()},
                                       {"geometryVersion", layer.geometryVersion},
                                       {"valuesVersion", layer.valuesVersion},
                                       {"shading", render::ShadingOf(shadedBy, *viewer)},
                                       {"opacity", render::OpacityOf(styled)},
                                       {"plainColor", plainColor},
                                       {"hasValues", values},
                                       {"palette", layerPalette},
                                       {"dims", {grid->GetDims()[0], grid->GetDims()[1], grid->GetDims()[2]}},
                                       {"activeProperty", hasValues ? nlohmann::json(active->GetName().str())
                                                                    : nlohmann::json(nullptr)}};
                scene["layers"].push_back(item);
                // An index is returned, not a reference, because a later push_back may move the
                // items of the array.
                return scene["layers"].size() - 1;
            };
            // One layer per set of cells drawn: the display's own, then each
            // visible IJK slice's.
            auto addLayer = [&](const std::string& id, const std::string& kind, const CVisObject& styled,
                                const CVisObject& shadedBy, std::vector<uint8_t> flags, bool visible, const nlohmann::json& layerPalette) {
                Layer& layer = m_layers[id];
                layer.seen = true;
                layer.display = displayId;
                // Stored positions are relative to the origin, so a moved origin makes them wrong
                // even when grid and cells are unchanged.
                const bool moved = std::memcmp(layer.origin, origin, sizeof origin) != 0;
                // Extracting faces is the costly part and is skipped while grid, origin and flags
                // are as before. A version of 0 marks a layer that has never been stored.
                if (layer.geometryVersion == 0 || layer.grid != grid.get() || moved || flags != layer.flags) {
                    layer.flags = std::move(flags);
                    layer.grid = grid.get();
                    std::memcpy(layer.origin, origin, sizeof origin);
                    FaceBuffers faces;
                    ExtractFaces(*display, layer.flags, origin, faces);
                    // The empty value list is padded with NaN in Store; the call after this block
                    // puts in the real values.
                    Store(layer, &faces, std::vector<float>());
                }
                // Values are read anew on each update, even when the faces were kept, because the
                // property may have changed. Store raises the version only if they differ.
                Store(layer, nullptr, FaceValues(*display, layer.faces, cells));
                return describe(id, kind, styled, shadedBy, visible, hasValues, styled.Style().color, layerPalette);
            };
            // Surfaces through the cells: triangles, made again on every
            // update (they follow the values), sent again when they change.
            std::vector<float> cellValues, nodeValues;
            // Worked out on first use and then shared by the display's surfaces, so a display
            // without any pays nothing. Without an active property it stays a list of NaN.
            auto values = [&]() -> const std::vector<float>& {
                if (cellValues.empty()) {
                    cellValues.assign(static_cast<size_t>(cells), std::numeric_limits<float>::quiet_NaN());
                    if (hasValues)
                        for (int p = 0; p < cells; ++p) cellValues[p] = CModelGroupSelection::ValueAt(*active, p);
                }
                return cellValues;
            };
            // Derived from the cell values above, also once per display; the isosurfaces and
            // isovolumes share it.
            auto nodes = [&]() -> const std::vector<float>& {
                if (nodeValues.empty()) nodeValues = cellsurface::NodeValues(*grid, values().data());
                return nodeValues;
            };
            auto addTriangles = [&](const std::string& id, const std::string& kind, const CVisObject& styled,
                                    const cellsurface::Triangles& triangles, int singleColor,
                                    const nlohmann::json& layerPalette) {
                Layer& layer = m_layers[id];
                layer.seen = true;
                layer.display = displayId;
                FaceBuffers faces;
                // Set before Store, which compares it, and Pack, which writes it.
                faces.corners = 3;
                const size_t count = triangles.Count();
                // Nine numbers per triangle: three corners of x, y and z.
                faces.positions.resize(count * 9);
                for (size_t v = 0; v < count * 3; ++v)
                    for (int a = 0; a < 3; ++a)
                        faces.positions[3 * v + a] = static_cast<float>(triangles.xyz[3 * v + a] - origin[a]);
                faces.indices.resize(count * 3);
                // Triangles share no corners, so the indices simply count up: the second triangle
                // is 3, 4, 5. They are still sent, so that one buffer layout serves both kinds of
                // layer.
                for (size_t v = 0; v < count * 3; ++v) faces.indices[v] = static_cast<uint32_t>(v);
                for (size_t t = 0; t < count; ++t) {
                    faces.cells.push_back(static_cast<uint32_t>(grid->GetCellNaturalIndex(triangles.cell[t])));
                    faces.cellPositions.push_back(triangles.cell[t]);
                }
                layer.grid = grid.get();
                // With empty flags addLayer sees a difference and extracts again, which matters
                // when a section under the same id changes from a line to a single point.
                layer.flags.clear();  // the faces are no longer those of a set of cells
                std::memcpy(layer.origin, origin, sizeof origin);
                Store(layer, &faces, triangles.value);
                // A single colour switches colouring by value off for this layer. Passing -1
                // leaves it to the values and gives the style's colour as the plain one.
                return describe(id, kind, styled, styled, true, hasValues && singleColor < 0,
                                singleColor >= 0 ? singleColor : styled.Style().color, layerPalette);
            };
            // Added even while the display is hidden, with its visible flag off, because the
            // wells, legend, title and axes below are attached to this item.
            const size_t own = addLayer(displayId, "cells", *display, *display, region, display->IsVisible(), paletteJson);

            float gridBox[2][3];
            // The box of this display's grid alone, for its axes; `box` spans the displays
            // together.
            grid->GetCoordsMinMax(gridBox);
            for (const auto& child : display->GetChildren()) {
                // A hidden child gets no layer in this update, so one stored for it earlier is
                // removed at the end.
                if (!child->IsVisible()) continue;
                // Fetched again for each child: adding a layer below may move the array's items
                // and leave an older reference dangling.
                nlohmann::json& item = scene["layers"][own];
                if (auto* slice = dynamic_cast<CIJKSliceObj*>(child.get())) {
                    auto* surface = dynamic_cast<CVisObject*>(slice->GetSurfaceObj());
                    // The slice and its surface each have a visible flag, and both must be on.
                    if (!surface || !surface->IsVisible()) continue;
                    // A copy, because SliceCells changes the flags while later children still need
                    // the region as it is.
                    std::vector<uint8_t> flags = region;
                    scene::SliceCells(*slice, *grid, flags);
                    // The surface's colour and opacity, the slice's shading, as in the pictures.
                    addLayer(displayId + "/" + slice->GetName().str(), "slice", *surface, *slice, std::move(flags), true,
                             slice->GetColorPalette() ? PaletteJson(*slice->GetColorPalette(), range) : paletteJson);
                } else if (auto* iso = dynamic_cast<CIsosurfaceObj*>(child.get())) {
                    // One colour: the palette's at the level.
                    if (!hasValues) continue;
                    // Until the end of this branch `own` is the palette and hides the layer index
                    // of the same name.
                    const COLORPALETTE& own = iso->GetColorPalette() ? *iso->GetColorPalette() : palette;
                    const render::ValueColors colours = render::ColoursOf(own, range);
                    const PALETTECOLOR c = colours.Color(iso->GetIsoLevel());
                    addTriangles(displayId + "/" + iso->GetName().str(), "isosurface", *iso,
                                 cellsurface::Isosurface(*grid, nodes(), region.data(), iso->GetIsoLevel()),
                                 c.r << 16 | c.g << 8 | c.b, PaletteJson(own, range));
                } else if (auto* volume = dynamic_cast<CIsovolumeObj*>(child.get())) {
                    // Both the levels and the colours need values, so without an active property
                    // there is no volume to cut.
                    if (!hasValues) continue;
                    const float* levels = volume->GetIsoLevels();
                    addTriangles(displayId + "/" + volume->GetName().str(), "isovolume", *volume,
                                 cellsurface::Isovolume(*grid, nodes(), values().data(), region.data(), levels[0],
                                                        levels[1]),
                                 -1, volume->GetColorPalette() ? PaletteJson(*volume->GetColorPalette(), range)
                                                               : paletteJson);
                } else if (auto* section = dynamic_cast<CRSliceObj*>(child.get())) {
                    const std::string id = displayId + "/" + section->GetName().str();
                    const nlohmann::json sectionPalette =
                        section->GetColorPalette() ? PaletteJson(*section->GetColorPalette(), range) : paletteJson;
                    // A single point makes no line to cut along, so whole cells are drawn through
                    // addLayer; two or more points give triangles. Both use the same layer id.
                    if (section->GetRLine().size() == 1) {
                        // A single point: the cells it lies in.
                        std::vector<uint8_t> flags = region;
                        scene::RSliceCells(*section, *grid, flags);
                        addLayer(id, "section", *section, *section, std::move(flags), true, sectionPalette);
                        continue;
                    }
                    std::vector<float> line;
                    for (const Point2f& p : section->GetRLine()) line.insert(line.end(), {p.x, p.y});
                    // Two floats per point, so fewer than four here means that the section has no
                    // points at all.
                    if (line.size() < 4) continue;
                    // A section is cut even without values. It then gets a null value list and is
                    // described as having none, which leaves the plain colour.
                    addTriangles(id, "section", *section,
                                 cellsurface::Section(*grid, hasValues ? values().data() : nullptr, region.data(), line),
                                 -1, sectionPalette);
                } else if (auto* wellObj = dynamic_cast<CWellGroupObj*>(child.get())) {
                    const CWellGroupObj::DisplaySettings settings = wellObj->GetDisplaySettings();
                    item["wells"] = {{"name", wellObj->GetName().str()},
                                     {"showLabels", settings.showLabels},
                                     {"showStatus", settings.showWellStatus},
                                     {"wells", WellsJson(*display, *wellObj, *grid, camera, top.GetScale(), origin)}};
                } else if (auto* legend = dynamic_cast<CLegendObj*>(child.get())) {
                    // A legend explains colours by value and is left out when the display has
                    // none.
                    if (!hasValues) continue;
                    // Two corner pairs, sent as one flat list of four numbers.
                    const auto& pos = legend->GetPosition();
                    item["legend"] = {{"name", legend->GetName().str()},
                                      {"position", {pos[0][0], pos[0][1], pos[1][0], pos[1][1]}},
                                      {"direction", legend->GetDirection()},
                                      {"textColor", legend->GetTextColor()},
                                      {"font", FontJson(legend->Font())},
                                      {"title", render::LegendTitle(*display)},
                                      {"note", render::RangeForPalette(range, legend->GetColorPalette() ? *legend->GetColorPalette()
                                                                                                : palette)
                                                   .note},
                                      {"palette", legend->GetColorPalette() ? PaletteJson(*legend->GetColorPalette(), range)
                                                                            : paletteJson}};
                } else if (auto* title = dynamic_cast<CTitleObj*>(child.get())) {
                    item["title"] = {{"text", title->GetText().str()}, {"font", FontJson(title->Font())}};
                } else if (auto* axes = dynamic_cast<CAxis3DObj*>(child.get())) {
                    // The box is sent twice: relative to the origin, to match the layers'
                    // positions, and in model coordinates. With bounds of 100 and 300 and an
                    // origin of 200 the first reads -100 to 100.
                    item["axes"] = {{"font", FontJson(axes->Font())},
                                    {"box",
                                     {{gridBox[0][0] - origin[0], gridBox[0][1] - origin[1], gridBox[0][2] - origin[2]},
                                      {gridBox[1][0] - origin[0], gridBox[1][1] - origin[1], gridBox[1][2] - origin[2]}}},
                                    {"modelBox", {{gridBox[0][0], gridBox[0][1], gridBox[0][2]},
                                                  {gridBox[1][0], gridBox[1][1], gridBox[1][2]}}}};
                }
            }
        }
    }
    // Erasing returns the next entry, so the loop goes on without touching the removed one. A
    // layer that comes back later starts anew and gets fresh version numbers.
    for (auto it = m_layers.begin(); it != m_layers.end();) it = it->second.seen ? std::next(it) : m_layers.erase(it);
}

void CSceneExporter::Store(Layer& layer, FaceBuffers* faces, std::vector<float> values) {
    // Null faces mean "keep the stored ones" and only the values are looked at. Corner count,
    // cells and positions decide whether the faces are the same; the indices are not compared.
    const bool sameFaces = !faces || (layer.geometryVersion != 0 && faces->corners == layer.faces.corners &&
                                      faces->cells == layer.faces.cells &&
                                      SameValues(faces->positions, layer.faces.positions));
    if (!sameFaces) {
        layer.faces = std::move(*faces);
        // Geometry and values of the different layers draw from one growing counter, so a number
        // is not handed out twice. If the counter stands at 7, new faces get 7 and their values 8;
        // a later change of values alone gets 9 and leaves the geometry at 7.
        layer.geometryVersion = m_nextVersion++;
        // Zero forces a new values version below, even if the numbers happen to be equal, because
        // they now belong to other faces.
        layer.valuesVersion = 0;
    }
    // Keeps one value per face: a list of any other length, such as the empty one from addLayer,
    // is replaced whole by NaN.
    if (values.size() != layer.faces.Faces()) values.assign(layer.faces.Faces(), std::numeric_limits<float>::quiet_NaN());
    if (layer.valuesVersion == 0 || !SameValues(values, layer.values)) {
        layer.values = std::move(values);
        layer.valuesVersion = m_nextVersion++;
    }
}

bool CSceneExporter::GetGeometry(const std::string& layer, std::string& out) const {
    auto it = m_layers.find(layer);
    // An unknown id, or a layer the last update removed, gives false and leaves `out` untouched.
    if (it == m_layers.end()) return false;
    out = it->second.faces.Pack();
    return true;
}

bool CSceneExporter::GetValues(const std::string& layer, std::string& out) const {
    auto it = m_layers.find(layer);
    if (it == m_layers.end()) return false;
    // Packed anew on each call from the stored values, whose order is that of the faces
    // GetGeometry gives.
    out = PackValues(it->second.values);
    return true;
}

long long CSceneExporter::CellOfFace(const std::string& layer, size_t face) const {
    auto it = m_layers.find(layer);
    // The face number is unsigned, so only the upper end needs checking. A result of -1 means
    // there is no such layer or face; otherwise it is the cell's natural index.
    if (it == m_layers.end() || face >= it->second.faces.Faces()) return -1;
    return it->second.faces.cells[face];
}

}  // namespace webscene
