// A player's properties, class selection, spawning and death, recorded by a
// sink instead of a network, with a stand-in streamer that names the
// player's viewers and a recording plugin. No server object exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "content/weapon_data.h"
#include "core/config.h"
#include "entities/sector_grid.h"
#include "net/network.h"
#include "players/player_world_tables.h"
#include "players/player_pool.h"
#include "players/player_streaming.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "support/player_world.h"
#include "support/player_state_messages.h"
#include "support/recording_sink.h"
#include "world/world_settings.h"

namespace {


// Viewers are whatever the test says; every call is counted.
class FakeStreaming final : public IPlayerStreaming {
public:
    bool IsStreamedIn(int, EntityKind, int) const override { return false; }
    void UpdatePlayer(CPlayer& player) override { updated.push_back(player.GetId()); }
    void RemovePlayer(CPlayer&) override {}
    void ClearPlayerView(CPlayer& player) override { cleared.push_back(player.GetId()); }
    void SendFarPlayers(CPlayer&) override {}
    void SendWorldKeys(CPlayer&) override {}
    CSectorGrid& GetGrid(EntityKind) override { return grid; }

    std::vector<int> viewers;  // of every player, in this order
    // Set in SetUp, because VisitViewers turns the ids into players through it. It is not owned.
    CPlayerPool* pool = nullptr;
    std::vector<int> updated;
    std::vector<int> cleared;
    CSectorGrid grid;

protected:
    // The entity asked about is ignored, so one list serves all players. An id without a player in
    // the pool is skipped, and context is handed on untouched because it belongs to the caller.
    void VisitViewers(EntityKind, int, ViewerVisit visit, void* context) override
    {
        for (int id : viewers) {
            if (CPlayer* viewer = pool->Get(id))
                visit(*viewer, context);
        }
    }
};

// Logs the player's world as it stands at the moment of the call. That makes the log show order as
// well as calls: "hide 2" then "show 1" means that the old world's blips were hidden before
// m_usWorld changed.
class FakeBlips final : public IPlayerWorldTables {
public:
    void SendJoinTables(CPlayer&) override {}
    void HideWorldBlips(CPlayer& player) override { calls.push_back("hide " + std::to_string(player.m_usWorld)); }
    void ShowWorldBlips(CPlayer& player) override { calls.push_back("show " + std::to_string(player.m_usWorld)); }
    std::vector<std::string> calls;
};

// The callbacks as "name id args...".
std::vector<std::string> g_events;
// What OnPlayerRequestSpawn returns: 0 refuses the spawn, 1 allows it. The recording callbacks
// capture nothing, so their answers and their log live at namespace scope.
uint8_t g_spawnAnswer = 1;
std::function<void(int)> g_inside;  // run inside the death callback

void Record(std::string text)
{
    g_events.push_back(std::move(text));
}
// Puts a space before each value, so a name can be prefixed directly: "death" + Join({5, 3, 22,
// 6}) gives "death 5 3 22 6".
std::string Join(std::initializer_list<int> values)
{
    std::string text;
    for (int v : values)
        text += " " + std::to_string(v);
    return text;
}

class PlayerPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive the fixture, so a value set by an earlier test would otherwise
        // leak into this one.
        g_events.clear();
        g_spawnAnswer = 1;
        g_inside = nullptr;
        PluginManager().Reset();
        // RegisterPlugin yields the id that GetCallbacks needs. It has to come after the Reset
        // above, which would drop the registration.
        PluginCallbacks* callbacks = PluginManager().GetCallbacks(PluginManager().RegisterPlugin("recorder", nullptr));
        callbacks->OnPlayerRequestClass = [](int32_t id, int32_t index) -> uint8_t {
            Record("class" + Join({id, index}));
            return 1;
        };
        callbacks->OnPlayerRequestSpawn = [](int32_t id) -> uint8_t {
            Record("request spawn" + Join({id}));
            return g_spawnAnswer;
        };
        callbacks->OnPlayerSpawn = [](int32_t id) { Record("spawn" + Join({id})); };
        callbacks->OnPlayerDeath = [](int32_t id, int32_t killer, int32_t reason, int32_t part) {
            Record("death" + Join({id, killer, reason, part}));
            // The event is recorded before the hook runs, so the log stays complete even if the
            // hook deletes the player.
            if (g_inside)
                g_inside(id);
        };
        callbacks->OnPlayerSpectate = [](int32_t id, int32_t target) { Record("spectate" + Join({id, target})); };
        callbacks->OnPlayerStateChange = [](int32_t id, int32_t from, int32_t to) { Record("state" + Join({id, from, to})); };
        callbacks->OnPlayerUpdate = [](int32_t id, int32_t type) { Record("update" + Join({id, type})); };
        // The pool keeps bare pointers to both fakes, and the fake streamer looks its viewers up
        // in the pool, so the two refer to each other.
        m_streaming.pool = m_pool.get();
        m_pool->SetStreaming(&m_streaming);
        m_pool->SetWorldTables(&m_blips);
        // Three distinct vectors, so that a swapped camera, look-at or player position shows up in
        // the class selection messages.
        m_world.SetClassSelectionCameraPosition(Vector3(1, 2, 3));
        m_world.SetClassSelectionCameraLookAt(Vector3(4, 5, 6));
        m_world.SetClassSelectionPlayerPosition(Vector3(7, 8, 9));
    }
    void TearDown() override
    {
        // The fakes are declared after m_parts and so are destroyed before it. Dropping the pool
        // here keeps it from outliving the streamer and the blip tables it points to.
        m_pool.reset();
        PluginManager().Reset();
        g_inside = nullptr;
    }

    CPlayer* Add(int slot)
    {
        const std::string name = "P" + std::to_string(slot);
        // Gives null if the pool refuses the player, which is why the first user of this checks
        // the result.
        return m_pool->Add(slot, name.c_str(), "u", "u", 0) ? m_pool->Get(slot) : nullptr;
    }
    // The fields of every message with this id, in order.
    std::vector<PlayerMsgFields> Fields(int id) const
    {
        std::vector<PlayerMsgFields> all;
        for (const SentMessage& m : m_sink.WithId(id)) {
            // A payload that doesn't decode fails the test but still adds an empty set of fields,
            // so the indexes keep matching the order in which the messages were sent.
            auto fields = DecodePlayerMessage(id, m.payload);
            EXPECT_TRUE(fields.has_value()) << "message " << id;
            all.push_back(fields.value_or(PlayerMsgFields{}));
        }
        return all;
    }
    // Fills one of the three weapon places and leaves the others at zero. The heading is fixed at
    // 1.5, which the spawn test expects to find on the player.
    void AddClass(uint8_t team, uint8_t skin, uint32_t colour, Vector3 spawn, uint8_t weapon, int32_t ammo)
    {
        const uint8_t weapons[3] = {weapon, 0, 0};
        const int32_t ammunition[3] = {ammo, 0, 0};
        m_world.AddPlayerClass(team, skin, colour, spawn, 1.5f, weapons, ammunition);
    }

    // Declared first because the references below bind to its parts.
    PlayerWorld m_parts;
    CRecordingSink& m_sink = m_parts.sink;
    CWorldSettings& m_world = m_parts.world;
    std::unique_ptr<CPlayerPool>& m_pool = m_parts.pool;
    FakeStreaming m_streaming;
    FakeBlips m_blips;
};

