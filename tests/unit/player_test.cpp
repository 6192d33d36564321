// CPlayerPool and CPlayer without a network: a server object that is not
// started (so nothing is sent), a fake plugin that records the callbacks.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/server.h"
#include "platform/clock.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "support/output_capture.h"
#include "tazu_plugin.h"

namespace {

// One callback as the recorder saw it: its name and its integer arguments in call order. Because
// equality covers both, comparing g_events with an expected vector checks the order of events and
// the absence of extra ones in one step.
struct Recorded {
    std::string name;
    std::vector<int> args;
    bool operator==(const Recorded& o) const { return name == o.name && args == o.args; }
};
std::vector<Recorded> g_events;
// Run inside a callback, if set.
void (*g_pfnInside)(int playerId) = nullptr;

// The event is stored before the hook runs, so a hook can read g_events.back() to learn which
// callback it is in. A hook that deletes the player raises a nested event, which comes through
// here and runs the hook again.
void Record(const char* name, std::vector<int> args)
{
    // Taken before args is moved from on the next line.
    const int playerId = args.empty() ? -1 : args[0];
    g_events.push_back({name, std::move(args)});
    if (g_pfnInside)
        g_pfnInside(playerId);
}

void OnConnect(int32_t id) { Record("connect", {id}); }
void OnDisconnect(int32_t id, int32_t reason) { Record("disconnect", {id, reason}); }
void OnState(int32_t id, int32_t from, int32_t to) { Record("state", {id, from, to}); }
void OnAway(int32_t id, uint8_t away) { Record("away", {id, away}); }
void OnNameChange(int32_t id, const char* oldName, const char* newName)
{
    // Recorded keeps integers, so both names go into the event name: renaming Ivy to Ivy_Rose
    // gives "name Ivy Ivy_Rose" with the id as the sole argument.
    Record((std::string("name ") + oldName + " " + newName).c_str(), {id});
}

class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_events.clear();
        g_pfnInside = nullptr;
        // The manager is shared by the whole test process. Without the reset, plugins registered
        // by an earlier test could still be in it.
        PluginManager().Reset();
        const int id = PluginManager().RegisterPlugin("recorder", nullptr);
        PluginCallbacks* callbacks = PluginManager().GetCallbacks(id);
        callbacks->OnPlayerConnect = OnConnect;
        callbacks->OnPlayerDisconnect = OnDisconnect;
        callbacks->OnPlayerStateChange = OnState;
        callbacks->OnPlayerAwayChange = OnAway;
        callbacks->OnPlayerNameChange = OnNameChange;
    }
    void TearDown() override
    {
        // The pool goes before the manager is reset, so an event raised while it is destroyed
        // still finds the recorder's callbacks.
        m_pool.reset();
        PluginManager().Reset();
        g_pfnInside = nullptr;
    }

    // Turns the pool's yes/no answer into a pointer, null when the join was refused. The pool
    // still owns the player, so the pointer is dead once a deletion completes.
    CPlayer* Add(int slot, const char* name)
    {
        return m_pool->Add(slot, name, "uid", "uid2", m_server.GetTime()) ? m_pool->Get(slot) : nullptr;
    }

    // The declaration order matters: the server is built from the clock and the pool from the
    // server, and members are initialised from top to bottom and destroyed in reverse.
    CManualClock m_clock{0};
    CServer m_server{m_clock};
    OutputCapture m_output;
    std::unique_ptr<CPlayerPool> m_pool = std::make_unique<CPlayerPool>(m_server.GetPlayerServices());
};

