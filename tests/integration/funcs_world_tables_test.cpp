// Key binds, coordinate blips, radio streams and entity existence through
// the plugin table, on an in-process server with real clients watching.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/server.h"
#include "shared/message_ids.h"
#include "support/server_fixture.h"
#include "support/server_messages.h"
#include "support/world_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

template <class TMsg>
TMsg Expect(ServerFixture& fixture, TestClient& client, int id)
{
    return DecodeOrFail<TMsg>(fixture.WaitFor(client, id));
}

TEST(FuncsWorldTables, KeyBindsAreBatchedPerPassAndReportedBack)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = QuietPlayer(fixture, "Binder");
    ASSERT_NE(client, nullptr);

    EXPECT_EQ(f->SetKeyBind(0, 0, 10, 0, 0), Ok);
    EXPECT_EQ(f->SetKeyBind(1, 1, 300, 2, 3), Ok);
    EXPECT_EQ(f->SetKeyBind(2, 0, 12, 0, 0), Ok);
    EXPECT_EQ(f->SetKeyBind(50, 0, 12, 0, 0), OutOfRange);
    EXPECT_EQ(f->FindFreeKeyBind(), 3);
    const auto binds = Expect<KeyBindsMsg>(fixture, *client, MSG_KEY_BINDS);
    ASSERT_EQ(binds.binds.size(), 3u);
    EXPECT_EQ(binds.binds[1].keys[0], 44);
    EXPECT_EQ(binds.binds[1].onRelease, 1);

    uint8_t onRelease = 9;
    int32_t k1 = 9, k2 = 9, k3 = 9;
    EXPECT_EQ(f->GetKeyBind(1, &onRelease, &k1, &k2, &k3), Ok);
    EXPECT_EQ(onRelease, 1);
    EXPECT_EQ(k1, 300);
    EXPECT_EQ(f->GetKeyBind(7, &onRelease, &k1, &k2, &k3), Ok);
    EXPECT_EQ(onRelease, 0);
    EXPECT_EQ(k1 | k2 | k3, 0);
    k1 = 5;
    EXPECT_EQ(f->GetKeyBind(50, &onRelease, &k1, nullptr, nullptr), NotFound);
    EXPECT_EQ(k1, 5) << "outputs are left untouched";
    EXPECT_EQ(f->GetKeyBind(3, nullptr, nullptr, nullptr, nullptr), Ok);

    EXPECT_EQ(f->RemoveKeyBind(1), Ok);
    EXPECT_EQ(f->RemoveKeyBind(-1), NotFound);
    const auto removed = Expect<KeyBindsMsg>(fixture, *client, MSG_KEY_BINDS);
    ASSERT_EQ(removed.binds.size(), 1u);
    EXPECT_EQ(removed.binds[0].id, 1);
    EXPECT_EQ(f->FindFreeKeyBind(), 1);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);

    EXPECT_EQ(f->RemoveAllKeyBinds(), Ok);
    EXPECT_TRUE(Expect<KeyBindsMsg>(fixture, *client, MSG_KEY_BINDS).allRemoved);
}

TEST(FuncsWorldTables, ClientBindReportsReachThePlugins)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = QuietPlayer(fixture, "Presser");
    ASSERT_NE(client, nullptr);
    const std::string who = std::to_string(client->Index());
    f->SetKeyBind(4, 0, 10, 0, 0);
    f->SetKeyBind(5, 1, 11, 0, 0);
    auto report = [&](int bind, int state) {
        BitWriter out;
        out.WriteU8(static_cast<uint8_t>(bind));
        out.WriteU8(static_cast<uint8_t>(state));
        client->Send(MSG_KEY_BIND, out);
    };
    report(4, 1);
    report(4, 0);   // no release flag: nothing
    report(5, 1);
    report(5, 0);
    report(6, 1);   // free
    report(200, 1); // invalid
    ScriptableApi* api = Scriptable("scriptable");
    ASSERT_TRUE(fixture.TickUntil([&] { return Events(api, 29).size() == 1; }));
    fixture.TickFor(20);
    EXPECT_EQ(Events(api, 28), (std::vector<std::string>{"OnPlayerKeyBindDown " + who + " 4",
                                                         "OnPlayerKeyBindDown " + who + " 5"}));
    EXPECT_EQ(Events(api, 29), (std::vector<std::string>{"OnPlayerKeyBindUp " + who + " 5"}));
}