// Who hears of each operation, and how.
TEST_F(PlayerPropertiesTest, EveryOperationReachesItsRecipients)
{
    enum class To { Self, ViewersThenSelf, All };
    struct Row {
        const char* what;
        std::function<void(CPlayer&)> act;
        int id;
        To to;
        int reliability;
        int priority;
    };
    // The rows run in turn on the same player, so state carries over: "weapon" gives the 22 that
    // "remove weapon" then takes away. The level has no message of its own and travels in
    // MSG_PLAYER_OPTIONS. Setters with a send flag get true here, as they would otherwise stay
    // silent.
    const Row rows[] = {
        {"health", [](CPlayer& p) { p.SetHealth(50, true, 10); }, MSG_PLAYER_HEALTH, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"armour", [](CPlayer& p) { p.SetArmour(50, true, 10); }, MSG_PLAYER_ARMOUR, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"money", [](CPlayer& p) { p.SetMoney(-3, true); }, MSG_PLAYER_MONEY, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"score", [](CPlayer& p) { p.SetScore(7, true); }, MSG_PLAYER_SCORE, To::All, REL_RELIABLE, HIGH_PRIO},
        {"colour", [](CPlayer& p) { p.SetColour(0x123456, true); }, MSG_PLAYER_COLOUR, To::All, REL_RELIABLE, HIGH_PRIO},
        {"skin", [](CPlayer& p) { p.SetSkin(9, true); }, MSG_PLAYER_SKIN, To::ViewersThenSelf, REL_RELIABLE, HIGH_PRIO},
        {"team", [](CPlayer& p) { p.SetTeam(3, true); }, MSG_PLAYER_TEAM, To::ViewersThenSelf, REL_RELIABLE, HIGH_PRIO},
        {"alpha", [](CPlayer& p) { p.SetAlpha(10, 10); }, MSG_PLAYER_ALPHA, To::ViewersThenSelf, REL_RELIABLE, HIGH_PRIO},
        {"level", [](CPlayer& p) { p.SetLevel(4); }, MSG_PLAYER_OPTIONS, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"code", [](CPlayer& p) { p.SetCode(4); }, MSG_PLAYER_CODE, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"velocity", [](CPlayer& p) { p.SetVelocity(Vector3(1, 2, 3), true); }, MSG_PLAYER_SPEED, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"add velocity", [](CPlayer& p) { p.AddVelocity(Vector3(1, 2, 3), true); }, MSG_PLAYER_SPEED_ADD, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"heading", [](CPlayer& p) { p.SetHeading(2.0f, true); }, MSG_PLAYER_HEADING, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"camera", [](CPlayer& p) { p.SetCamera(Vector3(), Vector3()); }, MSG_PLAYER_CAMERA, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"restore camera", [](CPlayer& p) { p.RestoreCamera(); }, MSG_PLAYER_CAMERA_RESTORE, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"animation", [](CPlayer& p) { p.SetAnimation(1, 2); }, MSG_PLAYER_ANIMATION, To::ViewersThenSelf, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"weapon", [](CPlayer& p) { p.SetWeapon(22, 5, true, 10); }, MSG_PLAYER_WEAPON_GIVEN, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"remove weapon", [](CPlayer& p) { p.RemoveWeapon(22, true, 10); }, MSG_PLAYER_WEAPON_REMOVED, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"remove all", [](CPlayer& p) { p.RemoveAllWeapons(true, 10); }, MSG_PLAYER_WEAPONS_CLEARED, To::Self, REL_RELIABLE_ORDERED, HIGH_PRIO},
        {"slot", [](CPlayer& p) { p.SelectWeaponSlot(3); }, MSG_PLAYER_WEAPON_SLOT, To::Self, REL_RELIABLE, HIGH_PRIO},
        {"redirect", [](CPlayer& p) { p.SendToServer("1.2.3.4", 8192, "a", nullptr, nullptr); }, MSG_PLAYER_REDIRECT, To::Self, REL_RELIABLE_ORDERED, LOW_PRIO},
    };
    CPlayer* player = Add(5);
    Add(7);
    Add(4);
    ASSERT_NE(player, nullptr);
    // Deliberately not in slot order, so the check can tell the streamer's visiting order from a
    // walk over the slots.
    m_streaming.viewers = {7, 4};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        m_sink.Clear();
        row.act(*player);
        const auto sent = m_sink.WithId(row.id);
        std::vector<std::pair<SentTo, int>> recipients;
        for (const SentMessage& m : sent) {
            // For a broadcast the sink holds -1 as the player, which is what the All case below
            // compares with.
            recipients.emplace_back(m.to, m.playerId);
            EXPECT_EQ(m.reliability, row.reliability);
            EXPECT_EQ(m.priority, row.priority);
        }
        using R = std::vector<std::pair<SentTo, int>>;
        switch (row.to) {
        case To::Self: EXPECT_EQ(recipients, (R{{SentTo::Player, 5}})); break;
        case To::ViewersThenSelf:
            // The player itself is not among the viewers and comes last, after all of them. Each
            // recipient gets a message of its own.
            EXPECT_EQ(recipients, (R{{SentTo::Player, 7}, {SentTo::Player, 4}, {SentTo::Player, 5}}));
            break;
        case To::All: EXPECT_EQ(recipients, (R{{SentTo::All, -1}})); break;
        }
        // Nothing else went out.
        EXPECT_EQ(m_sink.sent.size(), sent.size());
    }
}

