/*
 * Exercises ktGrid from construction to lookup: 1-based cell records go in, and 0-based indices, a
 * reverse table, extents and a validity flag come out. Expected values are worked out by hand or
 * by a plain loop beside the grid. A refused grid remains an object that can be queried, so the
 * tests check its getters as well as IsValid, while Create returns an empty handle for the same
 * input. Grids share the arrays passed in, so one test changes a buffer after construction and
 * another compares pointers on ten million cells.
 */
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "RazuFixtures.h"
#include "ktGrid.h"

using namespace razu_test;

namespace {

TEST(ktGrid, IndexArithmeticOn3x4x5) {
    ktGrid grid = MakeGrid(3, 4, 5, {60, 1});
    EXPECT_TRUE(grid.IsValid());
    EXPECT_EQ(grid.GetTotalCells(), 60);
    EXPECT_EQ(grid.GetCellNaturalIndex(2, 3, 4), 59);
    EXPECT_EQ(grid.GetCellNaturalIIndex(59), 2);
    EXPECT_EQ(grid.GetCellNaturalJIndex(59), 3);
    EXPECT_EQ(grid.GetCellNaturalKIndex(59), 4);
    // Every cell splits back into the (i, j, k) it came from.
    for (int k = 0; k < 5; ++k)
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < 3; ++i) {
                int n = grid.GetCellNaturalIndex(i, j, k);
                ASSERT_EQ(n, i + 3 * j + 12 * k);
                ASSERT_EQ(grid.GetCellNaturalIIndex(n), i);
                ASSERT_EQ(grid.GetCellNaturalJIndex(n), j);
                ASSERT_EQ(grid.GetCellNaturalKIndex(n), k);
            }
}

TEST(ktGridDeathTest, NaturalIndexChecksEachDimensionInOrder) {
    // The threadsafe style runs the test binary again for each death check instead of only
    // forking, so other threads cannot disturb the child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ktGrid grid = MakeGrid(3, 4, 5, {1});
    EXPECT_DEATH(grid.GetCellNaturalIndex(3, 0, 0),
                 "ktGrid.h : Line [0-9]+ :: ASSERT\\(\\(iindex>=0\\) && \\(iindex<m_pnDims\\[0\\]\\)\\) Failured!");
    EXPECT_DEATH(grid.GetCellNaturalIndex(-1, 4, 5), "ASSERT\\(\\(iindex>=0\\)");
    EXPECT_DEATH(grid.GetCellNaturalIndex(0, 4, 0),
                 "ASSERT\\(\\(jindex>=0\\) && \\(jindex<m_pnDims\\[1\\]\\)\\) Failured!");
    EXPECT_DEATH(grid.GetCellNaturalIndex(0, 0, 5),
                 "ASSERT\\(\\(kindex>=0\\) && \\(kindex<m_pnDims\\[2\\]\\)\\) Failured!");
}

TEST(ktGrid, ActiveCellsAreWholeRecords) {
    std::vector<int> gb45 = Records({1, 2, 3, 4, 5});
    ASSERT_EQ(gb45.size(), 45u);
    std::vector<float> xyz = Lattice(3, 4, 5);
    // Both sizes count elements, not bytes: 45 integers make five records of nine.
    ktGrid five("G", Dims(3, 4, 5), RawFloats(xyz), static_cast<int>(xyz.size()), RawInts(gb45), 45);
    EXPECT_EQ(five.GetCells(), 5);
    EXPECT_TRUE(five.IsValid());

    // 44 integers: the array holds exactly 44, so a read of the missing 45th
    // is an ASan error.
    std::vector<int> gb44(gb45.begin(), gb45.end() - 1);
    // 44 / 9 leaves four whole records and eight stray integers. The grid is invalid, but the
    // whole records must still be counted and mapped; cell 4 belonged to the cut record, so it
    // maps to -1.
    ktGrid four("G", Dims(3, 4, 5), RawFloats(xyz), static_cast<int>(xyz.size()), RawInts(gb44), 44);
    EXPECT_EQ(four.GetCells(), 4);
    EXPECT_FALSE(four.IsValid());
    EXPECT_EQ(four.CellNaturalIndex2GBDESCIndex(3), 3);
    EXPECT_EQ(four.CellNaturalIndex2GBDESCIndex(4), -1);
}

