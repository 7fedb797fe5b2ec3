/*
 * Answers the bridge's HTTP requests. handle sends each request through route, which checks the
 * Host and Origin headers, serves the page's files and handles login and logout. It then requires
 * authorisation for the rest of /api/, before listing modules, opening an event stream or
 * switching an output through PlantView. Event streams are owned by their replies; HttpFace keeps
 * only weak pointers to them, guarded by mutex together with lastSent and closed. resultChanged
 * and listChanged turn module data into server-sent events for every open stream, and closeStreams
 * ends all streams and refuses new ones.
 */
#include "tools/kavrel-bridge/HttpFace.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstring>
#include <future>

#include "common/JsonObject.h"
#include "common/Windows1252.h"
#include "tools/kavrel-bridge/HttpBody.h"

namespace kavrel::bridge {

namespace {

constexpr const char* kSessionCookie = "kavrel_session";
constexpr const char* kApiPrefix = "/api/modules/";

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Looks the name up exactly as given, and each caller here passes it in lower case; a missing
// header reads as empty.
std::string header(const HttpRequest& request, const char* name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? "" : found->second;
}

// Replies built here carry live state or login results, so they are marked never to be cached.
HttpReply jsonReply(int status, std::string body) {
    HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers.emplace_back("Cache-Control", "no-store");
    return reply;
}

// Every error body has the same shape, {"error": code, "message": text}, so the page can tell
// errors apart by code.
HttpReply errorReply(int status, const std::string& error, const std::string& message) {
    return jsonReply(status,
                     common::JsonObject().add("error", error).add("message", message).text());
}

// Gives one entry per channel 1..kChannelCount, with its label in UTF-8 and "on" true when the
// channel's value is 1. Without values every "on" is null, which is how an unknown state is shown.
common::JsonArray channelsJson(const ModuleRecord& record, bool inputs,
                               const std::optional<ChannelValues>& values) {
    common::JsonArray channels;
    for (int n = 1; n <= kChannelCount; ++n) {
        common::JsonObject channel;
        channel.add("label",
                    cp1252::toUtf8(inputs ? record.getInputName(n) : record.getOutputName(n)));
        if (values) {
            channel.add("on", (*values)[static_cast<std::size_t>(n - 1)] == 1);
        } else {
            channel.addNull("on");
        }
        channels.add(channel);
    }
    return channels;
}

// The host part of a Host header ("127.0.0.1:8080", "[::1]:8080",
// "localhost") and its port, if any.
bool splitHost(const std::string& host, std::string* name, std::string* port) {
    if (!host.empty() && host.front() == '[') {
        const auto close = host.find(']');
        if (close == std::string::npos) {
            return false;
        }
        *name = host.substr(1, close - 1);
        const std::string rest = host.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            return false;
        }
        *port = rest.empty() ? "" : rest.substr(1);
        return true;
    }
    // Without brackets the first colon splits name from port, so "::1:8080" gives an empty name
    // and fails.
    const auto colon = host.find(':');
    *name = host.substr(0, colon);
    *port = colon == std::string::npos ? "" : host.substr(colon + 1);
    return !name->empty();
}

bool loopbackName(const std::string& name) {
    if (name == "localhost" || name == "::1") {
        return true;
    }
    // 127.0.0.0/8 as a dotted quad, nothing else.
    int parts = 0;
    std::size_t at = 0;
    // The part after the last dot ends at name.size(); at then becomes size + 1 and the loop
    // stops. A trailing dot leaves an empty last part, which fails.
    while (at <= name.size()) {
        const auto dot = std::min(name.find('.', at), name.size());
        const std::string part = name.substr(at, dot - at);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos || std::stoi(part) > 255 ||
            (part.size() > 1 && part[0] == '0') || (parts == 0 && part != "127")) {
            return false;
        }
        ++parts;
        at = dot + 1;
    }
    return parts == 4;
}

