// Vehicles on an in-process server with real clients: entry requests and
// their answers, the nearest player taking an empty vehicle, its reports
// relayed to the others (never back to it), and the hand-over when another
// player comes nearer.
#include <gtest/gtest.h>

#include "core/server.h"
#include "entities/sector_grid.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "shared/sync_records.h"
#include "streaming/streamer.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "world/vehicle.h"

#include "funcs_support.h"
#include "two_players_fixture.h"

namespace {

using namespace funcs_test;

CPlayer* Place(ServerFixture& fixture, TestClient& client, float x, float y)
{
    CPlayer* player = fixture.Server().GetPlayerPool()->Get(fixture.IndexOf(client));
    if (player) {
        player->m_bSpawned = true;
        SetEntityPosition(*player, Vector3(x, y, 10.0f));
        fixture.Server().GetStreamer()->UpdatePlayer(*player);
    }
    return player;
}

BitWriter EntryRequest(int vehicleId, int code, int detail, int kind)
{
    BitWriter out;
    out.WriteU16(static_cast<uint16_t>(vehicleId));
    out.WriteU8(static_cast<uint8_t>(code));
    out.WriteU8(static_cast<uint8_t>(detail));
    out.WriteU8(static_cast<uint8_t>(kind));
    return out;
}

// Waits for a message while the clock runs (the proximity pass starts a
// cycle at most once a second).
std::optional<ReceivedMessage> WaitAdvancing(ServerFixture& fixture, TestClient& client, int id)
{
    std::optional<ReceivedMessage> found;
    fixture.TickUntil(
        [&] {
            client.Pump();
            found = client.Take(id);
            return found.has_value();
        },
        ServerFixture::WAIT_TIMEOUT, 100);
    return found;
}

// The last byte of 163 is the result code.
int RefusalCode(const ReceivedMessage& message) { return message.payload.empty() ? -1 : message.payload.back(); }

class VehicleServer : public TwoPlayersServer {
protected:
    VehicleServer() : TwoPlayersServer(WithScriptables({"scriptable"})) {}

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(JoinAndPlace(Place, 60.0f));
        m_id = Funcs()->CreateVehicle(130, 1, 5.0f, 0.0f, 10.0f, 0.0f, 1, 2);
        ASSERT_EQ(m_id, 1);
        ASSERT_TRUE(m_fixture.WaitFor(*m_a, MSG_VEHICLE_CREATE));
        ASSERT_TRUE(m_fixture.WaitFor(*m_b, MSG_VEHICLE_CREATE));
    }
    CVehicle& Vehicle() { return *m_fixture.Server().GetVehiclePool()->Get(m_id); }

    int m_id = 0;
};

TEST_F(VehicleServer, EntryRequestsAreAnsweredWithTheirCodes)
{
    m_a->Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(m_id, 15, 1, 18));
    auto accepted = m_fixture.WaitFor(*m_a, MSG_VEHICLE_ENTRY_ACCEPTED);
    ASSERT_TRUE(accepted);
    BitReader in(accepted->payload);
    EXPECT_EQ(in.ReadU32(), m_pa->GetKey());
    EXPECT_EQ(in.ReadU16(), m_id);
    EXPECT_EQ(in.ReadU8(), 15);
    EXPECT_EQ(in.ReadU8(), 1);
    EXPECT_EQ(in.ReadU8(), 18);
    EXPECT_EQ(in.ReadU8(), Vehicle().m_byRadio);
    EXPECT_TRUE(m_fixture.WaitFor(*m_b, MSG_VEHICLE_ENTRY_ACCEPTED));  // Bob sees Alice

    // The driver's seat is taken (through the other door): 9.
    m_b->Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(m_id, 11, 4, 18));
    auto refused = m_fixture.WaitFor(*m_b, MSG_VEHICLE_ENTRY_REFUSED);
    ASSERT_TRUE(refused);
    EXPECT_EQ(RefusalCode(*refused), 9);
    // A passenger's seat, refused by the plugin: 70, and the seat is free.
    Scriptable("scriptable")->answers[13] = 0;
    m_b->Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(m_id, 16, 2, 17));
    refused = m_fixture.WaitFor(*m_b, MSG_VEHICLE_ENTRY_REFUSED);
    ASSERT_TRUE(refused);
    EXPECT_EQ(RefusalCode(*refused), 70);
    EXPECT_EQ(Vehicle().m_abyPassengerState[1], SEAT_FREE);
    // A vehicle that does not exist: 2.
    m_b->Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(77, 15, 1, 18));
    refused = m_fixture.WaitFor(*m_b, MSG_VEHICLE_ENTRY_REFUSED);
    ASSERT_TRUE(refused);
    EXPECT_EQ(RefusalCode(*refused), 2);
}

