#include "LabelPlacement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sceneparts {

namespace {

double OverlapArea(const Box& a, const Box& b) {
    const double w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const double h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0.0;
}

// How many steps of the grid of places around a head are tried each way.
const int kReach = 8;

}  // namespace

std::vector<LabelPlace> PlaceLabels(const std::vector<LabelRequest>& labels,
                                    const std::vector<Box>& obstacles, double width, double height,
                                    double gap) {
    std::vector<Box> heads;
    for (const LabelRequest& l : labels)
        heads.push_back({l.headX - l.headRadius, l.headY - l.headRadius, l.headX + l.headRadius, l.headY + l.headRadius});
    std::vector<LabelPlace> out(labels.size());
    std::vector<Box> placed;
    for (size_t n = 0; n < labels.size(); ++n) {
        const LabelRequest& l = labels[n];
        if (!std::isfinite(l.headX) || !std::isfinite(l.headY) || !(l.width >= 0) || !(l.height >= 0)) continue;
        // What covers a box: the area it shares with the others.
        auto cover = [&](const Box& box) {
            double area = 0;
            for (const Box& p : placed) area += OverlapArea(box, p);
            for (size_t h = 0; h < heads.size(); ++h) {
                const LabelRequest& other = labels[h];
                if (h != n && std::fabs(other.headX - l.headX) + std::fabs(other.headY - l.headY) <= 1.0) continue;
                area += OverlapArea(box, heads[h]);
            }
            for (const Box& o : obstacles) area += OverlapArea(box, o);
            return area;
        };
        // The box with its centre at (x, y), moved inside the window where
        // it fits.
        auto boxAt = [&](double x, double y) {
            Box box{x - 0.5 * l.width, y - 0.5 * l.height, x + 0.5 * l.width, y + 0.5 * l.height};
            const double dx = box.left < 0 ? -box.left : box.right > width ? std::max(-box.left, width - box.right) : 0;
            const double dy = box.top < 0 ? -box.top : box.bottom > height ? std::max(-box.top, height - box.bottom) : 0;
            box.left += dx, box.right += dx, box.top += dy, box.bottom += dy;
            return box;
        };
        const double aboveY = l.headY - l.headRadius - gap - 0.5 * l.height;
        // Places on a grid around the place above the head, half the label
        // and the gap across, its height and the gap up and down, nearest
        // the head first.
        const double stepX = 0.5 * l.width + gap, stepY = l.height + gap;
        struct Place {
            double x, y, distance;
        };
        std::vector<Place> places;
        for (int b = -kReach; b <= kReach; ++b)
            for (int a = -kReach; a <= kReach; ++a) {
                const double x = l.headX + a * stepX, y = aboveY + b * stepY;
                places.push_back({x, y, std::hypot(x - l.headX, y - l.headY)});
            }
        std::stable_sort(places.begin(), places.end(),
                         [](const Place& p, const Place& q) { return p.distance < q.distance; });
        const Box first = boxAt(l.headX, aboveY);
        Box best = first;
        double least = cover(first);
        bool moved = false;
        for (size_t q = 0; q < places.size() && least > 0; ++q) {
            const Box box = boxAt(places[q].x, places[q].y);
            const double area = cover(box);
            if (area < least) {
                least = area;
                best = box;
                moved = true;
            }
        }
        // Shifted inside the window, the place above is still above.
        out[n].box = best;
        out[n].moved = moved && !(best.bottom <= l.headY - l.headRadius && best.left <= l.headX && l.headX <= best.right);
        out[n].crowded = least > 0;
        placed.push_back(best);
    }
    return out;
}

}  // namespace sceneparts
