// An entity that a plugin deletes inside a callback is done with: one table
// of cases over every flow in which one event raises several callbacks or
// applies an effect after one. Two copies of the scriptable plugin are
// loaded, "deleter" and "bystander", with the deleter first and then last.
// The deleter deletes the case's entity in the case's callback; from then
// on, in the whole flow:
//   - no callback names the entity, except those its destruction raises
//     (its OnEntityCreatedOrDeleted, the player's OnPlayerDisconnect, a
//     vehicle's occupants leaving it), and except the rest of a dispatch
//     that holds it as the second entity (a killer, the player who shot or
//     crossed something): that dispatch goes on by design;
//   - no client hears of it, except its removal;
//   - no effect is applied to it or by it (each case's own check).
// The deleter sends a marker line to every client just before it deletes,
// so what a client received after the marker came after the deletion.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/server.h"
#include "entities/sector_grid.h"
#include "players/player_pool.h"
#include "session/connections.h"
#include "shared/message_ids.h"
#include "shared/sync_records.h"
#include "streaming/streamer.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/sync_messages.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"
#include "world/vehicle.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

constexpr uint32_t MARKER_COLOUR = 0x5A5A5AFFu;
constexpr uint32_t END_COLOUR = 0xA5A5A5FFu;
constexpr int CAR_MODEL = 130;
constexpr int MONEY_MODEL = 337;
constexpr int MONEY = 500;

enum class Target { Player, Watcher, Vehicle, Pickup, Object, Checkpoint };

const char* Name(Target target)
{
    switch (target) {
    case Target::Player: return "player";
    case Target::Watcher: return "watcher";
    case Target::Vehicle: return "vehicle";
    case Target::Pickup: return "pickup";
    case Target::Object: return "object";
    case Target::Checkpoint: return "checkpoint";
    }
    return "?";
}

// The entity kinds as callbacks name them (the watcher is a player).
enum class Kind { Player, Vehicle, Pickup, Object, Checkpoint };

Kind KindOf(Target target)
{
    switch (target) {
    case Target::Player:
    case Target::Watcher: return Kind::Player;
    case Target::Vehicle: return Kind::Vehicle;
    case Target::Pickup: return Kind::Pickup;
    case Target::Object: return Kind::Object;
    case Target::Checkpoint: return Kind::Checkpoint;
    }
    return Kind::Player;
}

struct Named {
    Kind kind;
    int id;
};

// The entities an event names, by its callback slot.
std::vector<Named> NamedBy(const ScriptableEvent& e)
{
    std::vector<Named> named;
    const int* a = e.args;
    if (e.slot >= 5 && e.slot <= 31)
        named.push_back({Kind::Player, a[0]});
    if ((e.slot == 11 || e.slot == 27 || e.slot == 30) && a[1] >= 0)
        named.push_back({Kind::Player, a[1]});
    if (e.slot >= 13 && e.slot <= 15)
        named.push_back({Kind::Vehicle, a[1]});
    if (e.slot >= 32 && e.slot <= 34)
        named.push_back({Kind::Vehicle, a[0]});
    if (e.slot == 35 || e.slot == 36)
        named.push_back({Kind::Object, a[0]});
    if (e.slot >= 37 && e.slot <= 39)
        named.push_back({Kind::Pickup, a[0]});
    if (e.slot == 40 || e.slot == 41)
        named.push_back({Kind::Checkpoint, a[0]});
    if (e.slot == 35 || e.slot == 36 || e.slot == 37 || e.slot == 38 || e.slot == 40 || e.slot == 41)
        named.push_back({Kind::Player, a[1]});
    if (e.slot == 42) {
        switch (a[0]) {
        case 1: named.push_back({Kind::Vehicle, a[1]}); break;
        case 2: named.push_back({Kind::Object, a[1]}); break;
        case 3: named.push_back({Kind::Pickup, a[1]}); break;
        case 8: named.push_back({Kind::Checkpoint, a[1]}); break;
        default: break;
        }
    }
    return named;
}

// Callbacks that hold a second entity for the whole dispatch: deleting it
// does not end that dispatch.
bool HoldsAsSecond(int slot, Target target)
{
    if (target == Target::Watcher)
        return slot == 11;
    return target == Target::Player && (slot == 35 || slot == 36 || slot == 40 || slot == 41);
}

struct LogEntry {
    std::string plugin;
    ScriptableEvent event;
    bool targetDying;  // the target was inside its destruction when raised
};

struct Scene;
using Step = void (*)(Scene&);
using Check = void (*)(Scene&);

struct Case {
    const char* name;
    int slot;             // the callback in which the deleter deletes
    Target target;
    int match;            // -1, or: the new state (17), the deleted flag (42)
    Step prepare;         // what the flow needs, before anything is deleted
    Step drive;           // the flow
    Check check;          // its effects, or null
    bool joined = true;    // the actor has joined before the flow
    bool spawned = true;   // ... and spawned
    bool anyEvent = false; // deletes in the slot's first event, whether or
                           // not it names the target
};

struct Scene {
    Scene(ServerFixture& f, const Case& k) : fixture(f), c(k) {}

    ServerFixture& fixture;
    const Case& c;
    TestClient* actor = nullptr;    // the player the flow is about
    TestClient* watcher = nullptr;  // another player: the killer, and a pair of eyes
    int actorSlot = -1;
    int watcherSlot = -1;
    uint32_t actorKey = 0;
    uint32_t watcherKey = 0;
    Vector3 at;
    int world = 0;
    int vehicle = -1;
    int otherVehicle = -1;
    int pickup = -1;
    int object = -1;
    int checkpoint = -1;
    int flushes = 0;
    bool shown = false;  // the actor has been shown the case's world entity
    bool armed = false;
    bool deleted = false;
    size_t deletedAt = 0;
    ScriptableEvent deletingEvent{};
    std::vector<LogEntry> log;
    std::vector<ReceivedMessage> actorMessages;
    std::vector<ReceivedMessage> watcherMessages;

