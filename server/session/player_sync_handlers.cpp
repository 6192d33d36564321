// Reception of the synchronisation reports: reports are stored, never
// relayed from here; the player tick relays the latest one once.
#include "session/player_sync_handlers.h"

#include "platform/server_config.h"
#include "session/server_access.h"
#include "entities/entity_hold.h"
#include "players/player_pool.h"
#include "shared/sync_records.h"
#include "world/world_settings.h"

namespace {

constexpr int SERVER_OPTION_DRIVER_KEY = 6;

SyncEnv MakeEnv(HandlerContext& context)
{
    SyncEnv env;
    env.now = context.now;
    env.bAnticheatDisabled = context.server.GetConfig().bAnticheatDisabled;
    env.bServerDriverKeyFlag = context.server.GetWorld().GetServerOption(SERVER_OPTION_DRIVER_KEY);
    env.links = context.server.GetPlayerPool()->GetSyncLinks();
    return env;
}

// Reads the applied-set sequence and the records, then processes them with
// the player held. Nothing happens before start-up has completed; a report
// too short for its records is dropped whole.
template <class TProcess, class... TRecords>
void Receive(HandlerContext& context, TProcess process, TRecords&... records)
{
    if (!context.server.IsInitialised())
        return;
    BitReader& in = context.in;
    const uint32_t ackedSeq = in.ReadU32();
    bool complete = in.BitPosition() == 32;
    for (bool ok : {ReadRecord(in, records)...})
        complete = complete && ok;
    if (!complete)
        return;
    CPlayer& player = *context.player;
    CEntityHold hold(&player);
    player.AcknowledgeSets(ackedSeq);
    process(player, MakeEnv(context));
}

}  // namespace

void HandleOnFootSync(HandlerContext& context)
{
    OnFootRecord onFoot;
    Receive(
        context, [&](CPlayer& player, const SyncEnv& env) { player.ProcessOnFoot(onFoot, true, env); }, onFoot);
}

void HandleAimSync(HandlerContext& context)
{
    OnFootRecord onFoot;
    AimRecord aim;
    Receive(
        context, [&](CPlayer& player, const SyncEnv& env) { player.ProcessAim(onFoot, aim, env); }, onFoot, aim);
}

void HandleDriverSync(HandlerContext& context)
{
    DriverRecord driver;
    VehicleStateRecord vehicle;
    Receive(
        context, [&](CPlayer& player, const SyncEnv& env) { player.ProcessDriver(driver, vehicle, env); }, driver,
        vehicle);
}

void HandlePassengerSync(HandlerContext& context)
{
    PassengerRecord passenger;
    Receive(
        context, [&](CPlayer& player, const SyncEnv& env) { player.ProcessPassenger(passenger, env); }, passenger);
}
