// The block-copying conversions against a reference that takes one character at a time and asks
// iconv for each: on arbitrary bytes both must give the same bytes.
#include <iconv.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "util/encoding.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

class Iconv {
public:
    Iconv(const char* to, const char* from) : handle_(iconv_open(to, from)) {
        if (handle_ == iconv_t(-1)) {
            std::abort();
        }
    }
    ~Iconv() { iconv_close(handle_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    // The conversion of `in` when iconv takes all of it for characters it can write.
    std::optional<std::string> convert(std::string in) {
        char out[16];
        char* in_cursor = in.data();
        char* out_cursor = out;
        std::size_t in_left = in.size();
        std::size_t out_left = sizeof out;
        iconv(handle_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(handle_, &in_cursor, &in_left, &out_cursor, &out_left) == std::size_t(-1) ||
            in_left != 0 || out_left == sizeof out) {
            return std::nullopt;
        }
        return std::string(out, sizeof out - out_left);
    }

private:
    iconv_t handle_;
};

// One code point of strict UTF-8 by the table of well-formed sequences: a sequence that breaks
// off reads as one U+FFFD for the bytes that fit the table so far.
char32_t next_code_point(std::string_view text, std::size_t& at) {
    struct Form {
        unsigned char lead_low, lead_high, second_low, second_high;
        int length;
    };
    static constexpr Form kForms[] = {
        {0x00, 0x7F, 0x00, 0x00, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at++);
    for (const Form& form : kForms) {
        if (lead < form.lead_low || lead > form.lead_high) {
            continue;
        }
        char32_t code = form.length == 1 ? lead : lead & (0x7F >> form.length);
        for (int k = 1; k < form.length; ++k, ++at) {
            const unsigned char low = k == 1 ? form.second_low : 0x80;
            const unsigned char high = k == 1 ? form.second_high : 0xBF;
            if (at == text.size() || byte(at) < low || byte(at) > high) {
                return kReplacement;
            }
            code = code << 6 | (byte(at) & 0x3F);
        }
        return code;
    }
    return kReplacement;
}

std::string before_nul(const std::string& text) {
    return text.substr(0, text.find('\0'));
}

std::string reference_utf8_to_gbk(const std::string& input) {
    static Iconv to_gbk("CP936", "UTF-32LE");
    const std::string text = before_nul(input);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const char32_t c = next_code_point(text, at);
        const std::string unit{char(c), char(c >> 8), char(c >> 16), char(c >> 24)};
        out += to_gbk.convert(unit).value_or("?");
    }
    return out;
}

// A byte up to 0x80 is a character of its own; a higher one leads a pair, or stands alone for
// U+FFFD when it leads none.
std::string reference_gbk_to_utf8(const std::string& input) {
    static Iconv to_utf8("UTF-8", "CP936");
    const std::string text = before_nul(input);
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = static_cast<unsigned char>(text[at]) <= 0x80 ? 1 : 2;
        if (const auto c = to_utf8.convert(text.substr(at, length))) {
            out += *c;
            at += length;
        } else {
            out += "\xEF\xBF\xBD";
            ++at;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (vantoq::util::utf8_to_gbk(input) != reference_utf8_to_gbk(input) ||
        vantoq::util::gbk_to_utf8(input) != reference_gbk_to_utf8(input)) {
        std::abort();
    }
    return 0;
}
