/*
 * Finds the parts of a URL by searching its GBK text. url_host lower-cases the URL, cuts the host
 * out by one of two methods and removes the port last; url_port and url_path start from its
 * result. Positions count from 1 and -1 means not found, so `position - 1` is the index of a mark
 * and `position` that of the byte after it.
 */
#include "web/url.h"

#include <algorithm>
#include <vector>

#include "util/ascii.h"
#include "util/gbk.h"
#include "util/members.h"
#include "util/text.h"
#include "web/headers.h"

namespace vantoq::web {
namespace {

using util::find_text;

// The second byte of a GBK character can have the value of an ASCII capital, so double-byte
// characters are copied whole; folding that byte would turn them into other characters.
std::string lower_ascii(std::string_view text) {
    std::string lowered;
    lowered.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); i += util::gbk_character_width(text, i)) {
        if (util::is_gbk_lead_byte(text[i])) {
            lowered.append(text, i, util::gbk_character_width(text, i));
        } else {
            lowered += util::fold_ascii(text[i]);
        }
    }
    return lowered;
}

// The 1-based positions at which `mark` (one ASCII byte) starts a character.
std::vector<int32_t> positions_of(std::string_view text, char mark) {
    std::vector<int32_t> positions;
    for (std::size_t i = 0; i < text.size(); i += util::gbk_character_width(text, i)) {
        if (text[i] == mark) {
            positions.push_back(static_cast<int32_t>(i + 1));
        }
    }
    return positions;
}

// The position of the last "." that lies wholly within the first `limit` - 1 bytes, or -1; a
// search from -1 stays at -1.
int32_t last_dot_before(const std::vector<int32_t>& dots, int32_t limit) {
    if (limit == -1) {
        return -1;
    }
    for (auto it = dots.rbegin(); it != dots.rend(); ++it) {
        // "a.b.com" has dots at 2 and 4: a limit of 7 gives 4, a limit of 4 gives 2 and a limit of
        // 2 gives -1.
        if (*it <= limit - 1) {
            return *it;
        }
    }
    return -1;
}

std::string after_position(const std::string& text, int32_t position) {
    return text.substr(static_cast<std::size_t>(position));
}

std::string host_by_scheme(std::string work, bool domain_only) {
    // The added slash gives text_between an end mark when the URL has no path.
    if (!work.ends_with('/')) {
        work += '/';
    }
    if (work.starts_with("https://")) {
        work = util::text_between(work, "https://", "/");
    } else {
        if (find_text(work, "http://") == -1) {
            work.insert(0, "http://");
        }
        work = util::text_between(work, "http://", "/");
    }
    if (domain_only) {
        const util::TextArray labels = util::split_members(work, ".");
        // "a.b.com" becomes "b.com"; a host of one label stays as it is.
        if (labels.size() > 1) {
            work = labels[labels.size() - 2] + "." + labels.back();
        }
    }
    return work;
}

std::string host_by_label_count(std::string work, bool domain_only, int32_t count) {
    work = util::replace_text(util::replace_text(work, "http://", ""), "https://", "");
    if (const int32_t slash = find_text(work, "/"); slash != -1) {
        work.resize(static_cast<std::size_t>(slash - 1));
    }
    const std::vector<int32_t> dots = positions_of(work, '.');
    int32_t b = static_cast<int32_t>(work.size());
    // With "x.a.b.com" and a count of 1, b goes from 9 to 6 and c is 4, so domain_only gives
    // "b.com". Otherwise d is 2 and the result has one label more, "a.b.com".
    for (int32_t i = 0; i < count; ++i) {
        b = last_dot_before(dots, b);
    }
    const int32_t c = last_dot_before(dots, b);
    if (domain_only) {
        return c == -1 ? work : after_position(work, c);
    }
    if (c != -1) {
        if (const int32_t d = last_dot_before(dots, c); d != -1) {
            return after_position(work, d);
        }
    }
    return work;
}

// The position just past "http://" or "https://" at the start of the URL, else 1.
int32_t position_after_scheme(std::string_view url) {
    return url_has_scheme(url, "https") ? 9 : url_has_scheme(url, "http") ? 8 : 1;
}

}  // namespace

bool url_has_scheme(std::string_view url, std::string_view scheme) {
    // A byte of 0x80 or more never matches a scheme's letters, so no GBK stepping is needed.
    return url.size() > scheme.size() + 2 &&
           util::equals_ignoring_ascii_case(url.substr(0, scheme.size()), scheme) &&
           url.substr(scheme.size(), 3) == "://";
}

bool is_sendable_url(std::string_view url) {
    return (url_has_scheme(url, "http") || url_has_scheme(url, "https")) &&
           !breaks_header_line(url);
}

std::string url_host(std::string_view url, bool domain_only, bool keep_port,
                     std::optional<int32_t> label_count) {
    // Lower-cased first, because both methods look for the scheme in small letters.
    std::string work = lower_ascii(url);
    work = label_count ? host_by_label_count(std::move(work), domain_only, *label_count)
                       : host_by_scheme(std::move(work), domain_only);
    if (keep_port) {
        return work;
    }
    const int32_t colon = find_text(work, ":");
    return colon == -1 ? work : work.substr(0, static_cast<std::size_t>(colon - 1));
}

int32_t url_port(std::string_view url) {
    const std::string host = url_host(url, false, true);
    const std::vector<int32_t> colons = positions_of(host, ':');
    if (!colons.empty()) {
        return static_cast<int32_t>(util::to_int64(after_position(host, colons.back())));
    }
    return lower_ascii(url.substr(0, 5)) == "https" ? 443 : 80;
}

std::string url_path(std::string_view url) {
    const std::string host = url_host(url);
    // Searching from past the scheme keeps a host such as "http" from matching the scheme text.
    const int32_t after_scheme = position_after_scheme(url);
    int32_t at = find_text(url, host, after_scheme, true);
    if (at < 1) {
        at = after_scheme;
    }
    const int32_t slash = find_text(url, "/", at);
    return slash == -1 ? std::string("/") : std::string(url.substr(slash - 1));
}

}  // namespace vantoq::web