TEST_F(PlayerPropertiesTest, ValuesAreStoredAsTheyAreSent)
{
    CPlayer* player = Add(5);
    m_sink.Clear();

    // The colour loses its top byte, stored and sent.
    player->SetColour(0xFF123456u, true);
    EXPECT_EQ(player->m_uColour, 0x123456u);
    EXPECT_EQ(Fields(MSG_PLAYER_COLOUR).at(0).at(1).u, 0x123456u);

    // Alpha and fade time are clamped on their own.
    player->SetAlpha(300, 60000);
    // Both ends are covered between the two calls: alpha 300 becomes 255 and -5 becomes 0, while
    // the fade time goes from 60000 to 50000 and from -1 to 0.
    player->SetAlpha(-5, -1);
    const auto alpha = Fields(MSG_PLAYER_ALPHA);
    EXPECT_EQ(alpha.at(0).at(1).u, 255u);
    EXPECT_EQ(alpha.at(0).at(2).u, 50000u);
    EXPECT_EQ(alpha.at(1).at(1).u, 0u);
    EXPECT_EQ(alpha.at(1).at(2).u, 0u);
    EXPECT_EQ(player->m_byAlpha, 0);

    // Health keeps the low 8 bits; each sent change takes the next stamp.
    player->SetHealth(300, true, 100);
    player->SetArmour(-1, true, 200);
    // Truncated, not clamped like alpha: 300 is 256 + 44, so 44 remains, and the armour of -1
    // becomes 255.
    EXPECT_EQ(player->m_byHealth, 44);
    EXPECT_EQ(player->m_byArmour, 255);
    const auto health = Fields(MSG_PLAYER_HEALTH).at(0);
    const auto armour = Fields(MSG_PLAYER_ARMOUR).at(0);
    EXPECT_EQ(health.at(1).u, 44u);
    // Health and armour draw their stamps from one counter, so the armour message that follows has
    // the next number. The last stamp and the time passed in are kept for each kind separately.
    EXPECT_EQ(armour.at(0).u, health.at(0).u + 1);
    EXPECT_EQ(player->m_auSetSeq[SET_KIND_HEALTH], health.at(0).u);
    EXPECT_EQ(player->m_auSetTime[SET_KIND_ARMOUR], 200u);

    // Without send only the value changes, and nothing is stamped.
    m_sink.Clear();
    // The next unused stamp. It must not move for silent changes, because a stamp stands for a
    // message that went out.
    const uint32_t nextSeq = player->m_uNextSetSeq;
    player->SetHealth(10, false, 300);
    player->SetSkin(4, false);
    player->SetHeading(1.0f, false);
    EXPECT_EQ(player->m_byHealth, 10);
    EXPECT_EQ(player->m_bySkin, 4);
    EXPECT_EQ(player->m_uNextSetSeq, nextSeq);
    EXPECT_TRUE(m_sink.sent.empty());

    // A redirect's missing texts travel as empty ones.
    player->SendToServer("10.0.0.1", 9000, "one", "two", nullptr);
    const auto redirect = Fields(MSG_PLAYER_REDIRECT).at(0);
    EXPECT_EQ(redirect.at(0).s, "10.0.0.1");
    EXPECT_EQ(redirect.at(1).u, 9000u);
    EXPECT_EQ(redirect.at(2).s, "one");
    EXPECT_EQ(redirect.at(3).s, "two");
    // The fields are the address, the port and the three texts. The null third text still takes
    // its place, so the layout is the same however many texts are given.
    EXPECT_EQ(redirect.at(4).s, "");
}

