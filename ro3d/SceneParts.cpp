/*
 * Walks a viewer's object tree and turns what it shows into plain parts for each model display:
 * flagged cells, surface triangles, wells, axes, legends and titles. Walk is the entry: it
 * collects the displays, bounds their grids, makes a camera and has WalkDisplay fill the parts in
 * model coordinates. What sits on the window comes after that, in a fixed order: titles, legends
 * clear of the titles, the camera fitted around both, then the axes' texts and well labels. Those
 * last texts need the fitted camera, since their places are projections through it. The parts
 * point back to the objects they came from, so they are good only while the viewer's tree stands.
 */
#include "SceneParts.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

#include <cairo.h>

#include "Axis3DObj.h"
#include "FaultFacesObj.h"
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "LegendObj.h"
#include "ModelGroupObj.h"
#include "ModelGroupSelection.h"
#include "PictureThreads.h"
#include "RSliceObj.h"
#include "SceneGeometry.h"
#include "TitleObj.h"
#include "Viewer.h"
#include "ktGrid.h"
#include "ktLocalGrid.h"
#include "ktModel.h"
#include "ktProperty.h"
#include "ktWell.h"
#include "ktWellManager.h"

namespace sceneparts {

namespace {

using render::Vec3;

// Depth first, a parent before its children. The search goes on below a display, so one nested in
// another is found too, while the object passed in is not itself tested. The pointers are borrowed
// from the tree.
void CollectDisplays(CVisObject& object, std::vector<CModelGroupObj*>& out) {
    for (const auto& child : object.GetChildren()) {
        if (auto* display = dynamic_cast<CModelGroupObj*>(child.get())) out.push_back(display);
        CollectDisplays(*child, out);
    }
}

// The box of every model display of the viewer, shown or not, so that
// hiding an object does not move the others.
bool SceneBox(const std::vector<CModelGroupObj*>& displays, float box[2][3]) {
    bool any = false;
    for (CModelGroupObj* display : displays) {
        AUptr<ktGrid> grid = display->GetGrid();
        // A display without a usable grid adds nothing to the box. When none has one, the result
        // is false and `box` is left as the caller gave it.
        if (grid.IsEmpty() || !grid->IsValid()) continue;
        float b[2][3];
        grid->GetCoordsMinMax(b);
        // A grid with one bound that is infinite or not a number is left out whole, as such a
        // bound would spoil the shared box for the other displays.
        bool finite = true;
        for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(b[0][a]) && std::isfinite(b[1][a]);
        if (!finite) continue;
        for (int a = 0; a < 3; ++a) {
            // The first usable grid sets the box and the later ones widen it, so the caller need
            // not initialise it.
            box[0][a] = any ? std::min(box[0][a], b[0][a]) : b[0][a];
            box[1][a] = any ? std::max(box[1][a], b[1][a]) : b[1][a];
        }
        any = true;
    }
    return any;
}

// While IJK slices show their surfaces, the model display leaves out its
// cells on the eye's side of the slices: of every axis with slices, the
// cells beyond the slice farthest from the eye, and of several axes the
// cells beyond on all of them (a quarter or an eighth cut out). So slices
// inside an opaque model show, with the model around them.
void CutAway(const CModelGroupObj& display, const render::GridView& grid, const render::Camera& camera,
             scene::CellFlags& flags) {
    // Each visible slice object cuts by itself, and flags are only ever cleared here, so with
    // several slice objects a cell goes when it lies beyond the slices of any one of them.
    for (const auto& childHandle : display.GetChildren()) {
        const auto* slice = dynamic_cast<const CIJKSliceObj*>(childHandle.get());
        if (!slice || !slice->IsVisible()) continue;
        const auto* surface = dynamic_cast<const CVisObject*>(const_cast<CIJKSliceObj*>(slice)->GetSurfaceObj());
        // Slices that show only their outlines cut nothing away.
        if (!surface || !surface->IsVisible()) continue;
        bool used[3] = {false, false, false}, eyeHigh[3] = {false, false, false};
        int cut[3] = {0, 0, 0};
        bool any = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (!slice->IsSlicesEnabled(axis)) continue;
            // -1 stands for no slice yet. Indices outside the grid are ignored, and an axis with
            // none inside takes no part in the cut.
            int low = -1, high = -1;
            for (int index : slice->GetSlices(axis))
                if (index >= 0 && index < grid.Dim(axis)) {
                    low = low < 0 ? index : std::min(low, index);
                    high = std::max(high, index);
                }
            if (low < 0) continue;
            // Which end of the axis is nearer the eye, through the middle
            // of the grid.
            int a[3] = {grid.Dim(0) / 2, grid.Dim(1) / 2, grid.Dim(2) / 2}, b[3] = {a[0], a[1], a[2]};
            // The two cells differ only along this axis, so comparing their view depths tells
            // which end faces the eye.
            a[axis] = 0;
            b[axis] = grid.Dim(axis) - 1;
            const Vec3 pa = grid.CellCentreIJK(a[0], a[1], a[2]), pb = grid.CellCentreIJK(b[0], b[1], b[2]);
            const double za = camera.ToView(pa.x, pa.y, pa.z).z, zb = camera.ToView(pb.x, pb.y, pb.z).z;
            // Equal depths name no nearer end, for instance on an axis of a single cell, where
            // both points are the same cell. Such an axis cuts nothing.
            if (!(za != zb)) continue;
            used[axis] = true;
            // A larger view z is nearer the eye.
            eyeHigh[axis] = zb > za;
            // With slices at 3 and 7 and the eye at the high end the cut is 3: cells 4 and up go,
            // so both slices are in view, and cells 0 to 3 stay behind them. With the eye at the
            // low end the cut is 7 and cells 0 to 6 go.
            cut[axis] = eyeHigh[axis] ? low : high;
            any = true;
        }
        if (!any) continue;
        // The body touches only the flag at its own position, so the ranges can run at the same
        // time without a lock.
        ro3d::ForEachRange(grid.Cells(), 50000, [&](long long begin, long long end) {
            for (long long p = begin; p < end; ++p) {
                if (!flags[p]) continue;
                int ijk[3];
                grid.CellIJK(static_cast<int>(p), ijk[0], ijk[1], ijk[2]);
                // Starts true and is cleared by the first used axis on which the cell is not
                // beyond the cut. This relies on at least one axis being used, which the test of
                // `any` ensures; otherwise every cell would be cleared.
                bool beyond = true;
                for (int axis = 0; axis < 3 && beyond; ++axis)
                    if (used[axis]) beyond = eyeHigh[axis] ? ijk[axis] > cut[axis] : ijk[axis] < cut[axis];
                if (beyond) flags[p] = 0;
            }
        });
    }
}

// The wells of the active time step the object shows: a line from a head
// above the top of the well's column down through its perforated cells'
// centres.
WellsPart Wells(CModelGroupObj& display, CWellGroupObj& object, const render::GridView& grid,
                const render::Camera& camera, float zScale) {
    // The object and its settings are filled in before anything can fail, so the early returns
    // give a part that is valid but has no wells.
    WellsPart part;
    part.object = &object;
    part.settings = object.GetDisplaySettings();
    double height = part.settings.heightFactor, width = part.settings.widthFactor;
    // Finiteness is tested before clamping, because min and max do not reliably remove a NaN. A
    // factor that is not finite counts as 1, and one of 25 becomes 10. The width has a lower limit
    // of 0.1 where the height may reach 0.
    height = std::isfinite(height) ? std::min(10.0, std::max(0.0, height)) : 1.0;
    part.widthFactor = std::isfinite(width) ? std::min(10.0, std::max(0.1, width)) : 1.0;
    const std::vector<CWellGroupObj::WellView> views = object.GetWells();
    AUptr<ktWellManager> manager = display.GetWellManager();
    if (manager.IsEmpty()) return part;
    AUptr<ktWellCollection> wells = manager->FindWellCollection(display.GetActiveTimeStep());
    // Views and wells are matched by index alone, so differing counts would give wells the names
    // and states of others. In that case no wells are shown.
    if (wells.IsEmpty() || !wells->IsValid() || static_cast<int>(views.size()) != wells->GetTotalWells()) return part;
    auto inside = [&](int i, int j, int k) {
        return i >= 0 && j >= 0 && k >= 0 && i < grid.Dim(0) && j < grid.Dim(1) && k < grid.Dim(2);
    };
    // The head stands 0.15 world units (times the height factor) above the
    // column's top; world z is up, model z the depth.
    const double headDz = -0.15 * height * camera.ModelZPerWorld() * (zScale < 0 ? -1.0 : 1.0);
    for (int w = 0; w < wells->GetTotalWells(); ++w) {
        const CWellGroupObj::WellView& view = views[w];
        if (!view.shown) continue;
        WellMark mark;
        for (int s = 0; s < wells->GetTotalPerfs(w); ++s) {
            const int i = wells->GetCellNaturalIIndex(w, s), j = wells->GetCellNaturalJIndex(w, s),
                      k = wells->GetCellNaturalKIndex(w, s);
            // Skipping before both pushes keeps `perforations` and `open` the same length, entry
            // for entry.
            if (!inside(i, j, k)) continue;
            mark.perforations.push_back(grid.CellCentreIJK(i, j, k));
            mark.open.push_back(wells->GetPerfStatus(w, s) != 0);
        }
        // The head's own column comes first; k is tested as 0 because only the column matters. If
        // it lies outside the grid, the column of the first listed perforation is used instead,
        // and the well is left out when that is outside too.
        int hi = wells->GetCellNaturalIIndex(w), hj = wells->GetCellNaturalJIndex(w);
        if (!inside(hi, hj, 0)) {
            if (mark.perforations.empty()) continue;
            hi = wells->GetCellNaturalIIndex(w, 0), hj = wells->GetCellNaturalJIndex(w, 0);
            if (!inside(hi, hj, 0)) continue;
        }
        const Vec3 top = grid.ColumnTop(hi, hj);
        // The path holds the head, the column's top and then the perforations in their listed
        // order. Its first point is what Surroundings and PlaceTexts take as the head, so it must
        // stay in front.
        mark.path = {Vec3(top.x, top.y, top.z + headDz), top};
        mark.path.insert(mark.path.end(), mark.perforations.begin(), mark.perforations.end());
        mark.name = view.name.str();
        mark.label = view.label.IsEmpty() ? mark.name : view.label.str();
        mark.type = view.type;
        mark.status = view.status;
        mark.colour = WellColour(view.type);
        part.wells.push_back(std::move(mark));
    }
    return part;
}

// The length unit of the model's grid as the axes name it ("m", "ft",
// "cm"; another unit as the file names it); empty when the file names none.
std::string GridUnitSymbol(const CModelGroupObj& display) {
    // The const_cast is there because GetModel is called on a display received as const; nothing
    // is changed through it here.
    const ktModel* model = const_cast<CModelGroupObj&>(display).GetModel();
    if (!model) return std::string();
    std::string unit = model->GetGridUnit().str();
    // Only the first word counts, so "Metres MAP" becomes "METRES" and then "m". Without a blank,
    // find gives npos and substr keeps the whole text.
    unit = unit.substr(0, unit.find(' '));
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : unit) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (unit == "METRES" || unit == "METERS" || unit == "M") return "m";
    if (unit == "FEET" || unit == "FT") return "ft";
    if (unit == "CM") return "cm";
    // Read again from the model, since `unit` is in capitals by now and an unknown unit keeps its
    // own spelling.
    return model->GetGridUnit().str().substr(0, model->GetGridUnit().str().find(' '));
}

