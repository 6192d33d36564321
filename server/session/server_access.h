#pragma once
// IServer: what the client message handlers and the plugin functions reach
// of the server, and nothing of how it is built: the settings and the clock
// reading of the tick, the rooms it owns (pools, streamer, tables, content),
// the connection slots and the operations. core/ implements it (CServer);
// a handler gets it in its context, a plugin function through g_pServer.
#include <cstdint>

#include "players/server_operations.h"

class CAdminLockout;
class CCheckpointPool;
class CConnectionGuard;
class CConnectionTable;
class CNetwork;
class CObjectPool;
class CPickupPool;
class CPlayerPool;
class CServerContent;
class CServerFileList;
class CStreamer;
class CVehiclePool;
class CWeaponData;
class CWorldSettings;
class CWorldTables;
class IClock;
class IMessageSink;
struct ServerConfig;

class IServer : public IServerOperations {
public:
    // The tick's clock reading, and the clock itself.
    virtual uint32_t GetTime() const = 0;
    virtual IClock& GetClock() = 0;
    virtual ServerConfig& GetConfig() = 0;
    virtual const ServerConfig& GetConfig() const = 0;
    // Set as the last step of construction; the entity part of the tick runs
    // only then.
    virtual bool IsInitialised() const = 0;

    // The endpoint (null before it is started) and the handshake budget in
    // front of it.
    virtual CNetwork* GetNetwork() = 0;
    virtual CConnectionGuard* GetConnectionGuard() = 0;
    // Failed administrator logins per address (null before the endpoint).
    virtual CAdminLockout* GetAdminLockout() = 0;
    // Where every message to clients goes.
    virtual IMessageSink& GetSink() = 0;

    // The world settings and the pools (null until construction makes them).
    virtual CWorldSettings& GetWorld() = 0;
    virtual CPlayerPool* GetPlayerPool() = 0;
    virtual CVehiclePool* GetVehiclePool() = 0;
    virtual CPickupPool* GetPickupPool() = 0;
    virtual CObjectPool* GetObjectPool() = 0;
    virtual CCheckpointPool* GetCheckpointPool() = 0;
    virtual CStreamer* GetStreamer() = 0;
    virtual CWeaponData& GetWeaponData() = 0;
    virtual CWorldTables& GetWorldTables() = 0;
    virtual CServerContent& GetContent() = 0;
    virtual const CServerFileList* GetStoreList() const = 0;

    // Connection slots (a connection slot is the player slot).
    virtual CConnectionTable& GetConnections() = 0;
    virtual uint8_t GetConnectionState(int slot) const = 0;
    virtual void SetConnectionState(int slot, uint8_t state) = 0;
};

// The process-wide server while one exists. Only the handler trampoline and
// the plugin functions use it (scripts/check-layers.sh); everything else is
// handed what it needs.
extern IServer* g_pServer;
