/*
 * Turns the six MAPAXES numbers once into an origin and two unit vectors, then moves single points
 * or whole pillar arrays with them; unusable axes leave the coordinates as they are.
 */
#include "ktMapAxes.h"

#include <cmath>

ktMapAxes::ktMapAxes(const std::vector<float>& a) {
    if (a.size() != 6) return;
    for (float v : a)
        if (!std::isfinite(v)) return;
    m_origin[0] = a[2], m_origin[1] = a[3];
    const double yx = a[0] - m_origin[0], yy = a[1] - m_origin[1];
    const double xx = a[4] - m_origin[0], xy = a[5] - m_origin[1];
    const double ly = std::hypot(yx, yy), lx = std::hypot(xx, xy);
    if (!(lx > 0) || !(ly > 0)) return;
    m_ex[0] = xx / lx, m_ex[1] = xy / lx;
    m_ey[0] = yx / ly, m_ey[1] = yy / ly;
    m_usable = true;
}

void ktMapAxes::Apply(float& x, float& y) const {
    if (!m_usable) return;
    const double gx = x, gy = y;
    x = static_cast<float>(m_origin[0] + gx * m_ex[0] + gy * m_ey[0]);
    y = static_cast<float>(m_origin[1] + gx * m_ex[1] + gy * m_ey[1]);
}

void ktMapAxes::ApplyToPillars(float* coord, long long count) const {
    if (!m_usable || !coord) return;
    // Steps from point to point and passes over z; count is the number of floats, not of pillars.
    for (long long v = 0; v + 1 < count; v += 3) Apply(coord[v], coord[v + 1]);
}