    PluginFuncs* f() const { return Funcs(); }
    CServer& server() { return fixture.Server(); }
    CPlayer* Player(int slot) { return slot >= 0 ? server().GetPlayerPool()->Get(slot) : nullptr; }
    CPlayer* Actor() { return Player(actorSlot); }

    int TargetId() const
    {
        switch (c.target) {
        case Target::Player: return actorSlot;
        case Target::Watcher: return watcherSlot;
        case Target::Vehicle: return vehicle;
        case Target::Pickup: return pickup;
        case Target::Object: return object;
        case Target::Checkpoint: return checkpoint;
        }
        return -1;
    }
    // The target's entity, if its slot still holds it.
    IRefCounter* TargetEntity()
    {
        const int id = TargetId();
        switch (c.target) {
        case Target::Player:
        case Target::Watcher: return Player(id);
        case Target::Vehicle: return server().GetVehiclePool()->Get(id);
        case Target::Pickup: return server().GetPickupPool()->Get(id);
        case Target::Object: return server().GetObjectPool()->Get(id);
        case Target::Checkpoint: return server().GetCheckpointPool()->Get(id);
        }
        return nullptr;
    }
    bool TargetDying()
    {
        IRefCounter* entity = TargetEntity();
        return entity && entity->m_bDeleted;
    }
    void DeleteTarget()
    {
        const int id = TargetId();
        switch (c.target) {
        case Target::Player:
        case Target::Watcher: f()->KickPlayer(id); break;
        case Target::Vehicle: f()->DeleteVehicle(id); break;
        case Target::Pickup: f()->DeletePickup(id); break;
        case Target::Object: f()->DeleteObject(id); break;
        case Target::Checkpoint: f()->DeleteCheckpoint(id); break;
        }
    }
    // Sets the target's id from a creation event (the case's entity does not
    // exist before its own creation callback).
    void TakeCreatedId(const ScriptableEvent& e)
    {
        switch (e.args[0]) {
        case 1: vehicle = e.args[1]; break;
        case 2: object = e.args[1]; break;
        case 3: pickup = e.args[1]; break;
        case 8: checkpoint = e.args[1]; break;
        default: break;
        }
    }
    bool Names(const ScriptableEvent& e)
    {
        for (const Named& n : NamedBy(e))
            if (n.kind == KindOf(c.target) && n.id == TargetId())
                return true;
        return false;
    }

    // Called inside every callback of both plugins.
    void OnEvent(const char* plugin, ScriptableApi*, const ScriptableEvent* e)
    {
        if (!actorKey && Actor())
            actorKey = Actor()->GetKey();
        if (e->slot == 26 && std::string(e->text).find("flush") != std::string::npos &&
            std::string(plugin) == "bystander")
            ++flushes;
        if (!armed || e->slot == 2 || e->slot == 43)
            return;
        if (deleted) {
            log.push_back({plugin, *e, Names(*e) && TargetDying()});
            return;
        }
        log.push_back({plugin, *e, false});
        if (std::string(plugin) != "deleter" || e->slot != c.slot)
            return;
        if (c.slot == 17 && e->args[2] != c.match)
            return;
        if (c.slot == 42) {
            if (e->args[2] != c.match)
                return;
            if (c.match == 0) {
                const int expectedKind = c.target == Target::Vehicle  ? 1
                                         : c.target == Target::Object ? 2
                                         : c.target == Target::Pickup ? 3
                                                                      : 8;
                if (e->args[0] != expectedKind)
                    return;
                TakeCreatedId(*e);
            }
        }
        if (!c.anyEvent && !Names(*e))
            return;
        deleted = true;
        deletedAt = log.size();
        deletingEvent = *e;
        f()->SendClientMessage(-1, MARKER_COLOUR, "marker");
        DeleteTarget();
    }

    // The actor sends a command and waits until the server has handled it,
    // so everything it sent before has been handled too; or until its player
    // is gone.
    void Flush()
    {
        if (!actor || !Actor() || Actor()->IsPendingDelete())
            return;
        const int before = flushes;
        actor->Send(MSG_COMMAND, Text16("flush"));
        fixture.TickUntil([&] { return flushes > before || !Actor(); });
    }
    void Send(int id, const BitWriter& payload)
    {
        if (actor && Actor())
            actor->Send(id, payload);
    }
    // Takes what the clients received, up to a closing line sent to those
    // still connected once the flow is over.
    void Collect()
    {
        f()->SendClientMessage(-1, END_COLOUR, "end");
        struct Inbox {
            TestClient* client;
            int slot;
            std::vector<ReceivedMessage>* messages;
        };
        for (const Inbox& box : {Inbox{actor, actorSlot, &actorMessages}, Inbox{watcher, watcherSlot, &watcherMessages}}) {
            if (!box.client)
                continue;
            const bool connected = Player(box.slot) != nullptr;
            bool ended = false;
            fixture.TickUntil([&] {
                for (ReceivedMessage& m : box.client->Drain()) {
                    ended = ended || (m.id == MSG_CLIENT_MESSAGE && BitReader(m.payload).ReadU32() == END_COLOUR);
                    box.messages->push_back(std::move(m));
                }
                return ended || !connected;
            });
        }
        fixture.TickFor(10);
        for (const Inbox& box : {Inbox{actor, actorSlot, &actorMessages}, Inbox{watcher, watcherSlot, &watcherMessages}})
            if (box.client)
                for (ReceivedMessage& m : box.client->Drain())
                    box.messages->push_back(std::move(m));
    }

