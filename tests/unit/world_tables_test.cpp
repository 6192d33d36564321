// The server-wide world tables: radio streams, coordinate blips and key
// binds, with what each change sends and which callbacks it raises.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/network.h"
#include "players/player.h"
#include "shared/message_ids.h"
#include "support/world_fixture.h"
#include "support/world_messages.h"
#include "world/world_tables.h"

namespace {

// Changes the radio, blip and key bind tables and compares the messages recorded in m_sink and the
// callbacks recorded in g_worldRecorder. SetUp links the tables and the player pool in both
// directions: the blips look up their recipients in the pool, and the pool sends the tables'
// content to a player who joins. Both recorders accumulate, so tests clear them between the
// preparation and the step they check.
class WorldTablesTest : public WorldFixture {
protected:
    void SetUp() override
    {
        // The pool belongs to the base fixture, so the base set-up has to come before the lines
        // that use it.
        WorldFixture::SetUp();
        m_tables.Blips().SetPlayers(m_players.pool.get());
        m_players.pool->SetWorldTables(&m_tables);
    }
    void TearDown() override
    {
        // m_tables is destroyed before the base fixture's members, so the pool has to let go of
        // its pointer to it first.
        m_players.pool->SetWorldTables(nullptr);
        WorldFixture::TearDown();
    }
    // The list expected when exactly one such callback was raised. In these tests kind 4 goes with
    // radio stations and kind 7 with blips.
    std::vector<WorldEvent> Created(int kind, int id, bool deleted) { return {{"EntityCreatedOrDeleted", kind, id, deleted}}; }

    CWorldTables m_tables{m_sink};
};

// ---- Radio streams

TEST_F(WorldTablesTest, RadioStationCreatedTwiceSendsTwoMessagesAndTwoCreationCallbacks)
{
    ASSERT_TRUE(m_tables.Radio().Create(15, "First", "http://a", false));
    ASSERT_TRUE(m_tables.Radio().Create(15, "Second", "http://b", true));
    const auto sent = m_sink.Decoded<RadioStreamMsg>(MSG_RADIO_STREAM);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].station, 15);
    EXPECT_EQ(sent[1].name, "Second");
    EXPECT_EQ(sent[1].url, "http://b");
    EXPECT_TRUE(sent[1].flag);
    EXPECT_EQ(m_sink.WithId(MSG_RADIO_STREAM)[0].to, SentTo::All);
    EXPECT_EQ(m_sink.WithId(MSG_RADIO_STREAM)[0].reliability, REL_RELIABLE);
    // The whole list is compared, so it also proves that replacing a station raises no deletion,
    // unlike a blip at a used index. Station 15 is reported as id 4, which fits counting from 11:
    // 15 - 11 = 4.
    const std::vector<WorldEvent> twice = {{"EntityCreatedOrDeleted", 4, 4, 0}, {"EntityCreatedOrDeleted", 4, 4, 0}};
    EXPECT_EQ(g_worldRecorder.events, twice);
}

TEST_F(WorldTablesTest, RadioNameIsCutTo23AndTheAddressTo255OnTheWireOnly)
{
    const std::string name(30, 'n');
    const std::string url(300, 'u');
    ASSERT_TRUE(m_tables.Radio().Create(20, name.c_str(), url.c_str(), false));
    // The name is already cut when stored, so table and message agree on 23 characters. The
    // address keeps its 300 in the table and loses the last 45 only in the message.
    EXPECT_EQ(std::string(m_tables.Radio().GetName(20)), name.substr(0, 23));
    EXPECT_EQ(std::string(m_tables.Radio().GetUrl(20)), url);
    const auto sent = m_sink.Decoded<RadioStreamMsg>(MSG_RADIO_STREAM);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, name.substr(0, 23));
    EXPECT_EQ(sent[0].url, url.substr(0, 255));
}

