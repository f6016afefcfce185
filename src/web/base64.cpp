/*
 * Turns each group of up to three bytes into four characters, filling a short last group with "=".
 */
#include "web/base64.h"

#include <string_view>

namespace vantoq::web {

std::string base64_encode(const util::ByteBuffer& data) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
        // Bytes absent from the last group count as zero bits. The single byte 0x4D gives the
        // group 0x4D0000, whose top two indexes are 19 and 16, so the text is "TQ==".
        const uint32_t group = uint32_t(data[i]) << 16 |
                               (left > 1 ? uint32_t(data[i + 1]) << 8 : 0) |
                               (left > 2 ? uint32_t(data[i + 2]) : 0);
        text += kAlphabet[group >> 18 & 63];
        text += kAlphabet[group >> 12 & 63];
        text += left > 1 ? kAlphabet[group >> 6 & 63] : '=';
        text += left > 2 ? kAlphabet[group & 63] : '=';
    }
    return text;
}

}  // namespace vantoq::web
