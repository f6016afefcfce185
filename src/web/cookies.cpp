#include "web/cookies.h"

#include <unordered_set>

#include "util/gbk.h"
#include "util/text.h"

namespace vantoq::web {
namespace {

// The text without its spaces: the byte 0x20 and the full-width space A1 A1.
std::string without_spaces(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = util::gbk_character_width(text, i);
        const bool space = text[i] == ' ' || (length == 2 && text.compare(i, 2, "\xA1\xA1") == 0);
        if (!space) {
            kept.append(text, i, length);
        }
        i += length;
    }
    return kept;
}

util::TextArray entries_of(std::string_view jar) {
    return jar.empty() ? util::TextArray() : util::split_members(jar, ";");
}

}  // namespace

std::string cookie_name(std::string_view entry) {
    const int32_t equals = util::find_text(entry, "=");
    return util::trim_spaces(equals == -1 ? entry : entry.substr(0, equals - 1));
}

bool cookies_contain_name(const util::TextArray& entries, std::string_view name) {
    for (const std::string& entry : entries) {
        if (cookie_name(entry) == name) {
            return true;
        }
    }
    return false;
}

void merge_cookies(CookieJar& jar, std::string_view reply_cookies) {
    util::TextArray merged = entries_of(without_spaces(reply_cookies));
    // The names of the merged entries as a set rather than a scan of them, so that a reply of
    // thousands of cookies stays linear.
    std::unordered_set<std::string> names;
    for (const std::string& entry : merged) {
        names.insert(cookie_name(entry));
    }
    for (std::string& entry : entries_of(without_spaces(jar))) {
        if (names.insert(cookie_name(entry)).second) {
            merged.push_back(std::move(entry));
        }
    }
    static constexpr std::string_view kDeleted = "=deleted";
    std::string kept;
    for (const std::string& entry : merged) {
        if (!std::string_view(entry).ends_with(kDeleted)) {
            kept += entry;
            kept += "; ";
        }
    }
    if (!kept.empty()) {
        kept.resize(kept.size() - 2);
    }
    jar = util::dedupe_members(kept, "; ", true);
}

}  // namespace vantoq::web
