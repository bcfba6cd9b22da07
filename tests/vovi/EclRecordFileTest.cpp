// The reader of the binary record format against files written by the
// project's writer and against byte layouts built here by hand: values of
// every type across record boundaries, the frames, and damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

#include "VoviTestFiles.h"
#include "vovi.h"

using namespace vovitest;

namespace {

// Writes record files with EclRecordWriter and reads them back with EclRecordFile, either as
// written or after single bytes were changed or cut off. A reader is opened first, then Index
// lists the arrays or Next steps to one, and the resulting EclArray, which carries the type, count
// and offsets, is handed to the read call for its type. Damaged input must make one of these calls
// return false, after which GetError holds the message that the tests search. BE and PutBE reach
// into the bytes directly, so the layout is checked without the reader.
uint32_t BE(const Bytes& b, size_t at) {
    uint32_t v = 0;
    // The cast keeps a byte of 0x80 or above from being sign-extended where char is signed. Bytes
    // 0, 0, 1, 2 give 1 * 256 + 2 = 258.
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}

// Fills from the last byte back while v is shifted down, so 258 is stored as 0, 0, 1, 2. The four
// bytes must already exist; the size of b stays the same.
void PutBE(Bytes& b, size_t at, uint32_t v) {
    for (int i = 3; i >= 0; --i, v >>= 8) b[at + i] = static_cast<char>(v & 0xFF);
}

// A file with an array of each type; the numeric ones span several records.
std::string WriteMixed(const std::string& dir) {
    const std::string path = dir + "/MIXED.EGRID";
    EclRecordWriter w;
    EXPECT_TRUE(w.Open(CString(path)));
    std::vector<int> ints(2500);
    for (int i = 0; i < 2500; ++i) ints[i] = i * 7 - 3000;
    w.WriteInts("INTS", ints);
    std::vector<float> floats(1000);
    for (int i = 0; i < 1000; ++i) floats[i] = 0.25f * i - 1.5f;
    w.WriteFloats("FLOATS", floats);
    std::vector<double> doubles(1001);
    // Steps of a half at 1e10 are exact in a double but not in a float, where neighbouring values
    // are 1024 apart; the rounding check on this array depends on that. The 1001st value needs a
    // second record.
    for (int i = 0; i < 1001; ++i) doubles[i] = 1e10 + i * 0.5;
    w.WriteDoubles("DOUBLES", doubles);
    std::vector<CString> texts;
    // One text more than the 105 that fill a record, so T105 starts a second one.
    for (int i = 0; i < 106; ++i) texts.push_back(FormatString("T%d", i));
    w.WriteTexts("TEXTS", texts);
    w.WriteTexts("LONG", {CString("a long text of many words"), CString("")}, 56);
    w.WriteMessage("STARTSOL");
    w.WriteInts("EMPTY", std::vector<int>());
    // The vector is a temporary, which lives until this call has returned. The type text makes
    // WriteInts label the integers LOGI.
    w.WriteInts("FLAGS", std::vector<int>{0, -1, 1}.data(), 3, "LOGI");
    EXPECT_TRUE(w.Close());
    return path;
}

}  // namespace

