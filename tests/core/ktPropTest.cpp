/*
 * Checks how ktPropPair turns typed values into text and back, and how ktProp keeps its pairs. A
 * pair holds its value as text: the constructors encode it and GetValue decodes it into the type
 * of its argument. Scalars and array elements follow different rules: a numeric scalar takes the
 * readable prefix and falls back to 0, while a numeric element must be readable as a whole or
 * ktProp_Error is thrown. For elements, boost::lexical_cast serves as the reference. The list
 * tests rest on pairs being shared objects, so a change made through one list shows in its copy.
 */
#include <climits>
#include <cstring>

#include <boost/lexical_cast.hpp>

#include <gtest/gtest.h>

#include "ktProp.h"

namespace {

// Decodes into a fresh array, so the result holds only what the text gave. A ktProp_Error passes
// through to the caller, which the EXPECT_THROW checks rely on.
template <class T>
CArray<T> Decode(const char* text) {
    CArray<T> out;
    ktPropPair("x", text).GetValue(out);
    return out;
}

// Copies into a std::vector so that a whole array can be compared with == and its elements are
// printed on failure.
template <class T>
std::vector<T> Vec(const CArray<T>& a) {
    return std::vector<T>(a.begin(), a.end());
}

std::vector<std::string> Texts(const CStringArray& a) {
    std::vector<std::string> out;
    for (const CString& s : a) out.push_back(s.str());
    return out;
}

}  // namespace

