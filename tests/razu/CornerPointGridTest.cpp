// The corner-point layout of the grid: corners read from pillars and corner
// depths, the checks of the array sizes and the extents of what exists.
#include <cmath>
#include <algorithm>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include <thread>

#include "CornerPointFixture.h"
#include "RazuFixtures.h"
#include "ktCornerPointExtents.h"
#include "ktGrid.h"

using namespace razu_test;

namespace {

AUptr<ktGrid> CornerPointGrid(int nx, int ny, int nz, const CornerPointArrays& a, const std::vector<int>& naturals) {
    const std::vector<int> gb = Records(naturals);
    return ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn, a.zcornCount,
                                     RawInts(gb), static_cast<int>(gb.size()));
}

// The same cells given as ACTNUM (records in natural order).
AUptr<ktGrid> ActnumGrid(int nx, int ny, int nz, const CornerPointArrays& a, const std::vector<int>& naturals) {
    AUptrArray<int> actnum(new int[static_cast<size_t>(nx * ny * nz)]());
    for (int n : naturals) actnum[n - 1] = 1;
    return ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn, a.zcornCount,
                                     std::move(actnum));
}

std::vector<int> AllCells(int count) {
    std::vector<int> naturals;
    for (int n = 1; n <= count; ++n) naturals.push_back(n);
    return naturals;
}

// Every corner depth differs, so a corner read from the wrong place shows;
// the pillars lean, so x and y depend on the depth.
TEST(ktGridCornerPoint, CornersLieOnTheirPillarsAtTheirOwnDepths) {
    const int nx = 2, ny = 3, nz = 2;
    CornerPointArrays a = BoxCornerPoint(nx, ny, nz);
    for (int p = 0; p < (nx + 1) * (ny + 1); ++p) {
        float* q = a.coord.get() + 6 * p;
        q[0] = 100.0f * (p % (nx + 1)), q[1] = 100.0f * (p / (nx + 1)), q[2] = 0.0f;
        q[3] = q[0] + 50.0f, q[4] = q[1] - 20.0f, q[5] = 1000.0f;  // 0.05 across, -0.02 along per unit of depth
    }
    for (long long z = 0; z < a.zcornCount; ++z) a.zcorn[z] = 10.0f + z;
    AUptr<ktGrid> grid = CornerPointGrid(nx, ny, nz, a, AllCells(nx * ny * nz));
    ASSERT_FALSE(grid.IsEmpty());
    EXPECT_TRUE(grid->IsCornerPoint());
    EXPECT_EQ(grid->GetPillars().get(), a.coord.get());
    EXPECT_EQ(grid->GetZcorn().get(), a.zcorn.get());
    EXPECT_EQ(grid->GetCoordsSize(), 6 * 12);

    for (int n = 0; n < nx * ny * nz; ++n) {
        const int i = n % nx, j = n / nx % ny, k = n / (nx * ny);
        float corners[8][3];
        grid->GetCellCorners(n, corners);
        for (int c = 0; c < 8; ++c) {
            const int di = c & 1, dj = (c >> 1) & 1, dk = c >> 2;
            const float z = 10.0f + ZcornIndex(nx, ny, i, j, k, di, dj, dk);
            SCOPED_TRACE(testing::Message() << "cell " << n << " corner " << c);
            EXPECT_EQ(corners[c][2], z);
            EXPECT_NEAR(corners[c][0], 100.0f * (i + di) + 0.05f * z, 1e-3);
            EXPECT_NEAR(corners[c][1], 100.0f * (j + dj) - 0.02f * z, 1e-3);
        }
    }

    // A pillar whose ends lie at one depth gives its top point's x and y.
    float* flat = a.coord.get();
    flat[5] = flat[2];
    float corners[8][3];
    grid->GetCellCorners(0, corners);
    EXPECT_EQ(corners[0][0], 0.0f);
    EXPECT_EQ(corners[0][1], 0.0f);
    EXPECT_TRUE(std::isfinite(corners[0][0] + corners[0][1]));
}

