/*
 * Works out the colour range, legend title, shading and opacity for drawing a model display.
 * DataRangeOf gives the range of the values, RangeForPalette lets a palette's own limits replace
 * it, and ColoursOf turns the result into a value-to-colour mapping. The functions keep no state
 * and read the display afresh on each call.
 */
#include "CellColours.h"

#include <algorithm>
#include <cmath>

#include "ModelGroupObj.h"
#include "Viewer.h"
#include "ktGrid.h"
#include "ktProperty.h"
#include "Messages.h"

namespace render {

ColourRange DataRangeOf(const CModelGroupObj& display) {
    ColourRange out;
    const ktValueRange& current = display.GetSelection().GetActiveRange();
    out.valid = current.valid;
    out.min = current.min;
    out.max = current.max;
    AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
    AUptr<ktPropertyManager> manager = display.GetActiveManager();
    if (property.IsEmpty() || manager.IsEmpty() || property->GetTimeStep() == ktProperty::nNullTimeStep) return out;
    const ktValueRange r = display.AllStepsRange();
    if (r.valid) {
        // The active range is widened, never narrowed: 10 to 20 now and 5 to 18 over all steps
        // gives 5 to 20.
        out.min = out.valid ? std::min(out.min, r.min) : r.min;
        out.max = out.valid ? std::max(out.max, r.max) : r.max;
        out.valid = true;
    }
    out.note = AfxTr("色标范围：全部时间步");
    return out;
}

ColourRange RangeForPalette(const ColourRange& data, const COLORPALETTE& palette) {
    const float low = palette.GetDefaultMin(), high = palette.GetDefaultMax();
    // A default-constructed palette supplies the limits that count as "not set", so a palette
    // given exactly those limits follows the data too.
    const COLORPALETTE plain;
    if (!(std::isfinite(low) && std::isfinite(high) && low < high) ||
        (low == plain.GetDefaultMin() && high == plain.GetDefaultMax()))
        return data;
    ColourRange fixed;
    // Fixed limits do not make up for missing values: validity still comes from the data, and
    // ColoursOf then falls back to 0 to 1.
    fixed.valid = data.valid;
    fixed.min = low;
    fixed.max = high;
    fixed.note = AfxTr("色标范围：调色板设定");
    return fixed;
}

ValueColors ColoursOf(const COLORPALETTE& palette, const ColourRange& data) {
    const ColourRange range = RangeForPalette(data, palette);
    return ValueColors(palette, range.valid ? range.min : 0.0f, range.valid ? range.max : 1.0f);
}

bool ColoursByValue(const CModelGroupObj& display, const ktGrid& grid, const ColourRange& data) {
    AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
    // The count must match the grid's cells, since values are looked up per cell.
    return data.valid && !property.IsEmpty() && property->GetDataCount() == grid.GetCells() &&
           !property->GetData().IsEmpty();
}

std::string LegendTitle(const CModelGroupObj& display) {
    AUptr<ktProperty> property = display.GetActiveProp().GetActiveProperty();
    if (property.IsEmpty()) return std::string();
    std::string title = property->GetName().str();
    const std::string unit = property->GetUnit().str();
    // The text "NULL" counts as no unit, like an empty one.
    if (!unit.empty() && unit != "NULL") title += " (" + unit + ")";
    if (property->GetTimeStep() != ktProperty::nNullTimeStep)
        title += "  " + display.GetTimeAnimate().GetActiveTime().ToString().str();
    return title;
}

// An object at 4 with the tree at 2 is drawn with 2; an unlisted mode such as 3 ends as 4.
int ShadingOf(const CVisObject& object, const CViewer& viewer) {
    int mode = object.Style().modes[2];
    if (mode == 4) mode = const_cast<CViewer&>(viewer).Top().Tree().Style().modes[2];
    return mode == 1 || mode == 2 || mode == 5 ? mode : 4;
}

float OpacityOf(const CVisObject& object) {
    const float opacity = object.Style().opacity;
    // Finiteness is tested before clamping, so either infinity gives 1, as NaN does.
    return std::isfinite(opacity) ? std::min(1.0f, std::max(0.0f, opacity)) : 1.0f;
}

}  // namespace render
