// The cookie jar over the network: carried from request to request, and never sent broken.
#include "network_fixture.h"

namespace vantoq::web::network_test {
namespace {

// Three requests share one jar, which is both sent and updated; then a raw server shows how an
// empty jar differs from none.
TEST_F(NetworkTest, CookieJarTravelsAcrossRequests) {
    LoopbackServer server;
    Witness witness;
    server.routes().Get(R"(/page/(\d))",
                        [&](const httplib::Request& request, httplib::Response& response) {
                            witness.note(request);
                            const std::string page = request.matches[1];
                            if (page == "1") {
                                // Attributes such as Path and HttpOnly do not enter the jar, which
                                // becomes "sid=abc; theme=dark".
                                response.set_header("Set-Cookie", "sid=abc; Path=/; HttpOnly");
                                response.set_header("Set-Cookie", "theme=dark");
                            } else if (page == "2") {
                                response.set_header("Set-Cookie", "theme=light");
                                // Max-Age=0 removes sid while theme is replaced, so only
                                // "theme=light" is left.
                                response.set_header("Set-Cookie", "sid=deleted; Max-Age=0");
                            }
                            response.set_content("page " + page, "text/plain");
                        });
    server.start();

    struct Step {
        std::string page, cookie_seen, jar_after;
    };
    const Step steps[] = {
        {"1", "", "sid=abc; theme=dark"},
        {"2", "sid=abc; theme=dark", "theme=light"},
        {"3", "theme=light", "theme=light"},
    };
    // Declared outside the loop so that each step sends what the step before it left.
    std::string jar;
    for (const Step& step : steps) {
        std::string cookies_out;
        std::string headers = "User-Agent: Mobile";
        const Reply reply = request({.url = server.url("/page/" + step.page),
                                     .cookie_jar = &jar,
                                     .cookies_out = &cookies_out,
                                     .request_headers = &headers});
        EXPECT_EQ(reply.body, "page " + step.page);
        const httplib::Request seen = witness.last();
        EXPECT_EQ(seen.get_header_value("Cookie"), step.cookie_seen);
        EXPECT_EQ(seen.get_header_value("User-Agent"), "Mobile");
        EXPECT_EQ(jar, step.jar_after);
        // Page 3 sets no cookie and still yields "theme=light", so with a jar given this output is
        // the merged jar, not just the response's own cookies.
        EXPECT_EQ(cookies_out, step.jar_after);
    }

    // A given empty jar still goes out, as an empty Cookie header; one not given does not.
    std::mutex mutex;
    std::vector<std::string> heads;
    ScriptedServer raw([&](ScriptedConnection& c) {
        // Answers every head on the connection until an empty one ends the loop, so both requests
        // can arrive over one connection.
        for (std::string head; !(head = c.read_head()).empty();) {
            {
                std::lock_guard lock(mutex);
                heads.push_back(head);
            }
            c.send("HTTP/1.1 204 No Content\r\n\r\n");
        }
    });
    std::string empty_jar;
    EXPECT_EQ(request({.url = raw.url("/"), .cookie_jar = &empty_jar}).status, 204);
    EXPECT_EQ(get(raw.url("/")).status, 204);
    std::lock_guard lock(mutex);
    ASSERT_EQ(heads.size(), 2u);
    // The raw head is searched because the exact bytes matter: the name, the colon and nothing
    // before the line end.
    EXPECT_NE(heads[0].find("\r\nCookie:\r\n"), std::string::npos) << heads[0];
    EXPECT_EQ(heads[1].find("Cookie"), std::string::npos) << heads[1];
}

TEST_F(NetworkTest, ACookieJarWithALineBreakIsNotSentByEitherRoutine) {
    HeadRecorder server;
    // The last jar states its length of 12, since a plain literal would stop at the zero byte.
    const std::string jars[] = {"a=1\r\nX-Inj: 1", "a=1\nX-Inj: 1", "a=1\rX-Inj: 1",
                                std::string("a=1\0X-Inj: 1", 12)};
    // Counts across both routines: every request still arrives, and only its jar is left out.
    std::size_t sent = 0;
    for (const Routine& routine : kRoutines) {
        for (const std::string& jar_text : jars) {
            // The jar is passed by pointer and can be rewritten, so each request gets its own
            // copy.
            std::string jar = jar_text;
            EXPECT_EQ(text_of(routine.run({.url = server.origin() + "/p", .cookie_jar = &jar})),
                      "ok");
            const std::vector<std::string> heads = server.heads();
            ASSERT_EQ(heads.size(), ++sent);
            const std::string& head = heads.back();
            EXPECT_EQ(head.find("X-Inj"), std::string::npos)
                << routine.name << " " << ::testing::PrintToString(head);
            // The whole header is dropped, including the harmless "a=1" before the break.
            EXPECT_EQ(head.find("Cookie"), std::string::npos) << routine.name;
        }
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
