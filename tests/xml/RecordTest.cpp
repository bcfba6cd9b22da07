// Fields, records and record sets.
#include <gtest/gtest.h>

#include "XmlAdapter.h"

// Floats are written with six decimals, so 2.5 becomes 2.500000, and booleans as lower-case words.
TEST(CField, TypedValuesUseThePairEncodings) {
    EXPECT_EQ(CField("x", 2.5f).GetValue(), "2.500000");
    EXPECT_EQ(CField("x", 7).GetValue(), "7");
    EXPECT_EQ(CField("x", true).GetValue(), "true");
    EXPECT_EQ(CField("x", false).GetValue(), "false");
    // A literal is text: it must not be taken for a boolean.
    EXPECT_EQ(CField("x", "abc").GetValue(), "abc");
    EXPECT_EQ(CField("x").GetValue(), "");
    EXPECT_EQ(CField("x").GetName(), "x");

    CField field("x");
    field.SetValue(-3);
    EXPECT_EQ(field.GetValue(), "-3");
    field.SetValue(0.25f);
    EXPECT_EQ(field.GetValue(), "0.250000");
    field.SetValue(true);
    EXPECT_EQ(field.GetValue(), "true");
    // A string literal converts to bool by a standard conversion, which C++ prefers to
    // constructing a string class. Without an overload that takes the literal as text, this call
    // would store "true".
    field.SetValue("lit");
    EXPECT_EQ(field.GetValue(), "lit");
}

TEST(CField, DecodingIsLenientAndReturnsTheText) {
    CField field("x", CString("12abc"));
    // The start value of -1 shows that the call really writes its argument. Decoding stops at the
    // first character that doesn't fit, so "12abc" gives 12, while the return value is the whole
    // text.
    int i = -1;
    EXPECT_EQ(field.GetValue(i), "12abc");
    EXPECT_EQ(i, 12);

    float f = -1;
    // The leading blank is skipped, the exponent is honoured and the trailing x is ignored: 1.5e1
    // is 15.
    CField("x", CString(" 1.5e1x")).GetValue(f);
    EXPECT_FLOAT_EQ(f, 15.0f);
    // f still holds 15 from the call before, so the 0 proves that text without a number overwrites
    // the argument.
    CField("x", CString("abc")).GetValue(f);
    EXPECT_FLOAT_EQ(f, 0.0f);

    struct Case {
        const char* text;
        bool expected;
    };
    for (const Case& c : {Case{"true", true}, Case{"TRUE", false}, Case{"1", false}, Case{"", false}}) {
        // b starts as the opposite of the expected value, so a decoder that leaves it untouched
        // fails. Just the exact text "true" decodes to true; "TRUE" and "1" do not.
        bool b = !c.expected;
        CField("x", CString(c.text)).GetValue(b);
        EXPECT_EQ(b, c.expected) << c.text;
    }
}

TEST(CField, EqualityComparesNameAndValueExactly) {
    EXPECT_TRUE(CField("a", CString("v")) == CField("a", CString("v")));
    EXPECT_FALSE(CField("a", CString("v")) == CField("A", CString("v")));
    EXPECT_FALSE(CField("a", CString("v")) == CField("a", CString("V")));
}

TEST(CRecord, RepeatedNamesKeepEveryFieldAndNameLookupsUseTheFirst) {
    CRecord record;
    EXPECT_EQ(record.GetRecordName(), "dummy");
    record.AddField("a", 1);
    record.AddField("a", 2);
    ASSERT_EQ(record.GetFieldColums(), 2);
    EXPECT_EQ(record.GetFieldValue("a"), "1");

    // Setting by name changes the first match only; the second "a" keeps its 2.
    EXPECT_TRUE(record.SetFieldValue("a", "3"));
    EXPECT_EQ(record.GetFieldValue(0), "3");
    EXPECT_EQ(record.GetFieldValue(1), "2");

    // Setting by name doesn't add a missing field. Reading one gives an empty string, the same as
    // a field with an empty value, so it takes the empty handle from GetField to tell the two
    // apart.
    EXPECT_FALSE(record.SetFieldValue("b", "x"));
    EXPECT_EQ(record.GetFieldValue("b"), "");
    EXPECT_TRUE(record.GetField("b").IsEmpty());
    // With two fields, 2 is the first index past the end. Setting by a bad index returns false,
    // whereas the index getters raise.
    EXPECT_FALSE(record.SetFieldValue(2, "x"));
    EXPECT_FALSE(record.SetFieldValue(-1, "x"));
    EXPECT_TRUE(record.SetFieldValue(1, "x"));
    EXPECT_EQ(record.GetFieldValue(1), "x");
}

