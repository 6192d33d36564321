/*
 * Answers the vehicle code's questions from the running server and passes its messages to the
 * server's sink at high priority. Calls about viewers and streaming have empty bodies or answer
 * false, so callers get no visits and no error. Moving a player goes through SetPlayerPosition,
 * which LiftOutOfVehicle uses too.
 */
#include "core/vehicle_host.h"

#include "net/network.h"
#include "core/server.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "world/vehicle.h"
#include "world/world_settings.h"
#include "world/vehicle_entry.h"

// Until the streamer serves vehicles, nobody has one streamed in: the
// vehicle keeps its state and the messages for its viewers go nowhere.

uint32_t CServerVehicleHost::Now() const { return m_server.GetTime(); }

CPlayer* CServerVehicleHost::FindPlayer(int slot) const
{
    CPlayerPool* players = m_server.GetPlayerPool();
    return players ? players->Get(slot) : nullptr;
}

float CServerVehicleHost::GetVehicleRespawnHeight() const { return m_server.GetWorld().GetVehicleRespawnHeight(); }

uint32_t CServerVehicleHost::GetServerOptionWord() const { return m_server.GetWorld().GetOptionWord(); }

// A slot outside 0 .. MAX_PLAYERS - 1 is dropped silently, so a caller may pass -1 for nobody.
void CServerVehicleHost::SendToPlayer(int slot, const BitWriter& message, int reliability)
{
    if (slot >= 0 && slot < MAX_PLAYERS)
        m_server.GetSink().SendToPlayer(slot, message, HIGH_PRIO, reliability);
}

void CServerVehicleHost::SendToAll(const BitWriter& message, int reliability)
{
    m_server.GetSink().SendToAll(message, HIGH_PRIO, reliability);
}

void CServerVehicleHost::SendToViewers(CVehicle& /*vehicle*/, const BitWriter& /*message*/, int /*reliability*/,
                                       int /*exceptSlot*/)
{
}

bool CServerVehicleHost::IsStreamedIn(int /*viewer*/, const CVehicle& /*vehicle*/) const { return false; }

void CServerVehicleHost::StreamUpdate(CVehicle& /*vehicle*/) {}

void CServerVehicleHost::StreamRemove(CVehicle& /*vehicle*/) {}

void CServerVehicleHost::ForEachPlayerNear(const Vector3& /*position*/, float /*halfSize*/, IPlayerVisitor& /*visitor*/)
{
}

void CServerVehicleHost::StreamInFor(int /*viewer*/, CVehicle& /*vehicle*/) {}

void CServerVehicleHost::SendToPlayerViewers(CPlayer& /*player*/, const BitWriter& /*message*/, int /*reliability*/) {}

// LeaveVehicle runs before the new position is stored, so whatever it does to the player's
// position cannot replace the requested one. Without a vehicle pool just the position is set.
void CServerVehicleHost::SetPlayerPosition(CPlayer& player, const Vector3& position)
{
    if (CVehiclePool* vehicles = m_server.GetVehiclePool())
        LeaveVehicle(*vehicles, player, true);
    player.m_vecPosition = position;
}

// Takes the position before SetPlayerPosition calls LeaveVehicle, so the height counts from where
// the player was: a lift of 1.5 raises z by 3.
void CServerVehicleHost::LiftOutOfVehicle(CPlayer& player, float lift)
{
    Vector3 position = player.m_vecPosition;
    position.z += 2.0f * lift;
    SetPlayerPosition(player, position);
}

void CServerVehicleHost::ReportToAll(const char* text)
{
    // The text goes in as an argument to "%s", so a percent sign in it is not read as a format.
    PluginManager().GetFunctions()->SendClientMessage(-1, 0xFFFFFFFFu, "%s", text);
}
