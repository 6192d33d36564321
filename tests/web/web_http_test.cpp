// The web admin over HTTP and WebSocket against an in-process server that
// loads the real plugin, with real game clients where the state matters:
// sign-in, lockout, CSRF, session expiry, the state's JSON and the admin
// actions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "integration/funcs_support.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/sync_messages.h"
#include "web_metrics.h"
#include "web_support.h"

#include <sodium.h>

namespace {

using namespace web_test;
using nlohmann::json;

// StartWithPassword puts the hash of this password in web.cfg, so a login that sends this text is
// the one that has to succeed.
constexpr const char* PASSWORD = "correct horse";

// Each test picks its own configuration, so no server runs until the test calls Start or
// StartWithPassword. One of them must come before Client() or Fixture(), which both dereference
// m_fixture.
class WebAdminTest : public ::testing::Test {
protected:
    // Returns void because the ASSERT macros need it. They leave only this function, while the
    // failure is still recorded for the running test.
    void Start(const std::vector<std::string>& webCfg, const std::vector<std::string>& serverCfg = {})
    {
        m_fixture = std::make_unique<ServerFixture>(WithWeb(webCfg, serverCfg));
        ASSERT_TRUE(m_fixture->Started());
        m_port = WebPort(*m_fixture);
        // WebPort gives 0 when the log holds no listening line, which here means that the plugin
        // did not load or could not open its port.
        ASSERT_NE(m_port, 0) << "no listening line";
    }
    // The extra lines go into web.cfg after the password hash. Tests that need lines in the
    // server's own configuration call Start directly.
    void StartWithPassword(const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> cfg = {"password_hash " + CheapHash(PASSWORD)};
        cfg.insert(cfg.end(), extra.begin(), extra.end());
        Start(cfg);
    }
    WebClient Client(const std::string& address = "127.0.0.1") { return WebClient(*m_fixture, m_port, address); }
    ServerFixture& Fixture() { return *m_fixture; }