TEST(ktGridCornerPoint, SharedNodeCornersAreTheGridNodes) {
    ktGrid grid = MakeGrid(3, 4, 5, {1});
    EXPECT_FALSE(grid.IsCornerPoint());
    EXPECT_TRUE(grid.GetZcorn().IsEmpty());
    float corners[8][3];
    grid.GetCellCorners(grid.GetCellNaturalIndex(2, 3, 4), corners);
    for (int c = 0; c < 8; ++c) {
        EXPECT_EQ(corners[c][0], 10.0f * (2 + (c & 1)));
        EXPECT_EQ(corners[c][1], 20.0f * (3 + ((c >> 1) & 1)));
        EXPECT_EQ(corners[c][2], -5.0f * (4 + (c >> 2)));
    }
}

TEST(ktGridCornerPoint, ArraysThatDoNotDescribeTheGridAreRefused) {
    const CornerPointArrays a = BoxCornerPoint(3, 2, 2);
    const std::vector<int> gb = Records({1, 2});
    struct Case {
        const char* what;
        AUptrArray<int> dims;
        AUptrArray<float> coord;
        long long coordCount;
        AUptrArray<float> zcorn;
        long long zcornCount;
        int gbdescSize;
    } cases[] = {
        {"one pillar value short", Dims(3, 2, 2), a.coord, a.coordCount - 1, a.zcorn, a.zcornCount, 18},
        {"pillar values beyond the grid", Dims(3, 2, 2), a.coord, a.coordCount + 6, a.zcorn, a.zcornCount, 18},
        {"one corner depth short", Dims(3, 2, 2), a.coord, a.coordCount, a.zcorn, a.zcornCount - 1, 18},
        {"corner depths of another grid", Dims(3, 2, 1), a.coord, a.coordCount, a.zcorn, a.zcornCount, 18},
        {"no pillars", Dims(3, 2, 2), AUptrArray<float>(), a.coordCount, a.zcorn, a.zcornCount, 18},
        {"no corner depths", Dims(3, 2, 2), a.coord, a.coordCount, AUptrArray<float>(), a.zcornCount, 18},
        {"negative count", Dims(3, 2, 2), a.coord, -a.coordCount, a.zcorn, a.zcornCount, 18},
        {"zero dimension", Dims(3, 0, 2), a.coord, a.coordCount, a.zcorn, a.zcornCount, 18},
        {"no dims", AUptrArray<int>(), a.coord, a.coordCount, a.zcorn, a.zcornCount, 18},
        {"cell count beyond int", Dims(65536, 65536, 1), a.coord, a.coordCount, a.zcorn, a.zcornCount, 18},
        {"GBDESC not whole records", Dims(3, 2, 2), a.coord, a.coordCount, a.zcorn, a.zcornCount, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(ktGrid::CreateCornerPoint("CP", c.dims, c.coord, c.coordCount, c.zcorn, c.zcornCount,
                                              RawInts(gb), c.gbdescSize)
                        .IsEmpty());
    }
    // A natural index outside the grid or held twice.
    EXPECT_TRUE(CornerPointGrid(3, 2, 2, a, {13}).IsEmpty());
    EXPECT_TRUE(CornerPointGrid(3, 2, 2, a, {4, 4}).IsEmpty());
    EXPECT_FALSE(CornerPointGrid(3, 2, 2, a, {12, 1}).IsEmpty());
}

// The pillars reach from -10 to 12 and the inactive cell (2, 1, 1) lies at
// made-up depths: neither widens the extents, nor does a NaN or an infinite
// depth.
TEST(ktGridCornerPoint, ExtentsAreThoseOfTheActiveCellsCorners) {
    for (auto CornerPointGrid : {&::CornerPointGrid, &ActnumGrid}) {
        SCOPED_TRACE(CornerPointGrid == &ActnumGrid ? "from ACTNUM" : "from GBDESC");
        const int nx = 3, ny = 2, nz = 2;
        CornerPointArrays a = BoxCornerPoint(nx, ny, nz, 2, 0.5f);
        for (int c = 0; c < 8; ++c) a.zcorn[ZcornIndex(nx, ny, 2, 1, 1, c & 1, (c >> 1) & 1, c >> 2)] = 9999.0f;
        a.zcorn[ZcornIndex(nx, ny, 0, 0, 0, 0, 0, 0)] = std::numeric_limits<float>::quiet_NaN();
        a.zcorn[ZcornIndex(nx, ny, 0, 0, 0, 1, 0, 1)] = std::numeric_limits<float>::infinity();
        std::vector<int> naturals = AllCells(nx * ny * nz);
        naturals.pop_back();  // (2, 1, 1)
        AUptr<ktGrid> grid = CornerPointGrid(nx, ny, nz, a, naturals);
        ASSERT_FALSE(grid.IsEmpty());
        float box[2][3];
        grid->GetCoordsMinMax(box);
        const float expected[2][3] = {{0, 0, 0}, {3, 2, 2.5f}};
        for (int m = 0; m < 2; ++m)
            for (int d = 0; d < 3; ++d) EXPECT_EQ(box[m][d], expected[m][d]) << m << "," << d;

        // The (i, j, k) extents and the table work as on the other layout.
        int natural[2][3];
        grid->GetCellNaturalIndexMinMax(natural);
        EXPECT_EQ(natural[1][0], 2);
        EXPECT_EQ(grid->CellNaturalIndex2GBDESCIndex(11), -1);

        // Only the throw's columns active: x from 2 to 3, depths 0.5 .. 2.5.
        AUptr<ktGrid> right = CornerPointGrid(nx, ny, nz, a, {3, 6, 9});
        ASSERT_FALSE(right.IsEmpty());
        right->GetCoordsMinMax(box);
        EXPECT_EQ(box[0][0], 2.0f);
        EXPECT_EQ(box[1][0], 3.0f);
        EXPECT_EQ(box[0][2], 0.5f);
        EXPECT_EQ(box[1][2], 2.5f);

        // No active cell: nothing exists, the extents are 0.
        AUptr<ktGrid> none = CornerPointGrid(nx, ny, nz, a, {});
        ASSERT_FALSE(none.IsEmpty());
        none->GetCoordsMinMax(box);
        for (auto& row : box)
            for (float v : row) EXPECT_EQ(v, 0.0f);
    }
}

// A grid made from ACTNUM holds only the natural indices of its cells; its
// GBDESC records, computed entry by entry or made whole on demand, are the
// own format's: neighbours at -I, +I, -J, +J, -K, +K, own position, 0,
// natural index, all 1-based, 0 for none.
TEST(ktGridCornerPoint, AGridFromActnumGivesTheOwnFormatsRecords) {
    const int nx = 3, ny = 2, nz = 2;
    const CornerPointArrays a = BoxCornerPoint(nx, ny, nz);
    std::vector<int> flags(12, 1);
    flags[1] = flags[10] = 0;
    AUptrArray<int> actnum(new int[12]);
    std::copy(flags.begin(), flags.end(), actnum.get());
    AUptrArray<int> held = actnum;  // shared: the grid must leave it as it is
    AUptr<ktGrid> grid =
        ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn, a.zcornCount, actnum);
    ASSERT_FALSE(grid.IsEmpty());
    EXPECT_EQ(std::vector<int>(held.get(), held.get() + 12), flags);
    EXPECT_EQ(grid->GetCells(), 10);
    EXPECT_EQ(grid->GetGBDESCSize(), 90);
    EXPECT_EQ(grid->CellNaturalIndex2GBDESCIndex(1), -1);
    EXPECT_EQ(grid->CellNaturalIndex2GBDESCIndex(11), 9);
    EXPECT_EQ(grid->GetCellNaturalIndex(6), 7);

    const std::vector<std::pair<int, std::vector<int>>> expected = {
        {0, {0, 0, 0, 3, 0, 6, 1, 0, 1}},  // (0,0,0): +I inactive, +J natural 3, +K natural 6
        {3, {3, 5, 0, 0, 0, 0, 4, 0, 5}},  // (1,1,0): -J and +K inactive
        {6, {6, 8, 0, 0, 0, 0, 7, 0, 8}},  // (1,0,1): -K inactive, +J inactive
    };
    for (const auto& [position, record] : expected)
        for (int e = 0; e < 9; ++e) EXPECT_EQ(grid->GetConnectList(position, e), record[e] - 1) << position << "," << e;
    AUptrArray<int> records = grid->GetGBDESC();
    ASSERT_TRUE(records);
    EXPECT_EQ(grid->GetGBDESC().get(), records.get());  // made once
    for (const auto& [position, record] : expected)
        EXPECT_EQ(std::vector<int>(records.get() + 9 * position, records.get() + 9 * position + 9), record);
    int differ = 0;
    for (int p = 0; p < grid->GetCells(); ++p)
        for (int e = 0; e < 9; ++e) differ += grid->GetConnectList(p, e) != records[9 * p + e] - 1;
    EXPECT_EQ(differ, 0);

    // The same records given as a GBDESC list make the same grid.
    std::vector<int> copied(records.get(), records.get() + 90);
    AUptr<ktGrid> twin = ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn,
                                                   a.zcornCount, RawInts(copied), 90);
    ASSERT_FALSE(twin.IsEmpty());
    for (int n = 0; n < 12; ++n) EXPECT_EQ(twin->CellNaturalIndex2GBDESCIndex(n), grid->CellNaturalIndex2GBDESCIndex(n));
    float box[2][3], twinBox[2][3];
    grid->GetCoordsMinMax(box);
    twin->GetCoordsMinMax(twinBox);
    EXPECT_EQ(std::vector<float>(&box[0][0], &box[0][0] + 6), std::vector<float>(&twinBox[0][0], &twinBox[0][0] + 6));

    // Given the only handle, the grid keeps its table in ACTNUM's storage;
    // without ACTNUM every cell is active.
    AUptrArray<int> sole(new int[12]);
    std::copy(flags.begin(), flags.end(), sole.get());
    const int* storage = sole.get();
    AUptr<ktGrid> reused = ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn,
                                                     a.zcornCount, std::move(sole));
    ASSERT_FALSE(reused.IsEmpty());
    EXPECT_EQ(reused->GetCellNaturalIndex2GBDESCIndexArray().get(), storage);
    EXPECT_EQ(reused->CellNaturalIndex2GBDESCIndex(11), 9);
    AUptr<ktGrid> all = ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn,
                                                  a.zcornCount, AUptrArray<int>());
    ASSERT_FALSE(all.IsEmpty());
    EXPECT_EQ(all->GetCells(), 12);
    EXPECT_EQ(all->GetConnectList(11, 0), 10);
    EXPECT_EQ(all->GetConnectList(11, 1), -1);
}