TEST_F(WorldTablesTest, RadioDeleteSendsTheEmptyFormOnceAndRangesAreChecked)
{
    ASSERT_TRUE(m_tables.Radio().Create(15, "R", "u", true));
    m_sink.Clear();
    g_worldRecorder.events.clear();
    EXPECT_TRUE(m_tables.Radio().Delete(15));
    // The second call finds no station and returns false; the single message and single callback
    // checked below show that it did nothing else.
    EXPECT_FALSE(m_tables.Radio().Delete(15));
    const auto sent = m_sink.Decoded<RadioStreamMsg>(MSG_RADIO_STREAM);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].station, 15);
    EXPECT_EQ(sent[0].url, "");
    EXPECT_EQ(sent[0].name, "");
    EXPECT_FALSE(sent[0].flag);
    EXPECT_EQ(g_worldRecorder.events, Created(4, 4, true));
    EXPECT_FALSE(m_tables.Radio().Exists(15));
    // 10 and 31 are the numbers just outside the station range, and Create must refuse them as
    // Exists does. A null name or address is refused too.
    EXPECT_FALSE(m_tables.Radio().Exists(10));
    EXPECT_FALSE(m_tables.Radio().Exists(31));
    EXPECT_FALSE(m_tables.Radio().Create(10, "x", "y", false));
    EXPECT_FALSE(m_tables.Radio().Create(31, "x", "y", false));
    EXPECT_FALSE(m_tables.Radio().Create(12, nullptr, "y", false));
    EXPECT_FALSE(m_tables.Radio().Create(12, "x", nullptr, false));
}

// ---- The join sequence

TEST_F(WorldTablesTest, AJoiningPlayerGetsVisibleBlipsBindsAndStationsInOrder)
{
    // Created in descending order, so that 12 before 29 in the result can only come from the
    // table's own order.
    m_tables.Radio().Create(29, "b", "u", false);
    m_tables.Radio().Create(12, "a", "u", false);
    m_tables.Blips().Create(4, 0, Vector3(1, 2, 3), 1, 0xFF0000FFu, 7);
    m_tables.Blips().Create(5, 3, Vector3(1, 2, 3), 1, 0xFF0000FFu, 7);  // world 3: not the newcomer's
    m_tables.KeyBinds().Set(2, true, 1, 2, 3);  // still pending: sent all the same
    m_sink.Clear();

    ASSERT_TRUE(m_players.pool->Add(6, "Newcomer", "u", "u", m_uNow));

    std::vector<int> tail;
    for (const SentMessage& m : m_sink.sent) {
        // Other messages sent during the join are skipped, so the test pins only the relative
        // order of these three kinds.
        if (m.id == MSG_BLIP_CREATE || m.id == MSG_KEY_BINDS || m.id == MSG_RADIO_STREAM) {
            EXPECT_EQ(m.to, SentTo::Player);
            EXPECT_EQ(m.playerId, 6);
            tail.push_back(m.id);
        }
    }
    // The single blip message is also the proof that the blip of world 3 was held back.
    EXPECT_EQ(tail, (std::vector<int>{MSG_BLIP_CREATE, MSG_KEY_BINDS, MSG_RADIO_STREAM, MSG_RADIO_STREAM}));
    const auto stations = m_sink.Decoded<RadioStreamMsg>(MSG_RADIO_STREAM);
    EXPECT_EQ(stations[0].station, 12);
    EXPECT_EQ(stations[1].station, 29);
    EXPECT_EQ(m_sink.Decoded<BlipCreateMsg>(MSG_BLIP_CREATE)[0].index, 4);
    // The pending bind goes to everybody again at the next flush.
    m_sink.Clear();
    // Sending the bind to the newcomer must not clear its pending mark, or the players already
    // present would never receive it.
    m_tables.KeyBinds().Flush();
    ASSERT_EQ(m_sink.WithId(MSG_KEY_BINDS).size(), 1u);
    EXPECT_EQ(m_sink.WithId(MSG_KEY_BINDS)[0].to, SentTo::All);
}

TEST_F(WorldTablesTest, AJoiningPlayerGetsNothingFromEmptyTables)
{
    ASSERT_TRUE(m_players.pool->Add(6, "Newcomer", "u", "u", m_uNow));
    EXPECT_TRUE(m_sink.WithId(MSG_BLIP_CREATE).empty());
    // With no binds set, no message goes out, rather than one with an empty list.
    EXPECT_TRUE(m_sink.WithId(MSG_KEY_BINDS).empty());
    EXPECT_TRUE(m_sink.WithId(MSG_RADIO_STREAM).empty());
}

// ---- Coordinate blips