    std::unique_ptr<ServerFixture> m_fixture;
    // Stays 0 until Start has read the real port from the log. WithWeb configures port 0 unless a
    // test names one, so the system picks a free port.
    uint16_t m_port = 0;
};

TEST_F(WebAdminTest, ServesItsPagesAndRefusesWhatItDoesNotHave)
{
    StartWithPassword();
    WebClient web = Client();
    struct Case {
        const char* method;
        const char* path;
        int status;
        const char* type;
    };
    // The paths go out exactly as written, since Request does not normalise them, so the dotted
    // and percent-encoded forms reach the server's own path handling. The last two rows are sent
    // without a session and still expect 405 and 404, not 401: method and path are judged before
    // sign-in.
    const Case cases[] = {
        {"GET", "/", 200, "text/html; charset=utf-8"},
        {"GET", "/index.html", 200, "text/html; charset=utf-8"},
        {"GET", "/../web.cfg", 404, "application/json"},
        {"GET", "/web.cfg", 404, "application/json"},
        {"GET", "/%2e%2e/server.cfg", 404, "application/json"},
        {"GET", "/healthz", 200, "text/plain; charset=utf-8"},
        {"DELETE", "/api/state", 405, "application/json"},
        {"POST", "/api/nothing", 404, "application/json"},
    };
    for (const auto& c : cases) {
        // Only the POST row needs a body. An empty string for the others keeps their requests free
        // of content.
        HttpReply reply = web.Request(c.method, c.path, c.method == std::string("POST") ? "{}" : "");
        EXPECT_EQ(reply.status, c.status) << c.method << " " << c.path;
        // TakeReply stores header names in lower case. A missing header reads as an empty string
        // through operator[], so it fails the comparison instead of throwing.
        EXPECT_EQ(reply.headers["content-type"], c.type) << c.path;
        EXPECT_EQ(reply.headers["x-content-type-options"], "nosniff");
    }
    EXPECT_EQ(web.Get("/healthz").body, "ok");
    json session = web.Get("/api/session").Json();
    // Comparing the whole object also catches an added field, which a check of single keys would
    // let through to visitors who are not signed in.
    EXPECT_EQ(session, (json{{"signed_in", false}, {"csrf", ""}, {"public_map", false}, {"login_enabled", true}}));
}

TEST_F(WebAdminTest, SignsInWithTheRightPasswordOnlyAndLogsBoth)
{
    StartWithPassword();
    WebClient web = Client();
    // Without public_map the state is closed to a visitor who has no session.
    EXPECT_EQ(web.Get("/api/state").status, 401);

    // A password that is text but wrong, even an empty one, gets 401. A body that is no JSON, has
    // a number for the password or lacks it gets 400.
    const struct {
        std::string body;
        int status;
    } refused[] = {
        {json{{"password", "wrong"}}.dump(), 401},
        {json{{"password", ""}}.dump(), 401},
        {"not json", 400},
        {json{{"password", 5}}.dump(), 400},
        {"{}", 400},
    };
    for (const auto& c : refused) {
        HttpReply reply = web.Request("POST", "/api/login", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        // A refusal must not hand out a cookie, or the client would hold a session id without
        // having signed in.
        EXPECT_EQ(reply.headers.count("set-cookie"), 0u) << c.body;
    }
    EXPECT_TRUE(Fixture().Output().ContainsPart("[web] wrong password from 127.0.0.1"));

    // This login also shows that malformed bodies are not counted as guesses. Two wrong passwords
    // and three malformed bodies make five refusals, and five counted failures would have locked
    // the address and given 429 here.
    HttpReply reply = web.Login(PASSWORD);
    ASSERT_EQ(reply.status, 200);
    // HttpOnly keeps page scripts from reading the cookie, SameSite=Strict keeps browsers from
    // sending it with requests that start on another site, and Path=/ makes it valid for the API
    // and /ws alike.
    const std::string cookie = reply.headers["set-cookie"];
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    EXPECT_NE(cookie.find("Path=/"), std::string::npos);
    EXPECT_EQ(web.Csrf().size(), 64u);
    EXPECT_TRUE(Fixture().Output().ContainsPart("[web] signed in from 127.0.0.1"));

    // The session call returns the same token as the login reply, so a page that was reloaded can
    // get it again without a new sign-in.
    json session = web.Get("/api/session").Json();
    EXPECT_EQ(session["signed_in"], true);
    EXPECT_EQ(session["csrf"], web.Csrf());
    EXPECT_EQ(web.Get("/api/state").status, 200);

    EXPECT_EQ(web.Post("/api/logout", json::object()).status, 200);
    EXPECT_EQ(web.Get("/api/state").status, 401) << "the old cookie ends with the session";
}

TEST_F(WebAdminTest, FiveFailuresLockTheAddressOutForAMinute)
{
    StartWithPassword();
    WebClient guesser = Client("127.0.0.1");
    // The fifth guess is still answered 401. The lock it sets off applies from the next attempt
    // on.
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(guesser.Login("guess " + std::to_string(i)).status, 401) << i;
    EXPECT_TRUE(Fixture().Output().ContainsPart("[web] 127.0.0.1 locked out for 60 s"));

    // The right password must be refused as well. If it got through, the differing answer would
    // tell a guesser which password was right, lock or no lock.
    HttpReply locked = guesser.Login(PASSWORD);
    EXPECT_EQ(locked.status, 429) << "even the right password waits";
    EXPECT_EQ(locked.Json()["error"], "locked out");
    EXPECT_EQ(locked.Json()["retry_after"], 60);
    // The wait is given twice, in the JSON for the page and in the standard Retry-After header for
    // other clients.
    EXPECT_EQ(locked.headers["retry-after"], "60");

    EXPECT_EQ(Client("127.0.0.2").Login(PASSWORD).status, 200) << "another address is not locked out";

    // The server's clock is moved by hand: 59 s leaves the lock in place and 1 s more completes
    // the 60. The refused attempts in between must not start the minute again, or the last login
    // would still get 429.
    Fixture().Tick(59000);
    EXPECT_EQ(guesser.Login(PASSWORD).status, 429);
    Fixture().Tick(1000);
    EXPECT_EQ(guesser.Login(PASSWORD).status, 200);
}

// Checks that the limit holds for requests in flight. If failures were counted only once a
// password check had finished, all eight guesses could start before the first one counted.
TEST_F(WebAdminTest, GuessesSentAllAtOnceGetNoMoreThanFiveChecks)
{
    StartWithPassword();
    std::vector<std::unique_ptr<RawClient>> clients;
    const std::string body = json{{"password", "guess"}}.dump();
    // Written by hand because WebClient::Request waits for its reply before it returns, so it
    // could never have two guesses open at once.
    const std::string request = "POST /api/login HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body;
    // All connections are made before the first byte is sent. Connecting ticks the server, so
    // sending inside this loop would let early guesses be answered before the later ones arrive.
    for (int i = 0; i < 8; ++i) {
        clients.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(clients.back()->Connect(Fixture(), m_port));
    }
    for (auto& client : clients)
        ASSERT_TRUE(client->Send(request));
    int wrong = 0, locked = 0;
    for (auto& client : clients) {
        std::optional<HttpReply> reply;
        // Each pass reads first and parses afterwards, so a reply that arrives together with the
        // close is still found. While one client is waited for, the ticks serve the others too,
        // and their replies wait in their sockets.
        Fixture().TickUntil([&] {
            bool open = client->Read();
            reply = TakeReply(client->Received());
            return reply.has_value() || !open;
        });
        ASSERT_TRUE(reply.has_value());
        wrong += reply->status == 401 ? 1 : 0;
        locked += reply->status == 429 ? 1 : 0;
    }
    // Only the totals are checked, 5 + 3 = 8, because which of the clients get the real checks is
    // not something to rely on.
    EXPECT_EQ(wrong, 5);
    EXPECT_EQ(locked, 3);
}

TEST_F(WebAdminTest, StateChangesNeedTheSessionsCsrfToken)
{
    StartWithPassword();
    TestClient* player = QuietPlayer(Fixture(), "Listener");
    ASSERT_NE(player, nullptr);
    WebClient web = Client();
    // Without a session the answer is 401, and 403 is kept for a session whose token is missing or
    // wrong.
    EXPECT_EQ(web.Request("POST", "/api/say", json{{"text", "hi"}}.dump()).status, 401) << "not signed in";
    ASSERT_EQ(web.Login(PASSWORD).status, 200);

    // No header, an empty token, one that is too short, one of the right length that is shifted by
    // a character, and the session cookie's own value. The last shows that knowing the cookie is
    // not enough.
    const std::map<std::string, std::string> badHeaders[] = {
        {},
        {{"X-CSRF-Token", ""}},
        {{"X-CSRF-Token", "0"}},
        {{"X-CSRF-Token", web.Csrf().substr(1) + "0"}},
        {{"X-CSRF-Token", web.Cookie()}},
    };
    // Request sends the session cookie but adds no token of its own, which is what a browser would
    // do with a request forged by another site.
    for (const auto& headers : badHeaders)
        EXPECT_EQ(web.Request("POST", "/api/say", json{{"text", "forged"}}.dump(), headers).status, 403);
    EXPECT_EQ(web.Request("POST", "/api/logout", "{}").status, 403) << "logging out is a change too";
    EXPECT_TRUE(Fixture().Output().ContainsPart("[web] refused say from 127.0.0.1: no valid CSRF token"));
    // Throws away the messages received so far, so that the wait below finds the line of the
    // accepted request and not something older.
    player->Drain();

    // The control character \x01 comes back as a space, which together with the space after it
    // makes the two in the expected text. That following space also ends the hex escape: directly
    // before "all" the compiler would read the letter a as one more hex digit.
    ASSERT_EQ(web.Post("/api/say", {{"text", "hello %s %n\x01 all"}}).status, 200);
    auto line = Fixture().WaitFor(*player, MSG_CLIENT_MESSAGE);
    ASSERT_TRUE(line.has_value());
    ClientMessageMsg message;
    ASSERT_TRUE(Decode(line->payload, message));
    EXPECT_EQ(message.text, "hello %s %n  all") << "sent as text, never as a format";
}

TEST_F(WebAdminTest, ASessionExpiresAfterItsIdleTime)
{
    // Two minutes are 120000 ms, and the ticks below are chosen around that limit.
    StartWithPassword({"session_idle_minutes 2"});
    WebClient web = Client();
    ASSERT_EQ(web.Login(PASSWORD).status, 200);
    Fixture().Tick(119000);
    ASSERT_EQ(web.Get("/api/state").status, 200) << "still within the idle time, which the request restarts";
    // By now 238 s have passed since the login, well over the limit, so the session can only be
    // alive because the request in between restarted its idle time.
    Fixture().Tick(119000);
    ASSERT_EQ(web.Get("/api/session").Json()["signed_in"], true);
    // Exactly 120 s without a request is enough to end the session; it need not be exceeded.
    Fixture().Tick(120000);
    EXPECT_EQ(web.Get("/api/session").Json()["signed_in"], false);
    EXPECT_EQ(web.Get("/api/state").status, 401);
    EXPECT_EQ(web.Post("/api/say", {{"text", "late"}}).status, 401);
}

TEST_F(WebAdminTest, WithoutAPasswordHashOnlyThePublicMapIsServed)
{
    struct Case {
        std::vector<std::string> cfg;
        int stateStatus;
        bool loginEnabled;
    };
    // In the last row the hash is plain text, which counts as no hash at all: login stays off and
    // the public map still works.
    const Case cases[] = {
        {{}, 401, false},
        {{"public_map 1"}, 200, false},
        {{"password_hash plain-text-password", "public_map 1"}, 200, false},
    };
    for (const auto& c : cases) {
        // The old server has to go first. Start builds the new fixture before it assigns it, so
        // without the reset two servers would exist in this process at the same time.
        m_fixture.reset();
        Start(c.cfg);
        WebClient web = Client();
        // The answer is 404 and not 401: with no usable hash there is no login to try, so no
        // password can be right.
        EXPECT_EQ(web.Login("anything").status, 404);
        EXPECT_EQ(web.Get("/api/session").Json()["login_enabled"], c.loginEnabled);
        EXPECT_EQ(web.Get("/api/state").status, c.stateStatus);
        // The public map opens the state only. The ban list holds addresses and needs a session in
        // every row.
        EXPECT_EQ(web.Get("/api/bans").status, 401);
    }
    // Output() belongs to the server started last, so the row with the unusable hash must stay at
    // the end of the table.
    EXPECT_TRUE(Fixture().Output().ContainsPart("password_hash in web.cfg is no Argon2id hash"));
}

// Two players where the test put them, a vehicle and a pickup: the state
// names them all, with addresses only for a signed-in admin.
TEST_F(WebAdminTest, TheStateShowsPlayersAndEntitiesWhereTheyAre)
{
    StartWithPassword({"public_map 1"});
    PluginFuncs* funcs = funcs_test::Funcs();
    // Alice joins from her own address so that the test can tell whether each address is listed
    // with the right player.
    TestClient* alice = QuietPlayerFrom(Fixture(), "127.0.0.2", "Alice");
    TestClient* bob = QuietPlayer(Fixture(), "Bob");
    ASSERT_NE(alice, nullptr);
    ASSERT_NE(bob, nullptr);
    funcs->SetPlayerPosition(alice->Index(), 100.0f, -200.0f, 10.0f);
    funcs->SetPlayerColour(bob->Index(), 0x12AB34);
    funcs->SetPlayerScore(bob->Index(), 7);
    int vehicle = funcs->CreateVehicle(130, 1, 50.0f, 60.0f, 5.0f, 0.0f, 1, 1);
    int pickup = funcs->CreatePickup(400, 1, 1, -10.0f, 20.0f, 3.0f, 255, 1);
    // A vehicle id has to be above 0 because the state uses 0 for a player who is in no vehicle,
    // as Bob is below. A pickup id may be 0.
    ASSERT_GT(vehicle, 0);
    ASSERT_GE(pickup, 0);
    Fixture().Tick(1000);

    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    json state = admin.Get("/api/state").Json();
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["server"]["players"], 2);
    EXPECT_EQ(state["server"]["max_players"], funcs->GetMaxPlayers());
    // Both axes span 3900 units, from -2350 to 1550 and from -1950 to 1950, so the area is square,
    // though not centred on x = 0.
    EXPECT_EQ(state["bounds"], (json{{"min_x", -2350.0}, {"max_x", 1550.0}, {"min_y", -1950.0}, {"max_y", 1950.0}}));
    ASSERT_EQ(state["players"].size(), 2u);
    json a, b;
    // The conditional picks which variable to assign to, so the test does not depend on the order
    // in which the players are listed.
    for (const auto& player : state["players"])
        (player["name"] == "Alice" ? a : b) = player;
    EXPECT_EQ(a["id"], alice->Index());
    EXPECT_EQ(a["address"], "127.0.0.2");
    EXPECT_EQ(b["address"], "127.0.0.1");
    // The colour set as 0x12AB34 arrives as CSS text, in lower case.
    EXPECT_EQ(b["colour"], "#12ab34");
    EXPECT_EQ(b["score"], 7);
    EXPECT_EQ(b["vehicle"], 0);
    // These values depend on the client and on timing, so only their presence is checked.
    for (const char* key : {"health", "armour", "state", "ping", "connected_s", "z"})
        EXPECT_TRUE(a.contains(key)) << key;
    ASSERT_EQ(state["vehicles"].size(), 1u);
    // The comparison covers the whole object, so an extra or missing field fails too. A driver of
    // -1 means that nobody is driving, since 0 is a valid player id.
    EXPECT_EQ(state["vehicles"][0], (json{{"id", vehicle}, {"model", 130}, {"health", 1000.0}, {"driver", -1},
                                         {"x", 50.0}, {"y", 60.0}, {"z", 5.0}}));
    ASSERT_EQ(state["pickups"].size(), 1u);
    EXPECT_EQ(state["pickups"][0]["model"], 400);

    // A new client has no cookie, so it gets the public view of the same state the admin has just
    // read.
    json open = Client().Get("/api/state").Json();
    ASSERT_EQ(open["players"].size(), 2u);
    for (const auto& player : open["players"])
        EXPECT_FALSE(player.contains("address")) << "the public map shows no addresses";

    // Deleting the vehicle must also take it out of the state, with no entry left behind.
    funcs->DeleteVehicle(vehicle);
    Fixture().Tick(1000);
    EXPECT_TRUE(admin.Get("/api/state").Json()["vehicles"].empty());
}

TEST_F(WebAdminTest, WatchersGetTheStateAndChatPushedAndTheAdminKicks)
{
    StartWithPassword();
    TestClient* player = QuietPlayer(Fixture(), "Talker");
    ASSERT_NE(player, nullptr);
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);

