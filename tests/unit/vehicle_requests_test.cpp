// What clients ask of vehicles, read from their payloads: only the syncer
// toggles its status bits and reports a wreck, and a state report needs the
// started server and the vehicle's current respawn count.
#include "shared/message_ids.h"
#include "shared/wire.h"
#include "vehicle_fixture.h"
#include "entities/sector_grid.h"
#include "world/vehicle_requests.h"

namespace {

using VehicleRequestsTest = VehicleTest;

// Builds a payload of a 16-bit vehicle id and one byte, without the leading message id, since the
// handlers receive the reader already past it. Values above 255 lose their high bits.
BitWriter IdAnd(int vehicleId, int value)
{
    BitWriter out;
    out.WriteU16(static_cast<uint16_t>(vehicleId));
    out.WriteU8(static_cast<uint8_t>(value));
    return out;
}

TEST_F(VehicleRequestsTest, OnlyTheSyncerTogglesStatusBitsAndReportsAWreck)
{
    CVehicle* v = MakeVehicle();
    AddPlayer(0);
    AddPlayer(1);
    m_host.viewers[v->GetId()] = {0, 1};
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(0);
    // The rows share one vehicle, so the flags add up: sender 1 is refused and leaves 0x00, then
    // sender 0 sets 0x08, and the last row adds 0x10 to make 0x18.
    struct Case {
        int sender;
        uint8_t bit;
        uint8_t flags;
    } cases[] = {{1, VEHICLE_STATUS_OPTION_5, 0x00}, {0, VEHICLE_STATUS_OPTION_5, 0x08}, {0, VEHICLE_STATUS_CLIENT_10, 0x18}};
    for (const Case& c : cases) {
        const BitWriter payload = IdAnd(v->GetId(), 1);
        // A reader is used up by the handler, so each report gets a new one over the same bytes.
        BitReader in(payload.Data(), payload.ByteCount());
        HandleStatusBitReport(*m_vehicles, c.sender, in, c.bit);
        EXPECT_EQ(v->m_byStatusFlags, c.flags) << c.sender;
    }
    EXPECT_EQ(m_host.With(MSG_VEHICLE_STATUS).size(), 4u);  // two changes, two viewers

    BitWriter wreck;
    wreck.WriteU16(static_cast<uint16_t>(v->GetId()));
    wreck.WriteU32(7);
    wreck.WriteU8(1);
    // Slot 1 is a player but not the syncer, slot 5 holds no player, and slot 0 is the syncer.
    for (int sender : {1, 5, 0}) {
        BitReader in(wreck.Data(), wreck.ByteCount());
        HandleWreckReport(*m_vehicles, sender, in);
    }
    EXPECT_TRUE(v->m_bWrecked);
    EXPECT_EQ(Events("explode").size(), 1u);

    // A payload too short for its fields reads them as 0 and names no vehicle.
    const uint8_t shortPayload[1] = {0};
    BitReader in(shortPayload, sizeof shortPayload);
    HandleStatusBitReport(*m_vehicles, 0, in, VEHICLE_STATUS_OPTION_5);
    EXPECT_EQ(v->m_byStatusFlags, 0x18);
}

TEST_F(VehicleRequestsTest, StateReportsNeedTheStartedServerAndTheCurrentRespawnCount)
{
    CVehicle* v = MakeVehicle();
    AddPlayer(0);
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(0);
    // Written directly, without a respawn, so that a report carrying 7 is one respawn behind.
    v->m_usRespawnCount = 8;
    // Each of the first two rows breaks one condition, a stale count or a server not started; the
    // last meets both.
    struct Case {
        uint16_t respawnCount;
        bool started;
        bool applied;
    } cases[] = {{7, true, false}, {8, false, false}, {8, true, true}};
    for (const Case& c : cases) {
        VehicleStateRecord record;
        record.vecPosition = Vector3(9.0f, 9.0f, 9.0f);
        BitWriter out;
        out.WriteU16(static_cast<uint16_t>(v->GetId()));
        out.WriteU16(c.respawnCount);
        WriteRecord(out, record);
        // Moves the vehicle back to the origin before each report, so a match with (9, 9, 9) can
        // come only from this row.
        SetEntityPosition(*v, Vector3());
        BitReader in(out.Data(), out.ByteCount());
        HandleUnoccupiedReport(*m_vehicles, 0, in, c.started);
        EXPECT_EQ(v->m_vecPosition == record.vecPosition, c.applied) << c.respawnCount << " " << c.started;
    }
}

TEST_F(VehicleRequestsTest, EntryDoneEndsTheGraceAndRadioComesFromTheSyncingOccupant)
{
    CVehicle* v = MakeVehicle();
    CPlayer* p = AddPlayer(0);
    Seat(*p, *v, 0);
    v->m_nSyncMode = VEHICLE_SYNC_DRIVER;
    v->SetSyncer(0);
    // Seat leaves this flag alone, so the test raises it before the handler clears it.
    p->m_bEntryGrace = true;
    HandleEntryDone(*m_vehicles, 0);
    EXPECT_FALSE(p->m_bEntryGrace);
    const BitWriter radio = IdAnd(v->GetId(), 44);
    BitReader in(radio.Data(), radio.ByteCount());
    HandleRadioRequest(*m_vehicles, 0, in);
    // The requested 44 is above the highest station and is stored as 30.
    EXPECT_EQ(v->m_byRadio, 30);
    EXPECT_TRUE(m_host.With(MSG_VEHICLE_RADIO_STATE).empty());  // the only occupant asked
}

}  // namespace
