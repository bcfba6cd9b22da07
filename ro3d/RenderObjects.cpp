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
#include "ModelGroupObj.h"
#include "RSliceObj.h"
#include "RenderScene.h"
#include "SceneParts.h"
#include "TitleObj.h"
#include "Viewer.h"
#include "WellGroupObj.h"
#include "ktGrid.h"
#include "ktProperty.h"
#include "ktWell.h"
#include "ktWellManager.h"

namespace render {

namespace {

// Gathers how an object is drawn: shading from the object and viewer together, opacity and plain
// colour from the object itself. The colors pointer is borrowed, so its owner must outlive the
// returned style; null means there are no values to colour by.
CellStyle ValueStyle(const CVisObject& object, const CViewer& viewer, const ValueColors* colors) {
    CellStyle style;
    style.shading = ShadingOf(object, viewer);
    style.opacity = OpacityOf(object);
    style.colors = colors;
    style.plainColor = object.Style().color;
    return style;
}

// Unpacks a colour held as 0xRRGGBB, so 0xFF8000 becomes 255, 128, 0. Bits above the lowest 24 are
// ignored.
void SetRgb(uint8_t out[3], int packed) {
    out[0] = static_cast<uint8_t>((packed >> 16) & 0xFF);
    out[1] = static_cast<uint8_t>((packed >> 8) & 0xFF);
    out[2] = static_cast<uint8_t>(packed & 0xFF);
}

// A line between two model points, cut into pieces so that each sorts at
// its own depth among the faces.
void AddLine(const Camera& camera, const Vec3& fromWorld, const Vec3& toWorld, int color, double width, bool cased,
             int pieces, SceneList& scene) {
    // Piece n runs from n / pieces to (n + 1) / pieces of the line: with 4 pieces, piece 1 covers
    // 0.25 to 0.5. The cast to double keeps the fraction from being an integer division. The split
    // is made in world space, before projection.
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
        // One sum tests four coordinates, since an infinity or NaN in any of them leaves the sum
        // non-finite. Only this piece is dropped; the rest of the line is still added.
        if (!std::isfinite(s.x[0] + s.y[0] + s.x[1] + s.y[1])) continue;
        scene.AddSegment(s, static_cast<float>(0.5 * (a.z + b.z) + 1e-4));
    }
}

// The outline of a slice: the edges of its faces that no face of the same
// direction continues across (the rim of each flat part and the folds
// between parts), not every cell's edges.
void AddOutline(const scene::VisibleFaces& faces, const GridView& grid, const Camera& camera, int color,
                double width, SceneList& scene) {
    // Each cell has one byte, with a bit for each face direction, so the neighbour test below is a
    // single lookup instead of a search through the faces.
    std::vector<uint8_t> has(static_cast<size_t>(grid.Cells()), 0);  // bit d: face d of the cell is in the set
    for (size_t f = 0; f < faces.FaceCount(); ++f)
        if (faces.cells[f] < has.size()) has[faces.cells[f]] |= static_cast<uint8_t>(1u << faces.directions[f]);
    // Faces refer to vertices by index, so each vertex is transformed and projected once here and
    // the results are looked up for each edge that uses it.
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
        // Edge e joins corner e to the next one, and & 3 wraps the last corner back to the first.
        // The same pair is taken from kFaceCorners for the neighbour test and from quads for the
        // drawing, so both tables have to list the corners in the same order.
        for (int e = 0; e < 4; ++e) {
            const int ca = scene::kFaceCorners[d][e], cb = scene::kFaceCorners[d][(e + 1) & 3];
            // The neighbour across the edge: along the axis, other than the
            // face's own, on which both corners lie on the same side.
            int step[3] = {0, 0, 0};
            // Bits 0, 1 and 2 of a corner number give its side along i, j and k. For a face with d
            // / 2 == 2 and an edge from corner 1 (001) to corner 3 (011), bit 0 is 1 in both, so
            // the step is +1 in i; bit 1 differs, so j stays put.
            for (int axis = 0; axis < 3; ++axis) {
                if (axis == d / 2) continue;
                const int ba = (ca >> axis) & 1, bb = (cb >> axis) & 1;
                if (ba == bb) step[axis] = ba ? 1 : -1;
            }
            const int q = grid.PositionOf(ijk[0] + step[0], ijk[1] + step[1], ijk[2] + step[2]);
            // A negative position means there is no such neighbour, and it must be ruled out
            // before has is indexed. A neighbour in the set whose face points another way does not
            // hide the edge, which is how folds get drawn; a fold can be added once from each of
            // its two faces.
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

// Puts the well path and its connection markers into the depth-sorted scene, and the dashed trace,
// head mark and label into overlays. The overlay callbacks run after this function has returned,
// so they capture copies and hold no references to its locals.
void AddWells(const sceneparts::WellsPart& part, const Camera& camera, SceneList& scene, OverlayList& overlays) {
    const bool labels = part.settings.showLabels;
    const bool status = part.settings.showWellStatus;
    const bool connections = part.settings.showConnections;
    const double ui = camera.UiScale();
    // At a width factor and UI scale of 1 this is 2.5. The connection markers (3 times, 7.5) and
    // the perforation squares (1.6 times, 4) are sized from it, so they follow the well's width
    // setting.
    const double lineWidth = 2.5 * part.widthFactor * ui;
    for (const sceneparts::WellMark& well : part.wells) {
        std::vector<Vec3> path;
        for (const Vec3& p : well.path) path.push_back(camera.ToWorld(p.x, p.y, p.z));
        // The first path point is the head, so a well's path must hold at least one point.
        const Vec3 headWorld = path.front();
        const int color = well.colour;
        // The first leg, down from the head, is cut into four pieces so that it sorts against the
        // faces in finer steps; the later legs stay whole. The n + 1 form keeps the test from
        // wrapping below zero, as size() - 1 would on an empty path.
        for (size_t n = 0; n + 1 < path.size(); ++n)
            AddLine(camera, path[n], path[n + 1], color, lineWidth, true, n == 0 ? 4 : 1, scene);
        const std::vector<bool>& open = well.open;
        // Inside opaque cells the path and its perforations would not show
        // at all: over the picture a thin dashed line follows the path from
        // the top of its column through every perforated cell (branches of
        // a multilateral well too), with a small open square on each
        // perforation. Over the parts in sight it lies on the well's own
        // line, in its colour.
        {
            std::vector<std::pair<double, double>> through;
            // Starts at 1 because the dashed trace leaves out the head and begins at the second
            // path point.
            for (size_t n = 1; n < path.size(); ++n) {
                double x, y;
                camera.Project(camera.WorldToView(path[n]), x, y);
                if (std::isfinite(x) && std::isfinite(y)) through.emplace_back(x, y);
            }
            const size_t perforated = well.perforations.size();
            overlays.push_back([through, perforated, color, lineWidth, ui](cairo_t* cr) {
                // With fewer than two points there is no line to draw, and the perforation squares
                // are skipped as well.
                if (through.size() < 2) return;
                const Rgb c = FromPacked(color);
                cairo_save(cr);
                cairo_set_source_rgb(cr, c.r, c.g, c.b);
                cairo_set_line_width(cr, std::max(1.5, 0.6 * lineWidth));
                const double dash[2] = {4.0 * ui, 3.0 * ui};
                cairo_set_dash(cr, dash, 2, 0);
                cairo_move_to(cr, through[0].first, through[0].second);
                for (size_t n = 1; n < through.size(); ++n) cairo_line_to(cr, through[n].first, through[n].second);
                cairo_stroke(cr);
                // The dash pattern is cleared before the squares, which would otherwise get broken
                // outlines.
                cairo_set_dash(cr, nullptr, 0, 0);
                cairo_set_line_width(cr, std::max(1.0, 0.5 * ui));
                const double size = 1.6 * lineWidth;
                // The perforations are taken to be the last points of the path: with 6 points and
                // 2 perforations, squares go on points 4 and 5. The min keeps the unsigned
                // subtraction from wrapping when fewer points than perforations are left.
                for (size_t n = through.size() - std::min(perforated, through.size()); n < through.size(); ++n) {
                    cairo_rectangle(cr, through[n].first - 0.5 * size, through[n].second - 0.5 * size, size, size);
                    cairo_stroke(cr);
                }
                cairo_restore(cr);
            });
        }
        if (connections) {
            for (size_t s = 0; s < well.perforations.size(); ++s) {
                const Vec3& c = well.perforations[s];
                const Vec3 v = camera.ToView(c.x, c.y, c.z);
                MarkerItem m;
                double x, y;
                camera.Project(v, x, y);
                if (!std::isfinite(x) || !std::isfinite(y)) continue;
                m.x = static_cast<float>(x), m.y = static_cast<float>(y);
                m.size = static_cast<float>(3.0 * lineWidth);
                SetRgb(m.rgb, color);
                // Filled for an open connection, hollow for a closed one. The open flags run
                // parallel to the perforations, so both must have the same length and order.
                m.filled = open[s];
                // The offset is twice that of the well lines (1e-4), which puts a marker in front
                // of the line that passes through it.
                scene.AddMarker(m, static_cast<float>(v.z + 2e-4));
            }
        }

        double hx, hy;
        camera.Project(camera.WorldToView(headWorld), hx, hy);
        // Without a usable head position there is nowhere to anchor the mark or the label, so this
        // well's second overlay is left out; its path, trace and connection markers have already
        // been added.
        if (!std::isfinite(hx) || !std::isfinite(hy)) continue;
        const std::string text = well.label;
        const int wellStatus = well.status;
        const bool placedLabel = well.labelPlaced;
        const sceneparts::LabelPlace labelPlace = well.labelPlace;
        const double labelX = well.labelX, labelBaseline = well.labelBaseline;
        // Seen from above a well is end on and its connections lie inside
        // the cells: a mark in the well's colour at the head, and the
        // connections as a row of squares beside it, top layer first.
        const bool plan = camera.IsPlanView();
        // Left empty unless the view is from above and connections are shown, so the loop over the
        // squares needs no further test.
        const std::vector<bool> connected = connections && plan ? open : std::vector<bool>();
        overlays.push_back([=](cairo_t* cr) {
            const double radius = 5.0 * ui;
            if (plan) {
                const Rgb c = FromPacked(color);
                cairo_save(cr);
                // The plain disc gives way to the status disc further down, which has the same
                // centre and radius, so the head carries one mark at most.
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
                    // At a UI scale of 1 the first square starts 8 to the right of the head
                    // (radius 5 plus a gap of 3), and each next one 5.5 further on (size 4 plus
                    // 1.5).
                    const double x = hx + radius + 3.0 * ui + s * (size + 1.5 * ui);
                    cairo_rectangle(cr, x, hy - 0.5 * size, size, size);
                    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
                    cairo_set_line_width(cr, 2.0 * ui);
                    // The same rectangle is drawn up to three times: a wide dark stroke as a rim,
                    // a fill if the connection is open, then a thin coloured stroke on top. The
                    // preserving calls keep the path for the next pass, and the last stroke clears
                    // it.
                    cairo_stroke_preserve(cr);
                    cairo_set_source_rgb(cr, c.r, c.g, c.b);
                    if (connected[s]) cairo_fill_preserve(cr);
                    cairo_set_line_width(cr, 1.0 * ui);
                    cairo_stroke(cr);
                }
                cairo_restore(cr);
            }
            if (status) {
                cairo_save(cr);
                // cairo_arc joins an existing current point to the start of the arc with a line,
                // so any leftover path has to be dropped first.
                cairo_new_path(cr);
                cairo_arc(cr, hx, hy, radius, 0, 2 * 3.14159265358979);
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
            if (labels && placedLabel) {
                // A label away from its head: a leader line from the
                // nearest point of its box to the head's mark.
                if (labelPlace.moved) {
                    const sceneparts::Box& b = labelPlace.box;
                    // Clamping the head to the box gives the box's nearest point. With a box from
                    // 100 to 160 across and the head at 120, px is 120; with the head at 80 it is
                    // 100. A head inside the box gives a length of zero.
                    const double px = std::min(std::max(hx, b.left), b.right);
                    const double py = std::min(std::max(hy, b.top), b.bottom);
                    const double length = std::hypot(px - hx, py - hy);
                    // Within the radius the box already touches the mark and no leader is needed.
                    // The test also keeps the division by length below away from zero.
                    if (length > radius) {
                        cairo_save(cr);
                        cairo_move_to(cr, px, py);
                        // The leader ends on the rim of the mark, not at its centre: with a length
                        // of 20 and a radius of 5 it stops a quarter of the way from the head to
                        // the box.
                        cairo_line_to(cr, hx + (px - hx) * radius / length, hy + (py - hy) * radius / length);
                        // A wider translucent black stroke goes under the white one, so the leader
                        // shows on light and dark backgrounds alike.
                        cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
                        cairo_set_line_width(cr, 2.5 * ui);
                        cairo_stroke_preserve(cr);
                        cairo_set_source_rgb(cr, 1, 1, 1);
                        cairo_set_line_width(cr, 1.0 * ui);
                        cairo_stroke(cr);
                        cairo_restore(cr);
                    }
                }
                // The argument 1 after the baseline centres the text on x, as the legend's ticks
                // do with their centred flag; 0 starts it at x.
                DrawText(cr, text, labelX, labelBaseline, 1, sceneparts::WellLabelFont(), FromPacked(0xFFFFFF), ui);
            }
        });
    }
}

void AddAxes(const sceneparts::AxesPart& part, const Camera& camera, SceneList& scene, OverlayList& overlays) {
    const FontState font = part.font;
    const double ui = camera.UiScale();
    const Vec3 o = camera.ToWorld(part.origin.x, part.origin.y, part.origin.z);
    // Each axis runs from the shared origin and is cut into eight pieces, so that parts of it can
    // pass behind the model while others stay in front.
    for (const Vec3& end : part.ends) AddLine(camera, o, camera.ToWorld(end.x, end.y, end.z), font.color, 1.5 * ui, false, 8, scene);
    const std::vector<sceneparts::AxisText> texts = part.texts;
    overlays.push_back([texts, font, ui](cairo_t* cr) {
        const Rgb color = FromPacked(font.color);
        for (const sceneparts::AxisText& t : texts) DrawText(cr, t.text, t.x, t.baseline, 1, font, color, ui);
    });
}

// Clamps to 0..1 and rounds to the nearest byte, so 0.5 gives 128. With the arguments in this
// order a NaN compares false in std::max and comes out as 0, where lround of a NaN would have no
// defined result.
uint8_t Byte(double v) { return static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255.0)); }

void AddProfiles(const sceneparts::ProfilesPart& part, const Camera& camera, SceneList& scene, OverlayList& overlays) {
    const double ui = camera.UiScale();
    for (const sceneparts::ProfileBar& bar : part.bars) {
        FaceItem f;
        float depth = 0;
        for (int c = 0; c < 4; ++c) {
            const Vec3 v = camera.ToView(bar.corners[c].x, bar.corners[c].y, bar.corners[c].z);
            double x, y;
            camera.Project(v, x, y);
            // The offset of 5e-4 is larger than those of the lines (1e-4) and the connection
            // markers (2e-4), so at equal depth a bar lies in front of the well it belongs to.
            f.x[c] = static_cast<float>(x), f.y[c] = static_cast<float>(y), f.z[c] = static_cast<float>(v.z + 5e-4);
            // The sorting depth is the mean of the four corners, and a non-finite depth at any
            // corner carries through to it, so one test after the loop is enough.
            depth += 0.25f * f.z[c];
        }
        if (!std::isfinite(depth)) continue;
        const Rgb rgb = FromPacked(bar.colour);
        f.rgba[0] = Byte(rgb.r), f.rgba[1] = Byte(rgb.g), f.rgba[2] = Byte(rgb.b), f.rgba[3] = Byte(bar.opacity);
        // A bar whose opacity rounds to zero is not filled, but its rim is still drawn.
        f.fill = f.rgba[3] > 0;
        // A darker rim tells the layers apart.
        f.outline = true;
        f.outlineRgb[0] = Byte(0.5 * rgb.r), f.outlineRgb[1] = Byte(0.5 * rgb.g), f.outlineRgb[2] = Byte(0.5 * rgb.b);
        f.outlineWidth = static_cast<float>(ui);
        scene.AddFace(f, depth);
    }
    for (const sceneparts::ProfileText& text : part.texts) {
        double x, y;
        camera.Project(camera.ToView(text.at.x, text.at.y, text.at.z), x, y);
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        const std::string words = text.text;
        const int colour = text.colour;
        overlays.push_back([words, colour, x, y, ui](cairo_t* cr) {
            // Screen y grows downwards, so subtracting the rise lifts the words above their anchor
            // point; scaling by ui keeps the gap in proportion to the text.
            DrawText(cr, words, x, y - sceneparts::kProfileTextRise * ui, 1, sceneparts::ProfileTextFont(),
                     FromPacked(colour), ui);
        });
    }
}

// A legend as the walk laid it out: the palette's colours along the bar,
// its frame, the ticks' marks and values, the title and the note.
void DrawLegend(cairo_t* cr, const sceneparts::LegendPart& part, double ui) {
    // Returns before cairo_save, so that each save keeps its matching restore.
    if (!part.placed) return;
    const sceneparts::Box& bar = part.bar;
    const double bw = bar.right - bar.left, bh = bar.bottom - bar.top;
    cairo_save(cr);
    const int strips = COLORPALETTE::nColorTableSize;
    for (int s = 0; s < strips; ++s) {
        // The palette is sampled at the middle of each strip: with 4 strips the first would take
        // its colour at 0.125, not at 0.
        const PALETTECOLOR c = part.palette->GetColor(static_cast<float>((s + 0.5) / strips));
        cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
        // Low values at the bottom (vertical) or at the left (horizontal);
        // strips overlap by a pixel so that no gap shows.
        if (part.vertical)
            cairo_rectangle(cr, bar.left, bar.top + bh * (1.0 - double(s + 1) / strips), bw, bh / strips + 1.0);
        else
            cairo_rectangle(cr, bar.left + bw * double(s) / strips, bar.top, bw / strips + 1.0, bh);
        cairo_fill(cr);
    }
    const Rgb text = FromPacked(part.textColor);
    cairo_set_source_rgb(cr, text.r, text.g, text.b);
    cairo_set_line_width(cr, std::max(1.0, ui));
    // The frame comes after the strips, so that their overlapping edges do not cover it.
    cairo_rectangle(cr, bar.left, bar.top, bw, bh);
    cairo_stroke(cr);
    for (const sceneparts::LegendTick& tick : part.ticks) {
        cairo_set_source_rgb(cr, text.r, text.g, text.b);
        if (part.vertical) {
            // A tick's place is a fraction from the low end of the bar, and y grows downwards,
            // hence 1 - at: on a bar with its top at 100 and a height of 200, a tick at 0.25 lands
            // at y = 250.
            const double y = bar.top + bh * (1.0 - tick.at);
            cairo_move_to(cr, bar.right, y);
            cairo_line_to(cr, bar.right + part.tickLength, y);
        } else {
            const double x = bar.left + bw * tick.at;
            cairo_move_to(cr, x, bar.bottom);
            cairo_line_to(cr, x, bar.bottom + part.tickLength);
        }
        cairo_stroke(cr);
        DrawText(cr, tick.text.text, tick.text.x, tick.text.baseline, tick.text.centred ? 1 : 0, part.font, text, ui);
    }
    DrawText(cr, part.titleText.text, part.titleText.x, part.titleText.baseline, 0, part.font, text, ui);
    if (!part.noteText.text.empty())
        DrawText(cr, part.noteText.text, part.noteText.x, part.noteText.baseline, 0, part.noteFont, text, ui);
    cairo_restore(cr);
}

}  // namespace

