#include "core/server.h"

#include <cstdio>

#include "core/custom_model_lookup.h"
#include "content/server_content.h"
#include "journal/journal.h"
#include "content/weapon_data.h"
#include "platform/output.h"
#include "core/server_host.h"
#include "net/connection_guard.h"
#include "session/admin_lockout.h"
#include "session/connections.h"
#include "session/handler_table.h"
#include "session/query_state.h"
#include "net/network.h"
#include "net/query.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "streaming/streamer.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/vehicle.h"
#include "world/vehicle_server_host.h"
#include "world/vehicle_stream.h"
#include "world/vehicle_sync_links.h"
#include "world/world_tables.h"

IServer* g_pServer = nullptr;

const char* const g_apszPerfCounterNames[PERF_COUNTER_COUNT] = {
    "Streaming",          "Vehicle proximity checks", "Processing players", "Processing vehicles",
    "Processing pickups", "Processing objects",       "Packet processing",  "Plugin frame event",
    "unused",             "unused",
};

CServer::CServer(IClock& clock)
    : m_journalClock(clock),
      m_clock(m_journalClock),
      m_pContent(std::make_unique<CServerContent>()),
      m_pHost(std::make_unique<CServerHost>(*this)),
      m_pWorld(std::make_unique<CWorldSettings>(m_config, m_sink, *m_pHost)),
      m_pConnections(std::make_unique<CConnectionTable>()),
      m_pWeaponData(std::make_unique<CWeaponData>(m_sink)),
      m_pWorldTables(std::make_unique<CWorldTables>(m_sink))
{
    g_pServer = this;
}

WorldServices CServer::GetWorldServices()
{
    return WorldServices{m_sink, m_uTime};
}

const CServerFileList* CServer::GetStoreList() const
{
    return m_pContent->GetStoreList();
}

PlayerServices CServer::GetPlayerServices()
{
    return PlayerServices{m_sink, *m_pWorld, *m_pWeaponData, *m_pHost};
}

// Shutdown: the pools go first (their entities' destruction still sends and
// announces), the network endpoint last.
CServer::~CServer()
{
    // 1. Only a server that finished starting announces its shutdown.
    if (m_byInitialised)
        ConsoleOnly("** Shutting down server **\n");

    // 2. Pickup pool, object pool, checkpoint pool.
    m_pPickupPool.reset();
    m_pObjectPool.reset();
    m_pCheckpointPool.reset();
    m_pWorldTables->SetCheckpoints(nullptr);
    if (m_pPlayerPool) {
        SyncLinks links = m_pPlayerPool->GetSyncLinks();
        links.pObjects = nullptr;
        m_pPlayerPool->SetSyncLinks(links);
    }
    // 3. Every vehicle, every player (reason 0), then the vehicle and player
    //    pools.
    if (m_pVehiclePool)
        m_pVehiclePool->DestroyAll();
    if (m_pPlayerPool)
        m_pPlayerPool->DeleteAll();
    // Nothing may reach the vehicle pool once it is gone: the streamer's
    // vehicle kind, the players' vehicle link and the host all point at it.
    if (m_pStreamer && m_pVehicleKind)
        m_pStreamer->UnregisterKind(EntityKind::Vehicle, *m_pVehicleKind);
    if (m_pPlayerPool) {
        SyncLinks links = m_pPlayerPool->GetSyncLinks();
        links.pVehicles = nullptr;
        m_pPlayerPool->SetSyncLinks(links);
    }
    m_pVehicleKind.reset();
    m_pSyncVehicles.reset();
    m_pVehiclePool.reset();
    m_pPlayerPool.reset();
    if (m_pVehicleHost) {
        m_pVehicleHost->SetVehicles(nullptr);
        m_pVehicleHost->SetPlayers(nullptr);
        m_pVehicleHost->SetStreamer(nullptr);
    }
    m_pWorldTables->Blips().SetPlayers(nullptr);
    // 4. Streamer.
    m_pStreamer.reset();
    // 5. Radio stream table (it goes with the server object; nothing is
    //    announced).

    // 6. Network endpoint: shuts the peer down with its disconnection notices.
    m_sink.SetEndpoint(nullptr);
    m_pNetwork.reset();

    SetCustomVehicleModels(nullptr);
    CloseJournal();
    m_byInitialised = 0;
    if (g_pServer == this)
        g_pServer = nullptr;
}

