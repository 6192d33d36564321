/*
 * Puts real pools and a streamer around a fake plugin whose callbacks all end in Record, which
 * appends to g_worldRecorder. SetUp registers the plugin before it builds the world, and a test
 * then drives players through AddPlayer, MovePlayer and Advance. Results are read back from the
 * recorder for callbacks and from the sink, through IdsTo, for messages.
 */
#include "support/world_fixture.h"

#include <ostream>

#include "plugins/plugin_manager.h"
#include "players/player.h"

// Global because the callbacks are plain functions without a context argument; SetUp and TearDown
// both replace it, so no test sees another's events.
WorldRecorder g_worldRecorder;

// Lets GoogleTest print events in failed comparisons, as in "PickupPicked(3, 1, 0)"; arguments a
// callback lacks show as 0.
std::ostream& operator<<(std::ostream& out, const WorldEvent& event)
{
    return out << event.what << "(" << event.a << ", " << event.b << ", " << event.c << ")";
}

std::vector<WorldEvent> WorldRecorder::Named(const std::string& what) const
{
    std::vector<WorldEvent> named;
    for (const WorldEvent& event : events) {
        if (event.what == what)
            named.push_back(event);
    }
    return named;
}

namespace {

void Record(const char* what, int a, int b = 0, int c = 0)
{
    // Stored before the hook runs, so the hook finds its own event last in the list.
    g_worldRecorder.events.push_back({what, a, b, c});
    if (g_worldRecorder.pfnDuring)
        g_worldRecorder.pfnDuring(g_worldRecorder.events.back());
}

void TAZU_CALL EntityCreatedOrDeleted(int32_t kind, int32_t id, uint8_t deleted)
{
    Record("EntityCreatedOrDeleted", kind, id, deleted);
}
void TAZU_CALL KeyBindDown(int32_t player, int32_t bind) { Record("PlayerKeyBindDown", player, bind); }
void TAZU_CALL KeyBindUp(int32_t player, int32_t bind) { Record("PlayerKeyBindUp", player, bind); }
void TAZU_CALL ObjectShot(int32_t object, int32_t player, int32_t weapon) { Record("ObjectShot", object, player, weapon); }
void TAZU_CALL ObjectTouched(int32_t object, int32_t player) { Record("ObjectTouched", object, player); }
uint8_t TAZU_CALL PickupPickAttempt(int32_t pickup, int32_t player)
{
    Record("PickupPickAttempt", pickup, player);
    // Read after Record, so a pfnDuring hook can still change the answer to this very attempt.
    return g_worldRecorder.allowPickup ? 1 : 0;
}
void TAZU_CALL PickupPicked(int32_t pickup, int32_t player) { Record("PickupPicked", pickup, player); }
void TAZU_CALL CheckpointEntered(int32_t checkpoint, int32_t player) { Record("CheckpointEntered", checkpoint, player); }
void TAZU_CALL CheckpointExited(int32_t checkpoint, int32_t player) { Record("CheckpointExited", checkpoint, player); }

}  // namespace

void WorldFixture::SetUp()
{
    g_worldRecorder = WorldRecorder();
    PluginManager().Reset();
    const int id = PluginManager().RegisterPlugin("world-recorder", nullptr);
    // A fatal failure leaves SetUp here, before the id is used to fetch callbacks; GoogleTest then
    // skips the test body but still runs TearDown, where resetting empty pointers does nothing.
    ASSERT_GE(id, 0);
    PluginCallbacks& callbacks = *PluginManager().GetCallbacks(id);
    callbacks.OnEntityCreatedOrDeleted = EntityCreatedOrDeleted;
    callbacks.OnPlayerKeyBindDown = KeyBindDown;
    callbacks.OnPlayerKeyBindUp = KeyBindUp;
    callbacks.OnObjectShot = ObjectShot;
    callbacks.OnObjectTouched = ObjectTouched;
    callbacks.OnPickupPickAttempt = PickupPickAttempt;
    callbacks.OnPickupPicked = PickupPicked;
    callbacks.OnCheckpointEntered = CheckpointEntered;
    callbacks.OnCheckpointExited = CheckpointExited;
    // The streamer takes the player pool by dereference and the pool is then given the streamer,
    // so the pool has to exist first.
    m_streamer = std::make_unique<CStreamer>(1000, 1000, *m_players.pool, m_sink);
    m_players.pool->SetStreaming(m_streamer.get());
    const WorldServices services{m_sink, m_uNow};
    m_pickups = std::make_unique<CPickupPool>(services);
    m_objects = std::make_unique<CObjectPool>(services);
    m_checkpoints = std::make_unique<CCheckpointPool>(services);
    m_pickups->AttachStreamer(m_streamer.get());
    m_objects->AttachStreamer(m_streamer.get());
    m_checkpoints->AttachStreamer(m_streamer.get());
}

// As the server shuts down: the world pools, the players, then the
// streamer.
void WorldFixture::TearDown()
{
    m_pickups.reset();
    m_objects.reset();
    m_checkpoints.reset();
    m_players.pool.reset();
    m_streamer.reset();
    PluginManager().Reset();
    // Last, so that whatever is recorded while the pools are torn down is dropped too.
    g_worldRecorder = WorldRecorder();
}

CPlayer* WorldFixture::AddPlayer(int slot, uint16_t world, const Vector3& position)
{
    if (!m_players.pool->Add(slot, ("Player" + std::to_string(slot)).c_str(), "u", "u", m_uNow))
        return nullptr;
    CPlayer* player = m_players.pool->Get(slot);
    // World and spawn state are set before MovePlayer, because that call shows the player to the
    // streamer.
    player->m_usWorld = world;
    player->m_bSpawned = true;
    MovePlayer(*player, position);
    return player;
}

void WorldFixture::MovePlayer(CPlayer& player, const Vector3& position)
{
    // The position changes first, so the streamer's update works from the new place.
    SetEntityPosition(player, position);
    m_streamer->UpdatePlayer(player);
}

void WorldFixture::Advance(uint32_t ms)
{
    // Only the time value changes; nothing is ticked or streamed until the test calls for it.
    m_uNow += ms;
}

std::vector<int> WorldFixture::IdsTo(int playerId) const
{
    std::vector<int> ids;
    for (const SentMessage& m : m_sink.sent) {
        // Messages with another kind of target are left out, even if they would reach this player.
        if (m.to == SentTo::Player && m.playerId == playerId)
            ids.push_back(m.id);
    }
    return ids;
}
