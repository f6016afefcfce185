// The text-only parts of the web layer: Base64, header lines, header completion, Set-Cookie
// collection, the cookie jar and the URL helpers.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <utility>
#include <vector>

#include "util/members.h"
#include "web/base64.h"
#include "web/cookies.h"
#include "web/curl_transfer.h"
#include "web/headers.h"
#include "web/url.h"

namespace vantoq::web {
namespace {

// Calls the text functions directly with literal input and compares the exact strings they return,
// so nothing goes over a network. Most tests walk a table of cases and print the input on a
// mismatch, which tells the failing row. Bytes above 0x7F in the literals belong to double-byte
// characters and show that a second byte that looks like a colon, a CR or a letter is not taken
// for one. The block splitter is also held against a plain line-by-line reading, and the cookie
// merge against a time limit. The tests share only constants and stateless helpers, so their order
// does not matter.
constexpr const char* kAgent = "User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";
// The default Referer repeats the request URL, so the expected texts below spell this value out
// and must change together with it.
constexpr const char* kUrl = "http://h/p";

// The length comes from the string_view, so the literal's closing NUL is not part of the buffer. A
// NUL inside a literal would end it early, which is why binary input is written as a list of bytes
// instead.
util::ByteBuffer bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

TEST(Base64, EncodesEveryPaddingCaseAndAnyByte) {
    EXPECT_EQ(base64_encode({}), "");
    EXPECT_EQ(base64_encode(bytes("f")), "Zg==");
    EXPECT_EQ(base64_encode(bytes("fo")), "Zm8=");
    EXPECT_EQ(base64_encode(bytes("foo")), "Zm9v");
    EXPECT_EQ(base64_encode(bytes("foobar")), "Zm9vYmFy");
    // The first three bytes 00 FF 10 split into the six-bit values 0, 15, 60 and 16, giving
    // "AP8Q". The lone last 00 gives "AA==", so a zero byte neither ends the input nor gets
    // dropped.
    EXPECT_EQ(base64_encode({0x00, 0xFF, 0x10, 0x00}), "AP8QAA==");
    EXPECT_EQ(base64_encode(bytes("user:")), "dXNlcjo=");
}

TEST(HeaderLine, SplitsAtTheFirstColonAndTrimsSpacesOnly) {
    struct Case {
        std::string line, name, value;
    };
    // Both functions take the text as one line: they do not stop at CR LF, so a block has to be
    // split before they are called. The double-byte space A1 A1 is trimmed like a plain space,
    // while tabs, CR and LF stay in the value.
    const Case cases[] = {
        {"Accept: */*", "Accept", "*/*"},
        {"Referer: a:b", "Referer", "a:b"},
        {"no separator here", "", ""},
        {": x", "", "x"},
        {"X-Name:", "X-Name", ""},
        {"Name  :   value", "Name", "value"},
        {"Name:\tvalue", "Name", "\tvalue"},
        {"Name: value\r\n", "Name", "value\r\n"},
        {"A: b\r\nC: d", "A", "b\r\nC: d"},
        {"\xA1\xA1Name\xA1\xA1: \xA1\xA1v\xA1\xA1", "Name", "v"},
        // A colon that is the second byte of a double-byte character does not split.
        {"\xB0:x: y", "\xB0:x", "y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(header_name(c.line), c.name) << c.line;
        EXPECT_EQ(header_value(c.line), c.value) << c.line;
    }
}

using Fields = std::vector<std::pair<std::string, std::string>>;

Fields fields_of(std::string_view block) {
    Fields fields;
    // The callback hands out views, and emplace_back builds owning strings from them, so the
    // collected fields do not depend on the block staying alive.
    for_each_header_field(block, [&](std::string_view name, std::string_view value) {
        fields.emplace_back(name, value);
    });
    return fields;
}

// What a block is read as, line by line, without any shortcut.
Fields reference_fields(std::string_view block) {
    Fields fields;
    // Blank lines yield no field, but a line without a colon still yields a pair of empty strings.
    // for_each_header_field has to keep that difference.
    for (const std::string& line : util::split_members(block, "\r\n")) {
        if (!line.empty()) {
            fields.emplace_back(header_name(line), header_value(line));
        }
    }
    return fields;
}

TEST(HeaderLine, BlocksSplitIntoFieldsAtEveryCrLfThatStartsACharacter) {
    // In "A: \tv \r\r\nB" the first CR is not followed by LF, so it stays in the value. It also
    // shields the space before it from trimming, as that space is no longer at the end.
    const std::pair<std::string, Fields> cases[] = {
        {"Accept: */*\r\nReferer: a:b", {{"Accept", "*/*"}, {"Referer", "a:b"}}},
        {"\r\nA: 1\r\n\r\nB:2\r\n", {{"A", "1"}, {"B", "2"}}},
        {"no colon\r\nX:", {{"", ""}, {"X", ""}}},
        {"  Name  :  v  ", {{"Name", "v"}}},
        // Only CR LF cuts, and only spaces are trimmed.
        {"A: a\nB: b", {{"A", "a\nB: b"}}},
        {"A: \tv \r\r\nB", {{"A", "\tv \r"}, {"", ""}}},
        // A CR that is the second byte of a double-byte character cuts nothing.
        {"X: \xB0\r\nY: 1\r\nZ: 2", {{"X", "\xB0\r\nY: 1"}, {"Z", "2"}}},
        {"\xA1\xA1N\xA1\xA1: v\xA1\xA1\r\nM: \xC4\xE3", {{"N", "v"}, {"M", "\xC4\xE3"}}},
        {"A: 1\r\nB: \xB0", {{"A", "1"}, {"B", "\xB0"}}},
        {"", {}},
    };
    for (const auto& [block, fields] : cases) {
        EXPECT_EQ(fields_of(block), fields) << ::testing::PrintToString(block);
        // Checking the reference on the same rows pins it to the written results too, before the
        // random blocks below rely on it alone.
        EXPECT_EQ(fields_of(block), reference_fields(block)) << ::testing::PrintToString(block);
    }

    // Blocks of ASCII take a shortcut, which must read every one of them alike.
    std::mt19937 random(11);
    // The letters are few so that colons, blanks and CR LF pairs meet often in short blocks. Keep
    // them ASCII, or the blocks no longer exercise the shortcut.
    constexpr std::string_view kAlphabet = "ab: \t\r\n";
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 13, so the empty block is covered. The fixed seed gives the same
        // blocks on every run, which makes a failure repeatable.
        std::string block(random() % 14, ' ');
        for (char& byte : block) {
            byte = kAlphabet[random() % kAlphabet.size()];
        }
        // ASSERT ends the test at the first differing block, where EXPECT could report thousands.
        ASSERT_EQ(fields_of(block), reference_fields(block)) << ::testing::PrintToString(block);
    }
}

TEST(RequestHeaderCompletion, AddsTheMissingDefaultsInOrder) {
    struct Case {
        std::string given;
        HttpMethod method;
        std::string completed;
    };
    // Expected tail when the caller's text already holds "User-Agent:": the other defaults follow
    // that text and kAgent is not added.
    const std::string defaults_after_agent =
        "\r\nAccept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn";
    // The caller's text comes first, then whichever defaults are missing. "X-Accept: 1" contains
    // "Accept:", so no Accept default is added. For POST, an all-lower-case "content-type:" is
    // rewritten and counts as present, while "Content-type:" is left alone and a second line
    // follows. Method values 8 and -1 are completed like GET.
    const Case cases[] = {
        {"", HttpMethod::Get,
         std::string("Accept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n") + kAgent},
        {"User-Agent: X", HttpMethod::Get, "User-Agent: X" + defaults_after_agent},
        // Double-byte characters after a name do not hide it.
        {"User-Agent: \xC4\xE3", HttpMethod::Get, "User-Agent: \xC4\xE3" + defaults_after_agent},
        // The names are searched with their exact case, anywhere in the text.
        {"user-agent: X", HttpMethod::Get,
         "user-agent: X" + defaults_after_agent + "\r\n" + kAgent},
        {"X-Accept: 1", HttpMethod::Get,
         "X-Accept: 1\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n" + std::string(kAgent)},
        // "Accept:" starting on the second byte of a double-byte character is no match.
        {"X: \xB0"
         "Accept: 1",
         HttpMethod::Get,
         "X: \xB0"
         "Accept: 1\r\nAccept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n" +
             std::string(kAgent)},
        {"", HttpMethod::Post,
         std::string("Accept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n") + kAgent +
             "\r\nContent-Type: application/x-www-form-urlencoded"},
        {"content-type: text/plain", HttpMethod::Post,
         "Content-Type: text/plain" + std::string("\r\nAccept: */*\r\nReferer: http://h/p") +
             "\r\nAccept-Language: zh-cn\r\n" + kAgent},
        {"Content-type: text/plain", HttpMethod::Post,
         "Content-type: text/plain\r\nAccept: */*\r\nReferer: http://h/p\r\nAccept-Language: "
         "zh-cn\r\n" +
             std::string(kAgent) + "\r\nContent-Type: application/x-www-form-urlencoded"},
        {"", static_cast<HttpMethod>(8),
         std::string("Accept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n") + kAgent},
        {"", static_cast<HttpMethod>(-1),
         std::string("Accept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn\r\n") + kAgent},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(complete_request_headers(c.given, kUrl, c.method), c.completed) << c.given;
    }
}

TEST(RequestHeaderCompletion, WinInetFormAddsNoAgentAndCarriesTheCookies) {
    const std::string base = "Accept: */*\r\nReferer: http://h/p\r\nAccept-Language: zh-cn";
    EXPECT_EQ(complete_wininet_headers("", kUrl, HttpMethod::Get, ""), base);
    EXPECT_EQ(complete_wininet_headers("", kUrl, HttpMethod::Get, "a=1; b=2"),
              base + "\r\nCookie: a=1; b=2");
    // Cookies that already carry the "Cookie: " prefix do not get it twice, so both forms of the
    // argument give the same kind of line.
    EXPECT_EQ(complete_wininet_headers("", kUrl, HttpMethod::Get, "Cookie: a=1"),
              base + "\r\nCookie: a=1");
    // No lower-case rewrite here: a second Content-Type line follows the caller's.
    EXPECT_EQ(complete_wininet_headers("content-type: x", kUrl, HttpMethod::Post, ""),
              "content-type: x\r\n" + base + "\r\nContent-Type: application/x-www-form-urlencoded");
    EXPECT_EQ(complete_wininet_headers("", kUrl, static_cast<HttpMethod>(9), ""), base);
}

TEST(SetCookieCollection, KeepsTheNameValuePairsOfExactSetCookieLines) {
    struct Case {
        std::string headers, cookies;
    };
    // Only the part before the first semicolon is kept, and the pairs are joined with "; ".
    // Repeated names stay side by side here, as in "a=1; a=2". The text "SET-COOKIE:" is removed
    // even from inside a value, so "v=SET-COOKIE:z" becomes "v=z".
    const Case cases[] = {
        {"Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2\r\nset-cookie: c=3", "a=1; b=2"},
        {"Content-Type: text/html\r\n", ""},
        {"", ""},
        {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\n\r\n", "a=1"},
        {"Set-Cookie:   x = y ; Path=/", "x = y"},
        {"Set-Cookie: v=SET-COOKIE:z", "v=z"},
        // Without ": " the line has no name, so it is not a Set-Cookie line.
        {"Set-Cookie:a=1", ""},
        {"Set-Cookie: a=1\r\nSet-Cookie: a=2; HttpOnly", "a=1; a=2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(collect_set_cookies(c.headers), c.cookies) << c.headers;
    }
}

TEST(CookieJar, MergesRepliesIntoTheJar) {
    struct Case {
        std::string before, reply, after;
    };
    // The reply's cookies come first, followed by the jar's cookies whose names the reply lacks:
    // b=9 replaces b=2, so the result is "b=9; d=4; a=1; c=3". A value of exactly "deleted"
    // removes the name and is not stored itself. Within the jar the first cookie of a name wins,
    // but within the reply only identical pairs collapse. Names differ by case. An empty reply
    // still tidies the jar, dropping spaces inside its values.
    const Case cases[] = {
        {"", "", ""},
        {"", "a=1; b=2", "a=1; b=2"},
        {"a=1; b=2; c=3", "b=9; d=4", "b=9; d=4; a=1; c=3"},
        {"a=1; b=2", "a=deleted", "b=2"},
        {"", "a=deleted", ""},
        {"a=1; b=2", "x=y=deleted", "a=1; b=2"},
        {"a=1", "a=Deleted", "a=Deleted"},
        {"a = x y; b=2", "", "a=xy; b=2"},
        {"a=1; a=2", "", "a=1"},
        {"", "a=1; a=2", "a=1; a=2"},
        {"", "a=1; a=1", "a=1"},
        {"A=1", "a=2", "a=2; A=1"},
        {"flag", "flag=1", "flag=1"},
        {"flag", "flag", "flag"},
        {"", "a=1;", "a=1"},
        {"", "a=1;;b=2", "a=1; ; b=2"},
        {"", ";a=1", "; a=1"},
        {"a=1;;b=2;;c=3", "", "a=1; ; b=2; c=3"},
        {"a=1;;", "", "a=1"},
        {"a=\xA1\xA1x", "", "a=x"},
    };
    for (const Case& c : cases) {
        // merge_cookies rewrites the jar in place, so each row works on a copy and c.before stays
        // intact for the failure message.
        std::string jar = c.before;
        merge_cookies(jar, c.reply);
        EXPECT_EQ(jar, c.after) << c.before << " + " << c.reply;
    }
}

// A hostile reply may set as many cookies as its header block holds, and the jar keeps them all
// from page to page; merging must not grow with the square of their number.
TEST(CookieJar, ThousandsOfCookiesMergeInLinearTime) {
    // Comparing each jar name with each reply name would take about 20000 x 20001, or 400 million,
    // comparisons.
    constexpr int kCount = 20000;
    std::string jar = "old0=1", reply, expected;
    for (int i = 0; i < kCount; ++i) {
        reply += "new" + std::to_string(i) + "=2; ";
    }
    // old0 is the one name on both sides. Its new value 3 must appear once, at the reply's
    // position, and the jar's old0=1 must vanish.
    reply += "old0=3";
    expected = reply;
    // Starts at 1 because the jar already holds old0 and the reply supplies its expected value.
    for (int i = 1; i < kCount; ++i) {
        jar += "; old" + std::to_string(i) + "=1";
        expected += "; old" + std::to_string(i) + "=1";
    }
    // Only the merge is timed, not the building of the strings, and the steady clock is unaffected
    // by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    merge_cookies(jar, reply);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(jar, expected);
}

TEST(CookieJar, NamesAndLookup) {
    EXPECT_EQ(cookie_name(" a =1"), "a");
    EXPECT_EQ(cookie_name("flag"), "flag");
    // A cookie without a name has the empty string as its name, which is distinct from "flag",
    // where the whole text is the name.
    EXPECT_EQ(cookie_name("=v"), "");
    EXPECT_TRUE(cookies_contain_name({"x=1", "a=2"}, "a"));
    EXPECT_FALSE(cookies_contain_name({"A=2"}, "a"));
    // An empty list contains no name, not even the empty one.
    EXPECT_FALSE(cookies_contain_name({}, ""));
}

TEST(UrlParts, HostPortAndPathByTextSearch) {
    struct Case {
        std::string url, host;
        int32_t port;
        std::string path;
    };
    // The host is lower-cased, but the path keeps its case, and so does an "A" that is the second
    // byte of a double-byte character. A missing port gives 80 or 443, while a colon without
    // digits after it gives 0. Double-byte digits count as digits, so A3 B8 A3 B1 reads as 81. A
    // query with no slash before it stays in the host.
    const Case cases[] = {
        {"http://Example.COM/Path?q=1", "example.com", 80, "/Path?q=1"},
        {"HTTPS://Example.com:8443/A", "example.com", 8443, "/A"},
        {"https://example.com", "example.com", 443, "/"},
        {"http://example.com:8080", "example.com", 8080, "/"},
        {"example.com/a/b", "example.com", 80, "/a/b"},
        {"example.com:81", "example.com", 81, "/"},
        {"http://example.com:/x", "example.com", 0, "/x"},
        {"http://example.com:ab/x", "example.com", 0, "/x"},
        {"http://example.com:\xA3\xB8\xA3\xB1/x", "example.com", 81, "/x"},
        {"http://example.com?q=a", "example.com?q=a", 80, "/"},
        {"http://example.com?q=a/b", "example.com?q=a", 80, "/b"},
        {"a.com/?u=http://b.com/x", "b.com", 80, "/x"},
        {"https.example.com/x", "https.example.com", 443, "/x"},
        {"http://user:pw@host.com/x", "user", 0, "/x"},
        {"http://[::1]:8080/x", "[", 8080, "/x"},
        {"", "", 80, "/"},
        // A host whose name also occurs in the scheme still gives its own path.
        {"http://http/x", "http", 80, "/x"},
        {"https://s/x", "s", 443, "/x"},
        {"HTTP://\xB0"
         "A.COM/\xC4\xE3",
         "\xB0"
         "A.com",
         80, "/\xC4\xE3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_port(c.url), c.port) << c.url;
        EXPECT_EQ(url_path(c.url), c.path) << c.url;
    }
}

TEST(UrlParts, TheWireFormIsUtf8WithSpacesControlsAndHighBytesEncoded) {
    // The text is converted to UTF-8 first and its bytes are encoded after that: C4 E3 becomes E4
    // BD A0, then "%E4%BD%A0". Delimiters such as ?, &, = and # pass through unchanged, so the URL
    // keeps its structure.
    const std::pair<std::string, std::string> cases[] = {
        {"http://h/a?b=c&d=e#f", "http://h/a?b=c&d=e#f"},
        {"http://h/a b\x7F\x01~", "http://h/a%20b%7F%01~"},
        {"http://h/?q=\xC4\xE3", "http://h/?q=%E4%BD%A0"},
        {"http://h/\xC4\xE3 x", "http://h/%E4%BD%A0%20x"},
        {"", ""},
    };
    for (const auto& [url, wire] : cases) {
        EXPECT_EQ(wire_url(url), wire) << ::testing::PrintToString(url);
    }
}

TEST(UrlParts, SchemeIsMatchedInAnyCaseAndOnlyWithItsSlashes) {
    EXPECT_TRUE(url_has_scheme("https://a", "https"));
    EXPECT_TRUE(url_has_scheme("HtTpS://a", "https"));
    EXPECT_TRUE(url_has_scheme("http://", "http"));
    // The scheme must be followed directly by "://", so "http" does not match as a mere prefix of
    // "https".
    EXPECT_FALSE(url_has_scheme("https://a", "http"));
    EXPECT_FALSE(url_has_scheme("https:/a", "https"));
    // url_port is looser than this: it gives 443 for "https.example.com/x", although that text has
    // no scheme.
    EXPECT_FALSE(url_has_scheme("https.example.com/", "https"));
    EXPECT_FALSE(url_has_scheme("\xB0\xA1ttp://a", "http"));
    EXPECT_FALSE(url_has_scheme("", "http"));
}

TEST(UrlParts, DomainAndLabelCountingForms) {
    // With true as the second argument only the last labels of the host are kept, and a host of
    // one label, such as localhost, comes back whole. The third argument appends the port after
    // the cut.
    EXPECT_EQ(url_host("http://www.a.example.com/", true), "example.com");
    EXPECT_EQ(url_host("http://www.example.com:8080/", true), "example.com");
    EXPECT_EQ(url_host("http://www.example.com:8080/", true, true), "example.com:8080");
    EXPECT_EQ(url_host("http://Example.com:8080/", false, true), "example.com:8080");
    EXPECT_EQ(url_host("http://localhost/", true), "localhost");
    // With a count of 1, the domain form keeps two labels of a.b.c.d and the other form keeps
    // three. A host with fewer labels than that, such as c.d, is returned as it is.
    EXPECT_EQ(url_host("http://a.b.c.d/x", true, false, 1), "c.d");
    EXPECT_EQ(url_host("http://a.b.c.d/x", false, false, 1), "b.c.d");
    EXPECT_EQ(url_host("https://c.d/x", true, false, 1), "c.d");
    EXPECT_EQ(url_host("https://c.d/x", false, false, 1), "c.d");
    // A count of 0 leaves just the last label, and the port is still appended only on request.
    EXPECT_EQ(url_host("a.b.c.d:9", true, false, 0), "d");
    EXPECT_EQ(url_host("a.b.c.d:9", true, true, 0), "d:9");
}

}  // namespace
}  // namespace vantoq::web
