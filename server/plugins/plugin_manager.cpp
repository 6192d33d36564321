#include "plugins/plugin_manager.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "platform/output.h"
#include "platform/dynlib.h"
#include "plugins/function_table.h"
#include "entities/entity_hold.h"

CPluginManager& PluginManager()
{
    static CPluginManager* manager = new CPluginManager();
    return *manager;
}

CPluginManager::CPluginManager()
{
    FillFunctionTable(m_funcs);
    Reset();
}

void CPluginManager::Reset()
{
    m_nCount = 0;
    std::memset(m_aInfo, 0, sizeof(m_aInfo));
    std::memset(m_aCallbacks, 0, sizeof(m_aCallbacks));
    for (int i = 0; i < MAX_PLUGINS; ++i) {
        m_apExports[i] = nullptr;
        m_auExportSizes[i] = 0;
        m_apLibraries[i] = nullptr;
    }
}

// ---- Loading

int CPluginManager::LoadPluginList(const char* line)
{
    int failed = 0;
    if (!line)
        return failed;
    char name[PLUGIN_NAME_MAX_LENGTH + 1];
    size_t length = 0;
    for (const char* p = line;; ++p) {
        char c = *p;
        if (c == '\0' || c == ' ' || c == '\t') {
            if (length > 0) {
                name[length] = '\0';
                if (LoadPlugin(name))
                    Output("Loaded plugin: %s\n", name);
                else {
                    Output("Failed to load plugin: %s\n", name);
                    ++failed;
                }
                length = 0;
            }
            if (c == '\0')
                break;
        } else if (length < PLUGIN_NAME_MAX_LENGTH) {
            name[length++] = c;
        }
    }
    return failed;
}

// The loader's own words say what the number cannot (a missing file or
// dependency, a wrong architecture, a missing symbol); the log keeps them next
// to the "Failed to load plugin" line.
void CPluginManager::ReportLoaderReason()
{
    if (*DynLibErrorText())
        Output("Plugin error >> %s", DynLibErrorText());
}

int32_t CPluginManager::LoadPlugin(const char* requestedName)
{
    char name[PLUGIN_NAME_MAX_LENGTH + 1];
    std::snprintf(name, sizeof(name), "%s", requestedName ? requestedName : "");
    // "welcome.so" names the same file as "welcome", not "welcome.so.so".
    const size_t nameLength = std::strlen(name);
    if (nameLength > 3 && std::strcmp(name + nameLength - 3, ".so") == 0)
        name[nameLength - 3] = '\0';
    char path[sizeof(name) + 16];
    std::snprintf(path, sizeof(path), "plugins/%s.so", name);

    // Refused before the library is even opened, so no plugin code runs and
    // nothing registered is touched.
    if (m_nCount >= MAX_PLUGINS) {
        StdoutOnly("Plugin error >> '%s' not loaded: no room for more than %d plugins.\n", path, MAX_PLUGINS);
        return 0;
    }

    int errorNumber = 0;
    void* library = DynLibOpen(path, &errorNumber);
    if (!library) {
        StdoutOnly("Plugin error >> LoadLibrary() '%s' failed: Code %d\n", path, errorNumber);
        ReportLoaderReason();
        return 0;
    }
    auto entry = reinterpret_cast<TazuPluginInitFn>(DynLibSymbol(library, TAZU_PLUGIN_ENTRY_NAME, &errorNumber));
    if (!entry) {
        StdoutOnly("Plugin error >> GetProcAddress() '%s' failed: Code %d\n", path, errorNumber);
        ReportLoaderReason();
        DynLibClose(library);
        return 0;
    }

    // Counted before the entry point runs: the plugin finds itself in the
    // registry and may set its exports from there.
    int id = RegisterPlugin(name, library);
    SetPluginEntryPointRunning(true);
    uint32_t accepted = entry(&m_funcs, &m_aCallbacks[id], &m_aInfo[id]);
    SetPluginEntryPointRunning(false);
    if (accepted == 0) {
        --m_nCount;
        StdoutOnly("Plugin error >> TazuPluginInit in '%s' returned 0.\n", path);
        return 0;
    }
    const PluginInfo& info = m_aInfo[id];
    if (info.apiMajorVersion != TAZU_PLUGIN_API_MAJOR || info.apiMinorVersion != TAZU_PLUGIN_API_MINOR) {
        StdoutOnly("Plugin error >> '%s' plugin is for incompatible API version %d.%d (current is %d.%d).\n", path,
                   info.apiMajorVersion, info.apiMinorVersion, TAZU_PLUGIN_API_MAJOR, TAZU_PLUGIN_API_MINOR);
        --m_nCount;
        return 0;
    }
    return static_cast<int32_t>(accepted);
}

