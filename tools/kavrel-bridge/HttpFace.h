#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/kavrel-bridge/HttpAssets.h"
#include "tools/kavrel-bridge/HttpServer.h"
#include "tools/kavrel-bridge/LoginGate.h"
#include "tools/kavrel-bridge/PlantView.h"

namespace kavrel::bridge {

class EventStream;

// How the page is served.
struct HttpFaceSetup {
    // On loopback nobody logs in, and a request must name a loopback host
    // (a rebound name then reaches nothing). Elsewhere `gate` guards the API.
    bool loopback = true;
    bool tls = false; // the scheme the browser sees (also behind a TLS proxy)
    int port = 0;
    LoginGate* gate = nullptr; // required off loopback
    HttpAssets assets;
};

// The plant on a web page: the page's files, GET /api/modules, the events
// that push every change (GET /api/events), POST /api/modules/ID/outputs/N,
// and the login off loopback.
class HttpFace : public PlantFace {
public:
    static constexpr std::size_t kMaxStreams = 64;
    static constexpr std::size_t kStreamBacklog = 256 * 1024; // bytes not yet sent
    static constexpr std::chrono::seconds kKeepalive{10};
    static constexpr std::chrono::seconds kLongestSwitch{60};

    HttpFace(HttpFaceSetup setup, PlantView& plant);
    HttpFace(const HttpFace&) = delete;
    HttpFace& operator=(const HttpFace&) = delete;
    ~HttpFace() override;

    // Answers one request (on the connection's thread).
    HttpReply handle(const HttpRequest& request);
    // Ends every event stream, so that the server can stop.
    void closeStreams();

    void resultChanged(const PlantModule& module) override;
    void listChanged() override;

private:
    HttpReply route(const HttpRequest& request);
    HttpReply events();
    HttpReply switchOutput(const HttpRequest& request, const std::string& id,
                           const std::string& channel);
    HttpReply login(const HttpRequest& request);
    HttpReply logout(const HttpRequest& request);
    bool hostAllowed(const HttpRequest& request) const;
    bool originAllowed(const HttpRequest& request) const;
    bool authorised(const HttpRequest& request);
    void broadcast(const std::string& event);

    const HttpFaceSetup setup;
    PlantView& plant;

    std::mutex mutex; // guards what follows
    std::vector<std::weak_ptr<EventStream>> streams;
    std::map<std::string, std::string> lastSent; // module id -> its JSON
    bool closed = false;
};

// The JSON of one module, as GET /api/modules lists it.
std::string moduleJson(const PlantModule& module);
// {"modules":[...]} of a whole list.
std::string modulesJson(const std::vector<PlantModule>& modules);

} // namespace kavrel::bridge
