// The map axes of a grid file (MAPAXES): grid x and y are taken along two
// axes of the map from an origin, so that a grid written in its own local
// frame stands where it lies on the map. The six numbers are a point on the
// map's picture of the grid's y axis (x1, y1), the origin (x0, y0) and a
// point on the picture of its x axis (x2, y2). A grid point (x, y) lies at
// origin + x * ex + y * ey on the map, ex and ey the unit vectors towards
// the two points (an axis may point the other way round, as a y axis
// growing southwards does). Depths are not changed.
#pragma once

#include <vector>

class ktMapAxes {
public:
    // The axes of MAPAXES; not usable (IsUsable() false) unless there are
    // six finite numbers with both axis points away from the origin.
    explicit ktMapAxes(const std::vector<float>& mapAxes);

    bool IsUsable() const { return m_usable; }
    void Apply(float& x, float& y) const;
    // Pillars as a grid file holds them: 6 floats each, x, y, z of the top
    // point then of the bottom point.
    void ApplyToPillars(float* coord, long long count) const;

private:
    bool m_usable = false;
    double m_origin[2] = {0, 0};
    double m_ex[2] = {1, 0};
    double m_ey[2] = {0, 1};
};
