/*
 * Turns date-time values into text and back from calendar fields, working in whole seconds.
 * format_datetime picks a date and a time picture by style and part, then format_with_pictures
 * splits the value through calendar_fields and hands the fields to the two picture formatters,
 * whose halves are joined. Both formatters walk a picture the same way: runs of known letters
 * become fields and the rest is copied as literal text. The only mutable shared state is two
 * atomic overrides, one for the current time and one for the clock answer, both consulted before
 * the system is asked.
 */
#include "util/datetime.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <atomic>
#include <cmath>
#include <ctime>

#include "util/gbk.h"
#include "util/gbk_literal.h"
#include "util/text.h"

namespace vantoq::util {
namespace {

using namespace literals;

struct Pictures {
    std::string_view date, month_day, time, hour_minute, minute_second;
};

// The row index is the numeric style and is not checked here, so the caller must pass 0 to 3;
// format_datetime maps anything else to 0 first.
const Pictures& pictures_of(int style) {
    static const std::array<Pictures, 4> table = {{
        {"yyyy年MM月dd日 "_gbk, "MM月dd日"_gbk, "hh时mm分ss秒"_gbk, "hh时mm分"_gbk, "mm分ss秒"_gbk},
        {"yyyy-MM-dd ", "MM-dd", "hh:mm:ss", "hh:mm", "mm:ss"},
        {"yyyy/MM/dd ", "MM/dd", "hh/mm/ss", "hh/mm", "mm/ss"},
        {"yyyyMMdd", "MMdd", "hhmmss", "hhmm", "mmss"},
    }};
    return table[std::size_t(style)];
}

// Room the platform's formatter had: 50 characters, the NUL included.
constexpr std::size_t kHalfCapacity = 49;
constexpr double kFirstDay = -657434.0;     // 0100-01-01
// Exclusive bound: the last accepted day is 2958465, 9999-12-31.
constexpr double kPastLastDay = 2958466.0;  // 10000-01-01
constexpr int64_t kUnixEpochDay = 25569;    // 1970-01-01

std::atomic<double (*)()> now_override{nullptr};
// Negative means no override; 0 and above is returned as the answer.
std::atomic<int32_t> clock_override{-1};

// Days since 1970-01-01 to the civil date, proleptic Gregorian.
void civil_from_days(int64_t z, int& year, int& month, int& day) {
    // Moves day 0 to 0000-03-01. With years starting in March the leap day falls at a year's end,
    // so month lengths follow one formula. Day 0 of 1970 becomes 719468: era 4, year 369 of the
    // era, day 306 of that year, hence 1970-01-01.
    z += 719468;
    // Integer division truncates toward zero, so negative counts are shifted first to round down:
    // -1 belongs to era -1, not 0.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// The inverse of civil_from_days, on the same March-based years: January and February count as
// months 10 and 11 of the year before.
int64_t days_from_civil(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yoe = year - era * 400;
    const int64_t doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::string two_digits(int value) {
    return {char('0' + value / 10 % 10), char('0' + value % 10)};
}

// The run of `letter` at `at`, at most `longest` long.
std::size_t run_length(std::string_view picture, std::size_t at, std::size_t longest) {
    // Starts at 1, so callers always advance. A run over the limit is split: "hhh" with limit 2
    // reads as "hh" and then "h".
    std::size_t n = 1;
    while (at + n < picture.size() && picture[at + n] == picture[at] && n < longest) {
        ++n;
    }
    return n;
}

// Copies literal text: a quoted run ('' is one quote), or one character, two bytes for GBK.
std::size_t copy_literal(std::string_view picture, std::size_t at, std::string& out) {
    if (picture.substr(at, 2) == "''") {
        out += '\'';
        return 2;
    }
    if (picture[at] == '\'') {
        // Returns the bytes consumed from the picture, not those written. Going byte by byte is
        // fine for GBK here, as a trail byte is 0x40 or more and cannot be the quote, 0x27.
        std::size_t i = at + 1;
        while (i < picture.size()) {
            if (picture[i] == '\'' && i + 1 < picture.size() && picture[i + 1] == '\'') {
                out += '\'';
                i += 2;
            } else if (picture[i] == '\'') {
                return i + 1 - at;
            } else {
                out += picture[i++];
            }
        }
        // A quote that is never closed makes the rest of the picture literal.
        return i - at;
    }
    // A GBK trail byte can equal a picture letter such as 'd' or 'h', so the character is taken
    // whole.
    const std::size_t width = gbk_character_width(picture, at);
    out.append(picture, at, width);
    return width;
}

std::string date_field(const CalendarFields& f, char letter, std::size_t n) {
    static constexpr std::array<std::string_view, 12> months = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    static constexpr std::array<std::string_view, 7> days = {
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    switch (letter) {
        case 'd':
            if (n <= 2) {
                return n == 1 ? std::to_string(f.day) : two_digits(f.day);
            }
            // Three letters give the short name, "Wed"; four give the full one, at most 9
            // characters long.
            return std::string(days[std::size_t(f.day_of_week)].substr(0, n == 3 ? 3 : 9));
        case 'M':
            if (n <= 2) {
                return n == 1 ? std::to_string(f.month) : two_digits(f.month);
            }
            return std::string(months[std::size_t(f.month - 1)].substr(0, n == 3 ? 3 : 9));
        case 'y':
            if (n == 1) {
                return std::to_string(f.year % 100);
            }
            return n == 2 ? two_digits(f.year % 100) : std::to_string(f.year);
        default:  // 'g': the era
            return "A.D.";
    }
}

std::string time_field(const CalendarFields& f, char letter, std::size_t n, bool force_24h) {
    int value = 0;
    switch (letter) {
        case 'h':
            // On the 12-hour clock hours 0 and 12 both show as 12, and 13 shows as 1.
            value = force_24h ? f.hour : (f.hour % 12 == 0 ? 12 : f.hour % 12);
            break;
        case 'H':
            value = f.hour;
            break;
        case 'm':
            value = f.minute;
            break;
        case 's':
            value = f.second;
            break;
        default:  // 't': the morning or afternoon marker
            return std::string(f.hour < 12 ? "AM" : "PM").substr(0, n == 1 ? 1 : 2);
    }
    return n == 1 ? std::to_string(value) : two_digits(value);
}

// A half that is too long is dropped whole, not cut.
std::string half_or_empty(std::string text) {
    return text.size() <= kHalfCapacity ? text : std::string();
}

// The process locale's time format, read anew each time so a changed locale shows at once.
std::string process_time_format() {
    const locale_t current = duplocale(LC_GLOBAL_LOCALE);
    if (current == locale_t(0)) {
        return {};
    }
    // The string belongs to the locale object, so it is copied before freelocale.
    std::string format = nl_langinfo_l(T_FMT, current);
    freelocale(current);
    return format;
}

}  // namespace

std::optional<CalendarFields> calendar_fields(double when) {
    // Written as a negation so that NaN, which fails every comparison, is rejected too.
    if (!(when >= kFirstDay && when < kPastLastDay)) {
        return std::nullopt;
    }
    double whole_days = std::trunc(when);
    // The fraction counts forward from midnight even for negative values: -1.25 is day -1,
    // 1899-12-29, at 06:00, hence fabs.
    int64_t seconds = std::llround(std::fabs(when - whole_days) * 86400.0);
    // Rounding can reach a full day: 1.999999 gives 86399.9 seconds, rounded to 86400, which
    // becomes day 2 at 00:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        whole_days += 1;
    }
    const auto days = int64_t(whole_days);
    CalendarFields fields;
    civil_from_days(days - kUnixEpochDay, fields.year, fields.month, fields.day);
    // The carry above can push the last moment of 9999 into year 10000.
    if (fields.year > 9999) {
        return std::nullopt;
    }
    // 1970-01-01 was a Thursday, day 4. Adding 7 keeps the remainder from going negative for
    // earlier dates.
    fields.day_of_week = int(((days - kUnixEpochDay) % 7 + 7 + 4) % 7);
    fields.hour = int(seconds / 3600);
    fields.minute = int(seconds / 60 % 60);
    fields.second = int(seconds % 60);
    return fields;
}

double datetime_from_fields(int year, int month, int day, int hour, int minute, int second) {
    const double days = double(days_from_civil(year, month, day) + kUnixEpochDay);
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Mirrors calendar_fields: before day 0 the time is subtracted, so 1899-12-29 06:00 is -1 -
    // 0.25 = -1.25.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<std::string> format_date_picture(const CalendarFields& fields,
                                               std::string_view picture) {
    if (fields.year < 1601) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char letter = picture[i];
        if (letter == 'd' || letter == 'M' || letter == 'y' || letter == 'g') {
            const std::size_t n = run_length(picture, i, letter == 'y' ? 5 : 4);
            // Three to five y's all give the full year, so they are passed on as 4.
            out += date_field(fields, letter, letter == 'y' && n > 2 ? 4 : n);
            i += n;
        } else {
            i += copy_literal(picture, i, out);
        }
    }
    return out;
}

std::string format_time_picture(const CalendarFields& fields, std::string_view picture,
                                bool force_24h) {
    std::string out;
    for (std::size_t i = 0; i < picture.size();) {
        const char letter = picture[i];
        if (letter == 'h' || letter == 'H' || letter == 'm' || letter == 's' || letter == 't') {
            // Minutes here and months in the date formatter differ only by case, 'm' and 'M'; date
            // letters in a time picture are copied as text.
            const std::size_t n = run_length(picture, i, 2);
            out += time_field(fields, letter, n, force_24h);
            i += n;
        } else {
            i += copy_literal(picture, i, out);
        }
    }
    return out;
}

std::string clock_setting_of_time_format(std::string_view time_format) {
    bool twenty_four = false;
    for (std::size_t i = 0; i + 1 < time_format.size(); ++i) {
        if (time_format[i] != '%') {
            continue;
        }
        std::size_t at = i + 1;
        // E and O are POSIX modifiers between the percent sign and the conversion letter, as in
        // "%OH".
        if (time_format[at] == 'E' || time_format[at] == 'O') {
            ++at;
        }
        if (at >= time_format.size()) {
            break;
        }
        switch (time_format[at]) {
            case 'I':
            case 'l':
            case 'r':
                // One 12-hour conversion settles it, even after a 24-hour one; "1" needs the whole
                // format scanned.
                return "0";
            case 'H':
            case 'k':
            case 'T':
            case 'R':
                twenty_four = true;
                break;
            default:
                break;
        }
        // Skips the conversion just read, so in "%%I" the second percent sign does not start a new
        // one.
        i = at;
    }
    return twenty_four ? "1" : "";
}

int32_t locale_uses_24h_clock() {
    const int32_t forced = clock_override.load();
    if (forced >= 0) {
        return forced;
    }
    return to_int32(clock_setting_of_time_format(process_time_format()));
}

double now_datetime() {
    if (auto now = now_override.load()) {
        return now();
    }
    const std::time_t seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    return datetime_from_fields(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec);
}

std::string format_with_pictures(double when, std::string_view date_picture,
                                 std::string_view time_picture, bool force_24h) {
    const std::optional<CalendarFields> fields = calendar_fields(when);
    if (!fields) {
        return {};
    }
    std::string date_half;
    if (date_picture.size() >= 3) {
        // A date before 1601 leaves this half empty, yet the time is still written.
        date_half = half_or_empty(format_date_picture(*fields, date_picture).value_or(""));
    }
    std::string time_half;
    if (time_picture.size() >= 3) {
        time_half = half_or_empty(format_time_picture(*fields, time_picture, force_24h));
    }
    return date_half + time_half;
}

std::string format_datetime(std::optional<double> when, std::optional<DateTimeStyle> style,
                            std::optional<DateTimePart> part) {
    int style_code = int(style.value_or(DateTimeStyle::ChineseUnits));
    if (style_code < 0 || style_code > 3) {
        style_code = 0;
    }
    const int part_code = int(part.value_or(DateTimePart::DateTime));
    const Pictures& pictures = pictures_of(style_code);

    // Parts 3 to 5 drop the date and parts 1 and 2 drop the time; an unknown part matches neither
    // test and keeps both, like part 0.
    std::string date_picture(part_code >= 3 && part_code <= 5 ? "" : pictures.date);
    std::string time_picture(part_code == 1 || part_code == 2 ? "" : pictures.time);
    switch (part_code) {
        case 1:
            // Date pictures of styles 0 to 2 end in a space that parts them from the time; a date
            // standing alone needs none.
            date_picture = trim_spaces(date_picture);
            break;
        case 2:
            date_picture = pictures.month_day;
            break;
        case 4:
            time_picture = pictures.hour_minute;
            break;
        case 5:
            time_picture = pictures.minute_second;
            break;
        default:
            break;
    }
    // The table spells hours as "hh", the 12-hour form. Changing them to "HH" is what selects the
    // 24-hour clock, since force_24h stays false below: 15:04:05 in style 1 prints "15:04:05"
    // instead of "03:04:05".
    if (locale_uses_24h_clock() == 1) {
        time_picture = replace_text(time_picture, "hh", "HH");
    }
    // Tests presence, not value: 0.0 is a real date, 1899-12-30, and must not turn into now.
    return format_with_pictures(when ? *when : now_datetime(), date_picture, time_picture);
}

void set_now_source_for_testing(double (*now)()) {
    now_override.store(now);
}

void set_24h_clock_for_testing(std::optional<int32_t> answer) {
    clock_override.store(answer ? *answer : -1);
}

}  // namespace vantoq::util
