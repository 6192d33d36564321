#pragma once
// The web admin's HTTP and WebSocket server, on Boost.Beast. It never runs
// on a thread of its own: Poll(), called from the frame callback, does the
// work that is ready and returns, so every handler runs on the main thread.
// What a connection may cost is bounded (web_config.h), and the clock that
// times connections out is the server's, read by the caller.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "web_config.h"

namespace tazu_web {

struct Request {
    std::string method;
    std::string path;   // the target without its query
    std::string body;
    std::string address;
    std::string cookie;
    std::string csrf;           // X-CSRF-Token
    std::string authorization;
    std::string origin;
    std::string host;
    bool webSocket = false;     // an upgrade request
};

struct Response {
    unsigned status = 200;
    std::string contentType = "application/json";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    bool cache = false;  // assets may be cached; API answers never are
};

class IRequestHandler {
public:
    virtual ~IRequestHandler() = default;
    // The answer, or nothing when it comes later through Respond(ticket).
    virtual std::optional<Response> Handle(const Request& request, uint64_t ticket) = 0;
    // For an upgrade to a WebSocket: the refusal, or nothing to accept it;
    // audience is then what the watcher may see (see Push).
    virtual std::optional<Response> AcceptWatcher(const Request& request, std::string& audience) = 0;
    // Whether a watcher accepted for that audience may still watch, and at
    // which level: 0 no longer, 1 public, 2 full.
    virtual int WatcherLevel(const std::string& audience) = 0;
};

struct HttpCounters {
    uint64_t accepted = 0;
    uint64_t refused = 0;       // over a connection limit
    uint64_t timedOut = 0;
    uint64_t dropped = 0;       // slow readers and invalid input
    uint64_t requests = 0;
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
};

class Connection;

class HttpServer {
public:
    HttpServer(const WebConfig& config, IRequestHandler& handler);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; the error text on failure.
    bool Listen(const std::string& address, uint16_t port, std::string& error);
    uint16_t Port() const;
    // Runs what is ready (a bounded number of handlers) and times out
    // connections whose deadline has passed.
    void Poll(uint64_t nowMs);
    // The late answer to a request whose Handle gave nothing.
    void Respond(uint64_t ticket, const Response& response);
    // Sends a text frame to every watcher: full to level 2, open to level 1
    // (a null frame to nobody). A state frame replaces the watcher's state
    // not yet sent, and goes out in its turn within the next frames; any
    // other frame is queued at once.
    void Push(const std::shared_ptr<const std::string>& full, const std::shared_ptr<const std::string>& open,
              bool state);
    static constexpr size_t STATES_PER_POLL = 2;
    void Stop();

    size_t ConnectionCount() const { return m_connections.size(); }
    size_t WatcherCount() const;
    // Whether any watcher sees the full state, and whether any the public.
    std::pair<bool, bool> WatcherLevels();
    const HttpCounters& Counters() const { return m_counters; }

    // Used by the connections.
    struct Impl;
    Impl& Internals() { return *m_pImpl; }

private:
    friend class Connection;
    void Accept();
    void Remove(uint64_t id);

    const WebConfig& m_config;
    IRequestHandler& m_handler;
    std::unique_ptr<Impl> m_pImpl;
    std::map<uint64_t, std::shared_ptr<Connection>> m_connections;
    std::map<std::string, size_t> m_perAddress;
    HttpCounters m_counters;
    uint64_t m_nextId = 1;
    uint64_t m_nowMs = 0;
    uint64_t m_lastServed = 0;  // the watcher that had the last turn
};

}  // namespace tazu_web
