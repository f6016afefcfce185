// Redirects over the network: followed within limits, and only to http or https.
#include "network_fixture.h"

namespace vantoq::web::network_test {
namespace {

TEST_F(NetworkTest, RedirectsAreFollowedWithinLimitsAndOnlyToHttpOrHttps) {
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    // Both servers get the same routes, so a chain can start on one and cross to the other.
    for (LoopbackServer* server : {&plain, &secure}) {
        // /hop/N takes N redirects to reach its end: /hop/3 goes to 2, 1 and 0, and only /hop/0
        // answers with a body.
        server->routes().Get(R"(/hop/(\d+))",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 const int left = std::stoi(request.matches[1]);
                                 if (left == 0) {
                                     response.set_content("end", "text/plain");
                                 } else {
                                     response.set_redirect("/hop/" + std::to_string(left - 1));
                                 }
                             });
        server->routes().Get("/loop", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/loop");
        });
        // Redirects to whatever the u parameter holds, so a case can pick any target, whatever its
        // scheme.
        server->routes().Get("/to",
                             [](const httplib::Request& request, httplib::Response& response) {
                                 response.set_redirect(request.get_param_value("u"));
                             });
    }
    plain.start();
    secure.start();

    struct Case {
        std::string url;
        std::string body;  // empty: the request fails
    };
    // The limit is pinned from both sides: ten redirects still arrive, the eleventh makes the
    // request fail. Going from http to https is followed, while going from https down to http is
    // refused.
    const Case cases[] = {
        {plain.url("/hop/3"), "end"},
        {plain.url("/hop/10"), "end"},
        {plain.url("/hop/11"), ""},
        {plain.url("/loop"), ""},
        {plain.url("/to?u=file:///etc/hostname"), ""},
        {plain.url("/to?u=") + secure.url("/hop/1"), "end"},
        {secure.url("/to?u=") + plain.url("/hop/0"), ""},
        {secure.url("/hop/2"), "end"},
    };
    for (const Case& c : cases) {
        const Reply reply = get(c.url);
        if (c.body.empty()) {
            // Breaking a rule gives a failed request, not the last 302 that was received.
            EXPECT_TRUE(reply.failed()) << c.url << " gave " << reply.status;
        } else {
            EXPECT_EQ(reply.body, c.body) << c.url;
            EXPECT_EQ(reply.status, 200);
            // Each 302 on the way carried a Location header, so finding one here would mean that
            // headers of several responses were joined.
            EXPECT_EQ(reply.headers.find("Location:"), std::string::npos) << "final headers only";
        }
    }

    // With no_redirect the same kind of 302 is the result itself, its Location left for the caller
    // to read.
    const Reply redirect = request({.url = plain.url("/hop/1"), .no_redirect = true});
    EXPECT_EQ(redirect.status, 302);
    EXPECT_NE(redirect.headers.find("Location: /hop/0\r\n"), std::string::npos);

    // The first and last URL name the port of a running server, so a missing listener cannot
    // explain their failure. The last has no scheme and must not be taken for http.
    for (const std::string& url : {"ftp://127.0.0.1:" + std::to_string(plain.port()) + "/",
                                   std::string("file:///etc/hostname"),
                                   "127.0.0.1:" + std::to_string(plain.port()) + "/hop/0"}) {
        EXPECT_TRUE(get(url).failed()) << url;
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
