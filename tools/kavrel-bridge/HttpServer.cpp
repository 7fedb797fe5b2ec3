/*
 * Serves HTTP through libmicrohttpd with one thread per connection and hands each finished request
 * to the HttpHandler as an HttpRequest. The access callback in Glue is called repeatedly for each
 * request: first when the headers arrive, then once per chunk of body, and last with no data left.
 * A Collected object carries the body between those calls and is freed by the completion callback.
 * Replies are either a copied buffer or an HttpStream that libmicrohttpd pulls from until it
 * reports the end.
 */
#include "tools/kavrel-bridge/HttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <microhttpd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kavrel::bridge {

namespace {

// What one request collects between the calls of the access handler.
struct Collected {
    std::string body;
    bool tooLarge = false;
};

// Lowercasing the header names lets the handler look them up without caring how the client spelled
// them.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

MHD_Result collectHeader(void* into, MHD_ValueKind, const char* key, const char* value) {
    auto& headers = *static_cast<std::map<std::string, std::string>*>(into);
    if (key != nullptr) {
        // A repeated header keeps its first value: none that we read may repeat.
        headers.emplace(lowerCase(key), value ? value : "");
    }
    // Returning MHD_YES lets the iteration go on through every header.
    return MHD_YES;
}

std::string peerOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr) {
        // An empty peer means the address is unknown; any family other than IPv4 or IPv6 also
        // yields "", because the buffer starts zeroed.
        return "";
    }
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                    sizeof text);
    } else if (address->sa_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                    sizeof text);
    }
    return text;
}

ssize_t readStream(void* cls, uint64_t, char* buffer, size_t size) {
    // cls is the heap-allocated shared_ptr made in queue, so the stream stays alive for as long as
    // libmicrohttpd may still read from it.
    auto& stream = *static_cast<std::shared_ptr<HttpStream>*>(cls);
    const std::optional<std::size_t> written = stream->read(buffer, size);
    if (!written) {
        return MHD_CONTENT_READER_END_OF_STREAM;
    }
    return static_cast<ssize_t>(*written);
}

void freeStream(void* cls) {
    // libmicrohttpd calls this once, when it is done with the response, and that drops the
    // reference taken in queue.
    delete static_cast<std::shared_ptr<HttpStream>*>(cls);
}

MHD_Result queue(MHD_Connection* connection, const HttpReply& reply) {
    MHD_Response* response = nullptr;
    if (reply.stream) {
        // An unknown size makes the response go out in chunks, read up to 4096 bytes at a time, so
        // an event stream can run for as long as the stream keeps returning data.
        response = MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, &readStream,
                                                     new std::shared_ptr<HttpStream>(reply.stream),
                                                     &freeStream);
    } else {
        response = MHD_create_response_from_buffer(
            reply.body.size(), const_cast<char*>(reply.body.data()), MHD_RESPMEM_MUST_COPY);
    }
    if (response == nullptr) {
        return MHD_NO;
    }
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    for (const auto& [name, value] : reply.headers) {
        MHD_add_response_header(response, name.c_str(), value.c_str());
    }
    const MHD_Result queued =
        MHD_queue_response(connection, static_cast<unsigned>(reply.status), response);
    // Only our own reference is released here; a queued response is kept by libmicrohttpd until it
    // has been sent.
    MHD_destroy_response(response);
    return queued;
}

HttpReply tooLarge(std::size_t limit) {
    HttpReply reply;
    reply.status = 413;
    reply.body = "{\"error\":\"too-large\",\"message\":\"a body may hold at most " +
                 std::to_string(limit) + " bytes\"}";
    return reply;
}

} // namespace