TEST(EclRecordFile, ReadsEveryTypeAcrossRecordBoundaries) {
    const std::string path = WriteMixed(CurrentTestDir());
    EclRecordFile file;
    ASSERT_TRUE(file.Open(CString(path)));
    std::vector<EclArray> arrays;
    ASSERT_TRUE(file.Index(arrays)) << file.GetError().str();
    std::vector<std::string> keywords;
    for (const EclArray& a : arrays) keywords.push_back(a.keyword.str());
    EXPECT_EQ(keywords, (std::vector<std::string>{"INTS", "FLOATS", "DOUBLES", "TEXTS", "LONG", "STARTSOL", "EMPTY",
                                                  "FLAGS"}));
    // 2500 integers: records of 1000, 1000 and 500, each framed.
    EXPECT_EQ(arrays[0].endOffset - arrays[0].dataOffset, 2500 * 4 + 3 * 8);
    // dataOffset is the place of the leading length of the first data record, so the header
    // between the arrays takes 24 bytes: 16 of content and two lengths of 4.
    EXPECT_EQ(arrays[1].dataOffset, arrays[0].endOffset + 24);

    AUptrArray<char> ints, floats;
    ASSERT_TRUE(file.ReadInts(arrays[0], ints));
    for (int i : {0, 999, 1000, 1999, 2000, 2499}) EXPECT_EQ(ints.as<int>()[i], i * 7 - 3000) << i;
    ASSERT_TRUE(file.ReadFloats(arrays[1], floats));
    for (int i : {0, 1, 999}) EXPECT_EQ(floats.as<float>()[i], 0.25f * i - 1.5f);
    std::vector<double> doubles;
    ASSERT_TRUE(file.ReadDoubles(arrays[2], doubles));
    ASSERT_EQ(doubles.size(), 1001u);
    EXPECT_EQ(doubles[1000], 1e10 + 500.0);
    AUptrArray<char> rounded;
    // A DOUB array may be read as floats and is rounded: 1e10 + 1.5 becomes 1e10, the nearest
    // float.
    ASSERT_TRUE(file.ReadFloats(arrays[2], rounded));
    EXPECT_EQ(rounded.as<float>()[3], static_cast<float>(1e10 + 1.5));
    std::vector<CString> texts;
    ASSERT_TRUE(file.ReadTexts(arrays[3], texts));
    ASSERT_EQ(texts.size(), 106u);
    EXPECT_EQ(texts[104].str(), "T104");
    EXPECT_EQ(texts[105].str(), "T105");
    ASSERT_TRUE(file.ReadTexts(arrays[4], texts));
    EXPECT_EQ(arrays[4].type.elementSize, 56);
    EXPECT_EQ(texts, (std::vector<CString>{CString("a long text of many words"), CString("")}));
    EXPECT_EQ(arrays[5].type.type, EclType::Mess);
    EXPECT_EQ(arrays[6].count, 0);
    AUptrArray<char> flags;
    ASSERT_TRUE(file.ReadInts(arrays[7], flags));
    EXPECT_EQ(flags.as<int>()[1], -1);

    // Types are not converted behind the caller's back.
    EXPECT_FALSE(file.ReadInts(arrays[1], ints));
    EXPECT_NE(file.GetError().str().find("不是整数"), std::string::npos) << file.GetError().str();
    EXPECT_FALSE(file.ReadTexts(arrays[0], texts));
}

TEST(EclRecordFile, TheBytesAreBigEndianFramedRecords) {
    const std::string dir = CurrentTestDir();
    EclRecordWriter w;
    ASSERT_TRUE(w.Open(CString(dir + "/ONE.INIT")));
    w.WriteInts("KEY", std::vector<int>{1, 258});
    ASSERT_TRUE(w.Close());
    const Bytes b = ReadBytes(dir + "/ONE.INIT");
    ASSERT_EQ(b.size(), 24u + 4 + 8 + 4);
    // A frame length counts the content without the lengths themselves: 8 for the keyword, 4 for
    // the count and 4 for the type make 16, repeated after the header at offset 20.
    EXPECT_EQ(BE(b, 0), 16u);
    EXPECT_EQ(std::string(b.data() + 4, 8), "KEY     ");
    EXPECT_EQ(BE(b, 12), 2u);
    EXPECT_EQ(std::string(b.data() + 16, 4), "INTE");
    EXPECT_EQ(BE(b, 20), 16u);
    EXPECT_EQ(BE(b, 24), 8u);
    EXPECT_EQ(BE(b, 28), 1u);
    EXPECT_EQ(BE(b, 32), 258u);
    EXPECT_EQ(BE(b, 36), 8u);
    EXPECT_TRUE(EclRecordFile::LooksLike(b.data(), static_cast<int64_t>(b.size())));
    // Here the keyword comes first, without a leading length of 16; the next call passes one byte
    // less than a whole framed header.
    EXPECT_FALSE(EclRecordFile::LooksLike("INITHEAD\3\0\0\0INTE........", 24));
    EXPECT_FALSE(EclRecordFile::LooksLike(b.data(), 23));
}

