// What each object of a model display looks like: the cells of the model,
// IJK slices, isosurfaces, isovolumes, arbitrary slices, wells, the 3-D
// axes, the legend and the title.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "Axis3DObj.h"
#include "CellColours.h"
#include "IJKSliceObj.h"
#include "IsoObjects.h"
#include "LegendObj.h"
#include "ModelGroupObj.h"
#include "RSliceObj.h"
#include "RenderScene.h"
#include "TitleObj.h"
#include "Viewer.h"
#include "WellGroupObj.h"
#include "ktGrid.h"
#include "ktProperty.h"
#include "ktWell.h"
#include "ktWellManager.h"

namespace render {

namespace {

// Returns a reference, so the fallback handed in must live as long as the result is used.
const COLORPALETTE& PaletteOf(const CVisObject& object, const COLORPALETTE& fallback) {
    return object.GetColorPalette() ? *object.GetColorPalette() : fallback;
}

// While IJK slices show their surfaces, the model display leaves out its
// cells on the eye's side of the slices: of every axis with slices, the
// cells beyond the slice farthest from the eye, and of several axes the
// cells beyond on all of them (a quarter or an eighth cut out). So slices
// inside an opaque model show, with the model around them.
void CutAway(const CModelGroupObj& display, const GridView& grid, const Camera& camera, std::vector<uint8_t>& flags) {
    // Each visible slice object cuts for itself, and flags are just cleared here, so the cuts of
    // several objects add up.
    for (const auto& childHandle : display.GetChildren()) {
        const auto* slice = dynamic_cast<const CIJKSliceObj*>(childHandle.get());
        if (!slice || !slice->IsVisible()) continue;
        const auto* surface = dynamic_cast<const CVisObject*>(const_cast<CIJKSliceObj*>(slice)->GetSurfaceObj());
        if (!surface || !surface->IsVisible()) continue;
        bool used[3] = {false, false, false}, eyeHigh[3] = {false, false, false};
        int cut[3] = {0, 0, 0};
        bool any = false;
        for (int axis = 0; axis < 3; ++axis) {
            if (!slice->IsSlicesEnabled(axis)) continue;
            // -1 means that no slice of this axis lies inside the grid yet; indices outside it are
            // ignored.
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
            // a and b become the first and last cell of a line along this axis. Their depths tell
            // which end of it faces the eye.
            a[axis] = 0;
            b[axis] = grid.Dim(axis) - 1;
            const Vec3 pa = grid.CellCentreIJK(a[0], a[1], a[2]), pb = grid.CellCentreIJK(b[0], b[1], b[2]);
            const double za = camera.ToView(pa.x, pa.y, pa.z).z, zb = camera.ToView(pb.x, pb.y, pb.z).z;
            // Equal or NaN depths name no nearer end, and the axis then takes no part in the cut.
            // This also covers an axis with a single cell, where a and b are the same.
            if (!(za != zb)) continue;
            used[axis] = true;
            eyeHigh[axis] = zb > za;
            // With the eye at the high end and slices at 3 and 7, the cut is at 3 and cells with
            // an index above 3 go. The comparison below is strict, so the layer of the slice
            // itself stays.
            cut[axis] = eyeHigh[axis] ? low : high;
            any = true;
        }
        if (!any) continue;
        for (int p = 0; p < grid.Cells(); ++p) {
            if (!flags[p]) continue;
            int ijk[3];
            grid.CellIJK(p, ijk[0], ijk[1], ijk[2]);
            // Stays true only if the cell lies beyond the cut on each axis in use; one axis that
            // fails keeps the cell.
            bool beyond = true;
            for (int axis = 0; axis < 3 && beyond; ++axis)
                if (used[axis]) beyond = eyeHigh[axis] ? ijk[axis] > cut[axis] : ijk[axis] < cut[axis];
            if (beyond) flags[p] = 0;
        }
    }
}

// The colours may be null, and the cells then get the plain colour. The style keeps the pointer,
// so the colours must outlive it.
CellStyle ValueStyle(const CVisObject& object, const CViewer& viewer, const ValueColors* colors) {
    CellStyle style;
    style.shading = ShadingOf(object, viewer);
    style.opacity = OpacityOf(object);
    style.colors = colors;
    style.plainColor = object.Style().color;
    return style;
}

void SetRgb(uint8_t out[3], int packed) {
    out[0] = static_cast<uint8_t>((packed >> 16) & 0xFF);
    out[1] = static_cast<uint8_t>((packed >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>(packed & 0xFF);
}

// A line between two model points, cut into pieces so that each sorts at
// its own depth among the faces.
void AddLine(const Camera& camera, const Vec3& fromWorld, const Vec3& toWorld, int color, double width, bool cased,
             int pieces, SceneList& scene) {
    // The ends are interpolated in world space and then projected. With 4 pieces the cuts lie at
    // 0.25, 0.5 and 0.75, and neighbouring pieces compute the same shared point, so no gap opens.
    for (int n = 0; n < pieces; ++n) {
        const Vec3 a = camera.WorldToView(fromWorld + (toWorld - fromWorld) * (double(n) / pieces));
        const Vec3 b = camera.WorldToView(fromWorld + (toWorld - fromWorld) * (double(n + 1) / pieces));
        SegmentItem s;
        double x, y;
        camera.Project(a, x, y);
        s.x[0] = static_cast<float>(x), s.y[0] = static_cast<float>(y);
        camera.Project(b, x, y);
        s.x[1] = static_cast<float>(x), s.y[1] = static_cast<float>(y);
        // Slightly in front, so that a line lying on a face stays visible.
        s.z[0] = static_cast<float>(a.z + 1e-4);
        s.z[1] = static_cast<float>(b.z + 1e-4);
        SetRgb(s.rgb, color);
        s.width = static_cast<float>(width);
        s.cased = cased;
        // One test for four numbers: a NaN or an infinity in any of them makes the sum non-finite.
        if (!std::isfinite(s.x[0] + s.y[0] + s.x[1] + s.y[1])) continue;
        scene.AddSegment(s, static_cast<float>(0.5 * (a.z + b.z) + 1e-4));
    }
}

// The outline of a slice: the edges of its faces that no face of the same
// direction continues across (the rim of each flat part and the folds
// between parts), not every cell's edges.
void AddOutline(const scene::VisibleFaces& faces, const GridView& grid, const Camera& camera, int color,
                double width, SceneList& scene) {
    std::vector<uint8_t> has(static_cast<size_t>(grid.Cells()), 0);  // bit d: face d of the cell is in the set
    // The first pass notes which directions each cell shows, as the second needs to know this of
    // neighbours that may come later in the list.
    for (size_t f = 0; f < faces.FaceCount(); ++f)
        if (faces.cells[f] < has.size()) has[faces.cells[f]] |= static_cast<uint8_t>(1u << faces.directions[f]);
    std::vector<Vec3> view(faces.VertexCount());
    std::vector<double> sx(view.size()), sy(view.size());
    for (size_t v = 0; v < view.size(); ++v) {
        view[v] = camera.ToView(faces.positions[3 * v], faces.positions[3 * v + 1], faces.positions[3 * v + 2]);
        camera.Project(view[v], sx[v], sy[v]);
    }
    for (size_t f = 0; f < faces.FaceCount(); ++f) {
        const int d = faces.directions[f];
        int ijk[3];
        grid.CellIJK(static_cast<int>(faces.cells[f]), ijk[0], ijk[1], ijk[2]);
        for (int e = 0; e < 4; ++e) {
            const int ca = scene::kFaceCorners[d][e], cb = scene::kFaceCorners[d][(e + 1) & 3];
            // The neighbour across the edge: along the axis, other than the
            // face's own, on which both corners lie on the same side.
            int step[3] = {0, 0, 0};
            // Bit 0, 1 or 2 of a corner number tells its side along i, j or k, and d / 2 is the
            // face's own axis. On a face across i, the edge from corner 1 (001) to 3 (011) differs
            // in j and lies low in k, so the neighbour is one step down in k.
            for (int axis = 0; axis < 3; ++axis) {
                if (axis == d / 2) continue;
                const int ba = (ca >> axis) & 1, bb = (cb >> axis) & 1;
                if (ba == bb) step[axis] = ba ? 1 : -1;
            }
            // At the rim of the grid this is -1, so the edge is drawn.
            const int q = grid.PositionOf(ijk[0] + step[0], ijk[1] + step[1], ijk[2] + step[2]);
            // The neighbour is found by index and not by place: two cells shifted against each
            // other by a fault still count as continuing, and no line is drawn between them.
            if (q >= 0 && (has[q] >> d & 1)) continue;
            const uint32_t a = faces.quads[4 * f + e], b = faces.quads[4 * f + ((e + 1) & 3)];
            SegmentItem s;
            s.x[0] = static_cast<float>(sx[a]), s.y[0] = static_cast<float>(sy[a]);
            s.x[1] = static_cast<float>(sx[b]), s.y[1] = static_cast<float>(sy[b]);
            s.z[0] = static_cast<float>(view[a].z), s.z[1] = static_cast<float>(view[b].z);
            if (!std::isfinite(s.x[0] + s.y[0] + s.x[1] + s.y[1] + s.z[0] + s.z[1])) continue;
            SetRgb(s.rgb, color);
            s.width = static_cast<float>(width);
            s.cased = false;
            scene.AddSegment(s, 0.5f * (s.z[0] + s.z[1]));
        }
    }
}

int WellColor(int type) {
    switch (type) {
        case 1: return 0x30D040;  // oil producer
        case 2: return 0xF04030;  // gas injector
        case 3: return 0x3080FF;  // water injector
        default: return 0xC8C8C8;
    }
}

// Well paths and connection markers go into the scene, where they are sorted by depth among the
// faces. Heads, status discs and labels go into overlays, which draw later on the finished window
// coordinates.
void AddWells(CModelGroupObj& display, CWellGroupObj& wellObj, const GridView& grid, const Camera& camera,
              SceneList& scene, OverlayList& overlays) {
    const CWellGroupObj::DisplaySettings settings = wellObj.GetDisplaySettings();
    const bool labels = settings.showLabels;
    const bool status = settings.showWellStatus;
    const bool connections = settings.showConnections;
    double height = settings.heightFactor, width = settings.widthFactor;
    // Factors that are not finite fall back to 1. A height of 0 is allowed and puts the head on
    // the column's top, while the width keeps a lower bound so that lines do not vanish.
    height = std::isfinite(height) ? std::min(10.0, std::max(0.0, height)) : 1.0;
    width = std::isfinite(width) ? std::min(10.0, std::max(0.1, width)) : 1.0;

    const std::vector<CWellGroupObj::WellView> views = wellObj.GetWells();
    AUptr<ktWellManager> manager = display.GetWellManager();
    if (manager.IsEmpty()) return;
    AUptr<ktWellCollection> wells = manager->FindWellCollection(display.GetActiveTimeStep());
    // The index w below is used for both lists, so they must have the same length; otherwise no
    // well is drawn.
    if (wells.IsEmpty() || !wells->IsValid() || static_cast<int>(views.size()) != wells->GetTotalWells()) return;

    const double ui = camera.UiScale();
    const double lineWidth = 2.5 * width * ui;
    // Boxes of the labels drawn so far: a label that would cover one moves
    // up by its height until it is clear.
    auto placed = std::make_shared<std::vector<TextBox>>();
    auto inside = [&](int i, int j, int k) {
        return i >= 0 && j >= 0 && k >= 0 && i < grid.Dim(0) && j < grid.Dim(1) && k < grid.Dim(2);
    };
    for (int w = 0; w < wells->GetTotalWells(); ++w) {
        const CWellGroupObj::WellView& view = views[w];
        if (!view.shown) continue;
        // Connections in world space, with open running in parallel. Both skip the same cells
        // outside the grid, so index s means the same connection in either.
        std::vector<Vec3> perfs;
        std::vector<bool> open;
        for (int s = 0; s < wells->GetTotalPerfs(w); ++s) {
            const int i = wells->GetCellNaturalIIndex(w, s), j = wells->GetCellNaturalJIndex(w, s),
                      k = wells->GetCellNaturalKIndex(w, s);
            if (!inside(i, j, k)) continue;
            const Vec3 c = grid.CellCentreIJK(i, j, k);
            perfs.push_back(camera.ToWorld(c.x, c.y, c.z));
            open.push_back(wells->GetPerfStatus(w, s) != 0);
        }
        int hi = wells->GetCellNaturalIIndex(w), hj = wells->GetCellNaturalJIndex(w);
        // Just the column matters here, so layer 0 is tested. A head outside the grid is replaced
        // by the column of the first connection, and if that is outside too, the well is left out.
        if (!inside(hi, hj, 0)) {
            if (perfs.empty()) continue;
            hi = wells->GetCellNaturalIIndex(w, 0), hj = wells->GetCellNaturalJIndex(w, 0);
            if (!inside(hi, hj, 0)) continue;
        }
        const Vec3 top = grid.ColumnTop(hi, hj);
        const Vec3 topWorld = camera.ToWorld(top.x, top.y, top.z);
        // The height is in world units, where the longest side of the box measures 2. Factor 1
        // thus lifts the head by 7.5 % of that side, whatever the size of the model.
        const Vec3 headWorld = topWorld + Vec3(0, 0, 0.15 * height);
        const int color = WellColor(view.type);

        // From the head to the top of the column and on through the connections in the order they
        // are stored. The first leg is cut into 4 pieces for sorting, and the others stay whole.
        std::vector<Vec3> path = {headWorld, topWorld};
        path.insert(path.end(), perfs.begin(), perfs.end());
        for (size_t n = 0; n + 1 < path.size(); ++n)
            AddLine(camera, path[n], path[n + 1], color, lineWidth, true, n == 0 ? 4 : 1, scene);
        if (connections) {
            for (size_t s = 0; s < perfs.size(); ++s) {
                const Vec3 v = camera.WorldToView(perfs[s]);
                MarkerItem m;
                double x, y;
                camera.Project(v, x, y);
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                m.x = static_cast<float>(x), m.y = static_cast<float>(y);
                m.size = static_cast<float>(3.0 * lineWidth);
                SetRgb(m.rgb, color);
                m.filled = open[s];
                // Twice the offset that AddLine uses, so that a marker is drawn over the line
                // passing through it.
                scene.AddMarker(m, static_cast<float>(v.z + 2e-4));
            }
        }

        double hx, hy;
        camera.Project(camera.WorldToView(headWorld), hx, hy);
        if (!std::isfinite(hx) || !std::isfinite(hy)) continue;
        // A label takes the place of the name when there is one.
        const std::string text = view.label.IsEmpty() ? view.name.str() : view.label.str();
        const int wellStatus = view.status;
        // Seen from above a well is end on and its connections lie inside
        // the cells: a mark in the well's colour at the head, and the
        // connections as a row of squares beside it, top layer first.
        const bool plan = camera.IsPlanView();
        // Stays empty unless the view is from above and connections are on, so the loop over the
        // squares below then draws nothing.
        const std::vector<bool> connected = connections && plan ? open : std::vector<bool>();
        // Captured by value, because the overlay runs when these locals are gone. The list of
        // placed labels is held by a shared pointer, so the overlays of this display's wells work
        // on one list, and labels drawn earlier keep their place.
        overlays.push_back([=](cairo_t* cr) {
            const double radius = 5.0 * ui;
            if (plan) {
                const Rgb c = FromPacked(color);
                cairo_save(cr);
                // With the status on, the disc further down is drawn at the same place and size,
                // so this one would be hidden.
                if (!status) {
                    cairo_new_path(cr);
                    cairo_arc(cr, hx, hy, radius, 0, 2 * 3.14159265358979);
                    cairo_set_source_rgb(cr, c.r, c.g, c.b);
                    cairo_fill_preserve(cr);
                    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
                    cairo_set_line_width(cr, 1.2 * ui);
                    cairo_stroke(cr);
                }
                const double size = 4.0 * ui;
                for (size_t s = 0; s < connected.size(); ++s) {
                    // At a UI scale of 1 the squares start 8, 13.5 and 19 pixels to the right of
                    // the head.
                    const double x = hx + radius + 3.0 * ui + s * (size + 1.5 * ui);
                    cairo_rectangle(cr, x, hy - 0.5 * size, size, size);
                    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
                    // A dark stroke of double width goes first and the coloured one over it, which
                    // leaves a dark rim. The preserving calls keep the rectangle for the next
                    // step, and the last stroke clears it.
                    cairo_set_line_width(cr, 2.0 * ui);
                    cairo_stroke_preserve(cr);
                    cairo_set_source_rgb(cr, c.r, c.g, c.b);
                    // Closed connections remain an empty frame.
                    if (connected[s]) cairo_fill_preserve(cr);
                    cairo_set_line_width(cr, 1.0 * ui);
                    cairo_stroke(cr);
                }
                cairo_restore(cr);
            }
            if (status) {
                cairo_save(cr);
                cairo_new_path(cr);
                cairo_arc(cr, hx, hy, radius, 0, 2 * 3.14159265358979);
                // Any status other than 0 is shown in green as an open well.
                if (wellStatus != 0)
                    cairo_set_source_rgb(cr, 0.1, 0.85, 0.2);
                else
                    cairo_set_source_rgb(cr, 0.9, 0.15, 0.1);
                cairo_fill_preserve(cr);
                cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
                cairo_set_line_width(cr, 1.2 * ui);
                cairo_stroke(cr);
                if (wellStatus == 0) {
                    // A shut well: crossed out.
                    cairo_move_to(cr, hx - radius * 0.6, hy - radius * 0.6);
                    cairo_line_to(cr, hx + radius * 0.6, hy + radius * 0.6);
                    cairo_move_to(cr, hx + radius * 0.6, hy - radius * 0.6);
                    cairo_line_to(cr, hx - radius * 0.6, hy + radius * 0.6);
                    cairo_set_source_rgb(cr, 1, 1, 1);
                    cairo_stroke(cr);
                }
                cairo_restore(cr);
            }
            if (labels) {
                FontState font;
                font.size = 10;
                font.style = 1;
                font.dropShadow = true;
                double y = hy - radius - 3.0 * ui;
                // The box is measured at the starting place and then moved along with the text, so
                // the text is not measured again on each step.
                TextBox box = MeasureText(cr, text, hx, y, 1, font, ui);
                const double step = box.bottom - box.top;
                auto covers = [&] {
                    return std::any_of(placed->begin(), placed->end(), [&](const TextBox& b) { return b.Overlaps(box); });
                };
                // Each box placed can be in the way at most twice.
                auto climb = [&] {
                    // A box without height could climb forever without getting clear, hence the
                    // test of step. The limit on the tries ends the loop in any case, and the
                    // label is then drawn where it stands.
                    for (size_t tries = 0; step > 0 && tries <= 2 * placed->size() && covers(); ++tries) {
                        y -= step;
                        box.top -= step;
                        box.bottom -= step;
                    }
                };
                climb();
                // A label that had to move stands to the right of its head,
                // with a leader line down to it, so that it is clear which
                // well it names.
                double x = hx;
                const bool moved = box.bottom < hy - radius - 3.0 * ui;
                if (moved) {
                    const double shift = 0.5 * (box.right - box.left) + 4.0 * ui;
                    x += shift;
                    box.left += shift;
                    box.right += shift;
                    // The shift to the right may bring the label over another one, so it climbs
                    // once more from there.
                    climb();
                    cairo_save(cr);
                    // The leader runs from the label's lower left corner to the top of the head's
                    // disc, white over a wider dark stroke so that it shows on light and dark
                    // cells.
                    cairo_move_to(cr, box.left, box.bottom);
                    cairo_line_to(cr, hx, hy - radius);
                    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
                    cairo_set_line_width(cr, 2.5 * ui);
                    cairo_stroke_preserve(cr);
                    cairo_set_source_rgb(cr, 1, 1, 1);
                    cairo_set_line_width(cr, 1.0 * ui);
                    cairo_stroke(cr);
                    cairo_restore(cr);
                }
                // Stored after all moves, so that later labels keep clear of the place where this
                // one really stands.
                placed->push_back(box);
                DrawText(cr, text, x, y, 1, font, FromPacked(0xFFFFFF), ui);
            }
        });
    }
}

void AddAxes(const CAxis3DObj& axes, const CModelGroupObj& display, const GridView& grid, const Camera& camera,
             SceneList& scene, OverlayList& overlays) {
    // On the box of what the display shows, not of every grid node.
    float box[2][3];
    // With no box to be had from the display, the extent of the grid's nodes is used.
    if (!VisibleBox(display, box)) grid.Grid().GetCoordsMinMax(box);
    // Seen from straight above the z axis is a point: no line, ticks or name.
    const int axesDrawn = camera.IsPlanView() ? 2 : 3;
    const FontState font = axes.Font();
    const double ui = camera.UiScale();
    // From the deepest corner at the lowest x and y: x, y, and z upwards.
    const Vec3 origin(box[0][0], box[0][1], box[1][2]);
    // Model z grows downwards, so the z axis starts at the largest z and ends at the smallest,
    // box[0][2].
    const Vec3 ends[3] = {Vec3(box[1][0], box[0][1], box[1][2]), Vec3(box[0][0], box[1][1], box[1][2]),
                          Vec3(box[0][0], box[0][1], box[0][2])};
    const char* names[3] = {"X", "Y", "Z"};
    const Vec3 o = camera.ToWorld(origin.x, origin.y, origin.z);
    // The middle of the box on the window; the tick labels below are pushed away from it.
    double cx, cy;
    camera.Project(camera.WorldToView(camera.ToWorld(0.5 * (box[0][0] + box[1][0]), 0.5 * (box[0][1] + box[1][1]),
                                                     0.5 * (box[0][2] + box[1][2]))),
                   cx, cy);
    struct Label {
        std::string text;
        double x, y;
    };
    std::vector<Label> labels;
    for (int a = 0; a < axesDrawn; ++a) {
        const Vec3 e = camera.ToWorld(ends[a].x, ends[a].y, ends[a].z);
        // Cut into 8 pieces, so that parts of an axis can lie behind the model while others lie in
        // front.
        AddLine(camera, o, e, font.color, 1.5 * ui, false, 8, scene);
        const double from = a == 2 ? box[0][2] : box[0][a], to = a == 2 ? box[1][2] : box[1][a];
        auto place = [&](const Vec3& model, double push, const std::string& text) {
            double x, y;
            camera.Project(camera.ToView(model.x, model.y, model.z), x, y);
            // Away from the middle of the box on the window.
            double dx = x - cx, dy = y - cy;
            const double length = std::sqrt(dx * dx + dy * dy);
            // A tick that falls exactly on the middle has no direction, and its label stays on the
            // point.
            if (length > 0) dx /= length, dy /= length;
            labels.push_back({text, x + dx * push * ui, y + dy * push * ui});
        };
        // Ticks at the origin belong to the z axis alone, so that the
        // three do not write over each other there.
        const double start = a == 2 ? to : from;
        // Ticks are compared with the origin relative to the axis length: on an axis of 5000
        // units, a tick within 0.005 of the start counts as lying on it.
        const double span = std::fabs(to - from);
        for (double t : NiceTicks(from, to, 4)) {
            // Without a z axis, x and y keep their ticks at the origin, as nothing else would name
            // it.
            if (a != 2 && axesDrawn == 3 && std::fabs(t - start) <= 1e-6 * span) continue;
            Vec3 at = origin;
            if (a == 0) at.x = t;
            if (a == 1) at.y = t;
            if (a == 2) at.z = t;
            place(at, 18.0, FormatValue(t, 0));
        }
        // The axis name beyond its end, along the axis.
        double ox, oy, ex, ey;
        camera.Project(camera.WorldToView(o), ox, oy);
        camera.Project(camera.WorldToView(e), ex, ey);
        // The direction is taken on the window and brought to length 1, so the name stands 28
        // pixels (times the UI scale) past the end at any zoom. An axis seen end on has no
        // direction, and its name stays at the end point.
        double dx = ex - ox, dy = ey - oy;
        const double length = std::sqrt(dx * dx + dy * dy);
        if (length > 0) dx /= length, dy /= length;
        labels.push_back({names[a], ex + dx * 28.0 * ui, ey + dy * 28.0 * ui});
    }
    // The labels are copied into the overlay, as the vector ends with this function. They are text
    // on top of the picture and are not sorted by depth.
    overlays.push_back([labels, font, ui](cairo_t* cr) {
        const Rgb color = FromPacked(font.color);
        for (const Label& l : labels) DrawText(cr, l.text, l.x, l.y + 4.0 * ui, 1, font, color, ui);
    });
}

// Draws the bar inside the legend's box, then ticks with values, the title above and the note
// below. LegendFootprint estimates the same extent for the camera, so a change of layout here
// needs one there.
void DrawLegend(cairo_t* cr, const CLegendObj& legend, const ValueColors& colors, const std::string& title,
                const std::string& note, const Camera& camera) {
    const double W = camera.Width(), H = camera.Height(), ui = camera.UiScale();
    const auto& pos = legend.GetPosition();
    for (const auto& corner : pos)
        for (float v : corner)
            if (!std::isfinite(v)) return;
    // Window fractions, y from the bottom.
    const double x0 = std::min(pos[0][0], pos[1][0]) * W, x1 = std::max(pos[0][0], pos[1][0]) * W;
    // The two corners may come in either order, hence min and max. At a height of 800, fractions
    // 0.1 and 0.9 give a top of 80 and a bottom of 720.
    const double top = (1.0 - std::max(pos[0][1], pos[1][1])) * H, bottom = (1.0 - std::min(pos[0][1], pos[1][1])) * H;
    if (x1 - x0 < 1 || bottom - top < 1) return;
    const bool vertical = legend.GetDirection() != 1;
    const double bx = x0, by = top;
    // The bar takes 40 % of the box across its direction, with 4 pixels as the least; the rest is
    // left to the ticks and values.
    const double bw = vertical ? std::max(4.0, 0.4 * (x1 - x0)) : x1 - x0;
    const double bh = vertical ? bottom - top : std::max(4.0, 0.4 * (bottom - top));

    cairo_save(cr);
    const COLORPALETTE& palette = colors.Palette();
    const int strips = COLORPALETTE::nColorTableSize;
    for (int s = 0; s < strips; ++s) {
        // Each strip takes the colour at its middle, hence the half.
        const PALETTECOLOR c = palette.GetColor(static_cast<float>((s + 0.5) / strips));
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        // Low values at the bottom (vertical) or at the left (horizontal);
        // strips overlap by a pixel so that no gap shows.
        if (vertical)
            cairo_rectangle(cr, bx, by + bh * (1.0 - double(s + 1) / strips), bw, bh / strips + 1.0);
        else
            cairo_rectangle(cr, bx + bw * double(s) / strips, by, bw / strips + 1.0, bh);
        cairo_fill(cr);
    }
    const Rgb text = FromPacked(legend.GetTextColor());
    cairo_set_source_rgb(cr, text.r, text.g, text.b);
    cairo_set_line_width(cr, std::max(1.0, ui));
    cairo_rectangle(cr, bx, by, bw, bh);
    cairo_stroke(cr);

    FontState font = legend.Font();
    font.color = legend.GetTextColor();
    // Font sizes are in points, with 96 pixels to 72 points: size 12 gives 16 pixels at a UI scale
    // of 1. The distances of the texts below are multiples of this.
    const double em = font.size * 96.0 / 72.0 * ui;
    const int ticks = 5;
    for (int n = 0; n < ticks; ++n) {
        const double t = double(n) / (ticks - 1);
        // The ticks are evenly spaced along the bar, not in value. A logarithmic span of 10 to
        // 1000 reads about 10, 31.6, 100, 316 and 1000.
        const std::string label = FormatValue(colors.ValueAt(t), palette.GetDecimals());
        cairo_set_source_rgb(cr, text.r, text.g, text.b);
        if (vertical) {
            const double y = by + bh * (1.0 - t);
            cairo_move_to(cr, bx + bw, y);
            cairo_line_to(cr, bx + bw + 0.3 * em, y);
            cairo_stroke(cr);
            DrawText(cr, label, bx + bw + 0.45 * em, y + 0.35 * em, 0, font, text, ui);
        } else {
            const double x = bx + bw * t;
            cairo_move_to(cr, x, by + bh);
            cairo_line_to(cr, x, by + bh + 0.3 * em);
            cairo_stroke(cr);
            DrawText(cr, label, x, by + bh + 1.2 * em, 1, font, text, ui);
        }
    }
    DrawText(cr, title, bx, by - 0.6 * em, 0, font, text, ui);
    // Which range the bar spans, under it (beside the values when horizontal).
    if (!note.empty()) {
        FontState small = font;
        // Four fifths in whole numbers, at least 6: a size of 10 gives 8, and 7 gives 5 and so 6.
        small.size = std::max(6, font.size * 4 / 5);
        DrawText(cr, note, bx, vertical ? by + bh + 1.4 * em : by + bh + 2.4 * em, 0, small, text, ui);
    }
    cairo_restore(cr);
}

}  // namespace

// Takes the box of the cells shown, or with activeOnly of all cells with a position. If no cell
// yields a box, the extent of the nodes is used, and false is returned when the grid is unusable
// or that extent is not finite. On false the contents of box must not be used.
bool VisibleBox(const CModelGroupObj& display, float box[2][3], bool activeOnly) {
    AUptr<ktGrid> grid = display.GetGrid();
    if (grid.IsEmpty() || !grid->IsValid()) return false;
    const std::vector<uint8_t> flags =
        activeOnly ? std::vector<uint8_t>(static_cast<size_t>(grid->GetCells()), 1) : scene::VisibleCells(display);
    if (scene::CellsBox(*grid, flags, box)) return true;
    grid->GetCoordsMinMax(box);
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box[0][a]) || !std::isfinite(box[1][a])) return false;
    return true;
}

bool LegendFootprint(const CModelGroupObj& display, int width, int height, double out[4]) {
    AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
    // Without a property or a valid range there are no values to explain, so no room is kept for a
    // legend.
    if (property.IsEmpty() || !display.GetSelection().GetActiveRange().valid) return false;
    // The first visible legend among the children decides, and any further ones are not looked at.
    for (const auto& child : display.GetChildren()) {
        const auto* legend = dynamic_cast<const CLegendObj*>(child.get());
        if (!legend || !legend->IsVisible()) continue;
        const auto& pos = legend->GetPosition();
        bool finite = true;
        for (const auto& corner : pos)
            for (float v : corner) finite = finite && std::isfinite(v);
        if (!finite) return false;
        // The same formula as for the camera's UI scale. If the two differed, the room kept would
        // not match the legend drawn.
        const double ui = std::max(1.0, std::min(width / 1066.0, height / 800.0));
        const double em = std::max(1, legend->Font().size) * 96.0 / 72.0 * ui;
        const double x0 = std::min(pos[0][0], pos[1][0]) * width, x1 = std::max(pos[0][0], pos[1][0]) * width;
        const double top = (1.0 - std::max(pos[0][1], pos[1][1])) * height;
        const double bottom = (1.0 - std::min(pos[0][1], pos[1][1])) * height;
        // The values beside the bar and the title above it reach past the box.
        out[0] = x0;
        out[1] = top - 1.6 * em;
        // A vertical bar fills 40 % of the box, and 4.5 em are added for its values; the wider of
        // that and the box counts. With a box 100 wide and an em of 16 that is 40 + 72 = 112 from
        // the left.
        out[2] = legend->GetDirection() != 1 ? std::max(x1, x0 + 0.4 * (x1 - x0) + 4.5 * em) : x1;
        out[3] = bottom + 2.0 * em;
        return true;
    }
    return false;
}

// Adds the display's own cells first and then each visible child in its order. Cells, surfaces and
// lines go into the scene, texts and the legend into the overlays, which run after this function
// has returned.
void AddModelDisplay(CViewer& viewer, CModelGroupObj& display, const Camera& camera, SceneList& scene,
                     OverlayList& overlays) {
    GridView grid(display, camera);
    if (!grid.IsUsable()) return;
    const Lighting lights = LightingOf(viewer);
    const std::vector<uint8_t> region = scene::VisibleCells(display);

    // Static, so that the reference PaletteOf may hand back stays valid beyond this call.
    static const COLORPALETTE defaultPalette;
    const COLORPALETTE& palette = PaletteOf(display, defaultPalette);
    const ColourRange dataRange = DataRangeOf(display);
    const bool hasValues = ColoursByValue(display, grid.Grid(), dataRange);
    // Kept alive until the overlays have run: the legend reads them.
    auto colorsOf = [&](const COLORPALETTE& p) { return std::make_shared<ValueColors>(ColoursOf(p, dataRange)); };
    std::shared_ptr<ValueColors> colors = colorsOf(palette);

    // The cells' values and the values at the nodes, made when a surface
    // through the cells needs them.
    std::vector<float> cellValues, nodeValues;
    // Filled on the first call and then shared by the children that need it. NodeValues builds on
    // it, so a display without such surfaces pays for neither.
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

    if (display.IsVisible()) {
        CellStyle style = ValueStyle(display, viewer, hasValues ? colors.get() : nullptr);
        // A copy, because the cut applies to the display's own cells alone: the children below
        // start from the uncut region.
        std::vector<uint8_t> shown = region;
        CutAway(display, grid, camera, shown);
        grid.AddCells(shown, style, lights, scene);
    }

    for (const auto& childHandle : display.GetChildren()) {
        CVisObject* child = childHandle.get();
        if (!child->IsVisible()) continue;
        // A child with a palette of its own gets its own colours over the same data range; the
        // others share those of the display.
        std::shared_ptr<ValueColors> own = child->GetColorPalette() ? colorsOf(*child->GetColorPalette()) : colors;
        // Null when there is nothing to colour by. Slices then fall back to a plain colour, while
        // isosurfaces, isovolumes and the legend are left out.
        const ValueColors* values = hasValues ? own.get() : nullptr;

        if (auto* slice = dynamic_cast<CIJKSliceObj*>(child)) {
            auto* surface = dynamic_cast<CVisObject*>(slice->GetSurfaceObj());
            auto* outline = dynamic_cast<CVisObject*>(slice->GetOutlineObj());
            const bool showSurface = surface && surface->IsVisible(), showOutline = outline && outline->IsVisible();
            if (!showSurface && !showOutline) continue;
            std::vector<uint8_t> flags = region;
            scene::SliceCells(*slice, grid.Grid(), flags);
            CellStyle style = ValueStyle(showSurface ? *surface : *slice, viewer, values);
            // Colour and opacity come from the surface when it is shown, but the shading is that
            // of the slice object itself.
            style.shading = ShadingOf(*slice, viewer);
            // Extracted once and used for both the surface and its outline.
            const scene::VisibleFaces faces = scene::ExtractFaces(grid.Grid(), flags);
            if (showSurface) grid.AddFaces(faces, style, lights, scene);
            // Thin lines in the outline's colour around the slice, not
            // across every cell, so that they do not read as faults.
            if (showOutline)
                AddOutline(faces, grid, camera, outline->Style().color,
                           0.5 * std::max(1, std::min(outline->Style().lineWidth, 50)) * camera.UiScale(), scene);
        } else if (auto* iso = dynamic_cast<CIsosurfaceObj*>(child)) {
            // Its own object: triangles through the cells, never the
            // cells' faces, so the model keeps its colours around it.
            if (!values) continue;
            CellStyle style = ValueStyle(*iso, viewer, values);
            const PALETTECOLOR c = values->Color(iso->GetIsoLevel());
            // The whole surface lies at one value, so the colour of that level is set as the
            // single colour. The palette's alpha is not carried over.
            style.singleColor = c.r << 16 | c.g << 8 | c.b;
            const auto surface = cellsurface::Isosurface(grid.Grid(), NodeValues(), region.data(), iso->GetIsoLevel());
            AddTriangles(surface, style, lights, camera, scene);
        } else if (auto* vol = dynamic_cast<CIsovolumeObj*>(child)) {
            if (!values) continue;
            const float* levels = vol->GetIsoLevels();
            const auto volume = cellsurface::Isovolume(grid.Grid(), NodeValues(), CellValues().data(), region.data(),
                                                       levels[0], levels[1]);
            AddTriangles(volume, ValueStyle(*vol, viewer, values), lights, camera, scene);
        } else if (auto* rslice = dynamic_cast<CRSliceObj*>(child)) {
            const std::vector<Point2f>& points = rslice->GetRLine();
            // One point spans no line to cut along, so whole cells are shown instead of a section.
            if (points.size() == 1) {
                // A single point: the cells it lies in.
                std::vector<uint8_t> flags = region;
                scene::RSliceCells(*rslice, grid.Grid(), flags);
                grid.AddCells(flags, ValueStyle(*rslice, viewer, values), lights, scene);
                continue;
            }
            std::vector<float> line;
            // Flattened to x0, y0, x1, y1 and so on, the form in which the line is passed to
            // Section.
            for (const Point2f& p : points) line.insert(line.end(), {p.x, p.y});
            const auto section =
                cellsurface::Section(grid.Grid(), values ? CellValues().data() : nullptr, region.data(), line);
            AddTriangles(section, ValueStyle(*rslice, viewer, values), lights, camera, scene);
        } else if (auto* wells = dynamic_cast<CWellGroupObj*>(child)) {
            AddWells(display, *wells, grid, camera, scene, overlays);
            AddWellProfiles(display, *wells, grid, camera, scene, overlays);
        } else if (auto* axes = dynamic_cast<CAxis3DObj*>(child)) {
            AddAxes(*axes, display, grid, camera, scene, overlays);
        } else if (auto* legend = dynamic_cast<CLegendObj*>(child)) {
            if (!values) continue;
            const std::string title = LegendTitle(display);
            const std::string note = RangeForPalette(dataRange, own->Palette()).note;
            // The shared pointer keeps the colours alive, but the legend is a plain pointer and
            // the camera a reference: both have to exist until the overlays have run.
            overlays.push_back([legend, own, title, note, &camera](cairo_t* cr) {
                DrawLegend(cr, *legend, *own, title, note, camera);
            });
        } else if (auto* titleObj = dynamic_cast<CTitleObj*>(child)) {
            const FontState font = titleObj->Font();
            const std::string text = titleObj->GetText().str();
            overlays.push_back([font, text, &camera](cairo_t* cr) {
                const double ui = camera.UiScale();
                const double size = font.size * 96.0 / 72.0 * ui;
                // Centred, with the baseline one text height below 3 % of the window: at 800
                // pixels and size 12 that is 24 + 16 = 40 from the top.
                DrawText(cr, text, 0.5 * camera.Width(), 0.03 * camera.Height() + size, 1, font,
                         FromPacked(font.color), ui);
            });
        }
    }
}

}  // namespace render
