// The player-state functions of the plugin table (slots 91 to 141 and 147
// to 166): the shared conventions by family (a bad id, a player being
// deleted, arguments out of range), then what the slots store and send.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/player_state_messages.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// These tests call the plugin function table directly on an in-process server and compare up to
// three views of one call: its return code and last error, the player's stored state, and the
// message the client receives. Each test gets a fresh server with one joined client, whose id is
// the subject of the calls. The first two tests run whole families of functions through tables
// with missing and half-deleted players. The later ones follow single values through clamping,
// wrapping and sending. Messages are read in the order they were sent, so the order of calls
// within a test matters.
constexpr int NOBODY = 99;
// Event slot used to pick the spectate events out of what the loaded scriptable recorded.
constexpr int SLOT_SPECTATE = 30;

struct FuncsPlayerState : ::testing::Test {
    // A fatal failure here makes GoogleTest skip the test body, so the bodies may use client and
    // id without checking them again.
    void SetUp() override
    {
        ASSERT_TRUE(fixture.Started());
        client = QuietPlayer(fixture, "Subject");
        ASSERT_NE(client, nullptr);
        id = client->Index();
    }
    // Looks the player up anew on each call. A test that deletes the player therefore takes the
    // pointer first and holds a lock for as long as it uses it.
    CPlayer* Player() { return fixture.Server().GetPlayerPool()->Get(id); }
    // The fields of the next message with this id to the client.
    PlayerMsgFields Next(TestClient& to, int messageId)
    {
        // Each call moves on to a later message of that id, so two calls in a row read two
        // successive sends. The checks are non-fatal because ASSERT macros need a function
        // returning void; after a failure the caller goes on with empty fields.
        const auto message = fixture.WaitFor(to, messageId);
        EXPECT_TRUE(message.has_value()) << messageId;
        auto fields = message ? DecodePlayerMessage(messageId, message->payload) : std::nullopt;
        EXPECT_TRUE(fields.has_value()) << messageId;
        return fields.value_or(PlayerMsgFields{});
    }

    // Members are initialised in the order they are declared, so the server and its scriptable
    // plugin exist before Funcs() is called for the next member. Keep the fixture first.
    ServerFixture fixture{WithScriptables({"scriptable"})};
    PluginFuncs* f = Funcs();
    TestClient* client = nullptr;
    // Stays -1, which no player has, until SetUp has joined the client.
    int id = -1;
};

