// TORV recurrent file: write then read, the damaged-file corpus, well tables
// whose widths do not match their counts, and dates that are not dates.
#include <gtest/gtest.h>

#include <functional>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;
namespace ip = TORVIntePar;

namespace {

// Two wells with up to 2 perforations each; well 0 has 2, well 1 has 1.
TORVWellTable TwoWells(int step) {
    // The step changes just two values, the status of well 1 and the first well value, so a reader
    // that mixes up steps is noticed.
    TORVWellTable t;
    // Slots are reserved per well: 2 wells * 2 slots = 4 places, of which totalPerfs counts the 2
    // + 1 = 3 in use.
    t.maxPerfs = 2;
    t.totalPerfs = 3;
    // The second name has exactly 16 characters and fills both 8-character pieces in which a well
    // name is stored.
    t.wellNames = {"P01", "INJECTOR_SIXTEEN"};
    t.wellDynNames = {"WOPR", "WBHP"};
    t.wellDynUnits = {"SM3/DAY", "BARSA"};
    t.perfDynNames = {"COPR"};
    t.perfDynUnits = {"SM3/DAY"};
    // I J K no perfs - type - - - status -
    t.wellDesc = {2, 1, 1, 1, 2, 0, 1, 0, 1, 0, 1, 0,
                  1, 2, 2, 2, 1, 0, 3, 0, 1, 0, step, 0};
    // Six integers per slot, grouped by well, with I, J and K at entries 1 to 3. Well 1 leaves its
    // second slot at zero; position 0 lies outside the grid, yet the file must read, so an unused
    // slot is not held to the position check.
    t.perfDesc = {1, 2, 1, 1, 1, 1,  2, 2, 1, 2, 1, 0,
                  1, 1, 2, 2, 2, 1,  0, 0, 0, 0, 0, 0};
    // Grouped by well: the values of both names for well 0, then those for well 1. The perforation
    // values below run by well and then by slot, unused slot included.
    t.wellDyn = {100.0f + step, 180.5f, 0.0f, 210.25f};
    t.perfDyn = {60.0f, 40.0f, 0.0f, 0.0f};
    return t;
}

TORVRecurrentContent SmallRecurrent(int steps = 2) {
    TORVRecurrentContent c;
    c.dims[0] = 2;
    c.dims[1] = 2;
    c.dims[2] = 2;
    // One less than the 8 cells of the grid, so mixing up active and total cells shows.
    c.cells = 7;
    // Works for 0, 1 or 2 steps; a third would compute month 1 + 6 * 2 = 13, which the reader
    // refuses.
    for (int s = 0; s < steps; ++s) {
        TORVStepContent step;
        // Step numbers are 10 and 20, not 0 and 1, so a step's number cannot be mistaken for its
        // index.
        step.timeStep = 10 * (s + 1);
        step.date = TORVDate(2011, 1 + 6 * s, 27 - s);
        step.elapsedDays = 181.0f * s;
        std::vector<float> pressure(7), swat(7);
        for (int p = 0; p < 7; ++p) {
            pressure[p] = 200.0f - p - s;
            swat[p] = 0.2f + 0.05f * p;
        }
        step.properties.push_back(MakeFloatPropBlock("PRESSURE", "BARSA", pressure));
        // Only the second step has SWAT, which gives the steps different property counts.
        if (s == 1) step.properties.push_back(MakeFloatPropBlock("SWAT", "FRAC", swat));
        step.wells = TwoWells(s);
        c.steps.push_back(step);
    }
    return c;
}

std::string Write(const std::string& dir, const TORVRecurrentContent& content, const char* name = "CASE.RECU") {
    const std::string path = dir + "/" + name;
    CString error;
    EXPECT_TRUE(ktTORVRecurrentWriter::Write(path.c_str(), content, error)) << error.str();
    return path;
}

CString ReadRefusal(const std::string& path) {
    ktTORVRecurrentFile file(path.c_str());
    // An empty result means the file was accepted; callers compare with "" to tell the two
    // outcomes apart.
    if (file.Read()) return CString();
    EXPECT_EQ(file.GetTotalTimeSteps(), 0);
    EXPECT_EQ(file.GetCells(), 0);
    // The placeholder keeps a refusal without a message from looking like an accepted file.
    return file.GetErrorMessage().IsEmpty() ? CString("(empty message)") : file.GetErrorMessage();
}

CString TextAt(const AUptrArray<char>& array, int i) {
    // Texts lie side by side in 8-byte fields without a terminator, so the length is given
    // explicitly and the padding is trimmed from the right.
    CString text(array.get() + 8 * i, 8);
    return text.TrimRight();
}

}  // namespace