    WsClient anonymous;
    // With no public map there is nothing for a visitor to watch, so the upgrade itself is
    // refused.
    EXPECT_EQ(anonymous.Open(Fixture(), m_port), 401);
    WsClient foreign;
    EXPECT_EQ(foreign.Open(Fixture(), m_port, admin.Cookie(), "http://evil.example"), 403)
        << "a page of another site may not watch with the admin's cookie";

    WsClient watcher;
    // The origin equals the Host header that Open sends, which makes this the server's own page.
    // The admin's cookie alone did not help the foreign origin above.
    ASSERT_EQ(watcher.Open(Fixture(), m_port, admin.Cookie(), "http://127.0.0.1:" + std::to_string(m_port)), 101);
    auto state = watcher.NextOfType(Fixture(), "state");
    ASSERT_TRUE(state.has_value());
    ASSERT_EQ((*state)["players"].size(), 1u);
    EXPECT_EQ((*state)["players"][0]["name"], "Talker");
    EXPECT_EQ((*state)["players"][0]["address"], "127.0.0.1");

    player->Send(MSG_CHAT, funcs_test::Text16("hello web"));
    auto chat = watcher.NextOfType(Fixture(), "chat");
    ASSERT_TRUE(chat.has_value());
    EXPECT_EQ((*chat)["text"], "hello web");
    EXPECT_EQ((*chat)["name"], "Talker");
    EXPECT_EQ((*chat)["id"], player->Index());
    // The chat log is also there to be fetched, oldest line first, for a page that opens after the
    // line was said.
    EXPECT_EQ(admin.Get("/api/chat").Json()["lines"][0]["text"], "hello web");