// Splits the Cookie header at ';', drops leading spaces and returns the value of the first pair
// starting with NAME=. For "a=1; kavrel_session=xyz" it returns "xyz"; with no match it returns an
// empty string.
std::string cookieValue(const std::string& cookies, const std::string& name) {
    std::size_t at = 0;
    while (at < cookies.size()) {
        const auto end = std::min(cookies.find(';', at), cookies.size());
        std::string pair = cookies.substr(at, end - at);
        pair.erase(0, pair.find_first_not_of(' '));
        if (pair.rfind(name + "=", 0) == 0) {
            return pair.substr(name.size() + 1);
        }
        at = end + 1;
    }
    return "";
}

} // namespace

// One browser's event stream: the events not yet sent, and a keepalive
// comment whenever nothing happened for a while. A client that reads too
// slowly to keep up loses its stream; it reconnects and starts from a whole
// list again.
class EventStream : public HttpStream {
public:
    explicit EventStream(std::string first) : pending(std::move(first)) {}

    // Blocks up to kKeepalive for an event or the end; after a quiet interval it sends the SSE
    // comment ":\n\n". It returns at most size bytes and keeps the rest for the next call, and
    // returns nullopt once the stream has ended, even with events still pending.
    std::optional<std::size_t> read(char* buffer, std::size_t size) override {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, HttpFace::kKeepalive, [this] { return ended || !pending.empty(); });
        if (ended) {
            return std::nullopt;
        }
        if (pending.empty()) {
            pending = ":\n\n";
        }
        const std::size_t n = std::min(size, pending.size());
        std::memcpy(buffer, pending.data(), n);
        pending.erase(0, n);
        return n;
    }

    // False once the stream has ended.
    bool push(const std::string& event) {
        {
            std::lock_guard guard(mutex);
            if (ended) {
                return false;
            }
            // A backlog beyond kStreamBacklog ends the stream instead of letting pending grow
            // without bound.
            if (pending.size() + event.size() > HttpFace::kStreamBacklog) {
                ended = true;
            } else {
                pending += event;
            }
        }
        // The reader is notified after the lock is released, so when it wakes it need not wait for
        // the lock.
        wake.notify_all();
        return true;
    }

    void end() {
        {
            std::lock_guard guard(mutex);
            ended = true;
        }
        wake.notify_all();
    }

private:
    // Guards pending and ended, which the reading thread and the pushing threads share.
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;
    bool ended = false;
};

// "available" is null, true or false. Inputs and outputs carry values only while the module is
// Online, so a module that went offline shows null channels.
std::string moduleJson(const PlantModule& module) {
    common::JsonObject json;
    json.add("id", module.id).add("name", cp1252::toUtf8(module.record.getName()));
    // What an offline module last said is no longer known.
    const bool live = module.result.availability == PollResult::Availability::Online;
    switch (module.result.availability) {
    case PollResult::Availability::Unknown:
        json.addNull("available");
        break;
    case PollResult::Availability::Online:
        json.add("available", true);
        break;
    case PollResult::Availability::Offline:
        json.add("available", false);
        break;
    }
    json.add("inputs",
             channelsJson(module.record, true, live ? module.result.inputs : std::nullopt));
    json.add("outputs",
             channelsJson(module.record, false, live ? module.result.outputs : std::nullopt));
    return json.text();
}

// Joins the modules with commas; an empty vector gives {"modules":[]}.
std::string modulesJson(const std::vector<PlantModule>& modules) {
    std::string list;
    for (const PlantModule& module : modules) {
        list += (list.empty() ? "" : ",") + moduleJson(module);
    }
    return "{\"modules\":[" + list + "]}";
}

HttpFace::HttpFace(HttpFaceSetup s, PlantView& p) : setup(std::move(s)), plant(p) {}

HttpFace::~HttpFace() {
    closeStreams();
}

// Sets closed so that events() refuses new streams, then ends the old ones outside the lock. A
// stream whose reply has already let go of it fails weak.lock() and is skipped.
void HttpFace::closeStreams() {
    std::vector<std::weak_ptr<EventStream>> ending;
    {
        std::lock_guard guard(mutex);
        closed = true;
        ending.swap(streams);
    }
    for (const auto& weak : ending) {
        if (const auto stream = weak.lock()) {
            stream->end();
        }
    }
}

