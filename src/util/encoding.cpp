#include "util/encoding.h"

#include <iconv.h>

#include <array>
#include <cstring>

namespace vantoq::util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// One code point of strict UTF-8 at `at`: overlongs, surrogates and values past U+10FFFF are
// invalid, and each maximal invalid subpart reads as one U+FFFD.
char32_t decode_utf8(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    if (lead < 0x80) {
        return lead;
    }
    int trailing = 0;
    char32_t value = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < trailing; ++i) {
        if (at >= text.size() || byte(at) < low || byte(at) > high) {
            return kReplacement;
        }
        value = (value << 6) | (byte(at++) & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    return value;
}

void append_utf16(ByteBuffer& out, char32_t code_point) {
    const auto unit = [&](char32_t u) {
        out.push_back(std::uint8_t(u & 0xFF));
        out.push_back(std::uint8_t(u >> 8));
    };
    if (code_point < 0x10000) {
        unit(code_point);
    } else {
        code_point -= 0x10000;
        unit(0xD800 + (code_point >> 10));
        unit(0xDC00 + (code_point & 0x3FF));
    }
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

std::string iconv_name(uint32_t code_page) {
    return "CP" + std::to_string(code_page == kCodePageAnsi ? kCodePageGbk : code_page);
}

// An iconv descriptor that converts one character at a time, so that one character the target
// lacks costs that character only.
class CharacterConverter {
public:
    CharacterConverter(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~CharacterConverter() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    CharacterConverter(const CharacterConverter&) = delete;
    CharacterConverter& operator=(const CharacterConverter&) = delete;

    bool valid() const { return handle_ != iconv_t(-1); }

    // The converted bytes, or false when the character has no form in the target.
    bool convert(const char* in, std::size_t in_size, std::string& out) {
        std::array<char, 16> buffer{};
        char* in_cursor = const_cast<char*>(in);
        char* out_cursor = buffer.data();
        std::size_t out_left = buffer.size();
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(handle_, &in_cursor, &in_size, &out_cursor, &out_left) == std::size_t(-1) ||
            in_size != 0) {
            return false;
        }
        out.append(buffer.data(), buffer.size() - out_left);
        return true;
    }

private:
    iconv_t handle_;
};

std::u32string decode_utf16(const ByteBuffer& wide) {
    const std::uint8_t* data = bytes_data_pointer(wide);
    std::u32string code_points;
    const std::size_t units = wide.size() / 2;
    const auto unit = [&](std::size_t i) { return char32_t(data[2 * i] | (data[2 * i + 1] << 8)); };
    for (std::size_t i = 0; i < units && unit(i) != 0; ++i) {
        const char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 &&
            unit(i + 1) <= 0xDFFF) {
            code_points += 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            code_points += kReplacement;
        } else {
            code_points += u;
        }
    }
    return code_points;
}

ByteBuffer decode_code_page(std::string_view text, uint32_t code_page) {
    ByteBuffer wide;
    CharacterConverter converter("UTF-32LE", iconv_name(code_page));
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80 || !converter.valid()) {
            append_utf16(wide, lead < 0x80 ? lead : kReplacement);
            ++i;
            continue;
        }
        // Double-byte code pages: a lead byte takes the byte after it.
        std::string utf32;
        if (i + 1 < text.size() && converter.convert(text.data() + i, 2, utf32)) {
            i += 2;
        } else if (converter.convert(text.data() + i, 1, utf32)) {
            i += 1;
        } else {
            i += (i + 1 < text.size()) ? 2 : 1;
            utf32.clear();
        }
        char32_t code_point = kReplacement;
        if (utf32.size() == 4) {
            std::memcpy(&code_point, utf32.data(), 4);
        }
        append_utf16(wide, code_point);
    }
    return wide;
}

std::string until_nul(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

}  // namespace

ByteBuffer multibyte_to_wide(std::string_view text, uint32_t code_page) {
    text = text.substr(0, text.find('\0'));
    ByteBuffer wide;
    if (code_page == kCodePageUtf8) {
        wide.reserve(text.size() * 2 + 2);
        for (std::size_t i = 0; i < text.size();) {
            append_utf16(wide, decode_utf8(text, i));
        }
    } else {
        wide = decode_code_page(text, code_page);
    }
    wide.push_back(0);
    wide.push_back(0);
    return wide;
}

std::string wide_to_multibyte(const ByteBuffer& wide, uint32_t code_page) {
    const std::u32string code_points = decode_utf16(wide);
    std::string out;
    out.reserve(code_points.size() * 2);
    if (code_page == kCodePageUtf8) {
        for (char32_t c : code_points) {
            append_utf8(out, c);
        }
        return out;
    }
    CharacterConverter converter(iconv_name(code_page), "UTF-32LE");
    for (char32_t c : code_points) {
        if (c < 0x80) {
            out += char(c);
        } else if (!converter.valid() ||
                   !converter.convert(reinterpret_cast<const char*>(&c), sizeof c, out)) {
            out += '?';
        }
    }
    return until_nul(out);
}

std::string utf8_to_gbk(std::string_view text) {
    return wide_to_multibyte(multibyte_to_wide(text), kCodePageGbk);
}

std::string gbk_to_utf8(std::string_view text) {
    return wide_to_multibyte(multibyte_to_wide(text, kCodePageGbk), kCodePageUtf8);
}

std::string text_of_bytes(const ByteBuffer& bytes) {
    return until_nul(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace vantoq::util