int CPluginManager::RegisterPlugin(const char* name, void* libraryHandle)
{
    if (m_nCount >= MAX_PLUGINS)
        return -1;
    int id = m_nCount;
    PluginInfo& info = m_aInfo[id];
    std::memset(&info, 0, sizeof(info));
    info.structSize = sizeof(PluginInfo);
    info.pluginId = static_cast<uint32_t>(id);
    std::snprintf(info.name, sizeof(info.name), "%s", name ? name : "");
    std::memset(&m_aCallbacks[id], 0, sizeof(m_aCallbacks[id]));
    m_aCallbacks[id].structSize = sizeof(PluginCallbacks);
    m_apExports[id] = nullptr;
    m_auExportSizes[id] = 0;
    m_apLibraries[id] = libraryHandle;
    ++m_nCount;
    return id;
}

bool CPluginManager::SetExports(int id, const void* exports, size_t size)
{
    if (!IsValidId(id))
        return false;
    m_apExports[id] = exports;
    m_auExportSizes[id] = size;
    return true;
}

const void* CPluginManager::GetExports(int id, size_t* size) const
{
    bool valid = IsValidId(id);
    if (size)
        *size = valid ? m_auExportSizes[id] : 0;
    return valid ? m_apExports[id] : nullptr;
}

// ---- What the main thread is inside, for the stall watchdog

namespace {
std::atomic<int> g_nActivePlugin{-1};
std::atomic<const char*> g_pszActiveCallback{nullptr};
}  // namespace

PluginActivity CPluginManager::GetActivity()
{
    PluginActivity activity;
    activity.pluginId = g_nActivePlugin.load(std::memory_order_relaxed);
    activity.callback = g_pszActiveCallback.load(std::memory_order_relaxed);
    return activity;
}

// Marks one plugin call; nested calls (a plugin function that raises a
// callback) put the outer one back when they end.
CPluginManager::CActivity::CActivity(int pluginId, const char* callback)
    : m_nPreviousPlugin(g_nActivePlugin.load(std::memory_order_relaxed)),
      m_pszPreviousCallback(g_pszActiveCallback.load(std::memory_order_relaxed))
{
    g_nActivePlugin.store(pluginId, std::memory_order_relaxed);
    g_pszActiveCallback.store(callback, std::memory_order_relaxed);
}

void CPluginManager::CActivity::End()
{
    if (m_bEnded)
        return;
    m_bEnded = true;
    g_nActivePlugin.store(m_nPreviousPlugin, std::memory_order_relaxed);
    g_pszActiveCallback.store(m_pszPreviousCallback, std::memory_order_relaxed);
}

bool CPluginManager::ListensToBroadcasts() const
{
    for (int i = 0; i < m_nCount; ++i) {
        if (m_aCallbacks[i].OnPluginBroadcast)
            return true;
    }
    return false;
}

// ---- Dispatch
//
// Every helper reads the callback pointer afresh for each plugin and each
// event: plugins may replace their own pointers at any time. The count is
// read afresh too, though it only changes during start-up.

namespace {
// Calls one callback; a yes/no callback's answer becomes a bool, the others
// count as yes.
template <typename Fn, typename... Args>
bool Invoke(Fn fn, Args... args)
{
    if constexpr (std::is_void_v<decltype(fn(args...))>) {
        fn(args...);
        return true;
    } else {
        return fn(args...) != 0;
    }
}
}  // namespace

// No entity involved: every plugin is called; the result is the and of all
// answers.
template <typename Fn, typename... Args>
bool CPluginManager::RaiseOnAll(const char* callback, Fn PluginCallbacks::*slot, Args... args)
{
    bool result = true;
    for (int i = 0; i < m_nCount; ++i) {
        Fn fn = m_aCallbacks[i].*slot;
        if (!fn)
            continue;
        CActivity activity(i, callback);
        if (!Invoke(fn, args...))
            result = false;
    }
    return result;
}