TEST_F(WorldTablesTest, BlipAtAnIndexInUseIsDestroyedFirst)
{
    AddPlayer(0, 1);
    ASSERT_EQ(m_tables.Blips().Create(5, 0, Vector3(1, 2, 3), 2, 0x11223344u, 9), 5);
    m_sink.Clear();
    g_worldRecorder.events.clear();
    ASSERT_EQ(m_tables.Blips().Create(5, 0, Vector3(4, 5, 6), 300, 0xAABBCCDDu, 260), 5);
    // Removal comes before creation in the messages as in the callbacks; the other way round, the
    // removal would hit the new blip at the same index.
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_BLIP_DESTROY, MSG_BLIP_CREATE}));
    const std::vector<WorldEvent> order = {{"EntityCreatedOrDeleted", 7, 5, 1}, {"EntityCreatedOrDeleted", 7, 5, 0}};
    EXPECT_EQ(g_worldRecorder.events, order);
    const auto created = m_sink.Decoded<BlipCreateMsg>(MSG_BLIP_CREATE);
    EXPECT_EQ(created[0].position, Vector3(4, 5, 6));
    // Scale and sprite keep only their low 8 bits, 300 - 256 = 44 and 260 - 256 = 4, while the
    // colour keeps all 32.
    EXPECT_EQ(created[0].scale, 300 & 0xFF);
    EXPECT_EQ(created[0].colour, 0xAABBCCDDu);
    EXPECT_EQ(created[0].sprite, 260 & 0xFF);
}

TEST_F(WorldTablesTest, BlipsGoOnlyToPlayersWhoSeeTheirWorld)
{
    CPlayer* inThree = AddPlayer(0, 3);
    AddPlayer(1, 4);
    CPlayer* secondary = AddPlayer(2, 4);
    secondary->m_usSecondaryWorld = 3;
    AddPlayer(3, 10003);  // player 3's private world
    m_sink.Clear();
    // Index -1 asks for the first free index, which is 0 here.
    m_tables.Blips().Create(-1, 3, Vector3(), 1, 1, 1);
    std::vector<int> to;
    for (const SentMessage& m : m_sink.WithId(MSG_BLIP_CREATE))
        to.push_back(m.playerId);
    // Player 2 is in world 4 but sees world 3 as its second world. World 10003 is unrelated to
    // world 3.
    EXPECT_EQ(to, (std::vector<int>{0, 2}));

    // World 3 to world 4: every world-3 and world-0 blip is removed, then the
    // world-4 and world-0 ones are sent.
    m_tables.Blips().Create(-1, 0, Vector3(), 1, 1, 1);  // index 1
    m_tables.Blips().Create(-1, 4, Vector3(), 1, 1, 1);  // index 2
    m_sink.Clear();
    // RemoveVisible goes by the world the player is in at that moment, so it must run before
    // m_usWorld changes. Afterwards it would pick the blips of world 4 and leave the one of world
    // 3 behind.
    m_tables.Blips().RemoveVisible(*inThree);
    inThree->m_usWorld = 4;
    m_tables.Blips().SendVisible(*inThree);
    const auto removed = m_sink.Decoded<BlipDestroyMsg>(MSG_BLIP_DESTROY);
    const auto added = m_sink.Decoded<BlipCreateMsg>(MSG_BLIP_CREATE);
    ASSERT_EQ(removed.size(), 2u);
    EXPECT_EQ(removed[0].index, 0);
    EXPECT_EQ(removed[1].index, 1);
    // The world-0 blip, index 1, is removed and then sent again, although it is visible in both
    // worlds.
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0].index, 1);
    EXPECT_EQ(added[1].index, 2);
}

TEST_F(WorldTablesTest, BlipCreateFailsOnBadIndexOrFullTableAndDestroyOfFreeIndex)
{
    EXPECT_EQ(m_tables.Blips().Create(150, 0, Vector3(), 0, 0, 0), -1);
    // Only -1 asks for a free index; other negative numbers are errors.
    EXPECT_EQ(m_tables.Blips().Create(-2, 0, Vector3(), 0, 0, 0), -1);
    EXPECT_FALSE(m_tables.Blips().Destroy(7));
    EXPECT_FALSE(m_tables.Blips().Destroy(100));
    // Each result equals i, so free indexes are handed out from the lowest up. After the loop the
    // table is full.
    for (int i = 0; i < COORD_BLIP_COUNT; ++i)
        ASSERT_EQ(m_tables.Blips().Create(-1, 0, Vector3(), 0, 0, 0), i);
    g_worldRecorder.events.clear();
    EXPECT_EQ(m_tables.Blips().Create(-1, 0, Vector3(), 0, 0, 0), -1);
    // A create that fails raises no callback.
    EXPECT_TRUE(g_worldRecorder.events.empty());
}

// ---- Key binds