// Every reply, errors and streams included, gets these headers after route: no MIME sniffing, no
// referrer, and a content policy that keeps the page to its own origin and forbids framing.
HttpReply HttpFace::handle(const HttpRequest& request) {
    HttpReply reply = route(request);
    reply.headers.emplace_back("X-Content-Type-Options", "nosniff");
    reply.headers.emplace_back("Referrer-Policy", "no-referrer");
    reply.headers.emplace_back("Content-Security-Policy",
                               "default-src 'self'; frame-ancestors 'none'; base-uri 'none'; "
                               "form-action 'self'");
    return reply;
}

// Checked only in loopback mode: the Host must name a loopback address and the listening port,
// where a missing port stands for 80, or 443 with TLS. With setup.port 8080, "LOCALHOST:8080"
// passes after lower-casing, while "localhost" (port 80) and "kavrel.lan:8080" are refused.
bool HttpFace::hostAllowed(const HttpRequest& request) const {
    if (!setup.loopback) {
        return true;
    }
    std::string name;
    std::string port;
    if (!splitHost(lowerCase(header(request, "host")), &name, &port) || !loopbackName(name)) {
        return false;
    }
    const int standard = setup.tls ? 443 : 80;
    return port.empty() ? setup.port == standard : port == std::to_string(setup.port);
}

bool HttpFace::originAllowed(const HttpRequest& request) const {
    const auto origin = request.headers.find("origin");
    if (origin != request.headers.end()) {
        const std::string own =
            std::string(setup.tls ? "https://" : "http://") + lowerCase(header(request, "host"));
        return lowerCase(origin->second) == own;
    }
    // Browsers that leave Origin out still say where a request comes from.
    const std::string site = header(request, "sec-fetch-site");
    return site.empty() || site == "same-origin" || site == "none";
}

// Loopback mode needs no login. Otherwise a session cookie the gate knows is enough; failing that,
// Basic credentials are decoded and checked together with the peer address. The split is at the
// first ':', so "user:pa:ss" gives the name "user" and the password "pa:ss".
bool HttpFace::authorised(const HttpRequest& request) {
    if (setup.loopback) {
        return true;
    }
    const std::string token = cookieValue(header(request, "cookie"), kSessionCookie);
    if (!token.empty() && setup.gate->sessionUser(token)) {
        return true;
    }
    const std::string authorization = header(request, "authorization");
    // "Basic " is six bytes, hence substr(6).
    if (authorization.rfind("Basic ", 0) != 0) {
        return false;
    }
    const auto credentials = decodeBase64(authorization.substr(6));
    if (!credentials) {
        return false;
    }
    const auto colon = credentials->find(':');
    if (colon == std::string::npos) {
        return false;
    }
    return setup.gate->check(credentials->substr(0, colon), credentials->substr(colon + 1),
                             request.peer);
}

// The order of checks matters. The Host check applies to every request, while the Origin check
// applies only to methods that change state. The page's files, login and logout are served before
// authorisation, so a browser can load the login form. Paths outside /api/ get a plain 404 without
// a request to log in.
HttpReply HttpFace::route(const HttpRequest& request) {
    if (!hostAllowed(request)) {
        return errorReply(403, "host", "this address answers to loopback host names only");
    }
    const bool reading = request.method == "GET" || request.method == "HEAD";
    if (!reading && !originAllowed(request)) {
        return errorReply(403, "origin", "requests from another site are refused");
    }
    const std::string& path = request.path;
    if (const auto asset = setup.assets.find(path); asset != setup.assets.end()) {
        if (!reading) {
            return errorReply(405, "method", "use GET");
        }
        HttpReply reply;
        reply.contentType = asset->second.contentType;
        reply.body = asset->second.body;
        reply.headers.emplace_back("Cache-Control", "no-cache");
        return reply;
    }
    if (path == "/api/login") {
        return request.method == "POST" ? login(request) : errorReply(405, "method", "use POST");
    }
    if (path == "/api/logout") {
        return request.method == "POST" ? logout(request) : errorReply(405, "method", "use POST");
    }
    if (path.rfind("/api/", 0) != 0) {
        return errorReply(404, "not-found", "no such page");
    }
    if (!authorised(request)) {
        HttpReply reply = errorReply(401, "login", "log in first");
        // Scripts get the Basic challenge; the page shows its own form.
        if (header(request, "sec-fetch-site").empty()) {
            reply.headers.emplace_back("WWW-Authenticate",
                                       "Basic realm=\"kavrel-bridge\", charset=\"UTF-8\"");
        }
        return reply;
    }
    if (path == "/api/modules") {
        return reading ? jsonReply(200, modulesJson(plant.modules()))
                       : errorReply(405, "method", "use GET");
    }
    if (path == "/api/events") {
        return reading ? events() : errorReply(405, "method", "use GET");
    }
    // /api/modules/ID/outputs/N
    if (path.rfind(kApiPrefix, 0) == 0) {
        // For "/api/modules/kitchen/outputs/3", rest is "kitchen/outputs/3", the id is "kitchen"
        // and the channel "3". An id with a further slash fails the compare and ends in a 404.
        const std::string rest = path.substr(std::strlen(kApiPrefix));
        const auto slash = rest.find('/');
        if (slash != std::string::npos && rest.compare(slash, 9, "/outputs/") == 0) {
            const std::string id = rest.substr(0, slash);
            const std::string channel = rest.substr(slash + 9);
            if (request.method != "POST") {
                return errorReply(405, "method", "use POST");
            }
            return switchOutput(request, id, channel);
        }
    }
    return errorReply(404, "not-found", "no such resource");
}

