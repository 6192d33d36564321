// Who simulates a vehicle, what its syncer reports, and what the server
// pushes to the syncer.
#include <cmath>

#include "net/network.h"
#include "players/player.h"
#include "players/velocity_history.h"
#include "shared/message_ids.h"
#include "world/vehicle.h"

namespace {

// Common start of the vehicle messages built here: one byte of message id, then two bytes of
// vehicle id.
void WriteHeader(BitWriter& out, int messageId, uint16_t vehicleId)
{
    out.WriteU8(static_cast<uint8_t>(messageId));
    out.WriteU16(vehicleId);
}

// The nearest player within the search square that has the vehicle
// streamed in (the first found wins a tie).
class CNearestViewer final : public IPlayerVisitor {
public:
    CNearestViewer(const IVehicleHost& host, const CVehicle& vehicle) : m_host(host), m_vehicle(vehicle) {}
    void Visit(CPlayer& player) override
    {
        // A player who does not have the vehicle streamed in cannot simulate it, however near.
        if (!m_host.IsStreamedIn(player.GetId(), m_vehicle))
            return;
        const float d2 = DistanceSquared(player.m_vecPosition, m_vehicle.m_vecPosition);
        if (d2 < m_fBest) {
            m_fBest = d2;
            m_nNearest = player.GetId();
        }
    }
    int Nearest() const { return m_nNearest; }
    // With nobody found this is the full range, which ApplyProximity then uses as the distance a
    // current syncer is measured against.
    float Distance() const { return m_nNearest == VEHICLE_NO_PLAYER ? VEHICLE_PROXIMITY_RANGE : std::sqrt(m_fBest); }

private:
    const IVehicleHost& m_host;
    const CVehicle& m_vehicle;
    // Kept squared to match DistanceSquared, so that only the final result needs a root. Starting
    // at the range also rejects the corners of the search square: were the range 100, an offset of
    // (80, 80) would give 12800 against 10000 and lose.
    float m_fBest = VEHICLE_PROXIMITY_RANGE * VEHICLE_PROXIMITY_RANGE;
    int m_nNearest = VEHICLE_NO_PLAYER;
};

}  // namespace

void CVehicle::SendToSyncer(const BitWriter& message)
{
    if (Host().FindPlayer(m_bySyncer))
        Host().SendToPlayer(m_bySyncer, message, REL_RELIABLE_ORDERED);
}

// Hands the vehicle to a player: the old syncer is released first, then the new one is assigned. A
// slot without a player falls back to ReassignSyncer, which calls back only with slots it has just
// found, so the two do not loop. Naming the current syncer again sends nothing.
void CVehicle::SetSyncer(int slot)
{
    if (IsPendingDelete())
        return;
    IVehicleHost& host = Host();
    if (!host.FindPlayer(slot)) {
        ReassignSyncer();
        return;
    }
    const uint8_t old = m_bySyncer;
    if (old != slot) {
        if (host.FindPlayer(old)) {
            BitWriter release;
            WriteHeader(release, MSG_VEHICLE_SYNC_RELEASE, GetWireId());
            host.SendToPlayer(old, release, REL_RELIABLE_ORDERED);
        }
        // Callers differ in when they set the mode. ApplyProximity sets it before the call, so its
        // choice gets an assign message; ReassignSyncer sets it afterwards, so an occupant taking
        // over a vehicle in mode NONE gets none. Moving either assignment changes what clients are
        // sent.
        if (m_nSyncMode != VEHICLE_SYNC_NONE) {
            BitWriter assign;
            WriteHeader(assign, MSG_VEHICLE_SYNC_ASSIGN, GetWireId());
            // The new syncer starts from the server's damage word.
            assign.WriteU32(m_uDamage);
            host.SendToPlayer(slot, assign, REL_RELIABLE_ORDERED);
        }
    }
    m_bySyncer = static_cast<uint8_t>(slot);
}

