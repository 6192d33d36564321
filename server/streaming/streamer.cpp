/*
 * Tracks what each client has streamed in and sends the messages that bring entities in and take
 * them out. The record is m_sets: a bit per viewer, kind and id, beside lists that hold a
 * subject's viewers for players and a viewer's ids for other kinds. TickPlayers updates one player
 * per call, pruning first and then querying the sector grids round the player and its spectate
 * target. UpdateEntity works from the entity's side. Non-player kinds are reached through
 * registered IStreamedKind hooks, which may change or delete entities in the middle of an update.
 */
#include "streaming/streamer.h"

#include <cmath>

#include "entities/entity_hold.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "streaming/far_players.h"
#include "streaming/streamed_kind.h"

namespace {

// Entering is judged by fIn and leaving by fOut, so an entity beyond fIn but within fOut keeps
// whatever state it has.
constexpr float OutDistance(EntityKind kind) { return STREAM_DISTANCES[static_cast<int>(kind)].fOut; }
constexpr float InDistance(EntityKind kind) { return STREAM_DISTANCES[static_cast<int>(kind)].fIn; }

// What a viewer is told about a player coming into view.
void WriteStreamIn(BitWriter& out, const CPlayer& subject)
{
    out.WriteU8(MSG_PLAYER_STREAM_IN);
    out.WriteU32(subject.GetKey());
    out.WriteU8(subject.m_byTeam);
    out.WriteU8(subject.m_bySkin);
    out.WriteU8(subject.m_byAlpha);
    out.WriteVector3(subject.m_vecPosition);
    out.WriteFloat(subject.m_fHeading);
    out.WriteU16(subject.m_usVehicle);
    // 0 for the driver's seat or no vehicle, otherwise the passenger seat + 1.
    const bool passenger = subject.m_usVehicle != 0 && subject.m_byEntrySeat != 255;
    out.WriteU8(passenger ? static_cast<uint8_t>(subject.m_byEntrySeat + 1) : 0);
    out.WriteU16(static_cast<uint16_t>(subject.m_usOptions & PLAYER_OPTIONS_RELAYED));
}

}  // namespace

CStreamer::CStreamer(uint32_t playerCycleInterval, uint32_t proximityCycleInterval, CPlayerPool& players,
                     IMessageSink& sink)
    : m_uPlayerCycleInterval(playerCycleInterval),
      m_uProximityCycleInterval(proximityCycleInterval),
      m_players(players),
      m_sink(sink)
{
}

CStreamer::~CStreamer() = default;

// Stores a pointer without taking ownership, so kindImpl must stay alive until it is unregistered
// or replaced. A second registration replaces the first. Players are refused because this class
// handles them itself.
void CStreamer::RegisterKind(EntityKind kind, IStreamedKind& kindImpl)
{
    if (kind != EntityKind::Player && KindIndex(kind) < ENTITY_KIND_COUNT)
        m_apKinds[KindIndex(kind)] = &kindImpl;
}

// Clears the entry only if it still points to this implementation, so one that was replaced and
// unregisters late cannot remove its successor.
void CStreamer::UnregisterKind(EntityKind kind, IStreamedKind& kindImpl)
{
    if (kind != EntityKind::Player && KindIndex(kind) < ENTITY_KIND_COUNT && m_apKinds[KindIndex(kind)] == &kindImpl)
        m_apKinds[KindIndex(kind)] = nullptr;
}

CSectorGrid& CStreamer::GetGrid(EntityKind kind)
{
    const int k = KindIndex(kind);
    return m_aGrids[k >= 0 && k < ENTITY_KIND_COUNT ? k : 0];
}

bool CStreamer::IsStreamedIn(int viewer, EntityKind kind, int id) const
{
    return viewer >= 0 && viewer < STREAM_VIEWER_COUNT && IsKindId(kind, id) && m_sets.Test(viewer, kind, id);
}

// A player pending deletion counts as absent. The removal code calls m_players.Get directly,
// because it still has to reach such players.
CPlayer* CStreamer::FindPlayer(int slot) const
{
    CPlayer* player = m_players.Get(slot);
    return player && !player->IsPendingDelete() ? player : nullptr;
}

