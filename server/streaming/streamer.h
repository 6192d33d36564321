#pragma once
// CStreamer: decides for every player which players, vehicles, pickups,
// objects and checkpoints are streamed in (near its player, or near the
// player it spectates, and in a world it can see), sends the stream-in and
// stream-out messages, and answers whether an entity is streamed in for a
// player. It also runs the vehicle proximity pass, the far-player list and
// the world key list.
//
// An entity streams in within a kind's first distance and out only beyond
// its second, so that one near the boundary does not flicker. One player is
// updated per server loop pass, a new cycle starting at most once per
// player cycle interval, so the cost per pass stays small.
#include <cstdint>

#include "entities/sector_grid.h"
#include "players/player_streaming.h"
#include "streaming/view_sets.h"
#include "streaming/world_keys.h"

class CPlayer;
class CPlayerPool;
class IMessageSink;
class IStreamedKind;

// Stream-in and stream-out distances per kind.
struct StreamDistances {
    float fIn;
    float fOut;
};
constexpr StreamDistances STREAM_DISTANCES[ENTITY_KIND_COUNT] = {
    {320.0f, 340.0f},  // players
    {280.0f, 300.0f},  // vehicles
    {150.0f, 170.0f},  // pickups
    {240.0f, 260.0f},  // objects
    {280.0f, 300.0f},  // checkpoints
};
// The look-ahead: this many times the average velocity.
constexpr float STREAM_LOOK_AHEAD = 40.0f;
constexpr float PROXIMITY_HALF_SIZE = 100.0f;
constexpr int PROXIMITY_NONE_SLOT = 255;

class CStreamer final : public IPlayerStreaming {
public:
    // The two intervals are the minimum times between the starts of two
    // streaming cycles and of two vehicle proximity cycles.
    CStreamer(uint32_t playerCycleInterval, uint32_t proximityCycleInterval, CPlayerPool& players, IMessageSink& sink);
    ~CStreamer() override;
    CStreamer(const CStreamer&) = delete;
    CStreamer& operator=(const CStreamer&) = delete;

    // Each non-player pool registers itself once, and unregisters when it
    // goes (at shutdown the pools go before the streamer).
    void RegisterKind(EntityKind kind, IStreamedKind& kindImpl);
    void UnregisterKind(EntityKind kind, IStreamedKind& kindImpl);

    // ---- IPlayerStreaming
    bool IsStreamedIn(int viewer, EntityKind kind, int id) const override;
    void UpdatePlayer(CPlayer& player) override;
    void RemovePlayer(CPlayer& player) override;
    void ClearPlayerView(CPlayer& player) override;
    void SendFarPlayers(CPlayer& player) override;
    void SendWorldKeys(CPlayer& joining) override;
    CSectorGrid& GetGrid(EntityKind kind) override;
    using IPlayerStreaming::ForEachViewer;

    // Entity side: created, moved or changed world; and destruction, before
    // the pool slot is freed (the entity may already be pending deletion).
    void UpdateEntity(EntityKind kind, CEntity& entity);
    void RemoveEntity(EntityKind kind, CEntity& entity);

    // Single stream-in and stream-out actions, for the subsystems that must
    // stream something at once (a vehicle being entered). StreamIn of a
    // player refuses (false) while the subject is entering or sits in a
    // vehicle the viewer does not have.
    bool StreamIn(CPlayer& viewer, EntityKind kind, CEntity& entity);
    void StreamOut(CPlayer& viewer, EntityKind kind, CEntity& entity);

    // One server loop pass: one player's update, then one vehicle's
    // proximity check (the server times the two steps apart, for their
    // performance counters).
    void Tick(uint32_t now)
    {
        TickPlayers(now);
        TickProximity(now);
    }
    void TickPlayers(uint32_t now);
    void TickProximity(uint32_t now);

    // World keys (221): Add and Remove tell every player of a change, Clear
    // sends every key as removed.
    void AddWorldKey(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    void RemoveWorldKey(uint16_t a, uint16_t b, uint16_t c, uint16_t d);
    void ClearWorldKeys();
    const CWorldKeyList& GetWorldKeys() const { return m_worldKeys; }

    // The in-range test: the viewer (spawned) is within r of the position,
    // now or 40 average velocities ahead. From a vehicle the viewer is
    // entering or occupies, the vehicle's position counts.
    bool InRange(const CPlayer& viewer, const Vector3& position, float r);
    // InRange of the viewer, or of the player it spectates.
    bool InRangeOrTarget(const CPlayer& viewer, const Vector3& position, float r);

    const CViewSets& GetViewSets() const { return m_sets; }
    CPlayerPool& Players() { return m_players; }
    IMessageSink& Sink() { return m_sink; }

protected:
    void VisitViewers(EntityKind kind, int id, ViewerVisit visit, void* context) override;

private:
    IStreamedKind* Kind(EntityKind kind) const { return m_apKinds[KindIndex(kind)]; }
    CEntity* FindEntity(EntityKind kind, int id) const;
    CPlayer* FindPlayer(int slot) const;
    CPlayer* SpectateTarget(const CPlayer& player) const;
    // Whether the viewer's world test passes for the entity of the kind.
    static bool SeesWorld(const CPlayer& viewer, EntityKind kind, const CEntity& entity);
    bool MayStreamTo(const CPlayer& viewer, EntityKind kind, CEntity& entity) const;

    void StreamInPlayer(CPlayer& viewer, CPlayer& subject);
    void StreamOutPlayer(CPlayer& viewer, CPlayer& subject);
    // Walks the player's list of the kind, dropping stale entries, and
    // streams out those for which stays(entity) is false.
    template <class TStays>
    void PruneList(CPlayer& player, EntityKind kind, TStays&& stays);
    void PruneViewers(CPlayer& subject);
    void PruneVehicles(CPlayer& player);
    // The stream-in searches of UpdatePlayer around the player, or around
    // the player it spectates (for the spectator only).
    void StreamInAround(CPlayer& player);
    void StreamInAroundTarget(CPlayer& spectator, CPlayer& target);
    // Streams out everything of the kind that the player has and for which
    // stays(entity) is false; the lists are emptied when everything goes.
    template <class TStays>
    void StreamOutAll(CPlayer& player, EntityKind kind, TStays&& stays);
    void ReassignSyncedVehicles(CPlayer& player);
    void UpdateVehicle(CEntity& vehicle);

    void CheckProximity(CEntity& vehicle);
    void TellWorldKeyChange(WorldKeyMode mode, uint64_t key);

    uint32_t m_uPlayerCycleInterval;
    uint32_t m_uProximityCycleInterval;
    uint32_t m_uPlayerCycleStart = 0;
    uint32_t m_uProximityCycleStart = 0;
    int32_t m_nNextPlayer = 0;
    int32_t m_nNextVehicle = 1;
    CPlayerPool& m_players;
    IMessageSink& m_sink;
    IStreamedKind* m_apKinds[ENTITY_KIND_COUNT] = {};
    CSectorGrid m_aGrids[ENTITY_KIND_COUNT];
    CViewSets m_sets;
    CWorldKeyList m_worldKeys;
};