TEST(TORVRecurrentFile, RoundTripKeepsStepsPropertiesAndWells) {
    const TORVRecurrentContent content = SmallRecurrent();
    const std::string path = Write(CurrentTestDir(), content);
    ktTORVRecurrentFile file(path.c_str());
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    EXPECT_EQ(file.GetCells(), 7);
    ASSERT_EQ(file.GetTotalTimeSteps(), 2);
    EXPECT_EQ(file.GetDimsValues()[2], 2);

    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(file.GetTimeStep(i), 10 * (i + 1));
        EXPECT_EQ(file.GetTime(i), TORVDate(2011, 1 + 6 * i, 27 - i));
        EXPECT_EQ(file.GetElapsedDays(i), 181.0f * i);
        ASSERT_EQ(file.GetPropertyCount(i), i + 1);
        AUptr<TORVPropBlock> pressure = file.GetProperty(i, 0);
        EXPECT_EQ(pressure->name, "PRESSURE");
        EXPECT_EQ(pressure->unit, "BARSA");
        EXPECT_EQ(pressure->timeStep, 10 * (i + 1));
        EXPECT_EQ(pressure->count, 7);
        // Entry 3 of the pressure is 200 - 3 - i, which gives 197 in the first step and 196 in the
        // second.
        EXPECT_EQ(pressure->data.as<float>()[3], 197.0f - i);

        // Fatal on failure, since the entries below are read by index from a raw array.
        ASSERT_GE(file.GetInteParSize(i), ip::MinSize);
        const int* p = file.GetIntePar(i).as<int>();
        EXPECT_EQ(p[ip::Cells], 7);
        // The widths are the strides of the well tables: 24 descriptor integers for 2 wells make
        // 12 per well, and 24 for 4 slots make 6 per slot.
        EXPECT_EQ(p[ip::WellDescWidth], 12);
        EXPECT_EQ(p[ip::PerfDescWidth], 6);
        EXPECT_EQ(p[ip::WellDynWidth], 2);
        EXPECT_EQ(p[ip::PerfDynWidth], 1);
        EXPECT_EQ(p[ip::Wells], 2);
        EXPECT_EQ(p[ip::MaxPerfs], 2);
        EXPECT_EQ(p[ip::TotalPerfs], 3);
        EXPECT_EQ(p[ip::Day], 27 - i);
        EXPECT_EQ(p[ip::Month], 1 + 6 * i);
        EXPECT_EQ(p[ip::Year], 2011);

        // CharPar: value names, then units.
        ASSERT_EQ(file.GetCharParSize(i), 6);
        // Well and perforation names come first and their units follow in the same order, so the
        // unit of text t is text t + 3.
        const char* chars[6] = {"WOPR", "WBHP", "COPR", "SM3/DAY", "BARSA", "SM3/DAY"};
        for (int t = 0; t < 6; ++t) EXPECT_EQ(TextAt(file.GetCharPar(i), t), chars[t]);

        const TORVWELL& well = file.GetWell(i);
        // Two 8-character pieces for each of the 2 wells. A short name leaves its second piece
        // blank, which keeps well w at piece 2 * w.
        EXPECT_EQ(well.header[TORVWELL::nWellAux].GetDataCount(), 4);
        EXPECT_EQ(TextAt(well.data[TORVWELL::nWellAux], 0), "P01");
        EXPECT_EQ(TextAt(well.data[TORVWELL::nWellAux], 1), "");
        EXPECT_EQ(TextAt(well.data[TORVWELL::nWellAux], 2), "INJECTOR");
        EXPECT_EQ(TextAt(well.data[TORVWELL::nWellAux], 3), "_SIXTEEN");
        EXPECT_EQ(well.header[TORVWELL::nWellDesc].GetDataCount(), 24);
        // 2 wells * 2 slots * 6 integers: the table is sized by slots, not by the 3 perforations
        // in use.
        EXPECT_EQ(well.header[TORVWELL::nPerfDesc].GetDataCount(), 24);
        EXPECT_EQ(well.header[TORVWELL::nWellDyn].GetDataCount(), 4);
        EXPECT_EQ(well.header[TORVWELL::nPerfDyn].GetDataCount(), 4);
        EXPECT_EQ(well.data[TORVWELL::nWellDesc].as<int>()[12 + 10], i);  // status of well 1
        EXPECT_EQ(well.data[TORVWELL::nPerfDesc].as<int>()[(1 * 2 + 0) * 6 + 3], 2);  // K of well 1, slot 0
        EXPECT_EQ(well.data[TORVWELL::nWellDyn].as<float>()[0], 100.0f + i);
        EXPECT_EQ(well.data[TORVWELL::nPerfDyn].as<float>()[1], 40.0f);
        EXPECT_EQ(file.GetRecord(i).blocks.size(), 3u);
    }
    EXPECT_THROW(file.GetTimeStep(2), CInvalidArgException);
    EXPECT_THROW(file.GetTime(-1), CInvalidArgException);
    // The limit is the step's own count: property 1 exists in the second step but not in the
    // first.
    EXPECT_THROW(file.GetProperty(0, 1), CInvalidArgException);
    EXPECT_THROW(file.GetWell(2), CInvalidArgException);
    EXPECT_THROW(file.GetIntePar(2), CInvalidArgException);
    EXPECT_THROW(file.GetCharParSize(-1), CInvalidArgException);
}