// Null for an id outside the kind's range, an entity being deleted or a kind with no registered
// implementation.
CEntity* CStreamer::FindEntity(EntityKind kind, int id) const
{
    if (!IsKindId(kind, id))
        return nullptr;
    if (kind == EntityKind::Player)
        return FindPlayer(id);
    IStreamedKind* impl = Kind(kind);
    return impl ? impl->FindStreamed(id) : nullptr;
}

CPlayer* CStreamer::SpectateTarget(const CPlayer& player) const
{
    if (player.m_bySpectateTarget == NO_PLAYER || player.m_bySpectateTarget == player.GetId())
        return nullptr;
    return FindPlayer(player.m_bySpectateTarget);
}

bool CStreamer::SeesWorld(const CPlayer& viewer, EntityKind kind, const CEntity& entity)
{
    // Players and vehicles must share the viewer's own world; the others may
    // be in any world the viewer sees.
    if (kind == EntityKind::Player || kind == EntityKind::Vehicle)
        return entity.m_usWorld == viewer.m_usWorld;
    return viewer.IsWorldVisible(entity.m_usWorld);
}

// Tests two points, the present position and the one STREAM_LOOK_AHEAD further along the average
// velocity; either is enough, so a fast player gets things ahead of it early. Distances stay
// squared to avoid a root: with r 100, a point 60 and 80 away on two axes gives 10000 and is still
// in.
bool CStreamer::InRange(const CPlayer& viewer, const Vector3& position, float r)
{
    if (!viewer.m_bSpawned)
        return false;
    Vector3 reference = viewer.m_vecPosition;
    // Inside a vehicle the vehicle's position is the reference; the player's own serves if the
    // vehicle cannot be found.
    if (viewer.m_usVehicle != 0 && viewer.m_usEntryVehicle != 0) {
        if (CEntity* vehicle = FindEntity(EntityKind::Vehicle, viewer.m_usEntryVehicle))
            reference = vehicle->m_vecPosition;
    }
    const float r2 = r * r;
    if (DistanceSquared(reference, position) <= r2)
        return true;
    return DistanceSquared(reference + viewer.m_vecVelocityAverage * STREAM_LOOK_AHEAD, position) <= r2;
}

// An unspawned viewer fails InRange for itself but can still pass through a spawned target.
bool CStreamer::InRangeOrTarget(const CPlayer& viewer, const Vector3& position, float r)
{
    if (InRange(viewer, position, r))
        return true;
    const CPlayer* target = SpectateTarget(viewer);
    return target && InRange(*target, position, r);
}

// ---- Single actions

