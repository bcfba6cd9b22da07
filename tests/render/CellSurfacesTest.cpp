// Surfaces through cells: isosurfaces, isovolumes and vertical sections of
// box grids, shared-node and corner-point with a fault. The fields are
// linear in x, so each surface is known exactly: its corners and its area.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CellSurfaces.h"
#include "CornerPointFixture.h"
#include "ktGrid.h"
#include "../razu/RazuFixtures.h"

using namespace razu_test;

namespace {

std::vector<int> AllCells(int count) {
    std::vector<int> naturals;
    for (int n = 1; n <= count; ++n) naturals.push_back(n);
    return naturals;
}

// Unit cells: node (i, j, k) at x = i, y = j, depth k.
AUptr<ktGrid> BoxGrid(int nx, int ny, int nz) {
    const std::vector<int> gb = Records(AllCells(nx * ny * nz));
    std::vector<float> xyz;
    for (int k = 0; k <= nz; ++k)
        for (int j = 0; j <= ny; ++j)
            for (int i = 0; i <= nx; ++i) xyz.insert(xyz.end(), {float(i), float(j), float(k)});
    return ktGrid::Create("G", Dims(nx, ny, nz), RawFloats(xyz), static_cast<int>(xyz.size()), RawInts(gb),
                          static_cast<int>(gb.size()));
}

AUptr<ktGrid> FaultedGrid(int nx, int ny, int nz, int faultI, float throwDepth) {
    const CornerPointArrays a = BoxCornerPoint(nx, ny, nz, faultI, throwDepth);
    const std::vector<int> gb = Records(AllCells(nx * ny * nz));
    return ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn, a.zcornCount,
                                     RawInts(gb), static_cast<int>(gb.size()));
}

// The cell value is the x of the cell's centre (i + 0.5), so the node
// values inside the grid are their x.
std::vector<float> CentreX(const ktGrid& grid) {
    std::vector<float> v(grid.GetCells());
    for (int p = 0; p < grid.GetCells(); ++p) v[p] = grid.GetCellNaturalIIndex(grid.GetCellNaturalIndex(p)) + 0.5f;
    return v;
}

