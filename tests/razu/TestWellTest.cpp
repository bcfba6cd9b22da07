/*
 * Checks the test-well data from the inside out: layer sections with a depth range and values,
 * dated tests of one of two kinds, wells holding tests, and a collection of wells. The kind of a
 * test fixes how many values a section must carry and what they are called. Range queries start at
 * any level and combine the first or a later value of the sections below, by the name of the
 * datum. Most failures give an empty handle, false or an exception, but a few broken preconditions
 * stop the process, and the last test covers those.
 */
#include <vector>

#include <gtest/gtest.h>

#include "ktTestWell.h"

namespace {

using Type = ktTestWellTimeStep::Type;

// Copies the values into a new array owned by the returned handle. The array does not know its
// length, so callers must carry the count separately.
AUptrArray<float> Values(std::vector<float> v) {
    AUptrArray<float> out(new float[v.size()]);
    for (size_t i = 0; i < v.size(); ++i) out[static_cast<std::ptrdiff_t>(i)] = v[i];
    return out;
}

AUptr<ktTestWellLayerSection> Section(float top, float bottom, std::vector<float> v) {
    // The size is read before the vector is moved from. Taken inside the call below, it could be
    // evaluated after the move and come out wrong.
    int count = static_cast<int>(v.size());
    return MakeAUptr<ktTestWellLayerSection>(top, bottom, Values(std::move(v)), count);
}

AUptr<ktTestWellTimeStep> NewTest(ktTime date, Type type) { return MakeAUptr<ktTestWellTimeStep>(date, type); }

// An injection test whose first datum takes the given values, one section each.
AUptr<ktTestWellTimeStep> InjectionTest(ktTime date, std::vector<float> firstValues) {
    auto test = NewTest(date, ktTestWellTimeStep::Injector);
    float depth = 1000;
    for (float v : firstValues) {
        // Each section is 5 deep and starts where the last one ended. The second value is twice
        // the first, so the two data have different ranges: {40, 10} gives 1000 to 1005 with 40
        // and 80, then 1005 to 1010 with 10 and 20.
        test->AddLayerSection(Section(depth, depth + 5, {v, 2 * v}));
        depth += 5;
    }
    return test;
}

// A new test has no sections, yet its data names, units and count are already there, because they
// come from the kind and not from what was added.
TEST(ktTestWellTimeStep, KindsCarryTheirProfileData) {
    auto injection = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Injector);
    auto production = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Producer);
    EXPECT_EQ(static_cast<int>(ktTestWellTimeStep::Injector), 0);
    EXPECT_EQ(static_cast<int>(ktTestWellTimeStep::Producer), 1);
    EXPECT_EQ(injection->GetProfileDataCount(), 2);
    EXPECT_EQ(production->GetProfileDataCount(), 3);
    EXPECT_EQ(injection->GetProfileDataNameAt(0), "相对吸水量");
    EXPECT_EQ(injection->GetProfileDataUnitAt(0), "%");
    EXPECT_EQ(production->GetProfileDataNameAt(2), "含水率");
    EXPECT_EQ(production->GetProfileDataUnitAt(2), "%");
    EXPECT_EQ(production->FindProfileDataName("产油量"), 1);
    // The name is valid for the other kind only. The search reports this as -1, while an index
    // outside the kind's own range throws.
    EXPECT_EQ(production->FindProfileDataName("相对吸水量"), -1);
    EXPECT_EQ(injection->GetLayerSectionCount(), 0);
    EXPECT_EQ(injection->GetTime().ToInt(), 20100101);
    EXPECT_EQ(production->GetType(), ktTestWellTimeStep::Producer);

    EXPECT_THROW(injection->GetProfileDataNameAt(2), CInvalidArgException);
    EXPECT_THROW(injection->GetProfileDataUnitAt(-1), CInvalidArgException);
    EXPECT_THROW(production->GetProfileDataNameAt(3), CInvalidArgException);
    EXPECT_THROW(injection->GetLayerSectionAt(0), CInvalidArgException);
}

