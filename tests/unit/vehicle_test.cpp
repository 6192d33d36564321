// CVehicle and CVehiclePool: creation, the per-tick checks, the options and
// the messages they send, the syncer rules and what a report changes.
#include <cmath>

#include "shared/message_ids.h"
#include "shared/wire.h"
#include "vehicle_fixture.h"

namespace {

// Two models exist here, 6400 as a bike and 6401 as a single. GetType answers for other ids too,
// so whether a model exists must come from IsLoaded.
class CTwoCustomModels final : public ICustomVehicleModels {
public:
    bool IsLoaded(int model) const override { return model == 6400 || model == 6401; }
    int GetType(int model) const override { return model == 6400 ? VEHICLE_TYPE_BIKE : VEHICLE_TYPE_SINGLE; }
};

// Health 900 differs from the 1000 of a new vehicle, which lets a test see that the record was
// applied. The remaining fields keep their defaults.
VehicleStateRecord RecordAt(const Vector3& position)
{
    VehicleStateRecord record;
    record.vecPosition = position;
    record.fHealth = 900.0f;
    return record;
}

TEST(VehicleModels, ValidModelsTypesAndTheCustomHook)
{
    EXPECT_TRUE(IsValidVehicleModel(130));
    EXPECT_TRUE(IsValidVehicleModel(236));
    // 129 and 237 lie just outside the built-in range 130 to 236, while 165, 180 and 181 are gaps
    // inside it. The ids from 6400 up are invalid as long as no custom hook is set.
    for (int model : {129, 165, 180, 181, 237, 6400, 6499, 6500})
        EXPECT_FALSE(IsValidVehicleModel(model)) << model;
    EXPECT_EQ(GetVehicleModelType(136), VEHICLE_TYPE_SINGLE);
    EXPECT_EQ(GetVehicleModelType(223), VEHICLE_TYPE_SINGLE);
    EXPECT_EQ(GetVehicleModelType(198), VEHICLE_TYPE_BIKE);
    EXPECT_EQ(GetVehicleModelType(130), VEHICLE_TYPE_CAR);

    CTwoCustomModels custom;
    // The hook is global and points at a local object, so it has to be set back to null before
    // this test returns.
    SetCustomVehicleModels(&custom);
    EXPECT_TRUE(IsValidVehicleModel(6400));
    // The hook is set, but it does not report 6402 as loaded.
    EXPECT_FALSE(IsValidVehicleModel(6402));
    EXPECT_EQ(GetVehicleModelType(6400), VEHICLE_TYPE_BIKE);
    EXPECT_EQ(GetVehicleModelType(6401), VEHICLE_TYPE_SINGLE);
    SetCustomVehicleModels(nullptr);
    EXPECT_FALSE(IsValidVehicleModel(6400));
}

TEST_F(VehicleTest, CreationSetsTheInitialStateAndTellsThePlugins)
{
    // A refused model raises no callback and uses up no id: the first vehicle created below still
    // gets id 1.
    for (int model : {165, 180, 181})
        EXPECT_EQ(m_vehicles->Create(model, 1, Vector3(), 0.0f, 0, 0), -1);
    EXPECT_TRUE(s_events.empty());

    // Each coordinate is brought into range separately: x 5000 becomes 1550, the NaN y becomes 0
    // and z -500 becomes -100. World 0 becomes 1.
    CVehicle* v = MakeVehicle(130, Vector3(5000.0f, NAN, -500.0f), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetId(), 1);
    EXPECT_EQ(v->m_usWorld, 1);
    EXPECT_EQ(v->m_vecSpawnPosition, Vector3(1550.0f, 0.0f, -100.0f));
    EXPECT_EQ(v->m_vecPosition, v->m_vecSpawnPosition);
    EXPECT_EQ(v->m_fHealth, 1000.0f);
    EXPECT_EQ(v->m_bySyncer, 255);
    EXPECT_EQ(v->m_byDriver, 255);
    EXPECT_EQ(v->m_abyPassenger[7], 255);
    EXPECT_EQ(v->m_abyDoorPlayer[3], 255);
    EXPECT_EQ(v->m_uLastUsed, m_host.now);
    // The arguments are kind 1, vehicle id 1 and deleted 0.
    EXPECT_EQ(s_events, (std::vector<VehicleEvent>{{"entity", {1, 1, 0}}}));
    EXPECT_EQ(m_host.streamEvents, (std::vector<std::string>{"update 1"}));

    CVehicle* w = MakeVehicle(130, Vector3(), -5);
    EXPECT_EQ(w->m_usWorld, 1);
    // Creation raises worlds below 1 to 1, but SetWorld accepts 0 as it is.
    w->SetWorld(0);
    EXPECT_EQ(w->m_usWorld, 0);

    // Angle about z: the spawn rotation is (0, 0, angle) as a quaternion.
    const int id = m_vehicles->Create(130, 1, Vector3(), 1.5707964f, 0, 0);
    // A quaternion holds the half angle: for a quarter turn, z is sin(45°) and w is cos(45°), both
    // about 0.7071. The spawn rotation and the current rotation both start from it.
    EXPECT_NEAR(m_vehicles->Get(id)->m_quatSpawnRotation.z, std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(m_vehicles->Get(id)->m_quatRotation.w, std::sqrt(0.5f), 1e-6);
}

TEST_F(VehicleTest, RadioStationOfANewVehicleIsNeverNine)
{
    for (uint32_t seed : {1u, 2u, 12345u}) {
        m_vehicles->SeedRadio(seed);
        int seen[11] = {};
        for (int i = 0; i < 2000; ++i) {
            const uint8_t station = m_vehicles->NextRadioStation();
            // An ASSERT, because the station indexes the 11 counters on the next line and a larger
            // value would write past them.
            ASSERT_LE(station, 10);
            ++seen[station];
        }
        EXPECT_EQ(seen[9], 0);
        EXPECT_GT(seen[10], 0);
        EXPECT_GT(seen[0], 0);
    }
}

TEST_F(VehicleTest, OptionsStatusBitsAndExtraByte)
{
    CVehicle* v = MakeVehicle();
    m_host.viewers[v->GetId()] = {3};
    EXPECT_TRUE(v->SetOption(1, true));
    EXPECT_TRUE(v->SetOption(1, true));  // unchanged: nothing sent
    EXPECT_TRUE(v->SetOption(2, true));
    EXPECT_TRUE(v->SetOption(4, true));
    EXPECT_TRUE(v->SetOption(5, true));
    EXPECT_TRUE(v->SetOption(0, true));  // doors: nothing sent
    EXPECT_FALSE(v->SetOption(6, true));
    EXPECT_FALSE(v->SetOption(-1, true));
    // Options 1, 2, 4 and 5 each own one of the low four bits. The door lock, option 0, is kept
    // apart in m_bDoorsLocked and does not show up here.
    EXPECT_EQ(v->m_byStatusFlags, 0x0F);
    EXPECT_TRUE(v->m_bDoorsLocked);
    // Four real changes with one viewer make four messages; the repeated option 1 and the door
    // lock add none.
    EXPECT_EQ(m_host.With(MSG_VEHICLE_STATUS).size(), 4u);
    // Option 3, the radio lock, is the one this test has not set.
    for (int option = 0; option < 6; ++option)
        EXPECT_EQ(v->GetOption(option), option != 3) << option;

    v->SetExtra(0);  // unchanged, sent all the same
    v->SetExtra(0x5A);
    const auto status = m_host.With(MSG_VEHICLE_STATUS);
    ASSERT_EQ(status.size(), 6u);
    // After the message id come the vehicle id with its high byte first (0, 1), the status flags
    // and the extra byte.
    EXPECT_EQ(status.back().bytes, (std::vector<uint8_t>{MSG_VEHICLE_STATUS, 0, 1, 0x0F, 0x5A}));
    EXPECT_EQ(status.back().to, 3);
}

TEST_F(VehicleTest, RadioStationIsCappedAndOnlyTheSyncingOccupantMayChangeIt)
{
    CVehicle* v = MakeVehicle();
    CPlayer* driver = AddPlayer(0);
    CPlayer* passenger = AddPlayer(1);
    Seat(*driver, *v, 0);
    Seat(*passenger, *v, 2);
    // A requester of -1 stands for the server itself, which passes the syncer test and leaves no
    // occupant out of the send.
    v->SetRadio(200, -1);
    EXPECT_EQ(v->m_byRadio, 30);
    // The value is cut to a byte before the cap applies: 256 becomes 0, whereas capping first
    // would have given 30.
    v->SetRadio(256, -1);
    EXPECT_EQ(v->m_byRadio, 0);
    // Radio messages go to the occupants, not to the viewers, of which this vehicle has none. Two
    // changes to two occupants make four sends.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_RADIO_STATE), (std::vector<int>{0, 1, 0, 1}));
    // 250: id, station, then one bit for the lock.
    EXPECT_EQ(m_host.sent.back().bytes, (std::vector<uint8_t>{MSG_VEHICLE_RADIO_STATE, 0, 1, 0, 0x00}));

    m_host.sent.clear();
    v->SetRadio(5, 1);  // the passenger is not the syncer
    EXPECT_EQ(v->m_byRadio, 0);
    // Set directly rather than through SetSyncer, so that no assign or release messages are mixed
    // in.
    v->m_bySyncer = 1;
    v->SetRadio(5, 1);
    EXPECT_EQ(v->m_byRadio, 5);
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_RADIO_STATE), (std::vector<int>{0}));  // not the requester

