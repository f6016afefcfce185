#include "web/headers.h"

#include <array>

#include "util/members.h"
#include "util/text.h"

namespace vantoq::web {
namespace {

using util::find_text;

bool contains(std::string_view text, std::string_view sought) {
    return find_text(text, sought) != -1;
}

// The header block with the lines that both routines add when their names are missing.
std::string with_common_defaults(std::string_view headers, std::string_view url) {
    std::string text(headers);
    if (text.empty()) {
        text = "Accept: */*";
    } else if (!contains(text, "Accept:")) {
        text += "\r\nAccept: */*";
    }
    if (!contains(text, "Referer:")) {
        text += "\r\nReferer: ";
        text += url;
    }
    if (!contains(text, "Accept-Language:")) {
        text += "\r\nAccept-Language: zh-cn";
    }
    return text;
}

void add_form_content_type(std::string& text) {
    if (!contains(text, "Content-Type:")) {
        text += "\r\nContent-Type: application/x-www-form-urlencoded";
    }
}

// The piece without any "Set-Cookie:", ASCII case ignored.
std::string without_set_cookie_names(std::string_view piece) {
    static constexpr std::string_view kName = "Set-Cookie:";
    std::string rest;
    int32_t from = 1;
    for (int32_t at; (at = find_text(piece, kName, from, true)) != -1; from = at + kName.size()) {
        rest += piece.substr(from - 1, at - from);
    }
    rest += piece.substr(from - 1);
    return rest;
}

}  // namespace

HttpMethod normalized_method(HttpMethod method) {
    const auto code = static_cast<int32_t>(method);
    return code < 0 || code > 7 ? HttpMethod::Get : method;
}

std::string verb_of(HttpMethod method) {
    static constexpr std::array<const char*, 8> kVerbs = {"GET",     "POST",   "HEAD",  "PUT",
                                                          "OPTIONS", "DELETE", "TRACE", "CONNECT"};
    return kVerbs[static_cast<std::size_t>(normalized_method(method))];
}

std::string base64_encode(const util::ByteBuffer& data) {
    static constexpr std::string_view kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((data.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t left = data.size() - i;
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

bool breaks_header_line(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string header_name(std::string_view line) {
    const int32_t colon = find_text(line, ":");
    return colon == -1 ? std::string() : util::trim_spaces(line.substr(0, colon - 1));
}

std::string header_value(std::string_view line) {
    const int32_t colon = find_text(line, ":");
    return colon == -1 ? std::string() : util::trim_spaces(line.substr(colon));
}

std::string complete_request_headers(std::string_view headers, std::string_view url,
                                     HttpMethod method) {
    std::string text = with_common_defaults(headers, url);
    if (!contains(text, "User-Agent:")) {
        text += "\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
    }
    if (normalized_method(method) == HttpMethod::Post) {
        if (contains(text, "content-type")) {
            text = util::replace_text(text, "content-type", "Content-Type");
        }
        add_form_content_type(text);
    }
    return text;
}

std::string complete_wininet_headers(std::string_view headers, std::string_view url,
                                     HttpMethod method, std::string_view cookies) {
    std::string text = with_common_defaults(headers, url);
    if (normalized_method(method) == HttpMethod::Post) {
        add_form_content_type(text);
    }
    if (!cookies.empty() && !breaks_header_line(cookies)) {
        text += contains(cookies, "Cookie:") ? "\r\n" : "\r\nCookie: ";
        text += cookies;
    }
    return text;
}

std::string collect_set_cookies(std::string_view response_headers) {
    std::string cookies;
    for (const std::string& piece : util::split_members(response_headers, "\r\n")) {
        if (util::text_before(piece, ": ") != "Set-Cookie") {
            continue;
        }
        cookies +=
            util::trim_spaces(contains(piece, ";") ? util::text_between(piece, "Set-Cookie:", ";")
                                                   : without_set_cookie_names(piece));
        cookies += "; ";
    }
    if (!cookies.empty()) {
        cookies.resize(cookies.size() - 2);
    }
    return cookies;
}

}  // namespace vantoq::web