// Every getter: a bad id gives its failure value and NotFound; a good one
// resets the last error; a player being deleted still answers.
TEST_F(FuncsPlayerState, GettersReportMissingPlayersAndAnswerForOnesBeingDeleted)
{
    struct Getter {
        const char* name;
        // A double holds every 32-bit integer and every float exactly, so one signature can serve
        // getters with different return types without changing a value.
        std::function<double(int)> get;
    };
    // Getters with a second argument are given 0, which is valid for options, worlds and weapon
    // slots. Only the player id can then make a call fail.
    const Getter getters[] = {
        {"State", [&](int p) { return f->GetPlayerState(p); }},
        {"Option", [&](int p) { return f->GetPlayerOption(p, 0); }},
        {"World", [&](int p) { return f->GetPlayerWorld(p); }},
        {"SecondaryWorld", [&](int p) { return f->GetPlayerSecondaryWorld(p); }},
        {"PrivateWorld", [&](int p) { return f->GetPlayerPrivateWorld(p); }},
        {"WorldVisible", [&](int p) { return f->IsPlayerWorldVisible(p, 0); }},
        {"ClassIndex", [&](int p) { return f->GetPlayerClassIndex(p); }},
        {"Team", [&](int p) { return f->GetPlayerTeam(p); }},
        {"Skin", [&](int p) { return f->GetPlayerSkin(p); }},
        {"Colour", [&](int p) { return f->GetPlayerColour(p); }},
        {"Spawned", [&](int p) { return f->IsPlayerSpawned(p); }},
        {"Typing", [&](int p) { return f->IsPlayerTyping(p); }},
        {"Money", [&](int p) { return f->GetPlayerMoney(p); }},
        {"Score", [&](int p) { return f->GetPlayerScore(p); }},
        {"Code", [&](int p) { return f->GetPlayerCode(p); }},
        {"ClientValue", [&](int p) { return f->GetPlayerClientValue(p); }},
        {"Health", [&](int p) { return f->GetPlayerHealth(p); }},
        {"Armour", [&](int p) { return f->GetPlayerArmour(p); }},
        {"Level", [&](int p) { return f->GetPlayerLevel(p); }},
        {"Heading", [&](int p) { return f->GetPlayerHeading(p); }},
        {"Alpha", [&](int p) { return f->GetPlayerAlpha(p); }},
        {"Burning", [&](int p) { return f->IsPlayerBurning(p); }},
        {"Crouching", [&](int p) { return f->IsPlayerCrouching(p); }},
        {"Action", [&](int p) { return f->GetPlayerAction(p); }},
        {"Keys", [&](int p) { return f->GetPlayerKeys(p); }},
        {"Weapon", [&](int p) { return f->GetPlayerWeapon(p); }},
        {"Ammo", [&](int p) { return f->GetPlayerAmmo(p); }},
        {"WeaponSlot", [&](int p) { return f->GetPlayerWeaponSlot(p); }},
        {"WeaponAtSlot", [&](int p) { return f->GetPlayerWeaponAtSlot(p, 0); }},
        {"AmmoAtSlot", [&](int p) { return f->GetPlayerAmmoAtSlot(p, 0); }},
        {"CameraLocked", [&](int p) { return f->IsPlayerCameraLocked(p); }},
        {"StandingVehicle", [&](int p) { return f->GetPlayerStandingVehicle(p); }},
        {"StandingObject", [&](int p) { return f->GetPlayerStandingObject(p); }},
        {"Away", [&](int p) { return f->IsPlayerAway(p); }},
        {"SpectateTarget", [&](int p) { return f->GetPlayerSpectateTarget(p); }},
    };
    CPlayer* player = Player();
    // Non-zero values set directly on the player, so that the answers during deletion further down
    // cannot be mistaken for the 0 of a failure.
    player->m_byAlpha = 77;
    player->m_nMoney = 12;
    for (const Getter& g : getters) {
        SCOPED_TRACE(g.name);
        for (int bad : {-1, NOBODY, 100, 1 << 20}) {
            // The failure value is 0 even where 0 could be a real answer. The spectate target, for
            // instance, reads -1 when there is none, so only the last error tells a missing player
            // from player 0.
            EXPECT_EQ(g.get(bad), 0.0) << bad;
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << bad;
        }
        // The call before this one left NotFound behind, so reading Ok afterwards shows that a
        // successful getter resets the error and does not merely leave it alone.
        g.get(id);
        EXPECT_EQ(f->GetLastFunctionError(), Ok);
    }
    // Out parameters: every non-null one gets 0 on failure.
    float x = 1, y = 1, z = 1;
    using OutGetter = int32_t (*)(int32_t, float*, float*, float*);
    for (OutGetter get : {f->GetPlayerPosition, f->GetPlayerVelocity, f->GetPlayerAimDirection, f->GetPlayerAimPosition}) {
        // Set to 1 before each getter, so a 0 found afterwards must have been written by that call
        // and not left by the one before.
        x = y = z = 1;
        EXPECT_EQ(get(NOBODY, &x, nullptr, &z), NotFound);
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(z, 0.0f);
        // The null and non-null pointers are swapped compared with the failing call, so each of
        // the three positions is passed as null once.
        EXPECT_EQ(get(id, nullptr, &y, nullptr), Ok);
    }

    // Being deleted: still answered.
    player->Lock();
    // The lock taken just before holds the removal open: the id still resolves after Delete and
    // stops resolving at Unlock. Taking the lock after Delete would be too late to show the state
    // in between.
    fixture.Server().GetPlayerPool()->Delete(id, 2);
    EXPECT_EQ(f->GetPlayerAlpha(id), 77);
    EXPECT_EQ(f->GetPlayerMoney(id), 12);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    player->Unlock();
    EXPECT_EQ(f->GetPlayerMoney(id), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
}

// Every setter and action: NotFound for a bad id; for a player being
// deleted Ok, and nothing changes or is sent.
TEST_F(FuncsPlayerState, SettersRefuseMissingPlayersAndIgnoreOnesBeingDeleted)
{
    struct Setter {
        const char* name;
        std::function<int32_t(int)> set;
    };
    // The arguments are ones the functions accept, so the result depends on the player alone. The
    // table is run twice, first with ids nobody has and then with the player being deleted.
    const Setter setters[] = {
        {"Option", [&](int p) { return f->SetPlayerOption(p, 2, 1); }},
        {"World", [&](int p) { return f->SetPlayerWorld(p, 7); }},
        {"SecondaryWorld", [&](int p) { return f->SetPlayerSecondaryWorld(p, 7); }},
        {"Team", [&](int p) { return f->SetPlayerTeam(p, 5); }},
        {"Skin", [&](int p) { return f->SetPlayerSkin(p, 5); }},
        {"Colour", [&](int p) { return f->SetPlayerColour(p, 5); }},
        {"ForceSpawn", [&](int p) { return f->ForcePlayerSpawn(p); }},
        {"ForceClassSelection", [&](int p) { return f->ForcePlayerClassSelection(p); }},
        {"GiveMoney", [&](int p) { return f->GivePlayerMoney(p, 5); }},
        {"Money", [&](int p) { return f->SetPlayerMoney(p, 5); }},
        {"Score", [&](int p) { return f->SetPlayerScore(p, 5); }},
        {"Code", [&](int p) { return f->SetPlayerCode(p, 5); }},
        {"Health", [&](int p) { return f->SetPlayerHealth(p, 5); }},
        {"Armour", [&](int p) { return f->SetPlayerArmour(p, 5); }},
        {"Level", [&](int p) { return f->SetPlayerLevel(p, 5); }},
        {"Position", [&](int p) { return f->SetPlayerPosition(p, 5, 5, 5); }},
        {"Velocity", [&](int p) { return f->SetPlayerVelocity(p, 5, 5, 5); }},
        {"AddVelocity", [&](int p) { return f->AddPlayerVelocity(p, 5, 5, 5); }},
        {"Heading", [&](int p) { return f->SetPlayerHeading(p, 5); }},
        {"Alpha", [&](int p) { return f->SetPlayerAlpha(p, 5, 5); }},
        {"GiveWeapon", [&](int p) { return f->GivePlayerWeapon(p, 22, 5); }},
        {"Weapon", [&](int p) { return f->SetPlayerWeapon(p, 22, 5); }},
        {"WeaponSlot", [&](int p) { return f->SetPlayerWeaponSlot(p, 3); }},
        {"RemoveWeapon", [&](int p) { return f->RemovePlayerWeapon(p, 22); }},
        {"RemoveAllWeapons", [&](int p) { return f->RemoveAllPlayerWeapons(p); }},
        {"Camera", [&](int p) { return f->SetPlayerCamera(p, 1, 2, 3, 4, 5, 6); }},
        {"RestoreCamera", [&](int p) { return f->RestorePlayerCamera(p); }},
        {"Animation", [&](int p) { return f->SetPlayerAnimation(p, 1, 2); }},
        {"SpectateTarget", [&](int p) { return f->SetPlayerSpectateTarget(p, -1); }},
    };
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        for (int bad : {-1, NOBODY, 100}) {
            EXPECT_EQ(s.set(bad), NotFound) << bad;
            EXPECT_EQ(f->GetLastFunctionError(), NotFound);
        }
    }

    CPlayer* player = Player();
    // Colour and world are remembered because their values after joining are not fixed here. Money
    // and weapon slot 5, where weapon 22 would go, are compared with 0 directly.
    const uint32_t colour = player->m_uColour;
    const uint16_t world = player->m_usWorld;
    player->Lock();
    fixture.Server().GetPlayerPool()->Delete(id, 2);
    // Lets messages already under way arrive, then throws them away. Without this, messages from
    // joining would be counted against the setters below.
    fixture.TickFor(5);
    client->Drain();
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(s.set(id), Ok);
    }
    EXPECT_EQ(player->m_uColour, colour);
    EXPECT_EQ(player->m_usWorld, world);
    EXPECT_EQ(player->m_nMoney, 0);
    EXPECT_EQ(player->m_abySlotWeapon[5], 0);
    fixture.TickFor(20);
    // Messages of other kinds may still arrive, so the test does not ask for silence. It asks that
    // none of them decodes as a player-state message.
    for (const ReceivedMessage& m : client->Drain())
        EXPECT_EQ(DecodePlayerMessage(m.id, m.payload), std::nullopt) << "sent " << m.id;
    // Gives back the lock taken before Delete, so the removal can finish before the fixture is
    // torn down.
    player->Unlock();
}