    // Ticks with the clock moving: timers of the flow run out.
    void Pass(uint32_t ms, int steps)
    {
        for (int i = 0; i < steps; ++i)
            fixture.Tick(ms);
        fixture.TickFor(5);
    }
};

// ---- Steps shared by the flows

BitWriter EntryRequest(int vehicleId)
{
    BitWriter out;
    out.WriteU16(static_cast<uint16_t>(vehicleId));
    out.WriteU8(15);  // the driver's door
    out.WriteU8(1);
    out.WriteU8(18);  // the driver's seat
    return out;
}

Vector3 VehicleSpot(const Scene& s)
{
    return Vector3(s.at.x + 3.0f, s.at.y, s.at.z);
}

void SendDriverReport(Scene& s)
{
    DriverRecord driver;
    driver.usVehicle = static_cast<uint16_t>(s.vehicle);
    driver.byHealth = 100;
    VehicleStateRecord state;
    state.vecPosition = VehicleSpot(s);
    state.fHealth = 1000.0f;
    s.Send(MSG_DRIVER_SYNC, EncodeDriverSync(0, driver, state));
}

void SendOnFootReport(Scene& s)
{
    OnFootRecord record;
    record.vecPosition = Vector3(s.at.x + 1.0f, s.at.y, s.at.z);
    record.byHealth = 100;
    s.Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, record));
}

void MakeVehicle(Scene& s)
{
    const Vector3 spot = VehicleSpot(s);
    s.vehicle = s.f()->CreateVehicle(CAR_MODEL, s.world, spot.x, spot.y, spot.z, 0.0f, 1, 2);
    ASSERT_GT(s.vehicle, 0);
    ASSERT_TRUE(s.fixture.WaitFor(*s.actor, MSG_VEHICLE_CREATE));
    s.shown = true;
}

// The entry, from the request to the first report from the driver's seat.
void EnterAsDriver(Scene& s)
{
    s.Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(s.vehicle));
    s.Flush();
    SendDriverReport(s);
    s.Flush();
    s.Send(MSG_VEHICLE_ENTRY_DONE, BitWriter());
    s.Pass(100, 3);
    s.Flush();
}

// The entry into the passenger seat behind the driver (door 1, seat 1).
void DrivePassengerEntry(Scene& s)
{
    BitWriter request;
    request.WriteU16(static_cast<uint16_t>(s.vehicle));
    request.WriteU8(16);
    request.WriteU8(2);
    request.WriteU8(17);
    s.Send(MSG_VEHICLE_ENTRY_REQUEST, request);
    s.Flush();
    PassengerRecord passenger;
    passenger.usVehicle = static_cast<uint16_t>(s.vehicle);
    passenger.byHealth = 100;
    passenger.bySeat = 2;
    s.Send(MSG_PASSENGER_SYNC, EncodePassengerSync(0, passenger));
    s.Flush();
    s.Pass(100, 3);
}

void SeatedInVehicle(Scene& s)
{
    ASSERT_NO_FATAL_FAILURE(MakeVehicle(s));
    EnterAsDriver(s);
    ASSERT_EQ(s.f()->GetPlayerVehicleId(s.actorSlot), s.vehicle);
    ASSERT_EQ(s.f()->GetPlayerState(s.actorSlot), PLAYER_STATE_DRIVER);
}

// ---- The flows

void MakeMoneyPickup(Scene& s)
{
    s.pickup = s.f()->CreatePickup(MONEY_MODEL, s.world, MONEY, s.at.x + 1.0f, s.at.y, s.at.z, 255, 1);
    ASSERT_GE(s.pickup, 0);
    ASSERT_EQ(s.f()->SetPickupRespawnDelay(s.pickup, 5000), Ok);
    ASSERT_TRUE(s.fixture.WaitFor(*s.actor, MSG_PICKUP_CREATE));
    s.shown = true;
}

// The claim, then long enough for a taken pickup to come back.
void ClaimPickup(Scene& s)
{
    BitWriter claim;
    claim.WriteU32(s.server().GetPickupPool()->Get(s.pickup)->GetKey());
    s.Send(MSG_PICKUP_CLAIM, claim);
    s.Flush();
    s.Pass(1000, 7);
}

void CheckPickupEffect(Scene& s)
{
    if (!s.Actor())
        return;
    // The money is the pickup's effect and comes before OnPickupPicked.
    const bool taken = s.c.slot == 38;
    EXPECT_EQ(s.f()->GetPlayerMoney(s.actorSlot), taken ? MONEY : 0);
}

void DriveEntry(Scene& s)
{
    EnterAsDriver(s);
    s.Pass(100, 3);
}

void CheckEntry(Scene& s)
{
    if (!s.Actor())
        return;
    EXPECT_EQ(s.f()->GetPlayerVehicleId(s.actorSlot), 0) << "in a vehicle that was deleted";
    // Deleted before the seat was taken: the report from the seat does not
    // make a driver of the player.
    if (s.c.slot == 13 || s.c.slot == 14) {
        EXPECT_NE(s.f()->GetPlayerState(s.actorSlot), PLAYER_STATE_DRIVER);
    }
}

// Seated in one vehicle (the case's), asking to enter another: the request
// first takes the player out of the first.
void SeatedBesideAnother(Scene& s)
{
    ASSERT_NO_FATAL_FAILURE(SeatedInVehicle(s));
    const Vector3 spot = VehicleSpot(s);
    s.otherVehicle = s.f()->CreateVehicle(CAR_MODEL, s.world, spot.x, spot.y + 4.0f, spot.z, 0.0f, 1, 2);
    ASSERT_GT(s.otherVehicle, 0);
    ASSERT_TRUE(s.fixture.WaitFor(*s.actor, MSG_VEHICLE_CREATE));
}

