// Palette builders and comparisons shared by the palette tests.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "IColormap.h"
#include "Loger.h"
#include "RecordingLoger.h"

namespace palette_test {

inline CONTROLPOINT Point(float position, std::initializer_list<unsigned char> bytes) {
    CONTROLPOINT p;
    p.fPosition = position;
    int i = 0;
    for (unsigned char b : bytes) p.byColor[i++] = b;
    return p;
}

// The same opaque colour on both sides of the point.
inline CONTROLPOINT Solid(float position, unsigned char r, unsigned char g, unsigned char b) {
    return Point(position, {r, g, b, 0xFF, r, g, b, 0xFF});
}

inline COLORPALETTE MakePalette(const char* name, int mode, bool discrete, std::initializer_list<CONTROLPOINT> points,
                                int decimals = 2, float left = 0.0f, float right = 1.0f) {
    COLORPALETTE p;
    p.SetPaletteName(name);
    p.SetColorMode(mode);
    p.EnableDescret(discrete);
    p.GetControlPoints().RemoveAll();
    for (const CONTROLPOINT& point : points) p.GetControlPoints().Add(point);
    p.SetDecimails(decimals);
    p.SetNormalDataLeft(left);
    p.SetNormalDataRight(right);
    p.InterpolateColor();
    return p;
}

// Bitwise float equality, so that NaN fields compare as themselves.
inline bool SameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The fields the text form carries.
inline void ExpectSameTextFields(const COLORPALETTE& a, const COLORPALETTE& b) {
    EXPECT_EQ(a.GetPaletteName(), b.GetPaletteName());
    EXPECT_EQ(a.GetColorMode(), b.GetColorMode());
    EXPECT_EQ(a.IsDescret(), b.IsDescret());
    EXPECT_TRUE(a.GetControlPoints() == b.GetControlPoints());
    EXPECT_EQ(a.GetDecimals(), b.GetDecimals());
    EXPECT_TRUE(SameFloat(a.GetNormalDataLeft(), b.GetNormalDataLeft()));
    EXPECT_TRUE(SameFloat(a.GetNormalDataRight(), b.GetNormalDataRight()));
}

inline bool SameColorTable(const COLORPALETTE& a, const COLORPALETTE& b) {
    for (int k = 0; k < COLORPALETTE::nColorTableSize; ++k)
        if (a.GetColorTable()[k] != b.GetColorTable()[k]) return false;
    return true;
}

// Every field, the colour table included.
inline void ExpectSamePalette(const COLORPALETTE& a, const COLORPALETTE& b) {
    ExpectSameTextFields(a, b);
    EXPECT_EQ(a.IsLogarithmic(), b.IsLogarithmic());
    EXPECT_TRUE(SameFloat(a.GetDefaultMin(), b.GetDefaultMin()));
    EXPECT_TRUE(SameFloat(a.GetDefaultMax(), b.GetDefaultMax()));
    EXPECT_TRUE(SameColorTable(a, b));
}

// Installs a recording logger as the host's default for one test.
class WithRecordingLoger : public ::testing::Test {
protected:
    void SetUp() override {
        loger = new RecordingLoger;
        AfxSetDefaultLoger(AUptr<CLoger>(loger));
    }
    void TearDown() override { AfxSetDefaultLoger(AUptr<CLoger>()); }
    RecordingLoger* loger = nullptr;
};

}  // namespace palette_test
