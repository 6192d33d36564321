// The server, settings, messaging, weapon-data and class functions of the
// plugin table, called as a plugin calls them, on an in-process server with
// real clients watching what is sent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content/weapon_data.h"
#include "core/server.h"
#include "net/network.h"
#include "net/query.h"
#include "net/query_snapshot.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"
#include "world/world_settings.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// Runs the server in-process and calls it through the plugin table, then compares return codes,
// the last error, stored values and the messages that connected test clients decode. Each test
// builds its own fixture and checks that it started before using the table, so no setting carries
// over from one test to the next. A missing message is proved with a marker: a later call whose
// message is known to arrive is sent, everything up to it is collected, and the unwanted id is
// counted. Messages from joining or earlier steps must be consumed first, or a wait would pick up
// an old one.
TEST(FuncsServer, MaxPlayersIsClampedStoredAndGivenToTheNetwork)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    // The stored value does not follow from the code alone. A negative request is out of range and
    // stores 100, the same as a request that is too large, while 0 is accepted and becomes 1. So
    // -5 ends at 100, not at 1.
    struct Case {
        int32_t requested;
        int32_t code;
        int32_t stored;
    } cases[] = {
        {150, OutOfRange, 100}, {-5, OutOfRange, 100}, {0, Ok, 1},  {30, Ok, 30},
        {100, Ok, 100},         {101, OutOfRange, 100}, {1, Ok, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        EXPECT_EQ(f->SetMaxPlayers(c.requested), c.code);
        // Read before GetMaxPlayers, because the last error belongs to the most recent table call
        // and the getter would replace it.
        EXPECT_EQ(f->GetLastFunctionError(), c.code);
        EXPECT_EQ(f->GetMaxPlayers(), c.stored);
        // The limit lives in two places, the setting and the network layer, and both must hold the
        // same number after every request, including a refused one.
        EXPECT_EQ(fixture.Network().GetMaxIncoming(), c.stored);
    }

    ServerSettings settings;
    // The fill makes every byte non-zero, so port and flags can only read 0 below if the call
    // wrote them. structSize is set after the fill, since the fill would overwrite it, and its odd
    // value must come back untouched.
    std::memset(&settings, 0xAB, sizeof settings);
    settings.structSize = 12345;
    // 42 differs from the last value of the table above, which was 1, so the settings must reflect
    // this call.
    f->SetMaxPlayers(42);
    EXPECT_EQ(f->GetServerSettings(&settings), Ok);
    EXPECT_EQ(settings.structSize, 12345u);
    EXPECT_STREQ(settings.serverName, "Tazu Server");
    EXPECT_EQ(settings.maxPlayers, 42u);
    EXPECT_EQ(settings.port, 0u);  // the configured port (the fixture binds port 0)
    EXPECT_EQ(settings.flags, 0u);
    EXPECT_EQ(f->GetServerSettings(nullptr), NullPointer);
}