// The unit of the connections' transmissibilities in the grid's unit
// system; empty when the grid names no unit.
std::string TransmissibilityUnit(const CModelGroupObj& display) {
    // A unit that GridUnitSymbol passes on unchanged also gives an empty text here, and the fault
    // legend's title then stands without a unit.
    const std::string length = GridUnitSymbol(display);
    if (length == "m") return "cP.rm3/day/bar";
    if (length == "ft") return "cP.rb/day/psi";
    if (length == "cm") return "cP.rcc/hr/atm";
    return std::string();
}

// Lays out the axes in model coordinates only: lines, names and tick values. Their places on the
// window depend on the camera, so AxesTexts works them out later from this part.
AxesPart Axes(const CAxis3DObj& axes, const CModelGroupObj& display, const render::GridView& grid,
             const render::Camera& camera) {
    AxesPart part;
    part.axes = &axes;
    part.font = axes.Font();
    // On the box of what the display shows, not of every grid node.
    float (&box)[2][3] = part.box;
    // When the display has no visible box, the axes fall back to the box of the whole grid.
    if (!render::VisibleBox(display, box)) grid.Grid().GetCoordsMinMax(box);
    // Seen from straight above the z axis is a point: no line, ticks or name.
    const int drawn = camera.IsPlanView() ? 2 : 3;
    // The origin takes the smallest x and y but the largest z. As z is a depth, that is the bottom
    // of the box, and the z axis runs up from there to the smallest depth.
    part.origin = Vec3(box[0][0], box[0][1], box[1][2]);
    const Vec3 ends[3] = {Vec3(box[1][0], box[0][1], box[1][2]), Vec3(box[0][0], box[1][1], box[1][2]),
                          Vec3(box[0][0], box[0][1], box[0][2])};
    static const char* const names[3] = {"X", "Y", "Z"};
    const std::string unit = GridUnitSymbol(display);
    // Ends, names and ticks are all made in this loop, so a tick's axis is always a valid index
    // into `ends`. AxesTexts relies on that for its per-axis arrays, which hold two entries in
    // plan view.
    for (int a = 0; a < drawn; ++a) {
        part.ends.push_back(ends[a]);
        part.names.push_back(unit.empty() ? names[a] : std::string(names[a]) + " (" + unit + ")");
        const double from = box[0][a], to = box[1][a];
        const std::vector<double> ticks = render::NiceTicks(from, to, 4);
        const int decimals = TickDecimals(ticks);
        for (double t : ticks) {
            AxisTick tick;
            tick.axis = a;
            // A tick is the origin with one coordinate replaced: from an origin of (100, 200,
            // 3000), the x tick at 150 stands at (150, 200, 3000).
            tick.at = part.origin;
            if (a == 0) tick.at.x = t;
            if (a == 1) tick.at.y = t;
            if (a == 2) tick.at.z = t;
            tick.text = render::FormatValue(t, decimals);
            part.ticks.push_back(std::move(tick));
        }
    }
    return part;
}

