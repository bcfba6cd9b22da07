// Helpers of the file reader tests: scratch folders, whole-file bytes and a
// walker over the blocks of a TORV file that follows docs/file-formats.md on
// its own (16-byte headers: 8-byte name, little-endian int32 count, 4-byte
// type; INTE/REAL 4 bytes, CHAR 8, CH16 16 per element).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vovitest {

using Bytes = std::vector<char>;

inline std::string ScratchDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(DOVAZODO_BINARY_DIR) / "test-vovi-scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string CurrentTestDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    return ScratchDir(name);
}

inline Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

struct BlockSpan {
    std::string name;  // without padding
    std::string type;
    int32_t count = 0;
    size_t offset = 0;  // of the header
    size_t end = 0;     // one past the data
    size_t CountOffset() const { return offset + 8; }
    size_t TypeOffset() const { return offset + 12; }
    size_t DataOffset() const { return offset + 16; }
};

inline int ElementBytes(const std::string& type) {
    if (type == "INTE" || type == "REAL") return 4;
    if (type == "CHAR") return 8;
    if (type == "CH16") return 16;
    return 0;
}

inline int32_t GetInt(const Bytes& bytes, size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[at + b]);
    return static_cast<int32_t>(v);
}

inline void PutInt(Bytes& bytes, size_t at, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

// The blocks of a well-formed file, in order.
inline std::vector<BlockSpan> WalkBlocks(const Bytes& bytes) {
    std::vector<BlockSpan> blocks;
    size_t at = 0;
    while (at + 16 <= bytes.size()) {
        BlockSpan span;
        span.offset = at;
        span.name = std::string(bytes.data() + at, 8);
        span.name.erase(span.name.find_last_not_of(' ') + 1);
        span.count = GetInt(bytes, at + 8);
        span.type = std::string(bytes.data() + at + 12, 4);
        span.end = at + 16 + static_cast<size_t>(span.count) * ElementBytes(span.type);
        blocks.push_back(span);
        at = span.end;
    }
    EXPECT_EQ(at, bytes.size()) << "the walker lost its way";
    return blocks;
}

inline Bytes MakeBlock(const std::string& name, const std::string& type, const std::vector<int32_t>& values) {
    Bytes b(16 + values.size() * 4, ' ');
    std::memcpy(b.data(), name.data(), std::min<size_t>(name.size(), 8));
    PutInt(b, 8, static_cast<int32_t>(values.size()));
    std::memcpy(b.data() + 12, type.data(), 4);
    for (size_t i = 0; i < values.size(); ++i) PutInt(b, 16 + 4 * i, values[i]);
    return b;
}

inline Bytes Splice(const Bytes& bytes, size_t from, size_t to, const Bytes& insert = Bytes()) {
    Bytes out(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(from));
    out.insert(out.end(), insert.begin(), insert.end());
    out.insert(out.end(), bytes.begin() + static_cast<std::ptrdiff_t>(to), bytes.end());
    return out;
}

// A named damaged variant of a file.
struct Damage {
    std::string what;
    Bytes bytes;
};

// The generic corpus of a TORV file: truncated at every block boundary and
// inside every header and data part, every block's count made negative,
// huge and one element more than the file holds, every type text made
// unknown or another known type, every block removed, bytes appended.
inline std::vector<Damage> GenericCorpus(const Bytes& good) {
    std::vector<Damage> corpus;
    const std::vector<BlockSpan> blocks = WalkBlocks(good);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const BlockSpan& s = blocks[b];
        const std::string id = "block " + std::to_string(b) + " " + s.name;
        corpus.push_back({id + ": cut before", Bytes(good.begin(), good.begin() + s.offset)});
        corpus.push_back({id + ": cut inside header", Bytes(good.begin(), good.begin() + s.offset + 5)});
        corpus.push_back({id + ": cut after header", Bytes(good.begin(), good.begin() + s.DataOffset())});
        if (s.end > s.DataOffset() + 1) {
            corpus.push_back({id + ": cut inside data",
                              Bytes(good.begin(), good.begin() + (s.DataOffset() + s.end) / 2)});
            corpus.push_back({id + ": one byte short", Bytes(good.begin(), good.begin() + s.end - 1)});
        }
        for (int32_t count : {-1, INT32_MIN, INT32_MAX, s.count + 1, s.count - 1}) {
            if (count == s.count - 1 && s.count == 0) continue;
            Bytes bad = good;
            PutInt(bad, s.CountOffset(), count);
            corpus.push_back({id + ": count " + std::to_string(count), bad});
        }
        // A property's data may be either of the two 4-byte types.
        const bool propertyData = b > 0 && blocks[b - 1].name == "PROPHEAD";
        for (const char* type : {"XXXX", "inte", "INTE", "REAL", "CHAR", "CH16"}) {
            if (s.type == type) continue;
            if (propertyData && ElementBytes(type) == 4) continue;
            Bytes bad = good;
            std::memcpy(bad.data() + s.TypeOffset(), type, 4);
            corpus.push_back({id + ": type " + type, bad});
        }
        corpus.push_back({id + ": removed", Splice(good, s.offset, s.end)});
    }
    Bytes longer = good;
    longer.insert(longer.end(), {'x', 'y', 'z'});
    corpus.push_back({"3 bytes appended", longer});
    Bytes extraBlock = good;
    Bytes empty = MakeBlock("EXTRA", "INTE", {});
    extraBlock.insert(extraBlock.end(), empty.begin(), empty.end());
    corpus.push_back({"an empty block appended", extraBlock});
    return corpus;
}

}  // namespace vovitest
