/*
 * Keeps the plugin's measurements in one Prometheus registry and turns them into the text a scrape
 * receives. The constructor registers the fixed metrics and keeps plain pointers to them; the
 * setters and observers write through those pointers, and Serialize reads everything back out of
 * the registry. Labelled counters, for loop categories and message kinds, are added the first time
 * a label value turns up and are then found through a map. Traffic totals arrive as text:
 * ParseNetTotals checks and reads them, and SetNetTotals turns the running totals into counter
 * increments.
 */
#include "web_metrics.h"

#include <cerrno>
#include <cstdlib>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "web_http.h"

namespace tazu_web {

using namespace prometheus;

// The registry owns each family, and a family owns its metrics, so the raw pointers taken here
// stay valid as long as m_pRegistry lives and must not be deleted.
Metrics::Metrics() : m_pRegistry(std::make_shared<Registry>())
{
    m_pPlayers = &BuildGauge().Name("tazu_players").Help("Players connected").Register(*m_pRegistry).Add({});
    m_pMaxPlayers = &BuildGauge().Name("tazu_max_players").Help("Maximum number of players").Register(*m_pRegistry).Add({});
    m_pUptime = &BuildGauge().Name("tazu_uptime_seconds").Help("Seconds since the web admin started with the server")
                     .Register(*m_pRegistry).Add({});
    // Upper bounds in seconds, which must stay in ascending order. A pass of 0.012 s is the first
    // to fit under 0.015; one longer than 1.0 s is counted only in the implicit +Inf bucket.
    Histogram::BucketBoundaries tickBuckets{0.001, 0.002, 0.005, 0.01, 0.015, 0.02, 0.03, 0.05, 0.1, 0.25, 0.5, 1.0};
    m_pTick = &BuildHistogram().Name("tazu_tick_seconds").Help("Time from one main-loop pass to the next")
                   .Register(*m_pRegistry).Add({}, tickBuckets);
    // Much finer bounds, from 10 microseconds to 10 milliseconds. Wall time and CPU time share
    // them so that the two histograms can be compared bucket by bucket.
    Histogram::BucketBoundaries ownBuckets{0.00001, 0.000025, 0.00005, 0.0001, 0.00015, 0.0002, 0.0003,
                                           0.0004, 0.0005, 0.00075, 0.001, 0.0025, 0.005, 0.01};
    m_pOwnFrame = &BuildHistogram().Name("tazu_web_frame_seconds")
                       .Help("Time the web admin spent in one frame callback").Register(*m_pRegistry)
                       .Add({}, ownBuckets);
    m_pOwnFrameCpu = &BuildHistogram().Name("tazu_web_frame_cpu_seconds")
                          .Help("CPU time of the main thread in one frame callback of the web admin")
                          .Register(*m_pRegistry).Add({}, ownBuckets);
    // Only the family is kept, without an Add: its counters appear when AddLoopTime meets a
    // category. The message family below works the same way with CountMessage.
    m_pLoopTime = &BuildCounter().Name("tazu_main_loop_seconds_total")
                       .Help("Main-loop time by category of the server's performance report").Register(*m_pRegistry);
    m_pMessages = &BuildCounter().Name("tazu_messages_in_total").Help("Messages from players, by kind")
                       .Register(*m_pRegistry);
    m_pConnections = &BuildGauge().Name("tazu_web_connections").Help("Open connections to the web admin")
                          .Register(*m_pRegistry).Add({});
    m_pWatchers = &BuildGauge().Name("tazu_web_watchers").Help("WebSocket watchers of the map")
                       .Register(*m_pRegistry).Add({});
    auto& http = BuildGauge().Name("tazu_web_http").Help("The web admin's connection counters since start")
                     .Register(*m_pRegistry);
    // These names are the keys SetHttp looks up with operator[]. A key used there but absent here
    // would insert a null pointer and then dereference it, so both lists must change together.
    for (const char* name : {"accepted", "refused", "timed_out", "dropped", "requests", "bytes_in", "bytes_out"})
        m_http[name] = &http.Add({{"counter", name}});
}

Metrics::~Metrics() = default;

bool ParseNetTotals(const char* text, NetTotals& out)
{
    if (!text)
        return false;
    // Pairs each name with the member it fills, so one loop handles all four. The seen flag tells
    // a field that was given as 0 from one that was not given.
    struct Field {
        const char* name;
        uint64_t NetTotals::*member;
        bool seen;
    } fields[] = {{"bytes_in", &NetTotals::bytesIn, false},
                  {"bytes_out", &NetTotals::bytesOut, false},
                  {"messages_in", &NetTotals::messagesIn, false},
                  {"messages_out", &NetTotals::messagesOut, false}};
    // Values gather here first, so a line that fails halfway leaves the caller's totals as they
    // were.
    NetTotals read;
    const std::string line(text);
    size_t pos = 0;
    while (pos < line.size()) {
        size_t begin = line.find_first_not_of(' ', pos);
        if (begin == std::string::npos)
            break;
        size_t end = line.find(' ', begin);
        if (end == std::string::npos)
            end = line.size();
        pos = end;
        const std::string token = line.substr(begin, end - begin);
        const size_t equals = token.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string name = token.substr(0, equals);
        const std::string value = token.substr(equals + 1);
        for (Field& field : fields) {
            if (name != field.name)
                continue;
            // strtoull alone would accept a sign or leading blanks, so only digits pass. Twenty is
            // the length of the largest 64-bit value, 18446744073709551615.
            if (value.empty() || value.size() > 20 || value.find_first_not_of("0123456789") != std::string::npos)
                return false;
            // strtoull reports overflow only through errno and does not clear it on success.
            // 99999999999999999999 has twenty digits and passes the length test, but is caught
            // here.
            errno = 0;
            const unsigned long long number = std::strtoull(value.c_str(), nullptr, 10);
            if (errno == ERANGE)
                return false;
            read.*field.member = static_cast<uint64_t>(number);
            field.seen = true;
        }
    }
    for (const Field& field : fields)
        if (!field.seen)
            return false;
    out = read;
    return true;
}

void Metrics::SetPlayers(int players, int maxPlayers)
{
    m_pPlayers->Set(players);
    m_pMaxPlayers->Set(maxPlayers);
}

void Metrics::SetUptime(double seconds)
{
    m_pUptime->Set(seconds);
}

void Metrics::ObserveTick(double seconds)
{
    m_pTick->Observe(seconds);
}

void Metrics::ObserveOwnFrame(double seconds, double cpuSeconds)
{
    m_pOwnFrame->Observe(seconds);
    m_pOwnFrameCpu->Observe(cpuSeconds);
}

void Metrics::AddLoopTime(const std::string& category, uint64_t microseconds)
{
    auto it = m_loopTime.find(category);
    if (it == m_loopTime.end()) {
        // Bounds the number of time series: a 33rd distinct category is dropped, while the 32
        // already known go on counting.
        if (m_loopTime.size() >= 32)
            return;
        it = m_loopTime.emplace(category, &m_pLoopTime->Add({{"category", category}})).first;
    }
    it->second->Increment(static_cast<double>(microseconds) / 1e6);
}

// Each distinct kind adds a counter that stays, so callers should pass a few fixed words. The
// pointer becomes a std::string key and must not be null.
void Metrics::CountMessage(const char* kind)
{
    auto it = m_messages.find(kind);
    if (it == m_messages.end())
        it = m_messages.emplace(kind, &m_pMessages->Add({{"kind", kind}})).first;
    it->second->Increment();
}

void Metrics::SetHttp(const HttpCounters& counters, size_t connections, size_t watchers)
{
    // The counters passed in are already running totals, so they are set, not added; adding them
    // at each call would count the same events again.
    m_pConnections->Set(static_cast<double>(connections));
    m_pWatchers->Set(static_cast<double>(watchers));
    m_http["accepted"]->Set(static_cast<double>(counters.accepted));
    m_http["refused"]->Set(static_cast<double>(counters.refused));
    m_http["timed_out"]->Set(static_cast<double>(counters.timedOut));
    m_http["dropped"]->Set(static_cast<double>(counters.dropped));
    m_http["requests"]->Set(static_cast<double>(counters.requests));
    m_http["bytes_in"]->Set(static_cast<double>(counters.bytesIn));
    m_http["bytes_out"]->Set(static_cast<double>(counters.bytesOut));
}

void Metrics::SetNetTotals(const NetTotals& totals)
{
    // NAMES and MEMBERS are matched by index, so their order must stay the same.
    static const char* const NAMES[4][2] = {
        {"tazu_network_bytes_in_total", "Bytes the server took from its players since it started"},
        {"tazu_network_bytes_out_total", "Bytes the server sent to its players since it started"},
        {"tazu_network_messages_in_total", "Messages the server took from its players since it started"},
        {"tazu_network_messages_out_total", "Messages the server sent to its players since it started"}};
    const uint64_t NetTotals::*const MEMBERS[4] = {&NetTotals::bytesIn, &NetTotals::bytesOut, &NetTotals::messagesIn,
                                                   &NetTotals::messagesOut};
    for (int i = 0; i < 4; ++i) {
        if (!m_apNet[i])
            m_apNet[i] = &BuildCounter().Name(NAMES[i][0]).Help(NAMES[i][1]).Register(*m_pRegistry).Add({});
        // A counter only grows: a total below the last one (which the
        // server never sends) adds nothing.
        const uint64_t now = totals.*MEMBERS[i];
        // Only the growth is added: totals of 100 and then 150 add 100 and then 50. m_net starts
        // at zero, so the first call adds the whole total.
        const uint64_t before = m_net.*MEMBERS[i];
        if (now > before)
            m_apNet[i]->Increment(static_cast<double>(now - before));
    }
    m_net = totals;
}

std::string Metrics::Serialize() const
{
    return TextSerializer().Serialize(m_pRegistry->Collect());
}

}  // namespace tazu_web
