#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

struct MHD_Daemon;

namespace kavrel::bridge {

// One request as the server has read it whole.
struct HttpRequest {
    std::string method;
    std::string path;                           // without the query
    std::map<std::string, std::string> headers; // names in lower case
    std::string body;
    std::string peer; // the client's address, without its port
};

// A body written bit by bit for as long as the client stays (server-sent
// events). read() runs on the connection's own thread and may block; it
// returns the bytes written into `buffer`, or nothing when the stream ends.
class HttpStream {
public:
    virtual ~HttpStream() = default;
    virtual std::optional<std::size_t> read(char* buffer, std::size_t size) = 0;
};

struct HttpReply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    std::shared_ptr<HttpStream> stream; // set: `body` is ignored
};

using HttpHandler = std::function<HttpReply(const HttpRequest&)>;

// What the server accepts before a handler sees a request. A request over a
// limit gets its error status from the server (413 body, 431 headers); a
// client beyond the connection limits is refused at once.
struct HttpLimits {
    std::size_t maxBody = 1024;
    std::size_t headerMemory = 16 * 1024; // every header line of one request
    unsigned connections = 128;
    unsigned connectionsPerAddress = 32;
    std::chrono::seconds idle{20};
};

struct HttpServerSetup {
    sockaddr_storage address{};
    socklen_t addressLength = 0;
    std::optional<std::string> certificatePem; // with the key: HTTPS
    std::optional<std::string> keyPem;
    HttpLimits limits;
};

// An HTTP/1.1 server over libmicrohttpd: a thread per connection, so that a
// handler may wait for a module and a stream may wait for its next event
// without holding up any other client.
class HttpServer {
public:
    HttpServer(HttpServerSetup setup, HttpHandler handler);
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;
    ~HttpServer();

    // Starts listening; false with why in `error`.
    bool start(std::string* error);
    // Closes the socket and every connection; streams must have ended first
    // (or end within their next read).
    void stop();
    // The port the server listens on (useful when asked for port 0).
    int port() const;

private:
    struct Glue;
    HttpServerSetup setup;
    HttpHandler handler;
    MHD_Daemon* daemon = nullptr;
};

} // namespace kavrel::bridge