    m_host.sent.clear();
    v->SetOption(3, true);
    v->SetOption(3, true);
    // Locking twice sends once, as the second call changes nothing.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_RADIO_STATE), (std::vector<int>{0, 1}));
    // The lock is the first bit of the last byte, written from the top, so a set lock reads as
    // 0x80.
    EXPECT_EQ(m_host.sent.back().bytes, (std::vector<uint8_t>{MSG_VEHICLE_RADIO_STATE, 0, 1, 5, 0x80}));
}

TEST_F(VehicleTest, LostVehicleIsRespawnedAtTheFirstCheckThreeSecondsAfterItsLastUse)
{
    CVehicle* v = MakeVehicle(130, Vector3(10.0f, 10.0f, 5.0f));
    // At z -60 the vehicle counts as lost. The false flags keep the move from being announced or
    // putting anyone out.
    v->SetPosition(Vector3(10.0f, 10.0f, -60.0f), false, false);
    const uint32_t used = m_host.now;
    m_host.now = used + 2000;
    m_vehicles->Tick();
    // The tick at 2000 ms does run the check, but the three seconds are not over. It also starts
    // the 500 ms pause that makes the tick at 2400 ms skip the check.
    EXPECT_EQ(v->m_usRespawnCount, 0);
    m_host.now = used + 2400;  // within 500 ms of the last check
    m_vehicles->Tick();
    m_host.now = used + 3001;
    m_vehicles->Tick();  // 2000 + 500 < 3001: checked, and 1000 + 3000 < 4001
    EXPECT_EQ(v->m_usRespawnCount, 1);
    // Back at the height it was created with, not the one it was lost at.
    EXPECT_EQ(v->m_vecPosition.z, 5.0f);
    EXPECT_EQ(Events("respawn").size(), 1u);  // the same tick

    // Above the world's respawn height.
    v->SetPosition(Vector3(0.0f, 0.0f, 250.0f), false, false);
    // The host's respawn height is 200, so z 250 is lost too. One step of 3001 ms gets past both
    // the pause between checks and the three-second wait.
    m_host.now += 3001;
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 2);
}

