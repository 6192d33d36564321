#pragma once
// CServer: the server object. It owns the settings, the connection-slot
// table, the entity pools and the streamer; its construction applies the
// configuration and starts the network endpoint, and Tick() is one pass of
// the main loop.
//
// Construction, tick and shutdown are fixed sequences of numbered steps (see
// server.cpp); a subsystem that joins the server adds its member here and its
// step at the marked place there, keeping the order.
#include <cstdint>
#include <memory>
#include <string>

#include "core/banlist.h"
#include "core/config.h"
#include "journal/journal_clock.h"
#include "net/message_sink.h"
#include "platform/clock.h"
#include "session/server_access.h"

class CNetwork;
class CJournal;
class IJournalRecorder;
class INetworkReplay;
class CQueryHandler;
class CConnectionGuard;
class CAdminLockout;
class CPlayerPool;
class CVehiclePool;
class CVehicleServerHost;
class IStreamedKind;
class ISyncVehicles;
class ICustomVehicleModels;
class CPickupPool;
class CObjectPool;
class CCheckpointPool;
class CStreamer;
class CServerHost;
class CConnectionTable;
class CWorldSettings;
class CWeaponData;
class CWorldTables;
class CServerContent;
class CServerFileList;
struct PlayerServices;
struct WorldServices;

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

// Reports come when more than this many milliseconds have passed.
constexpr uint32_t PERF_REPORT_INTERVAL_MS = 30000;
// How often the plugins hear the traffic totals (plugin_net_stats 1).
constexpr uint32_t NET_STATS_INTERVAL_MS = 1000;
// The connections that never identified themselves are looked at this often.
constexpr uint32_t IDENTIFICATION_SWEEP_INTERVAL_MS = 100;

class CServer final : public IServer {
public:
    explicit CServer(IClock& clock);
    ~CServer() override;  // the shutdown sequence
    CServer(const CServer&) = delete;
    CServer& operator=(const CServer&) = delete;

    // The construction steps. False means a fatal start-up error that has
    // already been reported; the process then ends with exit code 1.
    bool Construct(int argc, const char* const* argv);

    // One main-loop pass.
    void Tick();

    // ---- Session journal (server_journal.cpp).
    // The journal while one is written (the `journal` key), else null. The
    // console hands it every line it reads.
    IJournalRecorder* GetJournal();
    CJournal* GetJournalWriter() { return m_pJournal.get(); }
    // Before Construct: run without the network library, the replay giving
    // what it would have (messages, addresses, pings, ban answers). Sends
    // go to `sentRecorder` only.
    void SetReplay(INetworkReplay* replay, IJournalRecorder* sentRecorder);

    uint32_t GetTime() const override { return m_uTime; }
    // The clock's reading when construction began.
    uint32_t GetStartTime() const { return m_uStartTime; }
    IClock& GetClock() override { return m_clock; }
    ServerConfig& GetConfig() override { return m_config; }
    const ServerConfig& GetConfig() const override { return m_config; }
    CNetwork* GetNetwork() override { return m_pNetwork.get(); }
    bool IsInitialised() const override { return m_byInitialised != 0; }

    // Hands the query handler a fresh copy of what server-browser replies
    // show. Call it on the main thread after every change of the server
    // name, game mode, map, password, maximum players or the player list
    // (join, leave, rename).
    void PublishQueryState();
    CQueryHandler* GetQueryHandler() { return m_pQuery.get(); }
    // The budget of unfinished handshakes per address on the game socket;
    // the connection-opened handler tells it when a handshake is done.
    CConnectionGuard* GetConnectionGuard() override { return m_pGuard.get(); }
    // Failed administrator logins per address (null before construction
    // step 12).
    CAdminLockout* GetAdminLockout() override { return m_pAdminLockout.get(); }

    // ---- World settings, entity pools (null until construction makes them).
    CWorldSettings& GetWorld() override { return *m_pWorld; }
    const CWorldSettings& GetWorld() const { return *m_pWorld; }
    CPlayerPool* GetPlayerPool() override { return m_pPlayerPool.get(); }
    const CPlayerPool* GetPlayerPool() const { return m_pPlayerPool.get(); }
    CVehiclePool* GetVehiclePool() override { return m_pVehiclePool.get(); }
    CPickupPool* GetPickupPool() override { return m_pPickupPool.get(); }
    CObjectPool* GetObjectPool() override { return m_pObjectPool.get(); }
    CCheckpointPool* GetCheckpointPool() override { return m_pCheckpointPool.get(); }
    // The streamer: made last in construction, destroyed after the pools.
    CStreamer* GetStreamer() override { return m_pStreamer.get(); }
    // Weapon-data overrides (live as long as the server).
    CWeaponData& GetWeaponData() override { return *m_pWeaponData; }
    // The store, custom weapons and custom vehicle models (loaded by
    // construction step 10).
    CServerContent& GetContent() override { return *m_pContent; }
    // The store list (null before construction step 10).
    const CServerFileList* GetStoreList() const override;
    // Where every message to clients goes (drops them while there is no
    // endpoint).
    IMessageSink& GetSink() override { return m_sink; }
    // Coordinate blips, key binds and radio streams (live as long as the
    // server).
    CWorldTables& GetWorldTables() override { return *m_pWorldTables; }
    // What the player pool is built with (tests build their own pools with
    // it).
    PlayerServices GetPlayerServices();
    WorldServices GetWorldServices();