// Chooses the syncer by rank: the driver, then the passengers in seat order, then the nearest
// viewer. A seat counts only in state SEAT_TAKEN; a player named by a seat in another state is
// passed over.
void CVehicle::ReassignSyncer()
{
    if (IsPendingDelete())
        return;
    IVehicleHost& host = Host();
    const uint8_t old = m_bySyncer;
    if (host.FindPlayer(m_byDriver) && m_byDriverState == SEAT_TAKEN) {
        SetSyncer(m_byDriver);
        m_nSyncMode = VEHICLE_SYNC_DRIVER;
        return;
    }
    for (int seat = 0; seat < VEHICLE_PASSENGER_SEATS; ++seat) {
        if (host.FindPlayer(m_abyPassenger[seat]) && m_abyPassengerState[seat] == SEAT_TAKEN) {
            SetSyncer(m_abyPassenger[seat]);
            m_nSyncMode = VEHICLE_SYNC_PASSENGER;
            return;
        }
    }
    // Leaves the mode at NONE, without which ProximityCheck could return at once after a driver or
    // passenger has left.
    DropSyncer();
    // This test ends the recursion. With nobody near, ProximityCheck leads through SetSyncer back
    // here, but the syncer is then already VEHICLE_NO_PLAYER and no further search is started.
    if (old != VEHICLE_NO_PLAYER)
        ProximityCheck();
}

void CVehicle::DropSyncer()
{
    IVehicleHost& host = Host();
    // The release must go out before m_bySyncer is cleared, since that field is its address.
    if (m_bySyncer != VEHICLE_NO_PLAYER && host.FindPlayer(m_bySyncer)) {
        BitWriter release;
        WriteHeader(release, MSG_VEHICLE_SYNC_RELEASE, GetWireId());
        host.SendToPlayer(m_bySyncer, release, REL_RELIABLE_ORDERED);
    }
    m_bySyncer = VEHICLE_NO_PLAYER;
    m_nSyncMode = VEHICLE_SYNC_NONE;
}

void CVehicle::ProximityCheck()
{
    // Occupants outrank nearness, so a vehicle synced by its driver or a passenger is not searched
    // for.
    if (IsPendingDelete() || (m_nSyncMode != VEHICLE_SYNC_NONE && m_nSyncMode != VEHICLE_SYNC_NEAREST))
        return;
    CNearestViewer search(Host(), *this);
    Host().ForEachPlayerNear(m_vecPosition, VEHICLE_PROXIMITY_RANGE, search);
    ApplyProximity(search.Nearest(), search.Distance());
}

// Applies a search result, whether from ProximityCheck or from the streamer through OnProximity. A
// current nearest syncer is kept until clearly farther away than the candidate; a vehicle without
// a syncer takes the candidate at once.
void CVehicle::ApplyProximity(int nearest, float distance)
{
    if (IsPendingDelete())
        return;
    if (m_nSyncMode == VEHICLE_SYNC_NEAREST) {
        CPlayer* current = Host().FindPlayer(m_bySyncer);
        // The syncer's player is gone, so the vehicle becomes unsynced and falls through to the
        // assignment below in the same call.
        if (!current) {
            m_nSyncMode = VEHICLE_SYNC_NONE;
            m_bySyncer = VEHICLE_NO_PLAYER;
        } else {
            const float dc = (current->m_vecPosition - m_vecPosition).Length();
            // Passing either bound is enough, so the smaller one decides. Were the margin 10 and
            // the factor 1.5, a candidate at 8 would take over from a syncer at 13, since 13
            // exceeds 12 though not 18. The slack keeps two players at similar distances from
            // trading the vehicle back and forth.
            if (dc > distance + VEHICLE_HANDOVER_MARGIN || dc > distance * VEHICLE_HANDOVER_FACTOR) {
                // Set before SetSyncer, which reads the mode to decide whether to send an assign
                // message.
                m_nSyncMode = nearest == VEHICLE_NO_PLAYER ? VEHICLE_SYNC_NONE : VEHICLE_SYNC_NEAREST;
                SetSyncer(nearest);
            }
            return;
        }
    }
    if (m_nSyncMode == VEHICLE_SYNC_NONE) {
        m_nSyncMode = VEHICLE_SYNC_NEAREST;
        // If nearest is VEHICLE_NO_PLAYER, SetSyncer goes through ReassignSyncer, which puts the
        // mode back to NONE unless an occupant can take over.
        SetSyncer(nearest);
    }
}

