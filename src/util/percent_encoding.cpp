#include "util/percent_encoding.h"

namespace vantoq::util {
namespace {

bool is_unreserved(unsigned char byte) {
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

bool stays(unsigned char byte, PercentRule rule) {
    return rule == PercentRule::AllButUnreserved ? is_unreserved(byte) : byte > 0x20 && byte < 0x7F;
}

}  // namespace

std::string percent_encode(std::string_view bytes, PercentRule rule) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (stays(byte, rule)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

}  // namespace vantoq::util