bool CServer::Construct(int argc, const char* const* argv)
{
    // 1. Player classes, spawn-screen vectors, class selection on.
    m_pWorld->ResetPlayerClasses();

    // 2./5. Configuration defaults, version text included.
    m_config = ServerConfig();

    // 3. Connection slots cleared; the identification sweep starts from 0.
    m_pConnections->Clear();
    m_uLastSweep = 0;

    // 4. World defaults and the clock fields.
    m_uTime = m_clock.Milliseconds();
    m_uStartTime = m_uTime;
    m_pWorld->Reset(m_uTime);

    // 6./7. Command line, server.cfg, the build's own file, the name suffix.
    ApplyCommandLine(m_config, argc, argv);
    ReadConfigFiles(m_config);
    AppendNameSuffix(m_config);
    PrepareJournalSeeds();

    SetLogTimestamps(m_config.bLogTimestamps);

    // 8. Plugins named in the configuration. With plugins_required a plugin
    //    that did not load ends the start-up: the server would run without
    //    its game mode.
    const int failedPlugins = PluginManager().LoadPluginList(m_config.szPlugins);
    if (failedPlugins > 0 && m_config.bPluginsRequired) {
        Output("%d plugin%s failed to load and plugins_required is set, quitting.", failedPlugins,
               failedPlugins == 1 ? "" : "s");
        return false;
    }

    // 9. Key-bind table reset (nothing is broadcast: no endpoint yet).
    m_pWorldTables->KeyBinds().ResetAll(false);
    // 10. Store file list over ./store, then the custom weapons.
    // 11. Custom vehicle model table from the store list.
    m_pContent->Load("./store", [](const std::string& line) { OutputText(line.c_str()); });
    m_pModelLookup = std::make_unique<CCustomModelLookup>(m_pContent->GetModels());
    SetCustomVehicleModels(m_pModelLookup.get());

    // The endpoint takes the port as 16 bits: a larger or negative number
    // would silently put the server on some other port than configured.
    if (m_config.nPort < 0 || m_config.nPort > 65535) {
        Output("Port %d is not a UDP port number (0 to 65535).", m_config.nPort);
        Output("Unable to start server on host: %s port: %d. Port in use?", m_config.szBindHost, m_config.nPort);
        return false;
    }

    // 12. Network endpoint. The query handler answers from the socket's first
    // datagram on. It times its rate limit on the system clock: it runs on
    // RakNet's receive thread, where the server's own clock is not to be read.
    m_pQuery = std::make_unique<CQueryHandler>(SystemClock(), QueryRateSettingsFromConfig(m_config));
    m_pQuery->Publish(BuildQuerySnapshot(m_config, m_pPlayerPool.get()));
    // The handshake budget sits in front of RakNet for the same reason and on
    // the same clock.
    m_pGuard = std::make_unique<CConnectionGuard>(SystemClock(), HandshakeBudgetFromConfig(m_config));
    m_pGuard->SetServerTime(m_uTime);
    // Failed administrator logins per address; the guard refuses a locked-out
    // address's connections when the owner asks for that.
    m_pAdminLockout = std::make_unique<CAdminLockout>(AdminLockoutFromConfig(m_config));
    m_pNetwork = std::make_unique<CNetwork>();
    // Only the plugins' traffic broadcast reads the totals.
    m_pNetwork->SetCountTraffic(m_config.bPluginNetStats);
    if (m_pReplay) {
        // A replay: an endpoint that never starts, fed by the journal; what
        // the server sends goes to the replay's digest only.
        m_pNetwork->SetReplay(m_pReplay);
        m_sink.SetRecorder(m_pReplaySent);
    } else {
        m_pNetwork->SetFileListProgress(&m_pContent->GetCompletions());
        m_pNetwork->SetRawDatagramHandler(RAW_SLOT_GUARD, m_pGuard.get());
        m_pNetwork->SetRawDatagramHandler(RAW_SLOT_QUERY, m_pQuery.get());
        if (!m_pNetwork->Start(m_config.nMaxPlayers, m_config.nPort, m_config.szPassword, m_config.szBindHost)) {
            Output("Unable to start server on host: %s port: %d. Port in use?", m_config.szBindHost, m_config.nPort);
            m_pNetwork.reset();
            return false;
        }
        m_sink.SetEndpoint(m_pNetwork.get());
        m_pGuard->SetServerGuid(m_pNetwork->GetGuid());
    }

    // 13. Ban list.
    LoadBanList();
    // 14. Client message handlers.
    RegisterMessageHandlers(*m_pNetwork);
    // 15. Player, vehicle, pickup and object pools, radio stream table,
    //     checkpoint pool, in this order.
    m_pPlayerPool = std::make_unique<CPlayerPool>(GetPlayerServices());
    m_pPlayerPool->SetWorldTables(m_pWorldTables.get());
    m_pWorldTables->Blips().SetPlayers(m_pPlayerPool.get());
    m_pVehicleHost = std::make_unique<CVehicleServerHost>(m_sink, *m_pWorld);
    m_pVehicleHost->SetPlayers(m_pPlayerPool.get());
    m_pVehiclePool = std::make_unique<CVehiclePool>(*m_pVehicleHost);
    m_pVehicleHost->SetVehicles(m_pVehiclePool.get());
    m_pPlayerPool->SetJoinHandling(m_pVehicleHost.get());
    m_pVehicleHost->SetTime(m_uTime);
    m_pSyncVehicles = std::make_unique<CSyncVehicles>(*m_pVehiclePool);
    m_pPickupPool = std::make_unique<CPickupPool>(GetWorldServices());
    m_pObjectPool = std::make_unique<CObjectPool>(GetWorldServices());
    SyncLinks links;
    links.pVehicles = m_pSyncVehicles.get();
    links.pObjects = m_pObjectPool.get();
    m_pPlayerPool->SetSyncLinks(links);
    // (the radio stream table is a member: it exists from the start)
    m_pCheckpointPool = std::make_unique<CCheckpointPool>(GetWorldServices());
    m_pWorldTables->SetCheckpoints(m_pCheckpointPool.get());

    // 16. Console only: these lines never go to the log.
    ConsoleOnly("** Started Tazu 0.4 Server **\n");
    ConsoleOnly(" Port: %d\n Max players: %d\n\n", m_config.nPort, m_config.nMaxPlayers);

    // 17. Performance counters.
    for (auto& counter : m_aullPerf)
        counter = 0;
    m_uLastPerfReport = m_clock.Milliseconds();
    m_uLastNetStats = m_uLastPerfReport;

    // 18. Streamer (1000, 1000); players meet it from now on.
    m_pStreamer = std::make_unique<CStreamer>(1000, 1000, *m_pPlayerPool, m_sink);
    m_pPlayerPool->SetStreaming(m_pStreamer.get());
    m_pVehicleHost->SetStreamer(m_pStreamer.get());
    m_pVehicleKind = std::make_unique<CVehicleStreamedKind>(*m_pVehiclePool);
    m_pStreamer->RegisterKind(EntityKind::Vehicle, *m_pVehicleKind);
    m_pPickupPool->AttachStreamer(m_pStreamer.get());
    m_pObjectPool->AttachStreamer(m_pStreamer.get());
    m_pCheckpointPool->AttachStreamer(m_pStreamer.get());

    // 19. From here on the entity part of the tick runs.
    m_byInitialised = 1;
    PublishQueryState();
    // The session journal, when configured, from here on.
    OpenJournal();
    return true;
}

