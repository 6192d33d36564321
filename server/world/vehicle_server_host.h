#pragma once
// IVehicleHost over the real pieces: the message sink, the world settings,
// the player pool, the streamer and the vehicle pool. core/ builds one, hands
// it the pieces as they come to exist and sets the tick's time; the
// benchmarks use it the same way without a server.
#include "players/join_handling.h"
#include "world/vehicle_host.h"

class CPlayerPool;
class CStreamer;
class CVehiclePool;
class CWorldSettings;
class IMessageSink;

class CVehicleServerHost final : public IVehicleHost, public IJoinHandling {
public:
    CVehicleServerHost(IMessageSink& sink, const CWorldSettings& world) : m_sink(sink), m_world(world) {}

    void SetTime(uint32_t now) { m_uNow = now; }
    void SetPlayers(CPlayerPool* players) { m_pPlayers = players; }
    void SetStreamer(CStreamer* streamer) { m_pStreamer = streamer; }
    void SetVehicles(CVehiclePool* vehicles) { m_pVehicles = vehicles; }

    uint32_t Now() const override { return m_uNow; }
    CPlayer* FindPlayer(int slot) const override;
    float GetVehicleRespawnHeight() const override;
    uint32_t GetServerOptionWord() const override;
    void SendToPlayer(int slot, const BitWriter& message, int reliability) override;
    void SendToAll(const BitWriter& message, int reliability) override;
    void SendToViewers(CVehicle& vehicle, const BitWriter& message, int reliability, int exceptSlot) override;
    bool IsStreamedIn(int viewer, const CVehicle& vehicle) const override;
    bool IsPlayerStreamedIn(int viewer, const CPlayer& subject) const override;
    CSectorGrid* GetGrid() override;
    void StreamUpdate(CVehicle& vehicle) override;
    void StreamRemove(CVehicle& vehicle) override;
    void ForEachPlayerNear(const Vector3& position, float halfSize, IPlayerVisitor& visitor) override;
    void StreamInFor(int viewer, CVehicle& vehicle) override;
    void SendToPlayerViewers(CPlayer& player, const BitWriter& message, int reliability) override;
    void SetPlayerPosition(CPlayer& player, const Vector3& position) override;
    void LiftOutOfVehicle(CPlayer& player, float lift) override;
    void ReportToAll(const char* text) override;
    // The model handling rules for a joining player.
    void SendHandlingRules(int playerId) override;

private:
    IMessageSink& m_sink;
    const CWorldSettings& m_world;
    uint32_t m_uNow = 0;
    CPlayerPool* m_pPlayers = nullptr;
    CStreamer* m_pStreamer = nullptr;
    CVehiclePool* m_pVehicles = nullptr;
};
