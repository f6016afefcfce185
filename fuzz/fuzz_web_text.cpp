// The web layer's text functions on arbitrary header blocks, cookie texts and URLs.
#include <cstdlib>

#include "fuzz_input.h"
#include "web/cookies.h"
#include "web/headers.h"
#include "web/url.h"

using namespace vantoq::web;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto texts = vantoq::fuzz::split_input(data, size, 2);
    const std::string& first = texts[0];
    const std::string& second = texts[1];

    // The jar starts as raw fuzzer bytes and is passed on through both merges, so the second merge
    // and the header completion below work on what the first one left.
    std::string jar = first;
    merge_cookies(jar, collect_set_cookies(second));
    merge_cookies(jar, second);
    if (header_name(first).size() + header_value(first).size() > first.size()) {
        std::abort();
    }
    complete_request_headers(first, second, HttpMethod::Post);
    complete_wininet_headers(first, second, HttpMethod::Get, jar);

    // The input size picks the two flags, and the first byte of `second` the optional number, from
    // -128 to 127.
    url_host(first, size % 2 == 0, size % 3 == 0,
             second.empty() ? std::nullopt : std::optional<int32_t>(int8_t(second[0])));
    url_port(first);
    // The path may be one byte longer than the URL, so an empty URL may still give a one-byte
    // path.
    if (url_path(first).size() > first.size() + 1) {
        std::abort();
    }
    return 0;
}