TEST_F(VehicleTest, IdleVehicleRespawnsEveryIdlePeriod)
{
    CVehicle* v = MakeVehicle();
    v->SetIdleRespawnTime(60000);
    const uint32_t start = m_host.now;
    m_host.now = start + 60000;
    m_vehicles->Tick();
    // The idle time must be exceeded, not just reached: 60000 ms is too early and 60001 ms is
    // enough.
    EXPECT_EQ(v->m_usRespawnCount, 0);
    m_host.now = start + 60001;
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 1);
    // A respawn restarts the idle period, so the second one is due 60001 ms after the first, at
    // 120002.
    m_host.now = start + 120002;
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 2);
}

TEST_F(VehicleTest, ExplodeWreckRespawnAndWhatARespawnKeeps)
{
    CVehicle* v = MakeVehicle(130, Vector3(1.0f, 2.0f, 3.0f));
    m_host.viewers[v->GetId()] = {4};
    CPlayer* p = AddPlayer(4);
    // Writing the fields directly makes slot 4 the syncer without sending an assign message.
    v->m_bySyncer = 4;
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSpeed(Vector3(1.0f, 0.0f, 0.0f));
    v->SetColours(7, 8);
    v->SetDamage(0x1234);
    // A reported explosion counts only when the sender is the syncer.
    EXPECT_FALSE(v->Explode(5, false));  // not the syncer
    EXPECT_TRUE(v->Explode(4, false));
    EXPECT_FALSE(v->Explode(-1, true));  // already wrecked: nothing sent
    EXPECT_EQ(m_host.With(MSG_VEHICLE_WRECK).size(), 1u);
    EXPECT_EQ(Events("explode").size(), 1u);
    const uint32_t exploded = m_host.now;

    // Emptied so that the recipient checks below see just the traffic of the respawn.
    m_host.sent.clear();
    m_host.now = exploded + 5000;
    // A wreck stays for five full seconds: at exactly 5000 ms nothing happens, and 1 ms later it
    // respawns.
    m_vehicles->Tick();
    EXPECT_TRUE(v->m_bWrecked);
    m_host.now = exploded + 5001;
    m_vehicles->Tick();
    EXPECT_FALSE(v->m_bWrecked);
    EXPECT_EQ(Events("respawn").size(), 1u);
    EXPECT_EQ(v->m_usRespawnCount, 1);
    // Health, damage, syncer and sync mode go back to their initial values, while the speed and
    // the colours changed above survive.
    EXPECT_EQ(v->m_fHealth, 1000.0f);
    EXPECT_EQ(v->m_uDamage, 0u);
    EXPECT_EQ(v->m_vecSpeed, Vector3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(v->m_byColour1, 7);
    EXPECT_EQ(v->m_bySyncer, 255);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_NONE);
    // The syncer is released, then the vehicle streams out and in again.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_SYNC_RELEASE), (std::vector<int>{4}));
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_DESTROY), (std::vector<int>{4}));
    (void)p;

    // A plugin's respawn raises the callback at the vehicle's next tick.
    s_events.clear();
    v->Respawn();
    EXPECT_TRUE(s_events.empty());
    // The clock has not moved since the previous tick, so the pending callback does not wait for
    // the 500 ms check.
    m_vehicles->Tick();
    EXPECT_EQ(Events("respawn").size(), 1u);
}