// Takes the module list before locking mutex, so plant is not called while it is held. The first
// event is the whole list, with a retry of 1000 ms for reconnects. Expired entries are pruned
// before counting against kMaxStreams, and after closeStreams every new stream is refused with
// 503.
HttpReply HttpFace::events() {
    std::vector<PlantModule> modules = plant.modules();
    auto stream = std::make_shared<EventStream>(
        "retry: 1000\nevent: modules\ndata: " + modulesJson(modules) + "\n\n");
    {
        std::lock_guard guard(mutex);
        std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
        if (closed || streams.size() >= kMaxStreams) {
            return errorReply(503, "busy", "too many pages open");
        }
        streams.push_back(stream);
    }
    HttpReply reply;
    reply.contentType = "text/event-stream";
    reply.headers.emplace_back("Cache-Control", "no-store");
    // The reply holds the only strong pointer; once it is let go, the weak entry expires and is
    // pruned later.
    reply.stream = stream;
    return reply;
}

HttpReply HttpFace::switchOutput(const HttpRequest& request, const std::string& id,
                                 const std::string& channelText) {
    // Only a single digit from 1 to kChannelCount is an output; anything else is a 404, checked
    // before the body is read.
    if (channelText.size() != 1 || channelText[0] < '1' || channelText[0] > '0' + kChannelCount) {
        return errorReply(404, "not-found", "no such output");
    }
    const int channel = channelText[0] - '0';
    const auto on = parseSwitchBody(request.body);
    if (!on) {
        return errorReply(400, "body", "send {\"on\":true} or {\"on\":false}");
    }
    // The copied record supplies the output labels of the reply.
    ModuleRecord record;
    bool known = false;
    for (const PlantModule& module : plant.modules()) {
        if (module.id == id) {
            record = module.record;
            known = true;
        }
    }
    if (!known) {
        return errorReply(404, "not-found", "no such module");
    }
    // The promise is shared with the callback, so it outlives this call: after a 504 the callback
    // can still set the value into a live promise.
    auto answer = std::make_shared<std::promise<SwitchOutcome>>();
    std::future<SwitchOutcome> outcome = answer->get_future();
    SwitchRequest switching{channel, *on,
                            [answer](const SwitchOutcome& ended) { answer->set_value(ended); }};
    // A false from requestSwitch is answered like an unknown module.
    if (!plant.requestSwitch(id, std::move(switching))) {
        return errorReply(404, "not-found", "no such module");
    }
    // Waits at most kLongestSwitch; an outcome that arrives later is ignored.
    if (outcome.wait_for(kLongestSwitch) != std::future_status::ready) {
        return errorReply(504, "timeout", "the module did not answer");
    }
    const SwitchOutcome ended = outcome.get();
    // The outcomes map to statuses: Done gives 200 with the new outputs, NoAnswer 504, Failed 502
    // and Replaced 409.
    switch (ended.result) {
    case SwitchOutcome::Result::Done:
        return jsonReply(
            200,
            common::JsonObject().add("outputs", channelsJson(record, false, ended.outputs)).text());
    case SwitchOutcome::Result::NoAnswer:
        return errorReply(504, ended.error.empty() ? "timeout" : ended.error, ended.message);
    case SwitchOutcome::Result::Failed:
        return errorReply(502, ended.error, ended.message);
    case SwitchOutcome::Result::Replaced:
        return errorReply(409, "replaced", "a newer request for this output took its place");
    }
    return errorReply(502, "failed", "");
}

