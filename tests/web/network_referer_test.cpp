// The default Referer carries the request's URL without its user-info, which would otherwise go
// to every host of a redirect chain; libcurl's own URL parser says where the user-info is.
#include <curl/curl.h>

#include <memory>

#include "network_fixture.h"
#include "web/curl_transfer.h"
#include "web/headers.h"

namespace vantoq::web::network_test {
namespace {

using test::header_of;

// libcurl's reading of a URL as a transfer reads it, each part as it stands in the URL; a part
// the URL lacks is "-".
struct UrlParts {
    bool parsed = false;
    std::string scheme, user, password, host, port, path, query, fragment;

    bool operator==(const UrlParts&) const = default;
};

UrlParts libcurl_parts(const std::string& url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    UrlParts parts;
    parts.parsed = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(),
                                CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    const auto part = [&](CURLUPart which) {
        char* text = nullptr;
        if (!parts.parsed || curl_url_get(handle.get(), which, &text, 0) != CURLUE_OK) {
            return std::string("-");
        }
        std::string value = text;
        curl_free(text);
        return value;
    };
    parts.scheme = part(CURLUPART_SCHEME);
    parts.user = part(CURLUPART_USER);
    parts.password = part(CURLUPART_PASSWORD);
    parts.host = part(CURLUPART_HOST);
    parts.port = part(CURLUPART_PORT);
    parts.path = part(CURLUPART_PATH);
    parts.query = part(CURLUPART_QUERY);
    parts.fragment = part(CURLUPART_FRAGMENT);
    return parts;
}

std::string referer_of(std::string_view completed) {
    static constexpr std::string_view kName = "\r\nReferer: ";
    const std::size_t start = completed.find(kName) + kName.size();
    return std::string(completed.substr(start, completed.find("\r\n", start) - start));
}

TEST(DefaultReferer, IsTheUrlWithoutTheUserInfoThatLibcurlReadsInIt) {
    struct Case {
        std::string url, referer;
    };
    const Case cases[] = {
        {"http://user:secret@host/p", "http://host/p"},
        {"https://user:secret@host:8443/p?q#f", "https://host:8443/p?q#f"},
        {"HTTP://u:p@host", "HTTP://host"},
        {"http://user@host/", "http://host/"},
        {"http://:p@host/", "http://host/"},
        {"http://u:@host/", "http://host/"},
        {"http://@host/", "http://host/"},
        {"http://u;o:p@[::1]:80/", "http://[::1]:80/"},
        {"http://u%40x:p%3A@host/", "http://host/"},
        {"ftp://u:p@host/", "ftp://host/"},
        // The authority ends at the first "/", "?" or "#"; an "@" after it is no user-info.
        {"http://host/path@x", "http://host/path@x"},
        {"http://u:p@host?q@x", "http://host?q@x"},
        {"http://host?q@x", "http://host?q@x"},
        {"http://host#@x", "http://host#@x"},
        {"http://u:p@host#@x", "http://host#@x"},
        // A backslash ends nothing.
        {"http://host\\@x/", "http://x/"},
        // One to three slashes follow the scheme.
        {"http:/u:p@host/", "http:/host/"},
        {"http:///u:p@host/", "http:///host/"},
        // Without ":/" there is no scheme, and the authority starts the URL.
        {"u:p@host/x", "host/x"},
        {"http:u:p@host/", "host/"},
        {"host/x", "host/x"},
        // GBK: "\x81\x40" is one character, whose second byte is no "@"; the euro sign 0x80 is
        // one byte, and "\xA1\x40" is no character, so the "@" after either is real.
        {"http://u\x81\x40:p@host/", "http://host/"},
        {"http://u:p\x80@host/", "http://host/"},
        {"http://u:p\xA1@host/", "http://host/"},
        {"http://h\x81\x40.cn/", "http://h\x81\x40.cn/"},
        {"http://host/\x81\x40", "http://host/\x81\x40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(referer_of(complete_request_headers("", c.url, HttpMethod::Get)), c.referer);
        EXPECT_EQ(referer_of(complete_wininet_headers("", c.url, HttpMethod::Get, "")), c.referer);

        const UrlParts url = libcurl_parts(wire_url(c.url));
        UrlParts referer = libcurl_parts(wire_url(c.referer));
        ASSERT_TRUE(url.parsed);
        EXPECT_EQ(referer.user, "-");
        EXPECT_EQ(referer.password, "-");
        referer.user = url.user;
        referer.password = url.password;
        EXPECT_EQ(referer, url) << "only the user-info left";
    }

    // libcurl ends the user-info at the first "@" and then refuses the host after it, so such a
    // URL never goes out, and its Referer stays in the completed text alone.
    const std::string twice = "http://a@b@host/";
    EXPECT_EQ(referer_of(complete_request_headers("", twice, HttpMethod::Get)), "http://b@host/");
    EXPECT_FALSE(libcurl_parts(twice).parsed);
}

TEST(DefaultReferer, ACallersOwnRefererStaysAsGiven) {
    const std::string given = "Referer: http://u:p@other/";
    const std::string url = "http://user:secret@host/";
    const std::string completed = given + "\r\nAccept: */*\r\nAccept-Language: zh-cn";
    EXPECT_TRUE(
        complete_request_headers(given, url, HttpMethod::Get).starts_with(completed + "\r\n"));
    EXPECT_EQ(complete_wininet_headers(given, url, HttpMethod::Get, ""), completed);
}

TEST_F(NetworkTest, NoServerOfARedirectChainGetsTheUrlsPasswordInAnyLine) {
    HeadRecorder target("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    HeadRecorder origin("HTTP/1.1 302 Found\r\nLocation: " + target.url("/to") +
                        "\r\nContent-Length: 0\r\n\r\n");
    const std::string host = "127.0.0.1:" + std::to_string(origin.port());
    struct Case {
        const Routine& routine;
        std::string url;
    };
    // The WinInet routine connects to the text before the first ":" after the scheme, so there
    // the user name is the host itself.
    const Case cases[] = {
        {kRoutines[0], "http://user:secret@" + host + "/from"},
        {kRoutines[1], "http://127.0.0.1:secret@" + host + "/from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine.name);
        const std::size_t origin_seen = origin.heads().size();
        const std::size_t target_seen = target.heads().size();
        EXPECT_EQ(text_of(c.routine.run({.url = c.url})), "ok");
        ASSERT_EQ(origin.heads().size(), origin_seen + 1);
        ASSERT_EQ(target.heads().size(), target_seen + 1);

        for (const std::string& head : {origin.heads().back(), target.heads().back()}) {
            EXPECT_EQ(head.find("secret"), std::string::npos) << head;
            EXPECT_EQ(header_of(head, "Referer"), "http://" + host + "/from") << head;
        }
        EXPECT_EQ(header_of(target.heads().back(), "Authorization"), "");
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