// The subject (and the second entity, if any) is locked around each call.
// Once a plugin has deleted either of them, later plugins are not told; the
// result is the and of the answers given so far.
//
// An entity that was already pending deletion when the event was raised (an
// exit from a vehicle while the player is being destroyed) does not end the
// dispatch by being pending: otherwise only the first plugin would hear of
// the event. Only a deletion requested during the dispatch does.
template <typename Fn, typename... Args>
bool CPluginManager::RaiseGuarded(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* subject,
                                 IRefCounter* second, Args... args)
{
    const bool subjectWasPending = subject && subject->IsPendingDelete();
    const bool secondWasPending = second && second->IsPendingDelete();
    bool result = true;
    for (int i = 0; i < m_nCount; ++i) {
        Fn fn = m_aCallbacks[i].*slot;
        if (!fn)
            continue;
        CEntityHold subjectHold(subject);
        CEntityHold secondHold(second);
        CActivity activity(i, callback);
        if (!Invoke(fn, args...))
            result = false;
        activity.End();
        // Release both before looking at either: a destroyed entity must not
        // be touched again, the other must not stay held.
        const bool subjectGone = subjectHold.Release();
        const bool secondGone = secondHold.Release();
        if (subjectGone || secondGone)
            break;
        if ((subject && !subjectWasPending && subject->IsPendingDelete()) ||
            (second && !secondWasPending && second->IsPendingDelete()))
            break;
    }
    return result;
}

// The entity is held for the whole dispatch and every plugin is called,
// whatever happens to it; the last unlock may complete its deletion.
template <typename Fn, typename... Args>
bool CPluginManager::RaiseHeld(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* held, Args... args)
{
    CEntityHold hold(held);
    return RaiseOnAll(callback, slot, args...);
}

// The subject is guarded per call as in RaiseGuarded; a second entity is held
// for the whole dispatch and its deletion does not end it.
template <typename Fn, typename... Args>
bool CPluginManager::RaiseGuardedHolding(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* subject,
                                         IRefCounter* held, Args... args)
{
    CEntityHold hold(held);
    return RaiseGuarded(callback, slot, subject, nullptr, args...);
}

// Locked and unlocked around each call, every plugin called: for an entity
// that is already on its way out.
template <typename Fn, typename... Args>
void CPluginManager::RaiseLockedEachCall(const char* callback, Fn PluginCallbacks::*slot, IRefCounter* entity,
                                         Args... args)
{
    for (int i = 0; i < m_nCount; ++i) {
        Fn fn = m_aCallbacks[i].*slot;
        if (!fn)
            continue;
        CEntityHold hold(entity);
        {
            CActivity activity(i, callback);
            Invoke(fn, args...);
        }
        // Normally the entity is inside its destructor and cannot go twice;
        // should a caller raise this for a live one that a plugin deletes,
        // the rest still hear of it, without the entity.
        if (hold.Release())
            entity = nullptr;
    }
}

// ---- The 44 dispatchers, in slot order.

// A callback's name (what the stall watchdog reports) and its slot.
#define SLOT(name) #name, &PluginCallbacks::name

bool CPluginManager::OnServerInitialise()
{
    // Unlike the other yes/no events, the first refusal ends the dispatch.
    for (int i = 0; i < m_nCount; ++i) {
        auto fn = m_aCallbacks[i].OnServerInitialise;
        if (!fn)
            continue;
        CActivity activity(i, "OnServerInitialise");
        if (fn() == 0) {
            Output("Plugin error >> '%.31s' refused to initialise (OnServerInitialise returned 0).", m_aInfo[i].name);
            return false;
        }
    }
    return true;
}

void CPluginManager::OnServerShutdown()
{
    RaiseOnAll(SLOT(OnServerShutdown));
}

void CPluginManager::OnServerFrame(float elapsedSeconds)
{
    RaiseOnAll(SLOT(OnServerFrame), elapsedSeconds);
}

void CPluginManager::OnPluginBroadcast(uint32_t identifier, const char* text)
{
    RaiseOnAll(SLOT(OnPluginBroadcast), identifier, text);
}

bool CPluginManager::OnConnectionRequest(char* name, size_t nameBufferSize, const char* password,
                                         const char* address)
{
    return RaiseOnAll(SLOT(OnConnectionRequest), name, nameBufferSize, password, address);
}

void CPluginManager::OnClientData(IRefCounter* player, int32_t playerId, const uint8_t* data, size_t length)
{
    RaiseHeld(SLOT(OnClientData), player, playerId, data, length);
}

void CPluginManager::OnPlayerConnect(IRefCounter* player, int32_t playerId)
{
    RaiseGuarded(SLOT(OnPlayerConnect), player, nullptr, playerId);
}

void CPluginManager::OnPlayerDisconnect(IRefCounter* player, int32_t playerId, int32_t reason)
{
    RaiseLockedEachCall(SLOT(OnPlayerDisconnect), player, playerId, reason);
}

bool CPluginManager::OnPlayerRequestClass(IRefCounter* player, int32_t playerId, int32_t classIndex)
{
    return RaiseGuarded(SLOT(OnPlayerRequestClass), player, nullptr, playerId, classIndex);
}