TEST_F(VehicleTest, TickSurvivesAPluginDeletingTheNextVehicle)
{
    CVehicle* a = MakeVehicle();
    CVehicle* b = MakeVehicle();
    CVehicle* c = MakeVehicle();
    // Leaves a respawn callback pending on all three, so the next tick raises one for each vehicle
    // it still reaches.
    for (CVehicle* v : {a, b, c})
        v->Respawn();
    // The ids are taken now because the pointers to b and c must not be used once the pool has
    // deleted them.
    const int aId = a->GetId(), bId = b->GetId(), cId = c->GetId();
    // The walk is newest first: c, b, a. While c's callback runs, delete b
    // (next) and c itself.
    s_inside = [&](const VehicleEvent& e) {
        // The event name has to be tested: the deletions raise "entity" events that come back into
        // this hook, and there args[0] is the kind rather than a vehicle id.
        if (e.name == "respawn" && e.args[0] == cId) {
            m_vehicles->Delete(bId);
            m_vehicles->Delete(e.args[0]);
        }
    };
    m_vehicles->Tick();
    s_inside = nullptr;
    // b is deleted before its turn and gets no respawn callback, yet the walk still gets to a
    // although both c and its successor are gone.
    EXPECT_EQ(m_vehicles->Get(bId), nullptr);
    EXPECT_NE(m_vehicles->Get(aId), nullptr);
    std::vector<int> respawned;
    for (const VehicleEvent& e : Events("respawn"))
        respawned.push_back(e.args[0]);
    EXPECT_EQ(respawned, (std::vector<int>{3, aId}));
    // Destruction tells the plugins after the vehicle left every viewer.
    EXPECT_EQ(Events("entity").back(), (VehicleEvent{"entity", {1, 3, 1}}));
}

