/*
 * Turns method codes into request verbs, normalizing each code before it is used as an index.
 */
#include "web/http_method.h"

#include <array>

namespace vantoq::web {

HttpMethod normalized_method(HttpMethod method) {
    const auto code = static_cast<int32_t>(method);
    return code < 0 || code > 7 ? HttpMethod::Get : method;
}

std::string verb_of(HttpMethod method) {
    // The order must follow HttpMethod's values, which index this table: Put = 3 gives "PUT".
    static constexpr std::array<const char*, 8> kVerbs = {"GET",     "POST",   "HEAD",  "PUT",
                                                          "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return kVerbs[static_cast<std::size_t>(normalized_method(method))];
}

}  // namespace vantoq::web
