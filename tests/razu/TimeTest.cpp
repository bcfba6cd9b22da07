/*
 * Checks a calendar date held as year, month and day in its three forms: text, a packed integer
 * and a day number. The packed integer decides order and equality, while distances in seconds come
 * from day numbers. The two can disagree for dates that do not exist, since no field is checked.
 * Most tests run through tables of cases, and the last one compares against the system clock.
 */
#include <ctime>

#include <gtest/gtest.h>

#include "ktTime.h"

namespace {

// The integer is year * 10000 + month * 100 + day. In the text, month and day are padded with
// zeros but the year with a space, so year 999 gives " 999/01/02".
TEST(ktTime, TextAndIntegerForms) {
    struct Case {
        ktTime date;
        const char* text;
        int value;
    } cases[] = {
        {ktTime(2011, 7, 27), "2011/07/27", 20110727},
        {ktTime(999, 1, 2), " 999/01/02", 9990102},
        {ktTime(2012, 12, 31), "2012/12/31", 20121231},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.date.ToString(), c.text);
        EXPECT_EQ(c.date.ToInt(), c.value);
        ktTime back(c.value);
        EXPECT_TRUE(back == c.date) << c.text;
    }
}

// The fields come from division and remainder, which truncate toward zero, so a negative number
// makes all three negative. For 1399 the year is 1399 / 10000 = 0, the month 13 and the day 99.
TEST(ktTime, FromIntTruncates) {
    struct Case {
        int value, year, month, day;
    } cases[] = {
        {20110727, 2011, 7, 27},
        {0, 0, 0, 0},
        {-20110727, -2011, -7, -27},
        {1399, 0, 13, 99},  // no field is validated
    };
    for (const auto& c : cases) {
        // Starts with nonzero fields, so the row for 0 shows that each one is overwritten.
        ktTime t(1, 1, 1);
        t.FromInt(c.value);
        EXPECT_EQ(t.year, c.year) << c.value;
        EXPECT_EQ(t.month, c.month) << c.value;
        EXPECT_EQ(t.day, c.day) << c.value;
    }
}

TEST(ktTime, OrderFollowsIntegerForm) {
    EXPECT_TRUE(ktTime(2011, 12, 31) < ktTime(2012, 1, 1));
    EXPECT_FALSE(ktTime(2012, 1, 1) < ktTime(2011, 12, 31));
    EXPECT_FALSE(ktTime(2012, 1, 1) < ktTime(2012, 1, 1));
    EXPECT_TRUE(ktTime(2012, 1, 1) == ktTime(2012, 1, 1));
    EXPECT_FALSE(ktTime(2012, 1, 1) == ktTime(2012, 1, 2));
    // Day 40 of January falls after February 1 in the calendar but sorts
    // before it by its integer form.
    EXPECT_TRUE(ktTime(2012, 1, 40) < ktTime(2012, 2, 1));
    // The integer forms are 20120140 and 20120201, but day 40 counts on to February 9, eight days
    // after February 1.
    EXPECT_GT(ktTime::DayNumber(ktTime(2012, 1, 40)), ktTime::DayNumber(ktTime(2012, 2, 1)));
    ktTime copy(1, 1, 1);
    copy = ktTime(2011, 7, 27);
    EXPECT_EQ(copy.ToInt(), 20110727);
}

TEST(ktTime, DistanceInSecondsBothOrders) {
    struct Case {
        ktTime a, b;
        double seconds;
    } cases[] = {
        {ktTime(2011, 1, 1), ktTime(2011, 1, 2), 86400.0},
        {ktTime(2011, 1, 1), ktTime(2011, 1, 1), 0.0},
        {ktTime(2000, 2, 28), ktTime(2000, 3, 1), 172800.0},  // 2000 is a leap year
        {ktTime(1900, 2, 28), ktTime(1900, 3, 1), 86400.0},   // 1900 is not
        {ktTime(2100, 2, 28), ktTime(2100, 3, 1), 86400.0},
        {ktTime(2012, 1, 1), ktTime(2013, 1, 1), 366 * 86400.0},
        {ktTime(2011, 1, 1), ktTime(2012, 1, 1), 365 * 86400.0},
        {ktTime(2010, 12, 31), ktTime(2011, 1, 1), 86400.0},
        {ktTime(100, 1, 1), ktTime(100, 3, 1), 59 * 86400.0},     // 100 is not a leap year
        {ktTime(9999, 12, 31), ktTime(9999, 1, 1), 364 * 86400.0},
        {ktTime(1970, 1, 1), ktTime(2038, 1, 19), 24855 * 86400.0},  // the largest 32-bit distance
        {ktTime(1899, 12, 30), ktTime(1900, 1, 1), 2 * 86400.0},
    };
    // Each pair is measured both ways, because the distance has no sign.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ktTime::Distance(c.a, c.b), c.seconds) << c.a.ToString() << " " << c.b.ToString();
        EXPECT_DOUBLE_EQ(ktTime::Distance(c.b, c.a), c.seconds) << c.b.ToString() << " " << c.a.ToString();
    }
}

TEST(ktTime, DayNumbersAndOutOfRangeDistances) {
    EXPECT_EQ(ktTime::DayNumber(ktTime(1970, 1, 1)), 0);
    // Thirty years of 365 days plus 7 leap days, 1972 to 1996, make 10957.
    EXPECT_EQ(ktTime::DayNumber(ktTime(2000, 1, 1)), 10957);
    EXPECT_EQ(ktTime::DayNumber(ktTime(1969, 12, 31)), -1);
    EXPECT_EQ(ktTime::DayNumber(ktTime(1, 1, 1)), -719162);
    // A month beyond 12 carries into the year; day 0 is the day before the 1st.
    EXPECT_EQ(ktTime::DayNumber(ktTime(2011, 13, 1)), ktTime::DayNumber(ktTime(2012, 1, 1)));
    EXPECT_EQ(ktTime::DayNumber(ktTime(2012, 0, 1)), ktTime::DayNumber(ktTime(2011, 12, 1)));
    EXPECT_EQ(ktTime::DayNumber(ktTime(2012, 3, 0)), ktTime::DayNumber(ktTime(2012, 2, 29)));
    // Past the 32-bit range of seconds the distance is exact, not wrapped.
    EXPECT_DOUBLE_EQ(ktTime::Distance(ktTime(1970, 1, 1), ktTime(2038, 1, 20)), 24856 * 86400.0);
    EXPECT_DOUBLE_EQ(ktTime::Distance(ktTime(100, 1, 1), ktTime(9999, 12, 31)),
                     static_cast<double>(ktTime::DayNumber(ktTime(9999, 12, 31)) -
                                         ktTime::DayNumber(ktTime(100, 1, 1))) * 86400.0);
}

TEST(ktTime, TodayIsTheLocalDate) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    ktTime today;
    ktTime tick = ktTime::GetTickCount();
    // Either may fall on the other side of midnight; the two must agree otherwise.
    ktTime expected(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    // The clock is read separately for each value, so a difference of one day is allowed.
    EXPECT_LE(ktTime::Distance(today, expected), 86400.0);
    EXPECT_LE(ktTime::Distance(tick, today), 86400.0);
    EXPECT_GE(today.year, 2020);
    EXPECT_GE(today.month, 1);
    EXPECT_LE(today.month, 12);
}

}  // namespace
