// Test profile files: write then read, the accepted text forms, and lines
// that are refused.
#include <gtest/gtest.h>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;

namespace {

// Copies the values into an array owned by the line and takes valueCount from the vector, so the
// two agree. In these tests type 0 stands for an injector line with two values and type 1 for a
// producer line with three.
stDataLine Line(int type, const char* well, TORVDate date, float top, float bottom, std::vector<float> values) {
    stDataLine line;
    line.type = type;
    line.wellName = well;
    line.date = date;
    line.top = top;
    line.bottom = bottom;
    line.valueCount = static_cast<int>(values.size());
    line.values = AUptrArray<float>(new float[values.size()]);
    for (size_t i = 0; i < values.size(); ++i) line.values[static_cast<std::ptrdiff_t>(i)] = values[i];
    return line;
}

// WriteBytes opens the file in binary mode and truncates it, so a BOM or CR LF reaches the disk
// unchanged and a second call on the same path replaces the earlier text.
void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, Bytes(text.begin(), text.end()));
}

}  // namespace

TEST(TestProfileFile, RoundTripKeepsOrderAndValues) {
    // CurrentTestDir deletes and recreates the folder, so call it once, before writing; another
    // call in the same test would erase its files.
    const std::string dir = CurrentTestDir();
    // I01 appears twice with I02 between, so a reader or writer that sorted or merged by well
    // would fail the comparison by index. 0.1f and 1.0e-7f have no short binary form, so they come
    // back equal only if enough digits are written.
    const std::vector<stDataLine> inj = {
        Line(0, "I01", TORVDate(2011, 7, 27), 2001.25f, 2004.5f, {35.5f, 120.125f}),
        Line(0, "I02", TORVDate(2011, 7, 27), 1999.0f, 2003.0f, {64.5f, 0.1f}),
        Line(0, "I01", TORVDate(2012, 1, 2), 2004.5f, 2008.0f, {100.0f, 1.0e-7f})};
    // The year 999 checks that a year with fewer than four digits survives the round trip.
    const std::vector<stDataLine> prod = {
        Line(1, "P01", TORVDate(999, 1, 2), 1500.0f, 1510.0f, {12.5f, 3.25f, 74.0f})};
    CString error;
    ASSERT_TRUE(ktTestProfileWriter::Write((dir + "/inj.prf").c_str(), 0, inj, error)) << error.str();
    ASSERT_TRUE(ktTestProfileWriter::Write((dir + "/prod.prf").c_str(), 1, prod, error)) << error.str();

    ktTestProfileFile file((dir + "/inj.prf").c_str(), (dir + "/prod.prf").c_str());
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetTotalLines(), 4);
    // The expected order is every injector line first, then the producer lines, so index 3 is P01.
    std::vector<stDataLine> all(inj);
    all.insert(all.end(), prod.begin(), prod.end());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        AUptr<stDataLine> got = file.GetDataLineAt(i);
        const stDataLine& want = all[static_cast<size_t>(i)];
        EXPECT_EQ(got->type, want.type);
        EXPECT_EQ(got->wellName, want.wellName);
        EXPECT_EQ(got->date, want.date);
        EXPECT_EQ(got->top, want.top);
        EXPECT_EQ(got->bottom, want.bottom);
        // This has to stop the test: the loop below is bounded by the count that was read, and a
        // larger one would run past the end of want.values.
        ASSERT_EQ(got->valueCount, want.type == 0 ? 2 : 3);
        for (int v = 0; v < got->valueCount; ++v) EXPECT_EQ(got->values[v], want.values[v]);
    }
    // Valid indexes are 0 to 3, so 4 is the first one past the end.
    EXPECT_THROW(file.GetDataLineAt(4), CInvalidArgException);
    EXPECT_THROW(file.GetDataLineAt(-1), CInvalidArgException);
    EXPECT_EQ(ktTestProfileFile::GetValueCount(0), 2);
    EXPECT_EQ(ktTestProfileFile::GetValueCount(1), 3);
}

