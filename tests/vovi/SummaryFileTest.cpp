// The summary reader against the independent reader opm.io.ecl on the runs
// that `flow` wrote (scripts/make-summary-fixtures.sh): every vector's key
// and values, unified and separate files, a restart run continuing its base
// run; and its answers to damaged files and to a run still writing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "EclReference.h"
#include "EclRecordWriter.h"
#include "VoviTestFiles.h"
#include "ktSummaryFile.h"

using nlohmann::json;
using vovitest::Bytes;

namespace {

// Runs ktSummaryFile through Open, its getters and ReadVectors, and holds the results against
// three sources: JSON printed by a Python script, tables written out in the tests, and files
// generated or damaged on the spot. SummaryReference fetches the JSON and ExpectSameValues
// compares one vector with it. DamagedCase keeps a values file in memory, where a test finds an
// array with ArrayAt, alters bytes and calls Write before opening the result. Tests that write
// files work in a scratch folder named after the running test, which is emptied each time it is
// asked for.
std::string Fixture(const std::string& c) { return std::string(DOVAZODO_SOURCE_DIR) + "/tests/data/summary/" + c; }

// Returns a null json when the pipe cannot be opened or the output does not parse, so callers
// assert on is_null() before they index the result.
json SummaryReference(const std::string& spec) {
    const std::string command =
        "/usr/bin/python3 " + std::string(DOVAZODO_SOURCE_DIR) + "/tests/support/summary_reference.py " + spec;
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        pclose(pipe);
    }
    // The third argument turns parse exceptions off: bad or empty text yields a discarded value,
    // which the next line turns into null.
    json value = json::parse(text, nullptr, false);
    return value.is_discarded() ? json() : value;
}

// A null in the expected array stands for NaN, which JSON cannot express and which would fail any
// equality test. Other values must match exactly after narrowing to float. A length mismatch ends
// only this function, not the calling test.
void ExpectSameValues(const std::vector<float>& got, const json& expected, const std::string& key) {
    ASSERT_EQ(got.size(), expected.size()) << key;
    for (size_t s = 0; s < got.size(); ++s) {
        if (expected[s].is_null())
            EXPECT_TRUE(std::isnan(got[s])) << key << " step " << s;
        else
            EXPECT_EQ(got[s], expected[s].get<float>()) << key << " step " << s;
    }
}

// The parameter is the path of a run's header file below the summary fixture folder.
class SummaryCrossCheck : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SummaryCrossCheck, EveryVectorMatchesTheReferenceReader) {
    REQUIRE_REFERENCE_READER();
    const std::string spec = Fixture(GetParam());
    const json ref = SummaryReference(spec);
    ASSERT_FALSE(ref.is_null());
    ktSummaryFile file;
    ASSERT_TRUE(file.Open(spec.c_str())) << file.GetErrorMessage().str();
    EXPECT_TRUE(file.GetWarnings().empty());
    EXPECT_EQ(std::vector<int>({file.GetStartYear(), file.GetStartMonth(), file.GetStartDay()}),
              std::vector<int>({ref["start"][0], ref["start"][1], ref["start"][2]}));

    // Sets make the comparison independent of the order in which the two readers list the vectors,
    // while the indices in all keep the file's own order for ReadVectors.
    std::set<std::string> keys, refKeys;
    std::vector<int> all;
    for (size_t v = 0; v < file.GetVectors().size(); ++v) {
        keys.insert(file.GetVectors()[v].key.str());
        all.push_back(static_cast<int>(v));
    }
    for (const auto& item : ref["values"].items()) refKeys.insert(item.key());
    EXPECT_EQ(keys, refKeys);