// Being nested in HttpServer gives these static callbacks access to the server's setup and handler
// through the cls pointer.
struct HttpServer::Glue {
    static MHD_Result access(void* cls, MHD_Connection* connection, const char* url,
                             const char* method, const char*, const char* uploadData,
                             size_t* uploadSize, void** state) {
        auto& server = *static_cast<HttpServer*>(cls);
        auto* collected = static_cast<Collected*>(*state);
        if (collected == nullptr) {
            // The headers are in: refuse a body declared too large before it comes.
            const char* length =
                MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "Content-Length");
            // A length of more than 9 digits is at least 10^9 and is refused before strtoul parses
            // it; with maxBody 1000, "1001" gets a 413 here and no state is allocated.
            if (length != nullptr && (std::strlen(length) > 9 || std::strtoul(length, nullptr, 10) >
                                                                     server.setup.limits.maxBody)) {
                return queue(connection, tooLarge(server.setup.limits.maxBody));
            }
            *state = new Collected;
            return MHD_YES;
        }
        if (*uploadSize > 0) {
            // Once the limit is crossed, later chunks are still consumed but dropped, so the 413
            // is only sent after the whole upload has been read.
            if (collected->body.size() + *uploadSize > server.setup.limits.maxBody) {
                collected->tooLarge = true;
            } else {
                collected->body.append(uploadData, *uploadSize);
            }
            *uploadSize = 0;
            return MHD_YES;
        }
        if (collected->tooLarge) {
            return queue(connection, tooLarge(server.setup.limits.maxBody));
        }
        HttpRequest request;
        request.method = method;
        request.path = url;
        request.body = std::move(collected->body);
        request.peer = peerOf(connection);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &collectHeader, &request.headers);
        // The handler runs on this connection's own thread, so one slow handler holds up only its
        // own client.
        return queue(connection, server.handler(request));
    }

    static void completed(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
        // This also runs for aborted or failed requests; the state is null when the first call
        // already refused the body, and deleting null does nothing.
        delete static_cast<Collected*>(*state);
        *state = nullptr;
    }
};

HttpServer::HttpServer(HttpServerSetup s, HttpHandler h)
    : setup(std::move(s)), handler(std::move(h)) {}

HttpServer::~HttpServer() {
    stop();
}

bool HttpServer::start(std::string* error) {
    // The internal polling thread together with a thread per connection means the server needs no
    // event loop from its caller.
    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_THREAD_PER_CONNECTION | MHD_USE_POLL;
    if (setup.address.ss_family == AF_INET6) {
        flags |= MHD_USE_IPv6;
    }
    // TLS is switched on only when both the certificate and the key are present.
    const bool tls = setup.certificatePem && setup.keyPem;
    if (tls) {
        flags |= MHD_USE_TLS;
    }
    std::vector<MHD_OptionItem> options = {
        {MHD_OPTION_SOCK_ADDR, 0, &setup.address},
        {MHD_OPTION_CONNECTION_LIMIT, setup.limits.connections, nullptr},
        {MHD_OPTION_PER_IP_CONNECTION_LIMIT, setup.limits.connectionsPerAddress, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(setup.limits.idle.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(setup.limits.headerMemory),
         nullptr},
        {MHD_OPTION_THREAD_STACK_SIZE, 256 * 1024, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Glue::completed), nullptr},
    };
    if (tls) {
        // These point into setup, which lives as long as the server does, so the PEM text stays
        // valid while the daemon runs.
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, setup.certificatePem->data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, setup.keyPem->data()});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});
    // MHD_OPTION_ARRAY passes the list built above; that list itself ends with MHD_OPTION_END.
    daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Glue::access, this, MHD_OPTION_ARRAY,
                              options.data(), MHD_OPTION_END);
    if (daemon == nullptr) {
        *error = std::string("cannot serve HTTP on that address") +
                 (tls ? " (or the certificate and key do not go together)" : "") + ": " +
                 std::strerror(errno);
        return false;
    }
    return true;
}

void HttpServer::stop() {
    if (daemon != nullptr) {
        MHD_stop_daemon(daemon);
        daemon = nullptr;
    }
}

// This reads the port the daemon is actually bound to, which is the one to show when the
// configured port is 0. It gives 0 when the server is not running.
int HttpServer::port() const {
    if (daemon == nullptr) {
        return 0;
    }
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

} // namespace kavrel::bridge
