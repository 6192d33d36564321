// The player and address-ban functions of the plugin table (administration,
// addresses, kicks and bans, names, keys, pings), on an in-process server
// with real clients.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RakPeerInterface.h"
#include "core/server.h"
#include "net/network.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// These tests drive the player and address-ban functions through the plugin table, each on a
// server of its own with clients joined over the network. They check the return code or last error
// together with what others see of a call: the messages clients receive, the events the scriptable
// recorded, the log and the text of the ban file. Names and identifiers come first, then flags and
// keys, then removal and bans. All clients share one address, so a ban on it affects every one of
// them.
constexpr int NOBODY = 99;

TEST(FuncsPlayers, NamesAreCopiedRenamedAndFound)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* nine = JoinPlayer(fixture, "NineChars");
    TestClient* other = JoinPlayer(fixture, "Other");
    ASSERT_NE(nine, nullptr);
    ASSERT_NE(other, nullptr);
    const int id = nine->Index();

    // The size counts the terminating zero. The name has 9 characters, so a size of 5 leaves room
    // for 4, a size of 9 for 8, and 10 is the first that holds it whole.
    struct Copy {
        size_t size;
        int32_t code;
        const char* text;
    } copies[] = {{5, OutputTruncated, "Nine"}, {9, OutputTruncated, "NineChar"}, {10, Ok, "NineChars"}};
    for (const Copy& c : copies) {
        char buffer[16];
        // With no zero left in the buffer, the text comparison succeeds only if the function
        // terminates even a truncated copy.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(f->GetPlayerName(id, buffer, c.size), c.code) << c.size;
        EXPECT_STREQ(buffer, c.text);
    }
    char buffer[32] = "untouched";
    EXPECT_EQ(f->GetPlayerName(id, nullptr, 10), NullPointer);
    EXPECT_EQ(f->GetPlayerName(NOBODY, buffer, sizeof buffer), NotFound);
    EXPECT_EQ(f->GetPlayerName(-1, buffer, sizeof buffer), NotFound);

    // Renames: too long (nothing changes), taken in any letter case, not a
    // valid name, a null name; then one that works.
    EXPECT_EQ(f->SetPlayerName(id, std::string(24, 'a').c_str()), InputTooLong);
    EXPECT_EQ(f->SetPlayerName(id, "oTHER"), NameRejected);
    EXPECT_EQ(f->SetPlayerName(id, "x"), NameRejected);
    EXPECT_EQ(f->SetPlayerName(id, nullptr), NullPointer);
    EXPECT_EQ(f->SetPlayerName(NOBODY, "Valid"), NotFound);
    // One read after all the refused renames shows that none of them changed the name.
    EXPECT_EQ(f->GetPlayerName(id, buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "NineChars");

    EXPECT_EQ(f->SetPlayerName(id, "Renamed"), Ok);
    PlayerNameMsg renamed;
    // Read from the other client, since a rename has to reach players besides the renamed one.
    // They recognise the player by its key.
    ASSERT_TRUE(Decode(fixture.WaitFor(*other, MSG_PLAYER_NAME)->payload, renamed));
    EXPECT_EQ(renamed.name, "Renamed");
    EXPECT_EQ(renamed.key, f->GetPlayerKey(id));
    // The list holds exactly one event, with the old name before the new one, so the refused
    // renames raised none.
    EXPECT_EQ(Events(Scriptable("scriptable"), 16),
              std::vector<std::string>{"OnPlayerNameChange " + std::to_string(id) + " NineChars Renamed"});

    // Finding is case-sensitive, unlike uniqueness.
    EXPECT_EQ(f->FindPlayerByName("Renamed"), id);
    EXPECT_EQ(f->FindPlayerByName("renamed"), -1);
    // Finding no player of that name is a normal answer: -1 with Ok, not NotFound.
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->FindPlayerByName("Other"), other->Index());
}

