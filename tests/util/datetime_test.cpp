/*
 * Checks date formatting, the reading of OLE dates into calendar fields and the detection of a
 * 12-hour or 24-hour clock. The clock setting and the source of the current time are process-wide
 * overrides, so tests that depend on them set them first and the fixture clears them afterwards.
 * Most formatting tests share one fixed moment, which keeps the expected strings constant.
 */
#include "util/datetime.h"

#include <gtest/gtest.h>

#include <cmath>

#include "util/gbk_literal.h"

namespace vantoq::util {
namespace {

using namespace literals;

// An hour past noon tells the two clocks apart, and the single-digit month and minute show the
// zero padding.
double sample_moment() {
    return datetime_from_fields(2019, 5, 11, 14, 3, 27);
}

class DateTimeTest : public ::testing::Test {
protected:
    // Runs after a failed test too, so an override cannot leak into the next one.
    void TearDown() override {
        set_24h_clock_for_testing(std::nullopt);
        set_now_source_for_testing(nullptr);
    }
};

TEST_F(DateTimeTest, StylesAndPartsOnTheTwentyFourHourClock) {
    set_24h_clock_for_testing(1);
    // The last rows cover values outside the known ones: styles 4 and -1 give the text of style 0,
    // and parts 6 and -1 that of part 0.
    const struct {
        int style, part;
        std::string expected;
    } cases[] = {
        {1, 3, "14:03:27"},
        {1, 0, "2019-05-11 14:03:27"},
        {1, 1, "2019-05-11"},
        {0, 0, "2019年05月11日 14时03分27秒"_gbk},
        {0, 1, "2019年05月11日"_gbk},
        {2, 2, "05/11"},
        {3, 0, "20190511140327"},
        {3, 1, "20190511"},
        {0, 4, "14时03分"_gbk},
        {1, 5, "03:27"},
        {4, 0, "2019年05月11日 14时03分27秒"_gbk},
        {-1, 0, "2019年05月11日 14时03分27秒"_gbk},
        {1, 6, "2019-05-11 14:03:27"},
        {1, -1, "2019-05-11 14:03:27"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_datetime(sample_moment(), DateTimeStyle(c.style), DateTimePart(c.part)),
                  c.expected)
            << c.style << "/" << c.part;
    }
}

TEST_F(DateTimeTest, TwelveHourClockHasNoMarker) {
    set_24h_clock_for_testing(0);
    EXPECT_EQ(format_datetime(sample_moment(), DateTimeStyle::DashColon, DateTimePart::Time),
              "02:03:27");
    // Midnight is hour 12 on this clock, so 00:05 becomes "1205", not "0005".
    EXPECT_EQ(format_datetime(datetime_from_fields(2019, 5, 11, 0, 5, 0), DateTimeStyle::Compact,
                              DateTimePart::HourMinute),
              "1205");
}

TEST_F(DateTimeTest, OmittedDateIsNow) {
    set_24h_clock_for_testing(1);
    set_now_source_for_testing(&sample_moment);
    EXPECT_EQ(format_datetime({}, DateTimeStyle::DashColon, DateTimePart::Time), "14:03:27");
    EXPECT_EQ(format_datetime(), "2019年05月11日 14时03分27秒"_gbk);
}

TEST_F(DateTimeTest, UnusableDatesAndShortOrOverlongPictures) {
    // The last OLE date, 9999-12-31, is day 2958465, so 3000000 lies beyond the calendar.
    EXPECT_EQ(format_datetime(3000000.0), "");
    EXPECT_EQ(format_datetime(std::nan("")), "");
    // A two-character picture contributes nothing, for the date here and for both halves in the
    // next check, while the five-character time picture is used.
    EXPECT_EQ(format_with_pictures(sample_moment(), "yy", "HH:mm"), "14:03");
    EXPECT_EQ(format_with_pictures(sample_moment(), "yy", "HH"), "");
    // With the last argument true, even the lower-case "hh" prints 14 and not 02. The halves are
    // joined with no space between them.
    EXPECT_EQ(format_with_pictures(sample_moment(), "yyyy", "hh:mm", true), "201914:03");
    // A half that would not fit the formatter's 50 characters is empty, not padding.
    EXPECT_EQ(format_with_pictures(sample_moment(), std::string(60, '-'), "HH:mm"), "14:03");
    // Before 1601 the date half is empty; the time still formats.
    EXPECT_EQ(format_with_pictures(datetime_from_fields(1500, 1, 2, 3, 4, 5), "yyyy", "HH:mm"),
              "03:04");
}

TEST_F(DateTimeTest, CalendarFieldsOfOleDates) {
    // Day 0 of an OLE date is 1899-12-30.
    const auto epoch = calendar_fields(0.0);
    ASSERT_TRUE(epoch);
    EXPECT_EQ(epoch->year, 1899);
    EXPECT_EQ(epoch->month, 12);
    EXPECT_EQ(epoch->day, 30);
    const auto before = calendar_fields(-1.25);  // 1899-12-29 06:00: the fraction counts forward
    ASSERT_TRUE(before);
    EXPECT_EQ(before->day, 29);
    EXPECT_EQ(before->hour, 6);
    // The moment is about 9 milliseconds short of midnight, so rounding to whole seconds has to
    // carry into the day as well as the hour.
    const auto rounded = calendar_fields(43596.9999999);  // rounds up into the next day
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->day, 12);
    EXPECT_EQ(rounded->hour, 0);
    // In a picture, two quotes print one, quoted text is copied as it stands, and "g" gives the
    // era.
    EXPECT_EQ(format_date_picture(*rounded, "ddd d MMM ''yy 'at' g").value_or(""),
              "Sun 12 May '19 at A.D.");
    // Day -657434 is 0100-01-01, the earliest OLE date, so the day before it must be refused.
    EXPECT_FALSE(calendar_fields(-657435.0));
    EXPECT_TRUE(calendar_fields(-657434.0));
}

TEST_F(DateTimeTest, ClockSettingOfPosixTimeFormats) {
    // The setting is "1" for a 24-hour format, "0" for a 12-hour one and empty when the format has
    // no hour, as with "%M:%S".
    const struct {
        std::string format, setting;
    } cases[] = {
        {"%H:%M:%S", "1"}, {"%T", "1"},       {"%OH时%M分", "1"}, {"%I:%M:%S %p", "0"},
        {"%r", "0"},       {"%l:%M %p", "0"}, {"", ""},           {"%M:%S", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clock_setting_of_time_format(c.format), c.setting) << c.format;
    }
    EXPECT_EQ(locale_uses_24h_clock(), 1);  // the C locale writes "%H:%M:%S"
}

}  // namespace
}  // namespace vantoq::util
