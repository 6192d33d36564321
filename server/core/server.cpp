#include "core/server.h"

#include "core/output.h"
#include "net/network.h"

CServer* g_pServer = nullptr;

const char* const g_apszPerfCounterNames[PERF_COUNTER_COUNT] = {
    "Streaming",          "Vehicle proximity checks", "Processing players", "Processing vehicles",
    "Processing pickups", "Processing objects",       "Packet processing",  "Plugin frame event",
    "unused",             "unused",
};

CServer::CServer(IClock& clock) : m_clock(clock)
{
    g_pServer = this;
}

CServer::~CServer()
{
    ConsoleOnly("** Shutting down server **\n");
    m_pNetwork.reset();
    if (g_pServer == this)
        g_pServer = nullptr;
}

bool CServer::Construct(int argc, const char* const* argv)
{
    m_uLastSweep = 0;
    m_uTime = m_clock.Milliseconds();

    m_config = ServerConfig();
    ApplyCommandLine(m_config, argc, argv);
    ReadConfigFiles(m_config);
    AppendNameSuffix(m_config);

    m_pNetwork = std::make_unique<CNetwork>();
    if (!m_pNetwork->Start(m_config.nMaxPlayers, m_config.nPort, m_config.szPassword, m_config.szBindHost)) {
        Output("Unable to start server on host: %s port: %d. Port in use?", m_config.szBindHost, m_config.nPort);
        m_pNetwork.reset();
        return false;
    }

    ConsoleOnly("** Started Tazu 0.4 Server **\n");
    ConsoleOnly(" Port: %d\n Max players: %d\n\n", m_config.nPort, m_config.nMaxPlayers);

    for (auto& counter : m_aullPerf)
        counter = 0;
    m_uLastPerfReport = m_clock.Milliseconds();
    m_byInitialised = 1;
    return true;
}

void CServer::AddPerfCounter(int index, uint64_t microseconds)
{
    if (index >= 0 && index < PERF_COUNTER_COUNT)
        m_aullPerf[index] += microseconds;
}

void CServer::Tick()
{
    m_uTime = m_clock.Milliseconds();

    const uint64_t packetsStart = m_clock.Microseconds();
    m_pNetwork->ProcessPackets();
    AddPerfCounter(PERF_PACKETS, m_clock.Microseconds() - packetsStart);
}
