#include "util/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vantoq::util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The index of the first marked byte in a word whose marks are high bits of its bytes.
std::size_t first_marked_byte(std::uint64_t marks) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::size_t(std::countr_zero(marks)) / 8;
    } else {
        return std::size_t(std::countl_zero(marks)) / 8;
    }
}

// Copies the bytes below 0x80 at the front of `from` to `to` and returns their number. Pages are
// mostly ASCII, so this is where conversions spend their time: each block is stored whole, sixteen
// bytes a step with SSE2 and eight without, and only its ASCII front is kept. `to` needs room for
// all of `from`.
std::size_t copy_ascii_prefix(std::string_view from, char* to) {
    const char* const begin = from.data();
    const char* const end = begin + from.size();
    const char* at = begin;
#if defined(__SSE2__)
    for (; end - at >= 16; at += 16, to += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to), block);
        if (const int high = _mm_movemask_epi8(block); high != 0) {
            return std::size_t(at - begin) + std::size_t(std::countr_zero(unsigned(high)));
        }
    }
#endif
    for (; end - at >= 8; at += 8, to += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        std::memcpy(to, &word, sizeof word);
        if (const std::uint64_t high = word & 0x8080808080808080; high != 0) {
            return std::size_t(at - begin) + first_marked_byte(high);
        }
    }
    while (at != end && static_cast<unsigned char>(*at) < 0x80) {
        *to++ = *at++;
    }
    return std::size_t(at - begin);
}

std::string_view before_nul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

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

// Code page 936 both ways, read once from iconv: 0x80 is the euro sign, a lead byte of 0x81 to
// 0xFE takes a trail byte of 0x40 to 0xFE, every other byte is ASCII. One table lookup a
// character keeps the conversion of a whole list page cheap.
class Gbk {
public:
    static const Gbk& table() {
        static const Gbk gbk;
        return gbk;
    }

    // The character of the double-byte code, or 0 when the code names none.
    char16_t decode(unsigned char lead, unsigned char trail) const {
        if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) {
            return 0;
        }
        return to_unicode_[(lead - 0x81) * kTrails + (trail - 0x40)];
    }

    // The code of the character: one byte below 0x100, else lead and trail; 0 when GBK lacks it.
    std::uint16_t encode(char32_t c) const { return c < 0x10000 ? from_unicode_[c] : 0; }

private:
    static constexpr int kTrails = 0xFE - 0x40 + 1;

    Gbk() : to_unicode_(std::size_t(0xFE - 0x81 + 1) * kTrails), from_unicode_(0x10000) {
        for (char32_t c = 0; c < 0x80; ++c) {
            from_unicode_[c] = std::uint16_t(c);
        }
        from_unicode_[0x20AC] = 0x80;
        const iconv_t handle = iconv_open("UTF-16LE", "CP936");
        if (handle == iconv_t(-1)) {
            return;
        }
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                char in[2] = {char(lead), char(trail)};
                char out[4] = {};
                char* in_cursor = in;
                char* out_cursor = out;
                std::size_t in_left = sizeof in;
                std::size_t out_left = sizeof out;
                iconv(handle, nullptr, nullptr, nullptr, nullptr);
                if (iconv(handle, &in_cursor, &in_left, &out_cursor, &out_left) ==
                        std::size_t(-1) ||
                    out_left != 2) {
                    continue;
                }
                const char16_t c = char16_t(std::uint8_t(out[0]) | (std::uint8_t(out[1]) << 8));
                to_unicode_[std::size_t((lead - 0x81) * kTrails + (trail - 0x40))] = c;
                if (from_unicode_[c] == 0) {
                    from_unicode_[c] = std::uint16_t(lead << 8 | trail);
                }
            }
        }
        iconv_close(handle);
    }

    std::vector<char16_t> to_unicode_;
    std::vector<std::uint16_t> from_unicode_;
};

bool is_gbk(uint32_t code_page) {
    return code_page == kCodePageGbk || code_page == kCodePageAnsi;
}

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

// One character of GBK at `at`: the euro sign of 0x80, a double-byte pair, or U+FFFD for a lead
// byte without a pair. A broken pair loses its lead byte only, so the byte after it still reads.
char32_t decode_gbk_character(std::string_view text, std::size_t& at) {
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) {
        return lead;
    }
    if (lead == 0x80) {
        return 0x20AC;
    }
    const char16_t c =
        at < text.size() ? Gbk::table().decode(lead, static_cast<unsigned char>(text[at])) : 0;
    if (c == 0) {
        return kReplacement;
    }
    ++at;
    return c;
}

