#pragma once
// IPlayerStreaming: what players (and the code in this room that acts on
// them) need of the streamer, which lives in a higher room. The streamer
// implements it; the server hands it to the player pool
// (CPlayerPool::SetStreaming). Without one, a player is simply never
// streamed: callers skip their streaming step.
#include <cstdint>
#include <type_traits>

#include "entities/entity.h"

class CPlayer;
class CSectorGrid;

// The player tick sends the far-player list when more than this has passed.
constexpr uint32_t FAR_LIST_INTERVAL_MS = 1500;

class IPlayerStreaming {
public:
    virtual ~IPlayerStreaming() = default;

    // Whether the entity of that kind is streamed in for the viewer slot;
    // false for a bad slot or an id outside the kind's range.
    virtual bool IsStreamedIn(int viewer, EntityKind kind, int id) const = 0;
    // The full update of one player: after the server moves it, changes its
    // world, secondary world or spectate target, and at spawn.
    virtual void UpdatePlayer(CPlayer& player) = 0;
    // Player destruction: everything it sees and everybody who sees it.
    virtual void RemovePlayer(CPlayer& player) = 0;
    // After death or forced class selection.
    virtual void ClearPlayerView(CPlayer& player) = 0;
    // The far-player list (198); the player tick calls it every 1500 ms.
    virtual void SendFarPlayers(CPlayer& player) = 0;
    // The world key list for a joining player.
    virtual void SendWorldKeys(CPlayer& joining) = 0;
    // The grid of a kind (players take theirs at construction).
    virtual CSectorGrid& GetGrid(EntityKind kind) = 0;

    // Calls action(CPlayer& viewer) for every player that has the entity
    // streamed in: for a player, its viewers newest first; for the other
    // kinds, slots 0 to 99 in order. The action must not stream the subject
    // in or out.
    template <class TAction>
    void ForEachViewer(EntityKind kind, int id, TAction&& action)
    {
        using TFunctor = std::remove_reference_t<TAction>;
        VisitViewers(
            kind, id, [](CPlayer& viewer, void* context) { (*static_cast<TFunctor*>(context))(viewer); },
            const_cast<void*>(static_cast<const void*>(&action)));
    }

protected:
    using ViewerVisit = void (*)(CPlayer& viewer, void* context);
    virtual void VisitViewers(EntityKind kind, int id, ViewerVisit visit, void* context) = 0;
};