TEST(TORVRecurrentFile, FilesWithoutStepsOrWellsRead) {
    const std::string dir = CurrentTestDir();
    {
        ktTORVRecurrentFile file(Write(dir, SmallRecurrent(0), "none.RECU").c_str());
        ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
        EXPECT_EQ(file.GetTotalTimeSteps(), 0);
        // The active cell count comes from the file header, so it is there even when no step is.
        EXPECT_EQ(file.GetCells(), 7);
    }
    TORVRecurrentContent c = SmallRecurrent(1);
    // A default table stands for a step without wells.
    c.steps[0].wells = TORVWellTable();
    ktTORVRecurrentFile file(Write(dir, c, "nowells.RECU").c_str());
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    EXPECT_EQ(file.GetIntePar(0).as<int>()[ip::Wells], 0);
    EXPECT_EQ(file.GetWell(0).header[TORVWELL::nWellDesc].GetDataCount(), 0);
    // An array of no entries is still delivered as an array, so the count in the header tells that
    // there are no wells, not IsEmpty.
    EXPECT_FALSE(file.GetWell(0).data[TORVWELL::nWellDesc].IsEmpty());
}

TEST(TORVRecurrentFile, DamagedFilesAreRefused) {
    const std::string dir = CurrentTestDir();
    const Bytes good = ReadBytes(Write(dir, SmallRecurrent()));
    const std::vector<Damage> corpus = GenericCorpus(good);
    // Guards against a corpus that has shrunk so far that the loop below proves little.
    ASSERT_GT(corpus.size(), 300u);
    const std::string path = dir + "/damaged.RECU";
    for (const Damage& d : corpus) {
        WriteBytes(path, d.bytes);
        EXPECT_NE(ReadRefusal(path), "") << d.what;
    }
}