    ASSERT_EQ(admin.Post("/api/say", {{"text", "from the admin"}}).status, 200);
    auto said = watcher.NextOfType(Fixture(), "chat");
    ASSERT_TRUE(said.has_value());
    EXPECT_EQ((*said)["text"], "from the admin");
    // The id -1 cannot be a player's, so a page can tell the server's own lines from those of
    // player 0.
    EXPECT_EQ((*said)["id"], -1) << "the server's own line";
    EXPECT_EQ((*said)["name"], "");
    EXPECT_EQ(admin.Get("/api/chat").Json()["lines"].size(), 2u);

    // An id that no player has and an id that is no number both end as a player not found.
    EXPECT_EQ(admin.Post("/api/kick", {{"id", 99}}).status, 404);
    EXPECT_EQ(admin.Post("/api/kick", {{"id", "x"}}).status, 404);
    ASSERT_EQ(admin.Post("/api/kick", {{"id", player->Index()}, {"reason", "testing"}}).status, 200);
    EXPECT_TRUE(Fixture().WaitForDisconnect(*player));
    // The log line names the address the admin came from, the player's id and name, and the
    // reason, so a kick can be traced later.
    EXPECT_TRUE(Fixture().Output().ContainsPart("[web] 127.0.0.1 kicked player 0 (Talker): testing"));

