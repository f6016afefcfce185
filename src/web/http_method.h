#pragma once

#include <cstdint>
#include <string>

namespace vantoq::web {

enum class HttpMethod : int32_t {
    Get = 0,
    Post = 1,
    Head = 2,
    Put = 3,
    Options = 4,
    Delete = 5,
    Trace = 6,
    Connect = 7,
};

// A code outside 0..7 is a GET in every respect.
HttpMethod normalized_method(HttpMethod method);
// "GET" ... "CONNECT".
std::string verb_of(HttpMethod method);

}  // namespace vantoq::web