void CServer::PublishQueryState()
{
    if (m_pQuery)
        m_pQuery->Publish(BuildQuerySnapshot(m_config, m_pPlayerPool.get()));
}

void CServer::AddPerfCounter(int index, uint64_t microseconds)
{
    if (index >= 0 && index < PERF_COUNTER_COUNT)
        m_aullPerf[index] += microseconds;
}

float CServer::MeasureElapsedSeconds()
{
    const uint64_t now = m_clock.Microseconds();
    if (!m_bTickMeasured) {
        m_ullLastTickUs = now;
        m_bTickMeasured = true;
    }
    const float elapsed = float(double(now - m_ullLastTickUs) / 1e6);
    m_ullLastTickUs = now;
    return elapsed;
}

void CServer::RunPerformanceReport()
{
    PluginManager().OnPerformanceReport(PERF_REPORTED_COUNT, g_apszPerfCounterNames, m_aullPerf);
    for (auto& counter : m_aullPerf)
        counter = 0;
    m_uLastPerfReport = m_uTime;
}

void CServer::BroadcastNetStats()
{
    m_uLastNetStats = m_uTime;
    const CNetwork::Traffic traffic = m_pNetwork ? m_pNetwork->GetTraffic() : CNetwork::Traffic();
    char text[128];
    std::snprintf(text, sizeof(text), "bytes_in=%llu bytes_out=%llu messages_in=%llu messages_out=%llu",
                  static_cast<unsigned long long>(traffic.bytesIn), static_cast<unsigned long long>(traffic.bytesOut),
                  static_cast<unsigned long long>(traffic.messagesIn),
                  static_cast<unsigned long long>(traffic.messagesOut));
    PluginManager().OnPluginBroadcast(TAZU_NET_STATS_BROADCAST, text);
}

