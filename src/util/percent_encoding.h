// Percent-encoding of bytes as %XX with upper-case hex digits; which bytes stay is the rule's.
#pragma once

#include <string>
#include <string_view>

namespace vantoq::util {

enum class PercentRule {
    // Everything but RFC 3986's unreserved characters, so a value stays one value of its key.
    AllButUnreserved,
    // Spaces, controls and bytes from 0x7F up, so a whole URL goes on the wire as written.
    SpacesControlsAndHigh,
};

std::string percent_encode(std::string_view bytes, PercentRule rule);

}  // namespace vantoq::util
