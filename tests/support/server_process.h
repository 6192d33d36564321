#pragma once
// The real server program, run as a child in a working directory of its own
// (for the binary tests). Standard output and error go to stdout.txt there;
// standard input is /dev/null unless the test asks for a pipe. Every wait is
// bounded; the child is killed when the object goes.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "support/files.h"

// A moment `ms` of real time ahead: waits end on it, not on a count of
// passes or pauses, which a busy machine stretches unevenly.
class Deadline {
public:
    explicit Deadline(int ms = 15000) : m_at(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= m_at; }

private:
    std::chrono::steady_clock::time_point m_at;
};

// A UDP socket bound to 0.0.0.0 on a free port (0 = pick one).
class UdpSocket {
public:
    explicit UdpSocket(uint16_t port = 0);
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    uint16_t Port() const { return m_usPort; }

private:
    int m_nFd = -1;
    uint16_t m_usPort = 0;
};

class TestClient;

// Connects to the server on the port and joins under the name, then waits
// until the player's own connect line has arrived: the player's slot (the
// low byte of its key), or -1.
int JoinRealServer(TestClient& client, uint16_t port, const std::string& name, int timeoutMs = 15000);

// Ports that were free a moment ago, all different.
std::vector<uint16_t> FreePorts(int count);

struct ProcessOptions {
    // Standard input is a pipe whose write end the test holds (WriteStdin).
    bool stdinPipe = false;
    // Set in the child's environment.
    std::vector<std::pair<std::string, std::string>> environment;
};

class ServerProcess {
public:
    static constexpr int WAIT_MS = 15000;  // generous: sanitizer builds on two cores

    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& Dir() const { return m_dir.Path(); }
    void Write(const std::string& name, const std::string& content) const { m_dir.Write(name, content); }

    // Starts the server; `allowRoot` passes -allow-server-runas-root (CI
    // runs as root).
    bool Start(std::vector<std::string> args, bool allowRoot = true, const ProcessOptions& options = {});

    std::string Stdout() const;
    std::string Log() const;

    // True once stdout holds `text`; false when the deadline passes or the
    // process has ended without printing it.
    bool WaitForStdout(const std::string& text, int timeoutMs = WAIT_MS);
    // The same for stdout after its first `from` bytes.
    bool WaitForStdoutAfter(size_t from, const std::string& text, int timeoutMs = WAIT_MS);

    void Signal(int signalNumber) const;
    pid_t Pid() const { return m_nPid; }

    // Writes to the child's standard input (with ProcessOptions::stdinPipe).
    bool WriteStdin(const std::string& text) const;
    // Closes the write end: the child reads the end of its input.
    void CloseStdin();

    // The exit code, or -1 if it did not end in time (or ended by a signal).
    int WaitForExit(int timeoutMs = WAIT_MS);

private:
    bool HasExited();

    TempDir m_dir{"tazu-binary"};
    pid_t m_nPid = -1;
    int m_nExitCode = -1;
    int m_nStdinFd = -1;
};
