#pragma once
// Vehicles as the streamer sees them: what a viewer is sent when a vehicle
// comes into or goes out of view, why a vehicle stays in view (a player in
// it is streamed in), and what a change of view means for its syncer and
// its occupants.
#include "streaming/streamed_kind.h"

class CVehiclePool;

class CVehicleStreamedKind final : public IStreamedKind {
public:
    explicit CVehicleStreamedKind(CVehiclePool& pool) : m_pool(pool) {}

    CEntity* FindStreamed(int id) override;
    void SendStreamIn(CPlayer& viewer, CEntity& entity) override;
    void SendStreamOut(CPlayer& viewer, CEntity& entity) override;
    bool IsHeldFor(CPlayer& viewer, CEntity& entity) override;
    int StreamSyncer(CEntity& entity) override;
    void OnSyncerLostView(CEntity& entity, CPlayer& player) override;
    void OnOccupantWorldChanged(CEntity& entity, CPlayer& player) override;
    void EjectOtherWorldOccupants(CEntity& entity) override;
    bool TakesProximityCheck(CEntity& entity) override;
    void OnProximity(CEntity& entity, int slot, float distance) override;

private:
    CVehiclePool& m_pool;
};