TEST(FuncsPlayers, AddressesAndClientIdentifiers)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    JoinRequest request;
    // The two identifiers differ, so a getter returning the wrong one would be noticed.
    request.name = "Ids";
    request.uid = "first-id";
    request.uid2 = "second-id";
    TestClient* client = JoinPlayer(fixture, request);
    ASSERT_NE(client, nullptr);
    const int id = client->Index();

    char buffer[32];
    EXPECT_EQ(f->GetPlayerIP(id, buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "127.0.0.1");
    // Size 8 leaves 7 characters and the terminator, the same truncation rule as for names.
    EXPECT_EQ(f->GetPlayerIP(id, buffer, 8), OutputTruncated);
    EXPECT_STREQ(buffer, "127.0.0");
    EXPECT_EQ(f->GetPlayerUniqueId(id, buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "first-id");
    EXPECT_EQ(f->GetPlayerUniqueId2(id, buffer, sizeof buffer), Ok);
    EXPECT_STREQ(buffer, "second-id");

    // For an unknown player the buffer is cleared before the id is looked
    // at; a size of 0 writes nothing at all.
    using Getter = int32_t (*)(int32_t, char*, size_t);
    for (Getter get : {f->GetPlayerIP, f->GetPlayerUniqueId, f->GetPlayerUniqueId2}) {
        // Old text is put back before each call, so the buffer shows whether that call cleared it
        // or left it alone.
        std::strcpy(buffer, "stale");
        EXPECT_EQ(get(NOBODY, buffer, sizeof buffer), NotFound);
        EXPECT_STREQ(buffer, "");
        std::strcpy(buffer, "stale");
        EXPECT_EQ(get(NOBODY, buffer, 0), NotFound);
        EXPECT_STREQ(buffer, "stale");
        EXPECT_EQ(get(id, nullptr, 8), NullPointer);
    }
}

TEST(FuncsPlayers, AdminFlagKeyConnectionAndPing)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    ServerInfoMsg info;
    TestClient* client = JoinPlayer(fixture, "Flagged", &info);
    ASSERT_NE(client, nullptr);
    const int id = client->Index();

    EXPECT_EQ(f->IsPlayerAdmin(id), 0);
    EXPECT_EQ(f->SetPlayerAdmin(id, 1), Ok);
    EXPECT_EQ(f->IsPlayerAdmin(id), 1);
    EXPECT_EQ(f->SetPlayerAdmin(id, 0), Ok);
    EXPECT_EQ(f->IsPlayerAdmin(id), 0);
    EXPECT_EQ(f->SetPlayerAdmin(NOBODY, 1), NotFound);
    EXPECT_EQ(f->IsPlayerAdmin(NOBODY), 0);
    // A 0 from IsPlayerAdmin can mean a player without the flag or no player at all; the last
    // error tells which.
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);

    // Compared with the key the server sent this client when it joined, so both sides name the
    // player alike.
    EXPECT_EQ(f->GetPlayerKey(id), info.key);
    EXPECT_EQ(f->GetPlayerKey(NOBODY), 0u);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);

    for (int32_t nobody : {NOBODY, -1, 100, 5000}) {
        EXPECT_EQ(f->IsPlayerConnected(nobody), 0) << nobody;
        // Asking about a missing id is what this function is for. The NotFound left by the key
        // lookup above must be gone after the first call.
        EXPECT_EQ(f->GetLastFunctionError(), Ok) << "never an error";
    }
    EXPECT_EQ(f->IsPlayerConnected(id), 1);

    // The networking library's last ping of a live connection (-1 until it
    // has measured one).
    EXPECT_GE(f->GetPlayerLastPing(id), -1);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    // A missing player gives 0, while -1 belongs to a connected player whose ping has not been
    // measured.
    EXPECT_EQ(f->GetPlayerLastPing(NOBODY), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
}

TEST(FuncsPlayers, KickAndBan)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* kicked = JoinPlayer(fixture, "Kicked");
    TestClient* banned = JoinPlayer(fixture, "Banned");
    ASSERT_NE(kicked, nullptr);
    ASSERT_NE(banned, nullptr);
    const int kickedId = kicked->Index();
    const int bannedId = banned->Index();

    // While it is being removed the player is still found: getters answer,
    // setters change nothing, a second kick does nothing more.
    std::vector<std::string> seen;
    // Runs inside KickPlayer, when the server raises the disconnect event, and records what the
    // plugin's own table answers at that moment.
    HookFn duringRemoval = [&](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot != 7)
            return;
        char name[32] = "";
        PluginFuncs* g = api->funcs;
        // The name is read only when the strings are joined, after GetPlayerName has filled the
        // buffer.
        seen.push_back(std::to_string(g->GetPlayerName(kickedId, name, sizeof name)) + " " + name);
        seen.push_back(std::to_string(g->SetPlayerName(kickedId, "Ghost")));
        seen.push_back(std::to_string(g->SetPlayerAdmin(kickedId, 1)) + " " + std::to_string(g->IsPlayerAdmin(kickedId)));
        // A kick from within the kick's own event must not raise that event again, or this hook
        // would keep calling itself.
        seen.push_back(std::to_string(g->KickPlayer(kickedId)));
        g->GetPlayerName(kickedId, name, sizeof name);
        seen.push_back(name);
    };
    SetHook(Scriptable("scriptable"), &duringRemoval);
    EXPECT_EQ(f->KickPlayer(kickedId), Ok);
    // The ban further down raises the same event, so the hook is removed first. It also refers to
    // local variables and must not stay set when they go out of scope.
    SetHook(Scriptable("scriptable"), nullptr);
    // The leading numbers are return codes, 0 being Ok. Renaming and setting the flag report Ok,
    // yet the name stays Kicked and the flag reads 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"0 Kicked", "0", "0 0", "0", "Kicked"}));
    KickedMsg notice;
    ASSERT_TRUE(Decode(fixture.WaitFor(*kicked, MSG_KICKED)->payload, notice));
    EXPECT_EQ(notice.banned, 0);
    EXPECT_TRUE(fixture.WaitForDisconnect(*kicked));
    EXPECT_EQ(f->IsPlayerConnected(kickedId), 0);
    // A single event, although the hook asked for a second kick while the first was under way.
    EXPECT_EQ(Events(Scriptable("scriptable"), 7),
              std::vector<std::string>{"OnPlayerDisconnect " + std::to_string(kickedId) + " 2"});
    EXPECT_EQ(f->KickPlayer(kickedId), NotFound);

    EXPECT_EQ(f->BanPlayer(bannedId), Ok);
    ASSERT_TRUE(Decode(fixture.WaitFor(*banned, MSG_KICKED)->payload, notice));
    EXPECT_EQ(notice.banned, 1);
    EXPECT_TRUE(fixture.WaitForDisconnect(*banned));
    // The ban is on the player's address, not its name, and is written to the file as one line.
    EXPECT_EQ(ReadFile(fixture.Directory() + "/tazu-svr.banlist"), "127.0.0.1\n");
    EXPECT_EQ(f->IsAddressBanned("127.0.0.1"), 1);
    EXPECT_EQ(f->BanPlayer(NOBODY), NotFound);

    // Lifting it: 1 while the file held it, 0 afterwards.
    EXPECT_EQ(f->RemoveAddressBan("127.0.0.1"), 1);
    EXPECT_EQ(f->IsAddressBanned("127.0.0.1"), 0);
    EXPECT_EQ(f->RemoveAddressBan("127.0.0.1"), 0);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    // The new client comes from the address just unbanned, so its joining shows that the network
    // has dropped the ban as well as the file.
    EXPECT_NE(JoinPlayer(fixture, "Forgiven"), nullptr);
}

