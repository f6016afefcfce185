// A request's body is framed by libcurl alone: whatever framing line a caller writes, the server
// reads the body as the body, and the kept connection stays in step.
#include "network_fixture.h"
#include "util/ascii.h"

namespace vantoq::web::network_test {
namespace {

constexpr std::string_view kSmuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";

bool is_content_length_name(std::string_view name) {
    const std::size_t first = name.find_first_not_of(" \t");
    return first != std::string_view::npos &&
           util::equals_ignoring_ascii_case(
               name.substr(first, name.find_last_not_of(" \t") + 1 - first), "Content-Length");
}

// The length of the body as the most lenient servers read it: the first Content-Length, its
// name in any case with blanks around it; none is no body, whatever else the head says.
std::size_t body_length(std::string_view head) {
    for (std::size_t start = head.find("\r\n"); start != std::string_view::npos;) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos && is_content_length_name(line.substr(0, colon))) {
            return std::stoul(std::string(line.substr(colon + 1)));
        }
        start = end;
    }
    return 0;
}

// Answers every request with its target, each read by its Content-Length alone; keeps every
// head and body it reads.
class LengthFramedServer {
public:
    LengthFramedServer()
        : server_([this](ScriptedConnection& c) {
              for (std::string head; !(head = c.read_head()).empty();) {
                  const std::string body = c.read_bytes(body_length(head));
                  {
                      std::lock_guard lock(mutex_);
                      heads_.push_back(head);
                      bodies_.push_back(body);
                  }
                  const std::size_t target = head.find(' ') + 1;
                  const std::string path = head.substr(target, head.find(' ', target) - target);
                  c.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(path.size()) +
                         "\r\n\r\n" + path);
              }
          }) {}

    std::string url(std::string_view path) const { return server_.url(path); }
    int connections() const { return server_.connections(); }
    std::vector<std::string> heads() const {
        std::lock_guard lock(mutex_);
        return heads_;
    }
    std::vector<std::string> bodies() const {
        std::lock_guard lock(mutex_);
        return bodies_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> heads_;
    std::vector<std::string> bodies_;
    ScriptedServer server_;
};

TEST_F(NetworkTest, ACallersFramingHeaderNeitherSplitsTheBodyNorDesynchronisesTheConnection) {
    // Each reaches libcurl as a line of its own, whichever routine carries it.
    const std::string framing_lines[] = {"Content-Length: 0",          "content-length: 0",
                                         "CONTENT-LENGTH: 0",          "Content-Length\t: 0",
                                         "Transfer-Encoding: chunked", "transfer-encoding: chunked",
                                         "TRANSFER-ENCODING: chunked"};
    for (const Routine& routine : kRoutines) {
        for (const std::string& line : framing_lines) {
            SCOPED_TRACE(std::string(routine.name) + " with " + line);
            LengthFramedServer server;
            std::string headers = line;
            routine.run({.url = server.url("/post"),
                         .method = HttpMethod::Post,
                         .body_text = std::string(kSmuggled),
                         .request_headers = &headers});
            const util::ByteBuffer next = routine.run({.url = server.url("/next")});

            EXPECT_EQ(text_of(next), "/next");
            EXPECT_EQ(server.connections(), 1) << "the GET took the kept connection";
            for (const std::string& head : server.heads()) {
                EXPECT_EQ(head.find("/smuggled"), std::string::npos) << head;
            }
            EXPECT_EQ(server.heads().size(), 2u);
            EXPECT_EQ(server.bodies().at(0), kSmuggled) << "the body read as the body";
            EXPECT_TRUE(headers.starts_with(line + "\r\n")) << "written back as given: " << headers;
        }
    }
}

TEST_F(NetworkTest, AFramingNameThatCarriesItsOwnSeparatorIsLeftOutToo) {
    // A request object takes a name as given, and libcurl reads it up to its first ":".
    for (const char* name : {"Content-Length:0", "Transfer-Encoding:chunked"}) {
        SCOPED_TRACE(name);
        LengthFramedServer server;
        const std::shared_ptr<RequestObject> object = create_request_object();
        object->open("POST", server.url("/post"), false);
        object->set_request_header(name, "");
        object->send_text(std::string(kSmuggled));
        object->open("GET", server.url("/next"), false);
        object->send_text("");

        EXPECT_EQ(text_of(object->response_body()), "/next");
        for (const std::string& head : server.heads()) {
            EXPECT_EQ(head.find("/smuggled"), std::string::npos) << head;
        }
        EXPECT_EQ(server.bodies().at(0), kSmuggled) << "the body read as the body";
    }
}

}  // namespace
}  // namespace vantoq::web::network_test
