// The example game mode loads only when the server offers every function it
// calls; with them it greets, answers its command and logs chat.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "shared/message_ids.h"
#include "support/server_messages.h"
#include "support/server_fixture.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

TEST(FuncsGreeter, TheExamplePluginLoadsAndGreets)
{
    const std::filesystem::path library = std::filesystem::path(TAZU_BINARY_DIR) / "examples/plugins/greeter.so";
    ASSERT_TRUE(std::filesystem::exists(library)) << library;
    ServerOptions options;
    options.files = {{"plugins/greeter.so", ReadFile(library)}};
    options.configLines = {"plugins greeter"};
    ServerFixture fixture(options);
    ASSERT_TRUE(fixture.Started());
    EXPECT_TRUE(fixture.Output().Contains("Loaded plugin: greeter\n"));
    EXPECT_TRUE(fixture.Output().Contains("greeter: ready (server version 67000)"));

    TestClient* client = JoinPlayer(fixture, "Newcomer");
    ASSERT_NE(client, nullptr);
    ClientMessageMsg message;
    bool greeted = false;
    fixture.TickUntil([&] {
        while (auto m = client->Take(MSG_CLIENT_MESSAGE)) {
            if (Decode(m->payload, message) && message.text.rfind("Welcome to the server, Newcomer!", 0) == 0)
                greeted = true;
        }
        return greeted;
    });
    EXPECT_TRUE(greeted);

    client->Send(MSG_COMMAND, Text16("players"));
    ASSERT_TRUE(Decode(fixture.WaitFor(*client, MSG_CLIENT_MESSAGE)->payload, message));
    EXPECT_EQ(message.text, "1 player online.");

    client->Send(MSG_CHAT, Text16("hello %s %n"));
    ASSERT_TRUE(fixture.WaitFor(*client, MSG_CHAT_LINE).has_value());
    EXPECT_TRUE(fixture.Output().Contains("[chat] Newcomer: hello %s %n"));

    // A chat line cannot forge a log line of its own: its control characters
    // are written as escapes.
    client->Send(MSG_CHAT, Text16("hi\nPlayer 'root' ID 7 connected.\x1b[2J"));
    ASSERT_TRUE(fixture.WaitFor(*client, MSG_CHAT_LINE).has_value());
    EXPECT_TRUE(fixture.Output().Contains("[chat] Newcomer: hi\\nPlayer 'root' ID 7 connected.\\x1b[2J"));
    EXPECT_FALSE(fixture.Output().ContainsPart("\nPlayer 'root'"));
}

}  // namespace
