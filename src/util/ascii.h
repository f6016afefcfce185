// ASCII letter case: only A to Z and a to z fold; every other byte, GBK ones included, stays.
#pragma once

#include <algorithm>
#include <string_view>

namespace vantoq::util {

// True when the text holds no byte of 0x80 or more: then every byte starts a character and the
// only space is 0x20, so plain byte searches find what the GBK-aware ones find.
constexpr bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

constexpr char fold_ascii(char byte) {
    return byte >= 'A' && byte <= 'Z' ? char(byte - 'A' + 'a') : byte;
}

constexpr bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return fold_ascii(x) == fold_ascii(y); });
}

constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equals_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

}  // namespace vantoq::util