// Finds the extents of the cells in sight, or of the active cells if activeOnly is set. It tries
// the grid's stored extents first, then a walk over the flagged cells, then the grid's extents
// again. The box may already have been written when this returns false, so callers must not read
// it then.
bool VisibleBox(const CModelGroupObj& display, float box[2][3], bool activeOnly) {
    if (activeOnly) return display.ActiveCellsBox(box);
    AUptr<ktGrid> grid = display.GetGrid();
    if (grid.IsEmpty() || !grid->IsValid()) return false;
    const scene::CellFlags flags = scene::VisibleCells(display);
    // True when no flag is zero, so it holds for an empty flag list too; the cell count is tested
    // separately below.
    const bool everyActiveCell = std::find(flags.begin(), flags.end(), uint8_t(0)) == flags.end();
    // The grid's extents are those of its active cells on the corner-point
    // layout, and of every cell when all are active: no walk over the cells.
    if (everyActiveCell && (grid->IsCornerPoint() || grid->GetCells() == grid->GetTotalCells())) {
        grid->GetCoordsMinMax(box);
        bool finite = true;
        for (int a = 0; a < 3; ++a) finite = finite && std::isfinite(box[0][a]) && std::isfinite(box[1][a]);
        if (finite && grid->GetCells() > 0) return true;
    }
    // Reached when some cells are hidden or the quick extents could not be used. If the walk finds
    // no box either, the whole grid's extents stand in, provided they are finite.
    if (scene::CellsBox(*grid, flags, box)) return true;
    grid->GetCoordsMinMax(box);
    for (int a = 0; a < 3; ++a)
        if (!std::isfinite(box[0][a]) || !std::isfinite(box[1][a])) return false;
    return true;
}

