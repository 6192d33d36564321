/*
 * Holds the server's copy of each vehicle and turns changes to it into messages for its viewers
 * and notices for the plugins. A setter such as SetHealth stores the value, sends it and then
 * calls the plugins, so a callback sees the new state. Process, run by the pool's Tick, decides on
 * timed respawns, then delivers the updates and the respawn notice that flags have left pending.
 * Callbacks may delete the vehicle, so IsPendingDelete is tested again after steps that can run
 * them.
 */
#include "world/vehicle.h"

#include "entities/entity_hold.h"
#include "entities/sector_grid.h"
#include "net/network.h"
#include "players/player.h"
#include "shared/message_ids.h"
#include "world/vehicle_entry.h"
#include "world/vehicle_handling.h"

namespace {

void WriteHeader(BitWriter& out, int messageId, uint16_t vehicleId)
{
    out.WriteU8(static_cast<uint8_t>(messageId));
    out.WriteU16(vehicleId);
}

}  // namespace

CVehicle::CVehicle(CVehiclePool& pool, int id, uint32_t key, int model, int world, const Vector3& position,
                   float angle, int colour1, int colour2)
    : CEntity(EntityKind::Vehicle, id, key), m_usModel(static_cast<uint16_t>(model)), m_pool(pool)
{
    IVehicleHost& host = Host();
    m_byColour1 = static_cast<uint8_t>(colour1);
    m_byColour2 = static_cast<uint8_t>(colour2);
    // Worlds below 1 are raised to 1, so 0 and -5 both mean world 1.
    m_usWorld = static_cast<uint16_t>(world < 1 ? 1 : world);
    m_vecSpawnPosition = SanitisePosition(position);
    m_byRadio = m_pool.NextRadioStation();
    m_quatSpawnRotation = EulerToQuaternion(Vector3(0.0f, 0.0f, angle));
    m_nType = GetVehicleModelType(model);
    // Creation counts as a use, so the lost and idle timers in Process run from now and not from
    // 0.
    m_uLastUsed = host.Now();
    m_quatRotation = m_quatSpawnRotation;
    m_vecPosition = m_vecSpawnPosition;
}

CVehicle::~CVehicle()
{
    IVehicleHost& host = Host();
    // The order matters: the syncer and the occupants are let go while the vehicle still has its
    // id and its place in the grid, and the slot is released last so that the id cannot be taken
    // again before the rest is done.
    DropSyncer();
    RemoveOccupants();
    host.StreamRemove(*this);
    LeaveGrid(*this);
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}

void CVehicle::SendIdMessage(int messageId, int reliability)
{
    BitWriter out;
    WriteHeader(out, messageId, GetWireId());
    Host().SendToViewers(*this, out, reliability, -1);
}

void CVehicle::SetPosition(const Vector3& position, bool removeOccupants, bool notify)
{
    if (IsPendingDelete())
        return;
    // With notify false only the server's copy moves: no message is sent and the occupants are
    // left alone.
    SetEntityPosition(*this, SanitisePosition(position));
    if (!notify)
        return;
    if (removeOccupants) {
        ForEachOccupant([this](CPlayer& player) {
            // Copied first, so that the argument does not refer to the field the call may be
            // changing.
            const Vector3 where = player.m_vecPosition;
            Host().SetPlayerPosition(player, where);
        });
        // Taking the occupants out may have led to the vehicle's deletion, and then no position
        // may be sent for it.
        if (IsPendingDelete())
            return;
    }
    Host().StreamUpdate(*this);
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_POSITION, GetWireId());
    out.WriteVector3(m_vecPosition);
    Host().SendToViewers(*this, out, REL_RELIABLE_ORDERED, -1);
    PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_POSITION);
}

void CVehicle::SetRotation(const Quaternion& rotation, bool notify)
{
    if (IsPendingDelete())
        return;
    m_quatRotation = rotation;
    if (!notify)
        return;
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_ROTATION, GetWireId());
    out.WriteQuaternion(m_quatRotation);
    Host().SendToViewers(*this, out, REL_RELIABLE_ORDERED, -1);
    PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_ROTATION);
}

void CVehicle::SetSpawnPosition(const Vector3& position)
{
    if (!IsPendingDelete())
        m_vecSpawnPosition = SanitisePosition(position);
}

void CVehicle::SetSpawnRotation(const Quaternion& rotation)
{
    if (!IsPendingDelete())
        m_quatSpawnRotation = rotation;
}

void CVehicle::SetHealth(float health, bool notify)
{
    if (IsPendingDelete())
        return;
    m_fHealth = health;
    if (!notify)
        return;
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_HEALTH, GetWireId());
    out.WriteFloat(m_fHealth);
    Host().SendToViewers(*this, out, REL_RELIABLE_ORDERED, -1);
    PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_HEALTH);
}

