#pragma once
// CFakeKind: a stand-in for a world pool (vehicles, pickups, objects,
// checkpoints) registered with a streamer: plain CEntity objects placed in
// the streamer's grid of their kind, with the streamer's hooks recorded.
// Used by the streaming tests and the streaming benchmark.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "entities/sector_grid.h"
#include "players/player.h"
#include "streaming/streamed_kind.h"
#include "streaming/streamer.h"

class CFakeKind final : public IStreamedKind {
public:
    CFakeKind(CStreamer& streamer, EntityKind kind) : m_streamer(streamer), m_kind(kind)
    {
        const KindIdRange range = KIND_ID_RANGES[KindIndex(kind)];
        m_entities.resize(static_cast<size_t>(range.last + 1));
        streamer.RegisterKind(kind, *this);
    }
    ~CFakeKind() override
    {
        m_streamer.UnregisterKind(m_kind, *this);
        for (auto& entity : m_entities) {
            if (entity)
                LeaveGrid(*entity);
        }
    }

    // Places the entity without streaming it (as a pool that fills up
    // before anybody joins); Create also runs the entity-side update.
    CEntity& Place(int id, const Vector3& position, uint16_t world = 1)
    {
        auto& slot = m_entities[static_cast<size_t>(id)];
        if (slot)
            LeaveGrid(*slot);
        slot = std::make_unique<CEntity>(m_kind, id, static_cast<uint32_t>(id));
        slot->m_usWorld = world;
        slot->m_vecPosition = position;
        JoinGrid(*slot, m_streamer.GetGrid(m_kind));
        return *slot;
    }
    CEntity& Create(int id, const Vector3& position, uint16_t world = 1)
    {
        CEntity& entity = Place(id, position, world);
        m_streamer.UpdateEntity(m_kind, entity);
        return entity;
    }
    void Move(int id, const Vector3& position)
    {
        CEntity& entity = *m_entities[static_cast<size_t>(id)];
        SetEntityPosition(entity, position);
        m_streamer.UpdateEntity(m_kind, entity);
    }
    void Destroy(int id)
    {
        auto& slot = m_entities[static_cast<size_t>(id)];
        slot->m_bPendingDelete = true;
        m_streamer.RemoveEntity(m_kind, *slot);
        LeaveGrid(*slot);
        slot.reset();
    }
    CEntity* Get(int id) { return m_entities[static_cast<size_t>(id)].get(); }

    // ---- IStreamedKind
    CEntity* FindStreamed(int id) override
    {
        if (id < 0 || static_cast<size_t>(id) >= m_entities.size())
            return nullptr;
        CEntity* entity = m_entities[static_cast<size_t>(id)].get();
        return entity && !entity->IsPendingDelete() ? entity : nullptr;
    }
    void SendStreamIn(CPlayer& viewer, CEntity& entity) override
    {
        if (m_bRecord)
            streamedIn.emplace_back(viewer.GetId(), entity.GetId());
    }
    void SendStreamOut(CPlayer& viewer, CEntity& entity) override
    {
        if (m_bRecord)
            streamedOut.emplace_back(viewer.GetId(), entity.GetId());
    }
    int StreamOwner(CEntity& entity) override
    {
        auto it = owners.find(entity.GetId());
        return it == owners.end() ? -1 : it->second;
    }
    bool IsHeldFor(CPlayer& viewer, CEntity& entity) override
    {
        return held.count({viewer.GetId(), entity.GetId()}) != 0;
    }
    int StreamSyncer(CEntity& entity) override
    {
        auto it = syncers.find(entity.GetId());
        return it == syncers.end() ? -1 : it->second;
    }
    void OnSyncerLostView(CEntity& entity, CPlayer& player) override
    {
        if (StreamSyncer(entity) == player.GetId())
            lostSyncers.emplace_back(entity.GetId(), player.GetId());
    }
    void OnProximity(CEntity& entity, int slot, float distance) override
    {
        proximity.push_back({entity.GetId(), slot, distance});
    }

    void StopRecording() { m_bRecord = false; }
    void ClearRecords()
    {
        streamedIn.clear();
        streamedOut.clear();
        lostSyncers.clear();
        proximity.clear();
    }

    struct ProximityResult {
        int id;
        int slot;
        float distance;
    };
    // (viewer, id) pairs in order.
    std::vector<std::pair<int, int>> streamedIn, streamedOut, lostSyncers;
    std::vector<ProximityResult> proximity;
    std::map<int, int> owners;              // checkpoint id -> owning slot
    std::set<std::pair<int, int>> held;     // (viewer, vehicle) kept by an occupant
    std::map<int, int> syncers;             // vehicle id -> syncer slot

private:
    CStreamer& m_streamer;
    EntityKind m_kind;
    std::vector<std::unique_ptr<CEntity>> m_entities;
    bool m_bRecord = true;
};