TEST(TestProfileFile, CommentsBlankLinesTabsCrLfAndABomAreAccepted) {
    const std::string dir = CurrentTestDir();
    // Only the W-1 line carries data; it starts with a tab and mixes tabs with runs of spaces. The
    // # ends the escape \xBF because it is not a hex digit; a letter from a to f there would be
    // absorbed into it.
    WriteText(dir + "/inj.prf",
              "\xEF\xBB\xBF# header\r\n\r\n   \t\n\tW-1\t2010/01/05  1.5e3 1501 +40 -2.5e-1\r\n  # indented comment\n");
    // An empty producer file is valid and adds no lines, which leaves the total at 1.
    WriteText(dir + "/prod.prf", "");
    ktTestProfileFile file((dir + "/inj.prf").c_str(), (dir + "/prod.prf").c_str());
    ASSERT_TRUE(file.Read()) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetTotalLines(), 1);
    AUptr<stDataLine> line = file.GetDataLineAt(0);
    EXPECT_EQ(line->wellName, "W-1");
    EXPECT_EQ(line->date, TORVDate(2010, 1, 5));
    EXPECT_EQ(line->top, 1500.0f);
    EXPECT_EQ(line->bottom, 1501.0f);
    EXPECT_EQ(line->values[0], 40.0f);
    EXPECT_EQ(line->values[1], -0.25f);
}

TEST(TestProfileFile, BadLinesAreRefusedWithFileAndLineNumber) {
    const std::string dir = CurrentTestDir();
    struct Case {
        const char* what;
        bool inInjectorFile;
        const char* line;
        const char* messagePart;
    };
    // Value counts depend on the file: three values are too many for an injector and two are too
    // few for a producer. The number in a value message counts values, not columns: 3x is the
    // seventh field but the third value. A bad bottom depth is expected to give the same text as a
    // bad top depth.
    const Case cases[] = {
        {"injector line with one value", true, "I01 2011/07/27 10 12 35", "不足"},
        {"producer line with two values", false, "P01 2011/07/27 10 12 35 40", "不足"},
        {"only a well name", true, "I01", "不足"},
        {"injector line with three values", true, "I01 2011/07/27 10 12 35 40 5", "过多"},
        {"date with dashes", true, "I01 2011-07-27 10 12 35 40", "日期"},
        {"month 13", true, "I01 2011/13/01 10 12 35 40", "日期"},
        {"February 30", false, "P01 2011/02/30 10 12 1 2 3", "日期"},
        {"two-digit year", true, "I01 11/07/27 10 12 35 40", "日期"},
        {"integer date form", true, "I01 20110727 10 12 35 40", "日期"},
        {"top not a number", true, "I01 2011/07/27 ten 12 35 40", "顶深"},
        {"bottom with a unit", true, "I01 2011/07/27 10 12m 35 40", "顶深"},
        {"value with trailing text", false, "P01 2011/07/27 10 12 1 2 3x", "第 3 个"},
        {"value not finite", true, "I01 2011/07/27 10 12 nan 40", "第 1 个"},
        {"value infinite", true, "I01 2011/07/27 10 12 35 inf", "第 2 个"},
        {"value out of float range", true, "I01 2011/07/27 10 12 1e999 40", "第 1 个"},
    };
    const std::string inj = dir + "/inj.prf", prod = dir + "/prod.prf";
    for (const Case& test : cases) {
        const std::string good = "# ok\nW 2011/07/27 1 2 3 4\n";
        const std::string goodProd = "W 2011/07/27 1 2 3 4 5\n\n";
        // The bad line goes into one file while the other stays valid, so the refusal can be
        // traced to that line.
        WriteText(inj, test.inInjectorFile ? good + test.line + "\n" : good);
        WriteText(prod, test.inInjectorFile ? goodProd : goodProd + test.line + "\n");
        ktTestProfileFile file(inj.c_str(), prod.c_str());
        EXPECT_FALSE(file.Read()) << test.what;
        // Valid lines come before the bad one, yet none may be kept: a failed read leaves no
        // partial result.
        EXPECT_EQ(file.GetTotalLines(), 0) << test.what;
        const CString message = file.GetErrorMessage();
        EXPECT_NE(message.Find(test.messagePart), -1) << test.what << ": " << message.str();
        EXPECT_NE(message.Find((test.inInjectorFile ? inj : prod).c_str()), -1) << test.what;
        EXPECT_NE(message.Find("第 3 行"), -1) << test.what << ": " << message.str();
    }
}

TEST(TestProfileFile, MissingFilesAreRefused) {
    const std::string dir = CurrentTestDir();
    WriteText(dir + "/inj.prf", "I01 2011/07/27 10 12 35 40\n");
    // The injector file is valid here, so its line has to be dropped when the producer file cannot
    // be opened.
    ktTestProfileFile noProducer((dir + "/inj.prf").c_str(), (dir + "/none.prf").c_str());
    EXPECT_FALSE(noProducer.Read());
    EXPECT_EQ(noProducer.GetTotalLines(), 0);
    EXPECT_NE(noProducer.GetErrorMessage().Find("none.prf"), -1);
    ktTestProfileFile noInjector((dir + "/none.prf").c_str(), (dir + "/inj.prf").c_str());
    EXPECT_FALSE(noInjector.Read());
}
