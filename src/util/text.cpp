/*
 * Searches, cuts, replaces and reads numbers in GBK byte strings. Searching and replacing share
 * one scanner that works with 0-based offsets; the public search turns its result into a 1-based
 * position, and the cuts around delimiters build on that. Number reading goes through one wrapping
 * parser, and the 64-bit form folds full-width characters first. The functions keep no state
 * between calls except the converted quote marker, which is made once.
 */
#include "util/text.h"

#include <algorithm>
#include <cstddef>
#include <limits>

#include "util/ascii.h"
#include "util/gbk.h"
#include "util/gbk_literal.h"

namespace vantoq::util {
namespace {

using namespace literals;

bool bytes_match(std::string_view text, std::size_t at, std::string_view sought, bool ignore_case) {
    const std::string_view here = text.substr(at, sought.size());
    return ignore_case ? equals_ignoring_ascii_case(here, sought) : here == sought;
}

// The number of bytes below 0x80 from `at` on.
std::size_t ascii_run(std::string_view text, std::size_t at) {
    const auto end = std::find_if(text.begin() + at, text.end(), is_gbk_lead_byte);
    return std::size_t(end - text.begin()) - at;
}

// The 0-based offset of the first match at a character start from `from`, or npos.
std::size_t find_at_character_start(std::string_view text, std::string_view sought,
                                    std::size_t from, bool ignore_case) {
    const std::size_t n = text.size();
    for (std::size_t i = from; i < n;) {
        // Every byte of an ASCII run starts a character, so a plain search covers the run: a
        // match may start anywhere in it and run on past its end.
        if (const std::size_t run = ignore_case ? 0 : ascii_run(text, i); run > 0) {
            // The window ends where a match starting on the run's last byte would end. With a run
            // of 2 bytes at offset 0 and 3 bytes sought it is 4 bytes long, so a match can start
            // at 0 or 1 only. The sought text must not be empty here; both callers deal with that
            // case first.
            const std::size_t found = text.substr(0, i + run - 1 + sought.size()).find(sought, i);
            if (found != std::string_view::npos) {
                return found;
            }
            // No match starts in the run, so the scan goes on at the lead byte behind it, or at
            // the end.
            i += run;
            continue;
        }
        if (is_cut_character(text, i)) {
            break;
        }
        if (n - i >= sought.size() && bytes_match(text, i, sought, ignore_case)) {
            return i;
        }
        i += gbk_character_width(text, i);
    }
    return std::string_view::npos;
}

bool is_space_at(std::string_view text, std::size_t at) {
    if (text[at] == ' ') {
        return true;
    }
    // The comparison is clamped to the end of the text, so a single A1 in last place is no space.
    return text.compare(at, 2, "\xA1\xA1") == 0;
}

// Full-width ASCII forms (A3 A1 to A3 FE) and the full-width space read as their ASCII twins.
std::string half_width(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t width = gbk_character_width(text, i);
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto trail = width == 2 ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (width == 2 && lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // The trail byte lies 0x80 above its ASCII twin: A3 B1 becomes 0x31, the digit 1.
            out += char(trail - 0x80);
        } else if (width == 2 && lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else {
            out.append(text, i, width);
        }
        i += width;
    }
    return out;
}

bool is_c_space(char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\v' || byte == '\f' ||
           byte == '\r';
}

// Decimal digits after white space and a sign, accumulated modulo 2^64.
uint64_t parse_wrapping(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && is_c_space(text[i])) {
        ++i;
    }
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + uint64_t(text[i] - '0');
    }
    // Negation modulo 2^64 gives the two's complement pattern, so "-1" becomes 2^64 - 1, which the
    // signed conversions of the callers turn back into -1.
    return negative ? uint64_t(0) - value : value;
}

int32_t to_position(std::size_t offset) {
    // The largest offset that passes is 2147483646, whose position is the int32_t maximum;
    // anything beyond is reported as not found.
    if (offset == std::string_view::npos ||
        offset >= std::size_t(std::numeric_limits<int32_t>::max())) {
        return -1;
    }
    return int32_t(offset + 1);
}

}  // namespace