// Where id and argument are both bad, the code returned shows which is checked first. Team 256 for
// nobody gives OutOfRange, so the value comes first; option 10 for nobody gives NotFound, so the
// id does. Plugins can observe this order, so moving a check changes behaviour.
TEST_F(FuncsPlayerState, ArgumentChecksComeInTheirOrder)
{
    struct Check {
        const char* name;
        std::function<int32_t()> call;
        int32_t code;
    };
    const Check checks[] = {
        // Team and skin are checked before the id.
        {"team 256, bad id", [&] { return f->SetPlayerTeam(NOBODY, 256); }, OutOfRange},
        {"team -1", [&] { return f->SetPlayerTeam(id, -1); }, OutOfRange},
        {"skin 256, bad id", [&] { return f->SetPlayerSkin(NOBODY, 256); }, OutOfRange},
        {"option 10", [&] { return f->SetPlayerOption(id, 10, 1); }, OutOfRange},
        {"option -1", [&] { return f->SetPlayerOption(id, -1, 1); }, OutOfRange},
        {"option 10, bad id", [&] { return f->SetPlayerOption(NOBODY, 10, 1); }, NotFound},
        {"weapon slot 10", [&] { return f->SetPlayerWeaponSlot(id, 10); }, OutOfRange},
        {"weapon 35", [&] { return f->GivePlayerWeapon(id, 35, 1); }, OutOfRange},
        {"weapon 37", [&] { return f->SetPlayerWeapon(id, 37, 1); }, OutOfRange},
        {"custom weapon not loaded", [&] { return f->GivePlayerWeapon(id, 100, 1); }, OutOfRange},
        {"weapon 35, bad id", [&] { return f->GivePlayerWeapon(NOBODY, 35, 1); }, NotFound},
        {"weapon 36 has no slot but is valid", [&] { return f->GivePlayerWeapon(id, 36, 1); }, Ok},
        {"spectate nobody", [&] { return f->SetPlayerSpectateTarget(id, NOBODY); }, NotFound},
        {"redirect without address", [&] { return f->SendPlayerToServer(id, nullptr, 1, "", "", ""); }, NullPointer},
        {"redirect, bad id", [&] { return f->SendPlayerToServer(NOBODY, nullptr, 1, "", "", ""); }, NotFound},
    };
    // Each code is checked twice, as the return value and as the last error, because a function
    // has to report the same one both ways.
    for (const Check& c : checks) {
        EXPECT_EQ(c.call(), c.code) << c.name;
        EXPECT_EQ(f->GetLastFunctionError(), c.code) << c.name;
    }
    // These getters return a value and not a code, so a bad option or slot shows as 0 with the
    // reason left in the last error.
    EXPECT_EQ(f->GetPlayerOption(id, 10), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->GetPlayerWeaponAtSlot(id, 10), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->GetPlayerAmmoAtSlot(id, -1), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    // The refused slot 10 has not changed the selected slot, and neither has the accepted weapon
    // 36.
    EXPECT_EQ(Player()->m_byWeaponSlot, 0);
}

TEST_F(FuncsPlayerState, HealthArmourAndMoneyAreStoredAsTheClientIsTold)
{
    const struct {
        float given;
        // The whole part is kept modulo 256: 100.9 gives 100, 300 gives 300 - 256 = 44 and -1
        // gives 255. NaN and 1e20 give 0. A direct cast of such values to 8 bits is undefined in
        // C++, so the conversion has to settle them itself.
        int stored;
    } values[] = {{100.9f, 100}, {300.0f, 44}, {-1.0f, 255}, {std::nanf(""), 0}, {1e20f, 0}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.given);
        ASSERT_EQ(f->SetPlayerHealth(id, v.given), Ok);
        EXPECT_EQ(f->GetPlayerHealth(id), float(v.stored));
        // The value is the second field here and in the armour message, while the money message
        // below carries it first.
        EXPECT_EQ(Next(*client, MSG_PLAYER_HEALTH).at(1).u, uint32_t(v.stored));
        ASSERT_EQ(f->SetPlayerArmour(id, v.given), Ok);
        EXPECT_EQ(f->GetPlayerArmour(id), float(v.stored));
        EXPECT_EQ(Next(*client, MSG_PLAYER_ARMOUR).at(1).u, uint32_t(v.stored));
    }
    // Money wraps at 32 bits; the score is stored and not sent.
    ASSERT_EQ(f->SetPlayerMoney(id, 2147483647), Ok);
    ASSERT_EQ(f->GivePlayerMoney(id, 1), Ok);
    // 2147483647 + 1 wraps to the lowest 32-bit value. It is written as a subtraction because
    // 2147483648 does not fit an int.
    EXPECT_EQ(f->GetPlayerMoney(id), -2147483647 - 1);
    // Skips the message sent by SetPlayerMoney. The next one belongs to GivePlayerMoney and
    // carries the new total, 0x80000000, not the 1 that was given.
    Next(*client, MSG_PLAYER_MONEY);
    EXPECT_EQ(Next(*client, MSG_PLAYER_MONEY).at(0).u, 0x80000000u);
    ASSERT_EQ(f->SetPlayerScore(id, 9), Ok);
    EXPECT_EQ(f->GetPlayerScore(id), 9);
    // A message that must not come cannot be waited for, so the server runs for a while before the
    // count is read.
    fixture.TickFor(10);
    EXPECT_EQ(client->Count(MSG_PLAYER_SCORE), 0);
    // Code and level keep their low 8 bits.
    ASSERT_EQ(f->SetPlayerCode(id, 0x1FF), Ok);
    EXPECT_EQ(f->GetPlayerCode(id), 0xFF);
    ASSERT_EQ(f->SetPlayerLevel(id, 258), Ok);
    EXPECT_EQ(f->GetPlayerLevel(id), 2);
}

