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

// The length of the piece of the segment from (x0, y0) to (x1, y1) inside
// the box (Liang-Barsky clipping).
double LengthInside(double x0, double y0, double x1, double y1, const Box& box) {
    const double dx = x1 - x0, dy = y1 - y0;
    double from = 0, to = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - box.left, box.right - x0, y0 - box.top, box.bottom - y0};
    for (int e = 0; e < 4; ++e) {
        if (p[e] == 0) {
            if (q[e] < 0) return 0;
            continue;
        }
        const double t = q[e] / p[e];
        if (p[e] < 0) from = std::max(from, t);
        else to = std::min(to, t);
        if (from >= to) return 0;
    }
    return (to - from) * std::hypot(dx, dy);
}

// A leader line: from the nearest point of a label's box to its head.
struct Leader {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// Whether the box stands just above the head (across it, no further up
// than the gap): there it needs no leader line. One further up names its
// head only with one.
bool IsAbove(const Box& box, const LabelRequest& l, double gap) {
    const double top = l.headY - l.headRadius;
    return box.bottom <= top && box.bottom >= top - gap - 1.0 && box.left <= l.headX && l.headX <= box.right;
}

Leader LeaderOf(const Box& box, const LabelRequest& l) {
    return {std::min(std::max(l.headX, box.left), box.right), std::min(std::max(l.headY, box.top), box.bottom),
            l.headX, l.headY};
}

}  // namespace

std::vector<LabelPlace> PlaceLabels(const std::vector<LabelRequest>& labels,
                                    const std::vector<Box>& obstacles, double width, double height,
                                    double gap) {
    std::vector<Box> heads;
    for (const LabelRequest& l : labels)
        heads.push_back({l.headX - l.headRadius, l.headY - l.headRadius, l.headX + l.headRadius, l.headY + l.headRadius});
    std::vector<LabelPlace> out(labels.size());
    std::vector<bool> done(labels.size(), false);
    // What covers a box of label n: first the area it shares with the
    // labels placed, the heads and the obstacles; then the leader lines that
    // would cross a text (its own across the labels placed and the
    // obstacles, theirs across it), by their length. A place that covers
    // less wins; of two that cover alike, the one whose leaders cross less.
    struct Cover {
        double area = 0, crossing = 0;
        bool Clear() const { return area <= 0 && crossing <= 0; }
        bool Less(const Cover& o) const { return area < o.area || (area == o.area && crossing < o.crossing); }
    };
    auto cover = [&](size_t n, const Box& box) {
        const LabelRequest& l = labels[n];
        const bool leader = !IsAbove(box, l, gap);
        const Leader own = LeaderOf(box, l);
        Cover c;
        for (size_t m = 0; m < labels.size(); ++m) {
            if (m == n || !done[m]) continue;
            c.area += OverlapArea(box, out[m].box);
            if (out[m].moved) {
                const Leader theirs = LeaderOf(out[m].box, labels[m]);
                c.crossing += LengthInside(theirs.x0, theirs.y0, theirs.x1, theirs.y1, box);
            }
            if (leader) c.crossing += LengthInside(own.x0, own.y0, own.x1, own.y1, out[m].box);
        }
        for (size_t h = 0; h < heads.size(); ++h) {
            const LabelRequest& other = labels[h];
            if (h != n && std::fabs(other.headX - l.headX) + std::fabs(other.headY - l.headY) <= 1.0) continue;
            c.area += OverlapArea(box, heads[h]);
        }
        for (const Box& o : obstacles) {
            c.area += OverlapArea(box, o);
            if (leader) c.crossing += LengthInside(own.x0, own.y0, own.x1, own.y1, o);
        }
        return c;
    };
    // Label n's best place against those placed: the first clear one, else
    // the one that covers least.
    auto place = [&](size_t n, Cover& least) {
        const LabelRequest& l = labels[n];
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
        LabelPlace best;
        best.box = boxAt(l.headX, aboveY);
        least = cover(n, best.box);
        bool moved = false;
        for (size_t q = 0; q < places.size() && !least.Clear(); ++q) {
            const Box box = boxAt(places[q].x, places[q].y);
            const Cover c = cover(n, box);
            if (c.Less(least)) {
                least = c;
                best.box = box;
                moved = true;
            }
        }
        // Shifted inside the window, the place above is still above.
        best.moved = moved && !IsAbove(best.box, l, gap);
        best.crowded = least.area > 0;
        return best;
    };
    auto usable = [&](size_t n) {
        const LabelRequest& l = labels[n];
        return std::isfinite(l.headX) && std::isfinite(l.headY) && l.width >= 0 && l.height >= 0;
    };
    for (size_t n = 0; n < labels.size(); ++n) {
        if (!usable(n)) continue;
        Cover least;
        out[n] = place(n, least);
        done[n] = true;
    }
    // Labels placed early could not see the leaders of those after them: a
    // label that covers anything is placed again among all the others, and
    // keeps the new place where it covers less.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t n = 0; n < labels.size(); ++n) {
            if (!done[n]) continue;
            const Cover now = cover(n, out[n].box);
            if (now.Clear()) continue;
            Cover least;
            const LabelPlace again = place(n, least);
            if (least.Less(now)) out[n] = again;
        }
    return out;
}

}  // namespace sceneparts