TEST(ktGrid, NaturalToGBDESCMapping) {
    // Records hold 1-based indices, so 12, 60 and 5 become cells 11, 59 and 4. They are out of
    // order on purpose: a record's position must not be confused with the rank of its cell.
    ktGrid grid = MakeGrid(3, 4, 5, {12, 60, 5});
    ASSERT_TRUE(grid.IsValid());
    EXPECT_EQ(grid.GetCells(), 3);
    EXPECT_EQ(grid.GetCellNaturalIndex(0), 11);
    EXPECT_EQ(grid.GetCellNaturalIndex(1), 59);
    EXPECT_EQ(grid.GetCellNaturalIndex(2), 4);
    EXPECT_EQ(grid.CellNaturalIndex2GBDESCIndex(11), 0);
    EXPECT_EQ(grid.CellNaturalIndex2GBDESCIndex(59), 1);
    EXPECT_EQ(grid.CellNaturalIndex2GBDESCIndex(4), 2);
    // The table has one entry per cell of the grid, active or not, with -1 for cells without a
    // record. Each other entry must lead back to its own cell, and the count of three rules out
    // extra entries.
    AUptrArray<int> table = grid.GetCellNaturalIndex2GBDESCIndexArray();
    int mapped = 0;
    for (int n = 0; n < grid.GetTotalCells(); ++n) {
        if (table[n] == -1) continue;
        ++mapped;
        EXPECT_EQ(grid.GetCellNaturalIndex(table[n]), n);
    }
    EXPECT_EQ(mapped, 3);
    // Connection entries come back 0-based.
    EXPECT_EQ(grid.GetConnectList(0, 0), 0);
    // Records writes 100 * 2 + 7 + 1 = 208 at this place, which comes back as 207.
    EXPECT_EQ(grid.GetConnectList(2, 7), 207);
    // Entry 8 is the natural index itself, and it is lowered by one like the connections: 60
    // becomes 59.
    EXPECT_EQ(grid.GetConnectList(1, 8), 59);
}

TEST(ktGrid, Extents) {
    ktGrid grid = MakeGrid(3, 4, 5, {12, 60, 5});
    float coords[2][3];
    // Row 0 holds the minima and row 1 the maxima. The lattice has one more node than cells along
    // each axis, so x reaches 10 * 3 = 30 and y 20 * 4 = 80; z falls with k, so its minimum, -25,
    // is at the last layer.
    grid.GetCoordsMinMax(coords);
    EXPECT_FLOAT_EQ(coords[0][0], 0);
    EXPECT_FLOAT_EQ(coords[0][1], 0);
    EXPECT_FLOAT_EQ(coords[0][2], -25);
    EXPECT_FLOAT_EQ(coords[1][0], 30);
    EXPECT_FLOAT_EQ(coords[1][1], 80);
    EXPECT_FLOAT_EQ(coords[1][2], 0);
    // Cells 11 (2,3,0), 59 (2,3,4) and 4 (1,1,0).
    int natural[2][3];
    // Each axis is taken separately, so the corners of the box need not be cells of the set. The
    // minimum (1,1,0) happens to be cell 4 and the maximum (2,3,4) cell 59.
    grid.GetCellNaturalIndexMinMax(natural);
    EXPECT_EQ(natural[0][0], 1);
    EXPECT_EQ(natural[0][1], 1);
    EXPECT_EQ(natural[0][2], 0);
    EXPECT_EQ(natural[1][0], 2);
    EXPECT_EQ(natural[1][1], 3);
    EXPECT_EQ(natural[1][2], 4);

    // No active cells is valid input, unlike a broken record.
    ktGrid empty = MakeGrid(2, 2, 1, {});
    EXPECT_TRUE(empty.IsValid());
    EXPECT_EQ(empty.GetCells(), 0);
    // The array still holds the extents of the previous grid, so zeros show that the call writes
    // all six values even without cells.
    empty.GetCellNaturalIndexMinMax(natural);
    for (auto& row : natural)
        for (int v : row) EXPECT_EQ(v, 0);
}

