// Date and time formatting by style and part, on the locale's 12- or 24-hour clock.
//
// A date-time value is an OLE automation date: days since 1899-12-30, the fraction being the
// time of day.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantoq::util {

enum class DateTimeStyle : int32_t { ChineseUnits = 0, DashColon = 1, Slash = 2, Compact = 3 };

enum class DateTimePart : int32_t {
    DateTime = 0,
    Date = 1,
    MonthDay = 2,
    Time = 3,
    HourMinute = 4,
    MinuteSecond = 5,
};

// Omitted `when` is now; omitted or unknown style and part count as 0. Never fails: an
// unusable date gives the empty text.
std::string format_datetime(std::optional<double> when = {},
                            std::optional<DateTimeStyle> style = {},
                            std::optional<DateTimePart> part = {});

// 1 when the process locale writes times on the 24-hour clock, else 0.
int32_t locale_uses_24h_clock();

// The date written with `date_picture` followed by the time written with `time_picture`; a
// picture of fewer than 3 bytes contributes nothing.
std::string format_with_pictures(double when, std::string_view date_picture,
                                 std::string_view time_picture, bool force_24h = false);

// The current local date and time, whole seconds.
double now_datetime();

// The calendar fields of a date-time value, as the date pictures read them.
struct CalendarFields {
    int year = 0;
    int month = 0;
    int day_of_week = 0;  // 0 is Sunday
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Fails outside the years 100 to 9999.
std::optional<CalendarFields> calendar_fields(double when);
double datetime_from_fields(int year, int month, int day, int hour, int minute, int second);

// Pictures as GetDateFormat and GetTimeFormat read them ("yyyy-MM-dd", "HH:mm:ss", text in
// single quotes literal). Fails for dates the formatter does not take (before 1601).
std::optional<std::string> format_date_picture(const CalendarFields& fields,
                                               std::string_view picture);
std::string format_time_picture(const CalendarFields& fields, std::string_view picture,
                                bool force_24h);

// "1" for a POSIX time format on the 24-hour clock, "0" for one on the 12-hour clock, empty when
// it tells neither.
std::string clock_setting_of_time_format(std::string_view time_format);

// Test seams: a fixed "now" and a fixed clock answer; nullptr and nullopt restore the real ones.
void set_now_source_for_testing(double (*now)());
void set_24h_clock_for_testing(std::optional<int32_t> answer);

}  // namespace vantoq::util
