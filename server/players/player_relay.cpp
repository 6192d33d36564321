// The once-per-tick relay of a player's synchronisation to the players that
// see it. The records are rebuilt from the stored state (after the key rule
// and the anticheat checks), never copied from the client's message.
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "players/weapon_slots.h"
#include "shared/message_ids.h"

namespace {

constexpr uint16_t LAST_VEHICLE_SURFACE = 1000;
constexpr uint16_t FIRST_OBJECT_SURFACE = 1001;
constexpr uint16_t LAST_OBJECT_SURFACE = 4000;

// The entity a surface code names, for the streamed-in test.
bool SurfaceEntity(uint16_t surface, EntityKind& kind, int& id)
{
    if (surface >= 1 && surface <= LAST_VEHICLE_SURFACE) {
        kind = EntityKind::Vehicle;
        id = surface;
        return true;
    }
    if (surface >= FIRST_OBJECT_SURFACE && surface <= LAST_OBJECT_SURFACE) {
        kind = EntityKind::Object;
        id = surface - FIRST_OBJECT_SURFACE;
        return true;
    }
    return false;
}

void WriteOnFootRelay(BitWriter& out, uint8_t pending, int slot, const OnFootRecord& onFoot, const AimRecord& aim)
{
    out.WriteU8(static_cast<uint8_t>(pending == RELAY_AIM ? MSG_AIM_SYNC_RELAY : MSG_ONFOOT_SYNC_RELAY));
    out.WriteU8(static_cast<uint8_t>(slot));
    WriteRecord(out, onFoot);
    if (pending == RELAY_AIM)
        WriteRecord(out, aim);
}

// The receivers of one relay, collected so the message is handed to the
// endpoint once for all of them.
class CViewerList {
public:
    void Add(int playerId)
    {
        if (m_nCount < MAX_PLAYERS)
            m_anIds[m_nCount++] = playerId;
    }
    void Send(IMessageSink& sink, const BitWriter& message, int priority, int reliability) const
    {
        if (m_nCount > 0)
            sink.SendToPlayers(m_anIds, m_nCount, message, priority, reliability);
    }

private:
    int m_anIds[MAX_PLAYERS];
    int m_nCount = 0;
};

}  // namespace

// What the slot table holds for the slot in hand (the relays carry that,
// not the ammunition last reported).
uint16_t CPlayer::HeldSlotAmmo() const
{
    return m_ausSlotAmmo[m_byWeaponSlot < WEAPON_SLOT_COUNT ? m_byWeaponSlot : 0];
}

OnFootRecord CPlayer::BuildOnFootRecord() const
{
    OnFootRecord record;
    record.vecPosition = m_vecPosition;
    record.fHeading = m_fHeading;
    record.vecVelocity = m_vecVelocity;
    record.usKeys = m_usKeys;
    record.usSurface = m_usSurface;
    record.usAmmo = HeldSlotAmmo();
    record.byHealth = m_byHealth;
    record.byArmour = m_byArmour;
    record.byAction = m_byAction;
    record.byAnimation = m_byAnimation;
    record.byWeapon = m_byWeapon;
    record.byFlags = m_byFlags;
    return record;
}

AimRecord CPlayer::BuildAimRecord() const
{
    AimRecord record;
    record.vecAimPosition = m_vecAimPosition;
    record.vecAimDirection = m_vecAimDirection;
    return record;
}

DriverRecord CPlayer::BuildDriverRecord() const
{
    DriverRecord record;
    record.usKeys = m_usKeys;
    record.usVehicle = m_usVehicle;
    record.usAmmo = HeldSlotAmmo();
    record.byHealth = m_byHealth;
    record.byArmour = m_byArmour;
    record.byWeapon = m_byWeapon;
    return record;
}

PassengerRecord CPlayer::BuildPassengerRecord() const
{
    PassengerRecord record;
    record.usVehicle = m_usVehicle;
    record.byHealth = m_byHealth;
    record.byArmour = m_byArmour;
    record.bySeat = static_cast<uint8_t>(m_byEntrySeat == 255 ? 0 : m_byEntrySeat + 1);
    return record;
}

void CPlayer::RelayPendingSync()
{
    const uint8_t pending = m_byPendingRelay;
    m_byPendingRelay = RELAY_NONE;
    IPlayerStreaming* streaming = m_pool.GetStreaming();
    if (pending == RELAY_NONE || !streaming)
        return;
    IMessageSink& sink = m_pool.Services().sink;
    ISyncVehicles* vehicles = m_pool.GetSyncLinks().pVehicles;
    const int slot = GetId();

    if (pending == RELAY_ON_FOOT || pending == RELAY_AIM) {
        OnFootRecord onFoot = BuildOnFootRecord();
        const AimRecord aim = BuildAimRecord();
        BitWriter world;
        WriteOnFootRelay(world, pending, slot, onFoot, aim);
        // Receivers that have the surface streamed in place the player on it
        // themselves; everybody else gets the world position.
        EntityKind surfaceKind = EntityKind::Player;
        int surfaceId = -1;
        BitWriter relative;
        if (SurfaceEntity(m_usSurface, surfaceKind, surfaceId)) {
            onFoot.vecPosition = m_vecSurfacePosition;
            WriteOnFootRelay(relative, pending, slot, onFoot, aim);
        }
        // Each form goes out once, to all of its receivers.
        CViewerList onWorld, onRelative;
        streaming->ForEachViewer(EntityKind::Player, slot, [&](CPlayer& viewer) {
            const bool onSurface = surfaceId >= 0 && streaming->IsStreamedIn(viewer.GetId(), surfaceKind, surfaceId);
            (onSurface ? onRelative : onWorld).Add(viewer.GetId());
        });
        onWorld.Send(sink, world, HIGH_PRIO, REL_UNRELIABLE);
        onRelative.Send(sink, relative, HIGH_PRIO, REL_UNRELIABLE);
        return;
    }

    const int vehicleId = m_usVehicle;
    BitWriter out;
    bool vehicleExists = false;
    if (pending == RELAY_DRIVER) {
        // Nothing describes a vehicle that is gone, so nothing is relayed.
        VehicleStateRecord state;
        if (!vehicles || !vehicles->BuildRecord(vehicleId, state))
            return;
        vehicleExists = true;
        out.WriteU8(MSG_DRIVER_SYNC_RELAY);
        out.WriteU8(static_cast<uint8_t>(slot));
        WriteRecord(out, BuildDriverRecord());
        WriteRecord(out, state);
    } else if (pending == RELAY_PASSENGER) {
        vehicleExists = vehicles && vehicles->GetModel(vehicleId) >= 0;
        out.WriteU8(MSG_PASSENGER_SYNC_RELAY);
        out.WriteU8(static_cast<uint8_t>(slot));
        WriteRecord(out, BuildPassengerRecord());
    } else {
        return;
    }
    CViewerList receivers;
    streaming->ForEachViewer(EntityKind::Player, slot, [&](CPlayer& viewer) {
        if (vehicleExists && !streaming->IsStreamedIn(viewer.GetId(), EntityKind::Vehicle, vehicleId))
            return;
        receivers.Add(viewer.GetId());
    });
    receivers.Send(sink, out, HIGH_PRIO, REL_UNRELIABLE);
}
