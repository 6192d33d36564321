// Chat lines, private messages, commands, client texts and client script
// data over loopback: read limits, what plugins see and suppress, and what
// is relayed to whom.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// These numbers tie the tests to the scriptable plugins in three ways: Events(api, slot) lists
// what a plugin was told, a hook compares event->slot with them, and answers[slot] set to 0 makes
// that plugin suppress the line or message, while 1 lets it through again.
constexpr int SLOT_CHAT = 25;
constexpr int SLOT_COMMAND = 26;
constexpr int SLOT_PRIVATE_MESSAGE = 27;
constexpr int SLOT_CLIENT_TEXT = 31;
constexpr int SLOT_CLIENT_DATA = 5;

// Picks the messages with this id out of a batch and decodes them in order of arrival. Chat lines
// and private message lines share one layout, so the id alone decides which kind a test looks at.
std::vector<ChatLineMsg> ChatLines(const std::vector<ReceivedMessage>& messages, int id)
{
    std::vector<ChatLineMsg> lines;
    for (const auto& m : messages) {
        if (m.id != id)
            continue;
        ChatLineMsg line;
        // EXPECT, because ASSERT returns without a value and does not compile in a function that
        // returns a vector. A payload that fails to decode still adds a line, so the count stays
        // that of the messages.
        EXPECT_TRUE(DecodeChatLine(m.payload, line)) << "message " << id;
        lines.push_back(line);
    }
    return lines;
}

// Reduces lines to their texts, so that one comparison of vectors checks number, order and content
// together.
std::vector<std::string> Texts(const std::vector<ChatLineMsg>& lines)
{
    std::vector<std::string> texts;
    for (const auto& line : lines)
        texts.push_back(line.text);
    return texts;
}

// The key under which the server relays this player's lines. The player must still be in the pool:
// the result of Get is used without a check, so call this before any kick or leave.
uint32_t KeyOf(ServerFixture& fixture, const TestClient* client)
{
    return fixture.Server().GetPlayerPool()->Get(client->Index())->GetKey();
}

TEST(Chat, LinesAreCutRelayedToEveryoneAndCarryTheFlagBit)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    TestClient* sender = QuietPlayer(fixture, "Sender");
    TestClient* listener = QuietPlayer(fixture, "Listener");
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(listener, nullptr);
    fixture.WaitFor(*sender, MSG_CLIENT_MESSAGE);  // the line about Listener

    struct Case {
        std::string bytes;
        // Sent as the length whatever the size of the bytes, which lets a case lie about it; the
        // -1 of the last case stands for no override.
        int lengthField;
        // An empty text here still means a relayed line: the case of 10 bytes announced as 50 has
        // to arrive at both clients as a line with no text.
        std::string relayed;
    } cases[] = {
        {std::string(600, 'c'), 600, std::string(511, 'c')},  // the rest is ignored
        {std::string(10, 'd'), 50, ""},                       // promises more than it holds
        {std::string("ab\0cd", 5), 5, "ab"},                  // a text ends at its NUL
        {"plain", -1, "plain"},
    };
    for (const Case& c : cases) {
        sender->Send(MSG_CHAT, Text16(c.bytes, c.lengthField));
        // The sender is in the list because it gets its own line back, under the same key as
        // everyone else.
        for (TestClient* client : {sender, listener}) {
            ChatLineMsg line;
            const auto message = fixture.WaitFor(*client, MSG_CHAT_LINE);
            ASSERT_TRUE(message.has_value()) << c.lengthField;
            ASSERT_TRUE(DecodeChatLine(message->payload, line));
            EXPECT_EQ(line.text, c.relayed) << c.lengthField;
            EXPECT_EQ(line.key, KeyOf(fixture, sender));
            EXPECT_FALSE(line.flag);
        }
    }

    // Server option 17 seeds a joining player's 0x0100 bit, which travels as
    // the single bit between key and length.
    ASSERT_EQ(Funcs()->SetServerOption(17, 1), Ok);
    // Has to join after the option is set, as the bit is seeded on joining. Sender and Listener
    // joined earlier, which is why their lines were expected without the flag.
    TestClient* flagged = QuietPlayer(fixture, "Flagged");
    ASSERT_NE(flagged, nullptr);
    listener->Drain();
    flagged->Send(MSG_CHAT, Text16("with flag"));
    ChatLineMsg line;
    ASSERT_TRUE(DecodeChatLine(fixture.WaitFor(*listener, MSG_CHAT_LINE)->payload, line));
    EXPECT_TRUE(line.flag);
    EXPECT_EQ(line.key, KeyOf(fixture, flagged));
    EXPECT_EQ(line.text, "with flag");
}