    // All at once (whole PARAMS arrays), then each alone (one value per
    // ministep): the two paths must agree with the reference.
    std::vector<std::vector<float>> values;
    ASSERT_TRUE(file.ReadVectors(all, values)) << file.GetErrorMessage().str();
    for (size_t v = 0; v < all.size(); ++v) {
        const std::string key = file.GetVectors()[v].key.str();
        // A key absent from the reference has already failed the set comparison above. It must be
        // skipped here, because operator[] on a const json is undefined for a missing key.
        if (!ref["values"].contains(key)) continue;
        ExpectSameValues(values[v], ref["values"][key], key);
        std::vector<std::vector<float>> one;
        // The result has one column per requested index, so a single request leaves its values in
        // one[0].
        ASSERT_TRUE(file.ReadVectors({static_cast<int>(v)}, one)) << file.GetErrorMessage().str();
        ExpectSameValues(one[0], ref["values"][key], key);
    }
    const json& time = ref["values"]["TIME"];
    ASSERT_EQ(file.GetDays().size(), time.size());
    for (size_t s = 0; s < time.size(); ++s) EXPECT_EQ(file.GetDays()[s], time[s].get<double>());
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SummaryCrossCheck,
                         ::testing::Values("tiny/TINYSUM.SMSPEC", "tiny/TINYSEP.SMSPEC", "tiny/TINYRST.SMSPEC",
                                           "spe1/SPE1CASE1.SMSPEC", "ensemble/real-3/CASE.SMSPEC"));

// The reference reader does not read the formatted form: the same run
// written as text is compared with the reference's values of the binary
// files, to the text's precision.
TEST(SummaryFile, TheFormattedFormMatchesTheBinaryRun) {
    REQUIRE_REFERENCE_READER();
    const json ref = SummaryReference(Fixture("tiny/TINYSUM.SMSPEC"));
    ASSERT_FALSE(ref.is_null());
    ktSummaryFile file;
    ASSERT_TRUE(file.Open(Fixture("tiny/TINYFMT.FSMSPEC").c_str())) << file.GetErrorMessage().str();
    // Equal counts here, together with the check below that each key exists in the reference, show
    // that neither side has extra vectors as long as the keys are distinct.
    ASSERT_EQ(file.GetVectors().size(), ref["values"].size());
    std::vector<int> all;
    for (size_t v = 0; v < file.GetVectors().size(); ++v) all.push_back(static_cast<int>(v));
    std::vector<std::vector<float>> values;
    ASSERT_TRUE(file.ReadVectors(all, values)) << file.GetErrorMessage().str();
    for (size_t v = 0; v < all.size(); ++v) {
        const std::string key = file.GetVectors()[v].key.str();
        ASSERT_TRUE(ref["values"].contains(key)) << key;
        const json& expected = ref["values"][key];
        ASSERT_EQ(values[v].size(), expected.size()) << key;
        // The tolerance is relative for large values and absolute near zero: an expected 200
        // allows about 0.0002, an expected 0 allows 0.000001.
        for (size_t s = 0; s < expected.size(); ++s)
            EXPECT_NEAR(values[v][s], expected[s].get<double>(), 1e-6 * (1 + std::abs(expected[s].get<double>())))
                << key << " step " << s;
    }
}

