// TORV init file: write then read, and the damaged-file corpus.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;

namespace {

// A 3 x 2 x 2 grid whose cells 2 and 7 (0-based natural) have no pore
// volume: 10 active cells.
TORVInitContent SmallInit() {
    // The cells field is left unset here, yet the tests expect 10 active cells in the header,
    // which is the number of 9-integer records put into gbdesc.
    TORVInitContent c;
    c.title = "A TITLE LONGER THAN SIXTEEN CHARACTERS";
    c.dims[0] = 3;
    c.dims[1] = 2;
    c.dims[2] = 2;
    // The bounds are inclusive because these are grid nodes, not cells: 4 * 3 * 3 = 36 nodes with
    // three values apiece make 108 floats. The i index runs fastest.
    for (int k = 0; k <= 2; ++k)
        for (int j = 0; j <= 2; ++j)
            for (int i = 0; i <= 3; ++i) {
                c.coords.push_back(100.0f * i);
                c.coords.push_back(50.0f * j + 0.25f);
                c.coords.push_back(2000.0f + 5.5f * k);
            }
    // Counts active cells while n walks the whole grid, so the two numberings drift apart at the
    // gaps. After n = 2 is skipped, n = 3 becomes position 3 with natural index 4.
    int position = 0;
    for (int n = 0; n < 12; ++n) {
        if (n == 2 || n == 7) continue;
        ++position;
        // Entry 6 is the 1-based active position and entry 8 the 1-based natural index. The
        // connection entries stay 0, a value the reader accepts; what it refuses there is a
        // negative number or one above the active cell count.
        const int record[9] = {0, 0, 0, 0, 0, 0, position, 0, n + 1};
        c.gbdesc.insert(c.gbdesc.end(), record, record + 9);
    }
    std::vector<float> poro;
    std::vector<int> region;
    // Properties hold one value per active cell, so 10 and not 12. The region values cycle through
    // 1, 2, 3; entry 4 is 4 % 3 + 1 = 2, which the round trip looks up.
    for (int p = 0; p < 10; ++p) {
        poro.push_back(0.1f + 0.01f * p);
        region.push_back(p % 3 + 1);
    }
    // The order matters: tests fetch and damage the properties by index, with PORO at 0 and SATNUM
    // at 1.
    c.properties.push_back(MakeFloatPropBlock("PORO", "FRAC", poro));
    c.properties.push_back(MakeIntPropBlock("SATNUM", "NULL", region));
    // This name is exactly 16 characters long, the limit of the writer, and its unit has 15.
    c.properties.push_back(MakeFloatPropBlock("A_LONG_PROPNAME1", "UNIT/SIXTEEN_CH", poro));
    return c;
}

std::string WriteInit(const std::string& dir, const TORVInitContent& content, const char* name = "CASE.INIT") {
    std::string path = dir + "/" + name;
    CString error;
    // A failed write is recorded but does not stop the test, and the path is returned either way.
    // Tests that store contradictory content rely on the writer accepting it, so that the reader
    // is the one to refuse.
    EXPECT_TRUE(ktTORVInitWriter::Write(path.c_str(), content, error)) << error.str();
    return path;
}

void ExpectRefused(const std::string& path, const std::string& what) {
    // A new reader for each call, so the empty state checked below is the result of this one Read
    // and not of an earlier one.
    ktTORVInitFile file(path.c_str());
    EXPECT_FALSE(file.Read()) << what;
    EXPECT_FALSE(file.GetErrorMessage().IsEmpty()) << what;
    // Nothing of a failed read is left behind.
    EXPECT_EQ(file.GetNProperties(), 0) << what;
    EXPECT_EQ(file.GetGBDESCSize(), 0) << what;
    EXPECT_TRUE(file.GetDims().IsEmpty()) << what;
}

}  // namespace