TEST_F(VehicleServer, NearestViewerSyncsAnEmptyVehicleAndIsReplacedByANearerOne)
{
    // The proximity pass (once a second) gives the vehicle to Alice, 5 units off.
    auto assigned = WaitAdvancing(m_fixture, *m_a, MSG_VEHICLE_SYNC_ASSIGN);
    ASSERT_TRUE(assigned);
    EXPECT_EQ(Vehicle().m_bySyncer, m_pa->GetId());
    EXPECT_EQ(Vehicle().m_nSyncMode, VEHICLE_SYNC_NEAREST);

    // Alice's report is relayed to Bob with the pair zeroed, not to Alice.
    VehicleStateRecord record = Vehicle().BuildRecord();
    record.vecPosition = Vector3(7.0f, 1.0f, 10.0f);
    record.afAuxPair[0] = 3.0f;
    record.afAuxPair[1] = 4.0f;
    BitWriter report;
    report.WriteU16(static_cast<uint16_t>(m_id));
    report.WriteU16(Vehicle().m_usRespawnCount);
    WriteRecord(report, record);
    m_a->Send(MSG_UNOCCUPIED_VEHICLE_SYNC, report);
    auto relayed = m_fixture.WaitFor(*m_b, MSG_UNOCCUPIED_VEHICLE_RELAY);
    ASSERT_TRUE(relayed);
    BitReader in(relayed->payload);
    EXPECT_EQ(in.ReadU16(), m_id);
    VehicleStateRecord got;
    ASSERT_TRUE(ReadRecord(in, got));
    EXPECT_EQ(got.vecPosition, record.vecPosition);
    EXPECT_EQ(got.afAuxPair[0], 0.0f);
    EXPECT_EQ(got.afAuxPair[1], 0.0f);
    m_fixture.TickFor(5);
    EXPECT_EQ(m_a->Count(MSG_UNOCCUPIED_VEHICLE_RELAY), 0);
    EXPECT_EQ(Vehicle().m_vecPosition, record.vecPosition);

    // A report with a stale respawn count moves nothing.
    BitWriter stale;
    stale.WriteU16(static_cast<uint16_t>(m_id));
    stale.WriteU16(static_cast<uint16_t>(Vehicle().m_usRespawnCount + 1));
    record.vecPosition = Vector3(50.0f, 50.0f, 10.0f);
    WriteRecord(stale, record);
    m_a->Send(MSG_UNOCCUPIED_VEHICLE_SYNC, stale);
    m_fixture.TickFor(5);
    EXPECT_EQ(Vehicle().m_vecPosition, Vector3(7.0f, 1.0f, 10.0f));

    // Alice walks off to 95 units; Bob comes to 20: 88 > 2.5 x 13.
    Place(m_fixture, *m_a, 95.0f, 0.0f);
    Place(m_fixture, *m_b, 20.0f, 0.0f);
    EXPECT_TRUE(WaitAdvancing(m_fixture, *m_b, MSG_VEHICLE_SYNC_ASSIGN));
    EXPECT_TRUE(m_fixture.WaitFor(*m_a, MSG_VEHICLE_SYNC_RELEASE));
    EXPECT_EQ(Vehicle().m_bySyncer, m_pb->GetId());
}

}  // namespace
