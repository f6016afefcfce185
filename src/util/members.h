// Text arrays: splitting a text into members or characters, lookup and de-duplication.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantoq::util {

using TextArray = std::vector<std::string>;

// The members of `text` between occurrences of `separator`. Empty members stay, except a last
// one after a trailing separator; an empty separator gives the whole text as the one member.
TextArray split_members(std::string_view text, std::string_view separator);

// The characters of `text`: CR LF, a byte of 0x81 or above with the byte after it, or one byte.
int32_t split_characters(std::string_view text, TextArray& characters);

// The 1-based position of the first member equal to `text`, or -1.
int32_t index_of_text(const TextArray& items, std::string_view text);

// The distinct members (or characters, when `by_separator` is false) in order of first
// occurrence, joined by `separator`.
std::string dedupe_members(std::string_view text, std::string_view separator, bool by_separator);

}  // namespace vantoq::util
