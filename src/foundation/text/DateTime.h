// DateTime: days since 1899-12-30 as a double, with the time of day as its fraction.
#pragma once

#include "korvanel/foundation/Dates.h"

#include <cstdint>

// The date and time fields of a system clock reading; dayOfWeek is not read.
struct SystemTime {
    uint16_t year;
    uint16_t month;
    uint16_t dayOfWeek;
    uint16_t day;
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t milliseconds;
};

// Set at library start from the UTC clock: the year (2024) and its century (2000).
extern int16_t CurrentYear;
extern int16_t CurrentCentury;
// Library start step.
void SetCurrentYearAndCentury();
// yy (0 to 99) as the year within 49 years before to 50 years after CurrentYear.
int32_t ExpandTwoDigitYear(int32_t twoDigitYear);

bool IsLeapYear(int32_t year);
// 0001-01-01 to 9999-12-31 in the proleptic Gregorian calendar.
bool EncodeDateTry(uint16_t year, uint16_t month, uint16_t day, DateTime& result);
// Throws CException "EncodeDate: error encoding date".
DateTime EncodeDate(uint16_t year, uint16_t month, uint16_t day);
bool EncodeTimeTry(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond, DateTime& result);
// Throws CException "EncodeTime: error encoding time".
DateTime EncodeTime(uint16_t hour, uint16_t minute, uint16_t second, uint16_t millisecond);
// The time is subtracted for dates before 1899-12-30, whose fraction counts forwards from their day.
bool EncodeDateTimeTry(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                       uint16_t second, uint16_t millisecond, DateTime& result);
DateTime SystemTimeToDateTime(const SystemTime& time);
// Today's local date, whole.
DateTime Today();
// Returns whether the year is a leap year; every output 0 (and false) before 0001-01-01.
// Weekday 1 is Sunday.
bool DecodeDateAndWeekday(DateTime value, uint16_t& year, uint16_t& month, uint16_t& day, uint16_t& weekday);
void DecodeTime(DateTime value, uint16_t& hour, uint16_t& minute, uint16_t& second, uint16_t& millisecond);
// The day d for which d + timeOfDay lies within half a day of the reference.
double CalcDateNear(double timeOfDay, DateTime reference);
// 1 month first, 2 day first, 3 year first, 0 none.
int32_t GetDateOrder(const char16_t* format, int32_t length);