// SweepUnidentifiedConnections() is in server_connections.cpp.

void CServer::Tick()
{
    if (m_pJournal)
        m_pJournal->BeginPass();
    // 1. Elapsed time since the previous tick.
    const float elapsed = MeasureElapsedSeconds();
    m_fLastElapsed = elapsed;

    // 2. One clock reading for every comparison of this tick.
    m_uTime = m_clock.Milliseconds();
    if (m_pVehicleHost)
        m_pVehicleHost->SetTime(m_uTime);
    if (m_pGuard)
        m_pGuard->SetServerTime(m_uTime);

    // 3. Receive and dispatch everything queued.
    if (m_pNetwork) {
        const uint64_t start = m_clock.Microseconds();
        m_pNetwork->ProcessPackets();
        // Downloads that RakNet's read thread finished meanwhile.
        m_pContent->GetCompletions().Dispatch(*m_pNetwork);
        AddPerfCounter(PERF_PACKETS, m_clock.Microseconds() - start);
    }

    // 4. Performance report, then the counters start again from 0.
    if (HasIntervalPassed(m_uLastPerfReport, m_uTime, PERF_REPORT_INTERVAL_MS))
        RunPerformanceReport();

    // 5. Identification time-out sweep.
    if (HasIntervalPassed(m_uLastSweep, m_uTime, IDENTIFICATION_SWEEP_INTERVAL_MS)) {
        SweepUnidentifiedConnections();
        m_uLastSweep = m_uTime;
    }

    // 6. The entity part runs only on a fully constructed server.
    if (!m_byInitialised)
        return;

    // What the rest of the tick sends leaves together when it ends.
    struct CSendBatch {
        CNetwork* pNetwork;
        explicit CSendBatch(CNetwork* network) : pNetwork(network)
        {
            if (pNetwork)
                pNetwork->HoldSends();
        }
        ~CSendBatch()
        {
            if (pNetwork)
                pNetwork->ReleaseSends();
        }
    } batch(m_pNetwork.get());

    // 7. Pool updates: players (counter 2), vehicles (3), pickups (4),
    //    objects (5).
    {
        const uint64_t start = m_clock.Microseconds();
        m_pPlayerPool->Tick(m_uTime);
        AddPerfCounter(PERF_PLAYERS, m_clock.Microseconds() - start);
    }
    {
        const uint64_t start = m_clock.Microseconds();
        m_pVehiclePool->Tick();
        AddPerfCounter(PERF_VEHICLES, m_clock.Microseconds() - start);
    }
    {
        const uint64_t start = m_clock.Microseconds();
        m_pPickupPool->Tick(m_uTime);
        AddPerfCounter(PERF_PICKUPS, m_clock.Microseconds() - start);
    }
    {
        const uint64_t start = m_clock.Microseconds();
        m_pObjectPool->Tick(m_uTime);
        AddPerfCounter(PERF_OBJECTS, m_clock.Microseconds() - start);
    }
    // 8. Streamer pass (counters 0 and 1).
    {
        const uint64_t start = m_clock.Microseconds();
        m_pStreamer->TickPlayers(m_uTime);
        const uint64_t middle = m_clock.Microseconds();
        m_pStreamer->TickProximity(m_uTime);
        AddPerfCounter(PERF_STREAMING, middle - start);
        AddPerfCounter(PERF_VEHICLE_PROXIMITY, m_clock.Microseconds() - middle);
    }
    // 9. Game clock and its periodic time messages.
    m_pWorld->Tick(m_uTime);
    // 10. Pending key-bind changes.
    m_pWorldTables->KeyBinds().Flush();

    // 11. The plugins' frame callback, after the traffic totals when asked.
    // (A whole second suffices, so that ticks on the second keep to it.)
    if (m_config.bPluginNetStats && HasIntervalPassed(m_uLastNetStats, m_uTime, NET_STATS_INTERVAL_MS - 1))
        BroadcastNetStats();
    const uint64_t frameStart = m_clock.Microseconds();
    PluginManager().OnServerFrame(elapsed);
    AddPerfCounter(PERF_PLUGIN_FRAME, m_clock.Microseconds() - frameStart);
}