TEST(PlayerNames, ValidateName)
{
    // ValidateName edits the name in place, so out is what the buffer holds afterwards. Lengths 2
    // to 23 pass. It works byte by byte: the accented letter is two bytes in UTF-8 and becomes two
    // underscores.
    struct Case {
        const char* in;
        bool accepted;
        const char* out;
    } cases[] = {
        {"ab", true, "ab"},
        {"a", false, "a"},
        {"", false, ""},
        {"abcdefghijklmnopqrstuvw", true, "abcdefghijklmnopqrstuvw"},    // 23
        {"abcdefghijklmnopqrstuvwx", false, "abcdefghijklmnopqrstuvwx"}, // 24
        {"a b", true, "a_b"},
        {"me@home", true, "me_home"},
        {"[Tag]Mr.X=^!()*+-_9", true, "[Tag]Mr.X=^!()*+-_9"},
        {"tab\there", true, "tab_here"},
        {"caf\xc3\xa9", true, "caf__"},
        {"{x}/y\\z", true, "_x__y_z"},
    };
    for (const Case& c : cases) {
        // A writable copy, since literals must not be modified. The longest case needs 25 bytes
        // with its terminator.
        char buffer[32];
        std::strcpy(buffer, c.in);
        EXPECT_EQ(CPlayerPool::ValidateName(buffer), c.accepted) << c.in;
        EXPECT_STREQ(buffer, c.out) << c.in;
    }
    EXPECT_FALSE(CPlayerPool::ValidateName(nullptr));
}

TEST_F(PlayerTest, AddRefusesWhatCannotJoin)
{
    ASSERT_NE(Add(4, "Alice"), nullptr);
    EXPECT_FALSE(m_pool->Add(4, "Bob", "u", "u", m_server.GetTime()));      // slot taken
    EXPECT_FALSE(m_pool->Add(100, "Bob", "u", "u", m_server.GetTime()));    // out of range
    EXPECT_FALSE(m_pool->Add(-1, "Bob", "u", "u", m_server.GetTime()));
    // Slot 5 is free here and on the next line, so the name alone can cause the refusal.
    EXPECT_FALSE(m_pool->Add(5, "B", "u", "u", m_server.GetTime()));        // invalid name
    EXPECT_FALSE(m_pool->Add(5, "aLICE", "u", "u", m_server.GetTime()));    // taken, ignoring case
    EXPECT_EQ(m_pool->GetCount(), 1);

    ASSERT_NE(Add(5, "Bob Smith"), nullptr);            // the space becomes an underscore
    EXPECT_STREQ(m_pool->Get(5)->m_szName, "Bob_Smith");
    EXPECT_EQ(m_pool->GetCount(), 2);
    EXPECT_TRUE(m_output.Contains("Player 'Bob_Smith' ID 5 connected."));
}

TEST_F(PlayerTest, NameLookups)
{
    Add(7, "Carol");
    Add(2, "carol2");
    // The two lookups differ on purpose: a name that varies in case alone is not free, yet
    // FindByName does not find it. Neither accepts a prefix, as "Caro" shows.
    EXPECT_FALSE(m_pool->IsNameFree("CAROL"));
    EXPECT_TRUE(m_pool->IsNameFree("Caro"));
    EXPECT_EQ(m_pool->FindByName("Carol"), 7);
    EXPECT_EQ(m_pool->FindByName("carol"), -1);  // exact case only
    EXPECT_EQ(m_pool->FindByName("carol2"), 2);
}

TEST_F(PlayerTest, ASlotsOccupantsGetSuccessiveKeys)
{
    for (uint32_t generation = 1; generation <= 3; ++generation) {
        CPlayer* player = Add(3, "Dave");
        ASSERT_NE(player, nullptr);
        // The slot sits in the low 8 bits and the generation above them, so slot 3 yields 0x103,
        // 0x203 and 0x303. A key kept from an earlier occupant therefore does not match the next
        // one.
        EXPECT_EQ(player->m_uKey, 3u | (generation << 8));
        ASSERT_TRUE(m_pool->Delete(3, 1));
    }
    // Generations are counted per slot: slot 4 starts at 1 although slot 3 has reached 3.
    EXPECT_EQ(Add(4, "Erin")->m_uKey, 0x104u);
}

TEST_F(PlayerTest, JoinAndLeaveReachPluginsAndOperator)
{
    Add(1, "Frank");
    EXPECT_EQ(g_events, (std::vector<Recorded>{{"connect", {1}}}));
    EXPECT_EQ(m_pool->GetCount(), 1);

    ASSERT_TRUE(m_pool->Delete(1, 3));
    EXPECT_EQ(g_events.back(), (Recorded{"disconnect", {1, 3}}));
    EXPECT_TRUE(m_output.Contains("Player 'Frank' ID 1 disconnected (crashed)."));
    EXPECT_EQ(m_pool->GetCount(), 0);
    EXPECT_EQ(m_pool->Get(1), nullptr);
}

