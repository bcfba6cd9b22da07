#include "SceneExport.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "Axis3DObj.h"
#include "LegendObj.h"
#include "ModelGroupObj.h"
#include "PictureMemory.h"
#include "PictureThreads.h"
#include "CellColours.h"
#include "CellSurfaces.h"
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "RSliceObj.h"
#include "RenderScene.h"
#include "SceneGeometry.h"
#include "SceneParts.h"
#include "TitleObj.h"
#include "WellGroupObj.h"
#include "ktWell.h"
#include "ktWellManager.h"
#include "Viewer.h"
#include "ktGrid.h"
#include "ktProperty.h"

namespace webscene {

namespace {

// Faces a picture thread takes at least at a time.
constexpr long long kFacesPerPart = 65536;

void Append(std::string& out, const void* data, size_t bytes) {
    // Bytes go out as they lie in memory, so numbers keep the host's byte order and the reader has
    // to match it.
    out.append(static_cast<const char*>(data), bytes);
}

void AppendWord(std::string& out, uint32_t word) { Append(out, &word, sizeof word); }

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

// The value of each face's cell as the painter reads it (NaN where there is
// none), a part of the faces on each picture thread.
std::vector<float> FaceValues(const render::GridView& grid, const FaceBuffers& faces) {
    std::vector<float> values(faces.Faces());
    ro3d::ForEachPart(static_cast<long long>(values.size() / kFacesPerPart) + 1, [&](int part, int parts) {
        long long begin, end;
        ro3d::PartRange(static_cast<long long>(values.size()), part, parts, begin, end);
        for (long long f = begin; f < end; ++f) values[f] = grid.Value(faces.cellPositions[f]);
    });
    return values;
}

// The codes of values as the pictures colour them (render::ColoursOf).
std::vector<uint16_t> CodesOf(const std::vector<float>& values, const COLORPALETTE& palette,
                              const render::ColourRange& data) {
    const render::ColourRange range = render::RangeForPalette(data, palette);
    return ColourCodes(values, palette, range.valid ? range.min : 0.0f, range.valid ? range.max : 1.0f);
}

// Byte for byte, so that a NaN equals itself.
template <typename T>
bool SameBytes(const std::vector<T>& a, const std::vector<T>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The box positions are quantised over: the grid's, or where that is not
// finite, the box of the positions themselves.
// Vertices as they lie: x, y, z of each of `count`.
struct VertexSpan {
    const float* xyz;
    size_t count;
};

void QuantisingBox(const ktGrid& grid, const std::vector<VertexSpan>& spans, FaceBuffers& out) {
    float box[2][3];
    grid.GetCoordsMinMax(box);
    bool finite = true;
    for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(box[0][a]) && std::isfinite(box[1][a]) && box[0][a] <= box[1][a];
    if (finite) {
        for (int a = 0; a < 3; ++a) out.low[a] = box[0][a], out.high[a] = box[1][a];
        return;
    }
    for (int a = 0; a < 3; ++a) out.low[a] = out.high[a] = 0;
    bool any = false;
    for (const VertexSpan& span : spans)
        for (size_t v = 0; v < span.count; ++v) {
            const float* p = span.xyz + 3 * v;
            if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) continue;
            for (int a = 0; a < 3; ++a) {
                out.low[a] = any ? std::min(out.low[a], double(p[a])) : p[a];
                out.high[a] = any ? std::max(out.high[a], double(p[a])) : p[a];
            }
            any = true;
        }
}

// The wells as the pictures draw them, in the page's coordinates.
nlohmann::json WellsJson(const sceneparts::WellsPart& part, const double origin[3]) {
    nlohmann::json out = nlohmann::json::array();
    auto at = [&](const render::Vec3& p) { return nlohmann::json{p.x - origin[0], p.y - origin[1], p.z - origin[2]}; };
    for (const sceneparts::WellMark& well : part.wells) {
        nlohmann::json path = nlohmann::json::array(), perfs = nlohmann::json::array();
        for (const render::Vec3& p : well.path) path.push_back(at(p));
        if (part.settings.showConnections)
            for (size_t s = 0; s < well.perforations.size(); ++s)
                perfs.push_back({{"at", at(well.perforations[s])}, {"open", static_cast<bool>(well.open[s])}});
        out.push_back({{"name", well.name},
                       {"label", well.label},
                       {"type", well.type},
                       {"status", well.status},
                       {"colour", well.colour},
                       {"path", path},
                       {"perforations", perfs}});
        // Where the walk placed the label, from the head on the scene's
        // window: the text's centre and baseline, and whether a leader
        // line joins it to the head.
        if (well.labelPlaced) {
            out.back()["labelAt"] = {well.labelX - well.headX, well.labelBaseline - well.headY};
            out.back()["labelLeader"] = well.labelPlace.moved;
        }
    }
    return out;
}

// Triangles as faces of three corners each, quantised over the grid's box;
// each face names the cell of `grid` its triangle lies in.
FaceBuffers TriangleFaces(const cellsurface::Triangles& triangles, const ktGrid& grid) {
    FaceBuffers faces;
    faces.corners = 3;
    const size_t count = triangles.Count();
    QuantisingBox(grid, {{triangles.xyz.data(), count * 3}}, faces);
    faces.SetPositions(triangles.xyz.data(), count * 3);
    for (size_t t = 0; t < count; ++t) {
        faces.cells.push_back(static_cast<uint32_t>(grid.GetCellNaturalIndex(triangles.cell[t])));
        faces.cellPositions.push_back(triangles.cell[t]);
    }
    return faces;
}

}  // namespace

void FaceBuffers::SetPositions(const float* xyz, size_t count, const uint32_t* corners) {
    positions.clear();
    AddPositions(xyz, count, corners);
}

void FaceBuffers::AddPositions(const float* xyz, size_t count, const uint32_t* corners) {
    const size_t from = positions.size();
    positions.resize(from + 3 * count);
    uint16_t* out = positions.data() + from;
    double scale[3];
    for (int a = 0; a < 3; ++a) scale[a] = high[a] > low[a] ? 65535.0 / (high[a] - low[a]) : 0.0;
    for (size_t k = 0; k < 3 * count; ++k) {
        const int a = static_cast<int>(k % 3);
        const float x = corners ? xyz[3 * size_t(corners[k / 3]) + a] : xyz[k];
        const double q = (double(x) - low[a]) * scale[a];
        // A corner outside the box (or not a number) is held at its side.
        out[k] = static_cast<uint16_t>(q > 0 ? std::min(65535.0, std::round(q)) : 0.0);
    }
}

void FaceBuffers::KeepNamesOnly() {
    if (directions.empty()) return;
    std::vector<uint16_t>().swap(positions);
    std::vector<uint32_t>().swap(cells);
}

bool FaceBuffers::SameAs(const FaceBuffers& other) const {
    if (corners != other.corners || std::memcmp(low, other.low, sizeof low) != 0 ||
        std::memcmp(high, other.high, sizeof high) != 0)
        return false;
    // Faces of cells of one grid: their names decide their corners.
    if (!directions.empty() && !other.directions.empty())
        return cellPositions == other.cellPositions && directions == other.directions;
    return cells == other.cells && positions == other.positions;
}

std::string FaceBuffers::Pack(uint32_t version) const {
    const size_t faces = Faces();
    std::string out;
    out.resize(64 + 4 * faces + 2 * positions.size());
    char* at = &out[0];
    auto put = [&](const void* data, size_t bytes) {
        std::memcpy(at, data, bytes);
        at += bytes;
    };
    const uint32_t head[4] = {0, static_cast<uint32_t>(faces), corners, version};
    put("DVZQ", 4);
    put(head + 1, 12);
    put(low, sizeof low);
    put(high, sizeof high);
    uint32_t previousCell = 0;
    for (uint32_t cell : cells) {
        const uint32_t delta = cell - previousCell;
        put(&delta, 4);
        previousCell = cell;
    }
    for (size_t k = 0; k < positions.size(); ++k) {
        const uint16_t delta = static_cast<uint16_t>(positions[k] - (k >= 3 ? positions[k - 3] : 0));
        put(&delta, 2);
    }
    return out;
}

std::string FaceBuffers::PackChanges(const FaceBuffers& before, uint32_t beforeVersion, uint32_t version) const {
    const bool fits = corners == 4 && before.corners == 4 && !directions.empty() && !before.directions.empty() &&
                      std::memcmp(low, before.low, sizeof low) == 0 && std::memcmp(high, before.high, sizeof high) == 0;
    if (!fits) return std::string();
    // Faces are in the order of (cell position, direction) in both sets: one
    // pass over both finds the runs kept and the faces added. (Out of order,
    // a face kept would only come again as added.)
    auto key = [](const FaceBuffers& faces, size_t f) {
        return (uint64_t(uint32_t(faces.cellPositions[f])) << 3) | faces.directions[f];
    };
    constexpr uint32_t kAdded = 0xFFFFFFFFu;
    std::vector<uint32_t> runs;  // first, length
    FaceBuffers added;
    size_t o = 0;
    for (size_t f = 0; f < Faces(); ++f) {
        const uint64_t wanted = key(*this, f);
        while (o < before.Faces() && key(before, o) < wanted) ++o;
        const bool kept = o < before.Faces() && key(before, o) == wanted;
        const uint32_t first = kept ? static_cast<uint32_t>(o) : kAdded;
        const bool extends = !runs.empty() && (kept ? runs[runs.size() - 2] != kAdded &&
                                                          runs[runs.size() - 2] + runs.back() == first
                                                    : runs[runs.size() - 2] == kAdded);
        if (extends)
            ++runs.back();
        else
            runs.insert(runs.end(), {first, 1});
        if (kept) {
            ++o;
        } else {
            added.cells.push_back(cells[f]);
            added.cellPositions.push_back(cellPositions[f]);
            added.positions.insert(added.positions.end(), positions.begin() + 12 * f, positions.begin() + 12 * (f + 1));
        }
    }
    const size_t bytes = 80 + 4 * runs.size() + 4 * added.Faces() + 2 * added.positions.size();
    if (bytes >= 64 + 4 * Faces() + 2 * positions.size()) return std::string();
    const std::string body = added.Pack(0);
    std::string out;
    out.reserve(bytes);
    Append(out, "DVZP", 4);
    AppendWord(out, static_cast<uint32_t>(Faces()));
    AppendWord(out, corners);
    AppendWord(out, beforeVersion);
    Append(out, low, sizeof low);
    Append(out, high, sizeof high);
    AppendWord(out, static_cast<uint32_t>(runs.size() / 2));
    AppendWord(out, static_cast<uint32_t>(added.Faces()));
    AppendWord(out, version);
    AppendWord(out, 0);
    Append(out, runs.data(), runs.size() * sizeof(uint32_t));
    out.append(body, 64, std::string::npos);  // the added faces without Pack's header
    return out;
}

std::vector<uint16_t> ColourCodes(const std::vector<float>& values, const COLORPALETTE& palette, float rangeMin,
                                  float rangeMax) {
    const render::ValueColors colours(palette, rangeMin, rangeMax);
    std::vector<uint16_t> codes(values.size(), kNoValueCode);
    constexpr int last = COLORPALETTE::nColorTableSize - 1;
    ro3d::ForEachPart(static_cast<long long>(values.size() / kFacesPerPart) + 1, [&](int part, int parts) {
        long long begin, end;
        ro3d::PartRange(static_cast<long long>(values.size()), part, parts, begin, end);
        for (long long f = begin; f < end; ++f) {
            if (std::isnan(values[f])) continue;
            // The entry COLORPALETTE::GetColor picks, as the pictures colour.
            const float normal = static_cast<float>(colours.Normal(values[f]));
            const long entry = !(normal > 0.0f) ? 0 : normal >= 1.0f ? last : std::lround(normal * double(last));
            codes[f] = static_cast<uint16_t>(entry << 8);
        }
    });
    return codes;
}

std::string PackCodes(const std::vector<uint16_t>& codes) {
    std::string out;
    out.reserve(8 + codes.size() * 2);
    Append(out, "DVZC", 4);
    AppendWord(out, static_cast<uint32_t>(codes.size()));
    Append(out, codes.data(), codes.size() * sizeof(uint16_t));
    return out;
}

void ExtractFaces(const ktGrid& grid, const std::vector<uint8_t>& flags, FaceBuffers& out,
                  const scene::GridShape* shape) {
    out = FaceBuffers();
    // The faces in the pieces they were found in, each written out and let
    // go in turn, its memory given back to the system at once: joined, or
    // kept for the next picture, the faces (near 100 MB at ten million
    // cells) would be held twice beside what is written of them.
    std::vector<scene::VisibleFaces> pieces = scene::ExtractFacePieces(grid, flags, shape);
    std::vector<VertexSpan> spans;
    size_t faces = 0;
    for (const scene::VisibleFaces& piece : pieces) {
        spans.push_back({piece.positions.data(), piece.VertexCount()});
        faces += piece.FaceCount();
    }
    QuantisingBox(grid, spans, out);
    // Reserved, not set: the pages are touched as the pieces fill them.
    out.positions.reserve(12 * faces);
    out.directions.reserve(faces);
    out.cellPositions.reserve(faces);
    out.cells.reserve(faces);
    for (scene::VisibleFaces& piece : pieces) {
        // Each corner its own vertex: the page colours each face alone.
        out.AddPositions(piece.positions.data(), piece.quads.size(), piece.quads.data());
        out.directions.insert(out.directions.end(), piece.directions.begin(), piece.directions.end());
        out.cellPositions.insert(out.cellPositions.end(), piece.cells.begin(), piece.cells.end());
        for (uint32_t position : piece.cells)
            out.cells.push_back(static_cast<uint32_t>(grid.GetCellNaturalIndex(static_cast<int>(position))));
        piece = scene::VisibleFaces();
        ro3d::TrimPictureMemory();
    }
}

void CSceneExporter::Update(IViewer* iviewer, int width, int height, nlohmann::json& scene) {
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
    for (auto& entry : m_layers) entry.second.seen = false;

    sceneparts::SceneParts walked;
    sceneparts::Walk(*viewer, width, height, walked);
    if (walked.any) {
        const float (&box)[2][3] = walked.box;
        double origin[3];
        for (int a = 0; a < 3; ++a) origin[a] = 0.5 * (double(box[0][a]) + box[1][a]);
        const render::Camera& camera = *walked.camera;
        // Model coordinates relative to the origin to view space: an affine
        // map, read off the camera at the origin and one unit along each axis.
        const render::Vec3 o = camera.ToView(origin[0], origin[1], origin[2]);
        const render::Vec3 axes[3] = {camera.ToView(origin[0] + 1, origin[1], origin[2]) - o,
                                      camera.ToView(origin[0], origin[1] + 1, origin[2]) - o,
                                      camera.ToView(origin[0], origin[1], origin[2] + 1) - o};
        nlohmann::json matrix = nlohmann::json::array();  // column-major 4x4
        for (const render::Vec3& column : axes) matrix.insert(matrix.end(), {column.x, column.y, column.z, 0.0});
        matrix.insert(matrix.end(), {o.x, o.y, o.z, 1.0});
        double x0, y0, x1, y1;
        camera.Project(render::Vec3(0, 0, 0), x0, y0);
        camera.Project(render::Vec3(1, 0, 0), x1, y1);
        const double pixels = x1 - x0;  // window pixels per view unit at depth 0
        // Where view space's origin lands, off the window's middle.
        const double offset[2] = {x0 - 0.5 * width, y0 - 0.5 * height};
        double eye = 0;
        if (viewer->Camera().IsPerspective()) {
            // The projection factor at view depth -1 is eye / (eye + 1).
            double xb, yb;
            camera.Project(render::Vec3(1, 0, -1), xb, yb);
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
                           {"handedness", camera.Handedness()},
                           {"uiScale", camera.UiScale()}};
        scene["origin"] = {origin[0], origin[1], origin[2]};
        scene["box"] = {{box[0][0], box[0][1], box[0][2]}, {box[1][0], box[1][1], box[1][2]}};
        const render::Lighting lights = render::LightingOf(*viewer);
        nlohmann::json lightList = nlohmann::json::array();
        for (int l = 0; l < 2; ++l)
            lightList.push_back({{"direction", {lights.direction[l].x, lights.direction[l].y, lights.direction[l].z}},
                                 {"enabled", lights.enabled[l]},
                                 {"bidirectional", lights.bidirectional[l]}});
        scene["lights"] = {{"on", lights.on}, {"lights", lightList}};

        for (const sceneparts::DisplayParts& parts : walked.displayParts) {
            CModelGroupObj* display = parts.display;
            const ktGrid& grid = parts.grid->Grid();
            const std::string displayId = display->GetName().str();
            const render::ColourRange& range = parts.range;
            AUptr<ktProperty> active = display->GetActiveProp().GetActiveProperty();
            const bool hasValues = parts.hasValues;
            const size_t own = scene["layers"].size();

            // The layer's description for the page; `shadedBy` gives the
            // shading, `styled` the rest of the look.
            auto describe = [&](const std::string& id, const std::string& kind, const CVisObject& styled,
                                const CVisObject& shadedBy, bool visible, bool values, int plainColor,
                                const COLORPALETTE& palette) {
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
                                       {"palette", PaletteJson(palette, range)},
                                       {"dims", {grid.GetDims()[0], grid.GetDims()[1], grid.GetDims()[2]}},
                                       {"activeProperty", hasValues ? nlohmann::json(active->GetName().str())
                                                                    : nlohmann::json(nullptr)}};
                scene["layers"].push_back(item);
            };
            // Sets of cells: faces rebuilt only when the set changes.
            auto addCells = [&](const sceneparts::CellsPart& part) {
                Layer& layer = m_layers[part.id];
                layer.seen = true;
                layer.display = displayId;
                const ktGrid& cellsGrid = part.grid ? part.grid->Grid() : grid;
                if (layer.geometryVersion == 0 || layer.grid != &cellsGrid || !std::equal(part.flags.begin(), part.flags.end(), layer.flags.begin(), layer.flags.end())) {
                    const bool otherGrid = layer.grid != &cellsGrid;
                    layer.flags.assign(part.flags.begin(), part.flags.end());
                    layer.grid = &cellsGrid;
                    // The faces before the ones held are no base for the
                    // changes from here on, and of the ones held only what
                    // names each face is needed (to compare and to find the
                    // changes): let the rest go before the new faces are
                    // made (tens of megabytes at ten million cells).
                    layer.previous = FaceBuffers(), layer.previousVersion = 0;
                    layer.faces.KeepNamesOnly();
                    FaceBuffers faces;
                    // The display's grid comes with the shape it keeps.
                    ExtractFaces(cellsGrid, layer.flags, faces, part.grid ? part.grid->Shape() : parts.grid->Shape());
                    Store(layer, &faces, std::vector<uint16_t>());
                    // Faces of another grid are no base for changes.
                    if (otherGrid) layer.previous = FaceBuffers(), layer.previousVersion = 0;
                }
                // A local grid's values are its own.
                const std::vector<float> values = FaceValues(part.grid ? *part.grid : *parts.grid, layer.faces);
                Store(layer, nullptr, CodesOf(values, *part.palette, range));
                describe(part.id, part.kind, *part.styled, *part.shadedBy, part.visible, hasValues,
                         part.styled->Style().color, *part.palette);
                if (part.grid) {
                    // A local grid's layer: its cells are numbered in the local grid.
                    nlohmann::json& item = scene["layers"].back();
                    item["localGrid"] = part.localGrid;
                    item["dims"] = {part.grid->Dim(0), part.grid->Dim(1), part.grid->Dim(2)};
                }
            };
            // Triangles in model coordinates, made again on every update,
            // sent again when they change.
            // `faceCells`, when given, names what each face stands for
            // instead of its triangle's cell.
            auto StoreTriangles = [&](const std::string& id, const cellsurface::Triangles& triangles,
                                      const COLORPALETTE& palette, const render::ColourRange& range,
                                      const std::vector<uint32_t>* faceCells = nullptr) {
                Layer& layer = m_layers[id];
                layer.seen = true;
                layer.display = displayId;
                FaceBuffers faces = TriangleFaces(triangles, grid);
                if (faceCells) faces.cells = *faceCells;
                layer.grid = &grid;
                layer.flags.clear();  // the faces are no longer those of a set of cells
                Store(layer, &faces, CodesOf(triangles.value, palette, range));
            };
            // Surfaces through the cells: triangles, made again on every
            // update (they follow the values), sent again when they change.
            auto addSurface = [&](const sceneparts::SurfacePart& part) {
                StoreTriangles(part.id, part.triangles, *part.palette, range);
                describe(part.id, part.kind, *part.object, *part.object, true, hasValues && part.singleColor < 0,
                         part.singleColor >= 0 ? part.singleColor : part.object->Style().color, *part.palette);
            };
            // Fault faces: a layer coloured over the connections'
            // transmissibilities (logarithmic while the palette is); each
            // face (triangle) names its connection, which the page's pick
            // asks the server about.
            auto addFaultFaces = [&](const sceneparts::FaultFacesPart& part) {
                std::vector<uint32_t> connections(part.triangles.Count());
                for (size_t t = 0; t < connections.size(); ++t)
                    connections[t] = static_cast<uint32_t>(part.connections[t / 2]);
                StoreTriangles(part.id, part.triangles, *part.palette, part.range, &connections);
                describe(part.id, "faultfaces", *part.object, *part.object, true, part.range.valid,
                         part.object->Style().color, *part.palette);
                scene["layers"].back()["palette"] = PaletteJson(*part.palette, part.range);
            };
            // Wells, legend, title and axes go with the display's own layer.
            auto item = [&]() -> nlohmann::json& { return scene["layers"][own]; };
            struct Exporter {
                std::function<void(const sceneparts::CellsPart&)> cells;
                std::function<void(const sceneparts::SurfacePart&)> surface;
                std::function<void(const sceneparts::FaultFacesPart&)> faultFaces;
                std::function<void(const sceneparts::WellsPart&)> wells;
                std::function<void(const sceneparts::ProfilesPart&)> profiles;
                std::function<void(const sceneparts::LegendPart&)> legend;
                std::function<void(const sceneparts::TitlePart&)> title;
                std::function<void(const sceneparts::AxesPart&)> axes;
                void operator()(const sceneparts::CellsPart& p) const { cells(p); }
                void operator()(const sceneparts::SurfacePart& p) const { surface(p); }
                void operator()(const sceneparts::FaultFacesPart& p) const { faultFaces(p); }
                void operator()(const sceneparts::WellsPart& p) const { wells(p); }
                void operator()(const sceneparts::ProfilesPart& p) const { profiles(p); }
                void operator()(const sceneparts::LegendPart& p) const { legend(p); }
                void operator()(const sceneparts::TitlePart& p) const { title(p); }
                void operator()(const sceneparts::AxesPart& p) const { axes(p); }
            };
            const Exporter exporter{
                [&](const sceneparts::CellsPart& part) {
                    // The page draws filled faces; a slice shown by its
                    // outline alone is left to the pictures.
                    if (part.fill) addCells(part);
                },
                addSurface,
                addFaultFaces,
                [&](const sceneparts::WellsPart& part) {
                    item()["wells"] = {{"name", part.object->GetName().str()},
                                       {"labelFont", FontJson(sceneparts::WellLabelFont())},
                                       {"showLabels", part.settings.showLabels},
                                       {"showStatus", part.settings.showWellStatus},
                                       {"wells", WellsJson(part, origin)}};
                },
                [&](const sceneparts::ProfilesPart& part) {
                    auto at = [&](const render::Vec3& p) {
                        return nlohmann::json{p.x - origin[0], p.y - origin[1], p.z - origin[2]};
                    };
                    nlohmann::json& profiles = item()["profiles"];
                    // The dates in the pictures' font, their baselines that far
                    // above their points (at text scale 1).
                    if (!profiles.is_object())
                        profiles = {{"bars", nlohmann::json::array()},
                                    {"texts", nlohmann::json::array()},
                                    {"font", FontJson(sceneparts::ProfileTextFont())},
                                    {"rise", sceneparts::kProfileTextRise}};
                    for (const sceneparts::ProfileBar& bar : part.bars)
                        profiles["bars"].push_back({{"corners", {at(bar.corners[0]), at(bar.corners[1]), at(bar.corners[2]),
                                                                 at(bar.corners[3])}},
                                                    {"colour", bar.colour},
                                                    {"opacity", bar.opacity}});
                    for (const sceneparts::ProfileText& text : part.texts)
                        profiles["texts"].push_back({{"at", at(text.at)}, {"text", text.text}, {"colour", text.colour}});
                },
                [&](const sceneparts::LegendPart& part) {
                    // As the walk laid it out for the window, which the page
                    // draws as it stands; a fault-faces legend goes with its
                    // layer.
                    if (!part.placed) return;
                    auto text = [](const sceneparts::PlacedText& t) {
                        return nlohmann::json{{"text", t.text}, {"x", t.x}, {"baseline", t.baseline},
                                              {"centred", t.centred}};
                    };
                    auto box = [](const sceneparts::Box& b) { return nlohmann::json{b.left, b.top, b.right, b.bottom}; };
                    nlohmann::json ticks = nlohmann::json::array();
                    for (const sceneparts::LegendTick& tick : part.ticks)
                        ticks.push_back({{"at", tick.at}, {"text", text(tick.text)}});
                    nlohmann::json legend = {{"name", part.name},
                                             {"kind", part.kind},
                                             {"direction", part.vertical ? 0 : 1},
                                             {"textColor", part.textColor},
                                             {"font", FontJson(part.font)},
                                             {"noteFont", FontJson(part.noteFont)},
                                             {"bar", box(part.bar)},
                                             {"tickLength", part.tickLength},
                                             {"ticks", ticks},
                                             {"title", text(part.titleText)},
                                             {"note", text(part.noteText)},
                                             {"footprint", box(part.footprint)},
                                             {"decimals", part.decimals},
                                             {"palette", PaletteJson(*part.palette, part.range)}};
                    if (part.legend)
                        item()["legend"] = std::move(legend);
                    else
                        scene["layers"].back()["legend"] = std::move(legend);
                },
                [&](const sceneparts::TitlePart& part) {
                    item()["title"] = {{"text", part.text}, {"font", FontJson(part.font)}, {"x", part.x},
                                       {"baseline", part.baseline}};
                },
                [&](const sceneparts::AxesPart& part) {
                    const float (&b)[2][3] = part.box;
                    auto at = [&](const render::Vec3& p) {
                        return nlohmann::json{p.x - origin[0], p.y - origin[1], p.z - origin[2]};
                    };
                    nlohmann::json ends = nlohmann::json::array(), ticks = nlohmann::json::array();
                    for (const render::Vec3& end : part.ends) ends.push_back(at(end));
                    for (const sceneparts::AxisTick& tick : part.ticks)
                        ticks.push_back({{"axis", tick.axis}, {"at", at(tick.at)}, {"text", tick.text}});
                    // The names and ticks the walk placed: each centred at its
                    // offset from its anchor on the window, which the page
                    // keeps when the view turns (see docs/rendering.md).
                    nlohmann::json texts = nlohmann::json::array();
                    for (const sceneparts::AxisText& text : part.texts)
                        texts.push_back({{"text", text.text},
                                         {"anchor", at(text.anchor)},
                                         {"offset", {text.x - text.anchorX, text.baseline - text.anchorY}}});
                    item()["axes"] = {{"font", FontJson(part.font)},
                                      {"origin", at(part.origin)},
                                      {"ends", ends},
                                      {"names", part.names},
                                      {"ticks", ticks},
                                      {"texts", texts},
                                      {"box",
                                       {{b[0][0] - origin[0], b[0][1] - origin[1], b[0][2] - origin[2]},
                                        {b[1][0] - origin[0], b[1][1] - origin[1], b[1][2] - origin[2]}}},
                                      {"modelBox", {{b[0][0], b[0][1], b[0][2]}, {b[1][0], b[1][1], b[1][2]}}}};
                }};
            for (const sceneparts::Part& part : parts.parts) std::visit(exporter, part);
        }
    }
    for (auto it = m_layers.begin(); it != m_layers.end();) it = it->second.seen ? std::next(it) : m_layers.erase(it);
}

