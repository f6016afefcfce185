#include "web/headers.h"

#include <algorithm>

#include "util/ascii.h"
#include "util/encoding.h"
#include "util/members.h"
#include "util/text.h"

namespace vantoq::web {
namespace {

using util::find_text;
using util::is_ascii;

// A byte match is a match when only ASCII precedes it, since then it starts a character; with
// no byte match there is none at all.
bool contains(std::string_view text, std::string_view sought) {
    const std::size_t at = text.find(sought);
    return at != std::string_view::npos &&
           (is_ascii(text.substr(0, at)) || find_text(text, sought) != -1);
}

std::string_view trimmed_ascii(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// Reports a line without a colon as an empty name and value, just as header_name and header_value
// do, so both paths of for_each_header_field agree.
void use_ascii_field(std::string_view line, const HeaderFieldUse& use) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        use({}, {});
    } else {
        use(trimmed_ascii(line.substr(0, colon)), trimmed_ascii(line.substr(colon + 1)));
    }
}

// Where libcurl reads the URL's authority to start: past "scheme:/" and the slashes after it, or
// at the start of a URL that names no scheme.
std::size_t authority_start(std::string_view url) {
    static constexpr std::string_view kSchemeBytes =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    const std::size_t colon = url.find_first_not_of(kSchemeBytes);
    if (colon == 0 || colon == std::string_view::npos || url.substr(colon, 2) != ":/") {
        return 0;
    }
    return std::min(url.find_first_not_of('/', colon + 1), url.size());
}

// The first "@" of the authority, which ends the user-info for libcurl, as it reads the URL once
// converted to UTF-8: a GBK trail byte can be 0x40.
std::size_t user_info_at(std::string_view authority) {
    if (is_ascii(authority)) {
        return authority.find('@');
    }
    for (std::size_t at = 0; at < authority.size();
         at += util::gbk_converted_width(authority, at)) {
        if (authority[at] == '@') {
            return at;
        }
    }
    return std::string_view::npos;
}

// The URL without its user-info, since libcurl drops its own credentials on a redirect to
// another host but not a header that carries them.
void append_without_user_info(std::string& text, std::string_view url) {
    const std::size_t start = authority_start(url);
    const std::string_view authority = url.substr(start, url.find_first_of("/?#", start) - start);
    const std::size_t at = user_info_at(authority);
    text += url.substr(0, start);
    text += url.substr(at == std::string_view::npos ? start : start + at + 1);
}

// The header block with the lines that both routines add when their names are missing.
std::string with_common_defaults(std::string_view headers, std::string_view url) {
    std::string text;
    // Room for every default line, so the text is allocated once.
    text.reserve(headers.size() + url.size() + 160);
    text = headers;
    if (text.empty()) {
        text = "Accept: */*";
    } else if (!contains(text, "Accept:")) {
        text += "\r\nAccept: */*";
    }
    if (!contains(text, "Referer:")) {
        text += "\r\nReferer: ";
        append_without_user_info(text, url);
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
    // With "Set-Cookie: a=1" the match is at 1, nothing precedes it, and from becomes 12; the
    // final append then takes " a=1" from offset 11.
    for (int32_t at; (at = find_text(piece, kName, from, true)) != -1; from = at + kName.size()) {
        rest += piece.substr(from - 1, at - from);
    }
    rest += piece.substr(from - 1);
    return rest;
}

}  // namespace

bool breaks_header_line(std::string_view text) {
    // Three scans for one byte each outrun one scan for any of three.
    return text.find('\r') != std::string_view::npos || text.find('\n') != std::string_view::npos ||
           text.find('\0') != std::string_view::npos;
}

std::string header_name(std::string_view line) {
    // In "Host: a" the colon is at position 5, so the name is the first 4 bytes and the value
    // starts at offset 5.
    const int32_t colon = find_text(line, ":");
    return colon == -1 ? std::string() : util::trim_spaces(line.substr(0, colon - 1));
}

std::string header_value(std::string_view line) {
    const int32_t colon = find_text(line, ":");
    return colon == -1 ? std::string() : util::trim_spaces(line.substr(colon));
}

// The views passed to the callback point into the block or into temporary strings, so a callback
// that keeps them must copy.
void for_each_header_field(std::string_view block, const HeaderFieldUse& use) {
    if (!is_ascii(block)) {
        for (const std::string& line : util::split_members(block, "\r\n")) {
            if (!line.empty()) {
                use(header_name(line), header_value(line));
            }
        }
        return;
    }
    for (std::size_t start = 0; start < block.size();) {
        // A last line without CRLF ends at the block's size. For "A: 1\r\n\r\nB: 2" the starts are
        // 0, 6 and 8; the empty line at 6 is skipped, and 14 ends the loop.
        const std::size_t end = std::min(block.find("\r\n", start), block.size());
        if (end > start) {
            use_ascii_field(block.substr(start, end - start), use);
        }
        start = end + 2;
    }
}

std::string complete_request_headers(std::string_view headers, std::string_view url,
                                     HttpMethod method) {
    std::string text = with_common_defaults(headers, url);
    if (!contains(text, "User-Agent:")) {
        text += "\r\nUser-Agent: ";
        text += kDefaultUserAgent;
    }
    if (normalized_method(method) == HttpMethod::Post) {
        // Rewritten before the form default is considered, because that check looks for the exact
        // spelling "Content-Type:" and would otherwise add a second content type.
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
        // A jar that already carries its own "Cookie:" is appended as it stands, so the name is
        // not doubled.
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
        // Cutting at the first ";" drops attributes: "Set-Cookie: a=1; Path=/" followed by
        // "Set-Cookie: b=2" yields "a=1; b=2".
        cookies +=
            util::trim_spaces(contains(piece, ";") ? util::text_between(piece, "Set-Cookie:", ";")
                                                   : without_set_cookie_names(piece));
        cookies += "; ";
    }
    // Removes the separator after the last pair; without the check, size() - 2 would wrap around
    // on an empty string.
    if (!cookies.empty()) {
        cookies.resize(cookies.size() - 2);
    }
    return cookies;
}

}  // namespace vantoq::web
