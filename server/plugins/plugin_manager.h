#pragma once
// CPluginManager: the registry of loaded plugins and the dispatchers that
// raise the callbacks on every plugin in load order. One exists for the
// whole process, created before the log file is opened.
//
// Dispatchers that name entities take the entity (its IRefCounter base, so
// this file needs none of the entity classes) and its id. The entity keeps
// itself alive across each plugin call; a plugin may delete it, and then the
// dispatch stops telling later plugins about it. When a dispatcher returns,
// an entity passed in may already be destroyed: a caller that goes on
// working with it either holds its own Lock() around the call or looks the
// id up again in its pool. A null entity pointer is allowed and means
// "nothing to protect" (the id is still passed on unchanged).
#include <cstddef>
#include <cstdint>

#include "tazu_plugin.h"

class IRefCounter;

constexpr int MAX_PLUGINS = 50;
// Names on the plugins line keep at most this many characters.
constexpr size_t PLUGIN_NAME_MAX_LENGTH = sizeof(PluginInfo::name) - 1;

// Which plugin callback the main thread is inside (read by the stall
// watchdog on its own thread): no plugin is -1 and a null callback.
struct PluginActivity {
    int pluginId = -1;
    const char* callback = nullptr;
};

// The process-wide plugin manager (created on first use, never destroyed).
class CPluginManager;
CPluginManager& PluginManager();

class CPluginManager {
public:
    // Fills the function table; no plugin is registered yet.
    CPluginManager();
    CPluginManager(const CPluginManager&) = delete;
    CPluginManager& operator=(const CPluginManager&) = delete;

    // ---- Life-cycle dispatchers called by the process and the main loop.
    bool OnServerInitialise();  // false as soon as one plugin refuses
    void OnServerShutdown();
    void OnServerFrame(float elapsedSeconds);
    void OnPerformanceReport(size_t entryCount, const char* const* descriptions, const uint64_t* microseconds);

