// Hostile clients against the web admin: oversized and malformed requests,
// slow senders, too many connections, bad WebSocket frames and a watcher
// that never reads. Each is cut off, and what honest clients get goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "integration/funcs_support.h"
#include "web_support.h"

namespace {

using namespace web_test;

// Runs a real server with the web admin enabled and misbehaves towards it over raw sockets and
// WebSockets. Each test calls Start first, which builds the server and finds its port; the other
// helpers depend on both. Raw clients send bytes no proper client would, and server time moves
// only as far as the test ticks it. After the abuse most tests make an ordinary request or open a
// new watcher, to show that the server still answers.
class WebAbuseTest : public ::testing::Test {
protected:
    // Takes extra web.cfg lines, so a test can lower a limit or open the map before the server
    // comes up.
    void Start(const std::vector<std::string>& webCfg = {})
    {
        m_fixture = std::make_unique<ServerFixture>(WithWeb(webCfg));
        ASSERT_TRUE(m_fixture->Started());
        m_port = WebPort(*m_fixture);
        ASSERT_NE(m_port, 0);
    }
    ServerFixture& Fixture() { return *m_fixture; }
    // Makes a request over a connection of its own, which counts towards the connection limits
    // while it lasts. The address is the one the client connects from.
    bool Healthy(const std::string& address = "127.0.0.1")
    {
        return WebClient(Fixture(), m_port, address).Get("/healthz").status == 200;
    }
    std::string Metrics() { return WebClient(Fixture(), m_port).Get("/metrics").body; }

    std::unique_ptr<ServerFixture> m_fixture;
    uint16_t m_port = 0;
};

TEST_F(WebAbuseTest, OversizedOrMalformedRequestsCloseTheConnection)
{
    Start();
    const std::string bigHeader = "GET / HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(9000, 'a') + "\r\n\r\n";
    // Announces 1000000 bytes but sends only 20000, so the server has to give up without waiting
    // for the rest.
    const std::string bigBody = "POST /api/login HTTP/1.1\r\nHost: x\r\nContent-Length: 1000000\r\n\r\n" +
                                std::string(20000, '{');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"a header over 8 KiB", bigHeader},
        {"a body over the limit", bigBody},
        {"no HTTP at all", "GARBAGE GARBAGE GARBAGE\r\n\r\n"},
        {"a broken chunked body", "POST /api/login HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n"},
        {"a NUL in the request line", std::string("GET /\0 HTTP/1.1\r\nHost: x\r\n\r\n", 28)},
    };
    for (const auto& c : cases) {
        // A new connection per case, so that a close can only be due to that case's bytes.
        RawClient client;
        ASSERT_TRUE(client.Connect(Fixture(), m_port)) << c.what;
        client.Send(c.bytes);
        EXPECT_TRUE(client.WaitClosed(Fixture())) << c.what;
        // An error answer before the close is allowed; a success is not.
        EXPECT_EQ(client.Received().find("200 OK"), std::string::npos) << c.what;
    }
    EXPECT_TRUE(Healthy());
}

TEST_F(WebAbuseTest, ASlowSenderTimesOutOnTheServersClock)
{
    Start();
    RawClient slow;
    ASSERT_TRUE(slow.Connect(Fixture(), m_port));
    slow.Send("GET / HTTP/1.1\r\nHost: x\r\n");
    // Sends one more header line after each second, nine in all. The request stays unfinished, so
    // this shows that arriving bytes do not restart the ten seconds.
    for (int i = 0; i < 9; ++i) {
        Fixture().Tick(1000);
        slow.Send("X-A: b\r\n");
    }
    Fixture().TickFor(3);
    EXPECT_TRUE(slow.Read()) << "within ten seconds the request may still come";
    // Together with the nine seconds above this passes ten.
    Fixture().Tick(1500);
    EXPECT_TRUE(slow.WaitClosed(Fixture())) << "a request that takes more than ten seconds is cut off";

    RawClient idle;
    ASSERT_TRUE(idle.Connect(Fixture(), m_port));
    Fixture().Tick(10000);
    EXPECT_TRUE(idle.WaitClosed(Fixture())) << "so is a connection that sends nothing";
    // Both timeouts are counted, the slow request and the silent connection; the request that
    // fetches the metrics is not.
    EXPECT_NE(Metrics().find("tazu_web_http{counter=\"timed_out\"} 2"), std::string::npos);
}