TEST_F(PlayerTest, FirstDisconnectReasonWinsWhileDeletionIsPending)
{
    CPlayer* player = Add(6, "Gina");
    // With a lock held, Delete answers false and leaves the player in its slot, still counted. The
    // unlock that drops the last hold completes the deletion and returns true, and the disconnect
    // carries reason 3 from the first call, not 2.
    player->Lock();
    EXPECT_FALSE(m_pool->Delete(6, 3));
    EXPECT_FALSE(m_pool->Delete(6, 2));
    EXPECT_EQ(m_pool->Get(6), player);
    EXPECT_EQ(m_pool->GetCount(), 1);
    EXPECT_TRUE(player->Unlock());
    EXPECT_EQ(g_events.back(), (Recorded{"disconnect", {6, 3}}));
    EXPECT_EQ(m_pool->GetCount(), 0);
}

TEST_F(PlayerTest, PluginRemovingThePlayerDuringConnectFailsTheAdd)
{
    // The pool under test is the fixture's, not the server's: delete through it.
    static CPlayerPool* pool;
    // The hook is a plain function pointer, so its lambda cannot capture and reaches the pool
    // through this static.
    pool = m_pool.get();
    g_pfnInside = [](int id) {
        // Deleting raises a disconnect that runs this hook again; the name check keeps it from
        // deleting a second time.
        if (g_events.back().name == "connect")
            pool->Delete(id, 2);
    };
    EXPECT_FALSE(m_pool->Add(8, "Hank", "u", "u", m_server.GetTime()));
    EXPECT_EQ(m_pool->Get(8), nullptr);
    EXPECT_EQ(m_pool->GetCount(), 0);
    EXPECT_EQ(g_events.back(), (Recorded{"disconnect", {8, 2}}));
}

TEST_F(PlayerTest, SetName)
{
    CPlayer* ivy = Add(0, "Ivy");
    Add(1, "Jack");
    EXPECT_FALSE(ivy->SetName("JACK"));      // taken, ignoring case
    EXPECT_FALSE(ivy->SetName("J"));         // too short
    EXPECT_FALSE(ivy->SetName("abcdefghijklmnopqrstuvwxyz"));  // too long, not cut to fit
    EXPECT_STREQ(ivy->m_szName, "Ivy");
    // A refused rename leaves the stored name alone and raises no event.
    EXPECT_EQ(g_events.size(), 2u);       // two connects, no rename

    EXPECT_TRUE(ivy->SetName("Ivy Rose"));
    EXPECT_STREQ(ivy->m_szName, "Ivy_Rose");
    EXPECT_EQ(g_events.back(), (Recorded{"name Ivy Ivy_Rose", {0}}));
    EXPECT_EQ(m_pool->FindByName("Ivy_Rose"), 0);

    // The lock keeps ivy valid after Delete, so SetName can be tried on a pending player. The
    // Unlock below completes the deletion, and ivy must not be used after it.
    ivy->Lock();
    m_pool->Delete(0, 1);
    EXPECT_FALSE(ivy->SetName("Ghost"));     // inert while pending
    ivy->Unlock();
}

TEST_F(PlayerTest, StateChangeIsAlwaysReported)
{
    CPlayer* player = Add(2, "Kim");
    EXPECT_EQ(player->m_nState, PLAYER_STATE_NOT_SPAWNED);
    g_events.clear();
    EXPECT_TRUE(player->SetState(PLAYER_STATE_ON_FOOT));
    EXPECT_TRUE(player->SetState(PLAYER_STATE_ON_FOOT));
    // Not spawned is 8 and on foot is 1. The second call goes from 1 to 1 and is still reported.
    EXPECT_EQ(g_events, (std::vector<Recorded>{{"state", {2, 8, 1}}, {"state", {2, 1, 1}}}));
    EXPECT_EQ(player->m_nState, PLAYER_STATE_ON_FOOT);

    // A plugin that removes the player from inside the callback: SetState
    // says so and the player is gone.
    static CPlayerPool* pool;
    pool = m_pool.get();
    g_pfnInside = [](int id) { pool->Delete(id, 2); };
    EXPECT_FALSE(player->SetState(PLAYER_STATE_AIMING));
    EXPECT_EQ(m_pool->Get(2), nullptr);
}

