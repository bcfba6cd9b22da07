// Where the labels of well heads stand on the window: none covers another
// label, a head, or a text placed before (the axes' names and ticks, the
// legend), and all stay inside the window; a label that could not stay
// above its head has a leader line to it. One rule for the pictures and the
// page: the scene's walk places them, both painters draw them where placed.
#pragma once

#include <vector>

namespace sceneparts {

// A box on the window, y growing downwards.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool Overlaps(const Box& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};

struct LabelRequest {
    double headX = 0, headY = 0;  // the head on the window
    double headRadius = 0;        // of the mark on the head (with its outline)
    double width = 0, height = 0;  // of the label's box
};

struct LabelPlace {
    Box box;  // on the window
    bool moved = false;   // not above its head: drawn with a leader line
    // Less than the best: no place clear of everything was found, this one
    // covers the least.
    bool crowded = false;
};

// Places the labels in order. Each one tries above its head first, then
// places on a grid around it, nearest the head first, each shifted inside
// the window; the first clear of every label
// placed, every head's mark (heads at the same place as its own, wells of
// one column, excepted) and every obstacle is taken, else the one that
// covers the least. `gap` is the room kept between a head and its label.
std::vector<LabelPlace> PlaceLabels(const std::vector<LabelRequest>& labels,
                                    const std::vector<Box>& obstacles, double width, double height,
                                    double gap);

}  // namespace sceneparts
