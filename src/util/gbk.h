// Stepping through GBK text: a byte of 0x80 or above and the byte after it are one character,
// so that a search never starts inside a double-byte character.
#pragma once

#include <cstddef>
#include <string_view>

namespace vantoq::util {

constexpr bool is_gbk_lead_byte(char byte) {
    return static_cast<unsigned char>(byte) >= 0x80;
}

// The bytes of the character at `at`: 2 for a lead byte with a byte after it, else 1.
constexpr std::size_t gbk_character_width(std::string_view text, std::size_t at) {
    return is_gbk_lead_byte(text[at]) && at + 1 < text.size() ? 2 : 1;
}

// True for a lead byte in last place: half a character, which ends a search.
constexpr bool is_cut_character(std::string_view text, std::size_t at) {
    return is_gbk_lead_byte(text[at]) && at + 1 == text.size();
}

}  // namespace vantoq::util
