// The one way a fixed text reaches the code: "查询"_gbk is the GBK form of a UTF-8 source
// literal, converted once on first use. Markers compared against GBK texts must be GBK too, or
// they silently never match.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "util/encoding.h"

namespace vantoq::util {

template <std::size_t N>
struct Utf8Literal {
    char bytes[N];
    constexpr Utf8Literal(const char (&text)[N]) { std::copy_n(text, N, bytes); }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

namespace literals {

template <Utf8Literal literal>
const std::string& operator""_gbk() {
    static const std::string text = utf8_to_gbk(literal.view());
    return text;
}

}  // namespace literals
}  // namespace vantoq::util