TEST_F(WorldTablesTest, BindsSetInOneTickGoOutInOneMessageAtTheFlush)
{
    CKeyBindTable& binds = m_tables.KeyBinds();
    binds.Set(0, false, 1, 2, 3);
    binds.Set(1, true, 300, 0, 0);
    binds.Set(7, false, 4, 0, 0);
    // Set only records the change and marks it as pending; the message is left to Flush.
    EXPECT_TRUE(m_sink.sent.empty());
    binds.Flush();
    auto sent = m_sink.Decoded<KeyBindsMsg>(MSG_KEY_BINDS);
    ASSERT_EQ(sent.size(), 1u);
    // The binds are listed by id, so the positions 0, 1 and 2 hold the ids 0, 1 and 7.
    ASSERT_EQ(sent[0].binds.size(), 3u);
    EXPECT_EQ(sent[0].binds[1].id, 1);
    EXPECT_EQ(sent[0].binds[1].onRelease, 1);
    EXPECT_EQ(sent[0].binds[1].keys[0], 44);  // 300 cut to 8 bits
    EXPECT_EQ(sent[0].binds[2].id, 7);
    // The first flush cleared the pending marks, so this one has nothing to send and the count
    // stays at one.
    binds.Flush();
    EXPECT_EQ(m_sink.WithId(MSG_KEY_BINDS).size(), 1u);

    // Removing one later sends that one alone, with zero keys.
    m_sink.Clear();
    // Three zero keys are how a bind is removed. The id still counts as changed, so the clients
    // hear of it.
    binds.Set(1, false, 0, 0, 0);
    binds.Flush();
    sent = m_sink.Decoded<KeyBindsMsg>(MSG_KEY_BINDS);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].binds.size(), 1u);
    EXPECT_EQ(sent[0].binds[0].id, 1);
    EXPECT_EQ(sent[0].binds[0].keys[0], 0);
    // Id 0 is still in use, so the freed id 1 is the lowest one available.
    EXPECT_EQ(binds.FindFree(), 1);
}

TEST_F(WorldTablesTest, BindIdsAndTheResetOfAll)
{
    CKeyBindTable& binds = m_tables.KeyBinds();
    EXPECT_FALSE(binds.Set(50, false, 1, 0, 0));
    EXPECT_FALSE(binds.Set(-1, false, 1, 0, 0));
    binds.Set(0, false, 1, 0, 0);
    // One key in any of the three places is enough to occupy an id; here only the third is set.
    binds.Set(1, false, 0, 0, 9);
    EXPECT_EQ(binds.FindFree(), 2);
    // The reset sends its message at once, without a flush, and replaces the two pending binds,
    // which never go out themselves.
    binds.ResetAll(true);
    const auto sent = m_sink.Decoded<KeyBindsMsg>(MSG_KEY_BINDS);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].allRemoved);
    EXPECT_EQ(binds.FindFree(), 0);
    binds.Flush();  // the reset left nothing pending
    EXPECT_EQ(m_sink.WithId(MSG_KEY_BINDS).size(), 1u);
    // The argument decides about the message: with false the count stays at one.
    binds.ResetAll(false);
    EXPECT_EQ(m_sink.WithId(MSG_KEY_BINDS).size(), 1u);
}

TEST_F(WorldTablesTest, BindReportsRaiseDownAlwaysAndUpOnlyWithTheReleaseFlag)
{
    CPlayer* player = AddPlayer(2);
    CKeyBindTable& binds = m_tables.KeyBinds();
    // Neither bind is flushed, yet reports for them are accepted: they are checked against the
    // table, not against what was sent.
    binds.Set(3, false, 10, 0, 0);
    binds.Set(4, true, 11, 0, 0);
    binds.OnReport(*player, 3, 1);
    binds.OnReport(*player, 3, 0);  // no release flag: nothing
    binds.OnReport(*player, 4, 1);
    // A state of 2 also counts as a release, so the up callback does not depend on the value being
    // exactly 0.
    binds.OnReport(*player, 4, 2);
    binds.OnReport(*player, 5, 1);   // free
    binds.OnReport(*player, 50, 1);  // invalid
    binds.OnReport(*player, -1, 1);
    // The numbers are the player and the bind id. Reports for a free id and for the invalid ids 50
    // and -1 leave no trace in the list.
    const std::vector<WorldEvent> expected = {
        {"PlayerKeyBindDown", 2, 3}, {"PlayerKeyBindDown", 2, 4}, {"PlayerKeyBindUp", 2, 4}};
    EXPECT_EQ(g_worldRecorder.events, expected);
}

}  // namespace
