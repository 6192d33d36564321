// The tazu-query tool against a scripted UDP responder on loopback: what it
// prints, and that its exit code tells answered, no answer and usage errors
// apart.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "core/config.h"
#include "net/query.h"
#include "platform/clock.h"
#include "query_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
// For each request: the datagrams to send back, in order.
using Script = std::function<std::vector<Bytes>(const Bytes& request)>;

// Answers on 127.0.0.1 from its own thread until destroyed (or for at most
// 30 seconds of real time, however busy the machine).
class CResponder {
public:
    explicit CResponder(Script script) : m_script(std::move(script))
    {
        m_thread = std::thread([this] { Run(); });
    }
    ~CResponder()
    {
        m_bStop = true;
        m_thread.join();
    }
    uint16_t Port() const { return m_socket.LocalPort(); }
    int Requests() const { return m_nRequests; }

private:
    void Run()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!m_bStop && std::chrono::steady_clock::now() < deadline) {
            pollfd p{m_socket.Fd(), POLLIN, 0};
            if (poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            uint8_t buffer[2048];
            const ssize_t n =
                recvfrom(m_socket.Fd(), buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                continue;
            ++m_nRequests;
            for (const Bytes& reply : m_script(Bytes(buffer, buffer + n)))
                sendto(m_socket.Fd(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    QuerySocket m_socket;
    Script m_script;
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_nRequests{0};
    std::thread m_thread;
};

// The server's own handler behind the responder.
class CHandlerScript {
public:
    explicit CHandlerScript(std::shared_ptr<const QuerySnapshot> snapshot) : m_handler(SystemClock(), QueryRateSettings())
    {
        m_handler.Publish(std::move(snapshot));
    }
    std::vector<Bytes> operator()(const Bytes& request)
    {
        struct Collect final : IRawReply {
            void Send(const uint8_t* data, int length) override { out.emplace_back(data, data + length); }
            std::vector<Bytes> out;
        } reply;
        m_handler.OnRawDatagram(RawDatagram{request.data(), static_cast<int>(request.size()), 0x0100007F, 1}, reply);
        return reply.out;
    }

private:
    CQueryHandler m_handler;
};

std::shared_ptr<const QuerySnapshot> Snapshot()
{
    ServerConfig config;
    strcpy(config.szServerName, "Quote \" and \\ and \x1b[31m");
    strcpy(config.szPassword, "x");
    config.nMaxPlayers = 32;
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(config);
    snapshot->AddPlayer(4, "Alice");
    snapshot->AddPlayer(9, "Bob");
    return snapshot;
}

std::string Port(const CResponder& responder) { return std::to_string(responder.Port()); }

}  // namespace

TEST(QueryTool, PrintsInfoAsTextAndJson)
{
    auto handler = std::make_shared<CHandlerScript>(Snapshot());
    CResponder responder([handler](const Bytes& r) { return (*handler)(r); });

    const ToolResult text = RunQueryTool(TAZU_QUERY_TOOL, {"127.0.0.1", Port(responder), "info"});
    EXPECT_EQ(text.nExitCode, 0) << text.err;
    // Control characters from the server never reach the terminal.
    EXPECT_NE(text.out.find("name:      Quote \" and \\ and ?[31m\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("gamemode:  Default\n"), std::string::npos);
    EXPECT_NE(text.out.find("map:       Corvana\n"), std::string::npos);
    EXPECT_NE(text.out.find("players:   2 / 32\n"), std::string::npos);
    EXPECT_NE(text.out.find("password:  yes\n"), std::string::npos);
    EXPECT_NE(text.out.find("version:   04rel004\n"), std::string::npos);

    const ToolResult json = RunQueryTool(TAZU_QUERY_TOOL, {"--json", "localhost", Port(responder), "info"});
    EXPECT_EQ(json.nExitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"name\":\"Quote \\\" and \\\\ and \\u001b[31m\",\"gamemode\":\"Default\",\"map\":"
                             "\"Corvana\",\"players\":2,\"maxplayers\":32,\"password\":true,\"version\":\"04rel004\","
                             "\"ping_ms\":",
                             0),
              0u)
        << json.out;
}

TEST(QueryTool, PrintsPlayersAndPing)
{
    auto handler = std::make_shared<CHandlerScript>(Snapshot());
    CResponder responder([handler](const Bytes& r) { return (*handler)(r); });

    const ToolResult players = RunQueryTool(TAZU_QUERY_TOOL, {"127.0.0.1", Port(responder), "players"});
    EXPECT_EQ(players.nExitCode, 0) << players.err;
    EXPECT_EQ(players.out, "players: 2\n  Alice\n  Bob\n");

    const ToolResult json = RunQueryTool(TAZU_QUERY_TOOL, {"127.0.0.1", Port(responder), "players", "--json"});
    EXPECT_EQ(json.nExitCode, 0) << json.err;
    EXPECT_EQ(json.out.rfind("{\"count\":2,\"players\":[\"Alice\",\"Bob\"],\"ping_ms\":", 0), 0u) << json.out;

    const ToolResult ping = RunQueryTool(TAZU_QUERY_TOOL, {"127.0.0.1", Port(responder), "ping"});
    EXPECT_EQ(ping.nExitCode, 0) << ping.err;
    EXPECT_EQ(ping.out.rfind("ping: ", 0), 0u) << ping.out;

    // HOST:PORT as one argument works like HOST PORT.
    const ToolResult joined = RunQueryTool(TAZU_QUERY_TOOL, {"127.0.0.1:" + Port(responder), "players"});
    EXPECT_EQ(joined.nExitCode, 0) << joined.err;
    EXPECT_EQ(joined.out, "players: 2\n  Alice\n  Bob\n");
}

TEST(QueryTool, IgnoresStrayDatagramsUntilTheRealAnswer)
{
    auto handler = std::make_shared<CHandlerScript>(Snapshot());
    CResponder responder([handler](const Bytes& request) {
        Bytes real = (*handler)(request).at(0);
        Bytes otherCookie = real;
        otherCookie[5] ^= 0xFF;
        Bytes cut(real.begin(), real.end() - 1);
        Bytes otherMagic = real;
        otherMagic[3] = '5';
        return std::vector<Bytes>{otherCookie, cut, otherMagic, Bytes{1, 2, 3}, real};
    });
    const ToolResult result = RunQueryTool(TAZU_QUERY_TOOL, {"--json", "127.0.0.1", Port(responder), "players"});
    EXPECT_EQ(result.nExitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind("{\"count\":2,", 0), 0u) << result.out;
}

TEST(QueryTool, NoAnswerIsExitCodeOne)
{
    // A closed port (refused at once) and a responder that stays silent (the
    // tool's own timeout ends the wait).
    const ToolResult closed =
        RunQueryTool(TAZU_QUERY_TOOL, {"--timeout", "2000", "127.0.0.1", std::to_string(UnusedUdpPort()), "info"});
    EXPECT_EQ(closed.nExitCode, 1);
    EXPECT_TRUE(closed.out.empty());

    CResponder silent([](const Bytes&) { return std::vector<Bytes>(); });
    const ToolResult timeout = RunQueryTool(TAZU_QUERY_TOOL, {"--timeout=150", "127.0.0.1", Port(silent), "ping"});
    EXPECT_EQ(timeout.nExitCode, 1);
    EXPECT_NE(timeout.err.find("no answer"), std::string::npos) << timeout.err;
    EXPECT_EQ(silent.Requests(), 1);

    // A name that does not resolve cannot answer either: no usage error. (The
    // .invalid domain never resolves.)
    const ToolResult unknown = RunQueryTool(TAZU_QUERY_TOOL, {"no-such-host.invalid", "8192", "ping"});
    EXPECT_EQ(unknown.nExitCode, 1) << unknown.err;
    EXPECT_NE(unknown.err.find("cannot resolve no-such-host.invalid"), std::string::npos) << unknown.err;
}

TEST(QueryTool, UsageErrorsAreExitCodeTwo)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"127.0.0.1", "8192"},
        {"127.0.0.1", "8192", "status"},
        {"127.0.0.1", "0", "info"},
        {"127.0.0.1", "65536", "info"},
        {"127.0.0.1", "81x", "info"},
        {"--timeout", "0", "127.0.0.1", "8192", "info"},
        {"--timeout", "soon", "127.0.0.1", "8192", "info"},
        {"127.0.0.1", "8192", "info", "--timeout"},
        {"--verbose", "127.0.0.1", "8192", "info"},
        {"127.0.0.1", "8192", "info", "extra"},
        {"127.0.0.1:", "info"},
        {":8192", "info"},
        {"127.0.0.1:8192x", "info"},
        {"127.0.0.1:8192", "8192", "info"},
    };
    for (const auto& arguments : cases) {
        std::string joined;
        for (const auto& a : arguments)
            joined += a + " ";
        SCOPED_TRACE(joined);
        const ToolResult result = RunQueryTool(TAZU_QUERY_TOOL, arguments);
        EXPECT_EQ(result.nExitCode, 2);
        EXPECT_FALSE(result.err.empty());
    }
}