TEST_F(VehicleTest, ProximityHandOverFollowsTheDistanceRule)
{
    // The vehicle sits at the origin with one player on the x axis and the other on the y axis, so
    // each number is directly that player's distance. In the last two rows the syncer is beyond
    // 105 and the other player is too far away to take over, so nobody syncs.
    struct Case {
        float syncer, other;
        int expectedSyncer;
    } cases[] = {
        {40.0f, 45.0f, 0},   // no hand-over
        {40.0f, 10.0f, 1},   // 40 > 2.5 x 10
        {104.0f, 500.0f, 0}, // keeps it: 104 <= 100 + 5
        {106.0f, 500.0f, 255},
        {120.0f, 500.0f, 255},
    };
    CPlayer* first = AddPlayer(0);
    CPlayer* second = AddPlayer(1);
    for (const Case& c : cases) {
        // A new vehicle per row, so that no syncer or mode carries over from the row before.
        CVehicle* v = MakeVehicle();
        m_host.viewers[v->GetId()] = {0, 1};
        first->m_vecPosition = Vector3(c.syncer, 0.0f, 0.0f);
        second->m_vecPosition = Vector3(0.0f, c.other, 0.0f);
        v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
        v->m_bySyncer = 0;
        v->ProximityCheck();
        EXPECT_EQ(v->m_bySyncer, c.expectedSyncer) << c.syncer << " " << c.other;
        // The mode follows the syncer: without one it must be NONE, or the vehicle would count as
        // synced by nobody.
        EXPECT_EQ(v->m_nSyncMode, c.expectedSyncer == 255 ? VEHICLE_SYNC_NONE : VEHICLE_SYNC_NEAREST);
        m_vehicles->Delete(v->GetId());
    }
}

TEST_F(VehicleTest, NearestViewerTakesAnEmptyVehicleAndOccupantsKeepTheirs)
{
    CVehicle* v = MakeVehicle();
    AddPlayer(0, Vector3(30.0f, 0.0f, 0.0f));
    AddPlayer(1, Vector3(20.0f, 0.0f, 0.0f));  // nearer but does not see it
    m_host.viewers[v->GetId()] = {0};
    v->ProximityCheck();
    // Slot 0 wins from 30 away although slot 1 is at 20, since a player who does not see the
    // vehicle cannot sync it.
    EXPECT_EQ(v->m_bySyncer, 0);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_NEAREST);
    const auto assign = m_host.With(MSG_VEHICLE_SYNC_ASSIGN);
    ASSERT_EQ(assign.size(), 1u);
    EXPECT_EQ(assign[0].bytes, (std::vector<uint8_t>{MSG_VEHICLE_SYNC_ASSIGN, 0, 1, 0, 0, 0, 0}));

    // A seated passenger alone becomes the syncer (mode 3); a driver then
    // takes over (mode 1) and the passenger is released.
    CPlayer* passenger = AddPlayer(2);
    CPlayer* driver = AddPlayer(3);
    m_host.sent.clear();
    Seat(*passenger, *v, 1);
    // The mode is set before SetSyncer is called, here and for the driver below.
    v->m_nSyncMode = VEHICLE_SYNC_PASSENGER;
    v->SetSyncer(2);
    Seat(*driver, *v, 0);
    v->m_nSyncMode = VEHICLE_SYNC_DRIVER;
    v->SetSyncer(3);
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_SYNC_ASSIGN), (std::vector<int>{2, 3}));
    // Each SetSyncer releases the one before it: slot 0 when the passenger takes over, then slot 2
    // when the driver does.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_SYNC_RELEASE), (std::vector<int>{0, 2}));
    v->ProximityCheck();  // occupied: untouched
    EXPECT_EQ(v->m_bySyncer, 3);

    // The driver leaves: the seated passenger takes over through
    // ReassignSyncer (mode set after the call, so 248 goes out as the mode
    // was not 0).
    m_host.sent.clear();
    LeaveVehicle(*m_vehicles, *driver, true);
    EXPECT_EQ(v->m_bySyncer, 2);
    EXPECT_EQ(v->m_nSyncMode, VEHICLE_SYNC_PASSENGER);
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_SYNC_ASSIGN), (std::vector<int>{2}));
}