// Two limits apply one after the other. The return code judges the request against the fixed range
// up to 100, and the command line cap then lowers what is stored. 150 gives OutOfRange and 50
// gives Ok, yet both store 20, so a plugin learns of the cap only by reading the value back.
TEST(FuncsServer, MaxPlayersNeverExceedsTheCommandLineCap)
{
    ServerOptions options;
    options.arguments = {"-maxplayers", "20"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    EXPECT_EQ(Funcs()->SetMaxPlayers(150), OutOfRange);
    EXPECT_EQ(Funcs()->GetMaxPlayers(), 20);
    EXPECT_EQ(Funcs()->SetMaxPlayers(50), Ok);
    EXPECT_EQ(Funcs()->GetMaxPlayers(), 20);
    EXPECT_EQ(fixture.Network().GetMaxIncoming(), 20);
}

TEST(FuncsServer, NameGameModeAndPassword)
{
    ServerOptions options;
    // The suffix is attached exactly as written, with no separator added, so the hyphen has to be
    // part of the argument.
    options.arguments = {"-appendname", "-sfx"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    // The watcher joins before the password is set further down. The check that it stays connected
    // depends on that order.
    TestClient* watcher = QuietPlayer(fixture, "Watcher");
    ASSERT_NE(watcher, nullptr);

    // A new name gets the suffix and reaches every player.
    EXPECT_EQ(f->SetServerName("Fresh"), Ok);
    EXPECT_EQ(DecodeOrFail<ServerNameMsg>(fixture.WaitFor(*watcher, MSG_SERVER_NAME)).name, "Fresh-sfx");

    // The getter's buffer edge: the name's length plus 1 fits exactly.
    const std::string name = "Fresh-sfx";
    char buffer[64];
    // "Fresh-sfx" has 9 characters, so 10 bytes hold it with its terminator. With 9 bytes the
    // getter still writes a terminated string, the first 8 characters "Fresh-sf", and reports
    // OutputTruncated.
    EXPECT_EQ(f->GetServerName(buffer, name.size() + 1), Ok);
    EXPECT_EQ(std::string(buffer), name);
    EXPECT_EQ(f->GetServerName(buffer, name.size()), OutputTruncated);
    EXPECT_EQ(std::string(buffer), name.substr(0, name.size() - 1));
    EXPECT_EQ(f->GetServerName(nullptr, 10), NullPointer);

    // 128 characters or more: cut, used, reported; the suffix still ends it.
    EXPECT_EQ(f->SetServerName(std::string(130, 'n').c_str()), InputTooLong);
    char full[200];
    EXPECT_EQ(f->GetServerName(full, sizeof full), Ok);
    // The limit of 127 characters covers name and suffix together: 123 from the input plus the 4
    // of "-sfx". The input gives way, not the suffix.
    EXPECT_EQ(std::string(full), std::string(123, 'n') + "-sfx");
    // Players receive the shortened name with its suffix, the same text the getter returns, even
    // though the call answered InputTooLong.
    EXPECT_EQ(DecodeOrFail<ServerNameMsg>(fixture.WaitFor(*watcher, MSG_SERVER_NAME)).name, full);
    EXPECT_EQ(f->SetServerName(nullptr), NullPointer);
    // A null name is refused before anything is stored, so the previous name must still be there.
    EXPECT_EQ(f->GetServerName(full, sizeof full), Ok);
    EXPECT_EQ(std::string(full), std::string(123, 'n') + "-sfx");

    // Game mode text: stored, cut at 63, nothing sent.
    EXPECT_EQ(f->SetGameModeText("Racing"), Ok);
    EXPECT_EQ(f->GetGameModeText(buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "Racing");
    EXPECT_EQ(f->SetGameModeText(std::string(64, 'g').c_str()), InputTooLong);
    // 63 characters and the terminator fill the 64-byte buffer exactly, so this read answers Ok
    // and not OutputTruncated.
    EXPECT_EQ(f->GetGameModeText(buffer, sizeof buffer), Ok);
    EXPECT_EQ(std::string(buffer), std::string(63, 'g'));
    EXPECT_EQ(f->SetGameModeText(nullptr), NullPointer);

    // The join password: new connections need it, the player already in
    // stays.
    EXPECT_EQ(f->SetServerPassword("secret"), Ok);
    EXPECT_EQ(f->GetServerPassword(buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "secret");
    TestClient* without = fixture.AddClient();
    // The refusal comes from connecting itself, so this client needs no further step. The next one
    // goes on to open its session with the right password.
    EXPECT_EQ(without->Connect(fixture.Port(), ""), ConnectResult::InvalidPassword);
    TestClient* with = fixture.AddClient();
    EXPECT_EQ(fixture.ConnectAndOpen(*with, "secret"), ConnectResult::Connected);
    EXPECT_TRUE(watcher->IsConnected());
    // As with the other texts, InputTooLong still takes effect: the join password is now the first
    // 63 characters, and "secret" is no longer valid.
    EXPECT_EQ(f->SetServerPassword(std::string(70, 'p').c_str()), InputTooLong);
    EXPECT_EQ(f->GetServerPassword(buffer, sizeof buffer), Ok);
    EXPECT_EQ(std::string(buffer), std::string(63, 'p'));
    // Null does not clear the password. The snapshot below still has to show the server as
    // passworded.
    EXPECT_EQ(f->SetServerPassword(nullptr), NullPointer);

    // Server browsers see every change at once.
    EXPECT_EQ(f->SetMaxPlayers(33), Ok);
    // No tick runs between the last setter and this read, so the snapshot must be current as soon
    // as the setter returns. It is fetched after all the changes and therefore has to carry the
    // shortened name, game mode and password state together.
    const auto snapshot = fixture.Server().GetQueryHandler()->GetSnapshot();
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(std::string(snapshot->szServerName), std::string(123, 'n') + "-sfx");
    EXPECT_EQ(std::string(snapshot->szGameMode), std::string(63, 'g'));
    EXPECT_TRUE(snapshot->bPassworded);
    EXPECT_EQ(snapshot->usMaxPlayers, 33);
}

TEST(FuncsServer, ServerOptionsSendOnlyRealChanges)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = QuietPlayer(fixture, "Watcher");
    ASSERT_NE(client, nullptr);

    // Option 5 is on by default: setting it again sends nothing; the time
    // message after it shows that everything before it has arrived.
    EXPECT_EQ(f->GetServerOption(5), 1);
    EXPECT_EQ(f->SetServerOption(5, 1), Ok);
    f->SetWeather(3);
    auto received = ReceiveUntil(fixture, *client, MSG_WORLD_TIME);
    EXPECT_EQ(CountId(received, MSG_WORLD_SETTINGS), 0);

    // Clearing it sends the new word once.
    EXPECT_EQ(f->SetServerOption(5, 0), Ok);
    f->SetWeather(4);
    received = ReceiveUntil(fixture, *client, MSG_WORLD_TIME);
    // An assertion, because the loop below checks the word only when it finds a message. With none
    // received it would pass without testing anything.
    ASSERT_EQ(CountId(received, MSG_WORLD_SETTINGS), 1);
    for (const auto& m : received) {
        if (m.id == MSG_WORLD_SETTINGS) {
            WorldSettingsMsg settings;
            ASSERT_TRUE(Decode(m.payload, settings));
            // The whole word is compared, not just the cleared option, so a change to any other
            // option in it would show up as well.
            EXPECT_EQ(settings.optionWord, 0x2600u);
        }
    }
    EXPECT_EQ(f->GetServerOption(5), 0);

    // The plain switches are stored without a message; 22 and -1 are no
    // options.
    EXPECT_EQ(f->SetServerOption(15, 0), Ok);
    EXPECT_EQ(f->GetServerOption(15), 0);
    // Read from the world object and not through the table, which shows that option 15 reaches the
    // switch the server itself uses.
    EXPECT_FALSE(fixture.Server().GetWorld().AreJoinLeaveAnnouncementsOn());
    for (int32_t option : {22, -1, 1000}) {
        EXPECT_EQ(f->SetServerOption(option, 1), OutOfRange) << option;
        // A failed read returns 0, which is also the value of an option that is off. Only the last
        // error tells the two apart, so it is checked straight after the getter.
        EXPECT_EQ(f->GetServerOption(option), 0) << option;
        EXPECT_EQ(f->GetLastFunctionError(), OutOfRange) << option;
    }
    // This round covers everything since the previous marker: the plain switch and the six refused
    // or failed calls must all have sent no settings message.
    f->SetWeather(5);
    received = ReceiveUntil(fixture, *client, MSG_WORLD_TIME);
    EXPECT_EQ(CountId(received, MSG_WORLD_SETTINGS), 0);
}

TEST(FuncsServer, WorldValuesAreClampedStoredAndSent)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = QuietPlayer(fixture, "Watcher");
    ASSERT_NE(client, nullptr);

    // Each row pairs a setter with its getter, taken from the table as plain function pointers, so
    // one loop can serve values of different widths. Hour, minute and weather stop at 0 and 255,
    // and the time rate at 0 and 65535. The hour is limited only by its byte, not by the length of
    // a day. The world byte is held to 0 to 65535 first and then loses its upper byte: 300 gives
    // 44, and 70000 becomes 65535 and so 255, where dropping the upper bytes directly would give
    // 112.
    struct Case {
        const char* what;
        int32_t (*set)(int32_t);
        int32_t (*get)(void);
        int32_t value;
        int32_t stored;
    } cases[] = {
        {"hour", f->SetHour, f->GetHour, 300, 255},
        {"hour", f->SetHour, f->GetHour, -5, 0},
        {"hour", f->SetHour, f->GetHour, 23, 23},
        {"minute", f->SetMinute, f->GetMinute, 256, 255},
        {"weather", f->SetWeather, f->GetWeather, -1, 0},
        {"time rate", f->SetTimeRate, f->GetTimeRate, 70000, 65535},
        {"time rate", f->SetTimeRate, f->GetTimeRate, -1, 0},
        {"world byte", f->SetWorldByte, f->GetWorldByte, 300, 44},
        {"world byte", f->SetWorldByte, f->GetWorldByte, 70000, 255},
        {"world byte", f->SetWorldByte, f->GetWorldByte, -3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.value));
        // Clamping is silent here: unlike SetMaxPlayers, these setters answer Ok for a value they
        // had to change.
        EXPECT_EQ(c.set(c.value), Ok);
        EXPECT_EQ(c.get(), c.stored);
    }

    // What the clients see of it, once the messages of the cases are in.
    f->SendGameMessage(client->Index(), 0, "marker");
    ReceiveUntil(fixture, *client, MSG_GAME_MESSAGE);
    f->SetHour(300);
    // The clients get the clamped hour, not the 300 that was passed.
    EXPECT_EQ(DecodeOrFail<WorldTimeMsg>(fixture.WaitFor(*client, MSG_WORLD_TIME)).hour, 255);
    f->SetWorldByte(300);
    EXPECT_EQ(DecodeOrFail<WorldSettingsMsg>(fixture.WaitFor(*client, MSG_WORLD_SETTINGS)).worldByte, 44);
    // The floats in this test are exactly representable in binary, which is why they can be
    // compared for equality after being stored and sent.
    EXPECT_EQ(f->SetGravity(0.5f), Ok);
    EXPECT_EQ(DecodeOrFail<WorldSettingsMsg>(fixture.WaitFor(*client, MSG_WORLD_SETTINGS)).gravity, 0.5f);
    EXPECT_EQ(f->GetGravity(), 0.5f);
    f->SetGameSpeed(2.0f);
    f->SetWaterLevel(-3.5f);
    f->SetMaxHeight(500.0f);
    EXPECT_EQ(f->GetGameSpeed(), 2.0f);
    EXPECT_EQ(f->GetWaterLevel(), -3.5f);
    EXPECT_EQ(f->GetMaxHeight(), 500.0f);

    // Effect settings: stored in order and sent.
    EXPECT_EQ(f->SetClientEffectSettings(1, 2, 3.5f, 4.5f, 0xABCDEFu, 6, 7), Ok);
    const auto effects = DecodeOrFail<EffectSettingsMsg>(fixture.WaitFor(*client, MSG_EFFECT_SETTINGS));
    EXPECT_EQ(effects.value1, 1);
    EXPECT_EQ(effects.value3, 3.5f);
    EXPECT_EQ(effects.value5, 0xABCDEFu);
    EXPECT_EQ(effects.value7, 7);
    int32_t v1 = 0, v7 = 0;
    float v4 = 0;
    // Any output of this getter may be null and is then skipped. The ones that are given are still
    // filled and the call answers Ok.
    EXPECT_EQ(f->GetClientEffectSettings(&v1, nullptr, nullptr, &v4, nullptr, nullptr, &v7), Ok);
    EXPECT_EQ(v1, 1);
    EXPECT_EQ(v4, 4.5f);
    EXPECT_EQ(v7, 7);

    // World bounds come back as given; players already in are not told.
    float bounds[4] = {};
    EXPECT_EQ(f->GetWorldBounds(&bounds[0], &bounds[1], &bounds[2], &bounds[3]), Ok);
    // These are the defaults of a fresh server. The first and last values are checked before the
    // setter replaces them.
    EXPECT_EQ(bounds[0], 1550.0f);
    EXPECT_EQ(bounds[3], -1950.0f);
    EXPECT_EQ(f->SetWorldBounds(10, -20, 30, -40), Ok);
    // One output may be left out here too. The values come back in the positions they were passed
    // in, without being reordered into minimum and maximum.
    EXPECT_EQ(f->GetWorldBounds(&bounds[0], nullptr, &bounds[2], &bounds[3]), Ok);
    EXPECT_EQ(bounds[0], 10.0f);
    EXPECT_EQ(bounds[2], 30.0f);
    EXPECT_EQ(bounds[3], -40.0f);

    EXPECT_EQ(f->GetVehicleRespawnHeight(), 200.0f);
    EXPECT_EQ(f->SetVehicleRespawnHeight(75.5f), Ok);
    EXPECT_EQ(f->GetVehicleRespawnHeight(), 75.5f);
}

TEST(FuncsServer, MessagesToPlayers)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* first = QuietPlayer(fixture, "First");
    TestClient* second = QuietPlayer(fixture, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Second's arrival makes the server send First a client message. It has to be taken out here,
    // or the first wait below would return it in place of the message under test.
    fixture.WaitFor(*first, MSG_CLIENT_MESSAGE);  // the line about Second
    first->Drain();

    // A 9000-character text is sent cut to 8191 characters.
    const std::string huge(9000, 'x');
    // The text goes through "%s", so the limit applies to the formatted result and not to the
    // two-character format. The shortened text is still sent although the call answers
    // InputTooLong.
    EXPECT_EQ(f->SendClientMessage(first->Index(), 0x11223344u, "%s", huge.c_str()), InputTooLong);
    const auto cut = DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(*first, MSG_CLIENT_MESSAGE));
    EXPECT_EQ(cut.colour, 0x11223344u);
    EXPECT_EQ(cut.text, std::string(8191, 'x'));

    // -1 reaches everyone; the format is formatted once.
    EXPECT_EQ(f->SendClientMessage(-1, 0xFFu, "score %d%%", 7), Ok);
    for (TestClient* c : {first, second})
        EXPECT_EQ(DecodeOrFail<ClientMessageMsg>(fixture.WaitFor(*c, MSG_CLIENT_MESSAGE)).text, "score 7%");

    EXPECT_EQ(f->SendGameMessage(second->Index(), -1, "%s", "headline"), Ok);
    const auto game = DecodeOrFail<GameMessageMsg>(fixture.WaitFor(*second, MSG_GAME_MESSAGE));
    // The type is signed in the call and unsigned in the message, so -1 arrives with all 32 bits
    // set.
    EXPECT_EQ(game.type, 0xFFFFFFFFu);
    EXPECT_EQ(game.text, "headline");

    // The zero in the middle shows that the data is measured by its size and does not end at a
    // terminator. 255 checks the top of the byte range.
    const uint8_t bytes[] = {1, 0, 2, 255};
    EXPECT_EQ(f->SendClientData(first->Index(), bytes, sizeof bytes), Ok);
    EXPECT_EQ(DecodeOrFail<ScriptDataMsg>(fixture.WaitFor(*first, MSG_SERVER_SCRIPT_DATA)).data,
              std::vector<uint8_t>(bytes, bytes + sizeof bytes));

    // Errors, in the order they are checked; nothing is sent for any.
    const int nobody = 99;
    EXPECT_EQ(f->SendClientMessage(nobody, 0, "x"), NotFound);
    EXPECT_EQ(f->SendClientMessage(first->Index(), 0, nullptr), NullPointer);
    // With both arguments wrong the null text wins, so the pointer is checked before the player.
    // SendClientData keeps the same order below.
    EXPECT_EQ(f->SendClientMessage(nobody, 0, nullptr), NullPointer);
    // Only -1 means everyone. Other negative ids are looked up like any player and not found.
    EXPECT_EQ(f->SendGameMessage(-2, 0, "x"), NotFound);
    EXPECT_EQ(f->SendGameMessage(first->Index(), 0, nullptr), NullPointer);
    EXPECT_EQ(f->SendClientData(nobody, nullptr, 4), NullPointer);
    EXPECT_EQ(f->SendClientData(nobody, bytes, 4), NotFound);
    f->SendGameMessage(first->Index(), 5, "marker");
    const auto received = ReceiveUntil(fixture, *first, MSG_GAME_MESSAGE);
    EXPECT_EQ(CountId(received, MSG_CLIENT_MESSAGE), 0);
    EXPECT_EQ(CountId(received, MSG_SERVER_SCRIPT_DATA), 0);
    // The one game message is the marker itself, so none of the failed calls above reached this
    // client.
    EXPECT_EQ(CountId(received, MSG_GAME_MESSAGE), 1);
}

