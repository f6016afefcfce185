// Which HTTPS servers the requests trust: those of the system store and, beside them, those of
// the extra CA file. Every test sets both, so no test leans on another's settings.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "loopback_server.h"
#include "temporary_file.h"
#include "web/ca_trust.h"
#include "web/http_request.h"

// Under ThreadSanitizer: the servers here take requests on several of their threads at once, and
// cpp-httplib, which is not built with it, reads its function-local statics past their guards
// unseen; the memory calls it makes itself are left out, every access in our code is checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n";
}

namespace vantoq::web {
namespace {

using test::LoopbackServer;
using test::TemporaryFile;

std::string text_of(const util::ByteBuffer& bytes) {
    return {bytes.begin(), bytes.end()};
}

// A server on 127.0.0.1 with a certificate of `ca`, answering "ok".
class Server {
public:
    explicit Server(const service::CertificateAuthority& ca) : server_(ca.issue("127.0.0.1")) {
        server_.routes().Get("/", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain");
        });
        server_.start();
    }
    std::string url() const { return server_.url("/"); }

private:
    LoopbackServer server_;
};

// True when a request reached the server and got its answer, through either routine.
bool trusted(const Server& server) {
    const bool winhttp = text_of(http_request_winhttp({.url = server.url()})) == "ok";
    const bool wininet = text_of(http_request_wininet({.url = server.url()})) == "ok";
    EXPECT_EQ(winhttp, wininet) << "the routines trust alike";
    return winhttp && wininet;
}

class TrustTest : public ::testing::Test {
protected:
    TrustTest() { set_system_ca_file(system_file_.path()); }
    ~TrustTest() override {
        set_system_ca_file("");
        set_extra_ca_file("");
    }

    const service::CertificateAuthority system_ca_{"System CA"};
    const service::CertificateAuthority extra_ca_{"Extra CA"};
    const service::CertificateAuthority unknown_ca_{"Unknown CA"};
    const TemporaryFile system_file_{"vantoq-system-ca", system_ca_.certificate_pem()};
    const TemporaryFile extra_file_{"vantoq-extra-ca", extra_ca_.certificate_pem()};
    const TemporaryFile no_certificate_file_{"vantoq-no-ca", "not a certificate\n"};
    const Server system_server_{system_ca_};
    const Server extra_server_{extra_ca_};
    const Server unknown_server_{unknown_ca_};
};

TEST_F(TrustTest, TheExtraFileIsTrustedBesideTheSystemStoreNeverInsteadOfIt) {
    struct Case {
        const char* name;
        std::string extra_file;
        bool extra_trusted;
    };
    const Case cases[] = {
        {"no extra file", "", false},
        {"extra file", extra_file_.path(), true},
        {"missing extra file", extra_file_.path() + ".missing", false},
        {"a folder", std::filesystem::temp_directory_path().string(), false},
        {"a file of no certificate", no_certificate_file_.path(), false},
        {"extra file again", extra_file_.path(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_extra_ca_file(c.extra_file);
        EXPECT_TRUE(trusted(system_server_));
        EXPECT_EQ(trusted(extra_server_), c.extra_trusted);
        EXPECT_FALSE(trusted(unknown_server_));
    }
}

TEST_F(TrustTest, AWithdrawnCaIsNotTrustedThroughAKeptConnection) {
    set_extra_ca_file(extra_file_.path());
    EXPECT_TRUE(trusted(extra_server_));
    set_extra_ca_file("");
    EXPECT_FALSE(trusted(extra_server_));
}

TEST_F(TrustTest, RequestsOnManyThreadsWhileTheExtraFileChanges) {
    constexpr int kThreads = 4;
    constexpr int kRequests = 20;
    std::atomic<int> answered = 0;
    std::atomic<bool> done = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRequests; ++i) {
                if (text_of(http_request_winhttp({.url = system_server_.url()})) == "ok") {
                    ++answered;
                }
            }
        });
    }
    std::thread changer([&] {
        const std::string files[] = {extra_file_.path(), "", extra_file_.path() + ".missing"};
        for (int i = 0; !done; ++i) {
            set_extra_ca_file(files[i % 3]);
            std::this_thread::yield();
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
    }
    done = true;
    changer.join();
    EXPECT_EQ(answered, kThreads * kRequests) << "the system store was in force throughout";
}

}  // namespace
}  // namespace vantoq::web