TEST_F(VehicleTest, ReportsComeOnlyFromTheSyncerAndRespectTheDamageLock)
{
    CVehicle* v = MakeVehicle();
    CPlayer* syncer = AddPlayer(0);
    AddPlayer(1);
    m_host.viewers[v->GetId()] = {0, 1};
    // Health 900 and damage 0x11 differ from the vehicle's own values, so it shows which fields a
    // report changed.
    VehicleStateRecord record = RecordAt(Vector3(1.0f, 2.0f, 3.0f));
    record.uDamage = 0x11;
    EXPECT_FALSE(v->ApplyUpdate(0, record));  // nobody syncs it yet
    // From here slot 0 syncs the vehicle, and reports from the other slots must still be refused.
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(0);
    EXPECT_FALSE(v->ApplyUpdate(1, record));
    EXPECT_FALSE(v->ApplyUpdate(7, record));  // no player there

    v->SetDamage(0x22);  // a plugin's change, pushed to the syncer
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_DAMAGE), (std::vector<int>{0}));
    // A plugin's damage change shuts out reported damage for 2000 ms. At 1999 ms the report is
    // accepted and moves the vehicle, but 0x22 stays; at 2000 ms the reported 0x11 goes in.
    m_host.now += 1999;
    EXPECT_TRUE(v->ApplyUpdate(0, record));
    EXPECT_EQ(v->m_uDamage, 0x22u);
    EXPECT_EQ(v->m_vecPosition, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(v->m_fHealth, 900.0f);
    m_host.now += 1;
    EXPECT_TRUE(v->ApplyUpdate(0, record));
    EXPECT_EQ(v->m_uDamage, 0x11u);
    (void)syncer;
}

TEST_F(VehicleTest, UnoccupiedReportIsRelayedOncePerTickWithoutTheAuxPairNorToTheSyncer)
{
    CVehicle* v = MakeVehicle();
    AddPlayer(0);
    AddPlayer(1);
    AddPlayer(2);
    m_host.viewers[v->GetId()] = {0, 1, 2};
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(1);
    VehicleStateRecord record = RecordAt(Vector3(4.0f, 5.0f, 6.0f));
    record.afAuxPair[0] = 7.0f;
    record.afAuxPair[1] = 8.0f;
    record.usAuxWord = 0xBEEF;
    // Two reports before a tick leave a single relay to send, and the second tick below finds
    // nothing new.
    ASSERT_TRUE(v->ApplyUpdate(1, record));
    ASSERT_TRUE(v->ApplyUpdate(1, record));
    m_host.sent.clear();
    m_vehicles->Tick();
    m_vehicles->Tick();
    const auto relays = m_host.With(MSG_UNOCCUPIED_VEHICLE_RELAY);
    // The viewers are 0, 1 and 2, and slot 1 is the syncer that sent the state, so two copies go
    // out.
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0].to, 0);
    EXPECT_EQ(relays[1].to, 2);
    EXPECT_EQ(relays[0].reliability, REL_UNRELIABLE);
    BitReader in(relays[0].bytes);
    in.ReadU8();
    EXPECT_EQ(in.ReadU16(), v->GetId());
    VehicleStateRecord relayed;
    ASSERT_TRUE(ReadRecord(in, relayed));
    EXPECT_EQ(relayed.vecPosition, record.vecPosition);
    // The pair is zeroed in the relayed copy alone, while the neighbouring word passes through
    // unchanged.
    EXPECT_EQ(relayed.afAuxPair[0], 0.0f);
    EXPECT_EQ(relayed.afAuxPair[1], 0.0f);
    EXPECT_EQ(relayed.usAuxWord, 0xBEEF);
    EXPECT_EQ(Events("update"), (std::vector<VehicleEvent>{{"update", {1, VEHICLE_UPDATE_UNOCCUPIED}}}));

    // The stored pair stays for the driver relay's record.
    EXPECT_EQ(v->BuildRecord().afAuxPair[1], 8.0f);
}

