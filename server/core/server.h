#pragma once
// CServer: the server object. It owns the settings, the connection-slot
// table, the entity pools and the streamer; its construction applies the
// configuration and starts the network endpoint, and Tick() is one pass of
// the main loop.
#include <cstdint>
#include <memory>

#include "core/config.h"
#include "platform/clock.h"

class CNetwork;

enum PerfCounter : int {
    PERF_STREAMING = 0,
    PERF_VEHICLE_PROXIMITY = 1,
    PERF_PLAYERS = 2,
    PERF_VEHICLES = 3,
    PERF_PICKUPS = 4,
    PERF_OBJECTS = 5,
    PERF_PACKETS = 6,
    PERF_PLUGIN_FRAME = 7,
    PERF_COUNTER_COUNT = 10,
    PERF_REPORTED_COUNT = 8,
};
extern const char* const g_apszPerfCounterNames[PERF_COUNTER_COUNT];

class CServer {
public:
    explicit CServer(IClock& clock);
    ~CServer();  // the shutdown sequence
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // The construction steps. False means a fatal start-up error that has
    // already been reported; the process then ends with exit code 1.
    bool Construct(int argc, const char* const* argv);

    // One main-loop pass.
    void Tick();

    uint32_t GetTime() const { return m_uTime; }
    IClock& GetClock() { return m_clock; }
    ServerConfig& GetConfig() { return m_config; }
    const ServerConfig& GetConfig() const { return m_config; }
    CNetwork* GetNetwork() { return m_pNetwork.get(); }
    bool IsInitialised() const { return m_byInitialised != 0; }

    void AddPerfCounter(int index, uint64_t microseconds);
    const uint64_t* GetPerfCounters() const { return m_aullPerf; }

private:
    IClock& m_clock;
    ServerConfig m_config;
    std::unique_ptr<CNetwork> m_pNetwork;

    uint8_t m_byInitialised = 0;
    uint32_t m_uTime = 0;
    uint64_t m_aullPerf[PERF_COUNTER_COUNT] = {};
    uint32_t m_uLastPerfReport = 0;
    uint32_t m_uLastSweep = 0;
    uint64_t m_ullLastTickUs = 0;
    bool m_bTickMeasured = false;
};

// The process-wide server object while one exists (plugin functions and the
// handlers reach it through this).
extern CServer* g_pServer;