void CStreamer::StreamInPlayer(CPlayer& viewer, CPlayer& subject)
{
    // May decline without a sign to the caller, so StreamIn tests the bit afterwards to learn the
    // outcome.
    const int v = viewer.GetId();
    const int s = subject.GetId();
    if (m_sets.Test(v, EntityKind::Player, s))
        return;
    // The client must know the vehicle first.
    if (subject.m_usEntryVehicle != 0 && !IsStreamedIn(v, EntityKind::Vehicle, subject.m_usEntryVehicle))
        return;
    // For players the list belongs to the subject and holds viewers, so s and v swap places
    // against the bit below. If the list takes no entry, no bit is set and nothing is sent.
    if (!m_sets.AddEntry(s, EntityKind::Player, v))
        return;
    m_sets.Set(v, EntityKind::Player, s);
    BitWriter out;
    WriteStreamIn(out, subject);
    m_sink.SendToPlayer(v, out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CStreamer::StreamOutPlayer(CPlayer& viewer, CPlayer& subject)
{
    if (!m_sets.Test(viewer.GetId(), EntityKind::Player, subject.GetId()))
        return;
    m_sets.Clear(viewer.GetId(), EntityKind::Player, subject.GetId());
    BitWriter out;
    out.WriteU8(MSG_PLAYER_STREAM_OUT);
    out.WriteU32(subject.GetKey());
    m_sink.SendToPlayer(viewer.GetId(), out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

// Returns whether the viewer has the entity afterwards, so one already streamed in gives true
// without a second message. Neither distance nor world is checked here; that is up to the caller.
bool CStreamer::StreamIn(CPlayer& viewer, EntityKind kind, CEntity& entity)
{
    const int v = viewer.GetId();
    const int id = entity.GetId();
    if (v < 0 || v >= STREAM_VIEWER_COUNT || !IsKindId(kind, id))
        return false;
    if (kind == EntityKind::Player) {
        StreamInPlayer(viewer, static_cast<CPlayer&>(entity));
        return m_sets.Test(v, kind, id);
    }
    IStreamedKind* impl = Kind(kind);
    if (!impl)
        return false;
    if (m_sets.Test(v, kind, id))
        return true;
    if (!m_sets.AddEntry(v, kind, id))
        return false;
    // The bit is set before the hook runs, so a nested StreamIn for the same pair returns at the
    // test above instead of sending twice.
    m_sets.Set(v, kind, id);
    impl->SendStreamIn(viewer, entity);
    return true;
}

void CStreamer::StreamOut(CPlayer& viewer, EntityKind kind, CEntity& entity)
{
    const int v = viewer.GetId();
    const int id = entity.GetId();
    if (v < 0 || v >= STREAM_VIEWER_COUNT || !IsKindId(kind, id))
        return;
    if (kind == EntityKind::Player) {
        StreamOutPlayer(viewer, static_cast<CPlayer&>(entity));
        return;
    }
    if (!m_sets.Test(v, kind, id))
        return;
    m_sets.Clear(v, kind, id);
    if (IStreamedKind* impl = Kind(kind))
        impl->SendStreamOut(viewer, entity);
}

// ---- Walking what a player has

template <class TStays>
void CStreamer::PruneList(CPlayer& player, EntityKind kind, TStays&& stays)
{
    // The callback returns true for entries to keep. One with a clear bit or a vanished entity is
    // dropped without a message; one that the predicate rejects goes through StreamOut.
    const int v = player.GetId();
    m_sets.Walk(v, kind, [&](int id) {
        if (!m_sets.Test(v, kind, id))
            return false;
        CEntity* entity = FindEntity(kind, id);
        if (!entity) {
            m_sets.Clear(v, kind, id);
            return false;
        }
        if (stays(*entity))
            return true;
        StreamOut(player, kind, *entity);
        return false;
    });
}

// Judges the players who see the subject, from each viewer's own position. Players the subject
// itself sees are judged when their own updates call this.
void CStreamer::PruneViewers(CPlayer& subject)
{
    const int s = subject.GetId();
    const float out = OutDistance(EntityKind::Player);
    m_sets.Walk(s, EntityKind::Player, [&](int v) {
        if (!m_sets.Test(v, EntityKind::Player, s))
            return false;
        CPlayer* viewer = FindPlayer(v);
        if (!viewer) {
            m_sets.Clear(v, EntityKind::Player, s);
            return false;
        }
        if (viewer->m_usWorld == subject.m_usWorld && InRangeOrTarget(*viewer, subject.m_vecPosition, out))
            return true;
        StreamOutPlayer(*viewer, subject);
        return false;
    });
}

// Vehicles need a pass of their own because of occupants and syncers: the player first leaves a
// vehicle that is in another world, then vehicles out of view are streamed out, then the syncer
// hook hears of lost views.
void CStreamer::PruneVehicles(CPlayer& player)
{
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    if (!vehicles)
        return;
    const int v = player.GetId();
    // The hooks may call plugins, which may stream again: work from a copy.
    int ids[KIND_ID_RANGES[KindIndex(EntityKind::Vehicle)].last];
    int count = 0;
    m_sets.Walk(v, EntityKind::Vehicle, [&](int id) {
        if (!m_sets.Test(v, EntityKind::Vehicle, id) || !FindEntity(EntityKind::Vehicle, id)) {
            m_sets.Clear(v, EntityKind::Vehicle, id);
            return false;
        }
        if (count < static_cast<int>(sizeof ids / sizeof ids[0]))
            ids[count++] = id;
        return true;
    });
    const float out = OutDistance(EntityKind::Vehicle);
    for (int i = 0; i < count && !player.IsPendingDelete(); ++i) {
        const int id = ids[i];
        CEntity* vehicle = FindEntity(EntityKind::Vehicle, id);
        if (!vehicle)
            continue;
        if (player.m_usEntryVehicle == id && vehicle->m_usWorld != player.m_usWorld) {
            vehicles->OnOccupantWorldChanged(*vehicle, player);
            // The hook may have deleted the vehicle, so the pointer is fetched again before use.
            vehicle = FindEntity(EntityKind::Vehicle, id);
            if (!vehicle || player.IsPendingDelete())
                continue;
        }
        // The vehicle the player occupies stays in whatever the distance, and so does one that
        // IsHeldFor reports, since its visible occupants need it on the client.
        if (player.m_usEntryVehicle != id && m_sets.Test(v, EntityKind::Vehicle, id) &&
            !vehicles->IsHeldFor(player, *vehicle) &&
            (vehicle->m_usWorld != player.m_usWorld || !InRangeOrTarget(player, vehicle->m_vecPosition, out)))
            StreamOut(player, EntityKind::Vehicle, *vehicle);
        // Tests the bit anew because the StreamOut above or a hook may have cleared it. StreamOut
        // does not call the syncer hook itself.
        if (!m_sets.Test(v, EntityKind::Vehicle, id))
            vehicles->OnSyncerLostView(*vehicle, player);
    }
}

// ---- The update of one player

void CStreamer::UpdatePlayer(CPlayer& player)
{
    if (player.IsPendingDelete() || player.GetId() < 0 || player.GetId() >= STREAM_VIEWER_COUNT)
        return;
    // The hold spans the whole update because hooks may delete the player, and the code still asks
    // IsPendingDelete after them.
    CEntityHold hold(&player);
    PruneList(player, EntityKind::Object, [&](CEntity& e) {
        return player.IsWorldVisible(e.m_usWorld) && InRangeOrTarget(player, e.m_vecPosition, OutDistance(EntityKind::Object));
    });
    PruneList(player, EntityKind::Pickup, [&](CEntity& e) {
        return player.IsWorldVisible(e.m_usWorld) && InRangeOrTarget(player, e.m_vecPosition, OutDistance(EntityKind::Pickup));
    });
    PruneViewers(player);
    PruneVehicles(player);
    if (player.IsPendingDelete())
        return;
    PruneList(player, EntityKind::Checkpoint, [&](CEntity& e) {
        return player.IsWorldVisible(e.m_usWorld) &&
               InRangeOrTarget(player, e.m_vecPosition, OutDistance(EntityKind::Checkpoint));
    });
    // An unspawned player gets nothing round itself, but a spectator still gets what is near its
    // target.
    if (player.m_bSpawned)
        StreamInAround(player);
    if (CPlayer* target = SpectateTarget(player))
        StreamInAroundTarget(player, *target);
}

// The grid offers candidates near the player and InRange settles them. Vehicles go first because
// StreamInPlayer declines a player whose vehicle the viewer lacks.
void CStreamer::StreamInAround(CPlayer& player)
{
    const Vector3 at = player.m_vecPosition;
    const int v = player.GetId();
    auto streamKind = [&](EntityKind kind) {
        const float r = InDistance(kind);
        IStreamedKind* impl = Kind(kind);
        if (!impl)
            return;
        m_aGrids[KindIndex(kind)].Query(at.x, at.y, r, [&](CEntity& e) {
            if (e.IsPendingDelete() || !IsKindId(kind, e.GetId()) || m_sets.Test(v, kind, e.GetId()))
                return;
            if (!SeesWorld(player, kind, e))
                return;
            if (kind == EntityKind::Checkpoint) {
                const int owner = impl->StreamOwner(e);
                if (owner != -1 && owner != v)
                    return;
            }
            if (InRange(player, e.m_vecPosition, r))
                StreamIn(player, kind, e);
        });
    };
    streamKind(EntityKind::Vehicle);
    const float r = InDistance(EntityKind::Player);
    m_aGrids[KindIndex(EntityKind::Player)].Query(at.x, at.y, r, [&](CEntity& e) {
        CPlayer& other = static_cast<CPlayer&>(e);
        if (&other == &player || other.IsPendingDelete() || !other.m_bSpawned || other.m_usWorld != player.m_usWorld)
            return;
        if (m_sets.Test(v, EntityKind::Player, other.GetId()) || !InRange(player, other.m_vecPosition, r))
            return;
        StreamInPlayer(player, other);
        // The other direction is done at once, without waiting for the other player's turn. Each
        // call makes its own vehicle check, so one can succeed while the other declines.
        StreamInPlayer(other, player);
    });
    streamKind(EntityKind::Pickup);
    streamKind(EntityKind::Object);
    streamKind(EntityKind::Checkpoint);
}

// Ranges are measured from the target, but worlds and stream bits are the spectator's. The target
// is itself a candidate, so the spectator can receive it. Unlike in StreamInAround, players come
// in one way only.
void CStreamer::StreamInAroundTarget(CPlayer& spectator, CPlayer& target)
{
    const Vector3 at = target.m_vecPosition;
    const int v = spectator.GetId();
    auto streamKind = [&](EntityKind kind) {
        const float r = InDistance(kind);
        if (kind != EntityKind::Player && !Kind(kind))
            return;
        m_aGrids[KindIndex(kind)].Query(at.x, at.y, r, [&](CEntity& e) {
            if (&e == &spectator || e.IsPendingDelete() || !IsKindId(kind, e.GetId()) ||
                m_sets.Test(v, kind, e.GetId()))
                return;
            if (SeesWorld(spectator, kind, e) && InRange(target, e.m_vecPosition, r))
                StreamIn(spectator, kind, e);
        });
    };
    streamKind(EntityKind::Vehicle);
    streamKind(EntityKind::Player);
    streamKind(EntityKind::Pickup);
    streamKind(EntityKind::Object);
    streamKind(EntityKind::Checkpoint);
}

// ---- Leaving

void CStreamer::RemovePlayer(CPlayer& player)
{
    // Takes the player out of both roles, viewer and subject, then hands over the vehicles it
    // simulates.
    const int p = player.GetId();
    if (p < 0 || p >= STREAM_VIEWER_COUNT)
        return;
    // Everybody it sees, then everybody who sees it.
    for (int s = 0; s < STREAM_VIEWER_COUNT; ++s) {
        // Player lists are kept per subject, so there is no list of what p sees; its bits are
        // scanned instead.
        if (!m_sets.Test(p, EntityKind::Player, s))
            continue;
        if (CPlayer* subject = m_players.Get(s))
            StreamOutPlayer(player, *subject);
        m_sets.Clear(p, EntityKind::Player, s);
    }
    m_sets.Walk(p, EntityKind::Player, [&](int v) {
        if (CPlayer* viewer = m_players.Get(v))
            StreamOutPlayer(*viewer, player);
        m_sets.Clear(v, EntityKind::Player, p);
        return false;
    });
    m_sets.ClearSlot(p, EntityKind::Player);
    for (EntityKind kind : {EntityKind::Vehicle, EntityKind::Object, EntityKind::Pickup, EntityKind::Checkpoint}) {
        PruneList(player, kind, [](CEntity&) { return false; });
        m_sets.ClearSlot(p, kind);
    }
    // Comes after the stream-outs, since those do not call OnSyncerLostView.
    ReassignSyncedVehicles(player);
}

// Without a live target this equals RemovePlayer. With one, entities within the target's leaving
// distance stay, so the client need not be sent them again, while the player's own viewers are
// dropped whatever their distance.
void CStreamer::ClearPlayerView(CPlayer& player)
{
    const int p = player.GetId();
    if (p < 0 || p >= STREAM_VIEWER_COUNT)
        return;
    CPlayer* target = SpectateTarget(player);
    if (!target) {
        RemovePlayer(player);
        return;
    }
    // A spectator keeps what its target sees.
    for (int s = 0; s < STREAM_VIEWER_COUNT; ++s) {
        if (!m_sets.Test(p, EntityKind::Player, s))
            continue;
        CPlayer* subject = m_players.Get(s);
        if (!subject)
            m_sets.Clear(p, EntityKind::Player, s);
        else if (!InRange(*target, subject->m_vecPosition, OutDistance(EntityKind::Player)))
            StreamOutPlayer(player, *subject);
    }
    m_sets.Walk(p, EntityKind::Player, [&](int v) {
        if (CPlayer* viewer = m_players.Get(v))
            StreamOutPlayer(*viewer, player);
        m_sets.Clear(v, EntityKind::Player, p);
        return false;
    });
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    PruneList(player, EntityKind::Vehicle, [&](CEntity& e) {
        return (vehicles && vehicles->IsHeldFor(player, e)) ||
               InRange(*target, e.m_vecPosition, OutDistance(EntityKind::Vehicle));
    });
    for (EntityKind kind : {EntityKind::Object, EntityKind::Pickup, EntityKind::Checkpoint})
        PruneList(player, kind, [&](CEntity& e) { return InRange(*target, e.m_vecPosition, OutDistance(kind)); });
    ReassignSyncedVehicles(player);
}

// Scans the full id range, both ends included, and asks for the syncer, so it does not depend on
// the player's vehicle list, which may already be empty.
void CStreamer::ReassignSyncedVehicles(CPlayer& player)
{
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    if (!vehicles)
        return;
    const KindIdRange range = KIND_ID_RANGES[KindIndex(EntityKind::Vehicle)];
    for (int id = range.first; id <= range.last; ++id) {
        CEntity* vehicle = vehicles->FindStreamed(id);
        if (vehicle && vehicles->StreamSyncer(*vehicle) == player.GetId())
            vehicles->OnSyncerLostView(*vehicle, player);
    }
}

// ---- Entity side

void CStreamer::UpdateEntity(EntityKind kind, CEntity& entity)
{
    // Checks one entity against the player slots, where UpdatePlayer checks one player against the
    // entities. Players go to UpdatePlayer, which covers both directions; vehicles have occupant
    // and syncer rules of their own.
    if (entity.IsPendingDelete() || !IsKindId(kind, entity.GetId()))
        return;
    if (kind == EntityKind::Player) {
        UpdatePlayer(static_cast<CPlayer&>(entity));
        return;
    }
    if (kind == EntityKind::Vehicle) {
        UpdateVehicle(entity);
        return;
    }
    IStreamedKind* impl = Kind(kind);
    if (!impl)
        return;
    const int id = entity.GetId();
    const int owner = kind == EntityKind::Checkpoint ? impl->StreamOwner(entity) : -1;
    for (int slot = 0; slot < STREAM_VIEWER_COUNT; ++slot) {
        CPlayer* player = FindPlayer(slot);
        if (!player || (owner != -1 && owner != slot))
            continue;
        const bool visible = player->IsWorldVisible(entity.m_usWorld);
        if (m_sets.Test(slot, kind, id)) {
            if (!visible || !InRangeOrTarget(*player, entity.m_vecPosition, OutDistance(kind)))
                StreamOut(*player, kind, entity);
        } else if (visible && InRangeOrTarget(*player, entity.m_vecPosition, InDistance(kind))) {
            StreamIn(*player, kind, entity);
        }
    }
}

void CStreamer::UpdateVehicle(CEntity& vehicle)
{
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    if (!vehicles)
        return;
    // Ejecting occupants may end in the vehicle's deletion, hence the hold and the check after the
    // call.
    CEntityHold hold(&vehicle);
    const int id = vehicle.GetId();
    vehicles->EjectOtherWorldOccupants(vehicle);
    if (vehicle.IsPendingDelete())
        return;
    const int syncer = vehicles->StreamSyncer(vehicle);
    if (CPlayer* player = FindPlayer(syncer)) {
        if (!m_sets.Test(syncer, EntityKind::Vehicle, id))
            vehicles->OnSyncerLostView(vehicle, *player);
    }
    for (int slot = 0; slot < STREAM_VIEWER_COUNT; ++slot) {
        CPlayer* player = FindPlayer(slot);
        if (!player)
            continue;
        const bool sameWorld = vehicle.m_usWorld == player->m_usWorld;
        if (m_sets.Test(slot, EntityKind::Vehicle, id)) {
            if (player->m_usEntryVehicle != id && !vehicles->IsHeldFor(*player, vehicle) &&
                (!sameWorld || !InRangeOrTarget(*player, vehicle.m_vecPosition, OutDistance(EntityKind::Vehicle))))
                StreamOut(*player, EntityKind::Vehicle, vehicle);
        } else if (sameWorld && InRangeOrTarget(*player, vehicle.m_vecPosition, InDistance(EntityKind::Vehicle))) {
            StreamIn(*player, EntityKind::Vehicle, vehicle);
        }
    }
}

// The entity must still exist, since SendStreamOut receives it. Viewers pending deletion are told
// too, because slots are looked up with m_players.Get.
void CStreamer::RemoveEntity(EntityKind kind, CEntity& entity)
{
    const int id = entity.GetId();
    if (!IsKindId(kind, id))
        return;
    if (kind == EntityKind::Player) {
        RemovePlayer(static_cast<CPlayer&>(entity));
        return;
    }
    IStreamedKind* impl = Kind(kind);
    for (int slot = 0; slot < STREAM_VIEWER_COUNT; ++slot) {
        if (!m_sets.Test(slot, kind, id))
            continue;
        // Cleared outside the player check, so an empty slot does not leave a bit behind for a
        // later player.
        m_sets.Clear(slot, kind, id);
        CPlayer* player = m_players.Get(slot);
        if (player && impl)
            impl->SendStreamOut(*player, entity);
    }
}

// ---- Viewers

void CStreamer::VisitViewers(EntityKind kind, int id, ViewerVisit visit, void* context)
{
    // Players are found through the subject's viewer list; other kinds have their lists per
    // viewer, so the slots are scanned instead. The context pointer is passed to visit untouched.
    if (!IsKindId(kind, id))
        return;
    if (kind != EntityKind::Player) {
        for (int slot = 0; slot < STREAM_VIEWER_COUNT; ++slot) {
            if (!m_sets.Test(slot, kind, id))
                continue;
            if (CPlayer* viewer = FindPlayer(slot))
                visit(*viewer, context);
        }
        return;
    }
    m_sets.Walk(id, EntityKind::Player, [&](int v) {
        if (!m_sets.Test(v, EntityKind::Player, id))
            return false;
        CPlayer* viewer = FindPlayer(v);
        if (!viewer) {
            m_sets.Clear(v, EntityKind::Player, id);
            return false;
        }
        visit(*viewer, context);
        return true;
    });
}

// ---- The pass

void CStreamer::TickPlayers(uint32_t now)
{
    // Handles at most one player per call to spread the work. With players in slots 3 and 7, calls
    // update 3, then 7, then find none and set the cursor to 0, where the next round waits for the
    // interval, counted from the start of the last one.
    if (m_nNextPlayer == 0) {
        // Unsigned subtraction stays right when the clock wraps: a start of 0xFFFFFFFB and a now
        // of 5 give 10.
        if (now - m_uPlayerCycleStart < m_uPlayerCycleInterval)
            return;
        m_uPlayerCycleStart = now;
    }
    for (int slot = m_nNextPlayer; slot < STREAM_VIEWER_COUNT; ++slot) {
        CPlayer* player = FindPlayer(slot);
        if (!player)
            continue;
        m_nNextPlayer = slot + 1 < STREAM_VIEWER_COUNT ? slot + 1 : 0;
        UpdatePlayer(*player);
        return;
    }
    m_nNextPlayer = 0;
}

void CStreamer::TickProximity(uint32_t now)
{
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    if (!vehicles)
        return;
    const KindIdRange range = KIND_ID_RANGES[KindIndex(EntityKind::Vehicle)];
    // Same scheme as TickPlayers, but a round starts at the range's first id instead of 0.
    if (m_nNextVehicle == range.first) {
        if (now - m_uProximityCycleStart < m_uProximityCycleInterval)
            return;
        m_uProximityCycleStart = now;
    }
    for (int id = m_nNextVehicle; id <= range.last; ++id) {
        CEntity* vehicle = vehicles->FindStreamed(id);
        if (!vehicle)
            continue;
        m_nNextVehicle = id < range.last ? id + 1 : range.first;
        CheckProximity(*vehicle);
        return;
    }
    m_nNextVehicle = range.first;
}

// Finds the nearest player who has the vehicle streamed in. The kind is not tested for null
// because TickProximity has done so.
void CStreamer::CheckProximity(CEntity& vehicle)
{
    IStreamedKind* vehicles = Kind(EntityKind::Vehicle);
    if (!vehicles->TakesProximityCheck(vehicle))
        return;
    const int id = vehicle.GetId();
    const Vector3 at = vehicle.m_vecPosition;
    int best = PROXIMITY_NONE_SLOT;
    // Starting at the squared limit makes it a radius: with a half size of 100 the search starts
    // at 10000, a player 60 away gives 3600 and wins, and one exactly 100 away loses to the strict
    // comparison.
    float bestDistance2 = PROXIMITY_HALF_SIZE * PROXIMITY_HALF_SIZE;
    m_aGrids[KindIndex(EntityKind::Player)].Query(at.x, at.y, PROXIMITY_HALF_SIZE, [&](CEntity& e) {
        const int slot = e.GetId();
        if (e.IsPendingDelete() || !IsStreamedIn(slot, EntityKind::Vehicle, id))
            return;
        const float d2 = DistanceSquared(e.m_vecPosition, at);
        if (d2 < bestDistance2) {
            bestDistance2 = d2;
            best = slot;
        }
    });
    vehicles->OnProximity(vehicle, best, best == PROXIMITY_NONE_SLOT ? PROXIMITY_HALF_SIZE : std::sqrt(bestDistance2));
}

// ---- Far players and world keys

void CStreamer::SendFarPlayers(CPlayer& player)
{
    // The records go to a buffer of their own because the count precedes them: three players make
    // 2 + 3 * 7 = 23 bytes.
    if (player.IsPendingDelete())
        return;
    const int p = player.GetId();
    BitWriter records;
    int count = 0;
    m_players.ForEachActive([&](CPlayer* other) {
        // The count travels as one byte, so players beyond 255 are left out.
        if (other == &player || other->IsPendingDelete() || !other->m_bSpawned || other->m_usWorld != player.m_usWorld ||
            IsStreamedIn(p, EntityKind::Player, other->GetId()) || count == 255)
            return;
        WriteFarPlayerRecord(records, static_cast<uint8_t>(other->GetId()), other->m_vecPosition);
        ++count;
    });
    // An empty list only goes out once after a world change.
    if (count == 0 && !player.m_bFarListSent)
        return;
    // While the flag is true an empty list may still go out; sending a list clears it.
    player.m_bFarListSent = false;
    BitWriter out;
    out.WriteU8(MSG_FAR_PLAYERS);
    out.WriteU8(static_cast<uint8_t>(count));
    out.WriteBytes(records.Data(), records.ByteCount());
    m_sink.SendToPlayer(p, out, HIGH_PRIO, REL_UNRELIABLE);
}

// Brings one client up to date with the whole key list; later changes reach it through
// TellWorldKeyChange.
void CStreamer::SendWorldKeys(CPlayer& joining)
{
    const int p = joining.GetId();
    m_worldKeys.ForEachMessage(WORLD_KEYS_ADDED, [&](const BitWriter& out) {
        m_sink.SendToPlayer(p, out, HIGH_PRIO, REL_RELIABLE);
    });
}

// Clients are told only when Add reports a change, so a refused key causes no traffic.
void CStreamer::AddWorldKey(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    const uint64_t key = CWorldKeyList::MakeKey(a, b, c, d);
    if (m_worldKeys.Add(key))
        TellWorldKeyChange(WORLD_KEYS_ADDED, key);
}

void CStreamer::RemoveWorldKey(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    const uint64_t key = CWorldKeyList::MakeKey(a, b, c, d);
    if (m_worldKeys.Remove(key))
        TellWorldKeyChange(WORLD_KEYS_REMOVED, key);
}

void CStreamer::TellWorldKeyChange(WorldKeyMode mode, uint64_t key)
{
    BitWriter out;
    CWorldKeyList::WriteMessage(out, mode, &key, 1);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

void CStreamer::ClearWorldKeys()
{
    // The removal messages are built from the list, so they must go out before Clear empties it.
    m_worldKeys.ForEachMessage(WORLD_KEYS_REMOVED,
                               [&](const BitWriter& out) { m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE); });
    m_worldKeys.Clear();
}