void DriveSwitch(Scene& s)
{
    s.Send(MSG_VEHICLE_ENTRY_REQUEST, EntryRequest(s.otherVehicle));
    s.Flush();
}

void CheckSwitch(Scene& s)
{
    // Losing the first vehicle does not cost the player the second.
    if (s.Actor()) {
        EXPECT_EQ(s.Actor()->m_usEntryVehicle, s.otherVehicle);
    }
}

void DriveMakeRoom(Scene& s)
{
    s.f()->PutPlayerInVehicle(s.watcherSlot, s.vehicle, 0, 1, 1);
    s.Flush();
}

// A plugin moves the vehicle taking its occupants out, or respawns it.
void DriveMoveOut(Scene& s)
{
    const Vector3 spot = VehicleSpot(s);
    s.f()->SetVehiclePosition(s.vehicle, spot.x + 2.0f, spot.y, spot.z, 1);
    s.Pass(100, 3);
}

void DriveRespawnByPlugin(Scene& s)
{
    s.f()->RespawnVehicle(s.vehicle);
    s.Pass(100, 3);
}

void CheckMakeRoom(Scene& s)
{
    CPlayer* watcher = s.Player(s.watcherSlot);
    if (!watcher)
        return;
    // Only the driver's deletion leaves the vehicle to be entered.
    EXPECT_EQ(watcher->m_usEntryVehicle, s.c.target == Target::Player ? s.vehicle : 0);
}

// One on-foot report that changes the keys, the action and both flags.
void DriveOnFootChanges(Scene& s)
{
    OnFootRecord record;
    record.vecPosition = Vector3(s.at.x + 1.0f, s.at.y, s.at.z);
    record.byHealth = 100;
    record.usKeys = 0x0004;
    record.byAction = 2;
    record.byFlags = 0x03;
    s.Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, record));
    s.Flush();
    s.Pass(100, 3);
}

void DriveChat(Scene& s)
{
    s.Send(MSG_CHAT, Text16("hello"));
    s.Flush();
    BitWriter message;
    message.WriteU8(static_cast<uint8_t>(s.watcherSlot));
    message.WriteU16(4);
    message.WriteBytes("psst", 4);
    s.Send(MSG_PRIVATE_MESSAGE, message);
    s.Flush();
}

void DriveExit(Scene& s)
{
    SendOnFootReport(s);
    s.Flush();
}

void DriveDeath(Scene& s)
{
    SendDeath(*s.actor, 24, static_cast<uint8_t>(s.watcherSlot), 3);
    s.Flush();
}

void DriveSpawn(Scene& s)
{
    SendClassCycle(*s.actor, 0);
    s.Flush();
    if (!s.Actor())
        return;
    SendSpawnRequest(*s.actor);
    s.Flush();
    if (!s.Actor())
        return;
    SendSpawned(*s.actor);
    s.Flush();
}

void DriveWreckAndRespawn(Scene& s)
{
    BitWriter wreck;
    wreck.WriteU16(static_cast<uint16_t>(s.vehicle));
    wreck.WriteU32(0);
    wreck.WriteU8(0);
    s.Send(MSG_VEHICLE_WRECKED, wreck);
    s.Flush();
    s.Pass(1000, 8);
}

void CheckWreck(Scene& s)
{
    // The respawn of a vehicle that was deleted when it exploded.
    if (s.c.slot == 33 && s.Actor()) {
        EXPECT_EQ(s.f()->GetPlayerVehicleId(s.actorSlot), 0);
    }
}

void MakeKeyBind(Scene& s)
{
    ASSERT_EQ(s.f()->SetKeyBind(0, 1, 10, 0, 0), Ok);
}

void DriveKeyBind(Scene& s)
{
    for (int state : {1, 0}) {
        BitWriter out;
        out.WriteU8(0);
        out.WriteU8(static_cast<uint8_t>(state));
        s.Send(MSG_KEY_BIND, out);
        s.Flush();
    }
}

void MakeCheckpointOrSphere(Scene& s, uint8_t sphere)
{
    s.checkpoint = s.f()->CreateCheckpoint(-1, s.world, sphere, s.at.x, s.at.y, s.at.z, 255, 0, 0, 255, 3.0f);
    ASSERT_GE(s.checkpoint, 0);
    ASSERT_TRUE(s.fixture.WaitFor(*s.actor, MSG_CHECKPOINT_CREATE));
    s.shown = true;
}

void MakeCheckpoint(Scene& s)
{
    MakeCheckpointOrSphere(s, 0);
}

void MakeSphere(Scene& s)
{
    MakeCheckpointOrSphere(s, 1);
}

void DriveCrossings(Scene& s)
{
    for (bool entered : {true, false}) {
        BitWriter out;
        out.WriteU16(static_cast<uint16_t>(s.checkpoint));
        out.WriteBit(entered);
        s.Send(MSG_CHECKPOINT_CROSSING, out);
        s.Flush();
    }
}

void MakeObject(Scene& s)
{
    s.object = s.f()->CreateObject(1337, s.world, s.at.x + 5.0f, s.at.y, s.at.z, 255);
    ASSERT_GE(s.object, 0);
    ASSERT_TRUE(s.fixture.WaitFor(*s.actor, MSG_OBJECT_CREATE));
    s.shown = true;
}

void DriveObjectReports(Scene& s)
{
    BitWriter shot;
    shot.WriteU16(static_cast<uint16_t>(s.object));
    shot.WriteU8(24);
    s.Send(MSG_OBJECT_SHOT, shot);
    s.Flush();
    BitWriter touched;
    touched.WriteU16(static_cast<uint16_t>(s.object));
    s.Send(MSG_OBJECT_TOUCHED, touched);
    s.Flush();
}

