// A proxy that wants credentials: it gets them, and the origin never does.
#include "basic_auth_proxy.h"
#include "network_fixture.h"

namespace vantoq::web::network_test {
namespace {

TEST_F(NetworkTest, ProxyGetsTheCredentialsAndTheOriginNever) {
    test::BasicAuthProxy proxy("user", "pw");
    // Declared ahead of the servers, so they are destroyed after the servers whose handlers refer
    // to them.
    Witness plain_witness, secure_witness;
    LoopbackServer plain;
    LoopbackServer secure(test::loopback_certificate());
    add_echo_routes(plain, plain_witness);
    add_echo_routes(secure, secure_witness);
    plain.start();
    secure.start();

    struct Case {
        LoopbackServer* origin;
        Witness* witness;
        std::string password;
        std::optional<int32_t> mode;
        int32_t status;  // 0: the request fails
        std::string first_line;
    };
    // A refusal shows differently by scheme. For plain http the proxy's own 407 is an ordinary
    // response, so status is 407. For https the refused CONNECT leaves no tunnel and no answer
    // from the origin, so the request fails with 0. Mode 0 is refused even with the right
    // password.
    const Case cases[] = {
        {&plain, &plain_witness, "pw", std::nullopt, 200, "GET " + plain.url("/echo")},
        {&secure, &secure_witness, "pw", 1, 200,
         "CONNECT 127.0.0.1:" + std::to_string(secure.port())},
        {&plain, &plain_witness, "wrong", std::nullopt, 407, "GET "},
        {&plain, &plain_witness, "pw", 0, 407, "GET "},
        {&secure, &secure_witness, "pw", 0, 0, "CONNECT "},
    };
    for (const Case& c : cases) {
        // Index of the first line this case will add, as the proxy's log runs on across the cases.
        const std::size_t before = proxy.request_lines().size();
        const Reply reply = request({.url = c.origin->url("/echo"),
                                     .proxy = proxy.address(),
                                     .proxy_user = "user",
                                     .proxy_password = c.password,
                                     .proxy_auth_mode = c.mode});
        EXPECT_EQ(reply.status, c.status) << c.first_line;
        const std::vector<std::string> lines = proxy.request_lines();
        // Stops the test here if the proxy was bypassed, since lines[before] would then be out of
        // range.
        ASSERT_GT(lines.size(), before);
        EXPECT_TRUE(lines[before].starts_with(c.first_line)) << lines[before];
        if (c.status == 200) {
            EXPECT_EQ(reply.body, "hello");
            // The entry at the same index belongs to the first request of the case, so the
            // credentials must go out at once and not only after a 407.
            EXPECT_EQ(proxy.authorizations()[before], "Basic dXNlcjpwdw==");
            const httplib::Request seen = c.witness->last();
            EXPECT_FALSE(seen.has_header("Proxy-Authorization"));
            EXPECT_FALSE(seen.has_header("Authorization"));
        }
    }

    // A proxy list names the server for each scheme.
    const Reply listed = request({.url = plain.url("/echo"),
                                  .proxy = "https=127.0.0.1:1 http=" + proxy.address(),
                                  .proxy_user = "user",
                                  .proxy_password = "pw"});
    // The URL is plain http, so the second entry of the list has to be picked. The https entry
    // points at port 1, where this test runs no proxy.
    EXPECT_EQ(listed.body, "hello");
}

}  // namespace
}  // namespace vantoq::web::network_test