// Takes over a state report, but only from the current syncer; from others it returns false and
// changes nothing.
bool CVehicle::ApplyUpdate(int slot, const VehicleStateRecord& record)
{
    IVehicleHost& host = Host();
    if (IsPendingDelete() || !host.FindPlayer(slot) || slot != m_bySyncer)
        return false;
    m_fHealth = record.fHealth;
    SetPosition(record.vecPosition, false, false);
    m_quatRotation = record.quatRotation;
    m_vecSpeed = record.vecSpeed;
    m_usAuxWord = record.usAuxWord;
    m_afAuxPair[0] = record.afAuxPair[0];
    m_afAuxPair[1] = record.afAuxPair[1];
    const uint32_t now = host.Now();
    // After PushDamage the syncer may still report the older damage, which would undo the server's
    // change. Were the lock 500 ms and the push at 1000, a report at 1499 would leave the damage
    // alone and one at 1500 would set it.
    if (m_uDamageLockUntil <= now)
        m_uDamage = record.uDamage;
    // Only the change from off to on stamps the time, so repeated requests do not push it forward.
    if (record.byRespawnRequest != 0 && !m_bRespawnRequested) {
        m_bRespawnRequested = true;
        m_uRespawnRequestTime = now;
    } else if (record.byRespawnRequest == 0 && m_bRespawnRequested) {
        m_bRespawnRequested = false;
        m_uRespawnRequestTime = 0;
    }
    const bool driven = m_byDriver != VEHICLE_NO_PLAYER && m_byDriverState == SEAT_TAKEN;
    // Exactly one of the two pending flags is set after a report, depending on whether the
    // driver's seat is taken.
    m_bDriverUpdatePending = driven;
    m_bUnoccupiedUpdatePending = !driven;
    ForEachOccupant([this](CPlayer& player) { PushVelocity(player, m_vecSpeed); });
    return true;
}

VehicleStateRecord CVehicle::BuildRecord() const
{
    VehicleStateRecord record;
    record.vecPosition = m_vecPosition;
    record.vecSpeed = m_vecSpeed;
    record.quatRotation = m_quatRotation;
    record.uDamage = m_uDamage;
    record.fHealth = m_fHealth;
    // A pending respawn request stays on the server and is not passed on in records.
    record.byRespawnRequest = 0;
    record.afAuxPair[0] = m_afAuxPair[0];
    record.afAuxPair[1] = m_afAuxPair[1];
    record.usAuxWord = m_usAuxWord;
    return record;
}

void CVehicle::SendStateRelay()
{
    VehicleStateRecord record = BuildRecord();
    // Only the relay blanks this pair; other users of BuildRecord get the stored values.
    record.afAuxPair[0] = 0.0f;
    record.afAuxPair[1] = 0.0f;
    BitWriter out;
    WriteHeader(out, MSG_UNOCCUPIED_VEHICLE_RELAY, GetWireId());
    WriteRecord(out, record);
    // The syncer is left out because the state came from it.
    Host().SendToViewers(*this, out, REL_UNRELIABLE, m_bySyncer == VEHICLE_NO_PLAYER ? -1 : m_bySyncer);
}

bool CVehicle::IsInUse() const
{
    switch (m_nSyncMode) {
    case VEHICLE_SYNC_DRIVER:
    case VEHICLE_SYNC_PASSENGER:
        return true;
    // A nearest syncer alone does not make the vehicle used; some player's m_usSurface must name
    // it.
    case VEHICLE_SYNC_NEAREST: {
        const IVehicleHost& host = Host();
        for (int slot = 0; slot < 100; ++slot) {
            const CPlayer* player = host.FindPlayer(slot);
            if (player && player->m_usSurface == GetWireId())
                return true;
        }
        return false;
    }
    default:
        return false;
    }
}