TEST_F(VehicleTest, RespawnRequestWaitsEightSecondsAndARoofRiderPostponesIt)
{
    CVehicle* v = MakeVehicle();
    CPlayer* p = AddPlayer(0);
    m_host.viewers[v->GetId()] = {0};
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(0);
    VehicleStateRecord record = RecordAt(Vector3());
    record.byRespawnRequest = 1;
    const uint32_t asked = m_host.now;
    ASSERT_TRUE(v->ApplyUpdate(0, record));
    p->m_usSurface = static_cast<uint16_t>(v->GetId());  // standing on its roof
    m_host.now = asked + 7999;
    m_vehicles->Tick();
    m_host.now = asked + 8000;
    // The wait counts as over at exactly 8000 ms, but a player standing on the vehicle restarts
    // it. The request time moves to asked + 8000, so the next attempt is due at asked + 16000. The
    // ticks are 1 ms apart and the second still acts.
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 0);
    EXPECT_EQ(v->m_uRespawnRequestTime, asked + 8000);
    p->m_usSurface = 0;
    m_host.now = asked + 15999;
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 0);
    m_host.now = asked + 16000;
    m_vehicles->Tick();
    EXPECT_EQ(v->m_usRespawnCount, 1);
    // Cleared by the respawn, so the same request does not lead to another one eight seconds
    // later.
    EXPECT_FALSE(v->m_bRespawnRequested);
}