// Random sets of active cells, sparse to dense, in shuffled GBDESC order:
// the table maps each cell to its record and the (i, j, k) extents are those
// of the cells, also where a row in the middle of the extents widens them
// along I.
TEST(ktGrid, NaturalIndexExtentsOfAnySetOfCells) {
    // A fixed seed repeats the same number sequence on each run, so a failing round named by the
    // trace can be reproduced.
    std::mt19937 random(20110727);
    const int dims[][3] = {{5, 4, 3}, {1, 1, 1}, {1, 6, 1}, {7, 1, 2}, {2, 3, 4}};
    for (const auto& d : dims) {
        const int total = d[0] * d[1] * d[2];
        for (int round = 0; round < 60; ++round) {
            // The chance of a cell being active cycles through 1/8 to 6/8, giving ten rounds of
            // each density per grid shape.
            const double density = (round % 6 + 1) / 8.0;
            std::vector<int> naturals;  // 1-based
            for (int n = 0; n < total; ++n)
                if (std::uniform_real_distribution<double>(0, 1)(random) < density) naturals.push_back(n + 1);
            // A sparse draw can pick nothing, above all on the 1 x 1 x 1 grid. One cell is then
            // forced in, because the starting values of lo and hi would not match the zeros an
            // empty grid reports.
            if (naturals.empty()) naturals.push_back(static_cast<int>(random() % total) + 1);
            std::shuffle(naturals.begin(), naturals.end(), random);

            int lo[3] = {INT_MAX, INT_MAX, INT_MAX}, hi[3] = {-1, -1, -1};
            for (int natural : naturals) {
                // Splits the index without using the grid's own methods, so the expectation stays
                // independent. With 5 x 4 x 3, n = 37 gives i = 37 % 5 = 2, j = 7 % 4 = 3 and k =
                // 37 / 20 = 1.
                const int n = natural - 1, ijk[3] = {n % d[0], n / d[0] % d[1], n / (d[0] * d[1])};
                for (int c = 0; c < 3; ++c) {
                    lo[c] = std::min(lo[c], ijk[c]);
                    hi[c] = std::max(hi[c], ijk[c]);
                }
            }
            ktGrid grid = MakeGrid(d[0], d[1], d[2], naturals);
            SCOPED_TRACE(testing::Message() << d[0] << "x" << d[1] << "x" << d[2] << " round " << round);
            ASSERT_TRUE(grid.IsValid());
            for (size_t p = 0; p < naturals.size(); ++p)
                ASSERT_EQ(grid.CellNaturalIndex2GBDESCIndex(naturals[p] - 1), static_cast<int>(p));
            int extents[2][3];
            grid.GetCellNaturalIndexMinMax(extents);
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(extents[0][c], lo[c]) << "minimum " << c;
                EXPECT_EQ(extents[1][c], hi[c]) << "maximum " << c;
            }
        }
    }
}