TEST(ktTestWellTimeStep, PercentUnitIsThePercentSignOnly) {
    // The match is exact: the full-width percent sign and a percent sign followed by a space are
    // both refused.
    struct Case {
        const char* unit;
        bool percent;
    } cases[] = {{"%", true}, {"FRAC", false}, {"％", false}, {"", false}, {"% ", false}};
    for (const auto& c : cases) EXPECT_EQ(ktTestWellTimeStep::IsPercentUnit(c.unit), c.percent) << c.unit;
}

TEST(ktTestWellTimeStep, SectionsInOrderAndTheirRange) {
    auto test = InjectionTest(ktTime(2010, 1, 1), {40, 10, 25});
    ASSERT_EQ(test->GetLayerSectionCount(), 3);
    EXPECT_FLOAT_EQ(test->GetLayerSectionAt(1)->GetTop(), 1005);
    EXPECT_FLOAT_EQ(test->GetLayerSectionAt(1)->GetBottom(), 1010);
    // Both start at a value that occurs in no section, so a call that returned true without
    // writing them would be noticed.
    float min = -1, max = -1;
    EXPECT_TRUE(test->GetProfileDataMinMax("相对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 10);
    EXPECT_FLOAT_EQ(max, 40);
    EXPECT_TRUE(test->GetProfileDataMinMax("绝对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 20);
    EXPECT_FLOAT_EQ(max, 80);

    // Later sections move down by one, so the section with 10 is now at index 0 and index 2 is no
    // longer valid.
    test->RemoveLayerSectionAt(0);
    ASSERT_EQ(test->GetLayerSectionCount(), 2);
    EXPECT_FLOAT_EQ(test->GetLayerSectionAt(0)->GetProfileData()[0], 10);
    EXPECT_THROW(test->RemoveLayerSectionAt(2), CInvalidArgException);

    auto empty = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Injector);
    // Without sections there is no range: the call returns false and leaves the caller's values as
    // they were.
    min = 7, max = 8;
    EXPECT_FALSE(empty->GetProfileDataMinMax("相对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 7);
    EXPECT_FLOAT_EQ(max, 8);
}

TEST(ktTestWellLayerSection, CopiesShareTheValues) {
    AUptrArray<float> data = Values({1, 2});
    ktTestWellLayerSection section(10, 12, data, 2);
    ktTestWellLayerSection copy(section);
    copy.GetProfileData()[1] = 9;
    EXPECT_FLOAT_EQ(section.GetProfileData()[1], 9);
    EXPECT_EQ(section.GetProfileDataCount(), 2);
    // Begins with another depth range and a one-value array. Assignment must take over the array
    // handle itself, not copy values into the old array.
    ktTestWellLayerSection assigned(0, 0, Values({0}), 1);
    assigned = section;
    EXPECT_EQ(assigned.GetProfileData().get(), data.get());
    EXPECT_FLOAT_EQ(assigned.GetBottom(), 12);
}

// Seen from January 6, the injection tests lie 5 and 2 days away and the production test 1 day.
// The nearest test overall is thus of the wrong kind for most of the queries.
TEST(ktTestWell, FindNearPicksTheNearestTestOfAKind) {
    ktTestWell well("W1");
    auto jan1 = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Injector);
    auto jan5 = NewTest(ktTime(2010, 1, 5), ktTestWellTimeStep::Producer);
    auto jan8 = NewTest(ktTime(2010, 1, 8), ktTestWellTimeStep::Injector);
    well.AddTimeStep(jan1);
    well.AddTimeStep(jan5);
    well.AddTimeStep(jan8);
    const ktTime jan6(2010, 1, 6);
    EXPECT_EQ(well.FindNear(ktTestWellTimeStep::Injector, jan6, 3 * 86400.0), jan8);
    // One day is too little for January 8. The production test of January 5 is near enough, but
    // must not be returned for the other kind.
    EXPECT_TRUE(well.FindNear(ktTestWellTimeStep::Injector, jan6, 86400.0).IsEmpty());
    EXPECT_EQ(well.FindNear(ktTestWellTimeStep::Producer, jan6, 86400.0), jan5);
    // The tolerance is inclusive.
    EXPECT_EQ(well.FindNear(ktTestWellTimeStep::Injector, jan6, 2 * 86400.0), jan8);
    // Both injection tests are within ten days, so the distance decides and not the order of
    // adding: January 8 wins although January 1 was added first.
    EXPECT_EQ(well.FindNear(ktTestWellTimeStep::Injector, jan6, 10 * 86400.0), jan8);
    EXPECT_EQ(well.FindNear(ktTestWellTimeStep::Injector, ktTime(2010, 1, 1), 0.0), jan1);

    // Equal distance before and after: the test added first.
    ktTestWell tie("W2");
    // Both tests are 2 days from January 6. A later entry must be strictly nearer to displace an
    // earlier one, so the first added stays.
    auto after = NewTest(ktTime(2010, 1, 8), ktTestWellTimeStep::Injector);
    auto before = NewTest(ktTime(2010, 1, 4), ktTestWellTimeStep::Injector);
    tie.AddTimeStep(after);
    tie.AddTimeStep(before);
    EXPECT_EQ(tie.FindNear(ktTestWellTimeStep::Injector, jan6, 5 * 86400.0), after);
}

TEST(ktTestWell, FindByDateAndTheTestList) {
    ktTestWell well("W1");
    EXPECT_EQ(well.GetName(), "W1");
    EXPECT_TRUE(well.Find(ktTime(2010, 1, 1)).IsEmpty());
    auto a = NewTest(ktTime(2010, 1, 5), ktTestWellTimeStep::Producer);
    auto b = NewTest(ktTime(2010, 1, 5), ktTestWellTimeStep::Injector);
    auto c = NewTest(ktTime(2010, 2, 1), ktTestWellTimeStep::Injector);
    well.AddTimeStep(a);
    well.AddTimeStep(b);
    well.AddTimeStep(c);
    EXPECT_EQ(well.GetTotalTimeSteps(), 3);
    EXPECT_EQ(well.Find(ktTime(2010, 1, 5)), a);  // either kind; the first of the date
    EXPECT_EQ(well.Find(ktTime(2010, 2, 1)), c);
    EXPECT_TRUE(well.Find(ktTime(2010, 2, 2)).IsEmpty());
    // With the first test of January 5 gone, the second moves to index 0 and becomes the one found
    // for that date.
    well.RemoveTimeStepAt(0);
    EXPECT_EQ(well.GetTimeStepAt(0), b);
    EXPECT_EQ(well.Find(ktTime(2010, 1, 5)), b);
    EXPECT_THROW(well.GetTimeStepAt(2), CInvalidArgException);
    EXPECT_THROW(well.RemoveTimeStepAt(-1), CInvalidArgException);
}

TEST(ktTestWell, RangesCombineOverTestsAndWells) {
    auto w1 = MakeAUptr<ktTestWell>("W1");
    w1->AddTimeStep(InjectionTest(ktTime(2010, 1, 1), {10, 40, 25}));
    w1->AddTimeStep(InjectionTest(ktTime(2010, 2, 1), {5, 60}));
    // A test of the other kind lacks the datum and adds nothing.
    auto production = NewTest(ktTime(2010, 3, 1), ktTestWellTimeStep::Producer);
    // These values lie far outside 5 to 60, so counting them by position instead of by name would
    // spoil the range.
    production->AddLayerSection(Section(0, 1, {1000, -1000, 0}));
    w1->AddTimeStep(production);
    // A test with the datum but no sections adds nothing either.
    w1->AddTimeStep(NewTest(ktTime(2010, 4, 1), ktTestWellTimeStep::Injector));
    // Zero is below every value of the datum. A result of 5 shows that the range starts from the
    // data and not from what the caller passed in.
    float min = 0, max = 0;
    EXPECT_TRUE(w1->GetProfileDataMinMax("相对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 5);
    EXPECT_FLOAT_EQ(max, 60);

    auto w2 = MakeAUptr<ktTestWell>("W2");  // producer tests only
    auto p = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Producer);
    p->AddLayerSection(Section(0, 1, {-50, 500, 1}));
    w2->AddTimeStep(p);
    auto w3 = MakeAUptr<ktTestWell>("W3");
    w3->AddTimeStep(InjectionTest(ktTime(2010, 1, 1), {50, 70}));

    ktTestWellCollection wells;
    // The well without the datum goes first, so the combined range has to begin with a later well
    // that has it.
    wells.AddWell(w2);
    wells.AddWell(w1);
    wells.AddWell(w3);
    min = max = 0;
    EXPECT_TRUE(wells.GetProfileDataMinMax("相对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 5);
    EXPECT_FLOAT_EQ(max, 70);
    // Only the production tests of W1 and W2 have this datum, with first values 1000 and -50,
    // which gives -50 to 1000.
    EXPECT_TRUE(wells.GetProfileDataMinMax("产液量", min, max));
    EXPECT_FLOAT_EQ(min, -50);
    EXPECT_FLOAT_EQ(max, 1000);

    min = 3, max = 4;
    EXPECT_FALSE(wells.GetProfileDataMinMax("unknown", min, max));
    EXPECT_FALSE(w2->GetProfileDataMinMax("相对吸水量", min, max));
    EXPECT_FLOAT_EQ(min, 3);
    EXPECT_FLOAT_EQ(max, 4);
}

TEST(ktTestWellCollection, WellsInOrderAddedAndFoundByName) {
    ktTestWellCollection wells;
    EXPECT_EQ(wells.GetTotalWells(), 0);
    EXPECT_TRUE(wells.Find("W1").IsEmpty());
    auto w1 = MakeAUptr<ktTestWell>("W1");
    auto w2 = MakeAUptr<ktTestWell>("W2");
    // The name differs from the first well's only in case, so each must be found by its own
    // spelling.
    auto w3 = MakeAUptr<ktTestWell>("w1");
    wells.AddWell(w1);
    wells.AddWell(w2);
    wells.AddWell(w3);
    EXPECT_EQ(wells.Find("W1"), w1);
    EXPECT_EQ(wells.Find("w1"), w3);
    EXPECT_TRUE(wells.Find("W3").IsEmpty());
    AUptr<CStringArray> names = wells.GetWellNameCollection();
    ASSERT_EQ(names->GetCount(), 3);
    EXPECT_EQ((*names)[0], "W1");
    EXPECT_EQ((*names)[2], "w1");

    // Removal hands back the well taken out, and those after it move down by one.
    EXPECT_EQ(wells.RemoveWellAt(0), w1);
    EXPECT_EQ(wells.GetTotalWells(), 2);
    EXPECT_EQ(wells.GetWellAt(0), w2);
    EXPECT_TRUE(wells.Find("W1").IsEmpty());
    EXPECT_THROW(wells.GetWellAt(2), CInvalidArgException);
    EXPECT_THROW(wells.RemoveWellAt(5), CInvalidArgException);
}

TEST(ktTestWellDeathTest, Preconditions) {
    // This style runs the test program anew for each death check instead of continuing in a forked
    // copy. The expected messages are regular expressions, hence the escaped parentheses, and the
    // checks need a build in which these assertions are active.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto injection = NewTest(ktTime(2010, 1, 1), ktTestWellTimeStep::Injector);
    // An injection section must carry two values, and this one has three.
    EXPECT_DEATH(injection->AddLayerSection(Section(0, 1, {1, 2, 3})),
                 "ASSERT\\(pWellLayerSection->GetProfileDataCount\\(\\) == GetProfileDataCount\\(\\)\\) Failured!");
    float min, max;
    // The name belongs to production tests, so its index is -1. A single test asserts on this,
    // whereas a well or a collection returns false for a name it lacks.
    EXPECT_DEATH(injection->GetProfileDataMinMax("含水率", min, max),
                 "ASSERT\\(\\(indexData>=0\\) && \\(indexData<GetProfileDataCount\\(\\)\\)\\) Failured!");
    ktTestWell well("W1");
    // FindNear requires at least one test in the well. Find by date has no such condition and
    // gives an empty handle for an empty well.
    EXPECT_DEATH(well.FindNear(ktTestWellTimeStep::Injector, ktTime(2010, 1, 1), 86400.0),
                 "ASSERT\\(m_ktTimeSteps.GetCount\\(\\)>0\\) Failured!");
}

}  // namespace