TEST_F(VehicleTest, SpeedAndDamagePushesGoToTheSyncerOnly)
{
    CVehicle* v = MakeVehicle();
    AddPlayer(0);
    m_host.viewers[v->GetId()] = {0};
    // Without a syncer the values change and nothing is sent.
    v->SetSpeed(Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(m_host.sent.empty());
    v->m_nSyncMode = VEHICLE_SYNC_NEAREST;
    v->SetSyncer(0);
    m_host.sent.clear();

    v->SetSpeed(Vector3());
    // A quarter turn about z makes the vehicle's forward (0, 1, 0) point along world (-1, 0, 0),
    // which is the speed expected below. The false keeps the turn from being sent.
    v->SetRotation(EulerToQuaternion(Vector3(0.0f, 0.0f, 1.5707964f)), false);
    v->AddRelativeSpeed(Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(v->m_vecSpeed.x, -1.0f, 1e-6);
    EXPECT_NEAR(v->m_vecSpeed.y, 0.0f, 1e-6);
    // Reading the relative speed turns the stored world speed back by the same rotation.
    EXPECT_NEAR(v->GetRelativeSpeed().y, 1.0f, 1e-6);
    const auto pushed = m_host.With(MSG_VEHICLE_SPEED_ADD_RELATIVE);
    ASSERT_EQ(pushed.size(), 1u);
    BitReader in(pushed[0].bytes);
    in.ReadU8();
    in.ReadU16();
    // The syncer receives the vector as the caller gave it, still relative, and not the rotated
    // world speed.
    EXPECT_EQ(in.ReadVector3(), Vector3(0.0f, 1.0f, 0.0f));

    v->AddSpeed(Vector3(1.0f, 0.0f, 0.0f));
    v->SetTurnSpeed(Vector3(0.0f, 0.0f, 1.0f));
    v->AddTurnSpeed(Vector3(0.0f, 0.0f, 1.0f));
    v->AddRelativeTurnSpeed(Vector3(1.0f, 0.0f, 0.0f));
    // The relative (1, 0, 0) turns into world (0, 1, 0). The two turn speeds set before it lie
    // along z and do not affect y.
    EXPECT_NEAR(v->m_vecTurnSpeed.y, 1.0f, 1e-6);
    std::vector<int> ids;
    for (const HostSent& m : m_host.sent)
        ids.push_back(m.Id());
    // One message per speed call, in calling order: set, add relative, add, then set, add and add
    // relative for the turn speed.
    EXPECT_EQ(ids, (std::vector<int>{238, 240, 239, 241, 242, 243}));

    // Part and tyre statuses: two bits each, positions modulo 32; pushed
    // even when unchanged.
    m_host.sent.clear();
    // Part n uses bits 2n and 2n + 1, so status 2 for part 1 is 2 << 2 = 0x8.
    v->SetPartStatus(1, 2);
    EXPECT_EQ(v->m_uDamage, 0x8u);
    v->SetPartStatus(1, 2);
    v->SetTyreStatus(5, 7);  // bits 32 and 33 wrap to 0 and 1; only the low two bits of 7
    // The tyre's 7 is cut to 3 and lands in bits 0 and 1, next to the part's 0x8: 0x8 + 0x3 = 0xB.
    EXPECT_EQ(v->m_uDamage, 0xBu);
    EXPECT_EQ(v->GetTyreStatus(5), 3);
    EXPECT_EQ(v->GetPartStatus(17), 2);  // 34 mod 32 = bit 2
    v->SetDamage(0xBu);                  // unchanged: not pushed
    // The three status calls each push, even the repeated one, while SetDamage with the same value
    // does not.
    EXPECT_EQ(m_host.With(MSG_VEHICLE_DAMAGE).size(), 3u);
}

TEST_F(VehicleTest, StreamInCarriesTheStateAndWreckedFlag)
{
    CVehicle* v = MakeVehicle(131, Vector3(1.0f, 2.0f, 3.0f));
    // The fields are written directly so that the stream-in is the only message in the list.
    v->m_byStatusFlags = 0x05;
    v->m_byExtra = 9;
    v->m_bWrecked = true;
    v->m_usRespawnCount = 3;
    v->SendStreamIn(6);
    ASSERT_EQ(m_host.sent.size(), 1u);
    BitReader in(m_host.sent[0].bytes);
    EXPECT_EQ(in.ReadU8(), MSG_VEHICLE_CREATE);
    EXPECT_EQ(in.ReadU16(), 1);
    // The respawn count comes right after the vehicle id.
    EXPECT_EQ(in.ReadU16(), 3);
    EXPECT_EQ(in.ReadU16(), 131);
    EXPECT_EQ(in.ReadVector3(), Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(in.ReadQuaternion(), Quaternion());
    // The two colours that MakeVehicle passes to Create.
    EXPECT_EQ(in.ReadU8(), 1);
    EXPECT_EQ(in.ReadU8(), 2);
    EXPECT_EQ(in.ReadFloat(), 1000.0f);
    EXPECT_EQ(in.ReadU32(), 0u);
    // The wreck flag travels as the top bit of the status byte: 0x05 with 0x80 added gives 0x85.
    EXPECT_EQ(in.ReadU8(), 0x85);
    EXPECT_EQ(in.ReadU8(), 9);
    // Nothing may follow the extra byte, so a field added to the message makes this fail.
    EXPECT_TRUE(in.Exhausted());
}

TEST_F(VehicleTest, SetPositionTakesTheOccupantsOutBeforeItTellsTheViewers)
{
    CVehicle* v = MakeVehicle();
    // Placed away from the vehicle and its targets, so a driver moved along with it would be
    // noticed.
    CPlayer* driver = AddPlayer(0, Vector3(9.0f, 9.0f, 9.0f));
    CPlayer* passenger = AddPlayer(1);
    Seat(*driver, *v, 0);
    Seat(*passenger, *v, 3);
    m_host.viewers[v->GetId()] = {5};
    v->SetPosition(Vector3(1.0f, 1.0f, 1.0f), true, false);  // no notify: nobody leaves
    EXPECT_EQ(driver->m_byEntryState, ENTRY_STATE_SEATED);
    EXPECT_TRUE(m_host.sent.empty());
    s_events.clear();
    v->SetPosition(Vector3(2.0f, 2.0f, 2.0f), true, true);
    // Both occupants leave, the driver first, before the update is raised, so a plugin hearing the
    // update finds the vehicle already empty.
    EXPECT_EQ(s_events, (std::vector<VehicleEvent>{{"exit", {0, 1}}, {"exit", {1, 1}}, {"update", {1, 2}}}));
    // Leaving does not move the driver, who keeps the position from before the vehicle was moved.
    EXPECT_EQ(driver->m_vecPosition, Vector3(9.0f, 9.0f, 9.0f));
    EXPECT_EQ(v->m_byDriver, 255);
    // One message in all, from the second call, and it goes to the viewer rather than to the
    // players who were inside.
    EXPECT_EQ(m_host.RecipientsOf(MSG_VEHICLE_POSITION), (std::vector<int>{5}));
}

}  // namespace