TEST(FuncsServer, PlayerClassesAndTheClassSelectionScene)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    CWorldSettings& world = fixture.Server().GetWorld();

    // Each row puts exactly one argument outside 0 to 255, so the refusal can have no other cause.
    // The weapon rows use the first and the last weapon, one too low and one too high.
    struct Bad {
        int32_t team, skin, weapon1, weapon2, weapon3;
    } bad[] = {{300, 0, 0, 0, 0}, {-1, 0, 0, 0, 0}, {0, 256, 0, 0, 0}, {0, 0, 0, 0, 256}, {0, 0, -5, 0, 0}};
    for (const Bad& b : bad) {
        EXPECT_EQ(f->AddPlayerClass(b.team, 0, b.skin, 0, 0, 0, 0, b.weapon1, 1, b.weapon2, 1, b.weapon3, 1), -1);
        EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    }
    // A refused class must not use up a slot, or the indices expected below would be shifted.
    EXPECT_EQ(world.GetPlayerClassCount(), 0);

    // Identifiers and ammunition are treated differently: a weapon or skin outside a byte is
    // refused, while ammunition is clamped to 0 to 65535. So -10 is stored as 0 and 70000 as
    // 65535, and the call still succeeds. 255 is a valid team and weapon. The result 0 is the
    // index of the new class, not an error code.
    EXPECT_EQ(f->AddPlayerClass(255, 0x123456u, 7, 1, 2, 3, 90, 22, -10, 25, 70000, 255, 300), 0);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    const PlayerClass* first = world.GetPlayerClass(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->byTeam, 255);
    EXPECT_EQ(first->bySkin, 7);
    EXPECT_EQ(first->uColour, 0x123456u);
    EXPECT_EQ(first->abyWeapon[0], 22);
    EXPECT_EQ(first->ausAmmo[0], 0);      // clamped
    EXPECT_EQ(first->ausAmmo[1], 65535);  // clamped
    EXPECT_EQ(first->ausAmmo[2], 300);

    // Starts at 1 because the class above holds index 0. The 49 added here fill the table to its
    // 50 entries.
    for (int i = 1; i < 50; ++i)
        ASSERT_EQ(f->AddPlayerClass(1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), i);
    EXPECT_EQ(f->AddPlayerClass(1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NoFreeSlot);
    // With the table full, a bad argument is still what is reported.
    EXPECT_EQ(f->AddPlayerClass(300, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(world.GetPlayerClassCount(), 50);

    // The scene positions are sanitised.
    EXPECT_EQ(f->SetClassSelectionPlayerPosition(std::nanf(""), 5000, -500), Ok);
    // NaN becomes 0 and the other coordinates are pulled to the nearest world limit: 5000 to 1950
    // for y and -500 to -100 for z. The look-at point below shows the limit for x, where 9000
    // becomes 1550.
    const Vector3 p = world.GetClassSelectionPlayerPosition();
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_EQ(p.y, 1950.0f);
    EXPECT_EQ(p.z, -100.0f);
    EXPECT_EQ(f->SetClassSelectionCameraPosition(1, 2, 3), Ok);
    EXPECT_EQ(world.GetClassSelectionCameraPosition().z, 3.0f);
    EXPECT_EQ(f->SetClassSelectionCameraLookAt(9000, 0, 0), Ok);
    EXPECT_EQ(world.GetClassSelectionCameraLookAt().x, 1550.0f);
}

TEST(FuncsServer, WeaponDataThroughTheTableAndAtJoin)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* watcher = QuietPlayer(fixture, "Watcher");
    ASSERT_NE(watcher, nullptr);

    // One index is wrong per call: 34 is no weapon, and 26 lies just past the 25 fields that the
    // join part below fills.
    EXPECT_EQ(f->SetWeaponDataValue(34, 1, 1.0), OutOfRange);
    EXPECT_EQ(f->SetWeaponDataValue(0, 26, 1.0), OutOfRange);
    EXPECT_EQ(f->SetWeaponDataValue(22, 5, 10.9), Ok);
    auto sent = DecodeWeaponData(fixture.WaitFor(*watcher, MSG_WEAPON_DATA)->payload);
    ASSERT_TRUE(sent.has_value());
    // This field holds whole numbers, so 10.9 loses its fraction before it is stored. The message
    // and the getter both show 10.
    EXPECT_EQ(*sent, (std::vector<WeaponDataMsgEntry>{{22, 5, 10}}));
    EXPECT_EQ(f->GetWeaponDataValue(22, 5), 10.0);
    EXPECT_EQ(f->IsWeaponDataValueModified(22, 5), 1);
    EXPECT_EQ(f->GetWeaponDataValue(22, 22), 281.0);  // a default
    // The getter is more lenient than the setter: an unknown weapon reads as 0.0 and the last
    // error stays Ok, so a plugin cannot detect the mistake that way.
    EXPECT_EQ(f->GetWeaponDataValue(99, 1), 0.0);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);

    EXPECT_EQ(f->ResetWeaponDataValue(22, 5), Ok);
    sent = DecodeWeaponData(fixture.WaitFor(*watcher, MSG_WEAPON_DATA)->payload);
    ASSERT_TRUE(sent.has_value());
    // A reset uses the same entry layout as a change: the field number is raised by 128, so 5
    // becomes 133, and the value has all bits set.
    EXPECT_EQ(*sent, (std::vector<WeaponDataMsgEntry>{{22, 133, 0xFFFFFFFFu}}));
    EXPECT_EQ(f->IsWeaponDataValueModified(22, 5), 0);
    // Resetting an unknown weapon, or one with no overrides left, answers Ok. The next message
    // decoded is that of the full reset, so these two calls put none ahead of it.
    EXPECT_EQ(f->ResetWeaponDataValue(200, 5), Ok);
    EXPECT_EQ(f->ResetWeaponData(22), Ok);
    EXPECT_EQ(f->ResetAllWeaponData(), Ok);
    sent = DecodeWeaponData(fixture.WaitFor(*watcher, MSG_WEAPON_DATA)->payload);
    ASSERT_TRUE(sent.has_value());
    EXPECT_EQ(*sent, (std::vector<WeaponDataMsgEntry>{{255, 0, 0xFFFFFFFFu}}));

    // A player joining with 25 overrides gets them as 20 and 5.
    for (int field = 1; field <= 25; ++field)
        f->SetWeaponDataValue(3, field, 2.0);
    // The overrides are in place before this client connects, so it can only learn them from what
    // the server sends at joining. The client message that follows them serves as the end marker.
    TestClient* late = JoinPlayer(fixture, "Late");
    ASSERT_NE(late, nullptr);
    const auto received = ReceiveUntil(fixture, *late, MSG_CLIENT_MESSAGE);
    std::vector<size_t> batches;
    for (const auto& m : received) {
        if (m.id == MSG_WEAPON_DATA) {
            auto entries = DecodeWeaponData(m.payload);
            ASSERT_TRUE(entries.has_value());
            batches.push_back(entries->size());
            EXPECT_EQ(entries->front().weapon, 3);
        }
    }
    // A batch holds at most 20 entries, so 25 overrides need a second message for the remaining 5.
    // Comparing the whole list also checks the order and that no empty batch follows.
    EXPECT_EQ(batches, (std::vector<size_t>{20, 5}));
}

TEST(FuncsServer, TheLastErrorDescribesTheLastCall)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = JoinPlayer(fixture, "Someone");
    ASSERT_NE(client, nullptr);

    // The returned 0 is the failure value; a connected player's key is non-zero, as the next call
    // shows.
    EXPECT_EQ(f->GetPlayerKey(77), 0u);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound) << "reading it changes nothing";
    EXPECT_NE(f->GetPlayerKey(client->Index()), 0u);
    // A successful call overwrites the earlier error, so the value must be read before any other
    // table function is called.
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->GetHour(), 12);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
}

}  // namespace
