/*
 * Escapes bytes by turns: a run that the rule lets stay is copied, then the one byte that ended it
 * is written as %XX.
 */
#include "util/percent_encoding.h"

namespace vantoq::util {
namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// Under the second rule "%" (0x25) stays, so escapes already present in a URL are not escaped
// again.
bool stays(unsigned char byte, PercentRule rule) {
    return rule == PercentRule::AllButUnreserved ? is_unreserved(byte) : byte > 0x20 && byte < 0x7F;
}

}  // namespace

std::string percent_encode(std::string_view bytes, PercentRule rule) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Most of a URL stays as it is: such runs are copied whole.
        const std::size_t run_start = i;
        while (i < bytes.size() && stays(static_cast<unsigned char>(bytes[i]), rule)) {
            ++i;
        }
        encoded.append(bytes, run_start, i - run_start);
        // The run ended at a byte to escape, which the loop's own increment then steps over: 0xB2
        // gives "%B2".
        if (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace vantoq::util