void CSceneExporter::Store(Layer& layer, FaceBuffers* faces, std::vector<uint16_t> codes) {
    const bool sameFaces = !faces || (layer.geometryVersion != 0 && faces->SameAs(layer.faces));
    if (!sameFaces) {
        layer.previous = std::move(layer.faces);
        layer.previous.KeepNamesOnly();  // all that the changes from it need
        layer.previousVersion = layer.geometryVersion;
        layer.faces = std::move(*faces);
        layer.geometryVersion = m_nextVersion++;
        layer.valuesVersion = 0;
    } else if (faces) {
        // The same faces: those held may have kept their names alone.
        layer.faces = std::move(*faces);
    }
    if (codes.size() != layer.faces.Faces()) codes.assign(layer.faces.Faces(), kNoValueCode);
    if (layer.valuesVersion == 0 || !SameBytes(codes, layer.codes)) {
        layer.codes = std::move(codes);
        layer.valuesVersion = m_nextVersion++;
    }
}

bool CSceneExporter::GetGeometry(const std::string& layer, std::string& out, unsigned from) const {
    auto it = m_layers.find(layer);
    if (it == m_layers.end()) return false;
    const Layer& found = it->second;
    out.clear();
    // Each answer names the version it is, which the asker then holds.
    if (from != 0 && from == found.previousVersion)
        out = found.faces.PackChanges(found.previous, from, found.geometryVersion);
    if (out.empty()) out = found.faces.Pack(found.geometryVersion);
    return true;
}

bool CSceneExporter::GetValues(const std::string& layer, std::string& out) const {
    auto it = m_layers.find(layer);
    if (it == m_layers.end()) return false;
    out = PackCodes(it->second.codes);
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
