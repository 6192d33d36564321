// What a player sends, recorded by a sink instead of a network: the start-up
// messages of a joining player, and what the others hear of its joining,
// renaming and leaving. No server object exists.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "content/weapon_data.h"
#include "core/config.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "support/player_world.h"
#include "support/recording_sink.h"
#include "support/server_messages.h"
#include "world/world_settings.h"

namespace {

class PlayerMessagesTest : public ::testing::Test {
protected:
    void SetUp() override { PluginManager().Reset(); }
    void TearDown() override
    {
        // The pool goes before the plugin manager is reset, so whatever its teardown reports still
        // meets the manager as the test left it.
        m_pool.reset();
        PluginManager().Reset();
    }

    // This must stay the first member. The references below bind to its parts, and members are
    // initialised in the order they are declared.
    PlayerWorld m_players;
    ServerConfig& m_config = m_players.config;
    CRecordingSink& m_sink = m_players.sink;
    CFakePlayerHost& m_host = m_players.host;
    CWeaponData& m_weaponData = m_players.weaponData;
    std::unique_ptr<CPlayerPool>& m_pool = m_players.pool;
};

TEST_F(PlayerMessagesTest, ANewcomerGetsItsStartUpMessagesInOrderAndTheOthersHearOfIt)
{
    ASSERT_TRUE(m_pool->Add(3, "Alice", "u", "u", 0));
    // Changed weapon data has to exist before Bob joins, so that his start-up messages include
    // MSG_WEAPON_DATA. The Clear that follows drops whatever Alice's joining and this change sent.
    m_weaponData.SetWeaponData(22, 6, 33);
    m_sink.Clear();
    // Alice's joining may have counted too, so the test below compares against this number instead
    // of a fixed total.
    const int changesBefore = m_host.listChanges;

    ASSERT_TRUE(m_pool->Add(5, "Bob", "u", "u", 0));
    const CPlayer* bob = m_pool->Get(5);
    ASSERT_NE(bob, nullptr);

    // MSG_PLAYER_JOINED appears twice with different meanings: the first tells Bob about Alice,
    // the last tells the others about Bob.
    EXPECT_EQ(m_sink.Ids(), (std::vector<int>{MSG_SERVER_INFO, MSG_PLAYER_OPTIONS, MSG_WORLD_SETTINGS, MSG_WORLD_TIME,
                                              MSG_EFFECT_SETTINGS, MSG_SERVER_TIME, MSG_PLAYER_JOINED,
                                              MSG_WEAPON_DATA, MSG_PLAYER_JOINED}));
    // Everything but the last goes to the newcomer; the last to everyone else.
    for (size_t i = 0; i + 1 < m_sink.sent.size(); ++i) {
        EXPECT_EQ(m_sink.sent[i].to, SentTo::Player) << i;
        EXPECT_EQ(m_sink.sent[i].playerId, 5) << i;
    }
    // With AllExcept, playerId names the one left out, not a recipient. Slot 5 here means that Bob
    // doesn't hear of his own joining.
    EXPECT_EQ(m_sink.sent.back().to, SentTo::AllExcept);
    EXPECT_EQ(m_sink.sent.back().playerId, 5);

    const auto info = m_sink.Decoded<ServerInfoMsg>(MSG_SERVER_INFO);
    ASSERT_EQ(info.size(), 1u);
    EXPECT_EQ(info[0].key, bob->GetKey());
    EXPECT_EQ(info[0].serverName, m_config.szServerName);
    EXPECT_EQ(info[0].playerName, "Bob");
    const auto joined = m_sink.Decoded<PlayerJoinedMsg>(MSG_PLAYER_JOINED);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(joined[0].name, "Alice");  // the one already there, to Bob
    EXPECT_EQ(joined[1].name, "Bob");    // Bob, to the others
    EXPECT_EQ(joined[1].key, bob->GetKey());
    EXPECT_EQ(m_host.listChanges, changesBefore + 1);
}

TEST_F(PlayerMessagesTest, RenamingAndLeavingAreToldToTheOthers)
{
    ASSERT_TRUE(m_pool->Add(5, "Bob", "u", "u", 0));
    CPlayer* bob = m_pool->Get(5);
    // The key is copied now because it is compared again after Delete, when bob must no longer be
    // used.
    const uint32_t key = bob->GetKey();
    m_sink.Clear();

    ASSERT_TRUE(bob->SetName("Robert"));
    const auto renamed = m_sink.Decoded<PlayerNameMsg>(MSG_PLAYER_NAME);
    ASSERT_EQ(renamed.size(), 1u);
    EXPECT_EQ(renamed[0].key, key);
    EXPECT_EQ(renamed[0].name, "Robert");
    // A rename goes to everyone, the renamed player included, whereas the leaving below skips the
    // leaver.
    EXPECT_EQ(m_sink.WithId(MSG_PLAYER_NAME)[0].to, SentTo::All);

    m_sink.Clear();
    // The second argument is the reason, and it must reach the others unchanged in the decoded
    // message.
    ASSERT_TRUE(m_pool->Delete(5, 1));
    const auto left = m_sink.WithId(MSG_PLAYER_LEFT);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].to, SentTo::AllExcept);
    EXPECT_EQ(left[0].playerId, 5);
    PlayerLeftMsg decoded;
    ASSERT_TRUE(Decode(left[0].payload, decoded));
    EXPECT_EQ(decoded.key, key);
    EXPECT_EQ(decoded.reason, 1);
}

TEST_F(PlayerMessagesTest, AKickRequestedDuringProcessingIsCarriedOutByTheHostAtTheNextTick)
{
    ASSERT_TRUE(m_pool->Add(7, "Cleo", "u", "u", 0));
    char address[24];
    ASSERT_TRUE(m_pool->Get(7)->GetIP(address, sizeof address));
    EXPECT_STREQ(address, "127.0.0.1");
    m_pool->Get(7)->RequestKick();
    // RequestKick leaves a request on the player, and the pool's Tick hands it to the host. Slot 7
    // must be in the list exactly once.
    m_pool->Tick(10);
    EXPECT_EQ(m_host.kicked, (std::vector<int>{7}));
}

}  // namespace