TEST_F(PlayerPropertiesTest, OptionsTellThePlayerAndTheirHighBitsTheViewers)
{
    CPlayer* player = Add(5);
    Add(7);
    m_streaming.viewers = {7};
    m_sink.Clear();

    player->SetOption(0x0001, true);  // already set: nothing
    EXPECT_TRUE(m_sink.sent.empty());
    player->SetOption(0x0004, true);  // a low bit: the player only
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_PLAYER_OPTIONS}));
    m_sink.Clear();
    // 0x1000 lies inside the mask 0xFC00, which covers bits 10 to 15, while the 0x0004 above lies
    // outside it. The player gets the full options first, then the viewers get the relay.
    player->SetOption(0x1000, false);  // a high bit: the viewers hear of the high bits
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_PLAYER_OPTIONS, MSG_PLAYER_OPTIONS_RELAY}));
    const auto relay = m_sink.WithId(MSG_PLAYER_OPTIONS_RELAY).at(0);
    EXPECT_EQ(relay.playerId, 7);
    const auto fields = Fields(MSG_PLAYER_OPTIONS_RELAY).at(0);
    // The relay names the player by its slot, 5.
    EXPECT_EQ(fields.at(0).u, 5u);
    // The low bits are masked out, so viewers don't learn of them even when they are set, as
    // 0x0004 is here.
    EXPECT_EQ(fields.at(1).u, uint32_t(player->m_usOptions & 0xFC00));
}

TEST_F(PlayerPropertiesTest, WeaponsGoToTheirSlots)
{
    CPlayer* player = Add(5);
    m_sink.Clear();
    player->GiveWeapon(1, 500, true, 1);    // slot 0: always 1
    player->GiveWeapon(22, 30, true, 1);    // slot 5
    player->GiveWeapon(22, 30, true, 1);    // adds up
    player->SetWeapon(26, 70000, true, 1);  // slot 6, at most 50000
    // Weapon 27 replaces 26, since a slot holds one weapon. The limit of 50000 applies to the
    // value passed in, and -1 is below it, so its low 16 bits give 65535.
    player->SetWeapon(27, -1, true, 1);     // slot 6 again: the low 16 bits
    player->GiveWeapon(35, 10, true, 1);    // no slot: nothing
    // The amount is the largest 32-bit signed value. Adding it to the 50000 already in the slot on
    // the second call would overflow a signed int if the sum were formed before the cap.
    player->GiveWeapon(31, 2147483647, true, 1);  // slot 7: capped, without overflowing
    player->GiveWeapon(31, 2147483647, true, 1);
    EXPECT_EQ(player->m_ausSlotAmmo[7], 50000);
    EXPECT_EQ(player->m_abySlotWeapon[0], 1);
    EXPECT_EQ(player->m_ausSlotAmmo[0], 1);
    EXPECT_EQ(player->m_ausSlotAmmo[5], 60);
    EXPECT_EQ(player->m_abySlotWeapon[6], 27);
    EXPECT_EQ(player->m_ausSlotAmmo[6], 65535);
    const auto given = Fields(MSG_PLAYER_WEAPON_GIVEN);
    // Eight calls give seven messages, because weapon 35 has no slot and sends nothing.
    ASSERT_EQ(given.size(), 7u);
    EXPECT_EQ(given[2].at(1).u, 22u);
    // The message carries the slot's new total of 60, not the 30 just added, so a client can store
    // the value as it is.
    EXPECT_EQ(given[2].at(2).u, 60u);
    EXPECT_EQ(given[2].at(3).u, 1u);
    EXPECT_EQ(given[3].at(2).u, 50000u);

    // Selecting a slot takes its weapon in hand; removing the weapon in hand
    // returns to fists. Removing one the player lacks still tells it.
    player->SelectWeaponSlot(5);
    // Slot 10 is refused and leaves slot 5 and its weapon in hand.
    player->SelectWeaponSlot(10);
    EXPECT_EQ(player->m_byWeaponSlot, 5);
    EXPECT_EQ(player->m_byWeapon, 22);
    EXPECT_EQ(player->m_usAmmo, 60);
    // Read after the gives and the slot selection, so that the two removals below must take
    // exactly this stamp and the next.
    const uint32_t seqBefore = player->m_uNextSetSeq;
    player->RemoveWeapon(22, true, 2);
    player->RemoveWeapon(30, true, 3);
    EXPECT_EQ(player->m_abySlotWeapon[5], 0);
    EXPECT_EQ(player->m_byWeaponSlot, 0);
    // Fists are slot 0, where weapon 1 was put at the start of this test.
    EXPECT_EQ(player->m_byWeapon, 1);
    const auto removed = Fields(MSG_PLAYER_WEAPON_REMOVED);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].at(0).u, seqBefore);
    // The removal of weapon 30, which the player never had, uses up a stamp like a real one.
    EXPECT_EQ(removed[1].at(0).u, seqBefore + 1);
    EXPECT_EQ(removed[1].at(1).u, 30u);
}

