/*
 * Cuts GBK text into members or characters, and joins the distinct ones again. Both splits walk
 * forward one character at a time, so a separator that equals the second byte of a double-byte
 * character makes no cut there. De-duplication runs on the result of either split. No state
 * outlives a call.
 */
#include "util/members.h"

#include <algorithm>
#include <unordered_set>

#include "util/gbk.h"

namespace vantoq::util {

TextArray split_members(std::string_view text, std::string_view separator) {
    if (text.empty()) {
        return {};
    }
    if (separator.empty()) {
        return {std::string(text)};
    }
    TextArray members;
    std::size_t cut = 0;
    // The offset never passes the end, so the unsigned subtraction cannot wrap. For "a;b;" and ";"
    // the last cut is 4, the size of the text, so no empty member follows "b".
    for (std::size_t i = 0; text.size() - i >= separator.size();) {
        if (is_cut_character(text, i)) {
            break;
        }
        if (text.compare(i, separator.size(), separator) == 0) {
            members.emplace_back(text.substr(cut, i - cut));
            i += separator.size();
            cut = i;
        } else {
            i += gbk_character_width(text, i);
        }
    }
    if (cut < text.size()) {
        members.emplace_back(text.substr(cut));
    }
    return members;
}

int32_t split_characters(std::string_view text, TextArray& characters) {
    characters.clear();
    for (std::size_t i = 0; i < text.size();) {
        // Unlike a search, this split keeps 0x80, the euro sign, as a character of its own.
        const bool euro = text[i] == '\x80';
        const bool crlf = text.compare(i, 2, "\r\n") == 0;
        const std::size_t width = crlf ? 2 : euro ? 1 : gbk_character_width(text, i);
        characters.emplace_back(text.substr(i, width));
        i += width;
    }
    return int32_t(characters.size());
}

int32_t index_of_text(const TextArray& items, std::string_view text) {
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == text) {
            return int32_t(i + 1);
        }
    }
    return -1;
}

std::string dedupe_members(std::string_view text, std::string_view separator, bool by_separator) {
    TextArray members;
    if (by_separator) {
        members = split_members(text, separator);
    } else {
        split_characters(text, members);
    }
    // A set rather than a scan of the members taken, so a hostile cookie header of thousands of
    // entries stays linear.
    std::unordered_set<std::string_view> taken;
    std::string result;
    for (const std::string& member : members) {
        // The set holds views into the member strings, so the array must stay unchanged while the
        // set is in use.
        if (taken.insert(member).second) {
            result += member;
            result += separator;
        }
    }
    // Each member kept brought a separator with it, so the last one goes; the minimum keeps the
    // size from wrapping when nothing was kept.
    result.resize(result.size() - std::min(result.size(), separator.size()));
    return result;
}

}  // namespace vantoq::util
