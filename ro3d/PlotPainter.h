// Pictures of plots: draws a plot's scene parts (PlotParts.h: axes with
// their ticks, curves, observed points with error bars, the time cursor and
// the legend) with Cairo. The painter decides nothing of what is shown: the
// parts do, and the browser page draws the same parts. docs/rendering.md
// describes the picture.
#pragma once

#include <string>

#include "PlotParts.h"
#include "Renderer.h"

namespace plot {

// Draws the parts over the whole image; false (with `error`) when the
// image is not of the parts' size or Cairo fails.
bool Paint(const sceneparts::PlotPart& parts, RenderImage& image, std::string& error);

// Lays the plot out at the image's size and draws it; `parts` receives
// what was drawn. False (with `error`) when the image is empty or Cairo
// fails.
bool Paint(const Picture& picture, RenderImage& image, std::string& error, sceneparts::PlotPart* parts = nullptr);

}  // namespace plot