TEST(FuncsWorldTables, BlipsAndStationsReachPlayersAndNewcomers)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* first = QuietPlayer(fixture, "First");
    ASSERT_NE(first, nullptr);

    EXPECT_EQ(f->CreateCoordBlip(150, 0, 1, 2, 3, 1, 2, 3), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NoFreeSlot);
    EXPECT_EQ(f->CreateCoordBlip(-1, 0, 1.5f, 2, 3, 4, 0x11223344u, 5), 0);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    const auto blip = Expect<BlipCreateMsg>(fixture, *first, MSG_BLIP_CREATE);
    EXPECT_EQ(blip.position, Vector3(1.5f, 2, 3));
    EXPECT_EQ(blip.colour, 0x11223344u);
    int32_t world = 9, scale = 9, sprite = 9;
    float x = 0;
    uint32_t colour = 0;
    EXPECT_EQ(f->GetCoordBlip(0, &world, &x, nullptr, nullptr, &scale, &colour, &sprite), Ok);
    EXPECT_EQ(world, 0);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(colour, 0x11223344u);
    world = 77;
    EXPECT_EQ(f->GetCoordBlip(1, &world, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), NotFound);
    EXPECT_EQ(world, 77);

    EXPECT_EQ(f->AddRadioStream(10, nullptr, "u", 0), OutOfRange);
    EXPECT_EQ(f->AddRadioStream(31, "n", "u", 0), OutOfRange);
    EXPECT_EQ(f->AddRadioStream(12, nullptr, "u", 0), NullPointer);
    EXPECT_EQ(f->AddRadioStream(12, "n", nullptr, 0), NullPointer);
    EXPECT_EQ(f->AddRadioStream(29, "Late", "http://late", 1), Ok);
    EXPECT_EQ(f->AddRadioStream(12, "Early", "http://early", 0), Ok);
    EXPECT_EQ(Expect<RadioStreamMsg>(fixture, *first, MSG_RADIO_STREAM).station, 29);

    // A newcomer gets the blip and both stations, station 12 first.
    TestClient* second = JoinPlayer(fixture, "Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Expect<BlipCreateMsg>(fixture, *second, MSG_BLIP_CREATE).index, 0);
    EXPECT_EQ(Expect<RadioStreamMsg>(fixture, *second, MSG_RADIO_STREAM).station, 12);
    EXPECT_EQ(Expect<RadioStreamMsg>(fixture, *second, MSG_RADIO_STREAM).station, 29);

    EXPECT_EQ(f->DestroyCoordBlip(0), Ok);
    EXPECT_EQ(f->DestroyCoordBlip(0), NotFound);
    EXPECT_EQ(f->DestroyCoordBlip(100), NotFound);
    EXPECT_EQ(Expect<BlipDestroyMsg>(fixture, *second, MSG_BLIP_DESTROY).index, 0);
    EXPECT_EQ(f->RemoveRadioStream(12), Ok);
    EXPECT_EQ(f->RemoveRadioStream(12), NotFound);
    EXPECT_EQ(f->RemoveRadioStream(40), NotFound);
}

TEST(FuncsWorldTables, EntityExistsKnowsEveryKind)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    f->AddRadioStream(15, "n", "u", 0);
    f->CreateCoordBlip(3, 0, 0, 0, 0, 0, 0, 0);
    struct Case {
        int32_t kind, id;
        uint8_t exists;
        int32_t code;
    } cases[] = {
        {4, 15, 1, Ok}, {4, 4, 0, Ok},  {4, 10, 0, Ok}, {4, 31, 0, Ok}, {7, 3, 1, Ok}, {7, 4, 0, Ok},
        {7, 100, 0, Ok}, {1, 1, 0, Ok}, {2, 0, 0, Ok},  {3, 0, 0, Ok},  {8, 0, 0, Ok}, {5, 0, 0, OutOfRange},
        {0, 0, 0, OutOfRange}, {6, 0, 0, OutOfRange}, {9, 0, 0, OutOfRange},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.id));
        EXPECT_EQ(f->EntityExists(c.kind, c.id), c.exists);
        EXPECT_EQ(f->GetLastFunctionError(), c.code);
    }
}

}  // namespace