double Area(const cellsurface::Triangles& t, size_t n) {
    const float* a = &t.xyz[9 * n];
    const double u[3] = {a[3] - a[0], a[4] - a[1], a[5] - a[2]}, v[3] = {a[6] - a[0], a[7] - a[1], a[8] - a[2]};
    const double c[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    return 0.5 * std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
}

double TotalArea(const cellsurface::Triangles& t) {
    double sum = 0;
    for (size_t n = 0; n < t.Count(); ++n) sum += Area(t, n);
    return sum;
}

TEST(CellSurfaces, NodeValuesAreTheMeanOfTheCellsAroundThem) {
    AUptr<ktGrid> grid = BoxGrid(3, 2, 1);
    std::vector<float> cells = CentreX(*grid);
    cells[4] = std::nanf("");  // cell (1, 1, 0) has no value
    const std::vector<float> nodes = cellsurface::NodeValues(*grid, cells.data());
    ASSERT_EQ(nodes.size(), 4u * 3u * 2u);
    EXPECT_FLOAT_EQ(nodes[0], 0.5f);  // corner of cell 0 alone
    EXPECT_FLOAT_EQ(nodes[1], 1.0f);  // between x = 0.5 and 1.5
    EXPECT_FLOAT_EQ(nodes[1 + 4], 2.5f / 3);  // (1, 1): three cells with values, 0.5, 1.5 and 0.5
    EXPECT_FLOAT_EQ(nodes[2 + 4 * 2], 2.5f);  // (2, 2): only cell (2, 1) touches it
    EXPECT_TRUE(cellsurface::NodeValues(*grid, nullptr).empty());
}

// The level 2.25 lies between nodes: the surface is the plane x = 2.25
// through the whole grid, crossing cells, never on one of their faces.
TEST(CellSurfaces, IsosurfaceOfALinearFieldIsItsPlaneOnBothLayouts) {
    struct Case {
        const char* name;
        AUptr<ktGrid> grid;
        float level, x, zLow, zHigh;
    };
    const Case cases[] = {
        {"shared nodes", BoxGrid(5, 3, 2), 2.25f, 2.25f, 0.0f, 2.0f},
        // Columns i >= 2 lie 7 deeper: the surface in them is found at their depths.
        {"faulted corner-point", FaultedGrid(5, 3, 2, 2, 7.0f), 3.25f, 3.25f, 7.0f, 9.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> cells = CentreX(*c.grid);
        const auto surface = cellsurface::Isosurface(*c.grid, cellsurface::NodeValues(*c.grid, cells.data()),
                                                     nullptr, c.level);
        ASSERT_GT(surface.Count(), 0u);
        for (size_t n = 0; n < surface.Count(); ++n)
            for (int v = 0; v < 3; ++v) {
                const float* p = &surface.xyz[9 * n + 3 * v];
                ASSERT_NEAR(p[0], c.x, 1e-4) << "triangle " << n;
                ASSERT_GE(p[2], c.zLow - 1e-4);
                ASSERT_LE(p[2], c.zHigh + 1e-4);
            }
        // No hole and nothing twice: the plane's area across the grid.
        EXPECT_NEAR(TotalArea(surface), 3.0 * 2.0, 1e-3);
        for (float v : surface.value) EXPECT_EQ(v, c.level);
    }
    // A level beyond every value, or one cell flagged away from the plane.
    AUptr<ktGrid> grid = BoxGrid(5, 3, 2);
    const std::vector<float> nodes = cellsurface::NodeValues(*grid, CentreX(*grid).data());
    EXPECT_EQ(cellsurface::Isosurface(*grid, nodes, nullptr, 9.0f).Count(), 0u);
    std::vector<uint8_t> flags(grid->GetCells(), 0);
    flags[0] = 1;
    EXPECT_EQ(cellsurface::Isosurface(*grid, nodes, flags.data(), 2.25f).Count(), 0u);
}

// Between 1.25 and 3.75 the volume is the box 1.25 <= x <= 3.75 of the
// grid: two level planes (valued at their levels) and four outer face
// parts (valued at their cells).
TEST(CellSurfaces, IsovolumeIsClosedAroundThePartBetweenTheLevels) {
    AUptr<ktGrid> grid = BoxGrid(5, 3, 2);
    const std::vector<float> cells = CentreX(*grid);
    const std::vector<float> nodes = cellsurface::NodeValues(*grid, cells.data());
    for (const auto& levels : {std::make_pair(1.25f, 3.75f), std::make_pair(3.75f, 1.25f)}) {
        const auto volume = cellsurface::Isovolume(*grid, nodes, cells.data(), nullptr, levels.first, levels.second);
        double planes = 0, sides = 0;
        for (size_t n = 0; n < volume.Count(); ++n) {
            for (int v = 0; v < 3; ++v) {
                const float x = volume.xyz[9 * n + 3 * v];
                ASSERT_GE(x, 1.25f - 1e-4);
                ASSERT_LE(x, 3.75f + 1e-4);
            }
            const float value = volume.value[n];
            if (value == 1.25f || value == 3.75f)
                planes += Area(volume, n);
            else {
                sides += Area(volume, n);
                EXPECT_EQ(value, cells[volume.cell[n]]);
            }
        }
        EXPECT_NEAR(planes, 2 * 3.0 * 2.0, 1e-3);
        EXPECT_NEAR(sides, 2 * 2.5 * 2.0 + 2 * 2.5 * 3.0, 1e-3);
    }
}

// A polyline of two pieces inside the grid: the section is as long as the
// line and as high as the grid; each piece lies in the cell whose value it
// carries, and the section stops at the line's ends.
TEST(CellSurfaces, SectionCutsTheCellsAlongThePolyline) {
    struct Case {
        const char* name;
        AUptr<ktGrid> grid;
        double height;
    };
    const Case cases[] = {{"shared nodes", BoxGrid(4, 3, 2), 2.0},
                          {"faulted corner-point", FaultedGrid(4, 3, 2, 2, 0.5f), 2.0}};
    const std::vector<float> line = {0.5f, 0.5f, 3.5f, 2.5f, 3.5f, 0.25f};
    const double length = std::hypot(3.0, 2.0) + 2.25;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> cells = CentreX(*c.grid);
        const auto section = cellsurface::Section(*c.grid, cells.data(), nullptr, line);
        EXPECT_NEAR(TotalArea(section), length * c.height, 1e-3);
        for (size_t n = 0; n < section.Count(); ++n) {
            const float* p = &section.xyz[9 * n];
            const double cx = (p[0] + p[3] + p[6]) / 3, cy = (p[1] + p[4] + p[7]) / 3;
            const int natural = c.grid->GetCellNaturalIndex(section.cell[n]);
            EXPECT_NEAR(cx, c.grid->GetCellNaturalIIndex(natural) + 0.5, 0.5 + 1e-4);
            EXPECT_NEAR(cy, c.grid->GetCellNaturalJIndex(natural) + 0.5, 0.5 + 1e-4);
            EXPECT_EQ(section.value[n], cells[section.cell[n]]);
        }
    }
    AUptr<ktGrid> grid = BoxGrid(4, 3, 2);
    EXPECT_EQ(cellsurface::Section(*grid, nullptr, nullptr, {1.0f, 1.0f}).Count(), 0u);
    // Outside the grid's footprint.
    EXPECT_EQ(cellsurface::Section(*grid, nullptr, nullptr, {10.0f, 0.0f, 10.0f, 5.0f}).Count(), 0u);
}

}  // namespace
