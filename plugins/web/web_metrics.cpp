#include "web_metrics.h"

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

#include "web_http.h"

namespace tazu_web {

using namespace prometheus;

Metrics::Metrics() : m_pRegistry(std::make_shared<Registry>())
{
    m_pPlayers = &BuildGauge().Name("tazu_players").Help("Players connected").Register(*m_pRegistry).Add({});
    m_pMaxPlayers = &BuildGauge().Name("tazu_max_players").Help("Maximum number of players").Register(*m_pRegistry).Add({});
    m_pUptime = &BuildGauge().Name("tazu_uptime_seconds").Help("Seconds since the web admin started with the server")
                     .Register(*m_pRegistry).Add({});
    Histogram::BucketBoundaries tickBuckets{0.001, 0.002, 0.005, 0.01, 0.015, 0.02, 0.03, 0.05, 0.1, 0.25, 0.5, 1.0};
    m_pTick = &BuildHistogram().Name("tazu_tick_seconds").Help("Time from one main-loop pass to the next")
                   .Register(*m_pRegistry).Add({}, tickBuckets);
    Histogram::BucketBoundaries ownBuckets{0.00001, 0.000025, 0.00005, 0.0001, 0.00015, 0.0002, 0.0003,
                                           0.0004, 0.0005, 0.00075, 0.001, 0.0025, 0.005, 0.01};
    m_pOwnFrame = &BuildHistogram().Name("tazu_web_frame_seconds")
                       .Help("Time the web admin spent in one frame callback").Register(*m_pRegistry)
                       .Add({}, ownBuckets);
    m_pOwnFrameCpu = &BuildHistogram().Name("tazu_web_frame_cpu_seconds")
                          .Help("CPU time of the main thread in one frame callback of the web admin")
                          .Register(*m_pRegistry).Add({}, ownBuckets);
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
    for (const char* name : {"accepted", "refused", "timed_out", "dropped", "requests", "bytes_in", "bytes_out"})
        m_http[name] = &http.Add({{"counter", name}});
}

Metrics::~Metrics() = default;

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
        if (m_loopTime.size() >= 32)
            return;
        it = m_loopTime.emplace(category, &m_pLoopTime->Add({{"category", category}})).first;
    }
    it->second->Increment(static_cast<double>(microseconds) / 1e6);
}

void Metrics::CountMessage(const char* kind)
{
    auto it = m_messages.find(kind);
    if (it == m_messages.end())
        it = m_messages.emplace(kind, &m_pMessages->Add({{"kind", kind}})).first;
    it->second->Increment();
}

void Metrics::SetHttp(const HttpCounters& counters, size_t connections, size_t watchers)
{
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

std::string Metrics::Serialize() const
{
    return TextSerializer().Serialize(m_pRegistry->Collect());
}

}  // namespace tazu_web
