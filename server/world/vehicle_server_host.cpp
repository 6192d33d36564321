/*
 * Carries out what vehicles ask of the rest of the server: finding players, sending messages,
 * keeping the streamer informed and moving players. The player pool, streamer and vehicle pool
 * arrive through setters, so each may still be null, and calls that need a missing one do nothing
 * or return null or false. Messages leave through m_sink at high priority, while the caller
 * chooses the reliability.
 */
#include "world/vehicle_server_host.h"

#include "content/handling_rules.h"
#include "entities/entity_hold.h"
#include "entities/sector_grid.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "streaming/streamer.h"
#include "world/vehicle.h"
#include "world/vehicle_entry.h"
#include "world/world_settings.h"

CPlayer* CVehicleServerHost::FindPlayer(int slot) const
{
    return m_pPlayers ? m_pPlayers->Get(slot) : nullptr;
}

float CVehicleServerHost::GetVehicleRespawnHeight() const { return m_world.GetVehicleRespawnHeight(); }

uint32_t CVehicleServerHost::GetServerOptionWord() const { return m_world.GetOptionWord(); }

void CVehicleServerHost::SendToPlayer(int slot, const BitWriter& message, int reliability)
{
    // Callers may pass a slot that stands for nobody, such as -1; the message is then dropped
    // instead of reaching the sink.
    if (slot >= 0 && slot < MAX_PLAYERS)
        m_sink.SendToPlayer(slot, message, HIGH_PRIO, reliability);
}

void CVehicleServerHost::SendToAll(const BitWriter& message, int reliability)
{
    m_sink.SendToAll(message, HIGH_PRIO, reliability);
}

void CVehicleServerHost::SendToViewers(CVehicle& vehicle, const BitWriter& message, int reliability, int exceptSlot)
{
    CStreamer* streamer = m_pStreamer;
    if (!streamer)
        return;
    // An exceptSlot of -1 matches no viewer, so the message reaches all of them; SendStateRelay
    // uses this when the vehicle has no syncer.
    streamer->ForEachViewer(EntityKind::Vehicle, vehicle.GetId(), [&](CPlayer& viewer) {
        if (viewer.GetId() != exceptSlot)
            m_sink.SendToPlayer(viewer.GetId(), message, HIGH_PRIO, reliability);
    });
}

bool CVehicleServerHost::IsStreamedIn(int viewer, const CVehicle& vehicle) const
{
    const CStreamer* streamer = m_pStreamer;
    return streamer && streamer->IsStreamedIn(viewer, EntityKind::Vehicle, vehicle.GetId());
}

bool CVehicleServerHost::IsPlayerStreamedIn(int viewer, const CPlayer& subject) const
{
    const CStreamer* streamer = m_pStreamer;
    return streamer && streamer->IsStreamedIn(viewer, EntityKind::Player, subject.GetId());
}

CSectorGrid* CVehicleServerHost::GetGrid()
{
    CStreamer* streamer = m_pStreamer;
    return streamer ? &streamer->GetGrid(EntityKind::Vehicle) : nullptr;
}

void CVehicleServerHost::StreamUpdate(CVehicle& vehicle)
{
    if (CStreamer* streamer = m_pStreamer)
        streamer->UpdateEntity(EntityKind::Vehicle, vehicle);
}

void CVehicleServerHost::StreamRemove(CVehicle& vehicle)
{
    if (CStreamer* streamer = m_pStreamer)
        streamer->RemoveEntity(EntityKind::Vehicle, vehicle);
}

void CVehicleServerHost::ForEachPlayerNear(const Vector3& position, float halfSize, IPlayerVisitor& visitor)
{
    // The search is a square in x and y, and height is not passed on. With a halfSize of 100 a
    // player offset by (90, 90) can be visited though about 127 away, so visitors that need a true
    // radius must measure it themselves.
    if (CStreamer* streamer = m_pStreamer)
        streamer->GetGrid(EntityKind::Player).Query(position.x, position.y, halfSize, [&](CEntity& entity) {
            // The cast holds because this is the grid of the Player kind.
            visitor.Visit(static_cast<CPlayer&>(entity));
        });
}

void CVehicleServerHost::StreamInFor(int viewer, CVehicle& vehicle)
{
    CStreamer* streamer = m_pStreamer;
    CPlayer* player = FindPlayer(viewer);
    // A viewer who already has the vehicle is skipped, so that it is not streamed in twice.
    if (streamer && player && !streamer->IsStreamedIn(viewer, EntityKind::Vehicle, vehicle.GetId()))
        streamer->StreamIn(*player, EntityKind::Vehicle, vehicle);
}

void CVehicleServerHost::SendToPlayerViewers(CPlayer& player, const BitWriter& message, int reliability)
{
    CStreamer* streamer = m_pStreamer;
    if (!streamer)
        return;
    streamer->ForEachViewer(EntityKind::Player, player.GetId(), [&](CPlayer& viewer) {
        m_sink.SendToPlayer(viewer.GetId(), message, HIGH_PRIO, reliability);
    });
}

void CVehicleServerHost::SetPlayerPosition(CPlayer& player, const Vector3& position)
{
    player.SetPosition(position, true);
}

void CVehicleServerHost::LiftOutOfVehicle(CPlayer& player, float lift)
{
    CEntityHold hold(&player);
    player.PutOnFoot(lift);
    // Read after PutOnFoot, so that a position changed by that call is the one raised. From z 10
    // with a lift of 2 the player ends at 12.
    Vector3 position = player.m_vecPosition;
    position.z += lift;
    player.SetPosition(position, true);
}

void CVehicleServerHost::ReportToAll(const char* text)
{
    // The text is an argument to "%s" and not the format itself, so a percent sign in it is
    // printed as it stands.
    PluginManager().GetFunctions()->SendClientMessage(-1, 0xFFFFFFFFu, "%s", text);
}

void CVehicleServerHost::SendHandlingRules(int playerId)
{
    if (m_pVehicles)
        SendModelRules(*m_pVehicles, playerId);
}