void CVehicle::SetColours(int colour1, int colour2)
{
    if (IsPendingDelete())
        return;
    m_byColour1 = static_cast<uint8_t>(colour1);
    m_byColour2 = static_cast<uint8_t>(colour2);
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_COLOURS, GetWireId());
    out.WriteU8(m_byColour1);
    out.WriteU8(m_byColour2);
    Host().SendToViewers(*this, out, REL_RELIABLE_ORDERED, -1);
    PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_COLOURS);
}

void CVehicle::SetWorld(int world)
{
    // Compared as the 16 bits that would be stored, so 65537 counts as world 1.
    const uint16_t w = static_cast<uint16_t>(world);
    if (IsPendingDelete() || w == m_usWorld)
        return;
    m_usWorld = w;
    Host().StreamUpdate(*this);
}

void CVehicle::SetIdleRespawnTime(uint32_t ms)
{
    if (!IsPendingDelete())
        m_uIdleRespawnTime = ms;
}

void CVehicle::SendStatus()
{
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_STATUS, GetWireId());
    out.WriteU8(m_byStatusFlags);
    out.WriteU8(m_byExtra);
    Host().SendToViewers(*this, out, REL_RELIABLE_ORDERED, -1);
}

void CVehicle::SetExtra(uint8_t extra)
{
    if (IsPendingDelete())
        return;
    m_byExtra = extra;
    SendStatus();
}

void CVehicle::SetStatusBit(uint8_t bit, bool on)
{
    // With flags 0x01, setting 0x04 gives 0x05 and is sent; setting it again changes nothing and
    // sends nothing. The callers test for pending deletion, not this method.
    const uint8_t flags = static_cast<uint8_t>(on ? (m_byStatusFlags | bit) : (m_byStatusFlags & ~bit));
    if (flags == m_byStatusFlags)
        return;
    m_byStatusFlags = flags;
    SendStatus();
}

namespace {

// The status bit behind options 1, 2, 4 and 5 (0 for the others).
uint8_t OptionStatusBit(int option)
{
    // The option numbers do not follow the bit order: option 1 is 0x02 and option 2 is 0x01.
    switch (option) {
    case 1: return VEHICLE_STATUS_OPTION_1;
    case 2: return VEHICLE_STATUS_OPTION_2;
    case 4: return VEHICLE_STATUS_OPTION_4;
    case 5: return VEHICLE_STATUS_OPTION_5;
    default: return 0;
    }
}

}  // namespace

bool CVehicle::SetOption(int option, bool on)
{
    if (option < 0 || option >= VEHICLE_OPTION_COUNT)
        return false;
    // The number was valid, so the answer is true even though nothing is changed; false is kept
    // for unknown options.
    if (IsPendingDelete())
        return true;
    // Options 0 and 3 have fields of their own instead of a status bit, and the door lock is
    // stored without a message.
    if (option == 0)
        m_bDoorsLocked = on;
    else if (option == 3)
        SetRadioLocked(on);
    else
        SetStatusBit(OptionStatusBit(option), on);
    return true;
}

bool CVehicle::GetOption(int option) const
{
    if (option == 0)
        return m_bDoorsLocked;
    if (option == 3)
        return m_bRadioLocked;
    // An unknown option gives bit 0 and so reads as false.
    const uint8_t bit = OptionStatusBit(option);
    return bit != 0 && (m_byStatusFlags & bit) != 0;
}

void CVehicle::SetClientStatusBit(uint8_t bit, bool on)
{
    if (!IsPendingDelete())
        SetStatusBit(bit, on);
}

namespace {

void WriteRadioState(BitWriter& out, const CVehicle& vehicle)
{
    // Station and lock travel together, so SetRadio and SetRadioLocked share one message and a
    // client gets both current values either way.
    WriteHeader(out, MSG_VEHICLE_RADIO_STATE, vehicle.GetWireId());
    out.WriteU8(vehicle.m_byRadio);
    out.WriteBit(vehicle.m_bRadioLocked);
}

}  // namespace