// The model's local grids that the display shows: each one's active cells
// whose host cell is in the region of interest, drawn in place of the cells
// they refine (which leave `hostFlags`, the display's own cells).
std::vector<CellsPart> LocalGrids(CModelGroupObj& display, const render::GridView& grid, const render::Camera& camera,
                                  scene::FlagsView region, const COLORPALETTE* palette,
                                  scene::CellFlags& hostFlags) {
    std::vector<CellsPart> parts;
    const ktModel* model = display.GetModel();
    if (!model) return parts;
    AUptr<ktProperty> active = display.GetActiveProp().GetActiveProperty();
    const ktGrid& main = grid.Grid();
    for (int l = 0; l < model->GetLocalGridCount(); ++l) {
        AUptr<ktLocalGrid> local = model->GetLocalGrid(l);
        // A hidden local grid is skipped before any host flag is touched, so the cells it refines
        // are still drawn by the display itself.
        if (local.IsEmpty() || display.IsLocalGridHidden(local->GetName())) continue;
        AUptr<ktGrid> own = local->GetGrid();
        if (own.IsEmpty() || !own->IsValid()) continue;
        // Indexed by a local cell's natural index, it gives the natural index of the host cell in
        // the main grid. This is a reference into the local grid, which `local` keeps hold of for
        // this pass of the loop.
        const std::vector<int>& hosts = local->GetHostCells();
        AUptr<ktProperty> ownValues;
        if (!active.IsEmpty() && !local->GetStaticProperties().IsEmpty())
            ownValues = local->GetStaticProperties()->FindProperty(active->GetName());
        const int cells = own->GetCells();
        // The local grid's own property is used only when it has one value for each active cell.
        // Otherwise each local cell takes the value of its host.
        const bool hasOwn = !ownValues.IsEmpty() && ownValues->GetDataCount() == cells && !ownValues->GetData().IsEmpty();
        // Cells that get no host below keep NaN as their value and 0 as their flag.
        std::vector<float> values(static_cast<size_t>(cells), std::numeric_limits<float>::quiet_NaN());
        CellsPart part;
        part.flags.assign(static_cast<size_t>(cells), 0);
        for (int p = 0; p < cells; ++p) {
            const int natural = own->GetCellNaturalIndex(p);
            // Both the local index and the host it leads to are checked, as either may point
            // outside its grid. A host that is not active has a negative position and is skipped
            // as well.
            if (natural < 0 || natural >= static_cast<int>(hosts.size())) continue;
            const int host = hosts[natural];
            if (host < 0 || host >= main.GetTotalCells()) continue;
            const int hostPosition = main.CellNaturalIndex2GBDESCIndex(host);
            if (hostPosition < 0) continue;
            hostFlags[hostPosition] = 0;
            // Taken from `region` and not from `hostFlags`, which the line above has just cleared.
            // If a host holds eight local cells, the first clears its flag, and the other seven
            // would otherwise come out hidden. It also means that the cut towards the eye does not
            // reach local cells.
            part.flags[p] = region[hostPosition];
            values[p] = hasOwn ? CModelGroupSelection::ValueAt(*ownValues, p) : grid.Value(hostPosition);
        }
        part.id = display.GetName().str() + "/" + local->GetName().str();
        part.kind = "localgrid";
        part.localGrid = local->GetName().str();
        part.styled = part.shadedBy = &display;
        part.visible = display.IsVisible();
        part.palette = palette;
        // An empty list of values is passed when neither the main grid nor the local one has any,
        // so that the NaNs are not taken for values.
        part.grid = std::make_shared<render::GridView>(own, grid.HasValues() || hasOwn ? std::move(values)
                                                                                        : std::vector<float>(),
                                                       camera);
        if (part.grid->IsUsable()) parts.push_back(std::move(part));
    }
    return parts;
}

