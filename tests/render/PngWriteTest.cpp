// Pictures written as PNG: the file is a valid PNG (every chunk's check
// right, one zlib stream of unfiltered rows) that holds the picture's
// pixels, and its bytes are the same on one picture thread as on several.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PictureThreads.h"
#include "Renderer.h"
#include "TestHost.h"
#include "FileText.h"

namespace {

uint32_t Word(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// The rows of an 8-bit RGB PNG, each after its filter byte; fails the test
// at a bad signature, chunk check or stream.
std::vector<unsigned char> DecodeRows(const std::string& png, int& width, int& height) {
    std::vector<unsigned char> rows;
    EXPECT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    std::string stream;
    bool ended = false;
    for (size_t at = 8; at + 12 <= png.size() && !ended;) {
        const uint32_t length = Word(png, at);
        const std::string type = png.substr(at + 4, 4);
        if (at + 12 + length > png.size()) {
            ADD_FAILURE() << "chunk " << type << " runs past the end";
            return rows;
        }
        const auto* body = reinterpret_cast<const Bytef*>(png.data() + at + 4);
        EXPECT_EQ(crc32(0, body, length + 4), Word(png, at + 8 + length)) << "chunk " << type;
        if (type == "IHDR") {
            width = static_cast<int>(Word(png, at + 8));
            height = static_cast<int>(Word(png, at + 12));
            EXPECT_EQ(png.substr(at + 16, 5), std::string("\x08\x02\x00\x00\x00", 5));  // 8-bit RGB
        } else if (type == "IDAT") {
            stream += png.substr(at + 8, length);
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    EXPECT_TRUE(ended);
    rows.resize(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    uLongf size = static_cast<uLongf>(rows.size());
    EXPECT_EQ(uncompress(rows.data(), &size, reinterpret_cast<const Bytef*>(stream.data()), stream.size()), Z_OK);
    EXPECT_EQ(size, rows.size());
    return rows;
}

struct ThreadSetting {
    ~ThreadSetting() { ro3d::SetPictureThreads(0); }
};

TEST(PngWrite, HoldsThePixelsAndIsTheSameOnAnyNumberOfThreads) {
    ThreadSetting restore;
    TempDir dir;
    // One row; fewer rows than a block; several blocks with a short last
    // one; a picture wider than the 32 KiB window's rows.
    const int sizes[][2] = {{1, 1}, {7, 5}, {301, 199}, {12000, 70}};
    for (const auto& size : sizes) {
        const int w = size[0], h = size[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        RenderImage image(w, h);
        // Flat runs and noise, as pictures have both.
        uint32_t noise = 12345;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                noise = noise * 1103515245u + 12345u;
                image.GetData()[static_cast<size_t>(y) * w + x] =
                    0xFF000000u | (x < w / 2 ? 0x3080FFu : (noise >> 8) & 0xFFFFFFu);
            }
        std::string files[2];
        for (int t = 0; t < 2; ++t) {
            ro3d::SetPictureThreads(t == 0 ? 1 : 3);
            std::string error;
            const std::string path = dir.File("p" + std::to_string(t) + ".png");
            ASSERT_TRUE(image.WritePng(path, error)) << error;
            files[t] = ReadFile(path);
        }
        EXPECT_EQ(files[0], files[1]);
        int width = 0, height = 0;
        const std::vector<unsigned char> rows = DecodeRows(files[1], width, height);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = rows.data() + static_cast<size_t>(y) * (1 + 3 * w);
            wrong += row[0] != 0;
            for (int x = 0; x < w; ++x) {
                const int rgb = row[1 + 3 * x] << 16 | row[2 + 3 * x] << 8 | row[3 + 3 * x];
                wrong += rgb != image.GetPixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