TEST_F(PlayerPropertiesTest, AWorldChangeMovesBlipsStreamingAndSpectators)
{
    CPlayer* watched = Add(5);
    CPlayer* spectator = Add(6);
    // Both players must share a world before the target is set, because a target in another world
    // is refused.
    watched->SetWorld(2);
    spectator->SetWorld(2);
    spectator->SetSpectateTarget(5);
    ASSERT_EQ(spectator->m_bySpectateTarget, 5);
    m_blips.calls.clear();
    m_streaming.updated.clear();
    g_events.clear();
    m_sink.Clear();
    // Lowered by hand so that finding it true afterwards shows that the world change set it.
    watched->m_bFarListSent = false;

    watched->SetWorld(-5);
    // A negative world doesn't wrap to a large number but lands in world 1.
    EXPECT_EQ(watched->m_usWorld, 1);
    EXPECT_EQ(m_blips.calls, (std::vector<std::string>{"hide 2", "show 1"}));
    // The spectator stays behind in world 2 while its target is now in world 1, so the target is
    // dropped.
    EXPECT_EQ(spectator->m_bySpectateTarget, NO_PLAYER);
    EXPECT_EQ(g_events, (std::vector<std::string>{"spectate 6 -1"}));
    const auto spectate = m_sink.WithId(MSG_PLAYER_SPECTATE);
    ASSERT_EQ(spectate.size(), 1u);
    EXPECT_EQ(spectate[0].playerId, 6);
    // No target is written in three ways: NO_PLAYER in the field, -1 in the callback and
    // 0xFFFFFFFF in the message.
    EXPECT_EQ(Fields(MSG_PLAYER_SPECTATE).at(0).at(0).u, 0xFFFFFFFFu);
    // The spectator is refreshed before the player that moved.
    EXPECT_EQ(m_streaming.updated, (std::vector<int>{6, 5}));
    EXPECT_TRUE(watched->m_bFarListSent);

    // 65536 is no way into world 0.
    watched->SetWorld(65536);
    // The low 16 bits of 65536 are zero, so plain truncation would have put the player in world 0.
    // The value is refused and the old world kept.
    EXPECT_EQ(watched->m_usWorld, 1);
    // The same world again changes nothing.
    m_blips.calls.clear();
    watched->SetWorld(1);
    watched->SetSecondaryWorld(0);
    EXPECT_TRUE(m_blips.calls.empty());

    // Spectating: only another player in the same world counts.
    g_events.clear();
    spectator->SetSpectateTarget(6);  // itself
    spectator->SetSpectateTarget(5);  // other world (2 vs 1)
    // Nobody is in slot 42. All three refused targets leave the plugins unaware of the attempt.
    spectator->SetSpectateTarget(42);
    EXPECT_TRUE(g_events.empty());
    spectator->SetWorld(1);
    spectator->SetSpectateTarget(5);
    EXPECT_EQ(g_events, (std::vector<std::string>{"spectate 6 5"}));
    // The message names the target by its key, whereas the callback gets slot 5. The last message
    // is taken because the sink still holds the one from when spectating stopped.
    EXPECT_EQ(Fields(MSG_PLAYER_SPECTATE).back().at(0).u, watched->GetKey());
    // The watched one leaving stops it too.
    ASSERT_TRUE(m_pool->Delete(5, 1));
    // The spectator must not keep the number of a freed slot, which a later player could occupy.
    EXPECT_EQ(spectator->m_bySpectateTarget, NO_PLAYER);
}

