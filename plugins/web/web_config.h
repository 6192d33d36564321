#pragma once
// web.cfg, beside server.cfg: one "key value" per line, '#' starts a comment.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tazu_web {

struct WebConfig {
    std::string bind = "127.0.0.1";
    int port = -1;                 // -1: the game port + 1
    std::string passwordHash;      // Argon2id string; empty: no login
    bool publicMap = false;        // the map without addresses, to anyone
    std::string metricsToken;      // bearer token for /metrics
    uint32_t sessionIdleMs = 30u * 60u * 1000u;
    size_t maxConnections = 64;
    size_t maxConnectionsPerAddress = 8;

    // Fixed bounds of what one connection may cost.
    static constexpr size_t MAX_HEADER_BYTES = 8 * 1024;
    static constexpr size_t MAX_BODY_BYTES = 16 * 1024;
    static constexpr size_t MAX_WS_MESSAGE_BYTES = 4 * 1024;
    static constexpr size_t MAX_QUEUED_BYTES = 2 * 1024 * 1024;
    static constexpr uint32_t REQUEST_TIMEOUT_MS = 10000;   // a whole request, headers and body
    static constexpr uint32_t WRITE_TIMEOUT_MS = 15000;     // a response or frame going out
    static constexpr uint32_t IDLE_TIMEOUT_MS = 30000;      // a kept-alive connection between requests
};

// Reads the text of web.cfg into config; one line in warnings for each line
// that could not be used (the setting keeps its default).
void ParseWebConfig(const std::string& text, WebConfig& config, std::vector<std::string>& warnings);

bool IsLoopbackAddress(const std::string& address);

}  // namespace tazu_web
