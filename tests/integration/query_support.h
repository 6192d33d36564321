#pragma once
// Query-protocol helpers for tests: a loopback UDP client socket that sends
// raw datagrams and waits (bounded) for raw replies, and a way to run the
// tazu-query tool and collect its output.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QuerySocket {
public:
    QuerySocket();  // bound to 127.0.0.1 on a port of its own
    ~QuerySocket();
    QuerySocket(const QuerySocket&) = delete;
    QuerySocket& operator=(const QuerySocket&) = delete;

    bool Valid() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }
    uint16_t LocalPort() const;

    bool SendTo(uint16_t port, const std::vector<uint8_t>& datagram);
    // The next datagram, or nothing after waitMs of real time.
    std::optional<std::vector<uint8_t>> Receive(int waitMs = 2000);

    // "TAZU", the six bytes `cookie` (repeated or cut to six), the opcode
    // and `extra` bytes (0xE0, 0xE1, ...).
    static std::vector<uint8_t> Request(char opcode, const std::string& cookie = "cookie", int extra = 0);

private:
    int m_fd = -1;
};

struct ToolResult {
    int nExitCode = -1;
    std::string out;
    std::string err;
};
// Runs the tazu-query binary with these arguments (no shell involved).
ToolResult RunQueryTool(const std::string& toolPath, const std::vector<std::string>& arguments);

// A UDP port on 127.0.0.1 that nothing listens on right now.
uint16_t UnusedUdpPort();