// Whatever the number of points and wherever the extreme values lie, every
// point counts; a NaN is passed over, except at the first point, where it
// stays the extent.
TEST(ktGrid, CoordinateExtentsSeeEveryPointAndPassOverNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A 1 x 1 x 1 grid has 8 nodes; a longer coordinate array is allowed.
    for (int points = 8; points <= 13; ++points) {
        // Moving the extreme point through each position for each length shows that no point is
        // skipped, including the ones at the end.
        for (int q = 0; q < points; ++q) {
            SCOPED_TRACE(testing::Message() << points << " points, extremes at " << q);
            std::vector<float> xyz;
            for (int p = 0; p < points; ++p) {
                xyz.push_back(0.5f * p);
                xyz.push_back(-0.25f * p);
                xyz.push_back(1.0f);
            }
            // Without point q, x rises from 0 and y falls from 0, so -7 is below each other x and
            // 9 above each other y. Point q therefore sets one extent of each, and the remaining
            // points set the other.
            xyz[q * 3] = -7.0f;
            xyz[q * 3 + 1] = 9.0f;
            xyz[q * 3 + 2] = nan;
            // If q is the last point, its own ramp values are overwritten and the one before it
            // takes over. With 8 points, q = 7 gives last = 6 and a largest x of 3.0, while q = 3
            // gives last = 7 and 3.5.
            const int last = q == points - 1 ? points - 2 : points - 1;  // the largest p besides q
            ktGrid grid("G", Dims(1, 1, 1), RawFloats(xyz), static_cast<int>(xyz.size()), RawInts(Records({1})), 9);
            ASSERT_TRUE(grid.IsValid());
            float extents[2][3];
            grid.GetCoordsMinMax(extents);
            EXPECT_EQ(extents[0][0], -7.0f);
            EXPECT_EQ(extents[1][0], 0.5f * last);
            EXPECT_EQ(extents[0][1], -0.25f * last);
            EXPECT_EQ(extents[1][1], 9.0f);
            // NaN never compares equal, even to itself, so this case needs isnan instead of
            // EXPECT_EQ.
            if (q == 0) {
                EXPECT_TRUE(std::isnan(extents[0][2]));
                EXPECT_TRUE(std::isnan(extents[1][2]));
            } else {
                EXPECT_EQ(extents[0][2], 1.0f);
                EXPECT_EQ(extents[1][2], 1.0f);
            }
        }
    }
}

