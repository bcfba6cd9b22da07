// Labels of well heads: in a crowd none covers another label, a head or an
// axis title, all stay inside the window, those that had to leave their
// place just above the head are marked for a leader line, and no leader
// line crosses another label.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "LabelPlacement.h"

namespace {

using sceneparts::Box;
using sceneparts::LabelRequest;

bool Inside(const Box& b, double w, double h) { return b.left >= 0 && b.top >= 0 && b.right <= w && b.bottom <= h; }

// Whether the segment passes through the inside of the box (sampled finely:
// the boxes are many pixels across).
bool Crosses(double x0, double y0, double x1, double y1, const Box& b) {
    for (int s = 0; s <= 400; ++s) {
        const double t = s / 400.0, x = x0 + t * (x1 - x0), y = y0 + t * (y1 - y0);
        if (x > b.left + 0.5 && x < b.right - 0.5 && y > b.top + 0.5 && y < b.bottom - 0.5) return true;
    }
    return false;
}

TEST(LabelPlacement, CrowdedHeadsGetLabelsThatCoverNothing) {
    // 26 heads in a 6 x 5 patch 14 pixels apart (as SPE9's wells seen
    // whole at a small size), the patch at the top of a 640 x 480 window
    // so that labels climbing upwards would leave it; an axis title just
    // left of the patch.
    const double w = 640, h = 480;
    std::vector<LabelRequest> labels;
    for (int n = 0; n < 26; ++n) {
        LabelRequest l;
        l.headX = 300 + 14 * (n % 6);
        l.headY = 12 + 14 * (n / 6);
        l.headRadius = 6.5;
        l.width = n % 3 == 0 ? 52 : 34;  // "PRODU10" and "INJ"-like widths
        l.height = 13;
        labels.push_back(l);
    }
    const std::vector<Box> titles = {{230, 30, 290, 46}};
    const std::vector<sceneparts::LabelPlace> places = sceneparts::PlaceLabels(labels, titles, w, h, 3);
    ASSERT_EQ(places.size(), labels.size());
    for (size_t n = 0; n < places.size(); ++n) {
        SCOPED_TRACE("label " + std::to_string(n));
        const Box& b = places[n].box;
        EXPECT_FALSE(places[n].crowded);
        EXPECT_TRUE(Inside(b, w, h)) << b.left << " " << b.top << " " << b.right << " " << b.bottom;
        EXPECT_NEAR(b.right - b.left, labels[n].width, 1e-9);
        for (size_t m = 0; m < places.size(); ++m) {
            if (m != n) {
                EXPECT_FALSE(b.Overlaps(places[m].box)) << "covers label " << m;
            }
            const LabelRequest& head = labels[m];
            const Box mark{head.headX - head.headRadius, head.headY - head.headRadius, head.headX + head.headRadius,
                               head.headY + head.headRadius};
            EXPECT_FALSE(b.Overlaps(mark)) << "covers head " << m;
        }
        EXPECT_FALSE(b.Overlaps(titles[0]));
        // Not just above its own head (across it, the gap below it): a
        // leader line shows which head it names, from the nearest point of
        // its box, and crosses no other label.
        const LabelRequest& l = labels[n];
        const bool above = b.bottom <= l.headY - l.headRadius && b.bottom >= l.headY - l.headRadius - 3 - 1 &&
                           b.left <= l.headX && l.headX <= b.right;
        EXPECT_EQ(places[n].moved, !above);
        if (!places[n].moved) continue;
        const double px = std::min(std::max(l.headX, b.left), b.right), py = std::min(std::max(l.headY, b.top), b.bottom);
        for (size_t m = 0; m < places.size(); ++m)
            if (m != n) {
                EXPECT_FALSE(Crosses(px, py, l.headX, l.headY, places[m].box)) << "leader crosses label " << m;
            }
    }
}

// A label alone stands centred above its head; at the window's edge it is
// moved inside; wells of one column (heads at one place) do not push each
// other's labels away from their head.
TEST(LabelPlacement, LoneLabelsStayAboveTheirHeadAndInsideTheWindow) {
    struct Case {
        const char* name;
        double x, y;
        bool moved;
    };
    const Case cases[] = {{"middle", 320, 240, false}, {"left edge", 4, 240, false}, {"top edge", 320, 5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LabelRequest l;
        l.headX = c.x, l.headY = c.y, l.headRadius = 6, l.width = 40, l.height = 12;
        const auto places = sceneparts::PlaceLabels({l}, {}, 640, 480, 3);
        ASSERT_EQ(places.size(), 1u);
        const Box& b = places[0].box;
        EXPECT_TRUE(Inside(b, 640, 480));
        EXPECT_EQ(places[0].moved, c.moved);
        if (!c.moved) {
            EXPECT_NEAR(b.bottom, c.y - 6 - 3, 1e-9);
        }
        EXPECT_FALSE(places[0].crowded);
    }
    LabelRequest a;
    a.headX = 100, a.headY = 100, a.headRadius = 6, a.width = 30, a.height = 12;
    const auto column = sceneparts::PlaceLabels({a, a}, {}, 640, 480, 3);
    EXPECT_FALSE(column[0].moved);
    EXPECT_FALSE(column[1].box.Overlaps(column[0].box));
}

}  // namespace