TEST_F(PlayerPropertiesTest, ServerSetPositionPutsThePlayerOnFoot)
{
    CPlayer* player = Add(5);
    // Action and velocity start away from zero so that their reset below can be seen.
    player->m_byAction = 3;
    player->m_vecVelocity = Vector3(1, 1, 1);
    m_sink.Clear();
    g_events.clear();
    player->SetPosition(Vector3(5000.0f, 0.0f, std::nanf("")), true);
    // The x of 5000 is cut to 1550 and the NaN becomes 0. The message carries the corrected
    // position, so server and client agree on where the player is.
    EXPECT_EQ(player->m_vecPosition, Vector3(1550.0f, 0.0f, 0.0f));
    EXPECT_EQ(Fields(MSG_PLAYER_POSITION).at(0).at(0).v, Vector3(1550.0f, 0.0f, 0.0f));
    EXPECT_EQ(player->m_nState, PLAYER_STATE_ON_FOOT);
    EXPECT_EQ(player->m_byAction, 0);
    EXPECT_EQ(player->m_vecVelocity, Vector3());
    EXPECT_EQ(player->m_byPendingRelay, 1);
    // The player had not spawned, hence the change from state 8 to state 1. Plugins hear of the
    // state before the update.
    EXPECT_EQ(g_events, (std::vector<std::string>{"state 5 8 1", "update 5 0"}));
    EXPECT_EQ(m_streaming.updated, (std::vector<int>{5}));

    // Without send: position only.
    m_sink.Clear();
    g_events.clear();
    player->SetPosition(Vector3(1, 2, 3), false);
    EXPECT_EQ(player->m_vecPosition, Vector3(1, 2, 3));
    EXPECT_TRUE(m_sink.sent.empty());
    // No state change and no callback either: the on-foot handling belongs to the sending form.
    EXPECT_TRUE(g_events.empty());
}

TEST_F(PlayerPropertiesTest, AnEmptyClassTableGetsTheDefaultClassOnFirstUse)
{
    CPlayer* player = Add(5);
    m_sink.Clear();
    // The table has no class at this point, and the request itself adds one before choosing from
    // it.
    player->RequestClass(0, 10);
    ASSERT_EQ(m_world.GetPlayerClassCount(), 1);
    const PlayerClass* added = m_world.GetPlayerClass(0);
    // The table keeps the colour with its top byte. The player's copy loses it, so the message
    // checked below has 0xAA5500.
    EXPECT_EQ(added->uColour, 0xFFAA5500u);
    EXPECT_EQ(added->abyWeapon[0], 17);
    EXPECT_EQ(added->ausAmmo[0], 100);
    EXPECT_EQ(player->m_byClass, 0);
    player->RequestClass(-1, 10);
    player->RequestClass(1, 10);
    // With a single class, a step in either direction wraps back to class 0 and adds no second
    // default class.
    EXPECT_EQ(player->m_byClass, 0);
    EXPECT_EQ(m_world.GetPlayerClassCount(), 1);
    // What a class request sends, in order; 178 last.
    const std::vector<int> ids = m_sink.Ids();
    // All three requests above are in the sink. The first seven ids are those of the first
    // request.
    const std::vector<int> first(ids.begin(), ids.begin() + 7);
    EXPECT_EQ(first, (std::vector<int>{MSG_PLAYER_CAMERA, MSG_PLAYER_POSITION, MSG_PLAYER_SKIN, MSG_PLAYER_TEAM,
                                       MSG_PLAYER_COLOUR, MSG_PLAYER_WEAPON_GIVEN, MSG_REQUEST_HANDLED}));
    EXPECT_EQ(Fields(MSG_PLAYER_CAMERA).at(0).at(1).v, Vector3(4, 5, 6));
    EXPECT_EQ(Fields(MSG_PLAYER_POSITION).at(0).at(0).v, Vector3(7, 8, 9));
    EXPECT_EQ(Fields(MSG_PLAYER_COLOUR).at(0).at(1).u, 0xAA5500u);
    EXPECT_EQ(Fields(MSG_PLAYER_WEAPON_GIVEN).at(0).at(3).u, 1u);  // armed at class selection
}

TEST_F(PlayerPropertiesTest, ClassCycleWrapsBothWays)
{
    // Makes classes 0 to 2 with skins 10 to 12, so the skin shows which class was really applied.
    for (int i = 0; i < 3; ++i)
        AddClass(static_cast<uint8_t>(i), static_cast<uint8_t>(10 + i), 0x010101u * i, Vector3(), 0, 0);
    CPlayer* player = Add(5);
    g_events.clear();
    player->RequestClass(-1, 0);
    // A step of -1 lands on class 2, the last, with skin 10 + 2 = 12. The two steps forward then
    // go 2 to 0 and 0 to 1.
    EXPECT_EQ(player->m_byClass, 2);
    EXPECT_EQ(player->m_bySkin, 12);
    player->RequestClass(1, 0);
    player->RequestClass(1, 0);
    EXPECT_EQ(player->m_byClass, 1);
    // With the table in use, plugins get the index of the class chosen, 2, and not the direction
    // -1.
    EXPECT_NE(std::find(g_events.begin(), g_events.end(), "class 5 2"), g_events.end());

    // Without the class table the plugins hear the direction and nothing
    // moves.
    m_world.SetServerOption(18, false);
    g_events.clear();
    m_sink.Clear();
    player->RequestClass(-1, 0);
    EXPECT_EQ(player->m_byClass, 1);
    // Here the direction itself arrives as the index, so a plugin must be ready for -1. The
    // request is still answered.
    EXPECT_EQ(g_events, (std::vector<std::string>{"class 5 -1"}));
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_REQUEST_HANDLED}));
}

