/*
 * Builds a small, consistent set of well tables in memory, hands them to ktWellCollection as raw
 * arrays with sizes, and checks what the accessors read back. WellTables fills its vectors from a
 * few formulas, so an expected value can be worked out from well, slot and column numbers. Tests
 * of bad input change a vector after construction and before Build, which makes the tables
 * disagree with the integer parameters. The remaining tests cover array sharing between
 * collections and the assertions that stop out-of-range reads of dynamic values.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RazuFixtures.h"
#include "ktWell.h"

using namespace razu_test;

namespace {

// Three wells, M = 4 perforation slots per well; record widths 12, 6, 2, 1.
struct WellTables {
    // The widths leave room for the highest entries written below: r[10] in a well record and r[5]
    // in a perforation record. Changing a member after construction has no effect on the vectors,
    // so tests edit intePar or the tables directly.
    int wells = 3, slots = 4, wellDescDim = 12, perfDescDim = 6, wellDynDim = 2, perfDynDim = 1;
    std::vector<int> intePar = std::vector<int>(67, 0);
    // Names come first, then units in the same order. With two well values and one perforation
    // value, texts 0 to 2 are names and 3 to 5 their units.
    std::vector<std::string> charPar = {"WOPR", "WWCT", "CPR", "SM3/DAY", "FRAC", "BARSA"};
    // Two texts per well, joined into one name: well 1 takes texts 2 and 3 and becomes
    // "INJ-LONGNAME". Wells 0 and 2 deliberately share "P1".
    std::vector<std::string> wellAux = {"P1", "", "INJ-LONG", "NAME", "P1", ""};
    std::vector<int> wellDesc, perfDesc;
    std::vector<float> wellDyn, perfDyn;

    WellTables() {
        intePar[11] = 500;
        intePar[12] = wellDescDim;
        intePar[13] = perfDescDim;
        intePar[14] = wellDynDim;
        intePar[15] = perfDynDim;
        intePar[16] = wells;
        intePar[17] = slots;
        intePar[18] = 5;
        intePar[64] = 27;
        intePar[65] = 7;
        intePar[66] = 2011;
        // Cell positions are stored counting from 1 and read back counting from 0, so {3, 5, 1} is
        // expected as (2, 4, 0).
        const int cells[3][3] = {{3, 5, 1}, {1, 1, 1}, {2, 2, 2}};
        const int perfs[3] = {2, 1, 2}, types[3] = {1, 3, 0};
        wellDesc.assign(static_cast<size_t>(wells * wellDescDim), 0);
        for (int w = 0; w < wells; ++w) {
            int* r = &wellDesc[static_cast<size_t>(w * wellDescDim)];
            r[0] = cells[w][0];
            r[1] = cells[w][1];
            r[2] = cells[w][2];
            r[4] = perfs[w];
            r[6] = types[w];
            r[10] = 10 + w;
        }
        perfDesc.assign(static_cast<size_t>(wells * slots * perfDescDim), 0);
        // Each well owns a fixed block of slots, used or not, so record rec belongs to well rec /
        // slots and slot rec % slots.
        for (int rec = 0; rec < wells * slots; ++rec) {
            int* r = &perfDesc[static_cast<size_t>(rec * perfDescDim)];
            r[0] = rec % slots + 1;
            r[1] = rec / slots + 1;
            r[2] = rec % slots + 1;
            r[3] = rec + 1;
            r[5] = rec % 2;
        }
        for (int w = 0; w < wells; ++w)
            for (int j = 0; j < wellDynDim; ++j) wellDyn.push_back(static_cast<float>(10 * w + j));
        for (int rec = 0; rec < wells * slots; ++rec) perfDyn.push_back(static_cast<float>(100 + rec));
    }

    // Sizes are taken from the vectors at the time of the call, so a table that a test has resized
    // arrives with its true length and only contradicts intePar.
    ktWellCollection Build(int timeStep = 7) const {
        return ktWellCollection(timeStep, RawInts(intePar), static_cast<int>(intePar.size()), RawTexts(charPar),
                                static_cast<int>(charPar.size()), RawTexts(wellAux), static_cast<int>(wellAux.size()),
                                RawInts(wellDesc), static_cast<int>(wellDesc.size()), RawFloats(wellDyn),
                                static_cast<int>(wellDyn.size()), RawInts(perfDesc), static_cast<int>(perfDesc.size()),
                                RawFloats(perfDyn), static_cast<int>(perfDyn.size()));
    }
};

TEST(ktWellCollection, TimeStepParameters) {
    // The WellTables temporary is destroyed at the end of this statement, so every check after it
    // relies on the collection keeping its arrays alive.
    ktWellCollection wells = WellTables().Build(7);
    EXPECT_TRUE(wells.IsValid());
    EXPECT_EQ(wells.GetTimeStep(), 7);
    EXPECT_EQ(wells.GetTime().ToString(), "2011/07/27");
    EXPECT_EQ(wells.GetNCells(), 500);
    EXPECT_EQ(wells.GetTotalWells(), 3);
}

TEST(ktWellCollection, WellAndPerforationRecords) {
    ktWellCollection wells = WellTables().Build();
    EXPECT_EQ(wells.GetCellNaturalIIndex(0), 2);
    EXPECT_EQ(wells.GetCellNaturalJIndex(0), 4);
    EXPECT_EQ(wells.GetCellNaturalKIndex(0), 0);
    EXPECT_EQ(wells.GetTotalPerfs(0), 2);
    EXPECT_EQ(wells.GetTotalPerfs(1), 1);
    EXPECT_EQ(wells.GetWellStatus(2), 12);
    EXPECT_EQ(wells.GetWellDynValue(2, 1), 21.0f);
    EXPECT_EQ(wells.GetWellDynValue(0, 0), 0.0f);
    // Slot 1 of well 2 is record 9 (2 * 4 + 1) of both perforation tables.
    EXPECT_EQ(wells.GetPerfLocalIndex(2, 1), 2);
    // Record 9 holds 9 / 4 + 1 = 3, 9 % 4 + 1 = 2 and 9 + 1 = 10, which come back less one as 2, 1
    // and 9. The local index above is returned as stored.
    EXPECT_EQ(wells.GetCellNaturalIIndex(2, 1), 2);
    EXPECT_EQ(wells.GetCellNaturalJIndex(2, 1), 1);
    EXPECT_EQ(wells.GetCellNaturalKIndex(2, 1), 9);
    EXPECT_EQ(wells.GetPerfStatus(2, 1), 1);
    EXPECT_EQ(wells.GetPerfDynValue(2, 1, 0), 109.0f);
    // Well 0 has only two perforations, yet slot 3 can be read: the limit is the table, not the
    // well's perforation count.
    EXPECT_EQ(wells.GetPerfDynValue(0, 3, 0), 103.0f);
}

TEST(ktWellCollection, WellTypes) {
    struct Case {
        int type;
        const char* text;
    } cases[] = {{1, "产油井"}, {2, "注气井"}, {3, "注水井"}, {4, "注聚合物"}, {0, "其它井"}, {5, "其它井"}, {-1, "其它井"}};
    for (const auto& c : cases) EXPECT_EQ(ktWellCollection::GetWellTypeDescriptionOf(c.type), c.text) << c.type;
    ktWellCollection wells = WellTables().Build();
    EXPECT_TRUE(wells.IsProducingWell(0));
    EXPECT_EQ(wells.GetWellTypeDescription(0), "产油井");
    EXPECT_FALSE(wells.IsProducingWell(1));
    EXPECT_EQ(wells.GetWellTypeDescription(1), "注水井");
    EXPECT_FALSE(wells.IsProducingWell(2));
    EXPECT_EQ(wells.GetWellTypeDescription(2), "其它井");
}

TEST(ktWellCollection, NamesAndLookups) {
    ktWellCollection wells = WellTables().Build();
    EXPECT_EQ(wells.GetWellName(0), "P1");
    EXPECT_EQ(wells.GetWellName(1), "INJ-LONGNAME");
    // Well 3 does not exist; its name is empty rather than an error.
    EXPECT_EQ(wells.GetWellName(3), "");
    EXPECT_EQ(wells.FindWell("P1"), 0);  // two wells of that name: the lower number
    EXPECT_EQ(wells.FindWell("INJ-LONGNAME"), 1);
    // Lookup is case-sensitive and needs the whole joined name, so the first piece of a split name
    // finds nothing.
    EXPECT_EQ(wells.FindWell("p1"), -1);
    EXPECT_EQ(wells.FindWell("INJ-LONG"), -1);

    ASSERT_EQ(wells.GetTotalWellDynValues(), 2);
    ASSERT_EQ(wells.GetTotalPerfDynValues(), 1);
    EXPECT_EQ(wells.GetWellDynName(1), "WWCT");
    EXPECT_EQ(wells.GetPerfDynName(0), "CPR");
    EXPECT_EQ(wells.GetWellDynUnit(0), "SM3/DAY");
    EXPECT_EQ(wells.GetWellDynUnit(1), "FRAC");
    EXPECT_EQ(wells.GetPerfDynUnit(0), "BARSA");
    EXPECT_EQ(wells.FindWellDyn("WOPR"), 0);
    EXPECT_EQ(wells.FindWellDyn("WWCT"), 1);
    // Well values and perforation values are searched separately, each with its own numbering from
    // 0.
    EXPECT_EQ(wells.FindWellDyn("CPR"), -1);
    EXPECT_EQ(wells.FindPerfDyn("CPR"), 0);
    EXPECT_EQ(wells.FindPerfDyn("WOPR"), -1);
    EXPECT_TRUE(ktWellCollection::IsPercentUnit(wells.GetWellDynUnit(1)));

    // Names without units; texts padded with NULs.
    WellTables t;
    // Two texts cover just the two well values, so the perforation value has no name and its count
    // drops to 0, although intePar still gives a width of 1.
    t.charPar = {"WOPR", "WWCT"};
    // The explicit length keeps the NULs in the string; without it the text would end at "P7" and
    // the padding would go untested.
    t.wellAux = {std::string("P7\0\0\0\0\0\0", 8), "X", "Y"};
    ktWellCollection shortNames = t.Build();
    EXPECT_EQ(shortNames.GetTotalWellDynValues(), 2);
    EXPECT_EQ(shortNames.GetTotalPerfDynValues(), 0);
    EXPECT_EQ(shortNames.GetWellDynUnit(0), "");
    EXPECT_EQ(shortNames.GetWellName(0), "P7");
    EXPECT_EQ(shortNames.FindPerfDyn("CPR"), -1);
}

TEST(ktWellCollection, PercentUnitIsFRACOnly) {
    struct Case {
        const char* unit;
        bool percent;
    } cases[] = {{"FRAC", true}, {"frac", false}, {"%", false}, {"FRAC ", false}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(ktWellCollection::IsPercentUnit(c.unit), c.percent) << c.unit;
}

TEST(ktWellCollection, WithoutWells) {
    WellTables t;
    // The other tables keep their three wells of data, so this also shows that tables larger than
    // needed are still valid.
    t.intePar[16] = 0;
    t.wellAux.clear();
    ktWellCollection wells = t.Build();
    EXPECT_TRUE(wells.IsValid());
    EXPECT_EQ(wells.GetTotalWells(), 0);
    EXPECT_EQ(wells.FindWell("P1"), -1);
    EXPECT_EQ(wells.FindWell(""), -1);
}

TEST(ktWellCollection, SharesTheReadersArrays) {
    WellTables t;
    AUptrArray<char> intePar = RawInts(t.intePar);
    AUptrArray<char> perfDyn = RawFloats(t.perfDyn);
    ktWellCollection wells(1, intePar, 67, RawTexts(t.charPar), 6, RawTexts(t.wellAux), 6, RawInts(t.wellDesc),
                           static_cast<int>(t.wellDesc.size()), RawFloats(t.wellDyn), static_cast<int>(t.wellDyn.size()),
                           RawInts(t.perfDesc), static_cast<int>(t.perfDesc.size()), perfDyn,
                           static_cast<int>(t.perfDyn.size()));
    // One reference is the local variable, the other the collection's; a deep copy would leave the
    // count at 1.
    EXPECT_EQ(intePar.use_count(), 2);
    // Element 9 is well 2, slot 1 (2 * 4 + 1), so the write must show through the collection.
    perfDyn.as<float>()[9] = -1.5f;
    EXPECT_EQ(wells.GetPerfDynValue(2, 1, 0), -1.5f);
    {
        ktWellCollection copy(wells);
        EXPECT_EQ(intePar.use_count(), 3);
        EXPECT_EQ(copy.GetPerfDynValue(2, 1, 0), -1.5f);
        ktWellCollection assigned = WellTables().Build();
        // Assignment drops the arrays and time step 7 that the target was built with and shares
        // those of wells instead.
        assigned = wells;
        EXPECT_EQ(intePar.use_count(), 4);
        EXPECT_EQ(assigned.GetTimeStep(), 1);
    }
    EXPECT_EQ(intePar.use_count(), 2);
}

TEST(ktWellCollectionDeathTest, DynamicValuesOutsideTheirTable) {
    // The threadsafe style runs the test again in a fresh process for each death check, rather
    // than continuing from a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ktWellCollection wells = WellTables().Build();
    // Index 2 * 2 + 2 = 6 is the first past the six well values; the perforation case below
    // reaches (2 * 4 + 3) * 1 + 1 = 12 of twelve.
    EXPECT_DEATH(wells.GetWellDynValue(2, 2), "ASSERT\\(\\(index>=0\\) && \\(index<m_nWellDynSize\\)\\) Failured!");
    EXPECT_DEATH(wells.GetWellDynValue(0, -1), "index<m_nWellDynSize");
    EXPECT_DEATH(wells.GetPerfDynValue(2, 3, 1), "ASSERT\\(\\(index>=0\\) && \\(index<m_nPerfDynSize\\)\\) Failured!");
}

// Tables that do not hold what IntePar says: the collection says so, and
// its accessors stay inside the arrays (each array is exactly its size).
TEST(ktWellCollection, InconsistentTablesAreReported) {
    // Each case breaks one rule. Cutting wellDesc to 30 leaves well 2, which starts at 24, without
    // its type entry at 30; a width of 8 still fits the table but excludes entry 10; 2000000000
    // wells times 12 entries overflows a 32-bit int.
    struct Case {
        const char* what;
        void (*spoil)(WellTables&);
    } cases[] = {
        {"too few parameters", [](WellTables& t) { t.intePar.resize(20); }},
        {"no parameters", [](WellTables& t) { t.intePar.clear(); }},
        {"more wells than descriptors", [](WellTables& t) { t.intePar[16] = 4; }},
        {"descriptor table cut short", [](WellTables& t) { t.wellDesc.resize(30); }},
        {"perforation table cut short", [](WellTables& t) { t.perfDesc.resize(60); }},
        {"well values cut short", [](WellTables& t) { t.wellDyn.resize(5); }},
        {"perforation values cut short", [](WellTables& t) { t.perfDyn.resize(11); }},
        {"well record narrower than its entries", [](WellTables& t) { t.intePar[12] = 8; }},
        {"perforation record narrower than its entries", [](WellTables& t) { t.intePar[13] = 4; }},
        {"negative well count", [](WellTables& t) { t.intePar[16] = -2; }},
        {"negative slot count", [](WellTables& t) { t.intePar[17] = -1; }},
        {"negative record width", [](WellTables& t) { t.intePar[14] = -1; }},
        {"more perforations than slots", [](WellTables& t) { t.wellDesc[4] = 5; }},
        {"huge well count", [](WellTables& t) { t.intePar[16] = 2000000000; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WellTables t;
        c.spoil(t);
        ktWellCollection wells = t.Build();
        EXPECT_FALSE(wells.IsValid());
        // Runs past the three wells and four slots on purpose, so out-of-range numbers are tried
        // on each spoiled table too.
        for (int w = 0; w < 5; ++w) {
            (void)wells.GetWellType(w);
            (void)wells.GetWellName(w);
            for (int s = 0; s < 5; ++s) (void)wells.GetPerfStatus(w, s);
        }
        (void)wells.GetTime();
        for (int j = 0; j < wells.GetTotalWellDynValues(); ++j) (void)wells.GetWellDynName(j);
    }

    WellTables t;
    // Ten entries end before the well count at 16 and the date at 64 to 66, so both read as zero.
    t.intePar.resize(10);
    ktWellCollection shortPar = t.Build();
    EXPECT_EQ(shortPar.GetTime().ToInt(), 0);
    EXPECT_EQ(shortPar.GetTotalWells(), 0);
    EXPECT_EQ(shortPar.FindWell("P1"), -1);

    // A size with no array, or a negative size, is read as an empty table.
    WellTables base;
    // The descriptor tables are intact here, so the type of well 0 is still read although the
    // collection is invalid and has no names.
    ktWellCollection missing(1, RawInts(base.intePar), 67, AUptrArray<char>(), 6, RawTexts(base.wellAux), -3,
                             RawInts(base.wellDesc), 36, RawFloats(base.wellDyn), 6, RawInts(base.perfDesc), 72,
                             RawFloats(base.perfDyn), 12);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetTotalWellDynValues(), 0);
    EXPECT_EQ(missing.GetWellName(0), "");
    EXPECT_EQ(missing.GetWellType(0), 1);
}

}  // namespace