void CVehicle::SetRadio(int station, int requester)
{
    if (IsPendingDelete())
        return;
    // The cast keeps the low 8 bits before the cap: -1 becomes 255 and then 30, while 256 becomes
    // 0.
    uint8_t s = static_cast<uint8_t>(station);
    if (s > VEHICLE_RADIO_MAX)
        s = VEHICLE_RADIO_MAX;
    if (s == m_byRadio)
        return;
    // A client may change the station only while its player names this vehicle in m_usEntryVehicle
    // and is also its syncer.
    if (requester >= 0) {
        CPlayer* player = Host().FindPlayer(requester);
        if (!player || player->m_usEntryVehicle != GetWireId() || m_bySyncer != requester)
            return;
    }
    m_byRadio = s;
    BitWriter out;
    WriteRadioState(out, *this);
    // The requester is skipped because the change came from it; with -1 no slot matches and every
    // occupant is told.
    ForEachOccupant([&](CPlayer& player) {
        if (player.GetId() != requester)
            Host().SendToPlayer(player.GetId(), out, REL_RELIABLE);
    });
}

void CVehicle::SetRadioLocked(bool locked)
{
    if (IsPendingDelete() || locked == m_bRadioLocked)
        return;
    m_bRadioLocked = locked;
    BitWriter out;
    WriteRadioState(out, *this);
    ForEachOccupant([&](CPlayer& player) { Host().SendToPlayer(player.GetId(), out, REL_RELIABLE); });
}

bool CVehicle::Explode(int reporter, bool force)
{
    if (IsPendingDelete())
        return false;
    // Unless forced, the report must come from the current syncer, whose player must still be
    // found.
    if (!force && (reporter < 0 || reporter != m_bySyncer || !Host().FindPlayer(reporter)))
        return false;
    // A wreck cannot explode again, so a repeated report does not push its respawn time back.
    if (m_bWrecked)
        return false;
    SendIdMessage(MSG_VEHICLE_WRECK, REL_RELIABLE_ORDERED);
    m_bWrecked = true;
    // With the default delay, an explosion at 20000 stores 25000, and Process respawns the vehicle
    // on the first tick later than that.
    m_uWreckRespawnTime = Host().Now() + m_pool.GetWreckRespawnDelay();
    PluginManager().OnVehicleExplode(this, GetWireId());
    return true;
}

void CVehicle::RemoveOccupants()
{
    ForEachOccupant([this](CPlayer& player) {
        // A seat entry alone is not enough: the player's own m_usEntryVehicle must name this
        // vehicle too.
        if (player.m_usEntryVehicle == GetWireId())
            LeaveVehicle(m_pool, player, true);
    });
}

void CVehicle::Respawn()
{
    if (IsPendingDelete())
        return;
    IVehicleHost& host = Host();
    DropSyncer();
    RemoveOccupants();
    // A callback run as the occupants left may have deleted the vehicle.
    if (IsPendingDelete())
        return;
    // The vehicle leaves the streamer, is reset and is then handed back, so viewers get it whole
    // through SendStreamIn, with the raised respawn count, instead of as separate changes.
    host.StreamRemove(*this);
    ++m_usRespawnCount;
    m_quatRotation = m_quatSpawnRotation;
    SetEntityPosition(*this, m_vecSpawnPosition);
    m_bWrecked = false;
    m_fHealth = VEHICLE_FULL_HEALTH;
    m_uDamage = 0;
    host.StreamUpdate(*this);
    // Process announces the respawn from this flag, and its wreck, height and idle checks start no
    // other one until then. The pending updates are dropped because they belong to the state
    // before the respawn.
    m_bJustRespawned = true;
    m_bDriverUpdatePending = false;
    m_bUnoccupiedUpdatePending = false;
    MarkUsed();
}

void CVehicle::MarkUsed()
{
    if (!IsPendingDelete())
        m_uLastUsed = Host().Now();
}