TEST_F(PlayerTest, AwayAfterFourSecondsWithoutUpdates)
{
    // Joined at time 0 and never synchronised.
    CPlayer* player = Add(9, "Lea");
    g_events.clear();
    // The limit is strict: 4000 ms since the last update is not away, 4001 is. The tick at 9000
    // adds no second event.
    m_pool->Tick(4000);
    EXPECT_FALSE(player->m_bAway);
    m_pool->Tick(4001);
    m_pool->Tick(9000);
    EXPECT_TRUE(player->m_bAway);
    EXPECT_EQ(g_events, (std::vector<Recorded>{{"away", {9, 1}}}));

    // The first update ends the away state and raises the event with 0; the second just moves the
    // reference time. So 13600 - 9600 = 4000 is still within the limit, and 13601 passes it.
    EXPECT_TRUE(player->MarkUpdated(9500));
    EXPECT_TRUE(player->MarkUpdated(9600));
    m_pool->Tick(13600);
    EXPECT_EQ(g_events, (std::vector<Recorded>{{"away", {9, 1}}, {"away", {9, 0}}}));
    m_pool->Tick(13601);
    EXPECT_EQ(g_events.back(), (Recorded{"away", {9, 1}}));
}

TEST_F(PlayerTest, WorldVisibility)
{
    CPlayer* player = Add(12, "Max");
    player->m_usWorld = 5;
    player->m_usSecondaryWorld = 7;
    struct Case {
        // Visible are world 0, both of the player's worlds and the private one, which is 10000
        // plus the id: 10012 for player 12. World 10011 belongs to id 11 and stays hidden.
        uint16_t world;
        bool visible;
    } cases[] = {{0, true}, {5, true}, {7, true}, {10012, true}, {1, false}, {10011, false}, {6, false}};
    for (const Case& c : cases)
        EXPECT_EQ(player->IsWorldVisible(c.world), c.visible) << c.world;
    EXPECT_EQ(player->GetPrivateWorld(), 10012);
}

TEST_F(PlayerTest, GetIPReportsWhetherItFitted)
{
    CPlayer* player = Add(0, "Ned");
    char buffer[24];
    EXPECT_TRUE(player->GetIP(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "0.0.0.0");  // no endpoint in this test
    char small[4];
    // Four bytes hold three characters and the terminator, so the address is cut to "0.0", still
    // terminated, and the result is false.
    EXPECT_FALSE(player->GetIP(small, sizeof small));
    EXPECT_STREQ(small, "0.0");
}

TEST_F(PlayerTest, WalkSurvivesPlayersLeavingDuringIt)
{
    Add(0, "Ola");
    Add(1, "Pat");
    Add(2, "Quin");
    std::vector<int> seen;
    // The walk runs from high ids to low. Player 2 removes itself and player 1 before 1 is
    // reached, so 1 is not visited, and the walk still gets to 0.
    m_pool->ForEachActive([&](CPlayer* player) {
        seen.push_back(player->GetId());
        if (player->GetId() == 2) {
            m_pool->Delete(2, 0);
            m_pool->Delete(1, 0);
        }
    });
    EXPECT_EQ(seen, (std::vector<int>{2, 0}));
    EXPECT_EQ(m_pool->GetCount(), 1);
}

TEST_F(PlayerTest, DeleteAllRemovesEveryoneWithTimeout)
{
    Add(0, "Rae");
    Add(50, "Sam");
    g_events.clear();
    m_pool->DeleteAll();
    // DeleteAll goes upwards, slot 0 before slot 50, and passes reason 0, which the log prints as
    // timeout.
    EXPECT_EQ(g_events, (std::vector<Recorded>{{"disconnect", {0, 0}}, {"disconnect", {50, 0}}}));
    EXPECT_TRUE(m_output.Contains("Player 'Sam' ID 50 disconnected (timeout)."));
    EXPECT_EQ(m_pool->GetCount(), 0);
}

}  // namespace