TEST(Chat, ALineSuppressedByOnePluginReachesEveryPluginAndNobodyElse)
{
    ServerFixture fixture(WithScriptables({"a", "b", "c"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* sender = QuietPlayer(fixture, "Sender");
    ASSERT_NE(sender, nullptr);
    ScriptableApi* b = Scriptable("b");
    ASSERT_NE(b, nullptr);
    // The middle one of the three suppresses, so the test covers a plugin on either side of it.
    b->answers[SLOT_CHAT] = 0;

    sender->Send(MSG_CHAT, Text16("hidden"));
    ASSERT_TRUE(fixture.TickUntil([&] { return !Events(Scriptable("c"), SLOT_CHAT).empty(); }));
    const std::string expected = "OnPlayerChat " + std::to_string(sender->Index()) + " hidden";
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Events(Scriptable(name), SLOT_CHAT), std::vector<std::string>{expected}) << name;

    b->answers[SLOT_CHAT] = 1;
    sender->Send(MSG_CHAT, Text16("shown"));
    // Also the proof that "hidden" was never relayed: it was sent first, so it would turn up here
    // ahead of or instead of "shown".
    const auto lines = ChatLines(ReceiveUntil(fixture, *sender, MSG_CHAT_LINE), MSG_CHAT_LINE);
    EXPECT_EQ(Texts(lines), std::vector<std::string>{"shown"});
}

TEST(Chat, APlayerKickedInsideTheCallbackIsNotRelayedNorToldToLaterPlugins)
{
    ServerFixture fixture(WithScriptables({"a", "b"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* rude = QuietPlayer(fixture, "Rude");
    TestClient* listener = QuietPlayer(fixture, "Listener");
    ASSERT_NE(rude, nullptr);
    ASSERT_NE(listener, nullptr);
    const int rudeId = rude->Index();

    // Filters by slot and player because the hook is handed the plugin's other events as well.
    HookFn kick = [&](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot == SLOT_CHAT && event->args[0] == rudeId) {
            EXPECT_EQ(api->funcs->KickPlayer(rudeId), Ok);
        }
    };
    SetHook(Scriptable("a"), &kick);
    rude->Send(MSG_CHAT, Text16("bad words"));
    PlayerLeftMsg left;
    ASSERT_TRUE(Decode(fixture.WaitFor(*listener, MSG_PLAYER_LEFT)->payload, left));
    EXPECT_EQ(left.reason, 2);
    // The plugin holds only a pointer to the local `kick`, which is destroyed before the fixture.
    // Without this reset, an event during the fixture's teardown could call a dead function
    // object.
    SetHook(Scriptable("a"), nullptr);

    EXPECT_EQ(Events(Scriptable("a"), SLOT_CHAT).size(), 1u);
    // The kick ends the round: "a" has heard the line once, "b" not at all. The marker below then
    // shows that the listener did not get it either.
    EXPECT_TRUE(Events(Scriptable("b"), SLOT_CHAT).empty());
    listener->Send(MSG_CHAT, Text16("marker"));
    const auto lines = ChatLines(ReceiveUntil(fixture, *listener, MSG_CHAT_LINE), MSG_CHAT_LINE);
    EXPECT_EQ(Texts(lines), std::vector<std::string>{"marker"});
}

// Recipient slot in 8 bits, text length in 16, then the bytes: "psst" to slot 1 makes 1 + 2 + 4 =
// 7 bytes. The length is always the real one, so texts must stay below 65536 bytes.
BitWriter PrivateMessage(int recipient, const std::string& text)
{
    BitWriter out;
    out.WriteU8(static_cast<uint8_t>(recipient));
    out.WriteU16(static_cast<uint16_t>(text.size()));
    out.WriteBytes(text.data(), text.size());
    return out;
}

TEST(Chat, PrivateMessagesGoToTheRecipientOnly)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* sender = QuietPlayer(fixture, "Sender");
    TestClient* recipient = QuietPlayer(fixture, "Recipient");
    ASSERT_NE(sender, nullptr);
    ASSERT_NE(recipient, nullptr);
    // Must be taken off first: the answer about the missing recipient comes under the same message
    // id, and the wait for it would otherwise return this line.
    fixture.WaitFor(*sender, MSG_CLIENT_MESSAGE);  // the line about Recipient
    ScriptableApi* api = Scriptable("scriptable");

    // To an empty slot: the grey line, and the plugins hear nothing.
    sender->Send(MSG_PRIVATE_MESSAGE, PrivateMessage(50, "anyone?"));
    ClientMessageMsg answer;
    ASSERT_TRUE(Decode(fixture.WaitFor(*sender, MSG_CLIENT_MESSAGE)->payload, answer));
    EXPECT_EQ(answer.colour, 0xB0B0B0FFu);
    EXPECT_EQ(answer.text, "*> Private message recipient does not exist. <*");
    EXPECT_TRUE(Events(api, SLOT_PRIVATE_MESSAGE).empty());

    // To another player: only that player gets it, with the sender's key.
    sender->Send(MSG_PRIVATE_MESSAGE, PrivateMessage(recipient->Index(), "psst"));
    ChatLineMsg line;
    ASSERT_TRUE(DecodeChatLine(fixture.WaitFor(*recipient, MSG_PRIVATE_MESSAGE_LINE)->payload, line));
    EXPECT_EQ(line.text, "psst");
    EXPECT_EQ(line.key, KeyOf(fixture, sender));
    EXPECT_EQ(Events(api, SLOT_PRIVATE_MESSAGE),
              std::vector<std::string>{"OnPlayerPrivateMessage " + std::to_string(sender->Index()) + " " +
                                       std::to_string(recipient->Index()) + " psst"});

    // Suppressed: nothing; to oneself: delivered to oneself. The second
    // shows that the first was not delivered either.
    api->answers[SLOT_PRIVATE_MESSAGE] = 0;
    sender->Send(MSG_PRIVATE_MESSAGE, PrivateMessage(recipient->Index(), "suppressed"));
    // The second event, after "psst"; the message to the empty slot left none. The answer may go
    // back to 1 only once this one has been seen, or the message could be judged by the new answer
    // and delivered.
    ASSERT_TRUE(fixture.TickUntil([&] { return Events(api, SLOT_PRIVATE_MESSAGE).size() == 2; }));
    api->answers[SLOT_PRIVATE_MESSAGE] = 1;
    recipient->Send(MSG_PRIVATE_MESSAGE, PrivateMessage(recipient->Index(), "note to self"));
    const auto lines = ChatLines(ReceiveUntil(fixture, *recipient, MSG_PRIVATE_MESSAGE_LINE), MSG_PRIVATE_MESSAGE_LINE);
    EXPECT_EQ(Texts(lines), std::vector<std::string>{"note to self"});
    // The sender got no copy of anything it sent: the first line to reach it
    // is the one written to it.
    recipient->Send(MSG_PRIVATE_MESSAGE, PrivateMessage(sender->Index(), "reply"));
    const auto toSender = ChatLines(ReceiveUntil(fixture, *sender, MSG_PRIVATE_MESSAGE_LINE), MSG_PRIVATE_MESSAGE_LINE);
    EXPECT_EQ(Texts(toSender), std::vector<std::string>{"reply"});
}

TEST(Chat, CommandsAndClientTextsOnlyReachThePlugins)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Typist");
    ASSERT_NE(client, nullptr);
    ScriptableApi* api = Scriptable("scriptable");
    const std::string id = std::to_string(client->Index());

    client->Send(MSG_COMMAND, Text16("/help me"));
    client->Send(MSG_COMMAND, Text16(std::string(10, 'x'), 40));  // promises more than it holds
    client->Send(MSG_CLIENT_TEXT, Text16(std::string(15001, 't')));  // too long: dropped whole
    // 1 + 14999 = 15000 bytes, the longest text that passes. The leading "a" tells it apart from
    // the dropped one, which is all "t".
    client->Send(MSG_CLIENT_TEXT, Text16("a" + std::string(14999, 't')));
    client->Send(MSG_CLIENT_TEXT, Text16("short", 9));
    // Three texts were sent and two are expected. The count alone could be met by the wrong pair,
    // so the check of texts[0] for "att" shows which one was dropped.
    ASSERT_TRUE(fixture.TickUntil([&] { return Events(api, SLOT_CLIENT_TEXT).size() == 2; }));
    // The outer parentheses are needed: the preprocessor would split the macro's arguments at the
    // comma inside the braces.
    EXPECT_EQ(Events(api, SLOT_COMMAND), (std::vector<std::string>{"OnPlayerCommand " + id + " /help me",
                                                                    "OnPlayerCommand " + id + " "}));
    const auto texts = Events(api, SLOT_CLIENT_TEXT);
    // rfind with position 0 only tests the beginning, so this says nothing about the length that
    // arrived.
    EXPECT_EQ(texts[0].rfind("OnPlayerClientText " + id + " att", 0), 0u);
    EXPECT_EQ(texts[1], "OnPlayerClientText " + id + " ");

    // The server answers none of it.
    Funcs()->SendGameMessage(client->Index(), 0, "marker");
    const auto received = ReceiveUntil(fixture, *client, MSG_GAME_MESSAGE);
    // The marker alone: any answer to the five messages above would have been received before it.
    EXPECT_EQ(received.size(), 1u);
}

// The length field is independent of the number of bytes, so a message can promise too much. The
// bytes count up from 0 and wrap after 255, which makes the start of the data recognisable in an
// event as 000102.
BitWriter ScriptData(uint32_t lengthField, size_t bytes)
{
    BitWriter out;
    out.WriteU32(lengthField);
    std::vector<uint8_t> data(bytes);
    for (size_t i = 0; i < bytes; ++i)
        data[i] = static_cast<uint8_t>(i);
    out.WriteBytes(data.data(), data.size());
    return out;
}

TEST(Chat, ClientScriptDataIsCutLoggedAndReachesEveryPlugin)
{
    ServerFixture fixture(WithScriptables({"a", "b"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* client = QuietPlayer(fixture, "Scripter");
    ASSERT_NE(client, nullptr);
    const int id = client->Index();
    const std::string prefix = "OnClientData " + std::to_string(id) + " ";

    client->Send(MSG_CLIENT_SCRIPT_DATA, ScriptData(100000, 100000));
    // Not dropped but handed on as 0 bytes, so it still makes a log line and an event.
    client->Send(MSG_CLIENT_SCRIPT_DATA, ScriptData(100, 10));  // promises more than it holds
    ASSERT_TRUE(fixture.TickUntil([&] { return Events(Scriptable("b"), SLOT_CLIENT_DATA).size() == 2; }));
    EXPECT_TRUE(fixture.Output().Contains("Received 4095 bytes of client data from Scripter."));
    EXPECT_TRUE(fixture.Output().Contains("Received 0 bytes of client data from Scripter."));
    for (const char* name : {"a", "b"}) {
        const auto events = Events(Scriptable(name), SLOT_CLIENT_DATA);
        // Stops the test before events[0] and events[1] are read from a shorter vector.
        ASSERT_EQ(events.size(), 2u) << name;
        EXPECT_EQ(events[0].rfind(prefix + "4095 000102030405", 0), 0u) << events[0];
        EXPECT_EQ(events[1], prefix + "0 ");
    }

    // A plugin that removes the player: the later ones still get the data.
    HookFn kick = [&](ScriptableApi* api, const ScriptableEvent* event) {
        if (event->slot == SLOT_CLIENT_DATA)
            api->funcs->KickPlayer(id);
    };
    SetHook(Scriptable("a"), &kick);
    client->Send(MSG_CLIENT_SCRIPT_DATA, ScriptData(3, 3));
    ASSERT_TRUE(fixture.TickUntil([&] { return Events(Scriptable("b"), SLOT_CLIENT_DATA).size() == 3; }));
    SetHook(Scriptable("a"), nullptr);
    EXPECT_EQ(Events(Scriptable("b"), SLOT_CLIENT_DATA).back(), prefix + "3 000102");
    EXPECT_EQ(fixture.Server().GetPlayerPool()->Get(id), nullptr);
}

TEST(Chat, TextFromAConnectionThatHasNotJoinedGetsItKicked)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    TestClient* stranger = fixture.ConnectClient();
    ASSERT_NE(stranger, nullptr);
    // Kept now, while the connection exists, because the checks below use the slot after the
    // server has dropped it.
    const int slot = stranger->Index();
    stranger->Send(MSG_CHAT, Text16("hello?"));
    char line[128];
    std::snprintf(line, sizeof line, "Kicking player ID %d, tried to send a non-join packet when not yet joined.",
                  slot);
    ASSERT_TRUE(fixture.TickUntil([&] { return fixture.Output().Contains(line); }));
    // Silently: the server forgets the connection, the client is told nothing.
    EXPECT_TRUE(fixture.TickUntil([&] { return fixture.IndexOf(*stranger) < 0; }));
    EXPECT_EQ(fixture.Server().GetConnectionState(slot), 0);
    EXPECT_EQ(stranger->Count(MSG_KICKED), 0);
    // The plugins are not told of the text either: the message is turned away before it counts as
    // chat.
    EXPECT_TRUE(Events(Scriptable("scriptable"), SLOT_CHAT).empty());
}

}  // namespace
