// Text helpers for GBK byte strings.
//
// Positions are 1-based byte positions and -1 means "not found". Searches step over GBK
// double-byte characters (a byte of 0x80 or above and the byte after it), so a match only ever
// begins where a character begins. A space is the byte 0x20 or the full-width space A1 A1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vantoq::util {

// The 1-based position of the first occurrence of `sought` at or after byte `start`, or -1.
int32_t find_text(std::string_view text, std::string_view sought, int32_t start = 1,
                  bool ignore_case = false);

// The first `n` bytes; the whole text when it is shorter; empty for n <= 0.
std::string text_left(std::string_view text, int64_t n);
// `n` bytes from 1-based `start`, cut at the end; empty when `start` is outside the text.
std::string text_mid(std::string_view text, int64_t start, int64_t n);

std::string trim_spaces(std::string_view text);
// Every occurrence of `sought`, left to right and without overlap, replaced.
std::string replace_text(std::string_view source, std::string_view sought,
                         std::string_view replacement);

// Leading white space, an optional sign, decimal digits; 0 without digits. Wraps on overflow.
int32_t to_int32(std::string_view text);
// As to_int32, in 64 bits, after reading full-width ASCII forms as ASCII.
int64_t to_int64(std::string_view text);
std::string to_text(int64_t value);

// The bytes in front of the first `separator` found at or after `start`; empty when not found.
std::string text_before(std::string_view text, std::string_view separator, int32_t start = 1,
                        bool ignore_case = false);

// The bytes between the first `left` found at or after `start` and the next `right`; empty when
// either is missing. In both delimiters the marker "#引号" stands for a double quote.
std::string text_between(std::string_view text, std::string_view left, std::string_view right,
                         int32_t start = 1, bool ignore_case = false);

// True when the text, trimmed of spaces, is as long as the decimal text of its 64-bit value.
bool is_integer_text(std::string_view text);

}  // namespace vantoq::util
