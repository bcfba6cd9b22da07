// What a viewer shows, as typed parts: one walk over the viewer's object
// tree decides which cells, surfaces, wells, texts, legends and axes there
// are and how each looks, and both painters take the parts as they are -
// the Cairo painter (RenderObjects.cpp) and the export of the browser
// page's scene (SceneExport.cpp). A kind of object is added here, as a part
// of its own, and each painter says how it draws it (std::visit refuses a
// part a painter does not know).
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CellColours.h"
#include "CellSurfaces.h"
#include "FontSet.h"
#include "LabelPlacement.h"
#include "RenderScene.h"
#include "WellGroupObj.h"

class CAxis3DObj;
class CLegendObj;
class CModelGroupObj;
class CViewer;
class CVisObject;

namespace sceneparts {

// A set of cells drawn as their outer faces: the model display's own (cut
// open in front of its IJK slices), an IJK slice's, or the cells one point
// of an arbitrary slice lies in.
struct CellsPart {
    std::string id;    // the display's name, or "display/object"
    std::string kind;  // "cells", "localgrid", "slice", "section"
    const CVisObject* styled = nullptr;    // colour and opacity
    const CVisObject* shadedBy = nullptr;  // shading
    bool visible = true;  // a hidden model display keeps its part, unseen
    bool fill = true;     // the faces are filled
    bool outline = false;  // a slice's rim (see docs/rendering.md)
    int outlineColor = 0xFFFFFF;
    double outlineWidth = 1;  // pixels at text scale 1
    scene::CellFlags flags;  // per active cell
    const COLORPALETTE* palette = nullptr;
    // The cells of a local grid shown in place of the cells it refines: its
    // name and its own grid with a value per active cell (its own static
    // property of the active property's name, else the value of the cell it
    // refines). Null for the display's grid.
    std::string localGrid;
    std::shared_ptr<const render::GridView> grid;
};

// Triangles through the cells: an isosurface (one colour), an isovolume or
// an arbitrary slice (coloured by their values).
struct SurfacePart {
    std::string id, kind;  // kind: "isosurface", "isovolume", "section"
    const CVisObject* object = nullptr;
    cellsurface::Triangles triangles;
    int singleColor = -1;  // -1: each triangle's value colour
    const COLORPALETTE* palette = nullptr;
};

// The faces of a model's faults (a fault-faces object): for each
// non-neighbour connection whose two cells lie in columns side by side
// (one step in i or in j) and both in the display's region of interest,
// the face of its first cell towards the second cell's column, cut on each
// of the face's two pillars to the depths where the two cells overlap. A
// connection whose cells overlap on neither pillar, or that joins cells of
// one column or of columns further apart, has no face. Two triangles per
// face, each valued by the connection's transmissibility (NaN when the case
// gave none) and lying in the first cell.
struct FaultFacesPart {
    std::string id;  // "display/object"
    const CVisObject* object = nullptr;  // colour, opacity, shading
    const COLORPALETTE* palette = nullptr;
    // Over the transmissibilities above zero (those a logarithmic palette
    // can show); not valid when there is none.
    render::ColourRange range;
    cellsurface::Triangles triangles;
    std::vector<int> connections;  // per face: the connection's index
};

// A well as both painters draw it, in model coordinates.
struct WellMark {
    std::string name, label;
    int type = 0, status = 0;
    int colour = 0xC8C8C8;
    // The head above the top of its column, that top, then the centres of
    // its perforated cells.
    std::vector<render::Vec3> path;
    std::vector<render::Vec3> perforations;
    std::vector<bool> open;
    // Where its label stands on the window (see LabelPlacement.h), when
    // labels are shown and the head is on the window: the box, the text's
    // centre and baseline, and whether a leader line joins it to the head.
    bool labelPlaced = false;
    LabelPlace labelPlace;
    double labelX = 0, labelBaseline = 0;
    double headX = 0, headY = 0;  // the head on the window
};

struct WellsPart {
    CWellGroupObj* object = nullptr;
    CWellGroupObj::DisplaySettings settings{};
    double widthFactor = 1;  // within 0.1 .. 10
    std::vector<WellMark> wells;
};

// The well profiles of a well-group object: per layer a bar beside the
// well (four corners in model coordinates, drawn as one face with a darker
// rim), and the date of each test profile shown.
struct ProfileBar {
    render::Vec3 corners[4];
    int colour = 0;
    double opacity = 1;
};

struct ProfileText {
    render::Vec3 at;
    std::string text;
    int colour = 0;
};

struct ProfilesPart {
    std::vector<ProfileBar> bars;
    std::vector<ProfileText> texts;
};

// A text placed on the window: at x (its left end, or its centre when
// centred), on its baseline, with the box it covers.
struct PlacedText {
    std::string text;
    double x = 0, baseline = 0;
    bool centred = false;
    Box box;
};

// A tick of a legend's bar: where on the bar (0 at the lowest value, 1 at
// the highest) and its value's text beside the bar.
struct LegendTick {
    double at = 0;
    PlacedText text;
};

// A colour scale: the property legend of a display (its legend object, at
// the position the object keeps), or that of a fault-faces object (at a
// place the walk chooses clear of the other legends), laid out on the
// window by the walk: the bar, its ticks and texts, the title above the bar
// and the note under it, and the box of all of these.
struct LegendPart {
    std::string kind = "property";  // or "faultfaces"
    std::string name;  // the legend object's, or the fault-faces object's id
    const CLegendObj* legend = nullptr;  // null for a fault-faces legend
    const COLORPALETTE* palette = nullptr;
    render::ColourRange range;  // the values the bar spans
    std::string title, note;
    // The palette's decimals; none for a property of whole numbers (such
    // as the cells' index).
    int decimals = 2;
    bool roundTicks = false;  // ticks at round values of the scale (else five evenly)
    FontState font, noteFont;
    int textColor = 0xFFFFFF;
    bool vertical = true;
    bool placed = false;  // false: nothing to draw (a position out of the window)
    Box bar;
    double tickLength = 0;  // of a tick's mark beside the bar
    std::vector<LegendTick> ticks;
    PlacedText titleText, noteText;
    Box footprint;  // everything it covers, what the model and the texts keep clear of
};

// The title, centred at the top: its baseline and its box on the window
// (the walk places it).
struct TitlePart {
    std::string text;
    FontState font;
    double x = 0, baseline = 0;
    Box box;
};

// The 3-D axes on the box of what the display shows: lines from the
// deepest corner at the lowest x and y along x, y and (unless seen from
// straight above, where it is a point) z upwards, round-number ticks with
// as many decimals as their step needs, and the axes' names beyond their
// ends. Both painters place a tick's text beside its axis, on the side away
// from the box's middle, and leave out a text that would cover one placed
// before it (the names first), so that none overprints at the origin.
struct AxisTick {
    int axis = 0;
    render::Vec3 at;  // model coordinates, on the axis
    std::string text;
};

// A text of the axes as placed on the window: centred at x, on its baseline,
// pushed out from its anchor (the end of its axis, or its tick's point), in
// model coordinates and on the window.
struct AxisText {
    std::string text;
    double x = 0, baseline = 0;
    Box box;
    render::Vec3 anchor;
    double anchorX = 0, anchorY = 0;
};

struct AxesPart {
    const CAxis3DObj* axes = nullptr;
    FontState font;
    float box[2][3] = {{0, 0, 0}, {0, 0, 0}};
    render::Vec3 origin;
    std::vector<render::Vec3> ends;  // one per axis drawn
    std::vector<std::string> names;
    std::vector<AxisTick> ticks;
    // The names and ticks that are drawn, where (the walk places them).
    std::vector<AxisText> texts;
};

// A plot beside the viewers is walked into parts of its own
// (PlotParts.h: sceneparts::PlotPart), which both painters draw as well.
using Part = std::variant<CellsPart, SurfacePart, FaultFacesPart, WellsPart, ProfilesPart, LegendPart, TitlePart, AxesPart>;

// A model display and its parts, in the order of its object tree (its own
// cells first).
struct DisplayParts {
    CModelGroupObj* display = nullptr;
    std::unique_ptr<render::GridView> grid;
    scene::CellFlags region;  // the display's region of interest
    const COLORPALETTE* palette = nullptr;
    render::ColourRange range;
    bool hasValues = false;
    std::vector<Part> parts;
};

// Everything one viewer shows for a window of a given size.
struct SceneParts {
    bool any = false;  // false: no display with a usable grid
    std::vector<CModelGroupObj*> displays;
    float box[2][3] = {{0, 0, 0}, {0, 0, 0}};
    std::unique_ptr<render::Camera> camera;
    std::vector<DisplayParts> displayParts;
};

// Lays a legend out on the window at a position in window fractions (y from
// the bottom; see LegendPart), direction 1 horizontal, else vertical.
void LayOutLegend(LegendPart& part, const float (&position)[2][2], int direction, int width, int height, double ui,
                  cairo_t* cr);
// Lays out every legend of the scene: each legend object's at its own
// position, then each fault-faces legend at the first of its places clear
// of those and of `keepClear` (SceneLegends.cpp).
void LayOutLegends(SceneParts& out, int width, int height, double ui, const std::vector<Box>& keepClear, cairo_t* cr);

// Walks the viewer once into its parts.
void Walk(CViewer& viewer, int width, int height, SceneParts& out);

// The profiles of the shown wells of a well-group object (empty when it
// shows none); RenderProfiles.cpp.
ProfilesPart WellProfiles(CModelGroupObj& display, CWellGroupObj& wells, const render::GridView& grid,
                          const render::Camera& camera);

// The fault faces of the display's model (see FaultFacesPart), without the
// object's look.
FaultFacesPart FaultFaces(CModelGroupObj& display, const render::GridView& grid, scene::FlagsView region);

// Decimals that tell the ticks apart and show each of them exactly (up to 6).
int TickDecimals(const std::vector<double>& ticks);

// The colour of a well's line by its type.
int WellColour(int type);

// The font of the wells' labels, and the radius of the mark on a head (with
// its outline) at text scale 1.
FontState WellLabelFont();
const double kHeadMarkRadius = 6.5;
// The font of the dates of test profiles, and how far above its point a
// date's baseline stands at text scale 1.
FontState ProfileTextFont();
const double kProfileTextRise = 4.0;

}  // namespace sceneparts