TEST(TORVInitFile, RoundTripKeepsEveryValue) {
    const std::string dir = CurrentTestDir();
    const TORVInitContent content = SmallInit();
    const std::string path = WriteInit(dir, content);

    ktTORVInitFile file(path.c_str());
    // Fatal on failure, because the getters below have nothing to compare after a refused read.
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    EXPECT_EQ(file.GetTitle(), content.title);
    ASSERT_FALSE(file.GetDims().IsEmpty());
    EXPECT_EQ(file.GetDims()[0], 3);
    EXPECT_EQ(file.GetDims()[1], 2);
    EXPECT_EQ(file.GetDims()[2], 2);

    ASSERT_EQ(file.GetCoordsSize(), static_cast<int>(content.coords.size()));
    EXPECT_EQ(file.GetCoordsSize(), 3 * 4 * 3 * 3);
    const float* coords = file.GetCoords().as<float>();
    for (size_t i = 0; i < content.coords.size(); ++i) ASSERT_EQ(coords[i], content.coords[i]) << i;

    // The size counts integers, not bytes or records: 10 active cells * 9 entries = 90.
    ASSERT_EQ(file.GetGBDESCSize(), 90);
    EXPECT_EQ(file.GetCells(), 10);
    const int* gbdesc = file.GetGBDESC().as<int>();
    for (size_t i = 0; i < content.gbdesc.size(); ++i) ASSERT_EQ(gbdesc[i], content.gbdesc[i]) << i;
    EXPECT_EQ(gbdesc[2 * 9 + 8], 4);  // the third active cell is natural index 3, stored 1-based

    ASSERT_EQ(file.GetNProperties(), 3);
    const char* names[3] = {"PORO", "SATNUM", "A_LONG_PROPNAME1"};
    const char* units[3] = {"FRAC", "NULL", "UNIT/SIXTEEN_CH"};
    for (int p = 0; p < 3; ++p) {
        AUptr<TORVPropBlock> block = file.GetPropertyAt(p);
        EXPECT_EQ(block->name, names[p]);
        EXPECT_EQ(block->unit, units[p]);
        // Properties of the init file belong to no time step and come back with -1.
        EXPECT_EQ(block->timeStep, -1);
        EXPECT_EQ(block->count, 10);
        EXPECT_EQ(block->IsIntType(), p == 1);
        EXPECT_EQ(block->type, p == 1 ? "INTE" : "REAL");
        // Comparing raw bytes serves the float and the integer blocks alike: 10 values of 4 bytes
        // are 40.
        EXPECT_EQ(std::memcmp(block->data.get(), content.properties[p].data.get(), 40), 0);
    }
    EXPECT_EQ(file.GetPropertyAt(1)->data.as<int>()[4], 2);
    // The two nearest indexes outside 0 to 2 must throw instead of returning an empty block.
    EXPECT_THROW(file.GetPropertyAt(3), CInvalidArgException);
    EXPECT_THROW(file.GetPropertyAt(-1), CInvalidArgException);
}

TEST(TORVInitFile, BlockBytesFollowTheDocumentedLayout) {
    const std::string path = WriteInit(CurrentTestDir(), SmallInit());
    const Bytes bytes = ReadBytes(path);
    // Flattens each block to name:type:count, so one comparison covers the order, the types and
    // the sizes. The 38-character title needs three CH16 pieces, and the 16-character property
    // name is cut to A_LONG_P in its value block; the full name survives through the PROPHEAD
    // before it.
    std::vector<std::string> names;
    for (const BlockSpan& s : WalkBlocks(bytes)) names.push_back(s.name + ":" + s.type + ":" + std::to_string(s.count));
    const std::vector<std::string> expected = {
        "INITHEAD:INTE:3", "TITLE:CH16:3",      "DIMENS:INTE:3",   "COORDS:REAL:108",   "GBDESC:INTE:90",
        "PROPHEAD:CH16:2", "PORO:REAL:10",      "PROPHEAD:CH16:2", "SATNUM:INTE:10",    "PROPHEAD:CH16:2",
        "A_LONG_P:REAL:10"};
    EXPECT_EQ(names, expected);
    // INITHEAD holds version 1, the active cells and the property count.
    EXPECT_EQ(GetInt(bytes, 16), 1);
    // The data of the first block starts at byte 16 with 4-byte integers, so its three entries sit
    // at 16, 20 and 24. The bad-header test patches these same offsets.
    EXPECT_EQ(GetInt(bytes, 20), 10);
    EXPECT_EQ(GetInt(bytes, 24), 3);
}