    // There is no public map here to fall back to, so signing out has to close the socket. With
    // public_map on, the connection stays open and only loses the private parts.
    ASSERT_EQ(admin.Post("/api/logout", json::object()).status, 200);
    EXPECT_TRUE(watcher.Raw().WaitClosed(Fixture(), 50)) << "the session's watcher goes with the session";
}

TEST_F(WebAdminTest, APublicWatcherSeesTheMapWithoutAddressesOrChat)
{
    StartWithPassword({"public_map 1"});
    TestClient* player = QuietPlayer(Fixture(), "Seen");
    ASSERT_NE(player, nullptr);
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    WsClient open, full;
    ASSERT_EQ(open.Open(Fixture(), m_port), 101);
    // Open leaves the Origin header out when none is given, and such a client, unlike a browser
    // page of another site, is accepted.
    ASSERT_EQ(full.Open(Fixture(), m_port, admin.Cookie()), 101);
    // Several rounds, because the two views must stay apart in every push and not only in the
    // first one after connecting.
    for (int i = 0; i < 3; ++i) {
        auto seen = open.NextOfType(Fixture(), "state");
        auto all = full.NextOfType(Fixture(), "state");
        ASSERT_TRUE(seen.has_value() && all.has_value());
        ASSERT_EQ((*seen)["players"].size(), 1u);
        EXPECT_FALSE((*seen)["players"][0].contains("address"));
        EXPECT_EQ((*all)["players"][0]["address"], "127.0.0.1");
    }
    player->Send(MSG_CHAT, funcs_test::Text16("not for the public"));
    // Waiting for the signed-in watcher first proves that the chat line was sent out, so its
    // absence from the other socket means something.
    ASSERT_TRUE(full.NextOfType(Fixture(), "chat").has_value());
    for (int i = 0; i < 3; ++i) {
        // Next is used here and not NextOfType, which would silently skip a chat frame and hide
        // the very leak this loop looks for.
        auto frame = open.Next(Fixture());
        ASSERT_TRUE(frame.has_value());
        EXPECT_EQ(json::parse(*frame)["type"], "state");
    }
    ASSERT_EQ(admin.Post("/api/logout", json::object()).status, 200);
    // States sent before the sign-out may still be on their way; a later
    // one has no addresses, and none after it has them again.
    bool fellBack = false;
    // The limit of 200 states keeps the test from running on if the addresses never disappear.
    for (int i = 0; i < 200 && !fellBack; ++i) {
        auto state = full.NextOfType(Fixture(), "state");
        ASSERT_TRUE(state.has_value());
        fellBack = !(*state)["players"][0].contains("address");
    }
    ASSERT_TRUE(fellBack) << "a signed-out watcher falls back to the public map";
    for (int i = 0; i < 3; ++i) {
        auto state = full.NextOfType(Fixture(), "state");
        ASSERT_TRUE(state.has_value());
        EXPECT_FALSE((*state)["players"][0].contains("address"));
    }
}