// Visits the parts in the order of display.parts, adding depth-sorted items to scene and draw
// callbacks to overlays. The legend's callback keeps a pointer into display, so display must stay
// alive and unmoved until the overlays have run.
void AddModelDisplay(CViewer& viewer, const sceneparts::DisplayParts& display, const Camera& camera,
                     SceneList& scene, OverlayList& overlays) {
    const GridView& grid = *display.grid;
    const Lighting lights = LightingOf(viewer);
    // Kept by the style of what is drawn with them.
    auto colorsOf = [&](const COLORPALETTE* p) { return std::make_shared<ValueColors>(ColoursOf(*p, display.range)); };
    // Opacity and plain colour come from styled, while the shading ValueStyle took from it is
    // replaced by that of shadedBy. The style holds only a raw pointer to the colours, so the
    // caller's keep must live as long as the style is in use.
    auto styleOf = [&](const CVisObject& styled, const CVisObject& shadedBy, const COLORPALETTE* palette,
                       std::shared_ptr<ValueColors>& keep) {
        keep = colorsOf(palette);
        CellStyle style = ValueStyle(styled, viewer, display.hasValues ? keep.get() : nullptr);
        style.shading = ShadingOf(shadedBy, viewer);
        return style;
    };
    // A visitor with one call operator for each kind of part; std::visit will not compile if a
    // kind has none. Its members are references to this call's arguments and locals, so it must
    // not outlive the call.
    struct Painter {
        CViewer& viewer;
        const sceneparts::DisplayParts& display;
        const GridView& grid;
        const Camera& camera;
        const Lighting& lights;
        SceneList& scene;
        OverlayList& overlays;
        decltype(styleOf)& style;

        void operator()(const sceneparts::CellsPart& part) const {
            if (!part.visible) return;
            // A part may bring its own grid, which then hides the display's for the rest of this
            // function. The flags must belong to the grid chosen here, as they are passed on with
            // it.
            const GridView& grid = part.grid ? *part.grid : this->grid;
            std::shared_ptr<ValueColors> keep;
            const CellStyle cellStyle = style(*part.styled, *part.shadedBy, part.palette, keep);
            if (!part.outline) {
                grid.AddCells(part.flags, cellStyle, lights, scene);
                return;
            }
            // The faces are extracted once and used for both the fill and the outline, so the two
            // agree. Without fill only the outline is drawn.
            const scene::VisibleFaces faces = scene::ExtractFaces(grid.Grid(), part.flags, grid.Shape());
            if (part.fill) grid.AddFaces(faces, cellStyle, lights, scene);
            // Thin lines in the outline's colour around the slice, not
            // across every cell, so that they do not read as faults.
            AddOutline(faces, grid, camera, part.outlineColor, part.outlineWidth * camera.UiScale(), scene);
        }
        void operator()(const sceneparts::SurfacePart& part) const {
            std::shared_ptr<ValueColors> keep;
            CellStyle surfaceStyle = style(*part.object, *part.object, part.palette, keep);
            surfaceStyle.singleColor = part.singleColor;
            AddTriangles(part.triangles, surfaceStyle, lights, camera, scene);
        }
        void operator()(const sceneparts::FaultFacesPart& part) const {
            // Coloured over the transmissibilities, not the display's values.
            const ValueColors colors = ColoursOf(*part.palette, part.range);
            // The style points at the local colors, so it must not be kept beyond this call.
            // Without a valid range the pointer is null, as for a display without values.
            CellStyle faceStyle = ValueStyle(*part.object, viewer, part.range.valid ? &colors : nullptr);
            AddTriangles(part.triangles, faceStyle, lights, camera, scene);
        }
        void operator()(const sceneparts::WellsPart& part) const { AddWells(part, camera, scene, overlays); }
        void operator()(const sceneparts::ProfilesPart& part) const { AddProfiles(part, camera, scene, overlays); }
        void operator()(const sceneparts::AxesPart& part) const { AddAxes(part, camera, scene, overlays); }
        void operator()(const sceneparts::LegendPart& part) const {
            // Only the pointer is captured, not the ticks, texts and palette reference; the
            // title's callback below copies what it needs.
            const sceneparts::LegendPart* legend = &part;
            const double ui = camera.UiScale();
            overlays.push_back([legend, ui](cairo_t* cr) { DrawLegend(cr, *legend, ui); });
        }
        void operator()(const sceneparts::TitlePart& part) const {
            const FontState font = part.font;
            const std::string text = part.text;
            const double x = part.x, baseline = part.baseline, ui = camera.UiScale();
            overlays.push_back([font, text, x, baseline, ui](cairo_t* cr) {
                DrawText(cr, text, x, baseline, 1, font, FromPacked(font.color), ui);
            });
        }
    };
    const Painter painter{viewer, display, grid, camera, lights, scene, overlays, styleOf};
    for (const sceneparts::Part& part : display.parts) std::visit(painter, part);
}

}  // namespace render