TEST(ktPropPair, ScalarEncodings) {
    struct Case {
        ktPropPair pair;
        const char* text;
    } cases[] = {
        {ktPropPair("a", 1.5f), "1.500000"},       {ktPropPair("a", -0.25f), "-0.250000"},
        {ktPropPair("a", 0.0000004f), "0.000000"}, {ktPropPair("a", -0.0000004f), "-0.000000"},
        {ktPropPair("a", true), "true"},           {ktPropPair("a", false), "false"},
        {ktPropPair("a", -12), "-12"},             {ktPropPair("a", "Grid1"), "Grid1"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.pair.GetValue().str(), c.text);
    // Six decimals are all that the text keeps, so -0.0000004 is stored as -0.000000 and comes
    // back as zero. Starting at 1 shows that GetValue really wrote the variable.
    float tiny = 1;
    ktPropPair("a", -0.0000004f).GetValue(tiny);
    EXPECT_EQ(tiny, 0.0f);
}

TEST(ktPropPair, LenientScalarDecoding) {
    struct IntCase {
        const char* text;
        int value;
    } ints[] = {{"12abc", 12}, {"abc", 0}, {"  7", 7}, {"-3", -3}, {"", 0}};
    for (const IntCase& c : ints) {
        // 99 is not the expected value of any case, so a GetValue that left v alone would be
        // noticed.
        int v = 99;
        ktPropPair("i", c.text).GetValue(v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct FloatCase {
        const char* text;
        float value;
    } floats[] = {{"2.5x", 2.5f}, {"  -1e2", -100.0f}, {"abc", 0.0f}, {".5", 0.5f}, {"nan", 0.0f}};
    for (const FloatCase& c : floats) {
        float v = 99;
        ktPropPair("f", c.text).GetValue(v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    // Case, a leading blank and the digit 1 all make the value false, without an error. v starts
    // as true so that an untouched variable would fail.
    for (const char* text : {"TRUE", "1", "True", " true", ""}) {
        bool v = true;
        ktPropPair("b", text).GetValue(v);
        EXPECT_FALSE(v) << text;
    }
    bool v = false;
    ktPropPair("b", "true").GetValue(v);
    EXPECT_TRUE(v);
}

// "0x10" used to read as 16 and "0x1p-2" as 0.25 (the C library reads
// hexadecimal); "1e39" became an infinity, and an int beyond its range was
// undefined. The value rule reads a decimal prefix only, and a number
// outside the type's range is an error of the pair.
TEST(ktPropPair, ScalarsAreDecimalAndOverflowIsAnError) {
    struct FloatCase {
        const char* text;
        float value;
    } floats[] = {{"0x10", 0.0f}, {"0x1p-2", 0.0f}, {"-0x8", -0.0f}, {"1e", 1.0f}, {"1e+", 1.0f},
                  {"2.e3", 2000.0f}, {"-.5e1", -5.0f}, {"1e-50", 0.0f}, {"infinity", 0.0f}, {"3.4e38", 3.4e38f}};
    // Reading stops where the decimal number ends: 0x10 gives the 0 before the x, and 1e+ gives 1
    // because its exponent has no digits. A value too small for a float, such as 1e-50, becomes 0
    // and is not an error. EXPECT_EQ takes -0.0 and 0.0 as equal, so the sign of -0x8 is not
    // checked.
    for (const FloatCase& c : floats) {
        float v = 99;
        ktPropPair("f", c.text).GetValue(v);
        EXPECT_EQ(v, c.value) << c.text;
    }
    struct Overflow {
        const char* text;
        bool integer;
    } overflows[] = {{"1e39", false}, {"-1e39", false}, {"1e400", false},
                     {"2147483648", true}, {"-2147483649", true}, {"99999999999999999999x", true}};
    // 2147483648 is one above the largest int and -2147483649 one below the smallest. The trailing
    // x of the last text does not help it: the range applies to the prefix that was read.
    for (const Overflow& c : overflows) {
        try {
            if (c.integer) {
                int v = 0;
                ktPropPair("Factor", c.text).GetValue(v);
            } else {
                float v = 0;
                ktPropPair("Factor", c.text).GetValue(v);
            }
            // Reached only when GetValue returned instead of throwing.
            ADD_FAILURE() << c.text << " was read";
        } catch (const ktProp::ktProp_Error& error) {
            // what() is the same general text that a missing pair gives; the name and the value of
            // the parameter are found in GetDetail.
            EXPECT_STREQ(error.what(), "下标越界");
            EXPECT_EQ(error.GetDetail().str(), std::string("参数 Factor 的值 \"") + c.text + "\" " +
                                                   (c.integer ? "超出整数范围" : "超出浮点数范围"));
        }
    }
    // The smallest int is still in range. Reading the digits as a positive int first would refuse
    // it, since 2147483648 does not fit.
    int v = 0;
    ktPropPair("i", "-2147483648").GetValue(v);
    EXPECT_EQ(v, INT_MIN);
}

TEST(ktPropPair, ArrayEncodings) {
    CArray<int> ints;
    EXPECT_EQ(ktPropPair("a", ints).GetValue().str(), "{}");
    ints.Add(1);
    ints.Add(-2);
    ints.Add(3);
    EXPECT_EQ(ktPropPair("a", ints).GetValue().str(), "{1,-2,3}");
    CArray<float> floats;
    floats.Add(0.5f);
    floats.Add(2.0f);
    EXPECT_EQ(ktPropPair("a", floats).GetValue().str(), "{0.500000,2.000000}");
    CArray<bool> bools;
    bools.Add(true);
    bools.Add(false);
    EXPECT_EQ(ktPropPair("a", bools).GetValue().str(), "{true,false}");
    CStringArray texts;
    texts.Add("PORO");
    texts.Add("PERMX");
    EXPECT_EQ(ktPropPair("a", texts).GetValue().str(), "{PORO,PERMX}");
}

TEST(ktPropPair, ArrayDecoding) {
    // Braces and commas both only separate, and a run of them makes no empty element: {,} is
    // empty, {{1},{2}} gives 1 and 2, and the outer braces may be missing.
    EXPECT_TRUE(Decode<int>("{}").IsEmpty());
    EXPECT_TRUE(Decode<int>("{,}").IsEmpty());
    EXPECT_TRUE(Decode<int>("").IsEmpty());
    EXPECT_EQ(Vec(Decode<int>("{1,2}")), (std::vector<int>{1, 2}));
    EXPECT_EQ(Vec(Decode<int>("1,2")), (std::vector<int>{1, 2}));
    EXPECT_EQ(Vec(Decode<int>("{{1},{2}}")), (std::vector<int>{1, 2}));
    EXPECT_EQ(Vec(Decode<float>("{1e3,-0.5}")), (std::vector<float>{1000.0f, -0.5f}));

    CStringArray texts;
    ktPropPair("x", "{a,,b}").GetValue(texts);
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"a", "b"}));
    // Decoding replaces the array's contents, so the result is two elements and not four.
    ktPropPair("x", "{ a , b }").GetValue(texts);
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"a", "b"}));
    // The blank between the commas is an element of its own, trimmed to an empty text only after
    // the split; {a,,b} has nothing there and gives two elements.
    ktPropPair("x", "{a, ,b}").GetValue(texts);
    EXPECT_EQ(Texts(texts), (std::vector<std::string>{"a", "", "b"}));

    // Elements are trimmed, so " true " counts as true here although the scalar " true" does not.
    // An unknown word gives false, where a bad numeric element would throw.
    EXPECT_EQ(Vec(Decode<bool>("{ true ,false,yes}")), (std::vector<bool>{true, false, false}));
}

TEST(ktPropPair, StrictNumericElementsRaise) {
    // Numeric elements are not trimmed: in {1, 2} the second element is " 2" and is refused. 1e3
    // is refused as an int but accepted as a float.
    for (const char* text : {"{1, 2}", "{1.5}", "{1e3}", "{x}", "{99999999999}", "{2 }"})
        EXPECT_THROW(Decode<int>(text), ktProp::ktProp_Error) << text;
    for (const char* text : {"{1.5 }", "{abc}", "{nan}", "{inf}", "{1.5f}", "{0x10}"})
        EXPECT_THROW(Decode<float>(text), ktProp::ktProp_Error) << text;
    // A failed decode leaves the caller's array untouched.
    CArray<int> kept;
    kept.Add(7);
    // The good element 1 comes before the bad one, so values written straight into the array would
    // show up in kept.
    EXPECT_THROW(ktPropPair("x", "{1,a}").GetValue(kept), ktProp::ktProp_Error);
    EXPECT_EQ(Vec(kept), std::vector<int>{7});
}

