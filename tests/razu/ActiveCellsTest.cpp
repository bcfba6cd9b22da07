// ACTNUM's passes against a plain sequential walk, on grids large enough to
// be split over threads (where the process may use several processors):
// blocks without an active cell, blocks ending on inactive cells, the table
// written over the flags themselves, and no flags at all.
#include <gtest/gtest.h>

#include <vector>

#include "ktActiveCells.h"

namespace {

void ExpectTables(const std::vector<int>& flags, bool overFlags) {
    const long long total = static_cast<long long>(flags.size());
    std::vector<int> table, list;
    long long count = 0;
    for (int f : flags) count += f != 0;
    for (long long n = 0; n < total; ++n)
        if (flags[static_cast<size_t>(n)]) list.push_back(static_cast<int>(n + 1));
    int p = 0;
    for (int f : flags) table.push_back(f ? p++ : -1);

    std::vector<int> ours = flags;
    std::vector<int> ownTable(flags.size());
    std::vector<int> ourList(static_cast<size_t>(count) + 1);
    const ktActiveCells cells(ours.data(), total);
    ASSERT_EQ(cells.Count(), count);
    cells.Fill(overFlags ? ours.data() : ownTable.data(), ourList.data());
    EXPECT_EQ(overFlags ? ours : ownTable, table);
    ourList.pop_back();
    EXPECT_EQ(ourList, list);
}

}  // namespace

TEST(ActiveCells, TablesAreThoseOfASequentialWalk) {
    const long long total = 9000001;
    std::vector<int> scattered(static_cast<size_t>(total));
    for (long long n = 0; n < total; ++n) scattered[static_cast<size_t>(n)] = n % 7 != 3 ? 1 : 0;
    // Inactive from a third of the grid to two thirds, and at the very end.
    std::vector<int> gaps = scattered;
    for (long long n = total / 3; n < 2 * total / 3; ++n) gaps[static_cast<size_t>(n)] = 0;
    for (long long n = total - 5000; n < total; ++n) gaps[static_cast<size_t>(n)] = 0;
    for (const std::vector<int>* flags : {&scattered, &gaps})
        for (bool overFlags : {false, true}) ExpectTables(*flags, overFlags);
    ExpectTables(std::vector<int>(static_cast<size_t>(total), 0), true);

    const ktActiveCells all(nullptr, total);
    ASSERT_EQ(all.Count(), total);
    std::vector<int> table(static_cast<size_t>(total)), list(static_cast<size_t>(total) + 1);
    all.Fill(table.data(), list.data());
    long long wrong = 0;
    for (long long n = 0; n < total; ++n)
        wrong += table[static_cast<size_t>(n)] != n || list[static_cast<size_t>(n)] != n + 1;
    EXPECT_EQ(wrong, 0);
}