TEST(SummaryFile, KeysFollowTheFileConventionsForEveryKindOfVector) {
    ktSummaryFile file;
    // The path has no extension, so this also covers finding the run's files from its bare name.
    ASSERT_TRUE(file.Open(Fixture("tiny/TINYSUM").c_str())) << file.GetErrorMessage().str();
    std::map<std::string, const EclSummaryVector*> byKey;
    // The map stores pointers into the reader's own list, which relies on GetVectors returning a
    // reference. The file must outlive the map and must not be opened again while the map is in
    // use.
    for (const auto& v : file.GetVectors()) byKey[v.key.str()] = &v;
    struct Case {
        const char* key;
        const char* keyword;
        const char* name;
        int number;
        const char* unit;
    };
    // The number is 0 where the key carries none. For a cell it is the index counted from 1 with i
    // running fastest; on 5 by 5 layers, cell 5,5,3 gives 5 + 4*5 + 2*25 = 75 and cell 5,5,1 gives
    // 25.
    const Case cases[] = {
        {"FOPR", "FOPR", "", 0, "SM3/DAY"},           {"WBHP:PROD", "WBHP", "PROD", 0, "BARSA"},
        {"GOPR:G1", "GOPR", "G1", 0, "SM3/DAY"},      {"RPR:1", "RPR", "", 1, "BARSA"},
        {"BPR:5,5,3", "BPR", "", 75, "BARSA"},        {"COPR:PROD:5,5,1", "COPR", "PROD", 25, "SM3/DAY"},
        {"AAQP:1", "AAQP", "", 1, "BARSA"},           {"TIME", "TIME", "", 0, "DAYS"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(byKey.count(c.key)) << c.key;
        const EclSummaryVector& v = *byKey[c.key];
        EXPECT_EQ(v.keyword.str(), c.keyword) << c.key;
        EXPECT_EQ(v.name.str(), c.name) << c.key;
        EXPECT_EQ(v.number, c.number) << c.key;
        EXPECT_EQ(v.unit.str(), c.unit) << c.key;
    }
}

TEST(SummaryFile, ARestartRunContinuesItsBaseRun) {
    ktSummaryFile base, restart;
    ASSERT_TRUE(base.Open(Fixture("tiny/TINYSUM.SMSPEC").c_str()));
    ASSERT_TRUE(restart.Open(Fixture("tiny/TINYRST.SMSPEC").c_str())) << restart.GetErrorMessage().str();
    // The base's steps before the restart's first, then the restart's own.
    const std::vector<double>& days = restart.GetDays();
    // Guards the accesses to the first and last element below.
    ASSERT_GT(days.size(), 4u);
    EXPECT_EQ(days[0], base.GetDays()[0]);
    // The join must not step back in time, as it would if base steps later than the restart's
    // first were kept. Equal neighbours would still pass.
    EXPECT_TRUE(std::is_sorted(days.begin(), days.end()));
    EXPECT_EQ(days.back(), 210.0);
}

// A run of more vectors than one record holds and of more ministeps than
// one read takes, every value telling its vector and step: however the
// vectors are asked for (all, backwards, a scattered few with repeats, a
// run across a record's end), each comes out as its own column.
TEST(SummaryFile, ManyVectorsInAnyOrderComeOutAsTheirOwnColumns) {
    // At 1000 values to a record, each PARAMS array spans three records of 1000, 1000 and 103
    // values.
    const int nVectors = 2103, nSteps = 150;
    // Steps stay below 1000, so no two pairs of vector and step share a value. The largest, 2102 *
    // 1000 + 149 = 2102149, is below 2^24, so a float holds each one exactly and the test can
    // compare with equality.
    const auto value = [](int v, int s) { return static_cast<float>(v * 1000 + s); };
    const std::string dir = vovitest::CurrentTestDir();
    {
        EclRecordWriter header;
        ASSERT_TRUE(header.Open((dir + "/WIDE.SMSPEC").c_str()));
        // Vector 0 is TIME, which belongs to no well and gets the filler name. Both lists must
        // stay the same length, as entry v of each describes vector v.
        std::vector<CString> keywords{"TIME"}, names{":+:+:+:+"};
        for (int v = 1; v < nVectors; ++v) {
            keywords.push_back("WOPR");
            names.push_back(CString(("W" + std::to_string(v)).c_str()));
        }
        // The first entry is the vector count and has to agree with the length of KEYWORDS,
        // WGNAMES and every PARAMS. No units or numbers arrays are written, so Open has to succeed
        // without them.
        header.WriteInts("DIMENS", std::vector<int>({nVectors, 1, 1, 1, 0, -1}));
        header.WriteTexts("KEYWORDS", keywords);
        header.WriteTexts("WGNAMES", names);
        header.WriteInts("STARTDAT", std::vector<int>({1, 1, 2020, 0, 0, 0}));
        ASSERT_TRUE(header.Close());
        EclRecordWriter values;
        ASSERT_TRUE(values.Open((dir + "/WIDE.UNSMRY").c_str()));
        std::vector<float> params(nVectors);
        for (int s = 0; s < nSteps; ++s) {
            values.WriteInts("MINISTEP", std::vector<int>({s}));
            params[0] = static_cast<float>(s);  // TIME, in days
            for (int v = 1; v < nVectors; ++v) params[v] = value(v, s);
            values.WriteFloats("PARAMS", params);
        }
        ASSERT_TRUE(values.Close());
    }
    ktSummaryFile file;
    ASSERT_TRUE(file.Open((dir + "/WIDE.SMSPEC").c_str())) << file.GetErrorMessage().str();
    ASSERT_EQ(file.GetStepCount(), nSteps);

    std::vector<int> all, backwards, scattered, acrossRecords;
    for (int v = 1; v < nVectors; ++v) all.push_back(v);
    backwards.assign(all.rbegin(), all.rend());
    // Pairs one index from the low end with one from the high end: 1 with 2102, 30 with 2073 and
    // so on, so the request jumps back and forth between records.
    for (int v = 1; v < nVectors; v += 29) scattered.push_back(v), scattered.push_back(nVectors - v);
    // Asks for vector 1 a second time; both columns must be filled.
    scattered.push_back(scattered.front());
    // Indices 999 and 1000 lie in different records, as do 1999 and 2000 in the next loop. The two
    // runs form one request with a gap between them.
    for (int v = 990; v < 1010; ++v) acrossRecords.push_back(v);
    for (int v = 1990; v < 2003; ++v) acrossRecords.push_back(v);
    for (const auto& [what, asked] : std::vector<std::pair<const char*, std::vector<int>>>{
             {"all", all}, {"backwards", backwards}, {"scattered", scattered}, {"across records", acrossRecords}}) {
        SCOPED_TRACE(what);
        std::vector<std::vector<float>> columns;
        ASSERT_TRUE(file.ReadVectors(asked, columns)) << file.GetErrorMessage().str();
        ASSERT_EQ(columns.size(), asked.size());
        for (size_t i = 0; i < asked.size(); ++i) {
            ASSERT_EQ(columns[i].size(), size_t(nSteps));
            // ASSERT rather than EXPECT, so that a shifted column stops at its first wrong value
            // instead of reporting hundreds of thousands.
            for (int s = 0; s < nSteps; ++s)
                ASSERT_EQ(columns[i][s], value(asked[i], s)) << "vector " << asked[i] << " step " << s;
        }
    }
}

// ---------------------------------------------------------------- damage

namespace {

// A copy of the tiny run in a scratch folder, its values file altered.
struct DamagedCase {
    std::string dir, spec, values;
    // The altered content lives only here until Write is called; the constructor puts just the
    // header file on disk.
    Bytes bytes;
    DamagedCase() {
        // This empties the test's folder, so constructing another DamagedCase in the same test
        // deletes the files of the previous one. The copy below depends on it, since copy_file
        // throws if the target exists.
        dir = vovitest::CurrentTestDir();
        spec = dir + "/CASE.SMSPEC";
        values = dir + "/CASE.UNSMRY";
        std::filesystem::copy_file(Fixture("tiny/TINYSUM.SMSPEC"), spec);
        bytes = vovitest::ReadBytes(Fixture("tiny/TINYSUM.UNSMRY"));
    }
    // The offset of the n-th array of that keyword (from 0).
    size_t ArrayAt(const char* keyword, int n) const {
        // Offsets point at the length marker that opens a header record: 4 bytes marker, 8 name, 4
        // count, 4 type, 4 closing marker, 24 in all. The array's first data record starts right
        // after.
        size_t at = 0;
        while (at + 24 <= bytes.size()) {
            const std::string name(bytes.data() + at + 4, 8);
            const int32_t count = BigEndian(at + 12);
            const std::string type(bytes.data() + at + 16, 4);
            // The keyword is matched as a prefix because names are padded to 8 characters. The
            // decrement runs only on a match, so n counts arrays of this keyword alone.
            if (name.compare(0, std::strlen(keyword), keyword) == 0 && n-- == 0) return at;
            const int size = type == "CHAR" ? 8 : type == "DOUB" ? 8 : 4;
            const int per = type == "CHAR" ? 105 : 1000;
            // Rounds up, as each data record adds two 4-byte markers. For 2103 REAL values that is
            // 3 records, so the step is 24 + 8412 + 24 = 8460 bytes; an empty array has no data
            // record and takes 24.
            const int records = (count + per - 1) / per;
            at += 24 + size_t(count) * size + size_t(records) * 8;
        }
        return std::string::npos;
    }
    int32_t BigEndian(size_t at) const {
        uint32_t v;
        // Copied rather than cast, since the offset need not be aligned. The swap assumes a
        // little-endian host.
        std::memcpy(&v, bytes.data() + at, 4);
        return static_cast<int32_t>(__builtin_bswap32(v));
    }
    void Write() const { vovitest::WriteBytes(values, bytes); }
};

}  // namespace

TEST(SummaryFile, ARunStillWritingGivesItsWholeMinistepsWithAWarning) {
    DamagedCase c;
    ktSummaryFile whole;
    ASSERT_TRUE(whole.Open(Fixture("tiny/TINYSUM.SMSPEC").c_str()));
    const int steps = whole.GetStepCount();
    // Cut inside the last PARAMS array, and just after the last MINISTEP's
    // header.
    for (size_t cut : {c.bytes.size() - 6, c.ArrayAt("PARAMS", steps - 1) + 10}) {
        SCOPED_TRACE(cut);
        // A fresh copy for each cut; the outer case serves only for its size and offsets.
        DamagedCase d;
        d.bytes.resize(cut);
        d.Write();
        ktSummaryFile file;
        ASSERT_TRUE(file.Open(d.spec.c_str())) << file.GetErrorMessage().str();
        // Either cut costs exactly the last ministep, and the steps before it stay readable.
        EXPECT_EQ(file.GetStepCount(), steps - 1);
        ASSERT_EQ(file.GetWarnings().size(), 1u);
        EXPECT_NE(file.GetWarnings()[0].str().find("CASE.UNSMRY"), std::string::npos);
        EXPECT_NE(file.GetWarnings()[0].str().find("运行可能尚未结束"), std::string::npos);
        std::vector<std::vector<float>> values;
        ASSERT_TRUE(file.ReadVectors({0}, values));
        EXPECT_EQ(values[0].size(), size_t(steps - 1));
    }
}

TEST(SummaryFile, DamagedFilesAreRefusedWithFileOffsetAndReason) {
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*damage)(DamagedCase&);
        const char* reason;
    };
    const Case cases[] = {
        {"a data record's length in the middle",
         [](DamagedCase& c) { c.bytes[c.ArrayAt("PARAMS", 2) + 24 + 3] ^= 0x10; }, "数据记录长度"},
        {"a PARAMS array of another length",
         [](DamagedCase& c) {
             // The element count of the second PARAMS is one less; its data no
             // longer fits its frames.
             const size_t at = c.ArrayAt("PARAMS", 1) + 12;
             // The count is big-endian, so its fourth byte is the lowest.
             c.bytes[at + 3] = static_cast<char>(c.bytes[at + 3] - 1);
         },
         "PARAMS"},
        {"an unknown array type", [](DamagedCase& c) { std::memcpy(&c.bytes[c.ArrayAt("MINISTEP", 3) + 16], "XXXX", 4); },
         "未知"},
        {"a step time that is no number",
         [](DamagedCase& c) {
             // TIME is the first value of each PARAMS.
             const char nan[4] = {0x7F, static_cast<char>(0xC0), 0, 0};
             // Skips the 24-byte header record and the 4-byte marker of the data record. The bytes
             // are a quiet NaN in big-endian order.
             std::memcpy(&c.bytes[c.ArrayAt("PARAMS", 4) + 24 + 4], nan, 4);
         },
         "不是可用的天数"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DamagedCase c;
        const size_t before = c.bytes.size();
        k.damage(c);
        // The damage must keep the length, because a shortened file would be taken for a run still
        // writing and opened with a warning.
        ASSERT_EQ(c.bytes.size(), before);
        c.Write();
        ktSummaryFile file;
        bool ok = file.Open(c.spec.c_str());
        // Refusal may come from Open or from ReadVectors; the message is checked the same way for
        // both.
        if (ok) {
            // A damaged value record is found when it is read.
            std::vector<int> all;
            for (size_t v = 0; v < file.GetVectors().size(); ++v) all.push_back(static_cast<int>(v));
            std::vector<std::vector<float>> values;
            ok = file.ReadVectors(all, values);
        }
        ASSERT_FALSE(ok);
        const std::string error = file.GetErrorMessage().str();
        EXPECT_NE(error.find("CASE.UNSMRY"), std::string::npos) << error;
        // The message must contain the word for offset, besides the file name and the reason.
        EXPECT_NE(error.find("偏移"), std::string::npos) << error;
        EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    }
}

TEST(SummaryFile, MissingFilesAreNamed) {
    const std::string dir = vovitest::CurrentTestDir();
    ktSummaryFile file;
    EXPECT_FALSE(file.Open((dir + "/NONE").c_str()));
    EXPECT_NE(file.GetErrorMessage().str().find("NONE"), std::string::npos);
    // Now the header exists but the values file does not, so the error must name the values file
    // instead of the path that was passed in.
    std::filesystem::copy_file(Fixture("tiny/TINYSUM.SMSPEC"), dir + "/CASE.SMSPEC");
    EXPECT_FALSE(file.Open((dir + "/CASE").c_str()));
    EXPECT_NE(file.GetErrorMessage().str().find("CASE.UNSMRY"), std::string::npos) << file.GetErrorMessage().str();
}