    // ---- Dispatchers of the other callbacks, in slot order. The ones that
    // return bool are yes/no events: true only if no plugin answered 0.
    void OnPluginBroadcast(uint32_t identifier, const char* text);
    // name is a writable buffer of nameBufferSize bytes (24 during the
    // join); plugins may rewrite it.
    bool OnConnectionRequest(char* name, size_t nameBufferSize, const char* password, const char* address);
    void OnClientData(IRefCounter* player, int32_t playerId, const uint8_t* data, size_t length);
    void OnPlayerConnect(IRefCounter* player, int32_t playerId);
    void OnPlayerDisconnect(IRefCounter* player, int32_t playerId, int32_t reason);
    bool OnPlayerRequestClass(IRefCounter* player, int32_t playerId, int32_t classIndex);
    bool OnPlayerRequestSpawn(IRefCounter* player, int32_t playerId);
    void OnPlayerSpawn(IRefCounter* player, int32_t playerId);
    // killer is null and killerId -1 when there is no killing player.
    void OnPlayerDeath(IRefCounter* player, int32_t playerId, IRefCounter* killer, int32_t killerId, int32_t reason,
                       int32_t bodyPart);
    void OnPlayerUpdate(IRefCounter* player, int32_t playerId, int32_t updateType);
    bool OnPlayerRequestEnterVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle, int32_t vehicleId,
                                     int32_t slotIndex);
    void OnPlayerEnterVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle, int32_t vehicleId,
                              int32_t slotIndex);
    void OnPlayerExitVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle, int32_t vehicleId);
    void OnPlayerNameChange(IRefCounter* player, int32_t playerId, const char* oldName, const char* newName);
    void OnPlayerStateChange(IRefCounter* player, int32_t playerId, int32_t oldState, int32_t newState);
    void OnPlayerActionChange(IRefCounter* player, int32_t playerId, int32_t oldAction, int32_t newAction);
    void OnPlayerBurningChange(IRefCounter* player, int32_t playerId, bool isBurning);
    void OnPlayerCrouchChange(IRefCounter* player, int32_t playerId, bool isCrouching);
    void OnPlayerKeysChange(IRefCounter* player, int32_t playerId, uint32_t oldKeys, uint32_t newKeys);
    void OnPlayerBeginTyping(IRefCounter* player, int32_t playerId);
    void OnPlayerEndTyping(IRefCounter* player, int32_t playerId);
    void OnPlayerAwayChange(IRefCounter* player, int32_t playerId, bool isAway);
    bool OnPlayerChat(IRefCounter* player, int32_t playerId, const char* message);
    bool OnPlayerCommand(IRefCounter* player, int32_t playerId, const char* command);
    bool OnPlayerPrivateMessage(IRefCounter* player, int32_t playerId, int32_t targetPlayerId, const char* message);
    void OnPlayerKeyBindDown(IRefCounter* player, int32_t playerId, int32_t bindId);
    void OnPlayerKeyBindUp(IRefCounter* player, int32_t playerId, int32_t bindId);
    // target is null and targetPlayerId -1 when the player spectates nobody.
    void OnPlayerSpectate(IRefCounter* player, int32_t playerId, IRefCounter* target, int32_t targetPlayerId);
    void OnPlayerClientText(IRefCounter* player, int32_t playerId, const char* text);
    void OnVehicleUpdate(IRefCounter* vehicle, int32_t vehicleId, int32_t updateType);
    void OnVehicleExplode(IRefCounter* vehicle, int32_t vehicleId);
    void OnVehicleRespawn(IRefCounter* vehicle, int32_t vehicleId);
    void OnObjectShot(IRefCounter* object, int32_t objectId, IRefCounter* player, int32_t playerId, int32_t weaponId);
    void OnObjectTouched(IRefCounter* object, int32_t objectId, IRefCounter* player, int32_t playerId);
    bool OnPickupPickAttempt(IRefCounter* pickup, int32_t pickupId, IRefCounter* player, int32_t playerId);
    void OnPickupPicked(IRefCounter* pickup, int32_t pickupId, IRefCounter* player, int32_t playerId);
    void OnPickupRespawn(IRefCounter* pickup, int32_t pickupId);
    void OnCheckpointEntered(IRefCounter* checkpoint, int32_t checkpointId, IRefCounter* player, int32_t playerId);
    void OnCheckpointExited(IRefCounter* checkpoint, int32_t checkpointId, IRefCounter* player, int32_t playerId);
    // entityKind: 1 vehicle, 2 object, 3 pickup, 4 radio stream, 7 blip,
    // 8 checkpoint.
    void OnEntityCreatedOrDeleted(int32_t entityKind, int32_t entityId, bool isDeleted);
    // The same callback for the creation of a pooled entity (held by its
    // pool meanwhile): once a plugin has deleted it, later plugins are not
    // told it was created; they hear of its deletion only.
    void OnEntityCreated(IRefCounter* entity, int32_t entityKind, int32_t entityId);

    // ---- Loading and the registry.

    // Loads every plugin named on a configuration "plugins" line (names end
    // at a space, a tab or the end; each is cut to 31 characters), in order,
    // reporting "Loaded plugin: NAME" or "Failed to load plugin: NAME".
    // Returns how many failed to load.
    int LoadPluginList(const char* line);
    // Loads plugins/NAME.so (NAME cut to 31 characters) and registers it
    // under the next id. Nonzero on success, 0 on failure (reported on
    // standard output with the reason). The library stays loaded once its
    // entry point has run, even when the plugin is then rejected.
    int32_t LoadPlugin(const char* name);

    // Registers a plugin under the next id, as the loader does just before
    // it calls the entry point: a zeroed info record with structSize, id and
    // name, a zeroed callback record with structSize, no exports. The id, or
    // -1 when all 50 places are taken. Also how tests add plugins without a
    // library.
    int RegisterPlugin(const char* name, void* libraryHandle);

    int GetCount() const { return m_nCount; }
    bool IsValidId(int id) const { return id >= 0 && id < m_nCount; }
    PluginInfo* GetInfo(int id) { return IsValidId(id) ? &m_aInfo[id] : nullptr; }
    PluginCallbacks* GetCallbacks(int id) { return IsValidId(id) ? &m_aCallbacks[id] : nullptr; }
    bool SetExports(int id, const void* exports, size_t size);
    // The plugin's exports, or null (size 0) for an invalid id; size may be
    // null.
    const void* GetExports(int id, size_t* size) const;
    // The one table every plugin receives.
    PluginFuncs* GetFunctions() { return &m_funcs; }

    // Whether any plugin has set OnPluginBroadcast.
    bool ListensToBroadcasts() const;
    // The callback being run (safe to call from any thread). The name stays
    // valid; the plugin id may be read with GetInfo on the main thread only.
    static PluginActivity GetActivity();

    // Tests only: forgets every plugin without unloading any library, so an
    // in-process server can load a fresh set.
    void Reset();

private:
    class CActivity {
    public:
        CActivity(int pluginId, const char* callback);
        ~CActivity() { End(); }
        CActivity(const CActivity&) = delete;
        CActivity& operator=(const CActivity&) = delete;
        void End();

    private:
        int m_nPreviousPlugin;
        const char* m_pszPreviousCallback;
        bool m_bEnded = false;
    };

    static void ReportLoaderReason();
    // Dispatch helpers: one per way of protecting the entities named.
    template <typename Fn, typename... Args>
    bool RaiseOnAll(const char* callback, Fn PluginCallbacks::*slot, Args... args);
    template <typename Fn, typename... Args>
    bool RaiseGuarded(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* subject, IRefCounter* second,
                      Args... args);
    template <typename Fn, typename... Args>
    bool RaiseHeld(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* held, Args... args);
    template <typename Fn, typename... Args>
    bool RaiseGuardedHolding(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* subject, IRefCounter* held,
                             Args... args);
    template <typename Fn, typename... Args>
    void RaiseLockedEachCall(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* entity, Args... args);

    // Index i of every array belongs to plugin id i.
    int32_t m_nCount = 0;
    PluginFuncs m_funcs;
    PluginInfo m_aInfo[MAX_PLUGINS];
    PluginCallbacks m_aCallbacks[MAX_PLUGINS];
    const void* m_apExports[MAX_PLUGINS];
    size_t m_auExportSizes[MAX_PLUGINS];
    void* m_apLibraries[MAX_PLUGINS];
};