TEST(FuncsPlayers, AddressBansAndNullTexts)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    const std::string banFile = fixture.Directory() + "/tazu-svr.banlist";

    EXPECT_EQ(f->AddAddressBan("10.1.2.3"), Ok);
    EXPECT_EQ(f->IsAddressBanned("10.1.2.3"), 1);
    EXPECT_EQ(f->IsAddressBanned("10.1.2.4"), 0);
    // The file is read with no server tick in between, so the ban must be saved within the call
    // itself.
    EXPECT_EQ(ReadFile(banFile), "10.1.2.3\n");

    // A null text is refused and changes nothing, whatever the function.
    EXPECT_EQ(f->AddAddressBan(nullptr), NullPointer);
    // Functions that return a value and not a code give their usual negative answer, 0 or -1, and
    // leave NullPointer in the last error.
    EXPECT_EQ(f->RemoveAddressBan(nullptr), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NullPointer);
    EXPECT_EQ(f->IsAddressBanned(nullptr), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NullPointer);
    EXPECT_EQ(f->FindPlayerByName(nullptr), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NullPointer);
    EXPECT_EQ(ReadFile(banFile), "10.1.2.3\n");
    EXPECT_EQ(f->IsAddressBanned("10.1.2.3"), 1);
}

// Only what the ban list can hold is banned: anything else is refused with
// its code, and neither the network nor the file sees it.
TEST(FuncsPlayers, AddAddressBanTakesOnlyAddresses)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    const std::string banFile = fixture.Directory() + "/tazu-svr.banlist";
    const std::string longText(300, '1');
    const struct {
        const char* text;
        int32_t code;
    } refused[] = {
        {longText.c_str(), InputTooLong}, {"1.2.3.4 5.6.7.89", InputTooLong}, {"1.2.3.4 5.6.7.8", OutOfRange},
        {"1.2.3", OutOfRange},            {"1.2.*.4", OutOfRange},          {"", OutOfRange},
        {"host.example", OutOfRange},
    };
    for (const auto& r : refused) {
        EXPECT_EQ(f->AddAddressBan(r.text), r.code) << r.text;
        EXPECT_EQ(f->IsAddressBanned(r.text), 0) << r.text;
    }
    EXPECT_EQ(ReadFile(banFile), "");

    EXPECT_EQ(f->AddAddressBan("10.9.*.*"), Ok);
    // Wildcards at the end are accepted and match any value in their place. The file keeps the
    // pattern as given, not the addresses it covers.
    EXPECT_EQ(f->IsAddressBanned("10.9.200.1"), 1);
    EXPECT_EQ(ReadFile(banFile), "10.9.*.*\n");

    // A ban that covers connected players removes them at once, as banned.
    TestClient* first = JoinPlayer(fixture, "First");
    TestClient* second = JoinPlayer(fixture, "Second");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Both clients connect from the local machine, which this pattern covers, so one call has to
    // remove two players.
    EXPECT_EQ(f->AddAddressBan("127.0.*.*"), Ok);
    for (TestClient* client : {first, second}) {
        KickedMsg notice;
        ASSERT_TRUE(Decode(fixture.WaitFor(*client, MSG_KICKED)->payload, notice));
        EXPECT_EQ(notice.banned, 1);
    }
    // The players leave the pool while the server ticks, so their number is polled until it
    // reaches 0.
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Server().GetPlayerPool()->GetCount() == 0; }));
    // The log words these removals as kicks, although the notice sent to each client says banned.
    EXPECT_EQ(2, fixture.Output().CountPart(" disconnected (kicked)."));
}

}  // namespace
