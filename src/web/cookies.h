// The cookie jar: entries of the form name=value joined by "; ".
#pragma once

#include <string>
#include <string_view>

#include "util/members.h"

namespace vantoq::web {

using CookieJar = std::string;

// Folds a reply's cookies into the jar, in place: the reply's entries first, then the jar's
// entries whose names the reply did not set; entries ending in "=deleted" leave, spaces go.
void merge_cookies(CookieJar& jar, std::string_view reply_cookies);

// The text before the entry's first "=" (or the whole entry), trimmed of spaces.
std::string cookie_name(std::string_view entry);

bool cookies_contain_name(const util::TextArray& entries, std::string_view name);

}  // namespace vantoq::web