bool CPluginManager::OnPlayerRequestSpawn(IRefCounter* player, int32_t playerId)
{
    return RaiseGuarded(SLOT(OnPlayerRequestSpawn), player, nullptr, playerId);
}

void CPluginManager::OnPlayerSpawn(IRefCounter* player, int32_t playerId)
{
    RaiseGuarded(SLOT(OnPlayerSpawn), player, nullptr, playerId);
}

void CPluginManager::OnPlayerDeath(IRefCounter* player, int32_t playerId, IRefCounter* killer, int32_t killerId,
                                   int32_t reason, int32_t bodyPart)
{
    RaiseGuardedHolding(SLOT(OnPlayerDeath), player, killer, playerId, killerId, reason, bodyPart);
}

void CPluginManager::OnPlayerUpdate(IRefCounter* player, int32_t playerId, int32_t updateType)
{
    RaiseGuarded(SLOT(OnPlayerUpdate), player, nullptr, playerId, updateType);
}

bool CPluginManager::OnPlayerRequestEnterVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle,
                                                 int32_t vehicleId, int32_t slotIndex)
{
    return RaiseGuarded(SLOT(OnPlayerRequestEnterVehicle), player, vehicle, playerId, vehicleId,
                        slotIndex);
}

void CPluginManager::OnPlayerEnterVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle,
                                          int32_t vehicleId, int32_t slotIndex)
{
    RaiseGuarded(SLOT(OnPlayerEnterVehicle), player, vehicle, playerId, vehicleId, slotIndex);
}

void CPluginManager::OnPlayerExitVehicle(IRefCounter* player, int32_t playerId, IRefCounter* vehicle,
                                         int32_t vehicleId)
{
    RaiseGuarded(SLOT(OnPlayerExitVehicle), player, vehicle, playerId, vehicleId);
}

void CPluginManager::OnPlayerNameChange(IRefCounter* player, int32_t playerId, const char* oldName,
                                        const char* newName)
{
    RaiseHeld(SLOT(OnPlayerNameChange), player, playerId, oldName, newName);
}

void CPluginManager::OnPlayerStateChange(IRefCounter* player, int32_t playerId, int32_t oldState, int32_t newState)
{
    RaiseGuarded(SLOT(OnPlayerStateChange), player, nullptr, playerId, oldState, newState);
}

void CPluginManager::OnPlayerActionChange(IRefCounter* player, int32_t playerId, int32_t oldAction,
                                          int32_t newAction)
{
    RaiseGuarded(SLOT(OnPlayerActionChange), player, nullptr, playerId, oldAction, newAction);
}

void CPluginManager::OnPlayerBurningChange(IRefCounter* player, int32_t playerId, bool isBurning)
{
    RaiseGuarded(SLOT(OnPlayerBurningChange), player, nullptr, playerId, uint8_t(isBurning ? 1 : 0));
}

void CPluginManager::OnPlayerCrouchChange(IRefCounter* player, int32_t playerId, bool isCrouching)
{
    RaiseGuarded(SLOT(OnPlayerCrouchChange), player, nullptr, playerId, uint8_t(isCrouching ? 1 : 0));
}

void CPluginManager::OnPlayerKeysChange(IRefCounter* player, int32_t playerId, uint32_t oldKeys, uint32_t newKeys)
{
    RaiseGuarded(SLOT(OnPlayerKeysChange), player, nullptr, playerId, oldKeys, newKeys);
}

void CPluginManager::OnPlayerBeginTyping(IRefCounter* player, int32_t playerId)
{
    RaiseGuarded(SLOT(OnPlayerBeginTyping), player, nullptr, playerId);
}

void CPluginManager::OnPlayerEndTyping(IRefCounter* player, int32_t playerId)
{
    RaiseGuarded(SLOT(OnPlayerEndTyping), player, nullptr, playerId);
}

void CPluginManager::OnPlayerAwayChange(IRefCounter* player, int32_t playerId, bool isAway)
{
    RaiseGuarded(SLOT(OnPlayerAwayChange), player, nullptr, playerId, uint8_t(isAway ? 1 : 0));
}

bool CPluginManager::OnPlayerChat(IRefCounter* player, int32_t playerId, const char* message)
{
    return RaiseGuarded(SLOT(OnPlayerChat), player, nullptr, playerId, message);
}

bool CPluginManager::OnPlayerCommand(IRefCounter* player, int32_t playerId, const char* command)
{
    return RaiseGuarded(SLOT(OnPlayerCommand), player, nullptr, playerId, command);
}

