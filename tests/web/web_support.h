#pragma once
// An in-process server with the tazu-web plugin, and raw clients for it:
// plain sockets, so that a test can send exactly what a hostile client
// would. Every wait ticks the server (the plugin answers only from its frame
// callback) and is bounded in real time.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/server_fixture.h"

namespace web_test {

// An Argon2id hash made as cheaply as libsodium allows, for tests only.
std::string CheapHash(const std::string& password);

// Server options that load tazu-web with this web.cfg (port 0 is added
// unless it sets a port).
ServerOptions WithWeb(const std::vector<std::string>& webCfg, const std::vector<std::string>& serverCfg = {});

// The port the plugin reported in its "listening on" line, 0 if none.
uint16_t WebPort(ServerFixture& fixture);

class RawClient {
public:
    RawClient() = default;
    ~RawClient();
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    // Connects (ticking the server until it has) from a loopback address.
    bool Connect(ServerFixture& fixture, uint16_t port, const std::string& localAddress = "127.0.0.1");
    bool Send(const std::string& bytes);
    // Reads what has arrived; false once the peer has closed (or reset)
    // the connection and nothing more is there.
    bool Read();
    // Ticks (moving the clock on by advanceMs each time) until the server
    // closed the connection; false on the deadline.
    bool WaitClosed(ServerFixture& fixture, uint32_t advanceMs = 0);
    std::string& Received() { return m_received; }
    bool Closed() const { return m_bClosed; }
    void SetReceiveBuffer(int bytes);

private:
    int m_fd = -1;
    std::string m_received;
    bool m_bClosed = false;
};

struct HttpReply {
    int status = 0;  // 0: no complete answer
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    nlohmann::json Json() const { return nlohmann::json::parse(body, nullptr, false); }
};

// Parses one complete response off the front of buffer; nothing yet if it
// is incomplete.
std::optional<HttpReply> TakeReply(std::string& buffer);

class WebClient {
public:
    WebClient(ServerFixture& fixture, uint16_t port, const std::string& localAddress = "127.0.0.1")
        : m_fixture(fixture), m_port(port), m_address(localAddress)
    {
    }
    // One request on a connection of its own; the session cookie the
    // server sets is kept and sent along from then on.
    HttpReply Request(const std::string& method, const std::string& path, const std::string& body = "",
                      const std::map<std::string, std::string>& headers = {});
    HttpReply Get(const std::string& path) { return Request("GET", path); }
    // POST with the CSRF token from the last sign-in.
    HttpReply Post(const std::string& path, const nlohmann::json& body)
    {
        return Request("POST", path, body.dump(), {{"X-CSRF-Token", m_csrf}});
    }
    HttpReply Login(const std::string& password);
    const std::string& Cookie() const { return m_cookie; }
    const std::string& Csrf() const { return m_csrf; }
    void ForgetCookie() { m_cookie.clear(); }

private:
    ServerFixture& m_fixture;
    uint16_t m_port;
    std::string m_address;
    std::string m_cookie;
    std::string m_csrf;
};

// A WebSocket watcher of /ws.
class WsClient {
public:
    // Upgrades; the status of the server's answer (101 on success).
    int Open(ServerFixture& fixture, uint16_t port, const std::string& cookie = "", const std::string& origin = "");
    // The next text message, ticking until one is there.
    std::optional<std::string> Next(ServerFixture& fixture);
    // The next message whose "type" is that, skipping others.
    std::optional<nlohmann::json> NextOfType(ServerFixture& fixture, const std::string& type);
    // A client frame (masked, as a client must send them unless
    // `masked` is false).
    bool SendFrame(uint8_t opcode, const std::string& payload, bool masked = true);
    RawClient& Raw() { return m_raw; }

private:
    std::optional<std::string> TakeFrame();
    RawClient m_raw;
};

}  // namespace web_test