    // ---- Connections (server_connections.cpp). A connection slot is the
    // player slot.
    CConnectionTable& GetConnections() override { return *m_pConnections; }
    uint8_t GetConnectionState(int slot) const override;
    void SetConnectionState(int slot, uint8_t state) override;
    // ---- The operations (IServerOperations), for the console, the admin
    // messages and the plugin functions alike.
    IServerOperations& Operations() { return *this; }
    // Removes the player in the slot, if any (179 first unless silent), and
    // closes the connection (with a notice unless silent).
    void Kick(int slot, bool silent) override;
    // Bans the player's address, removes the player and closes the
    // connection; every other player on that address goes with it.
    void Ban(int slot) override;
    void Say(const char* text) override;
    bool SetServerName(const char* name) override;
    bool SetGameMode(const char* mode) override;
    bool SetServerPassword(const char* password) override;
    void SetMaxPlayers(int maxPlayers) override;
    void SetWeather(uint8_t weather) override;
    void SetTimeOfDay(uint8_t hour, uint8_t minute) override;
    void Stop() override;

    // ---- Ban list (banlist.cpp).
    void LoadBanList();
    // False (nothing banned or written) for a text that is no address.
    // Players connected from a banned address are removed as banned.
    bool AddBan(const char* address) override;
    bool RemoveBan(const char* address) override;
    size_t ReloadBanList() override;
    std::vector<std::string> ListBans() override;

    // Adds (end - start) microseconds to a counter; an index outside 0..9 is
    // ignored.
    void AddPerfCounter(int index, uint64_t microseconds);
    const uint64_t* GetPerfCounters() const { return m_aullPerf; }
    uint32_t GetLastPerfReportTime() const { return m_uLastPerfReport; }
    // The elapsed seconds the last tick measured (what OnServerFrame got).
    float GetLastElapsedSeconds() const { return m_fLastElapsed; }

private:
    void RemoveAsBanned(int slot);
    void RemovePlayersOnBannedAddresses();
    // Seconds since the previous call; the first call reports about 0.
    float MeasureElapsedSeconds();
    void RunPerformanceReport();
    // With plugin_net_stats, once every NET_STATS_INTERVAL_MS of tick time:
    // the endpoint's totals as the TAZU_NET_STATS_BROADCAST text.
    void BroadcastNetStats();
    // Drops connections that never sent their join request in time.
    void SweepUnidentifiedConnections();
    // Seeds for the plugins' random generators while journalling, set
    // before they load (server_journal.cpp).
    void PrepareJournalSeeds();
    // Opens the journal at the end of construction when configured.
    void OpenJournal();
    std::string JournalHeader() const;
    void CloseJournal();

    // Every clock reading passes it, so that a journal can record them.
    CJournalClock m_journalClock;
    IClock& m_clock;
    std::unique_ptr<CJournal> m_pJournal;
    INetworkReplay* m_pReplay = nullptr;
    IJournalRecorder* m_pReplaySent = nullptr;
    uint32_t m_uLuaSeed = 0;
    ServerConfig m_config;
    // Before the endpoint: its file-list transfer reports to the content's
    // download queue from RakNet's thread.
    std::unique_ptr<CServerContent> m_pContent;
    // Declared before the endpoint so that it outlives RakNet's receive
    // thread, which calls it.
    std::unique_ptr<CQueryHandler> m_pQuery;
    std::unique_ptr<CConnectionGuard> m_pGuard;
    std::unique_ptr<CAdminLockout> m_pAdminLockout;
    std::unique_ptr<CNetwork> m_pNetwork;

    CEndpointSink m_sink;
    std::unique_ptr<CServerHost> m_pHost;
    std::unique_ptr<CWorldSettings> m_pWorld;
    std::unique_ptr<CConnectionTable> m_pConnections;
    CBanList m_banList{NetworkBanTarget()};
    std::unique_ptr<CWeaponData> m_pWeaponData;
    std::unique_ptr<CWorldTables> m_pWorldTables;
    // Declared before the pools, so that it outlives every entity.
    std::unique_ptr<CStreamer> m_pStreamer;
    std::unique_ptr<CPlayerPool> m_pPlayerPool;
    std::unique_ptr<CVehicleServerHost> m_pVehicleHost;
    std::unique_ptr<IStreamedKind> m_pVehicleKind;
    std::unique_ptr<ISyncVehicles> m_pSyncVehicles;
    std::unique_ptr<ICustomVehicleModels> m_pModelLookup;
    std::unique_ptr<CVehiclePool> m_pVehiclePool;
    std::unique_ptr<CPickupPool> m_pPickupPool;
    std::unique_ptr<CObjectPool> m_pObjectPool;
    std::unique_ptr<CCheckpointPool> m_pCheckpointPool;

    uint8_t m_byInitialised = 0;
    uint32_t m_uTime = 0;
    uint32_t m_uStartTime = 0;
    uint64_t m_aullPerf[PERF_COUNTER_COUNT] = {};
    uint32_t m_uLastPerfReport = 0;
    uint32_t m_uLastSweep = 0;
    uint32_t m_uLastNetStats = 0;
    uint64_t m_ullLastTickUs = 0;
    bool m_bTickMeasured = false;
    float m_fLastElapsed = 0.0f;
};

// g_pServer (session/server_access.h) points at the server object while one
// exists.