int32_t find_text(std::string_view text, std::string_view sought, int32_t start, bool ignore_case) {
    // The scan pairs bytes from here on, so the start has to be the first byte of a character; one
    // in the middle of a double-byte character would shift the pairing.
    const std::size_t from = start < 1 ? 0 : std::size_t(start) - 1;
    if (from >= text.size()) {
        return -1;
    }
    // An empty text counts as found at position 1, wherever in the text the search was to start.
    if (sought.empty()) {
        return 1;
    }
    return to_position(find_at_character_start(text, sought, from, ignore_case));
}

std::string text_left(std::string_view text, int64_t n) {
    if (n <= 0) {
        return {};
    }
    // The count is in bytes, so a cut can fall inside a double-byte character.
    return std::string(text.substr(0, std::size_t(n)));
}

std::string text_mid(std::string_view text, int64_t start, int64_t n) {
    if (start < 1 || uint64_t(start) > text.size() || n <= 0) {
        return {};
    }
    return std::string(text.substr(std::size_t(start - 1), std::size_t(n)));
}

std::string trim_spaces(std::string_view text) {
    // These starting values leave the range empty if no character other than a space turns up. For
    // " a b " the loop ends with first 1 and end 4, which keeps "a b" and the space inside it.
    std::size_t first = text.size();
    std::size_t end = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t width = gbk_character_width(text, i);
        if (!is_space_at(text, i)) {
            first = std::min(first, i);
            end = i + width;
        }
        i += width;
    }
    return first < end ? std::string(text.substr(first, end - first)) : std::string();
}

std::string replace_text(std::string_view source, std::string_view sought,
                         std::string_view replacement) {
    if (sought.empty()) {
        return std::string(source);
    }
    std::string out;
    std::size_t copied = 0;
    for (std::size_t at = find_at_character_start(source, sought, 0, false);
         at != std::string_view::npos;
         at = find_at_character_start(source, sought, copied, false)) {
        // The end of the last match is both where copying resumes and where the next search
        // starts, so replacements are not searched themselves: "aa" replaced by "b" in "aaa" gives
        // "ba".
        out.append(source, copied, at - copied);
        out += replacement;
        copied = at + sought.size();
    }
    out.append(source, copied);
    return out;
}

int32_t to_int32(std::string_view text) {
    // Keeps the low 32 bits of the 64-bit value, so "4294967297" gives 1.
    return int32_t(uint32_t(parse_wrapping(text)));
}

int64_t to_int64(std::string_view text) {
    return int64_t(parse_wrapping(half_width(text)));
}

std::string to_text(int64_t value) {
    return std::to_string(value);
}

std::string text_before(std::string_view text, std::string_view separator, int32_t start,
                        bool ignore_case) {
    const int32_t at = find_text(text, separator, std::max(start, 1), ignore_case);
    // The start only moves the search; the result still begins at the first byte of the text. For
    // "a=b=c", separator "=" and start 3, the match is at 4 and the result is "a=b".
    return at == -1 ? std::string() : text_left(text, at - 1);
}

std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         int32_t start, bool ignore_case) {
    const std::string& quote_marker = "#引号"_gbk;
    const std::string left_delimiter = replace_text(left, quote_marker, "\"");
    const std::string right_delimiter = replace_text(right, quote_marker, "\"");
    const int32_t left_at = find_text(text, left_delimiter, std::max(start, 1), ignore_case);
    if (left_at == -1) {
        return {};
    }
    // The position just behind the left delimiter, summed in 64 bits because it may exceed what a
    // position can hold. In k="v" with the left delimiter k=" it is 1 + 3 = 4; the closing quote
    // is found at 5, which leaves one byte, v.
    const int64_t value_start = int64_t(left_at) + int64_t(left_delimiter.size());
    if (value_start > std::numeric_limits<int32_t>::max()) {
        return {};
    }
    const int32_t right_at = find_text(text, right_delimiter, int32_t(value_start), ignore_case);
    if (right_at == -1) {
        return {};
    }
    return text_mid(text, value_start, right_at - value_start);
}

bool is_integer_text(std::string_view text) {
    const std::string trimmed = trim_spaces(text);
    // Only lengths are compared: "007" has 3 bytes but its value prints as "7", so the result is
    // false.
    return trimmed.size() == to_text(to_int64(trimmed)).size();
}

}  // namespace vantoq::util