TEST(TORVInitFile, AnEmptyGridWithoutPropertiesReads) {
    TORVInitContent c;
    c.dims[0] = c.dims[1] = c.dims[2] = 1;
    // One cell still has 2 * 2 * 2 nodes with three values apiece, hence 24 floats. Only the
    // active-cell list and the properties are empty.
    c.coords.assign(24, 0.0f);
    const std::string path = WriteInit(CurrentTestDir(), c);
    ktTORVInitFile file(path.c_str());
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    EXPECT_EQ(file.GetCells(), 0);
    EXPECT_EQ(file.GetNProperties(), 0);
    EXPECT_EQ(file.GetTitle(), "");
}

TEST(TORVInitFile, DamagedFilesAreRefused) {
    const std::string dir = CurrentTestDir();
    const Bytes good = ReadBytes(WriteInit(dir, SmallInit()));
    const std::vector<Damage> corpus = GenericCorpus(good);
    // Keeps the loop from passing without having tested much, should the corpus come out empty or
    // small.
    ASSERT_GT(corpus.size(), 100u);
    const std::string path = dir + "/damaged.INIT";
    for (const Damage& d : corpus) {
        // The same file is overwritten for each entry, so the description passed along is what
        // tells a failing entry apart.
        WriteBytes(path, d.bytes);
        ExpectRefused(path, d.what);
    }
}

TEST(TORVInitFile, InconsistentContentIsRefused) {
    const std::string dir = CurrentTestDir();
    struct Case {
        const char* what;
        // A plain function pointer is enough as long as the lambdas capture nothing.
        void (*change)(TORVInitContent&);
        const char* messagePart;
    };
    // The expected text ties a case to the check that has to catch it. Both length cases set cells
    // to 10, so the header stays right while the array holds 89 or 91 integers. The oversized grid
    // has 2000 * 2000 * 2000 = 8,000,000,000 cells, beyond the int range.
    const Case cases[] = {
        {"GBDESC one integer short", [](TORVInitContent& c) { c.gbdesc.pop_back(); c.cells = 10; }, "9 的倍数"},
        {"GBDESC one integer long", [](TORVInitContent& c) { c.gbdesc.push_back(1); c.cells = 10; }, "9 的倍数"},
        {"GBDESC records fewer than the header's cells", [](TORVInitContent& c) { c.cells = 11; }, "不符"},
        {"natural index 0", [](TORVInitContent& c) { c.gbdesc[8] = 0; }, "自然序号"},
        {"natural index past the grid", [](TORVInitContent& c) { c.gbdesc[8] = 13; }, "自然序号"},
        {"natural index twice", [](TORVInitContent& c) { c.gbdesc[17] = c.gbdesc[8]; }, "重复"},
        {"connection past the active cells", [](TORVInitContent& c) { c.gbdesc[0] = 11; }, "连接项"},
        {"negative connection", [](TORVInitContent& c) { c.gbdesc[3] = -1; }, "连接项"},
        {"smallest integer as natural index", [](TORVInitContent& c) { c.gbdesc[8] = INT_MIN; }, "自然序号"},
        {"last connection entry of the last record", [](TORVInitContent& c) { c.gbdesc[9 * 9 + 7] = 11; },
         "第 10 条记录的连接项 7 的值 11"},
        {"duplicate reported before a bad connection", [](TORVInitContent& c) {
             // The second record gets two faults at once, and the repeated natural index must be
             // the one reported. Messages count records from 1 but connection entries from 0, as
             // the next case shows: index 4 * 9 + 1 is record 5, connection 1.
             c.gbdesc[17] = c.gbdesc[8]; c.gbdesc[9] = -1; }, "第 2 条记录的自然序号 1 重复"},
        {"first faulty record reported", [](TORVInitContent& c) { c.gbdesc[4 * 9 + 1] = 12; c.gbdesc[6 * 9 + 8] = 0; },
         "第 5 条记录的连接项 1"},
        {"more active cells than cells", [](TORVInitContent& c) {
             // The coordinates shrink along with the grid, so their size fits and the 10 active
             // cells in a single cell remain as the contradiction.
             c.dims[0] = 1; c.dims[1] = 1; c.dims[2] = 1; c.coords.assign(24, 0.0f); }, "超过"},
        {"zero dimension", [](TORVInitContent& c) { c.dims[1] = 0; }, "维数"},
        {"negative dimension", [](TORVInitContent& c) { c.dims[2] = -2; }, "维数"},
        {"dimensions beyond int", [](TORVInitContent& c) { c.dims[0] = c.dims[1] = c.dims[2] = 2000; }, "过大"},
        {"coordinates one node short", [](TORVInitContent& c) { c.coords.resize(c.coords.size() - 3); }, "COORDS"},
        {"property one value short", [](TORVInitContent& c) {
             // Nine values against 10 active cells; the message has to name the property
             // concerned.
             c.properties[0] = MakeFloatPropBlock("PORO", "FRAC", std::vector<float>(9, 0.2f)); }, "PORO"},
        {"property one value long", [](TORVInitContent& c) {
             c.properties[1] = MakeIntPropBlock("SATNUM", "NULL", std::vector<int>(11, 1)); }, "SATNUM"},
        {"property without name", [](TORVInitContent& c) { c.properties[0].name = ""; }, "属性名"},
    };
    for (const Case& test : cases) {
        // Starts from intact content each time, so the changes of different cases never add up.
        TORVInitContent content = SmallInit();
        test.change(content);
        const std::string path = WriteInit(dir, content);
        ktTORVInitFile file(path.c_str());
        EXPECT_FALSE(file.Read()) << test.what;
        // Find gives -1 when the text is absent. A refusal for some other reason therefore fails
        // the test too.
        EXPECT_NE(file.GetErrorMessage().Find(test.messagePart), -1)
            << test.what << ": " << file.GetErrorMessage().str();
        EXPECT_NE(file.GetErrorMessage().Find(path.c_str()), -1) << test.what;
    }
}