TEST_F(FuncsPlayerState, OptionsColourAlphaAndWeaponsOverTheWire)
{
    // Option 8 reads inverted; setting a value it has sends nothing.
    const int before = client->Count(MSG_PLAYER_OPTIONS);
    ASSERT_EQ(f->SetPlayerOption(id, 0, 1), Ok);
    fixture.TickFor(10);
    EXPECT_EQ(client->Count(MSG_PLAYER_OPTIONS), before);
    ASSERT_EQ(f->SetPlayerOption(id, 8, 1), Ok);
    EXPECT_EQ(f->GetPlayerOption(id, 8), 1);
    // Option n is bit n, so option 8 is 1 << 8 = 0x0100. The bit is clear while the option reads 1
    // and set while it reads 0.
    EXPECT_EQ(Player()->m_usOptions & 0x0100, 0);
    ASSERT_EQ(f->SetPlayerOption(id, 8, 0), Ok);
    EXPECT_EQ(f->GetPlayerOption(id, 8), 0);
    EXPECT_EQ(Player()->m_usOptions & 0x0100, 0x0100);

    ASSERT_EQ(f->SetPlayerColour(id, 0xAB123456u), Ok);
    // The top byte, 0xAB, is dropped before storing, so getter and message agree on the lower 24
    // bits.
    EXPECT_EQ(f->GetPlayerColour(id), 0x123456u);
    EXPECT_EQ(Next(*client, MSG_PLAYER_COLOUR).at(1).u, 0x123456u);

    ASSERT_EQ(f->SetPlayerAlpha(id, 300, 60000), Ok);
    // Alpha is clamped where health wraps: 300 becomes 255 and not 44. The second argument is
    // capped at 50000 in the message.
    EXPECT_EQ(f->GetPlayerAlpha(id), 255);
    const PlayerMsgFields alpha = Next(*client, MSG_PLAYER_ALPHA);
    EXPECT_EQ(alpha.at(1).u, 255u);
    EXPECT_EQ(alpha.at(2).u, 50000u);

    ASSERT_EQ(f->GivePlayerWeapon(id, 1, 500), Ok);
    // Weapon 1 goes to slot 0 and keeps an ammo of 1, whatever amount is asked for.
    EXPECT_EQ(f->GetPlayerAmmoAtSlot(id, 0), 1);
    ASSERT_EQ(f->SetPlayerWeapon(id, 22, 70000), Ok);
    EXPECT_EQ(f->GetPlayerAmmoAtSlot(id, 5), 50000);
    // The slot has to be selected before the next two getters, which answer for the weapon in the
    // selected slot.
    ASSERT_EQ(f->SetPlayerWeaponSlot(id, 5), Ok);
    EXPECT_EQ(f->GetPlayerWeapon(id), 22);
    EXPECT_EQ(f->GetPlayerAmmo(id), 50000);
    // The first message belongs to weapon 1 and the second to weapon 22. Their first field is a
    // counter that goes up by one with each weapon given.
    const uint32_t firstSeq = Next(*client, MSG_PLAYER_WEAPON_GIVEN).at(0).u;
    const PlayerMsgFields given = Next(*client, MSG_PLAYER_WEAPON_GIVEN);
    EXPECT_EQ(given.at(0).u, firstSeq + 1);
    EXPECT_EQ(given.at(2).u, 50000u);
    EXPECT_EQ(given.at(3).u, 1u);
    EXPECT_EQ(Next(*client, MSG_PLAYER_WEAPON_SLOT).at(0).u, 5u);
    ASSERT_EQ(f->RemovePlayerWeapon(id, 30), Ok);  // not held: still told
    EXPECT_EQ(Next(*client, MSG_PLAYER_WEAPON_REMOVED).at(1).u, 30u);
    ASSERT_EQ(f->RemoveAllPlayerWeapons(id), Ok);
    Next(*client, MSG_PLAYER_WEAPONS_CLEARED);
    EXPECT_EQ(f->GetPlayerWeaponAtSlot(id, 5), 0);

    ASSERT_EQ(f->SendPlayerToServer(id, "192.0.2.1", 70000, "a", "b", nullptr), Ok);
    const PlayerMsgFields redirect = Next(*client, MSG_PLAYER_REDIRECT);
    EXPECT_EQ(redirect.at(0).s, "192.0.2.1");
    // The port keeps its low 16 bits: 70000 - 65536 = 4464. A null last text is sent as an empty
    // one, whereas a null address is refused.
    EXPECT_EQ(redirect.at(1).u, 70000u & 0xFFFFu);
    EXPECT_EQ(redirect.at(3).s, "b");
    EXPECT_EQ(redirect.at(4).s, "");
}

