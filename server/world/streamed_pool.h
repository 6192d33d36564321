#pragma once
// CStreamedPool: what the pickup, object and checkpoint pools share on top
// of the world entity pool. Each is one kind for the streamer (IStreamedKind:
// the entity's own stream-in and stream-out messages), sends its changes to
// the players that have the entity streamed in, and keeps its entities in
// the streamer's grid of its kind.
//
// Until a streamer is attached (and in unit tests that attach none) nothing
// is streamed: the pool works alone and its changes reach nobody.
#include <cstdint>

#include "entities/sector_grid.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "streaming/streamed_kind.h"
#include "streaming/streamer.h"
#include "world/world_entity_pool.h"

// What the world pools use of the server: the message sink, and the time of
// the current server tick (read once per tick by the server; the reference
// stays valid for the pool's life).
struct WorldServices {
    IMessageSink& sink;
    const uint32_t& now;
};

// A message about an entity that clients know by its 16-bit id: the
// identifier, then the id.
inline BitWriter IdMessage(int message, int id)
{
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(message));
    out.WriteU16(static_cast<uint16_t>(id));
    return out;
}

// TEntity provides WriteStreamIn(BitWriter&) and WriteStreamOut(BitWriter&),
// each filling the empty writer it is given.
template <class TEntity, class TRules, class TPool, EntityKind KIND>
class CStreamedPool : public CWorldEntityPool<TEntity, TRules, TPool>, public IStreamedKind {
public:
    static constexpr EntityKind STREAMED_KIND = KIND;

    explicit CStreamedPool(const WorldServices& services) : m_services(services) {}

    // Registers the pool with the streamer (once, at server construction).
    void AttachStreamer(CStreamer* streamer)
    {
        m_pStreamer = streamer;
        if (streamer)
            streamer->RegisterKind(KIND, *this);
    }
    CStreamer* GetStreamer() const { return m_pStreamer; }
    IMessageSink& Sink() const { return m_services.sink; }
    uint32_t Now() const { return m_services.now; }

    bool IsStreamedFor(int id, int playerId) const
    {
        return m_pStreamer && m_pStreamer->IsStreamedIn(playerId, KIND, id);
    }

    // ---- IStreamedKind
    CEntity* FindStreamed(int id) override
    {
        TEntity* entity = this->Get(id);
        return entity && !entity->IsPendingDelete() ? entity : nullptr;
    }
    void SendStreamIn(CPlayer& viewer, CEntity& entity) override
    {
        BitWriter out;
        static_cast<TEntity&>(entity).WriteStreamIn(out);
        Sink().SendToPlayer(viewer.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }
    void SendStreamOut(CPlayer& viewer, CEntity& entity) override
    {
        BitWriter out;
        static_cast<TEntity&>(entity).WriteStreamOut(out);
        Sink().SendToPlayer(viewer.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
    }

    // ---- For the entities
    // The message to every player that has the entity streamed in.
    void SendToStreamers(const TEntity& entity, const BitWriter& out)
    {
        if (!m_pStreamer)
            return;
        m_pStreamer->ForEachViewer(KIND, entity.GetId(), [&](CPlayer& viewer) {
            Sink().SendToPlayer(viewer.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
        });
    }
    // Created, moved or changed world: the streamer looks at it again.
    void Restream(TEntity& entity)
    {
        if (m_pStreamer)
            m_pStreamer->UpdateEntity(KIND, entity);
    }
    // Destruction: out of every player's view (its stream-out message).
    void Unstream(TEntity& entity)
    {
        if (m_pStreamer)
            m_pStreamer->RemoveEntity(KIND, entity);
    }
    void EnterGrid(TEntity& entity)
    {
        if (m_pStreamer)
            JoinGrid(entity, m_pStreamer->GetGrid(KIND));
    }

protected:
    // The concrete pool has destroyed its entities by now.
    ~CStreamedPool()
    {
        if (m_pStreamer)
            m_pStreamer->UnregisterKind(KIND, *this);
    }

private:
    WorldServices m_services;
    CStreamer* m_pStreamer = nullptr;
};