void DriveJoin(Scene& s)
{
    s.actor = s.fixture.ConnectClient();
    ASSERT_NE(s.actor, nullptr);
    s.actorSlot = s.actor->Index();
    JoinRequest request;
    request.name = "Walker";
    s.actor->Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
    const int slot = s.actorSlot;
    s.fixture.TickUntil([&] {
        const uint8_t state = s.server().GetConnectionState(slot);
        return state == CONNECTION_JOINED || (s.deleted && !s.Actor() && state != CONNECTION_CONNECTED);
    });
    s.fixture.TickFor(20);
}

void CheckJoin(Scene& s)
{
    EXPECT_FALSE(s.fixture.Output().ContainsPart("unknown error")) << "a join a plugin ended is no failure of the server";
    EXPECT_EQ(s.server().GetConnectionState(s.actorSlot), CONNECTION_NONE);
}

void DriveQuit(Scene& s)
{
    s.Send(MSG_QUIT, BitWriter());
    s.fixture.TickUntil([&] { return !s.Actor(); });
    s.fixture.TickFor(10);
}

void Nothing(Scene&) {}

// One of each kind, made and (for the deleted flag) deleted by a plugin.
void DriveCreation(Scene& s)
{
    const Vector3 p(s.at.x + 4.0f, s.at.y, s.at.z);
    const int vehicle = s.f()->CreateVehicle(CAR_MODEL, s.world, p.x, p.y, p.z, 0.0f, 1, 2);
    const int pickup = s.f()->CreatePickup(MONEY_MODEL, s.world, MONEY, p.x, p.y, p.z, 255, 1);
    const int object = s.f()->CreateObject(1337, s.world, p.x, p.y, p.z, 255);
    const int checkpoint = s.f()->CreateCheckpoint(-1, s.world, 0, p.x, p.y, p.z, 255, 0, 0, 255, 3.0f);
    s.fixture.TickFor(20);
    if (s.c.match == 1) {
        s.vehicle = vehicle;
        s.pickup = pickup;
        s.object = object;
        s.checkpoint = checkpoint;
        s.f()->DeleteVehicle(vehicle);
        s.f()->DeletePickup(pickup);
        s.f()->DeleteObject(object);
        s.f()->DeleteCheckpoint(checkpoint);
        s.fixture.TickFor(20);
    }
}

// A message to a client that names the deleted target (its removal
// excepted). The refusal of an entry (163) is the answer to the player's
// request, which the player is owed whatever became of the vehicle.
bool MessageNames(const Scene& s, const ReceivedMessage& m, uint32_t targetKey)
{
    BitReader in(m.payload);
    const int id = s.TargetId();
    switch (s.c.target) {
    case Target::Vehicle:
        if (m.id == MSG_VEHICLE_ENTRY_ACCEPTED) {
            in.ReadU32();
            return in.ReadU16() == id;
        }
        // Its destruction tells the syncer to let go (247) and the viewers
        // that it is gone (234).
        return m.id >= MSG_VEHICLE_CREATE && m.id <= MSG_VEHICLE_RADIO_STATE && m.id != MSG_VEHICLE_DESTROY &&
               m.id != MSG_VEHICLE_SYNC_RELEASE && in.ReadU16() == id;
    case Target::Pickup:
        return (m.id == MSG_PICKUP_CREATE || m.id == MSG_PICKUP_ALPHA || m.id == MSG_PICKUP_POSITION ||
                m.id == MSG_PICKUP_REFRESH) &&
               static_cast<int>(in.ReadU32() & 0x7FF) == id;
    case Target::Object:
        return m.id >= MSG_OBJECT_CREATE && m.id <= MSG_OBJECT_POSITION && m.id != MSG_OBJECT_DESTROY &&
               in.ReadU16() == id;
    case Target::Checkpoint:
        return (m.id == MSG_CHECKPOINT_CREATE || m.id == MSG_CHECKPOINT_UPDATE || m.id == MSG_CHECKPOINT_COLOUR) &&
               in.ReadU16() == id;
    case Target::Player:
    case Target::Watcher: {
        const bool aboutAPlayer = m.id == MSG_PLAYER_JOINED || (m.id >= MSG_PLAYER_NAME && m.id <= MSG_VEHICLE_ENTRY_ACCEPTED &&
                                                              m.id != MSG_PLAYER_STREAM_OUT) ||
                                  (m.id >= MSG_PLAYER_ACTION_C_RELAY && m.id <= MSG_PLAYER_ACTION_B_RELAY) ||
                                  m.id == MSG_PLAYER_SPECTATE || m.id == MSG_CHAT_LINE ||
                                  m.id == MSG_PRIVATE_MESSAGE_LINE;
        return aboutAPlayer && in.ReadU32() == targetKey;
    }
    }
    return false;
}

// What a deleted player's own client must not be told any more: answers to
// its requests and changes of its state.
bool TellsTheDeletedPlayer(const ReceivedMessage& m)
{
    switch (m.id) {
    case MSG_REQUEST_HANDLED:
    case MSG_SPAWN_ACCEPTED:
    case MSG_VEHICLE_ENTRY_ACCEPTED:
    case MSG_JOIN_REFUSED:
    case MSG_PLAYER_HEALTH:
    case MSG_PLAYER_ARMOUR:
    case MSG_PLAYER_MONEY:
    case MSG_PLAYER_POSITION:
    case MSG_PLAYER_WEAPON_GIVEN:
    case MSG_PLAYER_WEAPON_SLOT:
    case MSG_PICKUP_REFRESH:
    case MSG_PICKUP_ALPHA:
    case MSG_VEHICLE_SYNC_ASSIGN:
        return true;
    default:
        return false;
    }
}

