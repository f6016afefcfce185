// Both request routines against recording fakes of their platform layers: the order of the
// calls, what each is given, and what comes back to the caller's variables.
#include <gtest/gtest.h>

#include <limits>

#include "recording_fakes.h"
#include "web/http_request.h"

namespace vantoq::web {
namespace {

using test::CallLog;
using test::RecordingInternetLayer;
using test::RecordingRequestObject;

// Several expectations below spell out parts of this URL, such as host svc.test, default port 80
// and target /p?id=1, so a change here must be carried into those literals.
constexpr const char* kUrl = "http://svc.test/p?id=1";
// The agent expected when the caller's headers name none. The WinINet tests expect the same text
// as an argument of InternetOpen instead of as a header line.
const std::string kAgentHeader =
    "SetRequestHeader User-Agent|Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

std::string text_of(const util::ByteBuffer& body) {
    return {body.begin(), body.end()};
}
util::ByteBuffer bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// Runs the routine through `object`, handed in as an inherited request.
util::ByteBuffer through(const std::shared_ptr<RecordingRequestObject>& object,
                         HttpRequestParams params) {
    // The parameters were taken by value, so this sets the object on a copy. That copy's reference
    // is gone once the call is over, which the use count checked in
    // AnInheritedObjectStaysTheCallers depends on.
    params.inherited_request = object;
    return http_request_winhttp(params);
}

TEST(WinHttpRoutine, PlainGetCompletesTheHeadersAndReadsTheAnswer) {
    auto object = std::make_shared<RecordingRequestObject>(test::RecordedAnswer{
        bytes("body"), "Content-Type: text/plain\r\nSet-Cookie: a=1; path=/\r\n", 200});
    std::string headers, response_headers, cookies_out;
    // Starts at a value the fake never answers with, so the 200 below must have been written by
    // the routine.
    int32_t status = -1;
    const util::ByteBuffer body = through(object, {.url = kUrl,
                                                   .cookies_out = &cookies_out,
                                                   .request_headers = &headers,
                                                   .response_headers = &response_headers,
                                                   .status = &status});
    // The whole log is compared, so an extra, missing or moved call fails the test. Timeouts come
    // before Open, headers between Open and Send, and the three reads of the answer after Send.
    // Nothing follows "Send text " because a GET has an empty body.
    const CallLog expected = {
        "SetTimeouts 15000 15000 15000 15000",
        std::string("Open GET ") + kUrl + " sync",
        "SetRequestHeader Accept|*/*",
        std::string("SetRequestHeader Referer|") + kUrl,
        "SetRequestHeader Accept-Language|zh-cn",
        kAgentHeader,
        "Send text ",
        "ResponseBody",
        "GetAllResponseHeaders",
        "Status",
    };
    EXPECT_EQ(object->calls(), expected);
    EXPECT_EQ(text_of(body), "body");
    // The defaults are also written back into the caller's string, joined by CRLF with none after
    // the last line.
    EXPECT_EQ(headers, std::string("Accept: */*\r\nReferer: ") + kUrl +
                           "\r\nAccept-Language: zh-cn\r\nUser-Agent: Mozilla/4.0 (compatible; "
                           "MSIE 9.0; Windows NT 6.1)");
    EXPECT_EQ(response_headers, "Content-Type: text/plain\r\nSet-Cookie: a=1; path=/\r\n");
    EXPECT_EQ(status, 200);
    // A cookie is reduced to its name and value: "a=1; path=/" becomes "a=1", while the raw
    // response headers above keep the attribute.
    EXPECT_EQ(cookies_out, "a=1");
}

TEST(WinHttpRoutine, EveryOptionInItsPlace) {
    // The answer adds b and marks a as deleted, so one merge shows both an insertion and a
    // removal.
    auto object = std::make_shared<RecordingRequestObject>(
        test::RecordedAnswer{{}, "Set-Cookie: b=9\r\nSet-Cookie: a=deleted\r\n", 302});
    std::string jar = "a=1; c=3";
    std::string cookies_out;
    // The caller brings one of the default headers, so the routine must keep this agent and add
    // just the missing lines after it.
    std::string headers = "User-Agent: app";
    util::ByteBuffer body = bytes("k=v");
    through(object, {.url = kUrl,
                     .method = HttpMethod::Post,
                     .body_text = "ignored",
                     .cookie_jar = &jar,
                     .cookies_out = &cookies_out,
                     .request_headers = &headers,
                     .no_redirect = true,
                     .body_bytes = &body,
                     .proxy = "127.0.0.1:3128",
                     .timeout_seconds = 30,
                     .proxy_user = "user",
                     .proxy_password = "secret"});
    // Proxy-Authorization is the Base64 form of "user:secret". "Option 6 0" appears with
    // no_redirect set and is absent from the plain GET. The jar goes out as its own Cookie header
    // before the others, the POST adds its Content-Type last, and body_bytes wins over body_text,
    // so "ignored" never reaches Send.
    const CallLog expected = {
        "SetTimeouts 30000 30000 30000 30000",
        "SetProxy 2 127.0.0.1:3128",
        std::string("Open POST ") + kUrl + " sync",
        "SetRequestHeader Proxy-Authorization|Basic dXNlcjpzZWNyZXQ=",
        "Option 6 0",
        "SetRequestHeader Cookie|a=1; c=3",
        "SetRequestHeader User-Agent|app",
        "SetRequestHeader Accept|*/*",
        std::string("SetRequestHeader Referer|") + kUrl,
        "SetRequestHeader Accept-Language|zh-cn",
        "SetRequestHeader Content-Type|application/x-www-form-urlencoded",
        "Send bytes k=v",
        "ResponseBody",
        "GetAllResponseHeaders",
        "Status",
    };
    EXPECT_EQ(object->calls(), expected);
    // Merging "a=1; c=3" with the answer drops a, whose new value is "deleted", keeps c, and puts
    // the new b in front. cookies_out receives the same merged text.
    EXPECT_EQ(jar, "b=9; c=3");
    EXPECT_EQ(cookies_out, "b=9; c=3");
}

TEST(WinHttpRoutine, TimeoutSettings) {
    const int32_t largest = std::numeric_limits<int32_t>::max();
    // Seconds become milliseconds, and the same value is used for all four timeouts. Absent, 0 and
    // -5 fall back to 15 seconds. 2147483 is the largest count that still fits: times 1000 it
    // gives 2147483000, below the 32-bit maximum of 2147483647, whereas 3000000 would give
    // 3000000000.
    const std::pair<std::optional<int32_t>, std::string> cases[] = {
        {std::nullopt, "SetTimeouts 15000 15000 15000 15000"},
        {0, "SetTimeouts 15000 15000 15000 15000"},
        {-5, "SetTimeouts 15000 15000 15000 15000"},
        {30, "SetTimeouts 30000 30000 30000 30000"},
        {2147483, "SetTimeouts 2147483000 2147483000 2147483000 2147483000"},
        // Too large for 32-bit milliseconds: clamped rather than wrapped.
        {3000000, "SetTimeouts " + std::to_string(largest) + " " + std::to_string(largest) + " " +
                      std::to_string(largest) + " " + std::to_string(largest)},
        {largest, "SetTimeouts " + std::to_string(largest) + " " + std::to_string(largest) + " " +
                      std::to_string(largest) + " " + std::to_string(largest)},
    };
    for (const auto& [seconds, call] : cases) {
        auto object = std::make_shared<RecordingRequestObject>();
        HttpRequestParams params{.url = kUrl};
        // The field is assigned just for rows that hold a value, so the first row exercises the
        // default of the parameter struct and not an explicit number.
        if (seconds) {
            params.timeout_seconds = *seconds;
        }
        through(object, params);
        EXPECT_EQ(object->calls().front(), call);
    }
    // -1 differs from other negative values: no timeout is set at all, so Open becomes the first
    // call. The -5 row above still gets 15 seconds.
    auto object = std::make_shared<RecordingRequestObject>();
    through(object, {.url = kUrl, .timeout_seconds = -1});
    EXPECT_EQ(object->calls().front(), std::string("Open GET ") + kUrl + " sync");
}

TEST(WinHttpRoutine, ProxyCredentialsNeedAProxyAUserAndBasicMode) {
    struct Case {
        std::string proxy, user, password;
        std::optional<int32_t> mode;
        bool set_proxy;
        std::string credential;  // empty: no Proxy-Authorization call
    };
    // Credentials go out with a proxy, a non-empty user, and a mode that is 1 or absent. Modes 0
    // and 2 still set the proxy but send no credential. An empty password is allowed: "user:"
    // encodes to dXNlcjo=, with the colon kept.
    const Case cases[] = {
        {"", "user", "pw", std::nullopt, false, ""},
        {"p:1", "user", "pw", 0, true, ""},
        {"p:1", "user", "pw", 2, true, ""},
        {"p:1", "", "pw", std::nullopt, true, ""},
        {"p:1", "user", "", std::nullopt, true, "Basic dXNlcjo="},
        {"p:1", "user", "pw", 1, true, "Basic dXNlcjpwdw=="},
    };
    for (const Case& c : cases) {
        auto object = std::make_shared<RecordingRequestObject>();
        through(object, {.url = kUrl,
                         .proxy = c.proxy,
                         .proxy_user = c.user,
                         .proxy_password = c.password,
                         .proxy_auth_mode = c.mode});
        const CallLog& calls = object->calls();
        const auto has = [&](const std::string& call) {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        };
        EXPECT_EQ(has("SetProxy 2 " + c.proxy), c.set_proxy) << c.proxy << c.user;
        // Matches on the header name alone, so a credential with an unexpected value also fails
        // the rows that expect none.
        const bool any_credential =
            std::any_of(calls.begin(), calls.end(), [](const std::string& call) {
                return call.starts_with("SetRequestHeader Proxy-Authorization");
            });
        EXPECT_EQ(any_credential, !c.credential.empty());
        if (!c.credential.empty()) {
            EXPECT_TRUE(has("SetRequestHeader Proxy-Authorization|" + c.credential));
        }
    }
}

TEST(WinHttpRoutine, CookieJarGivenEmptyOrWithoutMerging) {
    // Two separate Set-Cookie lines must end up as one text joined by "; ".
    const test::RecordedAnswer answer{{}, "Set-Cookie: s=1\r\nSet-Cookie: t=2\r\n", 200};
    {
        auto object = std::make_shared<RecordingRequestObject>(answer);
        std::string jar, cookies_out;
        through(object, {.url = kUrl, .cookie_jar = &jar, .cookies_out = &cookies_out});
        // A jar that is given but empty still produces a Cookie header with an empty value. It
        // sits at index 2, right after SetTimeouts and Open; the plain GET, which passes no jar,
        // has no such call.
        EXPECT_EQ(object->calls()[2], "SetRequestHeader Cookie|");
        EXPECT_EQ(jar, "s=1; t=2");
        EXPECT_EQ(cookies_out, "s=1; t=2");
    }
    {
        auto object = std::make_shared<RecordingRequestObject>(answer);
        std::string jar = "old=1", cookies_out;
        through(object, {.url = kUrl,
                         .cookie_jar = &jar,
                         .cookies_out = &cookies_out,
                         .merge_cookie_jar = false});
        // Without merging, the jar stays as it was, and cookies_out holds the answer's cookies
        // alone, so old=1 is missing from it.
        EXPECT_EQ(jar, "old=1");
        EXPECT_EQ(cookies_out, "s=1; t=2");
    }
}

TEST(WinHttpRoutine, HeaderTextsThatAreNotPlainLines) {
    {
        // No CRLF at all: the whole text is one header whose value runs to the end.
        auto object = std::make_shared<RecordingRequestObject>();
        // All four default header names occur in this text, though none after the first starts a
        // CRLF line.
        std::string headers = "Accept: a\nReferer: r\nAccept-Language: l\nUser-Agent: u";
        through(object, {.url = kUrl, .request_headers = &headers});
        EXPECT_EQ(object->calls()[2],
                  "SetRequestHeader Accept|a\nReferer: r\nAccept-Language: l\nUser-Agent: u");
        // Send follows at once, so no default was added: the names inside the single value were
        // enough to count as present.
        EXPECT_EQ(object->calls()[3], "Send text ");
    }
    {
        auto object = std::make_shared<RecordingRequestObject>();
        std::string headers = "junk\r\nX: 1";
        // A method value outside the handled ones falls back to GET, as the Open call below shows.
        through(object,
                {.url = kUrl, .method = static_cast<HttpMethod>(9), .request_headers = &headers});
        EXPECT_EQ(object->calls()[1], std::string("Open GET ") + kUrl + " sync");
        // A line without a colon is not skipped. It is passed on with an empty name and an empty
        // value, and the next line is still handled normally.
        EXPECT_EQ(object->calls()[2], "SetRequestHeader |");
        EXPECT_EQ(object->calls()[3], "SetRequestHeader X|1");
    }
}

TEST(WinHttpRoutine, NoObjectMeansNoResponse) {
    // An inherited reference without an object: every step runs and nothing answers.
    std::string headers = "stale", response_headers = "stale", jar = "a=1", cookies_out = "stale";
    int32_t status = 7;
    // The inherited request is present but holds a null pointer. That is not the same as leaving
    // it out, which makes the routine create an object, as in the second half of this test.
    const util::ByteBuffer body =
        http_request_winhttp({.url = kUrl,
                              .cookie_jar = &jar,
                              .cookies_out = &cookies_out,
                              .request_headers = &headers,
                              .response_headers = &response_headers,
                              .status = &status,
                              .inherited_request = std::shared_ptr<RequestObject>()});
    EXPECT_TRUE(body.empty());
    EXPECT_EQ(headers.substr(0, 17), "stale\r\nAccept: */");
    // The outputs are reset rather than left stale: empty headers and status 0. The jar keeps its
    // content, and cookies_out becomes a copy of that content because there are no new cookies to
    // merge.
    EXPECT_EQ(response_headers, "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(jar, "a=1");
    EXPECT_EQ(cookies_out, "a=1");

    // An object that cannot be created: nothing of the caller's is touched.
    headers = "stale";
    response_headers = "stale";
    status = 7;
    // With no inherited request the routine asks the factory in the second argument. When that
    // returns null it gives up before completing the headers or resetting an output, unlike the
    // null inherited request above.
    const util::ByteBuffer none =
        http_request_winhttp({.url = kUrl,
                              .cookie_jar = &jar,
                              .request_headers = &headers,
                              .response_headers = &response_headers,
                              .status = &status},
                             [] { return std::shared_ptr<RequestObject>(); });
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(headers, "stale");
    EXPECT_EQ(response_headers, "stale");
    EXPECT_EQ(status, 7);
}

TEST(WinHttpRoutine, AnInheritedObjectStaysTheCallers) {
    auto object = std::make_shared<RecordingRequestObject>();
    through(object, {.url = kUrl});
    through(object, {.url = "http://other.test/"});
    // A count of 1 means the routine kept no reference to the object after either request.
    EXPECT_EQ(object.use_count(), 1);
    // Both requests ran on the same object, since its one log holds two Status calls.
    EXPECT_EQ(std::count(object->calls().begin(), object->calls().end(), "Status"), 2);
}

// Handles are closed in the reverse of the order they were opened: request, connection, then the
// internet handle.
CallLog closes() {
    return {"Close request", "Close connection", "Close internet"};
}

// Takes the head by value, so it can be extended in place and returned without changing the
// caller's list.
CallLog joined(CallLog head, const CallLog& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(WinInetRoutine, SignatureRequestCallsInOrder) {
    RecordingInternetLayer layer({.body = bytes("sig"), .raw_headers = "HTTP/1.1 200 OK\r\n"});
    const std::string url = "http://127.0.0.1:3000/sign?id=42";
    const util::ByteBuffer body =
        http_request_wininet({.url = url, .method = HttpMethod::Get}, layer);
    // The URL is split between two calls: host and port go to InternetConnect, path and query to
    // HttpOpenRequest. The headers travel as one block in HttpSendRequest, with the body after the
    // bar, empty here. The agent is absent from that block because InternetOpen already received
    // it. Reading goes on until a read returns 0 bytes, and the response headers are queried after
    // that.
    const CallLog expected = joined(
        {
            "InternetOpen Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)|direct",
            "InternetConnect 127.0.0.1 3000",
            "HttpOpenRequest GET /sign?id=42 HTTP/1.1 0x80004010",
            "HttpSendRequest Accept: */*\r\nReferer: " + url + "\r\nAccept-Language: zh-cn|",
            "InternetReadFile 3",
            "InternetReadFile 0",
            "HttpQueryInfo",
        },
        closes());
    EXPECT_EQ(layer.calls(), expected);
    EXPECT_EQ(text_of(body), "sig");
}

TEST(WinInetRoutine, FlagsPortsAndProxyByScheme) {
    struct Case {
        std::string url, proxy;
        bool cookies_given, no_redirect;
        std::string open, connect, request;
    };
    // The host is lowercased, and a missing port becomes 443 or 80 by scheme. For http the proxy
    // text gains an "http=" prefix; for https it is passed as given. Against the plain http flags
    // 0x80004010, https clears 0x4000 and sets 0x800000, no_redirect adds 0x200000, and a given
    // jar adds 0x80000.
    const Case cases[] = {
        {"HTTPS://Host.test/x", "", false, false, "|direct", "InternetConnect host.test 443",
         "HttpOpenRequest GET /x HTTP/1.1 0x80800010"},
        {"https://h.test:8443/x", "p:1", false, true, "|proxy p:1", "InternetConnect h.test 8443",
         "HttpOpenRequest GET /x HTTP/1.1 0x80A00010"},
        {"http://h.test/x", "p:1", true, false, "|proxy http=p:1", "InternetConnect h.test 80",
         "HttpOpenRequest GET /x HTTP/1.1 0x80084010"},
    };
    for (const Case& c : cases) {
        RecordingInternetLayer layer;
        std::string jar;
        http_request_wininet({.url = c.url,
                              .cookie_jar = c.cookies_given ? &jar : nullptr,
                              .no_redirect = c.no_redirect,
                              .proxy = c.proxy},
                             layer);
        // Compares just the end of the entry, because the agent text in front of the bar does not
        // matter to this test.
        EXPECT_TRUE(layer.calls()[0].ends_with(c.open)) << layer.calls()[0];
        EXPECT_EQ(layer.calls()[1], c.connect);
        EXPECT_EQ(layer.calls()[2], c.request);
    }
}

TEST(WinInetRoutine, AgentFromTheCallersHeaders) {
    // The name "User-Agent" is matched in exactly this letter case. The second row gets "lower"
    // through the fallback, because that line happens to come first; the third shows what the
    // fallback yields when another header precedes it.
    const std::pair<std::string, std::string> cases[] = {
        {"User-Agent: Y\r\nAccept: z", "Y"},
        {"user-agent: lower", "lower"},
        // The fallback reads the whole text's first value, line breaks included.
        {"Accept: a\r\nuser-agent: b", "a\r\nuser-agent: b"},
    };
    for (const auto& [headers, agent] : cases) {
        RecordingInternetLayer layer;
        std::string given = headers;
        http_request_wininet({.url = kUrl, .request_headers = &given}, layer);
        EXPECT_EQ(layer.calls()[0], "InternetOpen " + agent + "|direct");
        EXPECT_TRUE(given.starts_with(headers)) << "the caller's line is sent as well";
    }
}

TEST(WinInetRoutine, BodiesCookiesAndWholeHeaderBlocks) {
    std::string big_headers = "HTTP/1.1 200 OK\r\n";
    // The loop stops at 6065 bytes, after 54 filler lines of 112 bytes on top of the 17-byte
    // status line. The cookie is then put at the very end, so a header block cut short would lose
    // it.
    while (big_headers.size() < 6000) {
        big_headers += "X-Filler: " + std::string(100, 'f') + "\r\n";
    }
    big_headers += "Set-Cookie: late=1; Path=/\r\n";
    RecordingInternetLayer layer({.body = util::ByteBuffer(2500, 'b'), .raw_headers = big_headers});
    std::string jar, cookies_out, response_headers;
    util::ByteBuffer body_bytes;
    const util::ByteBuffer body = http_request_wininet({.url = kUrl,
                                                        .method = HttpMethod::Post,
                                                        .body_text = "a=1",
                                                        .cookie_jar = &jar,
                                                        .cookies_out = &cookies_out,
                                                        .response_headers = &response_headers,
                                                        .body_bytes = &body_bytes},
                                                       layer);
    EXPECT_EQ(body.size(), 2500u);
    // With body_bytes given but empty, body_text is used as the body and is also copied into the
    // caller's buffer.
    EXPECT_EQ(text_of(body_bytes), "a=1");
    // Index 3 is HttpSendRequest. For a POST the Content-Type line closes the header block, and
    // the body follows the bar.
    EXPECT_TRUE(
        layer.calls()[3].ends_with("\r\nContent-Type: application/x-www-form-urlencoded|a=1"));
    // The first four calls open the handles and send the request, so the reads start at index 4. A
    // body of 2500 bytes arrives as 1024 + 1024 + 452, and the read of 0 ends the loop.
    const CallLog reads(layer.calls().begin() + 4, layer.calls().begin() + 8);
    EXPECT_EQ(reads, (CallLog{"InternetReadFile 1024", "InternetReadFile 1024",
                              "InternetReadFile 452", "InternetReadFile 0"}));
    EXPECT_EQ(response_headers, big_headers);
    EXPECT_EQ(jar, "late=1");
    EXPECT_EQ(cookies_out, "late=1");

    // A GET carries no body, whatever the caller put in.
    RecordingInternetLayer get_layer;
    util::ByteBuffer unused = bytes("x");
    // The unknown method value falls back to GET here too, and then neither body_text nor
    // body_bytes is sent: nothing follows the final bar.
    http_request_wininet({.url = kUrl,
                          .method = static_cast<HttpMethod>(9),
                          .body_text = "t",
                          .body_bytes = &unused},
                         get_layer);
    EXPECT_TRUE(get_layer.calls()[2].starts_with("HttpOpenRequest GET"));
    EXPECT_TRUE(get_layer.calls()[3].ends_with("zh-cn|"));
}

TEST(WinInetRoutine, EarlyFailuresCloseWhatWasOpenedAndLeaveTheCallersTexts) {
    struct Case {
        test::InternetScript script;
        CallLog calls;
    };
    const std::string open =
        "InternetOpen Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)|direct";
    // Each row fails one step further along. The log must stop at the failing call and then close
    // the handles opened before it, but not the one that failed to open.
    const Case cases[] = {
        {{.open_fails = true}, {open}},
        {{.connect_fails = true}, {open, "InternetConnect svc.test 80", "Close internet"}},
        {{.request_fails = true},
         {open, "InternetConnect svc.test 80", "HttpOpenRequest GET /p?id=1 HTTP/1.1 0x80004010",
          "Close connection", "Close internet"}},
    };
    for (const Case& c : cases) {
        RecordingInternetLayer layer(c.script);
        std::string headers = "X: 1", response_headers = "stale";
        EXPECT_TRUE(
            http_request_wininet(
                {.url = kUrl, .request_headers = &headers, .response_headers = &response_headers},
                layer)
                .empty());
        EXPECT_EQ(layer.calls(), c.calls);
        // The completed headers are not written back when a handle cannot be opened, and the
        // response text is not reset. A refused URL behaves differently, as the next test shows.
        EXPECT_EQ(headers, "X: 1");
        EXPECT_EQ(response_headers, "stale");
    }
}

// Only http and https URLs, in any letter case, without CR, LF or NUL, ever reach the layers: the
// rest are requests that got no response, refused before anything is resolved or sent.
TEST(BothRoutines, RefuseOtherUrlsBeforeAnyPlatformCall) {
    const std::string refused[] = {
        std::string(kUrl) + "\r\nX-Inj: 1",
        "http://svc.test/p\r\nHost: evil.test",
        "http://svc.test/p\nX-Inj: 1",
        "http://svc.test/p\rX-Inj: 1",
        std::string("http://svc.test/p\0X-Inj: 1", 26),
        "ftp://h/?u=http://svc.test/x",
        "file://http://svc.test/x",
        "ftp://svc.test/x",
        "svc.test/p",
        "",
    };
    // The fake would answer with a body, a cookie and status 200, so a request that slipped
    // through would show in the results as well as in the log.
    const test::RecordedAnswer answer{bytes("body"), "Set-Cookie: s=1\r\n", 200};
    for (const std::string& url : refused) {
        // PrintToString makes CR, LF and NUL readable in the failure message.
        SCOPED_TRACE(::testing::PrintToString(url));
        auto object = std::make_shared<RecordingRequestObject>(answer);
        std::string headers, response_headers = "stale", jar = "a=1", cookies_out = "stale";
        int32_t status = 7;
        EXPECT_TRUE(through(object, {.url = url,
                                     .cookie_jar = &jar,
                                     .cookies_out = &cookies_out,
                                     .request_headers = &headers,
                                     .response_headers = &response_headers,
                                     .status = &status})
                        .empty());
        // Not even SetTimeouts is called, although it normally comes first.
        EXPECT_EQ(object->calls(), CallLog());
        EXPECT_EQ(response_headers, "");
        EXPECT_EQ(status, 0);
        EXPECT_EQ(jar, "a=1");
        // cookies_out takes over the unchanged jar, as with a request that gets no response.
        EXPECT_EQ(cookies_out, "a=1");
        EXPECT_TRUE(headers.starts_with("Accept: */*\r\nReferer: ")) << "completed as ever";

        RecordingInternetLayer layer({.body = bytes("body"), .raw_headers = "HTTP/1.1 200 OK\r\n"});
        // The texts are set back so that the checks below prove what the second routine did. The
        // jar needs no reset, having just been checked as unchanged.
        headers.clear();
        response_headers = "stale";
        cookies_out = "stale";
        EXPECT_TRUE(http_request_wininet({.url = url,
                                          .cookie_jar = &jar,
                                          .cookies_out = &cookies_out,
                                          .request_headers = &headers,
                                          .response_headers = &response_headers},
                                         layer)
                        .empty());
        // An empty log also means that no internet handle was opened, so there is none to close.
        EXPECT_EQ(layer.calls(), CallLog());
        EXPECT_EQ(response_headers, "");
        EXPECT_EQ(jar, "a=1");
        EXPECT_EQ(cookies_out, "a=1");
        EXPECT_TRUE(headers.starts_with("Accept: */*\r\nReferer: "));
    }

    // The counterpart to the refusals: upper and mixed case schemes must reach both layers and
    // bring back the body.
    for (const std::string url : {"HTTP://svc.test/p", "hTtPs://svc.test/p"}) {
        auto object = std::make_shared<RecordingRequestObject>(answer);
        EXPECT_EQ(text_of(through(object, {.url = url})), "body") << url;
        RecordingInternetLayer layer({.body = bytes("body")});
        EXPECT_EQ(text_of(http_request_wininet({.url = url}, layer)), "body") << url;
    }
}

// A jar that would break its header line is not sent, as the WinHttp routine refuses it.
TEST(WinInetRoutine, AJarWithALineBreakIsNotSent) {
    // The NUL case again passes its length, 3 + 1 + 8 = 12, to keep the text after the NUL.
    const std::string jars[] = {"a=1\r\nX-Inj: 1", "a=1\nX-Inj: 1",
                                std::string("a=1\0X-Inj: 1", 12)};
    for (const std::string& jar_text : jars) {
        RecordingInternetLayer layer;
        std::string jar = jar_text;
        http_request_wininet({.url = kUrl, .cookie_jar = &jar}, layer);
        // Stops the test here if the send was never reached, since the next check reads index 3.
        ASSERT_GE(layer.calls().size(), 4u);
        // The request itself still goes out. The whole jar is left out rather than cut at the
        // break, so the block holds the three default lines and no Cookie line.
        EXPECT_EQ(layer.calls()[3], std::string("HttpSendRequest Accept: */*\r\nReferer: ") + kUrl +
                                        "\r\nAccept-Language: zh-cn|")
            << ::testing::PrintToString(jar_text);
    }
}

}  // namespace
}  // namespace vantoq::web