// Every cut of the file, and every flipped byte of the frames, is refused
// with the file, the offset and a reason; nothing is read past the end.
TEST(EclRecordFile, DamagedFilesAreRefusedWithFileOffsetAndReason) {
    const std::string dir = CurrentTestDir();
    const std::string path = WriteMixed(dir);
    const Bytes whole = ReadBytes(path);
    const std::string damaged = dir + "/DAMAGED.EGRID";
    // Opens and indexes the damaged file and reads each array with the call for its type, stopping
    // at the first failure. The comma expressions store the message and then return false; on
    // success error is left as it was. A MESS array has no values to read.
    auto readAll = [&](std::string& error) {
        EclRecordFile file;
        if (!file.Open(CString(damaged))) return error = file.GetError().str(), false;
        std::vector<EclArray> arrays;
        if (!file.Index(arrays)) return error = file.GetError().str(), false;
        for (const EclArray& a : arrays) {
            AUptrArray<char> data;
            std::vector<CString> texts;
            std::vector<double> doubles;
            const EclType t = a.type.type;
            const bool ok = t == EclType::Inte || t == EclType::Logi ? file.ReadInts(a, data)
                            : t == EclType::Real                    ? file.ReadFloats(a, data)
                            : t == EclType::Doub                    ? file.ReadDoubles(a, doubles)
                            : t == EclType::Mess                    ? true
                                                                    : file.ReadTexts(a, texts);
            if (!ok) return error = file.GetError().str(), false;
        }
        return true;
    };
    EclRecordFile file;
    ASSERT_TRUE(file.Open(CString(path)));
    std::vector<EclArray> arrays;
    ASSERT_TRUE(file.Index(arrays));
    std::string error;
    // Cuts 1 to 64 are tried one by one, which covers the first header and the start of its data;
    // then come 161, 258 and so on. The odd step of 97 lets the cuts fall at different alignments
    // within a four-byte value.
    for (size_t cut = 1; cut < whole.size(); cut += cut < 64 ? 1 : 97) {
        // A cut between two arrays leaves a shorter sound file.
        if (std::any_of(arrays.begin(), arrays.end(), [&](const EclArray& a) { return a.endOffset == int64_t(cut); }))
            continue;
        WriteBytes(damaged, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        EXPECT_FALSE(readAll(error)) << "cut at " << cut;
        EXPECT_NE(error.find("文件 " + damaged + " 偏移 "), std::string::npos) << error;
    }
    // Each of the four bytes of the frames around the header of FLOATS and
    // around its one data record; the message gives the record's offset.
    const EclArray& floats = arrays[1];
    // Each pair is the position of a frame length and the offset the message must name. The
    // closing length of the header is reported at the start of the header, but that of the data
    // record at its own position, endOffset - 4.
    const std::pair<int64_t, int64_t> frames[] = {{floats.headerOffset, floats.headerOffset},
                                                  {floats.headerOffset + 20, floats.headerOffset},
                                                  {floats.dataOffset, floats.dataOffset},
                                                  {floats.endOffset - 4, floats.endOffset - 4}};
    for (const auto& frame : frames)
        for (int byte = 0; byte < 4; ++byte) {
            Bytes bytes = whole;
            bytes[static_cast<size_t>(frame.first + byte)] ^= 0x40;
            WriteBytes(damaged, bytes);
            EXPECT_FALSE(readAll(error)) << "flipped byte " << frame.first + byte;
            // The colon after the number keeps an offset such as 12 from matching a message that
            // says 123.
            EXPECT_NE(error.find("偏移 " + std::to_string(frame.second) + "："), std::string::npos) << error;
        }
}

TEST(EclRecordFile, HeadersThatCannotBeTrustedAreRefusedBeforeReading) {
    const std::string dir = CurrentTestDir();
    const Bytes whole = ReadBytes(WriteMixed(dir));
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    // The offsets point into the first header, that of INTS: 0 is its leading length, 12 the count
    // and 16 the type. 0xFFFFFFFF reads as -1. A count of 2400 fits in the file, but asks for a
    // third record of 400 values, 1600 bytes, where the file has 500 values, 2000 bytes.
    const std::vector<Case> cases = {
        {"count beyond the file", [](Bytes& b) { PutBE(b, 12, 0x7FFFFFFF); }, "超出文件的剩余长度"},
        {"negative count", [](Bytes& b) { PutBE(b, 12, 0xFFFFFFFF); }, "为负"},
        {"unknown type", [](Bytes& b) { std::memcpy(b.data() + 16, "INTX", 4); }, "未知"},
        {"C000 type", [](Bytes& b) { std::memcpy(b.data() + 16, "C000", 4); }, "未知"},
        {"header length", [](Bytes& b) { PutBE(b, 0, 17); }, "长度标记"},
        {"fewer values in the count", [](Bytes& b) { PutBE(b, 12, 2400); }, "数据记录"},
    };
    const std::string damaged = dir + "/BAD.EGRID";
    for (const Case& c : cases) {
        Bytes bytes = whole;
        c.damage(bytes);
        WriteBytes(damaged, bytes);
        EclRecordFile file;
        ASSERT_TRUE(file.Open(CString(damaged)));
        EclArray a;
        AUptrArray<char> data;
        // Either call may refuse: when Next fails on the header, ReadInts is not run, and a header
        // that passes can still be contradicted by its data records.
        const bool ok = file.Next(a) && file.ReadInts(a, data);
        EXPECT_FALSE(ok) << c.what;
        EXPECT_NE(file.GetError().str().find(c.reason), std::string::npos) << c.what << ": " << file.GetError().str();
    }
    // A folder is not read as a file.
    EclRecordFile folder;
    EXPECT_FALSE(folder.Open(CString(dir)));
    EXPECT_NE(folder.GetError().str().find("不是普通文件"), std::string::npos);
}

// Large arrays are read a few hundred kilobytes at a time and, beyond a few
// megabytes, written past the caches: every value lands in its place, and
// a damaged record deep inside is reported at its own offset.
TEST(EclRecordFile, LargeArraysAreReadPieceByPiece) {
    const std::string dir = CurrentTestDir();
    const std::string path = dir + "/LARGE.INIT";
    const int nInts = 200003, nFloats = 2100001;
    {
        EclRecordWriter w;
        ASSERT_TRUE(w.Open(CString(path)));
        std::vector<int> ints(nInts);
        for (int i = 0; i < nInts; ++i) ints[i] = i * 3 - 7;
        w.WriteInts("INTS", ints);
        std::vector<float> floats(nFloats);
        // Multiples of 0.5 up to about a million are exact in a float and no two are equal, so a
        // value in the wrong place shows.
        for (int i = 0; i < nFloats; ++i) floats[i] = 0.5f * static_cast<float>(i) - 11.0f;
        w.WriteFloats("FLOATS", floats);
        ASSERT_TRUE(w.Close());
    }
    EclRecordFile file;
    ASSERT_TRUE(file.Open(CString(path)));
    std::vector<EclArray> arrays;
    ASSERT_TRUE(file.Index(arrays)) << file.GetError().str();
    AUptrArray<char> ints, floats;
    ASSERT_TRUE(file.ReadInts(arrays[0], ints)) << file.GetError().str();
    ASSERT_TRUE(file.ReadFloats(arrays[1], floats)) << file.GetError().str();
    int wrongInts = 0, wrongFloats = 0;
    for (int i = 0; i < nInts; ++i) wrongInts += ints.as<int>()[i] != i * 3 - 7;
    for (int i = 0; i < nFloats; ++i) wrongFloats += floats.as<float>()[i] != 0.5f * static_cast<float>(i) - 11.0f;
    EXPECT_EQ(wrongInts, 0);
    EXPECT_EQ(wrongFloats, 0);

    // The leading length of record 140 of INTS and the closing one of record
    // 1500 of FLOATS, each far past the first piece.
    const Bytes whole = ReadBytes(path);
    // A full record takes 4008 bytes in the file: 1000 values of 4 bytes and a length of 4 on each
    // side.
    const int64_t record = 1000 * 4 + 8;
    // The first offset is the leading length of its record; the second skips that length and 4000
    // bytes of values to reach the closing one. The second member picks the array to read.
    const std::pair<int64_t, int> damages[] = {{arrays[0].dataOffset + 140 * record, 0},
                                               {arrays[1].dataOffset + 1500 * record + 4 + 4000, 1}};
    for (const auto& damage : damages) {
        Bytes bytes = whole;
        // The length 4000 is 0x0FA0; flipping this bit of its third byte makes it 0x1FA0, which is
        // 8096.
        bytes[static_cast<size_t>(damage.first + 2)] ^= 0x10;
        const std::string damaged = dir + "/LARGE_DAMAGED.INIT";
        WriteBytes(damaged, bytes);
        EclRecordFile broken;
        ASSERT_TRUE(broken.Open(CString(damaged)));
        AUptrArray<char> data;
        // The arrays were indexed in the undamaged file and the copy has the same layout, so their
        // offsets still hold. Without a call to Index, the error must come from the read itself.
        EXPECT_FALSE(damage.second == 0 ? broken.ReadInts(arrays[0], data) : broken.ReadFloats(arrays[1], data));
        EXPECT_NE(broken.GetError().str().find("偏移 " + std::to_string(damage.first) + "："), std::string::npos)
            << broken.GetError().str();
    }
}

// An array large enough to be read by several threads (where the process
// may use several processors): every value in place, every value handed to
// the watcher once, and of two damaged records the first in the file named.
TEST(EclRecordFile, ArraysReadByThreadsKeepTheirValuesAndTheFirstFault) {
    const std::string dir = CurrentTestDir();
    const std::string path = dir + "/THREADS.INIT";
    const int n = 12000001;
    // The pattern repeats after 100003 values, which is not a multiple of the record length, so
    // records that change places show up. The results are exact in a float.
    auto value = [](long long i) { return 0.25f * static_cast<float>(i % 100003) - 7.0f; };
    {
        EclRecordWriter w;
        ASSERT_TRUE(w.Open(CString(path)));
        std::vector<float> floats(n);
        for (int i = 0; i < n; ++i) floats[i] = value(i);
        w.WriteFloats("FLOATS", floats);
        ASSERT_TRUE(w.Close());
    }
    EclRecordFile file;
    ASSERT_TRUE(file.Open(CString(path)));
    std::vector<EclArray> arrays;
    ASSERT_TRUE(file.Index(arrays)) << file.GetError().str();
    std::mutex lock;
    std::vector<std::pair<long long, long long>> pieces;
    long long wrongSeen = 0;
    AUptrArray<char> data;
    // Several threads may run this callback at once. It compares the values before taking the lock
    // and holds the lock only to add to the shared results, which keeps the time threads wait for
    // each other short.
    ASSERT_TRUE(file.ReadFloats(arrays[0], data, [&](const float* values, long long first, long long count) {
        long long wrong = 0;
        for (long long i = 0; i < count; ++i) wrong += values[i] != value(first + i);
        std::lock_guard<std::mutex> hold(lock);
        pieces.emplace_back(first, count);
        wrongSeen += wrong;
    })) << file.GetError().str();
    long long wrong = 0;
    for (int i = 0; i < n; ++i) wrong += data.as<float>()[i] != value(i);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(wrongSeen, 0);
    // Pieces can arrive in any order. After sorting, each must start exactly where the one before
    // it ended, so a gap, an overlap or a repeated piece stops the test; the final comparison
    // catches a missing end.
    std::sort(pieces.begin(), pieces.end());
    long long covered = 0;
    for (const auto& piece : pieces) {
        ASSERT_EQ(piece.first, covered);
        covered += piece.second;
    }
    EXPECT_EQ(covered, n);

    const Bytes whole = ReadBytes(path);
    const int64_t record = 1000 * 4 + 8;
    const int64_t early = arrays[0].dataOffset + 4000 * record, late = arrays[0].dataOffset + 9000 * record;
    // The first round shows that the later fault is found when it stands alone. In the second the
    // earlier fault must be named, even if another thread meets the later one first.
    for (const std::vector<int64_t>& damaged : {std::vector<int64_t>{late}, {late, early}}) {
        Bytes bytes = whole;
        for (int64_t at : damaged) bytes[static_cast<size_t>(at + 2)] ^= 0x10;
        const std::string broken = dir + "/THREADS_DAMAGED.INIT";
        WriteBytes(broken, bytes);
        EclRecordFile reader;
        ASSERT_TRUE(reader.Open(CString(broken)));
        EXPECT_FALSE(reader.ReadFloats(arrays[0], data));
        const int64_t first = *std::min_element(damaged.begin(), damaged.end());
        EXPECT_NE(reader.GetError().str().find("偏移 " + std::to_string(first) + "："), std::string::npos)
            << reader.GetError().str();
    }
}

// Texts of four characters are as wide as a number but stay bytes: they are
// not swapped like the numbers.
TEST(EclRecordFile, FourCharacterTextsAreNotSwappedLikeNumbers) {
    const std::string path = CurrentTestDir() + "/TEXTS4.INIT";
    EclRecordWriter w;
    ASSERT_TRUE(w.Open(CString(path)));
    w.WriteTexts("UNITS", {CString("BARS"), CString("M3")}, 4);
    ASSERT_TRUE(w.Close());
    EclRecordFile file;
    ASSERT_TRUE(file.Open(CString(path)));
    EclArray a;
    ASSERT_TRUE(file.Next(a));
    EXPECT_EQ(a.typeText.str(), "C004");
    std::vector<CString> texts;
    ASSERT_TRUE(file.ReadTexts(a, texts)) << file.GetError().str();
    // Swapped bytes would give SRAB. M3 is shorter than the four characters of its element and
    // must come back without the padding.
    EXPECT_EQ(texts, (std::vector<CString>{CString("BARS"), CString("M3")}));
}

// Dimensions at the limit of an int are refused by the counts they imply,
// computed without overflow.
TEST(EclGridFile, DimensionsAtTheLimitAreCheckedInAWideType) {
    const std::string path = CurrentTestDir() + "/WIDE.EGRID";
    EclRecordWriter w;
    ASSERT_TRUE(w.Open(CString(path)));
    // The dimensions follow the first item. COORD needs 6 values for each of (nx + 1) * (ny + 1)
    // pillars, here 6 * 2147483648 * 2 = 25769803776, and even nx + 1 is beyond a 32-bit int.
    w.WriteInts("GRIDHEAD", std::vector<int>{1, 2147483647, 1, 1});
    w.WriteFloats("COORD", std::vector<float>(6, 0.0f));
    w.WriteFloats("ZCORN", std::vector<float>(8, 0.0f));
    ASSERT_TRUE(w.Close());
    ktEclGridFile file{CString(path)};
    EXPECT_FALSE(file.Read());
    EXPECT_NE(file.GetErrorMessage().str().find("主网格的 COORD 有 6 个值，2147483647 x 1 的网格应有 25769803776 个"),
              std::string::npos)
        << file.GetErrorMessage().str();
}