TEST(TORVInitFile, BadHeadersAndMissingFilesAreRefused) {
    const std::string dir = CurrentTestDir();
    Bytes bytes = ReadBytes(WriteInit(dir, SmallInit()));
    PutInt(bytes, 16, 2);
    WriteBytes(dir + "/v2.INIT", bytes);
    ExpectRefused(dir + "/v2.INIT", "version 2");
    // The version is put back first; otherwise the next file would be refused for its version and
    // the negative cell count would go untested.
    PutInt(bytes, 16, 1);
    PutInt(bytes, 20, -10);
    WriteBytes(dir + "/negative.INIT", bytes);
    ExpectRefused(dir + "/negative.INIT", "negative active cells");
    ExpectRefused(dir + "/missing.INIT", "missing file");
    WriteBytes(dir + "/empty.INIT", Bytes());
    ExpectRefused(dir + "/empty.INIT", "empty file");
    // The path exists but is no regular file, which must end in an error message like the other
    // cases.
    ExpectRefused(dir, "a directory");
}

TEST(TORVInitFile, AFailedReadDropsWhatAnEarlierReadDelivered) {
    const std::string dir = CurrentTestDir();
    const std::string path = WriteInit(dir, SmallInit());
    ktTORVInitFile file(path.c_str());
    ASSERT_TRUE(file.Read());
    // Taken before the second Read, which makes the reader drop its own reference to this array.
    AUptrArray<char> kept = file.GetGBDESC();
    Bytes bytes = ReadBytes(path);
    // Cuts off the last 4 bytes, so the damage lies at the very end, after the cells and the
    // earlier properties.
    WriteBytes(path, Bytes(bytes.begin(), bytes.end() - 4));
    EXPECT_FALSE(file.Read());
    EXPECT_EQ(file.GetCells(), 0);
    EXPECT_EQ(file.GetNProperties(), 0);
    // Arrays handed out before stay valid: they are shared, not owned.
    EXPECT_EQ(kept.as<int>()[8], 1);
}

TEST(TORVInitFile, TextsAreLimitedByTheWriter) {
    TORVInitContent c = SmallInit();
    // One character more than the 16 allowed. An empty name, by contrast, passes the writer and is
    // refused on reading.
    c.properties[0].name = "SEVENTEEN_CHARS_X";
    CString error;
    EXPECT_FALSE(ktTORVInitWriter::Write((CurrentTestDir() + "/x.INIT").c_str(), c, error));
    EXPECT_NE(error.Find("16"), -1);
}

