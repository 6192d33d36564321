#pragma once
// Watchers of the web admin's live map for a load run: plain WebSocket
// clients on threads of their own that open /ws on a loopback port, read
// every frame and count them, until stopped. They retry connecting until
// the server is up and the port is known.
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class CWebWatchers {
public:
    ~CWebWatchers() { Stop(); }
    // port gives the web admin's port, 0 while it is not known yet.
    void Start(const std::function<uint16_t()>& port, int count);
    void Stop();
    // Frames and bytes received by all watchers, and the most that were
    // watching at one time.
    uint64_t Frames() const { return m_frames; }
    uint64_t Bytes() const { return m_bytes; }
    int Peak() const { return m_peak; }

private:
    void Run();
    std::function<uint16_t()> m_port;
    std::atomic<bool> m_stop{false};
    std::atomic<uint64_t> m_frames{0};
    std::atomic<uint64_t> m_bytes{0};
    std::atomic<int> m_connected{0};
    std::atomic<int> m_peak{0};
    std::vector<std::thread> m_threads;
};
