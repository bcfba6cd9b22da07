// Corner-point arrays (pillars and corner depths) of box grids, with or
// without a fault: unit-spaced vertical pillars at x = i, y = j and cells
// one unit thick, cell (i, j, k) from depth k to k + 1; the columns with
// i >= faultI lie `throwDepth` deeper (a throw across the row of pillars
// at i = faultI), or each column (i, j) lies shift(i, j) deeper.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "AUptr.h"

struct CornerPointArrays {
    AUptrArray<float> coord;
    long long coordCount = 0;
    AUptrArray<float> zcorn;
    long long zcornCount = 0;
};

// Index of corner (di, dj, dk) of cell (i, j, k) in the corner depths.
inline long long ZcornIndex(int nx, int ny, int i, int j, int k, int di, int dj, int dk) {
    return (2LL * i + di) + 2LL * nx * ((2LL * j + dj) + 2LL * ny * (2LL * k + dk));
}

inline CornerPointArrays BoxCornerPoint(int nx, int ny, int nz, const std::function<float(int, int)>& shift) {
    CornerPointArrays a;
    a.coordCount = 6LL * (nx + 1) * (ny + 1);
    a.zcornCount = 8LL * nx * ny * nz;
    a.coord = AUptrArray<float>(new float[a.coordCount]);
    a.zcorn = AUptrArray<float>(new float[a.zcornCount]);
    // Pillars reach well above and below the cells.
    float deepest = 0.0f;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) deepest = std::max(deepest, shift(i, j));
    const float above = -10.0f, below = nz + deepest + 10.0f;
    for (int j = 0, p = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i, ++p) {
            float* q = a.coord.get() + 6 * p;
            q[0] = q[3] = static_cast<float>(i);
            q[1] = q[4] = static_cast<float>(j);
            q[2] = above;
            q[5] = below;
        }
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const float down = shift(i, j);
            for (int k = 0; k < nz; ++k)
                for (int c = 0; c < 8; ++c) {
                    const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
                    a.zcorn[ZcornIndex(nx, ny, i, j, k, di, dj, dk)] = static_cast<float>(k + dk) + down;
                }
        }
    return a;
}

inline CornerPointArrays BoxCornerPoint(int nx, int ny, int nz, int faultI = -1, float throwDepth = 0.0f) {
    return BoxCornerPoint(nx, ny, nz,
                          [=](int i, int) { return faultI >= 0 && i >= faultI ? throwDepth : 0.0f; });
}
