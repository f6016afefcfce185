// Code-page conversion. Texts inside the system are GBK (code page 936); the service speaks UTF-8.
//
// Conversion stops at the first NUL. Bytes that are not valid in the source code page become
// U+FFFD, and a character the target code page lacks becomes one "?".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantoq::util {

using ByteBuffer = std::vector<std::uint8_t>;

inline constexpr uint32_t kCodePageAnsi = 0;  // the system's ANSI code page, GBK here
inline constexpr uint32_t kCodePageGbk = 936;
inline constexpr uint32_t kCodePageUtf8 = 65001;

// UTF-16LE code units of `text` read in `code_page`, the terminating NUL unit included.
ByteBuffer multibyte_to_wide(std::string_view text, uint32_t code_page = kCodePageUtf8);
// The UTF-16LE units of `wide` up to its first NUL unit, written in `code_page`.
std::string wide_to_multibyte(const ByteBuffer& wide, uint32_t code_page = kCodePageAnsi);

std::string utf8_to_gbk(std::string_view text);
// Appends the UTF-8 form of one Unicode scalar value.
void append_utf8(std::string& out, char32_t c);
std::string gbk_to_utf8(std::string_view text);
// The bytes of the character at `at` as `gbk_to_utf8` reads them: 2 for a double-byte character,
// else 1, also for a lead byte whose pair names no character.
std::size_t gbk_converted_width(std::string_view text, std::size_t at);

// A byte buffer as text: its bytes in front of the first zero byte.
std::string text_of_bytes(const ByteBuffer& bytes);

inline const std::uint8_t* bytes_data_pointer(const ByteBuffer& buffer) {
    return buffer.empty() ? nullptr : buffer.data();
}
inline const char* text_data_pointer(const std::string& text) {
    return text.c_str();
}

}  // namespace vantoq::util
