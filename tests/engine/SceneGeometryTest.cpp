// The visible faces of cell sets on both coordinate layouts: outer faces,
// fault faces, inactive and collapsed cells, vertex sharing, orientation.
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "CornerPointFixture.h"
#include "ModelFixture.h"
#include "SceneGeometry.h"
#include "TestHost.h"
#include "ModelGroupObj.h"

namespace {

using FaceKey = std::pair<uint32_t, int>;  // cell position, direction
using Quad = std::array<float, 12>;

std::map<FaceKey, Quad> FacesByCell(const scene::VisibleFaces& faces) {
    std::map<FaceKey, Quad> out;
    for (size_t f = 0; f < faces.FaceCount(); ++f) {
        Quad q;
        for (int c = 0; c < 4; ++c)
            for (int a = 0; a < 3; ++a) q[3 * c + a] = faces.positions[3 * faces.quads[4 * f + c] + a];
        out[{faces.cells[f], faces.directions[f]}] = q;
    }
    return out;
}

BoxModelOptions Box(int nx, int ny, int nz, bool cornerPoint = false) {
    BoxModelOptions o;
    o.nx = nx, o.ny = ny, o.nz = nz;
    o.cornerPoint = cornerPoint;
    return o;
}

AUptr<ktGrid> BoxGrid(BoxModelOptions o) {
    ktModelManager store;
    return AddBoxModel(store, "M", o)->GetGrid();
}

std::vector<uint8_t> AllFlags(const ktGrid& grid) { return std::vector<uint8_t>(grid.GetCells(), 1); }

// Outer faces of a whole box: 2 (NX NY + NX NZ + NY NZ).
int OuterFaces(int nx, int ny, int nz) { return 2 * (nx * ny + nx * nz + ny * nz); }

// Every face's normal, (v2 - v0) x (v3 - v1) turned by the orientation,
// points from its cell's centre towards the face.
void ExpectOutwardNormals(const ktGrid& grid, const scene::VisibleFaces& faces) {
    for (size_t f = 0; f < faces.FaceCount(); ++f) {
        double v[4][3], centre[3] = {0, 0, 0}, cell[3] = {0, 0, 0};
        for (int c = 0; c < 4; ++c)
            for (int a = 0; a < 3; ++a) {
                v[c][a] = faces.positions[3 * faces.quads[4 * f + c] + a];
                centre[a] += 0.25 * v[c][a];
            }
        float corners[8][3];
        grid.GetCellCorners(grid.GetCellNaturalIndex(faces.cells[f]), corners);
        for (const auto& p : corners)
            for (int a = 0; a < 3; ++a) cell[a] += 0.125 * p[a];
        double d0[3], d1[3];
        for (int a = 0; a < 3; ++a) d0[a] = v[2][a] - v[0][a], d1[a] = v[3][a] - v[1][a];
        const double normal[3] = {d0[1] * d1[2] - d0[2] * d1[1], d0[2] * d1[0] - d0[0] * d1[2],
                                  d0[0] * d1[1] - d0[1] * d1[0]};
        double out = 0;
        for (int a = 0; a < 3; ++a) out += normal[a] * (centre[a] - cell[a]);
        EXPECT_GT(out * faces.orientation, 0) << "face " << f << " of cell " << faces.cells[f];
    }
}

TEST(SceneGeometry, WholeBoxGivesItsOuterFacesOnBothLayouts) {
    AUptr<ktGrid> shared = BoxGrid(Box(4, 3, 2));
    BoxModelOptions cp = Box(4, 3, 2);
    cp.cornerPoint = true;
    AUptr<ktGrid> corner = BoxGrid(cp);
    ASSERT_TRUE(corner->IsCornerPoint());

    const scene::VisibleFaces a = scene::ExtractFaces(*shared, AllFlags(*shared));
    const scene::VisibleFaces b = scene::ExtractFaces(*corner, AllFlags(*corner));
    EXPECT_EQ(a.FaceCount(), size_t(OuterFaces(4, 3, 2)));
    // Shared nodes are shared vertices: the 5 x 4 x 3 nodes but the 3 x 2 x 1 inside.
    EXPECT_EQ(a.VertexCount(), size_t(60 - 6));
    EXPECT_EQ(a.quads.size(), 4 * a.FaceCount());
    EXPECT_EQ(a.directions.size(), a.FaceCount());
    // The same faces at the same places, whichever layout holds them.
    EXPECT_EQ(FacesByCell(a), FacesByCell(b));
    EXPECT_EQ(a.orientation, 1);
    ExpectOutwardNormals(*shared, a);
    ExpectOutwardNormals(*corner, b);

    // Each face looks out of the box on the side its direction says.
    for (size_t f = 0; f < a.FaceCount(); ++f) {
        const int n = shared->GetCellNaturalIndex(a.cells[f]);
        const int ijk[3] = {n % 4, n / 4 % 3, n / 12}, dims[3] = {4, 3, 2};
        const int axis = a.directions[f] / 2;
        EXPECT_EQ(ijk[axis], a.directions[f] % 2 ? dims[axis] - 1 : 0) << "face " << f;
    }

    // Triangles: two per face, from its quad.
    const std::vector<uint32_t> t = a.Triangles();
    ASSERT_EQ(t.size(), 6 * a.FaceCount());
    EXPECT_EQ((std::vector<uint32_t>(t.begin(), t.begin() + 6)),
              (std::vector<uint32_t>{a.quads[0], a.quads[1], a.quads[2], a.quads[0], a.quads[2], a.quads[3]}));
}

// Throws across the pillars at i = 2 of a 4 x 3 x 2 box: a face at the
// fault is drawn where the cells beside it across the fault leave it
// uncovered, whatever their k, and at the depths of its own cell.
TEST(SceneGeometry, FaultFacesAreDrawnWhereTheOtherSideLeavesThemUncovered) {
    struct Case {
        const char* what;
        float throwDepth;
        bool hideRightTop;  // the cells (2, j, 0) not flagged
        int shownLeftK, shownRightK;  // k of the faces drawn on each side (-1 none, 2 both)
    } cases[] = {
        // Left 0..1, 1..2; right 0.5..1.5, 1.5..2.5: the upper left and the
        // lower right face stick out, the others lie against the other side.
        {"half a cell", 0.5f, false, 0, 1},
        {"one whole cell", 1.0f, false, 0, 1},
        // Without (2, j, 0) the lower left face faces a hole too.
        {"half a cell, right top hidden", 0.5f, true, 2, 1},
        {"no throw", 0.0f, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxModelOptions o = Box(4, 3, 2, true);
        o.faultI = 2;
        o.throwDepth = c.throwDepth;
        AUptr<ktGrid> grid = BoxGrid(o);
        std::vector<uint8_t> flags = AllFlags(*grid);
        if (c.hideRightTop)
            for (int j = 0; j < 3; ++j) flags[2 + 4 * j] = 0;
        const scene::VisibleFaces faces = scene::ExtractFaces(*grid, flags);
        ExpectOutwardNormals(*grid, faces);
        const std::map<FaceKey, Quad> byCell = FacesByCell(faces);
        for (int k = 0; k < 2; ++k)
            for (int j = 0; j < 3; ++j) {
                SCOPED_TRACE(testing::Message() << "j " << j << " k " << k);
                const uint32_t left = 1 + 4 * j + 12 * k, right = 2 + 4 * j + 12 * k;
                const bool leftShown = c.shownLeftK == k || c.shownLeftK == 2;
                const bool rightShown = (c.shownRightK == k || c.shownRightK == 2) && !(c.hideRightTop && k == 0);
                EXPECT_EQ(byCell.count({left, scene::PlusI}), leftShown ? 1u : 0u);
                EXPECT_EQ(byCell.count({right, scene::MinusI}), rightShown ? 1u : 0u);
                if (leftShown) {
                    const Quad& q = byCell.at({left, scene::PlusI});
                    for (int v = 0; v < 4; ++v) {
                        EXPECT_EQ(q[3 * v], 2.0f);
                        EXPECT_TRUE(q[3 * v + 2] == k || q[3 * v + 2] == k + 1);
                    }
                }
                if (rightShown) {
                    const Quad& q = byCell.at({right, scene::MinusI});
                    for (int v = 0; v < 4; ++v)
                        EXPECT_TRUE(q[3 * v + 2] == k + c.throwDepth || q[3 * v + 2] == k + 1 + c.throwDepth);
                }
                // Never a face inside either block.
                EXPECT_FALSE(byCell.count({left, scene::MinusI}));
                EXPECT_FALSE(byCell.count({right, scene::PlusI}));
            }
    }

    // Only the left block flagged: it simply ends at the fault.
    BoxModelOptions o = Box(4, 3, 2, true);
    o.faultI = 2;
    o.throwDepth = 0.5f;
    AUptr<ktGrid> grid = BoxGrid(o);
    std::vector<uint8_t> left(grid->GetCells(), 0);
    for (int p = 0; p < grid->GetCells(); ++p) left[p] = grid->GetCellNaturalIndex(p) % 4 < 2;
    EXPECT_EQ(scene::ExtractFaces(*grid, left).FaceCount(), size_t(OuterFaces(2, 3, 2)));
    // Too few flags: nothing.
    EXPECT_EQ(scene::ExtractFaces(*grid, std::vector<uint8_t>(5, 1)).FaceCount(), 0u);
}

TEST(SceneGeometry, InactiveCellsMakeNoFacesAndTheirNeighboursShowTowardsThem) {
    for (bool cornerPoint : {false, true}) {
        SCOPED_TRACE(cornerPoint ? "corner-point" : "shared nodes");
        BoxModelOptions o = Box(3, 3, 3);
        o.cornerPoint = cornerPoint;
        o.inactiveNatural = {13};  // the middle cell
        AUptr<ktGrid> grid = BoxGrid(o);
        const scene::VisibleFaces faces = scene::ExtractFaces(*grid, AllFlags(*grid));
        EXPECT_EQ(faces.FaceCount(), size_t(OuterFaces(3, 3, 3) + 6));
        for (uint32_t cell : faces.cells) EXPECT_NE(grid->GetCellNaturalIndex(cell), 13);
        ExpectOutwardNormals(*grid, faces);
    }
}

// Layer k = 1 of a 2 x 1 x 3 grid has no thickness: it makes no faces, and
// the layers above and below it meet without faces between them.
TEST(SceneGeometry, CollapsedCellsMakeNoFacesAndLetTheLayersMeet) {
    const int nx = 2, ny = 1, nz = 3;
    CornerPointArrays a = BoxCornerPoint(nx, ny, nz);
    for (int k = 0; k < nz; ++k)
        for (int i = 0; i < nx; ++i)
            for (int c = 0; c < 8; ++c) {
                const int dk = c >> 2;
                a.zcorn[ZcornIndex(nx, ny, i, 0, k, c & 1, (c >> 1) & 1, dk)] =
                    k == 0 ? float(dk) : k == 1 ? 1.0f : float(1 + dk);
            }
    std::vector<int> gb;
    for (int n = 1; n <= nx * ny * nz; ++n) {
        gb.insert(gb.end(), 8, 0);
        gb.push_back(n);
    }
    AUptrArray<char> raw(new char[gb.size() * 4]);
    std::copy(gb.begin(), gb.end(), raw.as<int>());
    AUptr<ktGrid> grid = ktGrid::CreateCornerPoint("P", AUptrArray<int>(new int[3]{nx, ny, nz}), a.coord,
                                                   a.coordCount, a.zcorn, a.zcornCount, raw, int(gb.size()));
    ASSERT_FALSE(grid.IsEmpty());
    const scene::VisibleFaces faces = scene::ExtractFaces(*grid, AllFlags(*grid));
    EXPECT_EQ(faces.FaceCount(), size_t(OuterFaces(2, 1, 2)));
    for (uint32_t cell : faces.cells) EXPECT_NE(grid->GetCellNaturalIndex(cell) / 2, 1);

    // A collapsed cell alone makes nothing.
    std::vector<uint8_t> middle(grid->GetCells(), 0);
    middle[2] = middle[3] = 1;
    EXPECT_EQ(scene::ExtractFaces(*grid, middle).FaceCount(), 0u);
}

// The same on the shared-node layout: the nodes of layer 2 lie on those of
// layer 1.
TEST(SceneGeometry, CollapsedCellsOfSharedNodesMakeNoFaces) {
    AUptr<ktGrid> grid = BoxGrid(Box(2, 1, 3));
    float* xyz = grid->GetCoords();
    const int layer = 3 * 2;
    for (int q = 0; q < layer; ++q) xyz[3 * (2 * layer + q) + 2] = 1.0f;
    for (int q = 0; q < layer; ++q) xyz[3 * (3 * layer + q) + 2] = 2.0f;
    const scene::VisibleFaces faces = scene::ExtractFaces(*grid, AllFlags(*grid));
    EXPECT_EQ(faces.FaceCount(), size_t(OuterFaces(2, 1, 2)));
    for (uint32_t cell : faces.cells) EXPECT_NE(grid->GetCellNaturalIndex(cell) / 2, 1);
    ExpectOutwardNormals(*grid, faces);
}

// Records need not follow the natural order: the faces are the same, cell
// by cell in the order of the records.
TEST(SceneGeometry, RecordsOutOfNaturalOrderGiveTheSameFacesInRecordOrder) {
    const int nx = 3, ny = 2, nz = 2, cells = nx * ny * nz;
    std::vector<int> gb;
    for (int n = cells; n >= 1; --n) {
        if (n == 5) continue;  // one inactive cell
        gb.insert(gb.end(), 8, 0);
        gb.push_back(n);
    }
    ktModelManager store;
    BoxModelOptions o = Box(nx, ny, nz);
    o.inactiveNatural = {4};
    AUptr<ktGrid> ordered = BoxGrid(o);
    AUptrArray<char> raw(new char[gb.size() * 4]);
    std::copy(gb.begin(), gb.end(), raw.as<int>());
    const int nodes = (nx + 1) * (ny + 1) * (nz + 1);
    AUptrArray<char> coords(new char[sizeof(float) * 3 * nodes]);
    std::copy(ordered->GetCoords(), ordered->GetCoords() + 3 * nodes, coords.as<float>());
    AUptr<ktGrid> reversed = ktGrid::Create("R", AUptrArray<int>(new int[3]{nx, ny, nz}), coords, 3 * nodes, raw,
                                            int(gb.size()));
    ASSERT_TRUE(reversed->IsValid());
    const scene::VisibleFaces a = scene::ExtractFaces(*ordered, AllFlags(*ordered));
    const scene::VisibleFaces b = scene::ExtractFaces(*reversed, AllFlags(*reversed));
    ASSERT_EQ(a.FaceCount(), b.FaceCount());
    std::map<std::pair<int, int>, Quad> byNaturalA, byNaturalB;
    for (const auto& [key, quad] : FacesByCell(a)) byNaturalA[{ordered->GetCellNaturalIndex(key.first), key.second}] = quad;
    for (const auto& [key, quad] : FacesByCell(b)) byNaturalB[{reversed->GetCellNaturalIndex(key.first), key.second}] = quad;
    EXPECT_EQ(byNaturalA, byNaturalB);
    for (size_t f = 1; f < b.FaceCount(); ++f) EXPECT_LE(b.cells[f - 1], b.cells[f]) << "face " << f;
}

// The box of a set of cells is that of their corners that are numbers, on
// either layout, whatever cells lie outside the set.
TEST(SceneGeometry, BoxOfFlaggedCellsIsThatOfTheirCorners) {
    auto byCorners = [](const ktGrid& grid, const std::vector<uint8_t>& flags, float box[2][3]) {
        bool any = false;
        for (int p = 0; p < grid.GetCells(); ++p) {
            if (!flags[p]) continue;
            float c[8][3];
            grid.GetCellCorners(grid.GetCellNaturalIndex(p), c);
            for (const auto& q : c) {
                if (!std::isfinite(q[0]) || !std::isfinite(q[1]) || !std::isfinite(q[2])) continue;
                for (int a = 0; a < 3; ++a) {
                    box[0][a] = any ? std::min(box[0][a], q[a]) : q[a];
                    box[1][a] = any ? std::max(box[1][a], q[a]) : q[a];
                }
                any = true;
            }
        }
        return any;
    };
    struct Case {
        const char* what;
        bool cornerPoint;
        bool notANumber;  // one corner of a flagged cell is not a number
    } cases[] = {{"shared nodes", false, false}, {"shared nodes, NaN", false, true},
                 {"corner-point", true, false}, {"corner-point, NaN", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BoxModelOptions o = Box(5, 4, 3, c.cornerPoint);
        o.inactiveNatural = {0, 7, 59};
        o.faultI = 3;
        o.throwDepth = 0.75f;
        AUptr<ktGrid> grid = BoxGrid(o);
        // Tilt the grid so that no two cells share an extreme by chance.
        if (c.cornerPoint) {
            float* pillars = grid->GetPillars().get();
            for (long long q = 0; q < grid->GetPillarsCount() / 6; ++q) pillars[6 * q + 3] += 0.1f * (q % 5);
        } else {
            float* xyz = grid->GetCoords();
            for (int q = 0; q < grid->GetCoordsSize() / 3; ++q) xyz[3 * q] += 0.01f * q;
        }
        if (c.notANumber) {
            if (c.cornerPoint) grid->GetZcorn()[ZcornIndex(5, 4, 4, 3, 2, 1, 1, 1)] = std::numeric_limits<float>::quiet_NaN();
            else grid->GetCoords()[3 * (6 * 5 * 4 - 1)] = std::numeric_limits<float>::quiet_NaN();
        }
        // All cells, then every third one, then a single one, then none.
        std::vector<std::vector<uint8_t>> sets = {AllFlags(*grid), std::vector<uint8_t>(grid->GetCells(), 0),
                                                  std::vector<uint8_t>(grid->GetCells(), 0),
                                                  std::vector<uint8_t>(grid->GetCells(), 0)};
        for (int p = 0; p < grid->GetCells(); p += 3) sets[1][p] = 1;
        sets[2][grid->GetCells() / 2] = 1;
        for (const auto& flags : sets) {
            float expected[2][3], box[2][3];
            const bool any = byCorners(*grid, flags, expected);
            ASSERT_EQ(scene::CellsBox(*grid, flags, box), any);
            if (!any) continue;
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(box[0][a], expected[0][a]) << "axis " << a;
                EXPECT_EQ(box[1][a], expected[1][a]) << "axis " << a;
            }
        }
    }
}

TEST(SceneGeometry, FacesWithCornersThatAreNotNumbersAreLeftOut) {
    for (bool cornerPoint : {true, false}) {
        SCOPED_TRACE(cornerPoint ? "corner-point" : "shared nodes");
        BoxModelOptions o = Box(2, 1, 1);
        o.cornerPoint = cornerPoint;
        AUptr<ktGrid> grid = BoxGrid(o);
        // Corner (0, 0, 0) of cell 0: its three faces -I, -J, -K go.
        if (cornerPoint)
            grid->GetZcorn()[0] = std::numeric_limits<float>::quiet_NaN();
        else
            grid->GetCoords()[0] = std::numeric_limits<float>::quiet_NaN();
        const scene::VisibleFaces faces = scene::ExtractFaces(*grid, AllFlags(*grid));
        EXPECT_EQ(faces.FaceCount(), size_t(OuterFaces(2, 1, 1) - 3));
        for (float v : faces.positions) EXPECT_TRUE(std::isfinite(v));
        // Shared nodes: every node but the one that is not a number.
        if (!cornerPoint) {
            EXPECT_EQ(faces.VertexCount(), size_t(3 * 2 * 2 - 1));
        }
    }
}

TEST(SceneGeometry, MirroredGridTurnsTheOrientation) {
    AUptr<ktGrid> grid = BoxGrid(Box(2, 2, 2));
    float* xyz = grid->GetCoords();
    for (int n = 0; n < grid->GetCoordsSize() / 3; ++n) xyz[3 * n] = -xyz[3 * n];
    const scene::VisibleFaces faces = scene::ExtractFaces(*grid, AllFlags(*grid));
    EXPECT_EQ(faces.orientation, -1);
    ExpectOutwardNormals(*grid, faces);
}

// A display's faces are those of the cells inside its IJK box.
TEST(SceneGeometry, DisplayFacesFollowTheIJKBox) {
    TestHost host;
    ktModelManager store;
    BoxModelOptions o = Box(4, 3, 2);
    o.cornerPoint = true;
    o.faultI = 2;
    o.throwDepth = 0.5f;
    AUptr<ktModel> model = AddBoxModel(store, "M1", o);
    IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
    ASSERT_TRUE(group->GetVisObject()->AddToViewer(host.Viewer()));
    auto* display = dynamic_cast<CModelGroupObj*>(group);
    ASSERT_NE(display, nullptr);
    // The outer faces and the two fault faces of each row j that stick out.
    EXPECT_EQ(scene::DisplayFaces(*display).FaceCount(), size_t(OuterFaces(4, 3, 2) + 6));

    IJKExtents box;
    box.iFrom = 2, box.iTo = 3, box.jTo = 2, box.kTo = 1;
    group->SetIJKExtents(box);
    group->EnableExtents(true);
    const scene::VisibleFaces faces = scene::DisplayFaces(*display);
    EXPECT_EQ(faces.FaceCount(), size_t(OuterFaces(2, 3, 2)));
    for (uint32_t cell : faces.cells) EXPECT_GE(model->GetGrid()->GetCellNaturalIndex(cell) % 4, 2);
}

}  // namespace