TEST(ktGrid, BadInputIsRefusedWithoutStrayAccess) {
    const std::vector<float> xyz = Lattice(3, 4, 5);
    const int coordsSize = static_cast<int>(xyz.size());
    // Arrays and their stated sizes are kept apart so that a case can make them disagree. The
    // dimension case 65536 x 65536 has 2^32 cells, which does not fit a 32-bit int.
    struct Case {
        const char* what;
        AUptrArray<int> dims;
        std::vector<float> coords;
        int coordsSize;
        std::vector<int> gbdesc;
        int gbdescSize;  // -2: the vector's size
        // Needed because RawInts returns a one-byte buffer for an empty vector, not an empty
        // handle.
        bool emptyGbdesc;
    } cases[] = {
        {"natural index 0", Dims(3, 4, 5), xyz, coordsSize, Records({1, 0}), -2, false},
        {"natural index beyond the cells", Dims(3, 4, 5), xyz, coordsSize, Records({61}), -2, false},
        {"negative natural index", Dims(3, 4, 5), xyz, coordsSize, Records({-7}), -2, false},
        {"smallest integer as natural index", Dims(3, 4, 5), xyz, coordsSize, Records({INT_MIN}), -2, false},
        {"natural index held twice", Dims(3, 4, 5), xyz, coordsSize, Records({7, 7}), -2, false},
        {"GBDESC not whole records", Dims(3, 4, 5), xyz, coordsSize, std::vector<int>(10, 1), -2, false},
        {"negative GBDESC size", Dims(3, 4, 5), xyz, coordsSize, Records({1}), -9, false},
        {"GBDESC size without array", Dims(3, 4, 5), xyz, coordsSize, {}, 45, true},
        {"zero dimension", Dims(3, 0, 5), xyz, coordsSize, Records({1}), -2, false},
        {"negative dimension", Dims(-3, 4, 5), xyz, coordsSize, Records({1}), -2, false},
        {"cell count beyond int", Dims(65536, 65536, 1), xyz, coordsSize, Records({1}), -2, false},
        {"no dims", AUptrArray<int>(), xyz, coordsSize, Records({1}), -2, false},
        {"fewer coordinates than nodes", Dims(3, 4, 5), std::vector<float>(xyz.begin(), xyz.end() - 3),
         coordsSize - 3, Records({1}), -2, false},
        {"negative coordinate count", Dims(3, 4, 5), xyz, -1, Records({1}), -2, false},
        {"coordinate count without array", Dims(3, 4, 5), {}, coordsSize, Records({1}), -2, false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The value -2 is reserved as a marker and never reaches the grid. The negative size case
        // uses -9, a multiple of nine, so a test for whole records alone would not refuse it.
        int gbSize = c.gbdescSize == -2 ? static_cast<int>(c.gbdesc.size()) : c.gbdescSize;
        AUptrArray<char> gb = c.emptyGbdesc ? AUptrArray<char>() : RawInts(c.gbdesc);
        AUptrArray<char> coords = c.coords.empty() ? AUptrArray<char>() : RawFloats(c.coords);
        ktGrid grid("G", c.dims, coords, c.coordsSize, gb, gbSize);
        EXPECT_FALSE(grid.IsValid());
        // The same input is given to both ways of building: the constructor leaves an invalid
        // object, Create hands back nothing.
        EXPECT_TRUE(ktGrid::Create("G", c.dims, coords, c.coordsSize, gb, gbSize).IsEmpty());
        // Reading what the grid exposes stays inside its arrays.
        AUptrArray<int> table = grid.GetCellNaturalIndex2GBDESCIndexArray();
        for (int n = 0; table && n < grid.GetTotalCells(); ++n) EXPECT_GE(table[n], -1);
        // The result is discarded because only the access matters; a stray read would show up
        // under ASan.
        for (int p = 0; p < grid.GetCells(); ++p) (void)grid.GetCellNaturalIndex(p);
    }
}

TEST(ktGrid, FirstRecordKeepsADuplicatedNaturalIndex) {
    ktGrid grid = MakeGrid(3, 4, 5, {7, 7, 9});
    EXPECT_FALSE(grid.IsValid());
    // Cell 6 appears in records 0 and 1 and keeps 0. Record 2 is still mapped, so a duplicate does
    // not stop the records after it from being entered.
    EXPECT_EQ(grid.CellNaturalIndex2GBDESCIndex(6), 0);
    EXPECT_EQ(grid.CellNaturalIndex2GBDESCIndex(8), 2);
}

TEST(ktGrid, MisalignedArraysAreNotRead) {
    std::vector<int> gb = Records({1});
    AUptrArray<char> raw(new char[gb.size() * 4 + 1]);
    // A char array from new is aligned for int, so starting one byte in gives an address that is
    // not. The spare byte allocated above keeps the shifted record inside the buffer.
    AUptrArray<char> shifted(raw, raw.get() + 1);
    // memcpy may write to any address, whereas storing through an int pointer here would be
    // undefined.
    std::memcpy(shifted.get(), gb.data(), gb.size() * 4);
    std::vector<float> xyz = Lattice(1, 1, 1);
    ktGrid grid("G", Dims(1, 1, 1), RawFloats(xyz), static_cast<int>(xyz.size()), shifted, 9);
    EXPECT_FALSE(grid.IsValid());
    // The stated size would make one whole record, but the count must be zero so that no caller
    // goes on to read it.
    EXPECT_EQ(grid.GetCells(), 0);
}

TEST(ktGrid, CreateGivesAValidGrid) {
    std::vector<float> xyz = Lattice(2, 2, 1);
    std::vector<int> gb = Records({2, 4});
    AUptr<ktGrid> grid = ktGrid::Create("CASE1", Dims(2, 2, 1), RawFloats(xyz), static_cast<int>(xyz.size()),
                                        RawInts(gb), static_cast<int>(gb.size()));
    ASSERT_FALSE(grid.IsEmpty());
    EXPECT_EQ(grid->GetName(), "CASE1");
    EXPECT_EQ(grid->GetCells(), 2);
    // The size counts floats: 18 nodes times three coordinates.
    EXPECT_EQ(grid->GetCoordsSize(), 54);  // 3 x 3 x 2 nodes
}

TEST(ktGrid, SharesTheArraysItIsGiven) {
    AUptrArray<int> dims = Dims(2, 2, 1);
    std::vector<float> xyzValues = Lattice(2, 2, 1);
    AUptrArray<char> coords = RawFloats(xyzValues);
    AUptrArray<char> gb = RawInts(Records({2, 4}));
    // Taken before any grid exists, these counts are the baseline that must return once the block
    // below ends.
    long dimsUse = dims.use_count(), coordsUse = coords.use_count(), gbUse = gb.use_count();
    {
        ktGrid grid("G", dims, coords, static_cast<int>(xyzValues.size()), gb, 18);
        EXPECT_EQ(grid.GetDims().get(), dims.get());
        EXPECT_EQ(reinterpret_cast<char*>(grid.GetCoords()), coords.get());
        EXPECT_EQ(reinterpret_cast<char*>(grid.GetGBDESC().get()), gb.get());
        EXPECT_GT(coords.use_count(), coordsUse);
        EXPECT_GT(gb.use_count(), gbUse);

        ktGrid copy(grid);
        EXPECT_EQ(copy.GetCellNaturalIndex2GBDESCIndexArray().get(), grid.GetCellNaturalIndex2GBDESCIndexArray().get());
        EXPECT_EQ(copy.GetDims().get(), dims.get());
        // The target already owns arrays of its own, so the assignment has to replace them, not
        // just fill an empty grid.
        ktGrid other = MakeGrid(1, 1, 1, {1});
        other = grid;
        EXPECT_EQ(other.GetGBDESC().get(), grid.GetGBDESC().get());
        EXPECT_EQ(other.GetCells(), 2);
        // Data written into the shared array after construction is what the grid reads.
        gb.as<int>()[8] = 3;
        // Element 8 of the first record was changed from 2 to 3, so the 0-based answer is now 2.
        EXPECT_EQ(grid.GetCellNaturalIndex(0), 2);
    }
    // The grid, its copy and the assigned grid are gone here; a higher count would mean that one
    // of them kept a reference.
    EXPECT_EQ(dims.use_count(), dimsUse);
    EXPECT_EQ(coords.use_count(), coordsUse);
    EXPECT_EQ(gb.use_count(), gbUse);
}

// 10 million active cells, in reverse natural order: nothing handed in is
// copied and the mapping is complete.
TEST(ktGrid, TenMillionActiveCells) {
    const int nx = 250, ny = 200, nz = 200;
    const int cells = nx * ny * nz;
    AUptrArray<char> gb(new char[static_cast<size_t>(cells) * 9 * 4]);
    int* records = gb.as<int>();
    for (int p = 0; p < cells; ++p) {
        int* r = records + static_cast<size_t>(p) * 9;
        for (int e = 0; e < 8; ++e) r[e] = 0;
        // Record 0 holds the last cell and the last record holds 1. Cell n has the 1-based index n
        // + 1 = cells - p, so its record is p = cells - 1 - n, as checked below.
        r[8] = cells - p;
    }
    const size_t nodes = static_cast<size_t>(nx + 1) * (ny + 1) * (nz + 1);
    AUptrArray<char> coords(new char[nodes * 3 * 4]);
    float* xyz = coords.as<float>();
    for (size_t q = 0; q < nodes * 3; ++q) xyz[q] = static_cast<float>(q % 1000);

    auto start = std::chrono::steady_clock::now();
    ktGrid grid("BIG", Dims(nx, ny, nz), coords, static_cast<int>(nodes * 3), gb, cells * 9);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The time is only written to the test report, not checked, so a slow machine cannot fail the
    // test.
    RecordProperty("construct_seconds", std::to_string(seconds));

    ASSERT_TRUE(grid.IsValid());
    EXPECT_EQ(grid.GetCells(), cells);
    EXPECT_EQ(reinterpret_cast<char*>(grid.GetGBDESC().get()), gb.get());
    EXPECT_EQ(reinterpret_cast<char*>(grid.GetCoords()), coords.get());
    AUptrArray<int> table = grid.GetCellNaturalIndex2GBDESCIndexArray();
    // Sampling about a thousand cells keeps the check quick. The stride does not land on the last
    // cell, so that one is checked separately.
    for (int n = 0; n < cells; n += 9973) ASSERT_EQ(table[n], cells - 1 - n);
    EXPECT_EQ(table[0], cells - 1);
    EXPECT_EQ(table[cells - 1], 0);
    int natural[2][3];
    grid.GetCellNaturalIndexMinMax(natural);
    EXPECT_EQ(natural[1][0], nx - 1);
    EXPECT_EQ(natural[1][1], ny - 1);
    EXPECT_EQ(natural[1][2], nz - 1);
}

}  // namespace