bool CPluginManager::OnPlayerPrivateMessage(IRefCounter* player, int32_t playerId, int32_t targetPlayerId,
                                            const char* message)
{
    return RaiseGuarded(SLOT(OnPlayerPrivateMessage), player, nullptr, playerId, targetPlayerId,
                        message);
}

void CPluginManager::OnPlayerKeyBindDown(IRefCounter* player, int32_t playerId, int32_t bindId)
{
    RaiseGuarded(SLOT(OnPlayerKeyBindDown), player, nullptr, playerId, bindId);
}

void CPluginManager::OnPlayerKeyBindUp(IRefCounter* player, int32_t playerId, int32_t bindId)
{
    RaiseGuarded(SLOT(OnPlayerKeyBindUp), player, nullptr, playerId, bindId);
}

void CPluginManager::OnPlayerSpectate(IRefCounter* player, int32_t playerId, IRefCounter* target,
                                      int32_t targetPlayerId)
{
    RaiseGuardedHolding(SLOT(OnPlayerSpectate), player, target, playerId, targetPlayerId);
}

void CPluginManager::OnPlayerClientText(IRefCounter* player, int32_t playerId, const char* text)
{
    RaiseHeld(SLOT(OnPlayerClientText), player, playerId, text);
}

void CPluginManager::OnVehicleUpdate(IRefCounter* vehicle, int32_t vehicleId, int32_t updateType)
{
    RaiseGuarded(SLOT(OnVehicleUpdate), vehicle, nullptr, vehicleId, updateType);
}

void CPluginManager::OnVehicleExplode(IRefCounter* vehicle, int32_t vehicleId)
{
    RaiseGuarded(SLOT(OnVehicleExplode), vehicle, nullptr, vehicleId);
}

void CPluginManager::OnVehicleRespawn(IRefCounter* vehicle, int32_t vehicleId)
{
    RaiseGuarded(SLOT(OnVehicleRespawn), vehicle, nullptr, vehicleId);
}

void CPluginManager::OnObjectShot(IRefCounter* object, int32_t objectId, IRefCounter* player, int32_t playerId,
                                  int32_t weaponId)
{
    RaiseGuardedHolding(SLOT(OnObjectShot), object, player, objectId, playerId, weaponId);
}

void CPluginManager::OnObjectTouched(IRefCounter* object, int32_t objectId, IRefCounter* player, int32_t playerId)
{
    RaiseGuardedHolding(SLOT(OnObjectTouched), object, player, objectId, playerId);
}

bool CPluginManager::OnPickupPickAttempt(IRefCounter* pickup, int32_t pickupId, IRefCounter* player,
                                         int32_t playerId)
{
    return RaiseGuarded(SLOT(OnPickupPickAttempt), pickup, player, pickupId, playerId);
}

void CPluginManager::OnPickupPicked(IRefCounter* pickup, int32_t pickupId, IRefCounter* player, int32_t playerId)
{
    RaiseGuarded(SLOT(OnPickupPicked), pickup, player, pickupId, playerId);
}

void CPluginManager::OnPickupRespawn(IRefCounter* pickup, int32_t pickupId)
{
    RaiseGuarded(SLOT(OnPickupRespawn), pickup, nullptr, pickupId);
}

void CPluginManager::OnCheckpointEntered(IRefCounter* checkpoint, int32_t checkpointId, IRefCounter* player,
                                         int32_t playerId)
{
    RaiseGuardedHolding(SLOT(OnCheckpointEntered), checkpoint, player, checkpointId, playerId);
}

void CPluginManager::OnCheckpointExited(IRefCounter* checkpoint, int32_t checkpointId, IRefCounter* player,
                                        int32_t playerId)
{
    RaiseGuardedHolding(SLOT(OnCheckpointExited), checkpoint, player, checkpointId, playerId);
}

void CPluginManager::OnEntityCreatedOrDeleted(int32_t entityKind, int32_t entityId, bool isDeleted)
{
    RaiseOnAll(SLOT(OnEntityCreatedOrDeleted), entityKind, entityId, uint8_t(isDeleted ? 1 : 0));
}

void CPluginManager::OnEntityCreated(IRefCounter* entity, int32_t entityKind, int32_t entityId)
{
    RaiseGuarded(SLOT(OnEntityCreatedOrDeleted), entity, nullptr, entityKind, entityId, uint8_t(0));
}

void CPluginManager::OnPerformanceReport(size_t entryCount, const char* const* descriptions,
                                         const uint64_t* microseconds)
{
    // The interface predates const-correct pointer tables; plugins only read.
    RaiseOnAll(SLOT(OnPerformanceReport), entryCount, const_cast<const char**>(descriptions),
               microseconds);
}

#undef SLOT
