// Reception of the synchronisation reports: reports are stored, never
// relayed from here; the player tick relays the latest one once.
#include "session/player_sync_handlers.h"

#include "core/server.h"
#include "entities/entity_hold.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/sync_records.h"
#include "world/world_settings.h"

namespace {

constexpr int SERVER_OPTION_DRIVER_KEY = 6;

// The player a report is for: the connection has joined (else it has been
// kicked), start-up is over and the slot holds a live player.
CPlayer* ReportingPlayer(int playerId)
{
    if (!g_pServer || g_pServer->CheckJoined(playerId) || !g_pServer->IsInitialised())
        return nullptr;
    CPlayerPool* pool = g_pServer->GetPlayerPool();
    CPlayer* player = pool ? pool->Get(playerId) : nullptr;
    return player && !player->IsPendingDelete() ? player : nullptr;
}

SyncEnv MakeEnv(const CPlayerPool& pool)
{
    SyncEnv env;
    env.now = g_pServer->GetTime();
    env.bAnticheatDisabled = g_pServer->GetConfig().bAnticheatDisabled;
    env.bServerDriverKeyFlag = g_pServer->GetWorld().GetServerOption(SERVER_OPTION_DRIVER_KEY);
    env.links = pool.GetSyncLinks();
    return env;
}

// Reads the applied-set sequence and the records, then processes them with
// the player held. A report too short for its records is dropped whole.
template <class TProcess, class... TRecords>
void Receive(int playerId, const uint8_t* payload, int length, TProcess process, TRecords&... records)
{
    CPlayer* player = ReportingPlayer(playerId);
    if (!player)
        return;
    BitReader in = PayloadReader(payload, length);
    const uint32_t ackedSeq = in.ReadU32();
    bool complete = in.BitPosition() == 32;
    for (bool ok : {ReadRecord(in, records)...})
        complete = complete && ok;
    if (!complete)
        return;
    CEntityHold hold(player);
    player->AcknowledgeSets(ackedSeq);
    process(*player, MakeEnv(*g_pServer->GetPlayerPool()));
}

}  // namespace

void HandleOnFootSync(int playerId, int, const uint8_t* payload, int length)
{
    OnFootRecord onFoot;
    Receive(playerId, payload, length,
            [&](CPlayer& player, const SyncEnv& env) { player.ProcessOnFoot(onFoot, true, env); }, onFoot);
}

void HandleAimSync(int playerId, int, const uint8_t* payload, int length)
{
    OnFootRecord onFoot;
    AimRecord aim;
    Receive(playerId, payload, length,
            [&](CPlayer& player, const SyncEnv& env) { player.ProcessAim(onFoot, aim, env); }, onFoot, aim);
}

void HandleDriverSync(int playerId, int, const uint8_t* payload, int length)
{
    DriverRecord driver;
    VehicleStateRecord vehicle;
    Receive(playerId, payload, length,
            [&](CPlayer& player, const SyncEnv& env) { player.ProcessDriver(driver, vehicle, env); }, driver,
            vehicle);
}

void HandlePassengerSync(int playerId, int, const uint8_t* payload, int length)
{
    PassengerRecord passenger;
    Receive(playerId, payload, length,
            [&](CPlayer& player, const SyncEnv& env) { player.ProcessPassenger(passenger, env); }, passenger);
}