void CVehicle::Process()
{
    if (IsPendingDelete())
        return;
    IVehicleHost& host = Host();
    const uint32_t now = host.Now();
    // Callbacks below may delete the vehicle: it then turns inert and the
    // deletion completes when the hold ends.
    CEntityHold hold(this);
    // A respawn time of 0 means that none is set.
    if (!m_bJustRespawned && m_bWrecked && m_uWreckRespawnTime != 0 && m_uWreckRespawnTime < now)
        Respawn();
    if (!IsPendingDelete() && m_uLastHeightCheck + VEHICLE_HEIGHT_CHECK_INTERVAL_MS < now) {
        // Height counts only when the last use is more than 3000 ms back: a vehicle at z -60 used
        // 2 seconds ago stays, and is looked at again at a later check.
        if (!m_bJustRespawned && m_uLastUsed + VEHICLE_LOST_GRACE_MS < now &&
            (m_vecPosition.z < VEHICLE_LOST_BELOW_Z || m_vecPosition.z > host.GetVehicleRespawnHeight()))
            Respawn();
        m_uLastHeightCheck = now;
    }
    // An idle time of 0 turns this off. With 60000 and a last use at 10000, the respawn comes on
    // the first tick after 70000.
    if (!IsPendingDelete() && !m_bJustRespawned && m_uIdleRespawnTime > 0 && m_uLastUsed + m_uIdleRespawnTime < now)
        Respawn();
    if (!IsPendingDelete() && m_bRespawnRequested && now >= m_uRespawnRequestTime + VEHICLE_RESPAWN_REQUEST_DELAY_MS) {
        if (IsInUse()) {
            // Still in use: the request stays, and the wait of 8000 ms starts again.
            m_uRespawnRequestTime = now;
        } else {
            Respawn();
            m_bRespawnRequested = false;
            m_uRespawnRequestTime = 0;
        }
    }
    if (!IsPendingDelete()) {
        // The unoccupied update goes first; if a driver update is pending too, its flag stays set
        // for the next tick. Each flag is cleared before its callback, so an update raised during
        // the callback is kept.
        if (m_bUnoccupiedUpdatePending) {
            m_bUnoccupiedUpdatePending = false;
            SendStateRelay();
            PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_UNOCCUPIED);
        } else if (m_bDriverUpdatePending) {
            m_bDriverUpdatePending = false;
            PluginManager().OnVehicleUpdate(this, GetWireId(), VEHICLE_UPDATE_DRIVER);
        }
    }
    // Respawns made above and those called from elsewhere since the last tick are announced here
    // alike. As the flag is cleared first, a Respawn made inside the callback is announced on the
    // next tick.
    if (!IsPendingDelete() && m_bJustRespawned) {
        m_bJustRespawned = false;
        PluginManager().OnVehicleRespawn(this, GetWireId());
    }
}

uint8_t CVehicle::GetOccupant(int seat) const
{
    if (seat == 0)
        return m_byDriver;
    // Passenger seats are numbered from 1 but stored from 0: seat 3 is m_abyPassenger[2].
    if (seat >= 1 && seat <= VEHICLE_PASSENGER_SEATS)
        return m_abyPassenger[seat - 1];
    return VEHICLE_NO_PLAYER;
}

void CVehicle::SendStreamIn(int viewer)
{
    IVehicleHost& host = Host();
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_CREATE, GetWireId());
    out.WriteU16(m_usRespawnCount);
    out.WriteU16(m_usModel);
    out.WriteVector3(m_vecPosition);
    out.WriteQuaternion(m_quatRotation);
    out.WriteU8(m_byColour1);
    out.WriteU8(m_byColour2);
    out.WriteFloat(m_fHealth);
    out.WriteU32(m_uDamage);
    // The wreck bit is added only to the byte sent, never to the field: flags 0x05 of a wreck go
    // out as 0x85.
    out.WriteU8(static_cast<uint8_t>(m_byStatusFlags | (m_bWrecked ? VEHICLE_STATUS_WRECKED_ON_WIRE : 0)));
    out.WriteU8(m_byExtra);
    host.SendToPlayer(viewer, out, REL_RELIABLE_ORDERED);
    // Sent after the create message, which is what makes the vehicle id known to the viewer.
    SendVehicleHandlingRules(*this, viewer);
}

void CVehicle::SendStreamOut(int viewer)
{
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_DESTROY, GetWireId());
    Host().SendToPlayer(viewer, out, REL_RELIABLE_ORDERED);
}

// ---- The pool.

void CVehiclePool::OnCreated(CVehicle& vehicle)
{
    // A host may have no grid; the vehicle is then still streamed and announced.
    if (CSectorGrid* grid = m_host.GetGrid())
        JoinGrid(vehicle, *grid);
    m_host.StreamUpdate(vehicle);
    CWorldEntityPool::OnCreated(vehicle);
}

int CVehiclePool::Create(int model, int world, const Vector3& position, float angle, int colour1, int colour2)
{
    // Refused before the base pool is asked, so a bad model takes up no slot.
    if (!IsValidModel(model))
        return -1;
    return CWorldEntityPool::Create(model, world, position, angle, colour1, colour2);
}

void CVehiclePool::Tick()
{
    ForEachActive([](CVehicle* vehicle) { vehicle->Process(); });
}

uint8_t CVehiclePool::NextRadioStation()
{
    // A small linear congruential generator (the C library's constants);
    // its high bits are the better ones.
    m_uRadioState = m_uRadioState * 1103515245u + 12345u;
    // Fifteen bits modulo 10 give 0 to 9, and 9 is turned into 10. From the default seed 1 the
    // state becomes 1103527590, its high part is 16838, and the first station is 8.
    const int r = static_cast<int>((m_uRadioState >> 16) & 0x7FFF) % 10;
    return static_cast<uint8_t>(r == 9 ? 10 : r);
}