// Everything after the marker line.
std::vector<ReceivedMessage> AfterMarker(const std::vector<ReceivedMessage>& messages)
{
    for (size_t i = 0; i < messages.size(); ++i) {
        if (messages[i].id != MSG_CLIENT_MESSAGE)
            continue;
        BitReader in(messages[i].payload);
        if (in.ReadU32() == MARKER_COLOUR)
            return std::vector<ReceivedMessage>(messages.begin() + static_cast<long>(i) + 1, messages.end());
    }
    return {};
}

// clang-format off
const Case kCases[] = {
    // The pickup claim: attempt, effect, picked, hidden and later shown again.
    {"ClaimAttemptDeletesPickup",   37, Target::Pickup,  -1, MakeMoneyPickup, ClaimPickup, CheckPickupEffect},
    {"ClaimAttemptDeletesPlayer",   37, Target::Player,  -1, MakeMoneyPickup, ClaimPickup, nullptr},
    {"ClaimPickedDeletesPickup",    38, Target::Pickup,  -1, MakeMoneyPickup, ClaimPickup, CheckPickupEffect},
    {"ClaimPickedDeletesPlayer",    38, Target::Player,  -1, MakeMoneyPickup, ClaimPickup, nullptr},
    // Entry: the request, the seat taken, the driver's state and report.
    {"EntryRequestDeletesVehicle",  13, Target::Vehicle, -1, MakeVehicle, DriveEntry, CheckEntry},
    {"EntryRequestDeletesPlayer",   13, Target::Player,  -1, MakeVehicle, DriveEntry, nullptr},
    {"EnteredDeletesVehicle",       14, Target::Vehicle, -1, MakeVehicle, DriveEntry, CheckEntry},
    {"EnteredDeletesPlayer",        14, Target::Player,  -1, MakeVehicle, DriveEntry, nullptr},
    {"DriverStateDeletesPlayer",    17, Target::Player,  PLAYER_STATE_DRIVER, MakeVehicle, DriveEntry, nullptr},
    {"DriverUpdateDeletesPlayer",   12, Target::Player,  -1, MakeVehicle, DriveEntry, nullptr},
    {"DrivenUpdateDeletesVehicle",  32, Target::Vehicle, -1, MakeVehicle, DriveEntry, CheckEntry},
    {"PassengerRequestDeletesVehicle", 13, Target::Vehicle, -1, MakeVehicle, DrivePassengerEntry, CheckEntry},
    {"PassengerEnteredDeletesVehicle", 14, Target::Vehicle, -1, MakeVehicle, DrivePassengerEntry, CheckEntry},
    {"PassengerEnteredDeletesPlayer",  14, Target::Player,  -1, MakeVehicle, DrivePassengerEntry, nullptr},
    {"PassengerStateDeletesPlayer",    17, Target::Player,  PLAYER_STATE_PASSENGER, MakeVehicle, DrivePassengerEntry, nullptr},
    // A request while seated elsewhere: out of the first, then the request.
    {"SwitchExitDeletesVehicle",    15, Target::Vehicle, -1, SeatedBesideAnother, DriveSwitch, CheckSwitch},
    {"SwitchExitDeletesPlayer",     15, Target::Player,  -1, SeatedBesideAnother, DriveSwitch, nullptr},
    // A plugin puts the watcher into the driver's seat, making room: the
    // driver's exit, then the watcher's entry.
    {"MakeRoomExitDeletesVehicle",  15, Target::Vehicle, -1, SeatedInVehicle, DriveMakeRoom, CheckMakeRoom},
    {"MakeRoomExitDeletesDriver",   15, Target::Player,  -1, SeatedInVehicle, DriveMakeRoom, CheckMakeRoom},
    {"MakeRoomExitDeletesNewcomer", 15, Target::Watcher, -1, SeatedInVehicle, DriveMakeRoom, CheckMakeRoom, true, true, true},
    // A plugin moves the vehicle or respawns it: its occupants get out first.
    {"MovedOutExitDeletesVehicle",  15, Target::Vehicle, -1, SeatedInVehicle, DriveMoveOut, CheckEntry},
    {"MovedOutExitDeletesPlayer",   15, Target::Player,  -1, SeatedInVehicle, DriveMoveOut, nullptr},
    {"PluginRespawnExitDeletesVehicle", 15, Target::Vehicle, -1, SeatedInVehicle, DriveRespawnByPlugin, CheckEntry},
    {"PluginRespawnExitDeletesPlayer",  15, Target::Player,  -1, SeatedInVehicle, DriveRespawnByPlugin, nullptr},
    // Exit: out of the seat, the state on foot, the report.
    {"ExitDeletesVehicle",          15, Target::Vehicle, -1, SeatedInVehicle, DriveExit, CheckEntry},
    {"ExitDeletesPlayer",           15, Target::Player,  -1, SeatedInVehicle, DriveExit, nullptr},
    {"OnFootStateDeletesPlayer",    17, Target::Player,  PLAYER_STATE_ON_FOOT, SeatedInVehicle, DriveExit, nullptr},
    {"OnFootUpdateDeletesPlayer",   12, Target::Player,  -1, SeatedInVehicle, DriveExit, nullptr},
    // Death: out of the vehicle, not spawned, then the death itself.
    {"DeathExitDeletesVehicle",     15, Target::Vehicle, -1, SeatedInVehicle, DriveDeath, CheckEntry},
    {"DeathExitDeletesPlayer",      15, Target::Player,  -1, SeatedInVehicle, DriveDeath, nullptr},
    {"DeathStateDeletesPlayer",     17, Target::Player,  PLAYER_STATE_NOT_SPAWNED, SeatedInVehicle, DriveDeath, nullptr},
    {"DeathDeletesPlayer",          11, Target::Player,  -1, SeatedInVehicle, DriveDeath, nullptr},
    {"DeathDeletesKiller",          11, Target::Watcher,  -1, SeatedInVehicle, DriveDeath, nullptr},
    // Spawn: class, request, spawn.
    {"ClassRequestDeletesPlayer",    8, Target::Player,  -1, Nothing, DriveSpawn, nullptr, true, false},
    {"SpawnRequestDeletesPlayer",    9, Target::Player,  -1, Nothing, DriveSpawn, nullptr, true, false},
    {"SpawnDeletesPlayer",          10, Target::Player,  -1, Nothing, DriveSpawn, nullptr, true, false},
    // A wreck, then its respawn taking the driver out.
    {"ExplodeDeletesVehicle",       33, Target::Vehicle, -1, SeatedInVehicle, DriveWreckAndRespawn, CheckWreck},
    {"RespawnExitDeletesVehicle",   15, Target::Vehicle, -1, SeatedInVehicle, DriveWreckAndRespawn, CheckWreck},
    {"RespawnExitDeletesPlayer",    15, Target::Player,  -1, SeatedInVehicle, DriveWreckAndRespawn, nullptr},
    {"RespawnDeletesVehicle",       34, Target::Vehicle, -1, SeatedInVehicle, DriveWreckAndRespawn, CheckWreck},
    // One on-foot report: keys, action, burning, crouching, state, update.
    {"KeysChangeDeletesPlayer",     21, Target::Player,  -1, Nothing, DriveOnFootChanges, nullptr},
    {"ActionChangeDeletesPlayer",   18, Target::Player,  -1, Nothing, DriveOnFootChanges, nullptr},
    {"BurningChangeDeletesPlayer",  19, Target::Player,  -1, Nothing, DriveOnFootChanges, nullptr},
    {"CrouchChangeDeletesPlayer",   20, Target::Player,  -1, Nothing, DriveOnFootChanges, nullptr},
    // Chat and a private message: not relayed for a sender that was deleted.
    {"ChatDeletesSender",           25, Target::Player,  -1, Nothing, DriveChat, nullptr},
    {"PrivateMessageDeletesSender", 27, Target::Player,  -1, Nothing, DriveChat, nullptr},
    // Key binds, pressed then released.
    {"KeyBindDownDeletesPlayer",    28, Target::Player,  -1, MakeKeyBind, DriveKeyBind, nullptr},
    {"KeyBindUpDeletesPlayer",      29, Target::Player,  -1, MakeKeyBind, DriveKeyBind, nullptr},
    // Checkpoint crossings, in then out.
    {"EnteredDeletesCheckpoint",    40, Target::Checkpoint, -1, MakeCheckpoint, DriveCrossings, nullptr},
    {"EnteredCheckpointDeletesPlayer", 40, Target::Player, -1, MakeCheckpoint, DriveCrossings, nullptr},
    {"ExitedDeletesCheckpoint",     41, Target::Checkpoint, -1, MakeCheckpoint, DriveCrossings, nullptr},
    {"ExitedCheckpointDeletesPlayer", 41, Target::Player, -1, MakeCheckpoint, DriveCrossings, nullptr},
    {"EnteredDeletesSphere",        40, Target::Checkpoint, -1, MakeSphere, DriveCrossings, nullptr},
    {"ExitedSphereDeletesPlayer",   41, Target::Player,  -1, MakeSphere, DriveCrossings, nullptr},
    // Object reports, shot then touched.
    {"ShotDeletesObject",           35, Target::Object,  -1, MakeObject, DriveObjectReports, nullptr},
    {"ShotDeletesPlayer",           35, Target::Player,  -1, MakeObject, DriveObjectReports, nullptr},
    {"TouchedDeletesObject",        36, Target::Object,  -1, MakeObject, DriveObjectReports, nullptr},
    {"TouchedDeletesPlayer",        36, Target::Player,  -1, MakeObject, DriveObjectReports, nullptr},
    // The join: the new player (the request before it names nobody a
    // plugin could delete; its refusal is the request's answer).
    {"ConnectDeletesPlayer",         6, Target::Player,  -1, Nothing, DriveJoin, CheckJoin, false, false},
    // Leaving: deleted again while it goes, from its vehicle too.
    {"DisconnectDeletesPlayer",      7, Target::Player,  -1, Nothing, DriveQuit, nullptr},
    {"DisconnectInVehicleDeletesVehicle", 7, Target::Vehicle, -1, SeatedInVehicle, DriveQuit, nullptr, true, true, true},
    // Creation and deletion of each kind.
    {"CreatedDeletesVehicle",       42, Target::Vehicle, 0, Nothing, DriveCreation, nullptr},
    {"CreatedDeletesPickup",        42, Target::Pickup,  0, Nothing, DriveCreation, nullptr},
    {"CreatedDeletesObject",        42, Target::Object,  0, Nothing, DriveCreation, nullptr},
    {"CreatedDeletesCheckpoint",    42, Target::Checkpoint, 0, Nothing, DriveCreation, nullptr},
    {"DeletedDeletesVehicleAgain",  42, Target::Vehicle, 1, Nothing, DriveCreation, nullptr},
    {"DeletedDeletesPickupAgain",   42, Target::Pickup,  1, Nothing, DriveCreation, nullptr},
};
// clang-format on