void CVehicle::PushSpeed(int messageId, const Vector3& v)
{
    BitWriter out;
    WriteHeader(out, messageId, GetWireId());
    out.WriteVector3(v);
    SendToSyncer(out);
}

// Replaces or adds to the speed or turn speed (a relative change is
// rotated into the world by the vehicle's rotation) and tells the syncer
// what was asked, unrotated.
void CVehicle::ChangeMotion(Vector3& target, const Vector3& v, bool add, bool relative, int messageId)
{
    if (IsPendingDelete())
        return;
    const Vector3 change = relative ? Rotate(m_quatRotation, v) : v;
    target = add ? target + change : change;
    PushSpeed(messageId, v);
}

void CVehicle::SetSpeed(const Vector3& v) { ChangeMotion(m_vecSpeed, v, false, false, MSG_VEHICLE_SPEED); }
void CVehicle::AddSpeed(const Vector3& v) { ChangeMotion(m_vecSpeed, v, true, false, MSG_VEHICLE_SPEED_ADD); }
void CVehicle::AddRelativeSpeed(const Vector3& v)
{
    ChangeMotion(m_vecSpeed, v, true, true, MSG_VEHICLE_SPEED_ADD_RELATIVE);
}
void CVehicle::SetTurnSpeed(const Vector3& v) { ChangeMotion(m_vecTurnSpeed, v, false, false, MSG_VEHICLE_TURN_SPEED); }
void CVehicle::AddTurnSpeed(const Vector3& v) { ChangeMotion(m_vecTurnSpeed, v, true, false, MSG_VEHICLE_TURN_SPEED_ADD); }
void CVehicle::AddRelativeTurnSpeed(const Vector3& v)
{
    ChangeMotion(m_vecTurnSpeed, v, true, true, MSG_VEHICLE_TURN_SPEED_ADD_RELATIVE);
}

// Sends the damage word to the syncer and starts the lock that ApplyUpdate respects. The lock
// starts even when there is no syncer to receive the message.
void CVehicle::PushDamage()
{
    m_uDamageLockUntil = Host().Now() + VEHICLE_DAMAGE_LOCK_MS;
    BitWriter out;
    WriteHeader(out, MSG_VEHICLE_DAMAGE, GetWireId());
    out.WriteU32(m_uDamage);
    SendToSyncer(out);
}

void CVehicle::SetDamage(uint32_t damage)
{
    // An unchanged word sends nothing and starts no lock, unlike SetDamageField, which pushes
    // every time.
    if (IsPendingDelete() || damage == m_uDamage)
        return;
    m_uDamage = damage;
    PushDamage();
}

void CVehicle::SetDamageField(int shift, int value)
{
    if (IsPendingDelete())
        return;
    // Shifting a 32-bit value by 32 or more is undefined, hence the mask. For part 3 and status 2
    // the shift is 6, the mask 0xC0 and the bits written 0x80.
    const unsigned s = static_cast<unsigned>(shift) & 31u;
    const uint32_t mask = 3u << s;
    m_uDamage = (m_uDamage & ~mask) | ((static_cast<uint32_t>(value) & 3u) << s);
    PushDamage();
}

void CVehicle::SetPartStatus(int part, int status) { SetDamageField(2 * part, status); }
// Two bits per item: parts 0 to 10 fill bits 0 to 21 and tyres 0 to 4 fill bits 22 to 31. A tyre
// index of 5 would wrap round to part 0.
void CVehicle::SetTyreStatus(int tyre, int status) { SetDamageField(2 * tyre + 22, status); }
int CVehicle::GetPartStatus(int part) const { return static_cast<int>((m_uDamage >> ((2u * part) & 31u)) & 3u); }
int CVehicle::GetTyreStatus(int tyre) const { return static_cast<int>((m_uDamage >> ((2u * tyre + 22u) & 31u)) & 3u); }