TEST(CRecord, HandlesShareTheStoredFields) {
    CRecord record("r");
    AUptr<CField> mine = MakeAUptr<CField>("shared", CString("1"));
    // The record keeps the handle and not a copy of the field, so a change made through either
    // side is seen by the other.
    record.AddField(mine);
    mine->SetValue("2");
    EXPECT_EQ(record.GetFieldValue("shared"), "2");
    record.GetField(0)->SetValue("3");
    EXPECT_EQ(mine->GetValue(), "3");

    record.AddField("second", "v");
    // Removal hands the field back to the caller and moves the later fields down, so "second" goes
    // from index 1 to 0.
    AUptr<CField> removed = record.RemoveField(0);
    EXPECT_EQ(removed, mine);
    ASSERT_EQ(record.GetFieldColums(), 1);
    EXPECT_EQ(record.GetFieldName(0), "second");
}

TEST(CRecord, FindAndInclude) {
    AUptr<CRecord> record = MakeAUptr<CRecord>();
    record->AddField("commandname", "X");
    record->AddField("id_pair", "a | b");

    // Find returns the index of a field that matches in both name and value, or -1. A pair value
    // is compared as a whole, not by its parts.
    EXPECT_EQ(record->Find(MakeAUptr<CField>("id_pair", CString("a | b"))), 1);
    EXPECT_EQ(record->Find(MakeAUptr<CField>("id_pair", CString("a | c"))), -1);

    // Include asks whether each field of the argument is found in the record, which holds
    // trivially for an argument without fields.
    AUptr<CRecord> condition = MakeAUptr<CRecord>();
    EXPECT_TRUE(record->Include(condition)) << "a record without fields is included everywhere";
    condition->AddField("commandname", "X");
    EXPECT_TRUE(record->Include(condition));
    condition->AddField("id_pair", "a | b");
    EXPECT_TRUE(record->Include(condition));

    AUptr<CRecord> other = MakeAUptr<CRecord>();
    other->AddField("commandname", "x");
    EXPECT_FALSE(record->Include(other)) << "same name, other value";
    EXPECT_FALSE(MakeAUptr<CRecord>()->Include(record)) << "a record without fields includes nothing else";
}

TEST(CRecord, IndexesOutsideTheFieldsRaise) {
    CRecord record;
    record.AddField("a", "1");
    // -1 and 1 are the nearest indexes on either side of the single valid index 0.
    for (int index : {-1, 1}) {
        EXPECT_THROW(record.RemoveField(index), CInvalidArgException);
        EXPECT_THROW(record.GetField(index), CInvalidArgException);
        EXPECT_THROW(record.GetFieldValue(index), CInvalidArgException);
        EXPECT_THROW(record.GetFieldName(index), CInvalidArgException);
    }
    // The RemoveField calls that raised have not taken anything away.
    EXPECT_EQ(record.GetFieldColums(), 1);
}

TEST(CRecordSet, KeepsRecordsInOrderAndRaisesOutsideThem) {
    CRecordSet set;
    EXPECT_EQ(set.GetRecordSize(), 0);
    AUptr<CRecord> first = MakeAUptr<CRecord>("first");
    AUptr<CRecord> second = MakeAUptr<CRecord>("second");
    set.AddRecord(first);
    set.AddRecord(second);
    ASSERT_EQ(set.GetRecordSize(), 2);
    EXPECT_EQ(set.GetRecord(1), second);
    EXPECT_THROW(set.GetRecord(2), CInvalidArgException);
    EXPECT_THROW(set.RemoveRecord(-1), CInvalidArgException);
    // Removing index 0 returns that record's handle, and the second record moves down to take its
    // index.
    EXPECT_EQ(set.RemoveRecord(0), first);
    ASSERT_EQ(set.GetRecordSize(), 1);
    EXPECT_EQ(set.GetRecord(0)->GetRecordName(), "second");
}