TEST(TORVDate, ValidityAndArithmetic) {
    EXPECT_TRUE(TORVDate(2011, 7, 27).IsValid());
    EXPECT_TRUE(TORVDate(2012, 2, 29).IsValid());
    EXPECT_TRUE(TORVDate(2000, 2, 29).IsValid());
    // Century years are leap years only when divisible by 400, so 1900 fails where 2000 passes.
    EXPECT_FALSE(TORVDate(1900, 2, 29).IsValid());
    EXPECT_FALSE(TORVDate(2011, 2, 29).IsValid());
    EXPECT_FALSE(TORVDate(2011, 4, 31).IsValid());
    EXPECT_FALSE(TORVDate(2011, 0, 1).IsValid());
    EXPECT_FALSE(TORVDate(2011, 13, 1).IsValid());
    // With the next check this fixes the edges of the year range: 0 and 10000 are both outside.
    EXPECT_FALSE(TORVDate(0, 1, 1).IsValid());
    EXPECT_FALSE(TORVDate(10000, 1, 1).IsValid());
    EXPECT_EQ(TORVDate(2011, 7, 27).ToInt(), 20110727);
    // The difference is 2 because 29 February 2000 lies between the two dates.
    EXPECT_EQ(TORVDate(2000, 3, 1).DayNumber() - TORVDate(2000, 2, 28).DayNumber(), 2);
    EXPECT_EQ(TORVDate(2011, 1, 1).DayNumber() - TORVDate(2010, 1, 1).DayNumber(), 365);
    // February has no day 30, so the day is pulled back to the last one of the target month. The
    // next check carries over a year end: 15 months after January 2010 is April 2011.
    EXPECT_EQ(TORVDate(2010, 11, 30).AddMonths(3), TORVDate(2011, 2, 28));
    EXPECT_EQ(TORVDate(2010, 1, 1).AddMonths(15), TORVDate(2011, 4, 1));
}

// The active-cell list is checked as it is read, piece by piece: on a list
// several pieces long a faulty record deep inside is reported by its own
// number, and a natural index repeated from an earlier piece is found.
TEST(TORVInitFile, ALongActiveCellListIsCheckedAcrossItsPieces) {
    const std::string dir = CurrentTestDir();
    TORVInitContent c;
    c.title = "LONG";
    c.dims[0] = 100;
    c.dims[1] = 100;
    c.dims[2] = 3;
    for (int k = 0; k <= 3; ++k)
        for (int j = 0; j <= 100; ++j)
            for (int i = 0; i <= 100; ++i) c.coords.insert(c.coords.end(), {1.0f * i, 1.0f * j, 1.0f * k});
    // With every cell active, position and natural index are equal, and the list grows to 30000 *
    // 9 = 270000 integers.
    for (int n = 0; n < 30000; ++n) {
        const int record[9] = {0, 0, 0, 0, 0, 0, n + 1, 0, n + 1};
        c.gbdesc.insert(c.gbdesc.end(), record, record + 9);
    }
    {
        ktTORVInitFile file(WriteInit(dir, c).c_str());
        ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
        EXPECT_EQ(file.GetCells(), 30000);
        // The last entry of the last record shows that the final piece arrived in its place.
        EXPECT_EQ(file.GetGBDESC().as<int>()[29999 * 9 + 8], 30000);
    }
    struct Case {
        int record, entry, value;
        const char* message;
    };
    // The record is 0-based here and 1-based in the message. The value 30001 is one past the
    // active cells; natural index 5 already belongs to the fifth record, far ahead of record
    // 20001.
    const Case cases[] = {
        {25000, 3, 30001, "第 25001 条记录的连接项 3 的值 30001"},
        {20000, 8, 5, "第 20001 条记录的自然序号 5 重复"},
    };
    for (const Case& test : cases) {
        TORVInitContent damaged = c;
        damaged.gbdesc[static_cast<size_t>(test.record) * 9 + test.entry] = test.value;
        ktTORVInitFile file(WriteInit(dir, damaged).c_str());
        EXPECT_FALSE(file.Read());
        EXPECT_NE(file.GetErrorMessage().Find(test.message), -1) << file.GetErrorMessage().str();
    }
}
