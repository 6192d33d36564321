/*
 * Connects a recording plugin and the test host to real player and vehicle pools before a test,
 * and takes them apart after it. SetUp resets the plugin manager, registers one plugin and points
 * its vehicle callbacks at free functions, which hand their arguments as integers to Record. Tests
 * read the result back through Events, or set s_inside to act in the middle of a callback.
 */
#include "vehicle_fixture.h"

#include <string>

#include "tazu_plugin.h"

std::vector<VehicleEvent> VehicleTest::s_events;
std::function<void(const VehicleEvent&)> VehicleTest::s_inside;
int VehicleTest::s_refuseEntry = 1;

namespace {

// The event is stored before s_inside runs, so the hook already finds it in s_events. The hook
// gets the local copy, because a nested callback may grow the vector and move its elements.
void Record(const char* name, std::vector<int> args)
{
    VehicleEvent event{name, std::move(args)};
    VehicleTest::s_events.push_back(event);
    if (VehicleTest::s_inside)
        VehicleTest::s_inside(event);
}

void OnUpdate(int32_t id, int32_t type) { Record("update", {id, type}); }
void OnExplode(int32_t id) { Record("explode", {id}); }
void OnRespawn(int32_t id) { Record("respawn", {id}); }
void OnEntity(int32_t kind, int32_t id, uint8_t deleted) { Record("entity", {kind, id, deleted}); }
uint8_t OnRequestEnter(int32_t player, int32_t vehicle, int32_t seat)
{
    Record("request", {player, vehicle, seat});
    return static_cast<uint8_t>(VehicleTest::s_refuseEntry);
}
void OnEnter(int32_t player, int32_t vehicle, int32_t seat) { Record("enter", {player, vehicle, seat}); }
void OnExit(int32_t player, int32_t vehicle) { Record("exit", {player, vehicle}); }

}  // namespace

void VehicleTest::SetUp()
{
    s_events.clear();
    s_inside = nullptr;
    s_refuseEntry = 1;
    PluginManager().Reset();
    const int id = PluginManager().RegisterPlugin("recorder", nullptr);
    PluginCallbacks* callbacks = PluginManager().GetCallbacks(id);
    callbacks->OnVehicleUpdate = OnUpdate;
    callbacks->OnVehicleExplode = OnExplode;
    callbacks->OnVehicleRespawn = OnRespawn;
    callbacks->OnEntityCreatedOrDeleted = OnEntity;
    callbacks->OnPlayerRequestEnterVehicle = OnRequestEnter;
    callbacks->OnPlayerEnterVehicle = OnEnter;
    callbacks->OnPlayerExitVehicle = OnExit;
    m_host.players = m_players.get();
    m_host.vehicles = m_vehicles.get();
}

void VehicleTest::TearDown()
{
    // Cleared first: the hook may hold references to locals of a test body that has already ended.
    s_inside = nullptr;
    m_vehicles.reset();
    m_players.reset();
    PluginManager().Reset();
}

CPlayer* VehicleTest::AddPlayer(int slot, const Vector3& position)
{
    const std::string name = "Player" + std::to_string(slot);
    if (!m_players->Add(slot, name.c_str(), "uid", "uid2", m_host.now))
        return nullptr;
    CPlayer* player = m_players->Get(slot);
    player->m_vecPosition = position;
    player->m_bSpawned = true;
    return player;
}

CVehicle* VehicleTest::MakeVehicle(int model, const Vector3& position, int world)
{
    const int id = m_vehicles->Create(model, world, position, 0.0f, 1, 2);
    return id < 0 ? nullptr : m_vehicles->Get(id);
}

std::vector<VehicleEvent> VehicleTest::Events(const std::string& name) const
{
    std::vector<VehicleEvent> out;
    for (const VehicleEvent& e : s_events)
        if (e.name == name)
            out.push_back(e);
    return out;
}

// Writes both sides of the seating directly, so no callback, message or syncer change comes from
// it. Seat 0 is the driver; seat n uses passenger index n - 1, so seat 3 fills m_abyPassenger[2]
// and sets m_byEntrySeat to 2. The index is not checked.
void VehicleTest::Seat(CPlayer& player, CVehicle& vehicle, int seat)
{
    player.m_usEntryVehicle = vehicle.GetWireId();
    player.m_usVehicle = vehicle.GetWireId();
    player.m_byEntryState = ENTRY_STATE_SEATED;
    player.m_byEntryDoor = ENTRY_NONE;
    if (seat == 0) {
        vehicle.m_byDriver = player.GetId();
        vehicle.m_byDriverState = SEAT_TAKEN;
        player.m_byEntrySeat = ENTRY_NONE;
    } else {
        vehicle.m_abyPassenger[seat - 1] = player.GetId();
        vehicle.m_abyPassengerState[seat - 1] = SEAT_TAKEN;
        player.m_byEntrySeat = static_cast<uint8_t>(seat - 1);
    }
}