TEST(TORVRecurrentFile, WellTablesThatDoNotMatchTheirCountsAreRefused) {
    const std::string dir = CurrentTestDir();
    using Change = std::function<void(TORVWellTable&)>;
    struct Case {
        const char* what;
        // Edits the content before it is written; the writer stores the contradiction and the
        // reader has to find it.
        Change change;
        const char* messagePart;
    };
    // Some cases adjust a second value so that only one check can fire. Width 10 comes with 2 * 10
    // = 20 integers, and width 5 with 2 * 2 * 5 = 20, so the sizes fit and the width itself is
    // refused. Dropping a well name leaves 1 * 2 = 2 slots for 3 perforations, which is caught
    // first; with the total lowered to 2, the descriptor size is what no longer fits.
    const std::vector<Case> cases = {
        {"well descriptors one integer short", [](TORVWellTable& t) { t.wellDesc.pop_back(); }, "WELLDESC"},
        {"well descriptor width 13 for 12-integer records", [](TORVWellTable& t) { t.wellDescWidth = 13; },
         "WELLDESC"},
        {"well descriptor width below 11", [](TORVWellTable& t) { t.wellDescWidth = 10; t.wellDesc.resize(20); },
         "宽度"},
        {"perforation descriptor width below 6", [](TORVWellTable& t) { t.perfDescWidth = 5; t.perfDesc.resize(20); },
         "宽度"},
        {"perforation descriptors for 3 slots", [](TORVWellTable& t) { t.maxPerfs = 3; }, "PERFDESC"},
        {"perforation descriptors one record long", [](TORVWellTable& t) { t.perfDesc.resize(30); }, "PERFDESC"},
        {"well values one short", [](TORVWellTable& t) { t.wellDyn.pop_back(); }, "WELLDYN"},
        {"well values for a third name", [](TORVWellTable& t) { t.wellDynNames.push_back("WWCT"); }, "CHARPARS"},
        {"a unit missing", [](TORVWellTable& t) { t.perfDynUnits.clear(); }, "CHARPARS"},
        {"perforation values one long", [](TORVWellTable& t) { t.perfDyn.push_back(1.0f); }, "PERFDYN"},
        {"a well name missing", [](TORVWellTable& t) { t.wellNames.pop_back(); }, "射孔总数"},
        {"a well name missing, perforations fitting", [](TORVWellTable& t) { t.wellNames.pop_back(); t.totalPerfs = 2; },
         "WELLDESC"},
        {"total perforations not the sum", [](TORVWellTable& t) { t.totalPerfs = 2; }, "射孔总数"},
        {"total perforations beyond the slots", [](TORVWellTable& t) { t.totalPerfs = 5; }, "射孔总数"},
        {"negative slots", [](TORVWellTable& t) { t.maxPerfs = -1; }, "射孔"},
        {"a well with more perforations than slots", [](TORVWellTable& t) { t.wellDesc[4] = 3; }, "射孔数"},
        {"a well with negative perforations", [](TORVWellTable& t) { t.wellDesc[4] = -1; }, "射孔数"},
        {"a well outside the grid", [](TORVWellTable& t) { t.wellDesc[12 + 0] = 3; }, "不在网格内"},
        {"a well at I 0", [](TORVWellTable& t) { t.wellDesc[0] = 0; }, "不在网格内"},
        {"a perforation outside the grid", [](TORVWellTable& t) { t.perfDesc[6 + 3] = 9; }, "射孔的网格位置"},
    };
    for (const Case& test : cases) {
        TORVRecurrentContent content = SmallRecurrent();
        // The second step is damaged, so the reader has to check later steps as strictly as the
        // first.
        test.change(content.steps[1].wells);
        // Should the file be read after all, the message is empty, nothing is found in it and the
        // case fails.
        const CString message = ReadRefusal(Write(dir, content));
        EXPECT_NE(message.Find(test.messagePart), -1) << test.what << ": " << message.str();
    }
}

TEST(TORVRecurrentFile, DatesThatAreNotDatesAreRefused) {
    const std::string dir = CurrentTestDir();
    // Covers month and day on both sides of their ranges, the ends of short months, and years of
    // zero and below.
    const TORVDate bad[] = {{2011, 13, 1}, {2011, 0, 10}, {2011, 2, 29}, {2011, 4, 31},
                            {2011, 5, 0},  {0, 1, 1},     {-5, 1, 1},   {2011, 1, 32}};
    for (const TORVDate& date : bad) {
        TORVRecurrentContent content = SmallRecurrent();
        content.steps[1].date = date;
        const CString message = ReadRefusal(Write(dir, content));
        EXPECT_NE(message.Find("日期"), -1) << date.ToInt() << ": " << message.str();
    }
    // The counterpart to the list above: 29 February of a leap year must pass. The elapsed days
    // stay at 181, and the reader does not hold them against the new date.
    TORVRecurrentContent leap = SmallRecurrent();
    leap.steps[1].date = TORVDate(2012, 2, 29);
    EXPECT_EQ(ReadRefusal(Write(dir, leap)), "");
}