TEST(ktGridCornerPoint, CopiesShareTheArrays) {
    const CornerPointArrays a = BoxCornerPoint(2, 2, 1);
    long zcornUse = a.zcorn.use_count();
    {
        AUptr<ktGrid> grid = CornerPointGrid(2, 2, 1, a, {1, 2, 3, 4});
        ASSERT_FALSE(grid.IsEmpty());
        ktGrid copy(*grid);
        EXPECT_TRUE(copy.IsCornerPoint());
        EXPECT_EQ(copy.GetZcorn().get(), a.zcorn.get());
        EXPECT_EQ(copy.GetZcornCount(), 32);
        EXPECT_EQ(copy.GetPillarsCount(), 54);
        EXPECT_GT(a.zcorn.use_count(), zcornUse);
    }
    EXPECT_EQ(a.zcorn.use_count(), zcornUse);
}

}  // namespace

// The extents gathered piece by piece while the depths are read are those
// the grid finds in its own pass: inactive cells at made-up depths and a
// depth that is not finite are passed over, pieces that cut rows and layers
// anywhere give the same, and pieces out of order are not used.
TEST(ktGridCornerPoint, ExtentsGatheredInPiecesAreTheGridsOwn) {
    const int nx = 3, ny = 2, nz = 3;
    CornerPointArrays a = BoxCornerPoint(nx, ny, nz);
    for (int p = 0; p < (nx + 1) * (ny + 1); ++p) {
        float* q = a.coord.get() + 6 * p;
        q[3] = q[0] + 0.5f * (p % 3), q[4] = q[1] - 0.25f * (p % 2), q[5] = q[2] + 10.0f;  // leaning pillars
    }
    for (long long z = 0; z < a.zcornCount; ++z) a.zcorn[z] = 1.0f + 0.01f * float(z * 37 % 101);
    std::vector<int> actnum(nx * ny * nz, 1);
    actnum[0] = actnum[nx * ny * nz - 1] = 0;
    for (int d = 0; d < 8; ++d) {
        a.zcorn[ZcornIndex(nx, ny, 0, 0, 0, d & 1, d >> 1 & 1, d >> 2)] = -5000.0f;  // inactive, far above
        a.zcorn[ZcornIndex(nx, ny, nx - 1, ny - 1, nz - 1, d & 1, d >> 1 & 1, d >> 2)] = 9000.0f;
    }
    a.zcorn[ZcornIndex(nx, ny, 1, 1, 1, 0, 1, 1)] = std::numeric_limits<float>::quiet_NaN();
    const int dims[3] = {nx, ny, nz};
    auto gridWith = [&](const ktCornerPointExtents* extents) {
        AUptrArray<int> flags(new int[actnum.size()]);
        std::copy(actnum.begin(), actnum.end(), flags.get());
        return ktGrid::CreateCornerPoint("CP", Dims(nx, ny, nz), a.coord, a.coordCount, a.zcorn, a.zcornCount,
                                         std::move(flags), extents);
    };
    float own[2][3];
    AUptr<ktGrid> plain = gridWith(nullptr);
    ASSERT_TRUE(plain);
    plain->GetCoordsMinMax(own);
    EXPECT_GT(own[0][2], 0.5f);   // the inactive cells' depths are not extents
    EXPECT_LT(own[1][2], 2.5f);

    for (const std::vector<long long>& pieces :
         {std::vector<long long>{a.zcornCount}, {1, 7, 13, 5}, {6, 6, 12, 24, 1}, {95, 1}}) {
        ktCornerPointExtents extents(dims, actnum.data(), false);
        for (long long at = 0, p = 0; at < a.zcornCount; ++p) {
            const long long n = std::min(pieces[p % pieces.size()], a.zcornCount - at);
            extents.Add(a.zcorn.get() + at, at, n);
            at += n;
        }
        ASSERT_TRUE(extents.IsCompleteFor(dims));
        float gathered[2][3] = {{0, 0, 0}, {0, 0, 0}};
        extents.Finish(a.coord.get(), gathered);
        AUptr<ktGrid> grid = gridWith(&extents);
        ASSERT_TRUE(grid);
        float used[2][3];
        grid->GetCoordsMinMax(used);
        for (int m = 0; m < 2; ++m)
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(gathered[m][c], own[m][c]) << pieces.size() << " pieces, " << m << " " << c;
                EXPECT_EQ(used[m][c], own[m][c]);
            }
    }

    // Ranges added by several threads at once, as a reader's threads do:
    // the same extents; a gap or a depth added twice leaves them incomplete.
    const long long third = a.zcornCount / 3;
    const std::vector<std::vector<std::pair<long long, long long>>> rangeSets = {
        {{0, third}, {third, 2 * third}, {2 * third, a.zcornCount}},
        {{2 * third, a.zcornCount}, {0, 2 * third}},
        {{0, third}, {third + 1, a.zcornCount}},
        {{0, third + 1}, {third, a.zcornCount}}};
    for (size_t set = 0; set < rangeSets.size(); ++set) {
        ktCornerPointExtents extents(dims, actnum.data(), false);
        std::vector<std::thread> threads;
        for (const auto& range : rangeSets[set])
            threads.emplace_back([&, range] {
                for (long long at = range.first; at < range.second; at += 5)
                    extents.Add(a.zcorn.get() + at, at, std::min(5LL, range.second - at));
            });
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(extents.IsCompleteFor(dims), set < 2) << set;
        if (set >= 2) continue;
        float gathered[2][3] = {{0, 0, 0}, {0, 0, 0}};
        extents.Finish(a.coord.get(), gathered);
        for (int m = 0; m < 2; ++m)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(gathered[m][c], own[m][c]) << set << " " << m << " " << c;
    }

    ktCornerPointExtents skipped(dims, actnum.data(), false);
    skipped.Add(a.zcorn.get(), 0, 10);
    skipped.Add(a.zcorn.get() + 20, 20, a.zcornCount - 20);
    EXPECT_FALSE(skipped.IsCompleteFor(dims));
    const int other[3] = {nx, nz, ny};
    ktCornerPointExtents whole(dims, actnum.data(), false);
    whole.Add(a.zcorn.get(), 0, a.zcornCount);
    EXPECT_FALSE(whole.IsCompleteFor(other));
}