TEST_F(FuncsPlayerState, WorldsAndSpectating)
{
    TestClient* other = QuietPlayer(fixture, "Watcher");
    ASSERT_NE(other, nullptr);
    const int watcher = other->Index();
    ASSERT_EQ(f->SetPlayerWorld(id, 2), Ok);
    // Both players must share a world before spectating starts, since a target in another world is
    // dropped.
    ASSERT_EQ(f->SetPlayerWorld(watcher, 2), Ok);
    EXPECT_EQ(f->GetPlayerWorld(id), 2);
    EXPECT_EQ(f->IsPlayerWorldVisible(id, 2), 1);
    // A player in world 2 sees that world, world 0 and its private world, which is 10000 plus its
    // id. World 3 becomes visible only once it is set as the secondary world.
    EXPECT_EQ(f->IsPlayerWorldVisible(id, 0), 1);
    EXPECT_EQ(f->IsPlayerWorldVisible(id, 10000 + id), 1);
    EXPECT_EQ(f->IsPlayerWorldVisible(id, 3), 0);
    EXPECT_EQ(f->GetPlayerPrivateWorld(id), 10000 + id);
    ASSERT_EQ(f->SetPlayerSecondaryWorld(id, 3), Ok);
    EXPECT_EQ(f->IsPlayerWorldVisible(id, 3), 1);

    ASSERT_EQ(f->SetPlayerSpectateTarget(watcher, id), Ok);
    EXPECT_EQ(f->GetPlayerSpectateTarget(watcher), id);
    // The message names the target by its key, not by its id, and uses 0xFFFFFFFF when there is
    // none.
    EXPECT_EQ(Next(*other, MSG_PLAYER_SPECTATE).at(0).u, Player()->GetKey());
    // The watched player leaving for world 1 (-5 reads as 1) ends it.
    ASSERT_EQ(f->SetPlayerWorld(id, -5), Ok);
    EXPECT_EQ(f->GetPlayerWorld(id), 1);
    EXPECT_EQ(f->GetPlayerSpectateTarget(watcher), -1);
    EXPECT_EQ(Next(*other, MSG_PLAYER_SPECTATE).at(0).u, 0xFFFFFFFFu);
    const std::vector<std::string> events = Events(Scriptable("scriptable"), SLOT_SPECTATE);
    // One event for starting to watch and one for the end that the world change forced.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], "OnPlayerSpectate " + std::to_string(watcher) + " -1");
    // A target in another world is not kept.
    ASSERT_EQ(f->SetPlayerSpectateTarget(watcher, id), Ok);
    // The call returned Ok although the target was not kept, so a caller has to read the target
    // back to know.
    EXPECT_EQ(f->GetPlayerSpectateTarget(watcher), -1);
}