// The axes' names beyond their ends and their ticks beside them, on the side
// away from the box's middle, each centred on a point pushed out far enough
// that its box clears its anchor; a text that would cover one placed before
// it is left out (the names first).
std::vector<AxisText> AxesTexts(const AxesPart& part, const render::Camera& camera, cairo_t* cr) {
    const double ui = camera.UiScale();
    auto project = [&](const Vec3& model, double& x, double& y) {
        camera.Project(camera.ToView(model.x, model.y, model.z), x, y);
    };
    double cx, cy, ox, oy;
    const float (&box)[2][3] = part.box;
    project(Vec3(0.5 * (box[0][0] + box[1][0]), 0.5 * (box[0][1] + box[1][1]), 0.5 * (box[0][2] + box[1][2])), cx, cy);
    project(part.origin, ox, oy);
    // Where a text goes: its anchor on the window and the direction it is
    // pushed in, beside its axis (or along it, for a name).
    struct Anchor {
        std::string text;
        Vec3 at;
        // The first pair is the anchor on the window, the second a direction of length 1 (or 0 for
        // an axis seen end on), and `push` the gap in pixels to leave before the text's own size
        // is added.
        double x, y, dx, dy, push;
    };
    std::vector<Anchor> anchors;
    std::vector<double> sideX, sideY;  // per axis: across it, away from the box's middle
    for (size_t a = 0; a < part.ends.size(); ++a) {
        double ex, ey;
        project(part.ends[a], ex, ey);
        double dx = ex - ox, dy = ey - oy;
        const double length = std::hypot(dx, dy);
        // An axis that points straight at the eye projects to a single point. Its direction then
        // stays zero and no division by zero takes place.
        if (length > 0) dx /= length, dy /= length;
        anchors.push_back({part.names[a], part.ends[a], ex, ey, dx, dy, 20.0 * ui});
        // The direction across the axis has two senses, and the sign of its product with the line
        // from the middle to the origin picks the outward one. For an axis running right with its
        // origin below the middle, (0, 1) is kept and the ticks go below it, as window y grows
        // downwards.
        double nx = -dy, ny = dx;
        if (nx * (ox - cx) + ny * (oy - cy) < 0) nx = -nx, ny = -ny;
        // Without this an axis seen as a point would have no side at all; its tick texts go below
        // it.
        if (length <= 0) nx = 0, ny = 1;
        sideX.push_back(nx), sideY.push_back(ny);
    }
    for (const AxisTick& tick : part.ticks) {
        double x, y;
        project(tick.at, x, y);
        anchors.push_back({tick.text, tick.at, x, y, sideX[tick.axis], sideY[tick.axis], 10.0 * ui});
    }
    std::vector<AxisText> texts;
    for (const Anchor& l : anchors) {
        const render::TextBox size = render::MeasureText(cr, l.text, 0, 0, 1, part.font, ui);
        const double halfW = 0.5 * (size.right - size.left), halfH = 0.5 * (size.bottom - size.top);
        // Half the text's extent along the push is added to the gap. A text 40 wide pushed right
        // with a gap of 20 has its centre moved by 40, so its left edge ends up 20 from the
        // anchor.
        const double push = l.push + std::fabs(l.dx) * halfW + std::fabs(l.dy) * halfH;
        // The push places the middle of the box, while drawing needs the baseline. `size` was
        // measured at baseline 0, so adding halfH and taking off size.bottom turns one into the
        // other.
        const double x = l.x + l.dx * push, baseline = l.y + l.dy * push + halfH - size.bottom;
        if (!std::isfinite(x) || !std::isfinite(baseline)) continue;
        const render::TextBox t = render::MeasureText(cr, l.text, x, baseline, 1, part.font, ui);
        const Box placed{t.left, t.top, t.right, t.bottom};
        // Earlier texts win, which is why the names were put in the list before the ticks.
        if (std::any_of(texts.begin(), texts.end(), [&](const AxisText& b) { return b.box.Overlaps(placed); })) continue;
        texts.push_back({l.text, x, baseline, placed, l.at, l.x, l.y});
    }
    return texts;
}