TEST_F(WebAdminTest, SettingsAreCheckedBeforeTheyAreApplied)
{
    StartWithPassword();
    PluginFuncs* funcs = funcs_test::Funcs();
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    struct Case {
        const char* key;
        json value;
        int status;
    };
    // Each refused value comes after an accepted one for the same key where the getters below can
    // see it. If 101 were applied despite its 400, GetMaxPlayers would no longer give 20, and a
    // stored 25:00 would show in place of 18:45. Numbers are taken both as JSON numbers and as
    // text.
    const Case cases[] = {
        {"servername", "Web Named", 200}, {"servername", std::string(128, 'x'), 400},
        {"gamemode", "Racing", 200},      {"maxplayers", 20, 200},
        {"maxplayers", "0", 400},         {"maxplayers", 101, 400},
        {"weather", "7", 200},            {"time", "18:45", 200},
        {"time", "25:00", 400},           {"time", "12:30x", 400},
        {"password", "join", 200},        {"colour", "red", 400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(admin.Post("/api/settings", {{"key", c.key}, {"value", c.value}}).status, c.status)
            << c.key << " " << c.value.dump();
    char text[256];
    funcs->GetServerName(text, sizeof text);
    EXPECT_STREQ(text, "Web Named");
    EXPECT_EQ(funcs->GetMaxPlayers(), 20);
    EXPECT_EQ(funcs->GetWeather(), 7);
    EXPECT_EQ(funcs->GetHour(), 18);
    EXPECT_EQ(funcs->GetMinute(), 45);
    // Read back through the plugin interface, the one place in this test where the password itself
    // appears.
    funcs->GetServerPassword(text, sizeof text);
    EXPECT_STREQ(text, "join");
    // This looks for the word anywhere in the log, so the test lets no game client connect, whose
    // messages might contain it for another reason.
    EXPECT_FALSE(Fixture().Output().ContainsPart("join")) << "the join password is not logged";
    json state = admin.Get("/api/state").Json();
    EXPECT_EQ(state["server"]["gamemode"], "Racing");
    // The state tells that a password is set, not what it is, even to a signed-in admin.
    EXPECT_EQ(state["server"]["password_set"], true);
}

TEST_F(WebAdminTest, BansAreListedAndLifted)
{
    StartWithPassword();
    // A separate address makes the ban recognisable in the list and keeps it apart from the
    // admin's own 127.0.0.1.
    TestClient* player = QuietPlayerFrom(Fixture(), "127.0.0.3", "Cheat");
    ASSERT_NE(player, nullptr);
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    ASSERT_EQ(admin.Post("/api/ban", {{"id", player->Index()}}).status, 200);
    EXPECT_TRUE(Fixture().WaitForDisconnect(*player));
    EXPECT_EQ(admin.Get("/api/bans").Json()["bans"], json::array({"127.0.0.3"}));
    // Text that is more than an address is refused as malformed with 400, while a proper address
    // that is not banned gives 404. Neither may touch the existing ban, which the next request
    // still lifts.
    EXPECT_EQ(admin.Post("/api/unban", {{"address", "127.0.0.3; rm -rf /"}}).status, 400);
    EXPECT_EQ(admin.Post("/api/unban", {{"address", "127.0.0.9"}}).status, 404);
    EXPECT_EQ(admin.Post("/api/unban", {{"address", "127.0.0.3"}}).status, 200);
    EXPECT_EQ(admin.Get("/api/bans").Json()["bans"], json::array());
    json plugins = admin.Get("/api/plugins").Json()["plugins"];
    ASSERT_EQ(plugins.size(), 1u);
    EXPECT_EQ(plugins[0]["name"], "tazu-web");
}

TEST_F(WebAdminTest, MetricsAreOpenOnLoopbackAndCountPlayers)
{
    StartWithPassword();
    TestClient* player = QuietPlayer(Fixture(), "Counted");
    ASSERT_NE(player, nullptr);
    Fixture().TickFor(35, 1000);  // past the server's 30-second performance report
    // A client without a session, so the 200 comes from its loopback address alone.
    HttpReply reply = Client().Get("/metrics");
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.headers["content-type"], "text/plain; version=0.0.4; charset=utf-8");
    for (const char* line : {"tazu_players 1", "tazu_max_players ", "tazu_tick_seconds_bucket", "tazu_uptime_seconds ",
                             "tazu_web_frame_seconds_count", "tazu_web_connections ",
                             "tazu_main_loop_seconds_total{category=\"Plugin frame event\"}"})
        EXPECT_NE(reply.body.find(line), std::string::npos) << line;
    // The counters must be absent, not 0, since a zero would claim that there was no traffic.
    EXPECT_EQ(reply.body.find("tazu_network_"), std::string::npos) << "the server does not tell its traffic";
}

// With plugin_net_stats the server tells its traffic totals once a second:
// /metrics counts them and the history shows their rates.
TEST_F(WebAdminTest, TheServersTrafficIsCountedAndGraphedWhenItTellsIt)
{
    // Start is called directly because plugin_net_stats belongs in the server's configuration, and
    // StartWithPassword passes on web.cfg lines only.
    Start({"password_hash " + CheapHash(PASSWORD)}, {"plugin_net_stats 1"});
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    ASSERT_NE(QuietPlayer(Fixture(), "Early"), nullptr);
    Fixture().TickFor(10, 1000);
    // Traffic within the next samples: a player joins.
    ASSERT_NE(QuietPlayer(Fixture(), "Late"), nullptr);
    Fixture().TickFor(20, 1000);

    HttpReply metrics = admin.Get("/metrics");
    ASSERT_EQ(metrics.status, 200);
    for (const char* name : {"tazu_network_bytes_in_total", "tazu_network_bytes_out_total",
                             "tazu_network_messages_in_total", "tazu_network_messages_out_total"}) {
        // The newline in front ties the match to the start of a line, so the "# TYPE" line with
        // the same name is not taken for the value. The space behind it rules out longer names.
        const std::string line = std::string("\n") + name + " ";
        const size_t at = metrics.body.find(line);
        ASSERT_NE(at, std::string::npos) << name;
        // stod reads the number and stops at the end of the line, so the rest of the page needs no
        // cutting.
        EXPECT_GT(std::stod(metrics.body.substr(at + line.size())), 0.0) << name;
        EXPECT_NE(metrics.body.find(std::string("# TYPE ") + name + " counter"), std::string::npos) << name;
    }

    json history = admin.Get("/api/history").Json();
    // The two runs of 10 and 20 ticks make 30 s of server time, enough for three samples at one
    // every 10 s.
    ASSERT_GE(history["samples"].size(), 3u);
    // A quiet interval may well have a rate of 0, so only the highest rate over all samples has to
    // be positive.
    double mostIn = 0, mostOut = 0;
    for (const json& sample : history["samples"]) {
        ASSERT_TRUE(sample["bytes_in_per_s"].is_number()) << sample.dump();
        ASSERT_TRUE(sample["bytes_out_per_s"].is_number()) << sample.dump();
        mostIn = std::max(mostIn, sample["bytes_in_per_s"].get<double>());
        mostOut = std::max(mostOut, sample["bytes_out_per_s"].get<double>());
    }
    EXPECT_GT(mostIn, 0.0) << "the late join came in";
    EXPECT_GT(mostOut, 0.0) << "and was answered";
}

// The broadcast's text: four numbers, in any order, among fields unknown
// to this version; anything else is skipped whole rather than half read.
TEST(WebNetTotals, ReadsTheFourTotalsAndSkipsWhatItDoesNotKnow)
{
    struct Case {
        const char* text;
        bool ok;
        uint64_t bytesIn, bytesOut, messagesIn, messagesOut;
    };
    // 18446744073709551615 is the largest value 64 bits can hold and is accepted; one more must be
    // refused, not wrapped round to 0. A sign, a trailing letter, an empty value or a missing
    // field spoils the whole text, while unknown fields and double spaces do no harm.
    const Case cases[] = {
        {"bytes_in=1 bytes_out=2 messages_in=3 messages_out=4", true, 1, 2, 3, 4},
        {"messages_out=4 later=x  bytes_out=2 bytes_in=1 messages_in=3 loss=0.5", true, 1, 2, 3, 4},
        {"bytes_in=18446744073709551615 bytes_out=0 messages_in=0 messages_out=0", true, UINT64_MAX, 0, 0, 0},
        {"bytes_in=18446744073709551616 bytes_out=0 messages_in=0 messages_out=0", false, 0, 0, 0, 0},
        {"bytes_in=1 bytes_out=2 messages_in=3", false, 0, 0, 0, 0},
        {"bytes_in=-1 bytes_out=2 messages_in=3 messages_out=4", false, 0, 0, 0, 0},
        {"bytes_in=1x bytes_out=2 messages_in=3 messages_out=4", false, 0, 0, 0, 0},
        {"bytes_in= bytes_out=2 messages_in=3 messages_out=4", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
        {nullptr, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        tazu_web::NetTotals totals;
        // A marker no row uses. With the text that lacks messages_out, bytes_in=1 can be read
        // before the gap is noticed, and 77 shows that it was not stored early.
        totals.bytesIn = 77;
        // Streaming a null char pointer is undefined, so the row with nullptr needs text of its
        // own for the message.
        EXPECT_EQ(tazu_web::ParseNetTotals(c.text, totals), c.ok) << (c.text ? c.text : "(null)");
        if (c.ok) {
            EXPECT_EQ(totals.bytesIn, c.bytesIn);
            EXPECT_EQ(totals.bytesOut, c.bytesOut);
            EXPECT_EQ(totals.messagesIn, c.messagesIn);
            EXPECT_EQ(totals.messagesOut, c.messagesOut);
        } else {
            EXPECT_EQ(totals.bytesIn, 77u) << "left as it was";
        }
    }
}

TEST_F(WebAdminTest, HistoryTakesASampleEveryTenSeconds)
{
    StartWithPassword();
    WebClient admin = Client();
    ASSERT_EQ(admin.Login(PASSWORD).status, 200);
    for (int i = 0; i < 3; ++i)
        Fixture().TickFor(10, 1000);
    json history = admin.Get("/api/history").Json();
    EXPECT_EQ(history["interval_s"], 10);
    // One sample fewer than the 30 s would suggest, which leaves room for where the first interval
    // begins.
    ASSERT_GE(history["samples"].size(), 2u);
    const json& sample = history["samples"][0];
    for (const char* key : {"t", "players", "tick_p50_ms", "tick_p99_ms", "relays_per_s"})
        EXPECT_TRUE(sample.contains(key)) << key;
    EXPECT_DOUBLE_EQ(sample["tick_p50_ms"].get<double>(), 1000.0) << "each test tick was 1 s of server time";
    // Null keeps "unknown" apart from a measured rate of 0, so a graph can leave a gap.
    EXPECT_TRUE(sample["bytes_in_per_s"].is_null()) << "not told by the server";
    EXPECT_TRUE(sample["bytes_out_per_s"].is_null());
}

TEST(WebPasswd, PrintsAHashThatVerifies)
{
    // The doubled backslash leaves \n for the shell's printf, which turns it into the newline that
    // ends the password line. The space checks that a password is read as a whole line and not as
    // one word.
    std::string command = std::string("printf 'pa ss\\n' | ") + TAZU_WEB_PASSWD;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[512] = {};
    ASSERT_NE(fgets(line, sizeof line, pipe), nullptr);
    // pclose waits for the command to end, and 0 means that the tool, last in the pipe, exited
    // without an error.
    EXPECT_EQ(pclose(pipe), 0);
    std::string text(line);
    ASSERT_EQ(text.rfind("password_hash $argon2id$", 0), 0u) << text;
    // "password_hash " is 14 characters long, so the hash runs from there to the newline.
    std::string hash = text.substr(14, text.find('\n') - 14);
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), "pa ss", 5), 0);
    // The 5 bytes typed must verify and the same text with its newline, 6 bytes, must not: the
    // tool has to strip the line end before hashing.
    EXPECT_NE(crypto_pwhash_str_verify(hash.c_str(), "pa ss\n", 6), 0);
}

}  // namespace