TEST_F(WebAbuseTest, ConnectionsAreLimitedInTotalAndPerAddress)
{
    // The total is above the limit per address, so each limit can be reached without the other.
    Start({"max_connections 5", "max_connections_per_address 3"});
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(held.back()->Connect(Fixture(), m_port, "127.0.0.1"));
    }
    RawClient fourth;
    ASSERT_TRUE(fourth.Connect(Fixture(), m_port, "127.0.0.1"));
    EXPECT_TRUE(fourth.WaitClosed(Fixture())) << "the fourth from one address is refused";
    // This request is the fourth connection in total and must give its place back, or the two
    // opened next would not both fit under five.
    EXPECT_TRUE(Healthy("127.0.0.2")) << "another address still gets in";
    for (const char* address : {"127.0.0.2", "127.0.0.3"}) {
        held.push_back(std::make_unique<RawClient>());
        ASSERT_TRUE(held.back()->Connect(Fixture(), m_port, address));
    }
    RawClient sixth;
    // Comes from an address with no other connection, so only the total of five can refuse it.
    ASSERT_TRUE(sixth.Connect(Fixture(), m_port, "127.0.0.4"));
    EXPECT_TRUE(sixth.WaitClosed(Fixture())) << "over the total limit";
    for (auto& client : held)
        EXPECT_TRUE(client->Read()) << "the connections already in are kept";
    held.clear();
    // Polls over several ticks, because the server has to notice the closed sockets before their
    // places are free again.
    EXPECT_TRUE(Fixture().TickUntil([&] { return Healthy(); }));
}

TEST_F(WebAbuseTest, BadWebSocketFramesCloseTheWatcher)
{
    Start({"public_map 1"});
    // Each row breaks one rule: 5000 bytes exceed 4096, the WebSocket protocol requires client
    // frames to be masked, opcode 0x3 is reserved, and the bytes ff fe cannot occur in UTF-8.
    const struct {
        const char* what;
        uint8_t opcode;
        std::string payload;
        bool masked;
    } cases[] = {
        {"a message over 4 KiB", 0x1, std::string(5000, 'a'), true},
        {"an unmasked client frame", 0x1, "hello", false},
        {"a reserved opcode", 0x3, "x", true},
        {"text that is no UTF-8", 0x1, "\xff\xfe", true},
    };
    for (const auto& c : cases) {
        WsClient watcher;
        // Status 101 means the upgrade succeeded, so the close that follows is caused by the frame
        // and not by the handshake.
        ASSERT_EQ(watcher.Open(Fixture(), m_port), 101) << c.what;
        ASSERT_TRUE(watcher.SendFrame(c.opcode, c.payload, c.masked));
        EXPECT_TRUE(watcher.Raw().WaitClosed(Fixture())) << c.what;
    }
    WsClient honest;
    ASSERT_EQ(honest.Open(Fixture(), m_port), 101);
    ASSERT_TRUE(honest.SendFrame(0x1, "small talk"));
    EXPECT_TRUE(honest.NextOfType(Fixture(), "state").has_value()) << "a small message is read and ignored";
}

// A watcher that never reads, while the state is large: it is dropped once
// its queue is full or a frame has been stuck too long, and the memory it
// held is freed; nobody else notices.
TEST_F(WebAbuseTest, AWatcherThatDoesNotReadIsDropped)
{
    Start({"public_map 1"});
    PluginFuncs* funcs = funcs_test::Funcs();
    // A thousand vehicles and two thousand pickups make each state large enough to back up
    // quickly.
    for (int i = 0; i < 1000; ++i)
        funcs->CreateVehicle(130, 1, static_cast<float>(i), 1.0f, 1.0f, 0.0f, 1, 1);
    for (int i = 0; i < 2000; ++i)
        funcs->CreatePickup(400, 1, 1, static_cast<float>(i), 2.0f, 3.0f, 255, 1);
    WsClient stuck;
    ASSERT_EQ(stuck.Open(Fixture(), m_port), 101);
    // A small receive buffer lets the system take in little for the client, so unsent data piles
    // up at the server.
    stuck.Raw().SetReceiveBuffer(4096);
    bool dropped = false;
    // A limit in real time, so that a watcher that is not dropped fails the test instead of
    // hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; !dropped && std::chrono::steady_clock::now() < deadline; ++i) {
        Fixture().Tick(200);
        // Asks for the metrics on every tenth pass only, that is every 2000 ms of server time.
        if (i % 10 == 9) {
            std::string metrics = Metrics();
            dropped = metrics.find("tazu_web_watchers 0") != std::string::npos;
        }
    }
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(Healthy());
    // A new watcher must still receive the large state once the stuck one is gone.
    WsClient reader;
    ASSERT_EQ(reader.Open(Fixture(), m_port), 101);
    EXPECT_TRUE(reader.NextOfType(Fixture(), "state").has_value());
}

}  // namespace
