#pragma once
// The numbers /metrics serves, in a prometheus-cpp registry.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace prometheus {
class Registry;
class Gauge;
class Counter;
class Histogram;
template <typename T>
class Family;
}  // namespace prometheus

namespace tazu_web {

struct HttpCounters;

// The server's traffic totals since it started, as its traffic broadcast
// tells them (TAZU_NET_STATS_BROADCAST).
struct NetTotals {
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;
};
// Reads "bytes_in=N bytes_out=N messages_in=N messages_out=N": fields in
// any order, names it does not know skipped. False (and `out` untouched)
// unless all four are there as plain decimal numbers that fit.
bool ParseNetTotals(const char* text, NetTotals& out);

class Metrics {
public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    void SetPlayers(int players, int maxPlayers);
    void SetUptime(double seconds);
    // The time between two frames of the main loop.
    void ObserveTick(double seconds);
    // The time the web admin's own frame work took, on the wall clock and
    // in CPU time of the main thread.
    void ObserveOwnFrame(double seconds, double cpuSeconds);
    // One category of the server's performance report.
    void AddLoopTime(const std::string& category, uint64_t microseconds);
    // A message from a player, by kind (sync, vehicle_sync, chat, command).
    void CountMessage(const char* kind);
    void SetHttp(const HttpCounters& counters, size_t connections, size_t watchers);
    // The server's traffic totals; the counters exist from the first call
    // on, so a server that does not tell them shows none rather than 0.
    void SetNetTotals(const NetTotals& totals);

    std::string Serialize() const;

private:
    std::shared_ptr<prometheus::Registry> m_pRegistry;
    prometheus::Gauge* m_pPlayers;
    prometheus::Gauge* m_pMaxPlayers;
    prometheus::Gauge* m_pUptime;
    prometheus::Histogram* m_pTick;
    prometheus::Histogram* m_pOwnFrame;
    prometheus::Histogram* m_pOwnFrameCpu;
    prometheus::Family<prometheus::Counter>* m_pLoopTime;
    prometheus::Family<prometheus::Counter>* m_pMessages;
    std::map<std::string, prometheus::Counter*> m_loopTime;
    std::map<std::string, prometheus::Counter*> m_messages;
    prometheus::Gauge* m_pConnections;
    prometheus::Gauge* m_pWatchers;
    std::map<std::string, prometheus::Gauge*> m_http;
    prometheus::Counter* m_apNet[4] = {};
    NetTotals m_net;
};

}  // namespace tazu_web
