#include "core/service.h"

#include <cstdio>
#include <string>

#include "core/server.h"
#include "net/query.h"
#include "platform/clock.h"
#include "platform/output.h"
#include "platform/service_notify.h"
#include "platform/signals.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"

namespace {

// " in plugin 'x', callback OnPlayerCommand", or "" outside every plugin.
// Plugins are registered only during start-up, so their names hold still
// while the watchdog reads them.
std::string ActivityText()
{
    const PluginActivity activity = CPluginManager::GetActivity();
    if (!activity.callback)
        return std::string();
    const PluginInfo* info = PluginManager().GetInfo(activity.pluginId);
    char name[sizeof(PluginInfo::name) + 1] = {};
    if (info)
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(sizeof(PluginInfo::name) - 1), info->name);
    return std::string(" in plugin '") + name + "', callback " + activity.callback;
}

}  // namespace

CServiceLoop::CServiceLoop(CServer& server, IClock& clock)
    : m_server(server), m_clock(clock), m_console(server, &m_stats)
{
}

CServiceLoop::~CServiceLoop()
{
    if (m_pWatchdog)
        m_pWatchdog->StopThread();
}

void CServiceLoop::Start()
{
    const ServerConfig& config = m_server.GetConfig();
    m_input.AttachStandardInput();
    if (config.szConsoleFifo[0] != '\0') {
        std::string error;
        if (m_input.OpenFifo(config.szConsoleFifo, error))
            Output("Console: reading commands from %s", config.szConsoleFifo);
        else
            Output("Warning: console_fifo '%s' cannot be used: %s", config.szConsoleFifo, error.c_str());
    }

    if (config.nStallSeconds > 0) {
        CQueryHandler* query = m_server.GetQueryHandler();
        m_pWatchdog = std::make_unique<CStallWatchdog>(
            static_cast<uint32_t>(config.nStallSeconds),
            [this, query](bool stalled, const std::string& text) {
                // A loop that is stuck serves nobody: the query says nothing
                // rather than reporting the server as up, and the service
                // manager sees why its keep-alives stopped.
                if (query)
                    query->SetServing(!stalled);
                NotifyServiceStatus(text.c_str());
                if (!stalled)
                    m_bStatusStale.store(true, std::memory_order_relaxed);
            },
            ActivityText);
        m_pWatchdog->StartThread(m_clock);
    }

    m_ullWatchdogIntervalUs = ServiceWatchdogIntervalUs();
    m_ullLastKeepAliveUs = m_clock.Microseconds();
    UpdateStatus();
    NotifyServiceReady();
    m_bStarted = true;
}

void CServiceLoop::AfterTick(uint64_t startUs, uint64_t endUs)
{
    const uint32_t endMs = static_cast<uint32_t>(endUs / 1000u);
    m_stats.Record(m_server.GetTime(), static_cast<uint32_t>(endUs - startUs));
    if (m_pWatchdog)
        m_pWatchdog->MarkPass(endMs);

    m_console.Poll(m_input);

    if (TakeLogReopenRequest()) {
        if (ReopenLogFile())
            Output("Log file reopened.");
        else
            Output("Warning: the log file could not be reopened; it goes on in the file that was open.");
    }

    // The keep-alive comes from here, the main loop, so that a loop that
    // stops passing stops it: at half the interval the manager allows.
    if (m_ullWatchdogIntervalUs > 0 && endUs - m_ullLastKeepAliveUs >= m_ullWatchdogIntervalUs / 2) {
        NotifyServiceWatchdog();
        m_ullLastKeepAliveUs = endUs;
    }
    UpdateStatus();
}

void CServiceLoop::UpdateStatus()
{
    const CPlayerPool* pool = m_server.GetPlayerPool();
    const int players = pool ? pool->GetCount() : 0;
    const int maxPlayers = m_server.GetConfig().nMaxPlayers;
    const bool stale = m_bStatusStale.exchange(false, std::memory_order_relaxed);
    if (!stale && players == m_nLastPlayerCount && maxPlayers == m_nLastMaxPlayers)
        return;
    m_nLastPlayerCount = players;
    m_nLastMaxPlayers = maxPlayers;
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d players", players, maxPlayers);
    NotifyServiceStatus(text);
}

void CServiceLoop::Stop()
{
    if (m_pWatchdog)
        m_pWatchdog->StopThread();
    if (m_bStarted)
        NotifyServiceStopping();
    m_bStarted = false;
}