// Array elements read as lexical_cast reads them, value for value: signs,
// exponents, rounding, subnormals, the tiny values it takes as zero and the
// large ones it refuses.
TEST(ktPropPair, FloatElementsReadAsLexicalCastReadsThem) {
    const char* texts[] = {"0",       "-0",         "+1.5",     "1.",         ".5",          "-.5e1",
                           "2.e3",    "1e0001",     "00001",    "0.1",        "0.30000001",  "16777217",
                           "1e-40",   "1.4e-45",    "7e-46",    "-1e-50",     "0e999",       "1.17549435e-38",
                           "3.4028235e38", "3.4028236e38", "1e39", "-1e39",    "1e",          "1e+",
                           "e5",      ".",          "-",        "+-1",        "1-",          "1..2",
                           "1e5.5",   "--1",        "1e-5e"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        float expected = 0;
        bool readable = true;
        try {
            // The expected value is computed and not tabulated, so the texts around the float
            // limits need no judgement here on which side they fall.
            expected = boost::lexical_cast<float>(std::string(text));
        } catch (const boost::bad_lexical_cast&) {
            readable = false;
        }
        const std::string array = std::string("{") + text + "}";
        if (!readable) {
            EXPECT_THROW(Decode<float>(array.c_str()), ktProp::ktProp_Error);
            continue;
        }
        const std::vector<float> got = Vec(Decode<float>(array.c_str()));
        ASSERT_EQ(got.size(), 1u);
        // Compares the bits, because == would take 0 and -0 as equal and hide a lost sign.
        EXPECT_EQ(std::memcmp(&got[0], &expected, sizeof expected), 0) << got[0] << " against " << expected;
    }
}

TEST(ktPropPair, IntElementsReadAsLexicalCastReadsThem) {
    for (const char* text : {"0", "-0", "+7", "007", "-2147483648", "2147483647", "2147483648", "-2147483649", "1e3",
                             "1.0", "-", "+", "+-1", "12a", "99999999999"}) {
        SCOPED_TRACE(text);
        const std::string array = std::string("{") + text + "}";
        // Decode stands inside the try as well. If it refuses a text that lexical_cast accepts,
        // its ktProp_Error is not caught below and the test fails.
        try {
            const int expected = boost::lexical_cast<int>(std::string(text));
            EXPECT_EQ(Vec(Decode<int>(array.c_str())), std::vector<int>{expected});
        } catch (const boost::bad_lexical_cast&) {
            EXPECT_THROW(Decode<int>(array.c_str()), ktProp::ktProp_Error);
        }
    }
}

TEST(ktProp, AddFindReplaceRemove) {
    ktProp list;
    list.AddPair("A", CString("x"));
    list.AddPair("A", CString("y"));
    EXPECT_EQ(list.GetPairNumber(), 2);
    EXPECT_EQ(list.GetPair("A", true)->GetValue().str(), "x");

    ktProp typed;
    typed.AddPair("B", CString("first"));
    typed.AddPair("C", CString("c"));
    AUptr<ktPropPair> held = typed.GetPair(0, true);
    // An int replaces the value of the pair already named B, unlike the text values above, so the
    // count stays 2 and B keeps index 0.
    typed.AddPair("B", 5);
    EXPECT_EQ(typed.GetPairNumber(), 2);
    EXPECT_EQ(typed.FindPair("B"), 0);
    EXPECT_EQ(held->GetValue().str(), "5");  // same pair object, new value

    // With false a bad index or name gives an empty pointer; with true it throws.
    EXPECT_TRUE(typed.GetPair(-1, false).IsEmpty());
    EXPECT_TRUE(typed.GetPair("missing", false).IsEmpty());
    EXPECT_THROW(typed.GetPair(typed.GetPairNumber(), true), ktProp::ktProp_Error);
    try {
        typed.GetPair("missing", true);
    } catch (const ktProp::ktProp_Error& error) {
        EXPECT_STREQ(error.what(), "下标越界");
    }
    // An index past the end is ignored. Removing index 0 afterwards moves C from index 1 to 0.
    typed.RemovePair(7);
    EXPECT_EQ(typed.GetPairNumber(), 2);
    typed.RemovePair(0);
    EXPECT_EQ(typed.GetPair(0, true)->GetName().str(), "C");
    typed.RemoveAll();
    EXPECT_TRUE(typed.IsEmpty());
}

TEST(ktProp, CopiesSharePairsButNotTheList) {
    ktProp a;
    a.AddPair("X", 1);
    a.AddPair("Y", 2);
    ktProp b(a);
    b.GetPair(0, true)->SetValue(10);
    EXPECT_EQ(a.GetPair(0, true)->GetValue().str(), "10");
    // Takes the pair out of b's list only; a still holds both of its pairs.
    b.RemovePair(0);
    EXPECT_EQ(a.GetPairNumber(), 2);
    b.AddPair("Z", 3);
    EXPECT_EQ(a.FindPair("Z"), -1);
    // Self-assignment must not empty the list before copying from it.
    a = a;
    EXPECT_EQ(a.GetPairNumber(), 2);
}