// The title centred at the top of the window.
void PlaceTitle(TitlePart& title, double ui, int width, int height, cairo_t* cr) {
    title.x = 0.5 * width;
    // Points become pixels at 96 to 72. With size 12, a scale of 1 and a window 600 high the
    // baseline is at 18 + 16 = 34, which leaves about 3% of the height free above the text.
    title.baseline = 0.03 * height + title.font.size * 96.0 / 72.0 * ui;
    const render::TextBox t = render::MeasureText(cr, title.text, title.x, title.baseline, 1, title.font, ui);
    title.box = {t.left, t.top, t.right, t.bottom};
}

// What stands around the model at a size of its own, as placed with a
// camera: the axes' texts and the marks on the wells' heads.
void Surroundings(const SceneParts& out, const render::Camera& camera, cairo_t* cr,
                  std::vector<render::TextBox>& boxes) {
    // The camera fit calls this with the camera it is given, so results are only added to `boxes`
    // and never stored in the parts. PlaceTexts stores the final texts. Well labels are not
    // counted here, as they are placed after the fit.
    const double radius = kHeadMarkRadius * camera.UiScale();
    for (const DisplayParts& display : out.displayParts)
        for (const Part& part : display.parts) {
            if (const auto* axes = std::get_if<AxesPart>(&part)) {
                for (const AxisText& text : AxesTexts(*axes, camera, cr))
                    boxes.push_back({text.box.left, text.box.top, text.box.right, text.box.bottom});
            } else if (const auto* wells = std::get_if<WellsPart>(&part)) {
                for (const WellMark& well : wells->wells) {
                    if (well.path.empty()) continue;
                    double x, y;
                    camera.Project(camera.ToView(well.path[0].x, well.path[0].y, well.path[0].z), x, y);
                    boxes.push_back({x - radius, y - radius, x + radius, y + radius});
                }
            }
        }
}