TEST_F(PlayerPropertiesTest, SpawnRequestsAndSpawning)
{
    AddClass(4, 33, 0x00FF00, Vector3(10, 20, 30), 22, 40);
    CPlayer* player = Add(5);
    // Goes to slot 6, while the class weapon 22 belongs in slot 5. The check after the spawn can
    // therefore tell clearing from overwriting.
    player->GiveWeapon(26, 10, true, 0);

    // A refused request: 178 and nothing else.
    g_spawnAnswer = 0;
    m_sink.Clear();
    player->RequestSpawn();
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_REQUEST_HANDLED}));
    EXPECT_FALSE(player->m_bSpawnPending);
    // A spawn without an accepted request is ignored.
    player->Spawn(0);
    // Spawn depends on m_bSpawnPending, which the refusal left unset, so a client can't enter the
    // world by sending the spawn alone.
    EXPECT_FALSE(player->m_bSpawned);

    // Downloading refuses silently, the request still answered.
    g_spawnAnswer = 1;
    // The plugin would now agree, so the download alone is what stops this request.
    player->m_bDownloading = true;
    m_sink.Clear();
    player->RequestSpawn();
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_REQUEST_HANDLED}));
    player->m_bDownloading = false;

    // Lowered to show that accepting the request restores full health, before the spawn itself.
    player->m_byHealth = 20;
    m_sink.Clear();
    player->RequestSpawn();
    // The acceptance goes out before the answer that closes the request.
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_SPAWN_ACCEPTED, MSG_REQUEST_HANDLED}));
    EXPECT_EQ(player->m_byHealth, 100);
    EXPECT_TRUE(player->m_bSpawnPending);

    m_sink.Clear();
    g_events.clear();
    m_streaming.updated.clear();
    player->Spawn(0);
    EXPECT_TRUE(player->m_bSpawned);
    // The spawn uses up the permission, so another one needs a new accepted request.
    EXPECT_FALSE(player->m_bSpawnPending);
    EXPECT_FALSE(player->m_bCameraLocked);
    // Position, heading, skin and team come from the class, not from what the player had before.
    EXPECT_EQ(player->m_vecPosition, Vector3(10, 20, 30));
    EXPECT_EQ(player->m_fHeading, 1.5f);
    EXPECT_EQ(player->m_bySkin, 33);
    EXPECT_EQ(player->m_byTeam, 4);
    // The earlier weapon went silently; the class weapon is given unarmed.
    EXPECT_EQ(player->m_abySlotWeapon[6], 0);
    EXPECT_TRUE(m_sink.WithId(MSG_PLAYER_WEAPONS_CLEARED).empty());
    const auto given = Fields(MSG_PLAYER_WEAPON_GIVEN);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].at(1).u, 22u);
    // The last field is 0 here but 1 at class selection, where the weapon is put in hand.
    EXPECT_EQ(given[0].at(3).u, 0u);
    // The callback comes after the other events of the spawn, so a plugin sees the player already
    // placed and equipped.
    EXPECT_EQ(g_events.back(), "spawn 5");
    EXPECT_EQ(m_streaming.updated.back(), 5);

    // Already spawned: a forced spawn does nothing.
    m_sink.Clear();
    // AcceptSpawn reports false and sends nothing for a player already in the world.
    EXPECT_FALSE(player->AcceptSpawn());
    EXPECT_TRUE(m_sink.sent.empty());
}

