// TLS over the network: the certificate is checked for trust, host and time.
#include "network_fixture.h"

namespace vantoq::web::network_test {
namespace {

TEST_F(NetworkTest, CertificatesAreCheckedForTrustHostAndTime) {
    const service::CertificateAuthority stranger("Unknown CA");
    const auto& ca = test::trusted_test_ca();
    struct Case {
        service::IssuedCertificate certificate;
        bool accepted;
    };
    // Each refused row breaks one condition and keeps the other two: an unknown issuer for the
    // right host, the test CA for the wrong host, and a validity that ran from 48 to 24 hours ago.
    const Case cases[] = {
        {test::loopback_certificate(), true},
        {stranger.issue("127.0.0.1"), false},
        {ca.issue("wrong.example"), false},
        {ca.issue("127.0.0.1", -std::chrono::hours(48), -std::chrono::hours(24)), false},
    };
    for (const Case& c : cases) {
        LoopbackServer server(c.certificate);
        server.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("secret", "text/plain");
        });
        server.start();
        const Reply reply = get(server.url("/"));
        if (c.accepted) {
            EXPECT_EQ(reply.body, "secret");
        } else {
            // A refused certificate must end the request without a reply; the status is printed to
            // show what came back if one did.
            EXPECT_TRUE(reply.failed()) << reply.status;
        }
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
