// How the cells of a model display are coloured, one rule for the pictures
// and for the scene the browser page draws: the value range the colours of
// a palette span, what the legend says of it, and the shading and opacity
// an object is drawn with.
#pragma once

#include <string>

#include "RenderScene.h"

class CModelGroupObj;
class CViewer;
class CVisObject;
class ktGrid;

namespace render {

// The value range the colours of a display span, and what the legend says
// of it. A recurrent property spans every time step, so that a cell keeps
// its colour while its value stays and a depletion shows as a change of
// colour; a palette with a range of its own (a default minimum below the
// maximum, other than the default palette's 0 .. 1) keeps that range.
struct ColourRange {
    bool valid = false;
    float min = 0.0f, max = 1.0f;
    std::string note;  // empty: the active property's values at this step
};

// The range of the display's active property (every step for a recurrent one).
ColourRange DataRangeOf(const CModelGroupObj& display);
// The range a palette spans over `data`: its own, if it has one.
ColourRange RangeForPalette(const ColourRange& data, const COLORPALETTE& palette);
// The colours of values through a palette over `data` (0 .. 1 without values).
ValueColors ColoursOf(const COLORPALETTE& palette, const ColourRange& data);
// Whether the display's cells take their colours from their values: an
// active property with a value per cell of `grid` and a valid range.
bool ColoursByValue(const CModelGroupObj& display, const ktGrid& grid, const ColourRange& data);

// The legend's title: the property, its unit, and the date for a recurrent
// one; empty without an active property.
std::string LegendTitle(const CModelGroupObj& display);

// Shading of an object: its own display mode 3 unless that is the default
// (lit), in which case the object tree's, which the lighting command sets;
// 1 wireframe, 2 flat, 4 lit, 5 points.
int ShadingOf(const CVisObject& object, const CViewer& viewer);
// The object's opacity within 0 .. 1 (1 when it is not a number).
float OpacityOf(const CVisObject& object);

}  // namespace render