// Loopback mode needs no login and answers with an empty user name. Otherwise name and password
// must both be string members of a flat JSON body. A successful check opens a session, whose token
// is sent as an HttpOnly, SameSite=Strict cookie.
HttpReply HttpFace::login(const HttpRequest& request) {
    if (setup.loopback) {
        return jsonReply(200, common::JsonObject().add("user", "").text());
    }
    const auto body = parseFlatJson(request.body);
    const auto field = [&body](const char* key) -> std::optional<std::string> {
        if (!body) {
            return std::nullopt;
        }
        const auto found = body->find(key);
        if (found == body->end() || !std::holds_alternative<std::string>(found->second)) {
            return std::nullopt;
        }
        return std::get<std::string>(found->second);
    };
    const auto name = field("name");
    const auto password = field("password");
    if (!name || !password) {
        return errorReply(400, "body", "send {\"name\":\"...\",\"password\":\"...\"}");
    }
    if (!setup.gate->check(*name, *password, request.peer)) {
        return errorReply(401, "login", "wrong name or password");
    }
    HttpReply reply = jsonReply(200, common::JsonObject().add("user", *name).text());
    reply.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) + "=" +
                                                 setup.gate->openSession(*name) +
                                                 "; Path=/; HttpOnly; Secure; SameSite=Strict");
    return reply;
}

// Closes the session named by the cookie, if any, outside loopback mode, and tells the browser to
// drop the cookie at once with Max-Age=0. It needs no login and always answers 200.
HttpReply HttpFace::logout(const HttpRequest& request) {
    if (!setup.loopback) {
        setup.gate->closeSession(cookieValue(header(request, "cookie"), kSessionCookie));
    }
    HttpReply reply = jsonReply(200, "{}");
    reply.headers.emplace_back("Set-Cookie", std::string(kSessionCookie) +
                                                 "=; Path=/; Max-Age=0; HttpOnly; Secure; "
                                                 "SameSite=Strict");
    return reply;
}

// Copies strong pointers under mutex and pushes outside it, so HttpFace's lock is never held while
// a stream's lock is taken; expired entries are pruned on the way.
void HttpFace::broadcast(const std::string& event) {
    std::vector<std::shared_ptr<EventStream>> live;
    {
        std::lock_guard guard(mutex);
        std::erase_if(streams, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : streams) {
            if (auto stream = weak.lock()) {
                live.push_back(std::move(stream));
            }
        }
    }
    for (const auto& stream : live) {
        stream->push(event);
    }
}

// Skips a module whose JSON equals what was last sent for its id. A module seen for the first time
// has an empty entry, so it is always sent.
void HttpFace::resultChanged(const PlantModule& module) {
    const std::string json = moduleJson(module);
    {
        std::lock_guard guard(mutex);
        std::string& last = lastSent[module.id];
        if (last == json) {
            return;
        }
        last = json;
    }
    broadcast("event: module\ndata: " + json + "\n\n");
}

// Resets lastSent to the new list, so modules no longer listed drop out, and later resultChanged
// calls compare against what this full-list event has just sent.
void HttpFace::listChanged() {
    const std::vector<PlantModule> modules = plant.modules();
    {
        std::lock_guard guard(mutex);
        lastSent.clear();
        for (const PlantModule& module : modules) {
            lastSent[module.id] = moduleJson(module);
        }
    }
    broadcast("event: modules\ndata: " + modulesJson(modules) + "\n\n");
}

} // namespace kavrel::bridge