struct Param {
    const Case* c;
    bool deleterFirst;
};

std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(info.param.c->name) + (info.param.deleterFirst ? "_DeleterFirst" : "_DeleterLast");
}

std::vector<Param> AllParams()
{
    std::vector<Param> params;
    for (const Case& c : kCases)
        for (bool first : {true, false})
            params.push_back({&c, first});
    return params;
}

CPlayer* Place(ServerFixture& fixture, int slot, const Vector3& at)
{
    CPlayer* player = fixture.Server().GetPlayerPool()->Get(slot);
    if (player) {
        player->m_bSpawned = true;
        player->m_nState = PLAYER_STATE_ON_FOOT;
        SetEntityPosition(*player, at);
        fixture.Server().GetStreamer()->UpdatePlayer(*player);
    }
    return player;
}

class DeletedInCallback : public ::testing::TestWithParam<Param> {
protected:
    static std::vector<std::string> Order(bool deleterFirst)
    {
        return deleterFirst ? std::vector<std::string>{"deleter", "bystander"}
                            : std::vector<std::string>{"bystander", "deleter"};
    }

    DeletedInCallback() : m_fixture(WithScriptables(Order(GetParam().deleterFirst))), m_scene(m_fixture, *GetParam().c) {}

    void SetUp() override
    {
        ASSERT_TRUE(m_fixture.Started());
        Scene& s = m_scene;
        const Case& c = s.c;
        ScriptableApi* deleter = Scriptable("deleter");
        ScriptableApi* bystander = Scriptable("bystander");
        ASSERT_NE(deleter, nullptr);
        ASSERT_NE(bystander, nullptr);
        m_deleterHook = [&](ScriptableApi* api, const ScriptableEvent* e) { s.OnEvent("deleter", api, e); };
        m_bystanderHook = [&](ScriptableApi* api, const ScriptableEvent* e) { s.OnEvent("bystander", api, e); };
        SetHook(deleter, &m_deleterHook);
        SetHook(bystander, &m_bystanderHook);

        s.at = Vector3(-657.786f, 762.576f, 11.601f);  // where the default class spawns
        s.watcher = QuietPlayer(m_fixture, "Watcher");
        ASSERT_NE(s.watcher, nullptr);
        s.watcherSlot = s.watcher->Index();
        ASSERT_NE(Place(m_fixture, s.watcherSlot, Vector3(s.at.x + 8.0f, s.at.y, s.at.z)), nullptr);
        s.watcherKey = s.Player(s.watcherSlot)->GetKey();
        if (c.joined) {
            s.actor = QuietPlayer(m_fixture, "Walker");
            ASSERT_NE(s.actor, nullptr);
            s.actorSlot = s.actor->Index();
            s.actorKey = s.Actor()->GetKey();
            if (c.spawned) {
                ASSERT_TRUE(SelectClassAndSpawn(m_fixture, *s.actor));
                s.at = s.Actor()->m_vecPosition;
                s.world = s.Actor()->m_usWorld;
            }
            m_fixture.Server().GetStreamer()->UpdatePlayer(*s.Player(s.watcherSlot));
        }
        ASSERT_NO_FATAL_FAILURE(c.prepare(s));
        m_fixture.TickFor(10);
        if (s.actor)
            s.actor->Drain();
        s.watcher->Drain();
    }