// The texts of the whole viewer placed on the window: the axes' first
// (every display's), then the wells' labels around them, clear of the axes'
// texts and of the legends.
void PlaceTexts(SceneParts& out, int width, int height) {
    // Nothing is painted on this surface; it only provides the cairo context that measuring text
    // needs.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    const render::Camera& camera = *out.camera;
    const double ui = camera.UiScale();
    std::vector<Box> obstacles;
    // Obstacles are gathered from all displays before the first label is requested, so a label
    // also keeps clear of the texts of displays that come after its own.
    for (DisplayParts& display : out.displayParts) {
        for (Part& part : display.parts)
            if (const auto* legend = std::get_if<LegendPart>(&part)) {
                if (legend->placed) obstacles.push_back(legend->footprint);
            } else if (auto* axes = std::get_if<AxesPart>(&part)) {
                axes->texts = AxesTexts(*axes, camera, cr);
                for (const AxisText& text : axes->texts) obstacles.push_back(text.box);
            } else if (const auto* title = std::get_if<TitlePart>(&part)) {
                obstacles.push_back(title->box);
            } else if (const auto* profiles = std::get_if<ProfilesPart>(&part)) {
                for (const ProfileText& text : profiles->texts) {
                    double x, y;
                    camera.Project(camera.ToView(text.at.x, text.at.y, text.at.z), x, y);
                    if (!std::isfinite(x) || !std::isfinite(y)) continue;
                    const render::TextBox t =
                        render::MeasureText(cr, text.text, x, y - kProfileTextRise * ui, 1, ProfileTextFont(), ui);
                    obstacles.push_back({t.left, t.top, t.right, t.bottom});
                }
            }
    }
    const FontState font = WellLabelFont();
    std::vector<LabelRequest> requests;
    // `requests`, `marks` and `ascents` grow together, so that one index finds a label's request,
    // well and ascent, and the places are read back by that index. The pointers stay good because
    // no well is added or moved meanwhile.
    std::vector<WellMark*> marks;
    std::vector<double> ascents;
    for (DisplayParts& display : out.displayParts)
        for (Part& part : display.parts) {
            auto* wells = std::get_if<WellsPart>(&part);
            if (!wells || !wells->settings.showLabels) continue;
            for (WellMark& well : wells->wells) {
                if (well.path.empty()) continue;
                LabelRequest request;
                camera.Project(camera.ToView(well.path[0].x, well.path[0].y, well.path[0].z), request.headX,
                               request.headY);
                if (!std::isfinite(request.headX) || !std::isfinite(request.headY)) continue;
                const render::TextBox size = render::MeasureText(cr, well.label, 0, 0, 1, font, ui);
                request.headRadius = kHeadMarkRadius * ui;
                request.width = size.right - size.left;
                request.height = size.bottom - size.top;
                requests.push_back(request);
                marks.push_back(&well);
                // Measured at baseline 0 the top is negative, so this is the distance from the
                // box's top down to the baseline: a top of -12 puts the baseline 12 below it.
                ascents.push_back(-size.top);
            }
        }
    const std::vector<LabelPlace> places = PlaceLabels(requests, obstacles, width, height, 3.0 * ui);
    for (size_t n = 0; n < places.size(); ++n) {
        WellMark& well = *marks[n];
        // Set only for wells that had a request; those without labels, or whose head does not
        // project to a finite point, are left as they were.
        well.labelPlaced = true;
        well.labelPlace = places[n];
        well.labelX = 0.5 * (places[n].box.left + places[n].box.right);
        well.labelBaseline = places[n].box.top + ascents[n];
        well.headX = requests[n].headX;
        well.headY = requests[n].headY;
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Adds the parts of one display in a fixed order: its own cells, its local grids, then its visible
// children in tree order. When the grid is not usable it returns early, and Walk drops the
// display.
void WalkDisplay(CViewer& viewer, CModelGroupObj& display, const render::Camera& camera, DisplayParts& out) {
    // Static because the parts keep a pointer to the palette long after this function has
    // returned.
    static const COLORPALETTE defaultPalette;
    out.display = &display;
    out.grid = std::make_unique<render::GridView>(display, camera);
    if (!out.grid->IsUsable()) return;
    const render::GridView& grid = *out.grid;
    const std::string displayId = display.GetName().str();
    out.region = scene::VisibleCells(display);
    out.palette = display.GetColorPalette() ? display.GetColorPalette() : &defaultPalette;
    out.range = render::DataRangeOf(display);
    out.hasValues = render::ColoursByValue(display, grid.Grid(), out.range);

    // The cells' values and the values at the nodes, made when a surface
    // through the cells needs them.
    std::vector<float> cellValues, nodeValues;
    // An empty vector means not made yet. Each list is built at most once for a grid with cells,
    // however many surfaces use it, and NodeValues builds the cell values first if they are
    // missing.
    auto CellValues = [&]() -> const std::vector<float>& {
        if (cellValues.empty()) {
            cellValues.resize(static_cast<size_t>(grid.Cells()));
            for (int p = 0; p < grid.Cells(); ++p) cellValues[p] = grid.Value(p);
        }
        return cellValues;
    };
    auto NodeValues = [&]() -> const std::vector<float>& {
        if (nodeValues.empty()) nodeValues = cellsurface::NodeValues(grid.Grid(), CellValues().data());
        return nodeValues;
    };

    CellsPart own;
    own.id = displayId;
    own.kind = "cells";
    own.styled = own.shadedBy = &display;
    own.visible = display.IsVisible();
    // The cells get a copy because the cut and the local grids clear flags in it. Slices, sections
    // and surfaces below still need the whole region in `out.region`.
    scene::CopyFlags(out.region, own.flags);
    if (own.visible) CutAway(display, grid, camera, own.flags);
    own.palette = out.palette;
    // This must come before `own` is moved into the parts, as it clears the host cells in
    // own.flags.
    std::vector<CellsPart> locals = LocalGrids(display, grid, camera, out.region, out.palette, own.flags);
    out.parts.push_back(std::move(own));
    for (CellsPart& local : locals) out.parts.push_back(std::move(local));

    for (const auto& childHandle : display.GetChildren()) {
        CVisObject* child = childHandle.get();
        if (!child->IsVisible()) continue;
        const COLORPALETTE* palette = child->GetColorPalette() ? child->GetColorPalette() : out.palette;
        const std::string id = displayId + "/" + child->GetName().str();

        // A child that matches none of these types gives no part. A display nested here is walked
        // by Walk itself, from its own list.
        if (auto* slice = dynamic_cast<CIJKSliceObj*>(child)) {
            auto* surface = dynamic_cast<CVisObject*>(slice->GetSurfaceObj());
            auto* outline = dynamic_cast<CVisObject*>(slice->GetOutlineObj());
            const bool showSurface = surface && surface->IsVisible(), showOutline = outline && outline->IsVisible();
            if (!showSurface && !showOutline) continue;
            CellsPart part;
            part.id = id;
            part.kind = "slice";
            // The surface's colour and opacity, the slice's shading.
            part.styled = showSurface ? surface : slice;
            part.shadedBy = slice;
            part.fill = showSurface;
            part.outline = showOutline;
            if (showOutline) {
                part.outlineColor = outline->Style().color;
                // Line widths are held between 1 and 50 and then halved, so 1 gives 0.5 and 80
                // gives 25.
                part.outlineWidth = 0.5 * std::max(1, std::min(outline->Style().lineWidth, 50));
            }
            // Starts from the whole region and lets SliceCells narrow it, so a slice never shows a
            // cell outside the region of interest.
            scene::CopyFlags(out.region, part.flags);
            scene::SliceCells(*slice, grid.Grid(), part.flags);
            part.palette = palette;
            out.parts.push_back(std::move(part));
        } else if (auto* iso = dynamic_cast<CIsosurfaceObj*>(child)) {
            // Its own object: triangles through the cells, never the
            // cells' faces, so the model keeps its colours around it; one
            // colour, the palette's at the level.
            if (!out.hasValues) continue;
            SurfacePart part;
            part.id = id;
            part.kind = "isosurface";
            part.object = iso;
            part.palette = palette;
            const PALETTECOLOR c = render::ColoursOf(*palette, out.range).Color(iso->GetIsoLevel());
            // Packed as 0xRRGGBB: red 255, green 128 and blue 0 make 0xFF8000.
            part.singleColor = c.r << 16 | c.g << 8 | c.b;
            part.triangles = cellsurface::Isosurface(grid.Grid(), NodeValues(), out.region.data(), iso->GetIsoLevel());
            out.parts.push_back(std::move(part));
        } else if (auto* volume = dynamic_cast<CIsovolumeObj*>(child)) {
            if (!out.hasValues) continue;
            SurfacePart part;
            part.id = id;
            part.kind = "isovolume";
            part.object = volume;
            part.palette = palette;
            const float* levels = volume->GetIsoLevels();
            part.triangles = cellsurface::Isovolume(grid.Grid(), NodeValues(), CellValues().data(), out.region.data(),
                                                    levels[0], levels[1]);
            out.parts.push_back(std::move(part));
        } else if (auto* section = dynamic_cast<CRSliceObj*>(child)) {
            // The number of points decides the kind of part: none gives nothing, one gives whole
            // cells, and two or more give a cut surface of triangles.
            const std::vector<Point2f>& points = section->GetRLine();
            if (points.size() == 1) {
                // A single point: the cells it lies in.
                CellsPart part;
                part.id = id;
                part.kind = "section";
                part.styled = part.shadedBy = section;
                scene::CopyFlags(out.region, part.flags);
                scene::RSliceCells(*section, grid.Grid(), part.flags);
                part.palette = palette;
                out.parts.push_back(std::move(part));
                continue;
            }
            std::vector<float> line;
            // Flattened to x, y pairs: (1, 2) and (3, 4) become 1, 2, 3, 4. Fewer than four
            // numbers is therefore less than one segment.
            for (const Point2f& p : points) line.insert(line.end(), {p.x, p.y});
            if (line.size() < 4) continue;
            SurfacePart part;
            part.id = id;
            part.kind = "section";
            part.object = section;
            part.palette = palette;
            // Without values the section is still made, but a null pointer is passed in their
            // place.
            part.triangles = cellsurface::Section(grid.Grid(), out.hasValues ? CellValues().data() : nullptr,
                                                  out.region.data(), line);
            out.parts.push_back(std::move(part));
        } else if (auto* faults = dynamic_cast<CFaultFacesObj*>(child)) {
            FaultFacesPart part = FaultFaces(display, grid, out.region);
            part.id = id;
            part.object = faults;
            part.palette = palette;
            // What its colours mean: a legend of its own, in the property
            // legend's font and colour where the display has one.
            if (part.range.valid) {
                // No legend object is set on this part. LayOutLegends takes that as the sign to
                // find it a free place, after the legends that have a position of their own.
                LegendPart legend;
                legend.kind = "faultfaces";
                legend.name = id;
                legend.palette = palette;
                legend.range = part.range;
                const std::string unit = TransmissibilityUnit(display);
                legend.title = unit.empty() ? "TRANNNC" : "TRANNNC (" + unit + ")";
                legend.roundTicks = true;
                // The loop does not stop at the first match, so with several legends the last
                // one's font and colour are taken, and a hidden legend counts too.
                for (const auto& other : display.GetChildren())
                    if (const auto* own = dynamic_cast<const CLegendObj*>(other.get())) {
                        legend.font = own->Font();
                        legend.textColor = own->GetTextColor();
                    }
                out.parts.push_back(std::move(part));
                out.parts.push_back(std::move(legend));
            } else {
                out.parts.push_back(std::move(part));
            }
        } else if (auto* wells = dynamic_cast<CWellGroupObj*>(child)) {
            out.parts.push_back(Wells(display, *wells, grid, camera, viewer.Top().GetScale()[2]));
            ProfilesPart profiles = WellProfiles(display, *wells, grid, camera);
            if (!profiles.bars.empty() || !profiles.texts.empty()) out.parts.push_back(std::move(profiles));
        } else if (auto* axes = dynamic_cast<CAxis3DObj*>(child)) {
            out.parts.push_back(Axes(*axes, display, grid, camera));
        } else if (auto* legend = dynamic_cast<CLegendObj*>(child)) {
            // A legend explains colours by value, so without values there is nothing for it to
            // show.
            if (!out.hasValues) continue;
            LegendPart part;
            part.name = legend->GetName().str();
            part.legend = legend;
            part.palette = palette;
            part.range = out.range;
            part.font = legend->Font();
            part.textColor = legend->GetTextColor();
            part.title = render::LegendTitle(display);
            part.note = render::RangeForPalette(out.range, *palette).note;
            AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
            // Integer properties are labelled without decimals, whatever the palette asks for.
            const bool whole = !property.IsEmpty() && property->GetDataType() == ktProperty::IntType;
            part.decimals = whole ? 0 : palette->GetDecimals();
            out.parts.push_back(std::move(part));
        } else if (auto* title = dynamic_cast<CTitleObj*>(child)) {
            // Only the text and font are known here; Walk has PlaceTitle set the position once it
            // has a context to measure with.
            TitlePart part;
            part.text = title->GetText().str();
            part.font = title->Font();
            out.parts.push_back(std::move(part));
        }
    }
}

}  // namespace

// Finds the fewest decimals, up to 6, that write each value exactly and keep neighbours apart. For
// 0, 0.25 and 0.5, none and one decimal fail since 0.25 is not a multiple of 1 or 0.1, and two
// succeed. Only neighbours are compared, so the values must be in order. An empty list gives 0.
int TickDecimals(const std::vector<double>& ticks) {
    for (int decimals = 0; decimals < 6; ++decimals) {
        const double unit = std::pow(10.0, -decimals);
        bool exact = true, distinct = true;
        for (size_t n = 0; n < ticks.size(); ++n) {
            const double scaled = ticks[n] / unit;
            // The tolerance absorbs rounding in the division: 0.3 / 0.1 comes out just under 3 and
            // must still count as exact. It grows with the value, as the rounding error does.
            exact = exact && std::fabs(scaled - std::round(scaled)) < 1e-6 * std::max(1.0, std::fabs(scaled));
            distinct = distinct && (n == 0 || std::round(ticks[n] / unit) != std::round(ticks[n - 1] / unit));
        }
        if (exact && distinct) return decimals;
    }
    return 6;
}

// PlaceTexts measures the profile texts with this font, so the boxes it keeps clear hold only for
// texts drawn in the same one.
FontState ProfileTextFont() {
    FontState font;
    font.size = 8;
    font.dropShadow = true;
    return font;
}

FontState WellLabelFont() {
    FontState font;
    font.size = 10;
    font.style = 1;
    font.dropShadow = true;
    return font;
}

// Colours are packed as 0xRRGGBB, and a type outside 1 to 3 gets a light grey.
int WellColour(int type) {
    switch (type) {
        case 1: return 0x30D040;  // oil producer
        case 2: return 0xF04030;  // gas injector
        case 3: return 0x3080FF;  // water injector
        default: return 0xC8C8C8;
    }
}

void Walk(CViewer& viewer, int width, int height, SceneParts& out) {
    // Drops whatever an earlier walk left, so the same SceneParts can be filled again.
    out = SceneParts();
    CollectDisplays(viewer.Top().Tree(), out.displays);
    out.any = SceneBox(out.displays, out.box);
    // Without a usable grid there is no camera and there are no parts, so a caller must test `any`
    // before it uses out.camera.
    if (!out.any) return;
    // The parts are in model coordinates and need of the camera only its
    // turn and normalisation, which the fit leaves alone: they are walked
    // first, and the camera then fitted to them (so that the texts around
    // the model are framed with it) in place.
    out.camera = std::make_unique<render::Camera>(viewer, out.box, width, height);
    for (CModelGroupObj* display : out.displays) {
        DisplayParts parts;
        WalkDisplay(viewer, *display, *out.camera, parts);
        // The grid view is held by pointer, so its address does not change when the parts are
        // moved into the list or the list grows.
        if (parts.grid && parts.grid->IsUsable()) out.displayParts.push_back(std::move(parts));
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    std::vector<render::TextBox> titles;
    for (DisplayParts& display : out.displayParts)
        for (Part& part : display.parts)
            if (auto* title = std::get_if<TitlePart>(&part)) {
                PlaceTitle(*title, out.camera->UiScale(), width, height, cr);
                titles.push_back({title->box.left, title->box.top, title->box.right, title->box.bottom});
            }
    std::vector<Box> titleBoxes;
    for (const render::TextBox& t : titles) titleBoxes.push_back({t.left, t.top, t.right, t.bottom});
    // Comes after the titles, whose boxes the legends without a position of their own must avoid,
    // and before the fit, which takes the footprints of the placed legends.
    LayOutLegends(out, width, height, out.camera->UiScale(), titleBoxes, cr);
    std::vector<render::TextBox> legends;
    for (const DisplayParts& display : out.displayParts)
        for (const Part& part : display.parts)
            if (const auto* legend = std::get_if<LegendPart>(&part); legend && legend->placed)
                legends.push_back({legend->footprint.left, legend->footprint.top, legend->footprint.right,
                                   legend->footprint.bottom});
    *out.camera = render::Camera::ForPicture(
        viewer, out.displays, out.box, width, height, legends,
        [&](const render::Camera& camera, std::vector<render::TextBox>& boxes) { Surroundings(out, camera, cr, boxes); },
        titles);
    // The context can go only now, because the fit's callback measures the axes' texts with it.
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // Must come last: it projects with *out.camera, which has just been replaced by the fitted
    // one.
    PlaceTexts(out, width, height);
}

}  // namespace sceneparts