TEST_F(FuncsPlayerState, PositionCameraAndClassSelection)
{
    ASSERT_EQ(f->SetPlayerPosition(id, 5000.0f, 1.0f, std::nanf("")), Ok);
    float x = 0, y = 0, z = 1;
    ASSERT_EQ(f->GetPlayerPosition(id, &x, &y, &z), Ok);
    // 5000 is clamped to the upper x limit of 1550 and NaN becomes 0. The client is sent the
    // corrected position, not the one given.
    EXPECT_EQ(x, 1550.0f);
    EXPECT_EQ(y, 1.0f);
    EXPECT_EQ(z, 0.0f);
    EXPECT_EQ(Next(*client, MSG_PLAYER_POSITION).at(0).v, Vector3(1550.0f, 1.0f, 0.0f));
    EXPECT_EQ(f->GetPlayerState(id), PLAYER_STATE_ON_FOOT);

    ASSERT_EQ(f->SetPlayerCamera(id, -9000.0f, 0, 0, 1, 2, 3), Ok);
    EXPECT_EQ(f->IsPlayerCameraLocked(id), 1);
    const PlayerMsgFields camera = Next(*client, MSG_PLAYER_CAMERA);
    // The camera position has limits of its own: -9000 becomes -2350. The point it looks at is
    // within range and passes unchanged.
    EXPECT_EQ(camera.at(0).v, Vector3(-2350.0f, 0, 0));
    EXPECT_EQ(camera.at(1).v, Vector3(1, 2, 3));
    ASSERT_EQ(f->RestorePlayerCamera(id), Ok);
    EXPECT_EQ(f->IsPlayerCameraLocked(id), 0);
    Next(*client, MSG_PLAYER_CAMERA_RESTORE);

    // A forced spawn, then back to class selection for everyone.
    ASSERT_EQ(f->ForcePlayerSpawn(id), Ok);
    Next(*client, MSG_SPAWN_ACCEPTED);
    ASSERT_EQ(f->ForceAllPlayersClassSelection(), Ok);
    Next(*client, MSG_FORCE_CLASS_SELECTION);
    EXPECT_EQ(f->IsPlayerSpawned(id), 0);
    EXPECT_EQ(f->GetPlayerClassIndex(id), 0);
}

}  // namespace