    void TearDown() override
    {
        SetHook(Scriptable("deleter"), nullptr);
        SetHook(Scriptable("bystander"), nullptr);
    }

    ServerFixture m_fixture;
    Scene m_scene;
    HookFn m_deleterHook;
    HookFn m_bystanderHook;
};

TEST_P(DeletedInCallback, NothingMoreHappensToTheDeletedEntity)
{
    Scene& s = m_scene;
    const Case& c = s.c;
    s.armed = true;
    ASSERT_NO_FATAL_FAILURE(c.drive(s));
    s.armed = false;
    s.Collect();

    ASSERT_TRUE(s.deleted) << "the flow never reached the deleting callback " << c.slot;
    const std::string what = std::string(Name(c.target)) + " " + std::to_string(s.TargetId());

    // Callbacks after the deletion.
    for (size_t i = s.deletedAt; i < s.log.size(); ++i) {
        const LogEntry& entry = s.log[i];
        if (!s.Names(entry.event) || entry.targetDying)
            continue;
        if (HoldsAsSecond(c.slot, c.target) && entry.event.slot == s.deletingEvent.slot &&
            std::string(entry.event.text) == s.deletingEvent.text)
            continue;
        ADD_FAILURE() << entry.plugin << " was told \"" << entry.event.text << "\" after the " << what
                      << " was deleted in \"" << s.deletingEvent.text << "\"";
    }

    // Messages after the deletion.
    const uint32_t targetKey = c.target == Target::Watcher ? s.watcherKey : s.actorKey;
    struct Receiver {
        const char* name;
        const std::vector<ReceivedMessage>* messages;
        bool isTarget;
    };
    const Receiver receivers[] = {
        {"the actor", &s.actorMessages, c.target == Target::Player},
        {"the watcher", &s.watcherMessages, c.target == Target::Watcher},
    };
    for (const Receiver& r : receivers) {
        for (const ReceivedMessage& m : AfterMarker(*r.messages)) {
            if (MessageNames(s, m, targetKey))
                ADD_FAILURE() << r.name << " received message " << m.id << " about the " << what << " after its deletion";
            if (r.isTarget && TellsTheDeletedPlayer(m))
                ADD_FAILURE() << r.name << " received message " << m.id << " after it was deleted";
        }
    }

    // The removal itself still reaches a player who was shown the entity.
    if (s.shown && s.Actor() && KindOf(c.target) != Kind::Player) {
        const int removal = c.target == Target::Vehicle  ? MSG_VEHICLE_DESTROY
                            : c.target == Target::Pickup ? MSG_PICKUP_DESTROY
                            : c.target == Target::Object ? MSG_OBJECT_DESTROY
                                                         : MSG_CHECKPOINT_DESTROY;
        EXPECT_EQ(CountId(AfterMarker(s.actorMessages), removal), 1) << "the removal of the " << what;
    }

    // Gone for good.
    EXPECT_EQ(s.TargetEntity(), nullptr) << "the " << what << " outlived the flow";
    if (c.check)
        c.check(s);
}

INSTANTIATE_TEST_SUITE_P(EveryFlow, DeletedInCallback, ::testing::ValuesIn(AllParams()), ParamName);

}  // namespace