ByteBuffer decode_gbk(std::string_view text) {
    ByteBuffer wide;
    wide.reserve(text.size() * 2 + 2);
    for (std::size_t i = 0; i < text.size();) {
        append_utf16(wide, decode_gbk_character(text, i));
    }
    return wide;
}

// Writes the UTF-8 bytes of `c` at `out`; returns the end of what it wrote.
char* put_utf8(char* out, char32_t c) {
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

// Writes the GBK bytes of `c` at `out`, "?" when GBK lacks it; returns the end of what it wrote.
char* put_gbk(const Gbk& gbk, char* out, char32_t c) {
    const std::uint16_t code = gbk.encode(c);
    if (code == 0) {
        *out++ = '?';
    } else if (code < 0x100) {
        *out++ = char(code);
    } else {
        *out++ = char(code >> 8);
        *out++ = char(code & 0xFF);
    }
    return out;
}

void append_gbk(std::string& out, char32_t c) {
    char bytes[2];
    out.append(bytes, put_gbk(Gbk::table(), bytes, c));
}

// One character of UTF-8 to GBK at a time.
struct Utf8ToGbk {
    // Never longer than the UTF-8.
    static constexpr std::size_t kRoomHalves = 2;
    static constexpr std::size_t kMostBytes = 2;
    const Gbk& gbk = Gbk::table();
    char* step(std::string_view text, std::size_t& at, char* out) const {
        return put_gbk(gbk, out, decode_utf8(text, at));
    }
};

// One character of GBK to UTF-8 at a time.
struct GbkToUtf8 {
    // A double-byte character becomes three bytes.
    static constexpr std::size_t kRoomHalves = 3;
    static constexpr std::size_t kMostBytes = 3;
    char* step(std::string_view text, std::size_t& at, char* out) const {
        return put_utf8(out, decode_gbk_character(text, at));
    }
};

// Converts `text` up to its first NUL: runs of ASCII, the same in both encodings, are copied a
// block at a time, and the characters between them go through `converter` straight into place.
template <typename Converter>
std::string convert(std::string_view text, const Converter& converter) {
    text = before_nul(text);
    std::string out(text.size() * Converter::kRoomHalves / 2, '\0');
    std::size_t written = 0;
    // Only a text of many lone bytes outgrows the first room.
    const auto make_room = [&](std::size_t needed) {
        if (out.size() - written < needed) {
            out.resize(std::max(out.size() * 2, written + needed));
        }
    };
    for (std::size_t i = 0; i < text.size();) {
        make_room(text.size() - i);
        const std::size_t run = copy_ascii_prefix(text.substr(i), out.data() + written);
        i += run;
        written += run;
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) {
            make_room(Converter::kMostBytes);
            written = std::size_t(converter.step(text, i, out.data() + written) - out.data());
        }
    }
    out.resize(written);
    return out;
}

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    char bytes[4];
    out.append(bytes, put_utf8(bytes, c));
}

ByteBuffer multibyte_to_wide(std::string_view text, uint32_t code_page) {
    text = before_nul(text);
    ByteBuffer wide;
    if (code_page == kCodePageUtf8) {
        wide.reserve(text.size() * 2 + 2);
        for (std::size_t i = 0; i < text.size();) {
            append_utf16(wide, decode_utf8(text, i));
        }
    } else if (is_gbk(code_page)) {
        wide = decode_gbk(text);
    } else {
        return {};  // a code page this system never speaks converts to nothing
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
    if (!is_gbk(code_page)) {
        return {};
    }
    for (char32_t c : code_points) {
        append_gbk(out, c);
    }
    return out;
}

// Straight from one code page to the other: every character comes through UTF-16 unchanged, so
// the detour would only cost time.
std::string utf8_to_gbk(std::string_view text) {
    return convert(text, Utf8ToGbk());
}

std::string gbk_to_utf8(std::string_view text) {
    return convert(text, GbkToUtf8());
}

std::size_t gbk_converted_width(std::string_view text, std::size_t at) {
    std::size_t next = at;
    decode_gbk_character(text, next);
    return next - at;
}

std::string text_of_bytes(const ByteBuffer& bytes) {
    return std::string(
        before_nul(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

}  // namespace vantoq::util