TEST(TORVRecurrentFile, ParametersThatContradictTheHeaderAreRefused) {
    const std::string dir = CurrentTestDir();
    const Bytes good = ReadBytes(Write(dir, SmallRecurrent()));
    const std::vector<BlockSpan> blocks = WalkBlocks(good);
    const BlockSpan& header = blocks[0];
    BlockSpan inte;
    // Later matches overwrite earlier ones, which leaves the block of the second step, the one
    // with 2 properties.
    for (const BlockSpan& s : blocks)
        if (s.name == "INTEPARS") inte = s;  // the last step's

    struct Case {
        const char* what;
        // A byte offset into the whole file, at which a 4-byte integer is replaced.
        size_t at;
        int value;
    };
    // The header's integers start with the version and NX, with active cells at byte 16 and steps
    // at byte 20. Parameter indexes are multiplied by 4 to get bytes. The limits are passed
    // narrowly where possible: 9 active cells in a grid of 8, or 3 properties where 2 are stored.
    const Case cases[] = {
        {"version 2", header.DataOffset(), 2},
        {"NX 0", header.DataOffset() + 4, 0},
        {"more active cells than cells", header.DataOffset() + 16, 9},
        {"negative steps", header.DataOffset() + 20, -1},
        {"active cells differ in a step", inte.DataOffset() + 4 * ip::Cells, 6},
        {"NY differs in a step", inte.DataOffset() + 4 * ip::NY, 3},
        {"negative property count", inte.DataOffset() + 4 * ip::Properties, -1},
        {"a property more than stored", inte.DataOffset() + 4 * ip::Properties, 3},
        {"negative wells", inte.DataOffset() + 4 * ip::Wells, -1},
        {"huge widths", inte.DataOffset() + 4 * ip::PerfDynWidth, INT32_MAX},
        {"huge slots", inte.DataOffset() + 4 * ip::MaxPerfs, INT32_MAX},
    };
    const std::string path = dir + "/patched.RECU";
    for (const Case& test : cases) {
        // Patches a copy, so the file differs from the good one in a single integer.
        Bytes bad = good;
        PutInt(bad, test.at, test.value);
        WriteBytes(path, bad);
        EXPECT_NE(ReadRefusal(path), "") << test.what;
    }

    // An integer parameter array of 66 entries, too short for the date.
    std::vector<int32_t> shortPar;
    // Copies the first 66 values unchanged, which leaves the length as the only fault.
    for (int i = 0; i < 66; ++i) shortPar.push_back(GetInt(good, inte.DataOffset() + 4 * i));
    // The whole block is replaced, header included, so the file stays well formed and the reader
    // gets as far as the length check.
    WriteBytes(path, Splice(good, inte.offset, inte.end, MakeBlock("INTEPARS", "INTE", shortPar)));
    EXPECT_NE(ReadRefusal(path).Find("至少"), -1);

    // Wells and slots both at the int maximum: wells * slots * width of the
    // perforation tables overflows 64 bits (undefined, caught by the
    // sanitizer build) unless the size is refused step by step.
    Bytes huge = good;
    // The product of the two is about 4.6e18 and still fits a signed 64-bit integer; multiplying
    // by the descriptor width of 6 gives about 2.8e19, which does not. The total of 3 perforations
    // remains within the slots, so that check does not stop the file earlier.
    PutInt(huge, inte.DataOffset() + 4 * ip::Wells, INT32_MAX);
    PutInt(huge, inte.DataOffset() + 4 * ip::MaxPerfs, INT32_MAX);
    WriteBytes(path, huge);
    // The message must be the one about the size, which shows that the product was refused and not
    // some later mismatch.
    EXPECT_NE(ReadRefusal(path).Find("大小超出范围"), -1);
}
