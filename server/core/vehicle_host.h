/*
 * Declares the adapter through which vehicle code reaches the server without depending on CServer
 * itself; it keeps no state besides a reference to that server.
 */
#pragma once
// The running server's side of IVehicleHost: the tick's time, the player
// pool, the world settings, the network endpoint and the streamer.
#include "world/vehicle_host.h"

class CServer;

class CServerVehicleHost final : public IVehicleHost {
public:
    explicit CServerVehicleHost(CServer& server) : m_server(server) {}

    uint32_t Now() const override;
    CPlayer* FindPlayer(int slot) const override;
    float GetVehicleRespawnHeight() const override;
    uint32_t GetServerOptionWord() const override;
    void SendToPlayer(int slot, const BitWriter& message, int reliability) override;
    void SendToAll(const BitWriter& message, int reliability) override;
    // This call, like the stream updates and the visits to nearby players, has an empty body so
    // far. A caller must not count on a message having reached anyone or on the visitor having
    // run.
    void SendToViewers(CVehicle& vehicle, const BitWriter& message, int reliability, int exceptSlot) override;
    bool IsStreamedIn(int viewer, const CVehicle& vehicle) const override;
    void StreamUpdate(CVehicle& vehicle) override;
    void StreamRemove(CVehicle& vehicle) override;
    void ForEachPlayerNear(const Vector3& position, float halfSize, IPlayerVisitor& visitor) override;
    void StreamInFor(int viewer, CVehicle& vehicle) override;
    void SendToPlayerViewers(CPlayer& player, const BitWriter& message, int reliability) override;
    void SetPlayerPosition(CPlayer& player, const Vector3& position) override;
    void LiftOutOfVehicle(CPlayer& player, float lift) override;
    void ReportToAll(const char* text) override;

private:
    // Not owned: the server must outlive this host, since the calls that do any work go through
    // it.
    CServer& m_server;
};