TEST_F(PlayerPropertiesTest, ADeathIsAnnouncedOnceAndTakesThePlayerOutOfTheWorld)
{
    CPlayer* killer = Add(3);
    CPlayer* victim = Add(5);
    // Spawn ignores a player without a pending permission. AcceptSpawn gives it directly, without
    // asking the plugins through a spawn request.
    victim->AcceptSpawn();
    victim->Spawn(0);
    // Any value but zero will do: the death must clear it.
    victim->m_abyProjectileWeapon[1] = 16;
    m_sink.Clear();
    g_events.clear();

    victim->Die(3, 22, 6);
    // A repeated report of the same death adds neither a second event nor a second message.
    victim->Die(3, 22, 6);
    // The state changes from 1 to 8 before the death callback, so a plugin asking inside it finds
    // the player out of the world.
    EXPECT_EQ(g_events, (std::vector<std::string>{"state 5 1 8", "death 5 3 22 6"}));
    const auto deaths = m_sink.WithId(MSG_PLAYER_DEATH);
    ASSERT_EQ(deaths.size(), 1u);
    EXPECT_EQ(deaths[0].to, SentTo::All);
    EXPECT_EQ(deaths[0].reliability, REL_RELIABLE_ORDERED);
    const auto fields = Fields(MSG_PLAYER_DEATH).at(0);
    // The victim is named by its key but the killer by its slot. The message has the reason before
    // the killer, while the callback has the killer first.
    EXPECT_EQ(fields.at(0).u, victim->GetKey());
    EXPECT_EQ(fields.at(1).u, 22u);
    EXPECT_EQ(fields.at(2).u, 3u);
    EXPECT_EQ(fields.at(3).u, 6u);
    EXPECT_FALSE(victim->m_bSpawned);
    EXPECT_TRUE(victim->m_bCameraLocked);
    EXPECT_EQ(victim->m_abyProjectileWeapon[1], 0);
    EXPECT_EQ(m_streaming.cleared, (std::vector<int>{5}));
    (void)killer;

    // A killer slot that names nobody reads as none.
    CPlayer* other = Add(6);
    other->AcceptSpawn();
    other->Spawn(0);
    g_events.clear();
    m_sink.Clear();
    other->Die(77, 100, 0);
    EXPECT_EQ(g_events.back(), "death 6 -1 100 0");
    // An empty killer slot is turned into -1 for the plugins and 255 in the message, so neither
    // has to look up slot 77.
    EXPECT_EQ(Fields(MSG_PLAYER_DEATH).at(0).at(2).u, 255u);
}

TEST_F(PlayerPropertiesTest, APluginDeletingTheVictimInsideTheDeathCallbackLeavesNothingBehind)
{
    CPlayer* victim = Add(5);
    victim->AcceptSpawn();
    victim->Spawn(0);
    // Static, so the lambda can use it without a capture.
    static CPlayerPool* pool;
    pool = m_pool.get();
    // The deletion happens while Die is still running on this very player, so Die must cope with
    // its own object being removed from the pool.
    g_inside = [](int id) { pool->Delete(id, 2); };
    victim->Die(255, 43, 0);
    // By the time Die has returned, the slot is free. The victim pointer must not be used here.
    EXPECT_EQ(m_pool->Get(5), nullptr);
}

TEST_F(PlayerPropertiesTest, ForcedClassSelection)
{
    CPlayer* player = Add(5);
    player->AcceptSpawn();
    player->Spawn(0);
    player->GiveWeapon(22, 10, true, 0);
    // Health, armour and the weapon in slot 5 are all set away from their starting values, so each
    // reset below can be seen.
    player->m_byHealth = 30;
    player->m_byArmour = 30;
    m_sink.Clear();
    g_events.clear();
    player->ForceClassSelection();
    // One message covers it all: the resets of health, armour and weapons are not sent separately.
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_FORCE_CLASS_SELECTION}));
    EXPECT_EQ(g_events, (std::vector<std::string>{"state 5 1 8"}));
    EXPECT_FALSE(player->m_bSpawned);
    // Leaving the world this way gives the same state change from 1 to 8 as a death, but no death
    // event.
    EXPECT_EQ(player->m_nState, PLAYER_STATE_NOT_SPAWNED);
    EXPECT_EQ(player->m_byHealth, 100);
    EXPECT_EQ(player->m_byArmour, 0);
    EXPECT_EQ(player->m_abySlotWeapon[5], 0);
    EXPECT_EQ(m_streaming.cleared, (std::vector<int>{5}));
    // It may spawn again.
    EXPECT_TRUE(player->AcceptSpawn());
}

TEST_F(PlayerPropertiesTest, APlayerBeingDeletedIgnoresChangesButNotTheExceptions)
{
    CPlayer* player = Add(5);
    player->SetWeapon(22, 10, true, 0);
    // The lock keeps the object alive through Delete, so the pointer stays usable until Unlock.
    // This is the position of code that is still working on a player when something deletes it.
    player->Lock();
    m_pool->Delete(5, 1);
    // Drops what the deletion itself sent, so the sink shows what the calls below do.
    m_sink.Clear();
    player->SetHealth(1, true, 0);
    player->SetColour(1, true);
    player->SetWorld(4);
    player->RequestClass(0, 0);
    player->RequestSpawn();
    EXPECT_TRUE(m_sink.sent.empty());
    // Health and world keep the values the player joined with: the calls are ignored entirely, not
    // just left unsent.
    EXPECT_EQ(player->m_byHealth, 100);
    EXPECT_EQ(player->m_usWorld, 1);
    // Removing a weapon and the redirect still work.
    player->RemoveWeapon(22, true, 0);
    player->SendToServer("h", 1, nullptr, nullptr, nullptr);
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_PLAYER_WEAPON_REMOVED, MSG_PLAYER_REDIRECT}));
    // The removal takes effect on the player as well as being sent.
    EXPECT_EQ(player->m_abySlotWeapon[5], 0);
    // Must come last, because the pending deletion may now finish and the pointer can't be relied
    // on afterwards.
    player->Unlock();
}

}  // namespace
