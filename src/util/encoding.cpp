#include "util/encoding.h"

#include <iconv.h>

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

ByteBuffer decode_gbk(std::string_view text) {
    const Gbk& gbk = Gbk::table();
    ByteBuffer wide;
    wide.reserve(text.size() * 2 + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            append_utf16(wide, lead);
            ++i;
        } else if (lead == 0x80) {
            append_utf16(wide, 0x20AC);
            ++i;
        } else {
            const char16_t c =
                i + 1 < text.size() ? gbk.decode(lead, static_cast<unsigned char>(text[i + 1])) : 0;
            append_utf16(wide, c != 0 ? c : kReplacement);
            // A broken pair loses its lead byte only, so the byte after it still reads.
            i += c != 0 ? 2 : 1;
        }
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
    const Gbk& gbk = Gbk::table();
    for (char32_t c : code_points) {
        const std::uint16_t code = gbk.encode(c);
        if (code == 0) {
            out += '?';
        } else if (code < 0x100) {
            out += char(code);
        } else {
            out += char(code >> 8);
            out += char(code & 0xFF);
        }
    }
    return out;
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
