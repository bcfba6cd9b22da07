// Calendar date of a time step or a well test: year, month, day, with the
// integer form year*10000 + month*100 + day and the text form "YYYY/MM/DD".
#pragma once

#include "afxstr.h"

struct ktTime {
    int year = 0;
    int month = 0;
    int day = 0;

    // Today's local date.
    ktTime();
    ktTime(int year, int month, int day) : year(year), month(month), day(day) {}
    // The date of an integer form (see FromInt).
    explicit ktTime(int value) { FromInt(value); }
    ktTime(const ktTime&) = default;
    ktTime& operator=(const ktTime&) = default;

    CString ToString() const { return FormatString("%4d/%02d/%02d", year, month, day); }
    int ToInt() const { return year * 10000 + month * 100 + day; }
    // Truncating division, as the stored integer forms were written with it.
    void FromInt(int value) {
        year = value / 10000;
        month = (value % 10000) / 100;
        day = value % 100;
    }

    bool operator==(const ktTime& other) const {
        return year == other.year && month == other.month && day == other.day;
    }
    bool operator<(const ktTime& other) const { return ToInt() < other.ToInt(); }

    // Today's local date, the same value as the default constructor.
    static ktTime GetTickCount();
    // Absolute distance of the two dates (each at 00:00:00) in whole seconds.
    static double Distance(const ktTime& a, const ktTime& b);
    // Day number on the proleptic Gregorian calendar, 1970-01-01 being day 0.
    // A month outside 1..12 carries into the year and the day is added as
    // an offset, so any three integers give a day number.
    static long long DayNumber(const ktTime& date);
};
