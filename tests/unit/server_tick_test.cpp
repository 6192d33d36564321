// CServer's own steps on a manual clock: the performance report's timing and
// reset, the elapsed time of the first tick, the console-only lines, and a
// failed network start.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/server.h"
#include "core/stop_flag.h"
#include "net/network.h"
#include "platform/clock.h"
#include "support/output_capture.h"

namespace {

// Runs a test inside a temporary working directory with its own server.cfg.
class ServerTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/tazu-tick-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        m_strDir = pattern;
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof(cwd)));
        m_strPrevious = cwd;
        ASSERT_EQ(0, chdir(m_strDir.c_str()));
        ClearStopRequest();
    }
    void TearDown() override
    {
        EXPECT_EQ(0, chdir(m_strPrevious.c_str()));
        std::error_code ec;
        std::filesystem::remove_all(m_strDir, ec);
    }
    void WriteConfig(const std::string& text) { std::ofstream("server.cfg") << text; }
    bool Construct(CServer& server, std::vector<const char*> args = {})
    {
        args.insert(args.begin(), "tazu-server");
        return server.Construct(int(args.size()), args.data());
    }
    static uint64_t Sum(const CServer& server)
    {
        uint64_t sum = 0;
        for (int i = 0; i < PERF_COUNTER_COUNT; ++i)
            sum += server.GetPerfCounters()[i];
        return sum;
    }

    std::string m_strDir;
    std::string m_strPrevious;
};

TEST_F(ServerTickTest, StartedAndShutdownLinesAreConsoleOnly)
{
    WriteConfig("port 0\nmaxplayers 12\n");
    OutputCapture output;
    {
        CManualClock clock;
        CServer server(clock);
        ASSERT_TRUE(Construct(server));
        EXPECT_EQ(&server, g_pServer);
        EXPECT_TRUE(server.IsInitialised());
        ASSERT_NE(nullptr, server.GetNetwork());
    }
    EXPECT_EQ(nullptr, g_pServer);
    const std::vector<std::string> console = {
        "** Started Tazu 0.4 Server **\n",
        " Port: 0\n Max players: 12\n\n",
        "** Shutting down server **\n",
    };
    // Other subsystems may print their own start-up lines in between; these
    // three come once each, in this order, and never reach the log.
    std::vector<std::string> seen;
    for (const auto& line : output.Lines())
        if (std::find(console.begin(), console.end(), line) != console.end())
            seen.push_back(line);
    EXPECT_EQ(console, seen);
    for (const auto& line : output.LogLines())
        EXPECT_EQ(console.end(), std::find(console.begin(), console.end(), line)) << line;
}

TEST_F(ServerTickTest, PerformanceReportAfterMoreThan30SecondsThenCountersRestart)
{
    WriteConfig("port 0\n");
    CManualClock clock(5000);
    CServer server(clock);
    ASSERT_TRUE(Construct(server));
    EXPECT_EQ(5000u, server.GetLastPerfReportTime());
    EXPECT_EQ(0u, Sum(server));

    for (int i = 0; i < PERF_COUNTER_COUNT; ++i)
        server.AddPerfCounter(i, 10 + i);
    server.AddPerfCounter(10, 999);  // ignored
    server.AddPerfCounter(-1, 999);  // ignored
    const uint64_t accumulated = Sum(server);
    EXPECT_EQ(145u, accumulated);

    clock.Advance(30000);  // exactly 30 s: not yet (strict comparison)
    server.Tick();
    EXPECT_EQ(5000u, server.GetLastPerfReportTime());
    EXPECT_EQ(accumulated, Sum(server));

    clock.Advance(1);
    server.Tick();
    EXPECT_EQ(35001u, server.GetLastPerfReportTime());
    EXPECT_EQ(0u, Sum(server)) << "all ten counters start again from 0";

    // The next report counts from the previous one, not from start-up.
    server.AddPerfCounter(PERF_PLAYERS, 7);
    clock.Advance(30000);
    server.Tick();
    EXPECT_EQ(7u, server.GetPerfCounters()[PERF_PLAYERS]);
    clock.Advance(1);
    server.Tick();
    EXPECT_EQ(0u, server.GetPerfCounters()[PERF_PLAYERS]);
    EXPECT_EQ(65002u, server.GetLastPerfReportTime());
}

TEST_F(ServerTickTest, PerformanceReportKeepsComingWhenTheTickCountWraps)
{
    WriteConfig("port 0\n");
    CManualClock clock(0xFFFFFF00u);
    CServer server(clock);
    ASSERT_TRUE(Construct(server));
    server.AddPerfCounter(PERF_PACKETS, 3);
    clock.Advance(30001);  // the millisecond count wraps past 0
    server.Tick();
    EXPECT_EQ(0u, Sum(server));
    EXPECT_EQ(uint32_t(0xFFFFFF00u + 30001u), server.GetLastPerfReportTime());
}

TEST_F(ServerTickTest, FirstTickReportsAboutZeroSecondsThenTheRealGap)
{
    WriteConfig("port 0\n");
    CManualClock clock;
    CServer server(clock);
    ASSERT_TRUE(Construct(server));
    clock.AdvanceMicroseconds(4000000);  // time spent between start-up and the loop
    server.Tick();
    EXPECT_FLOAT_EQ(0.0f, server.GetLastElapsedSeconds());
    clock.Advance(250);
    server.Tick();
    EXPECT_FLOAT_EQ(0.25f, server.GetLastElapsedSeconds());
    server.Tick();
    EXPECT_FLOAT_EQ(0.0f, server.GetLastElapsedSeconds());
    EXPECT_EQ(clock.Milliseconds(), server.GetTime());
}

TEST_F(ServerTickTest, TakenPortFailsConstructionWithTheHostInTheLine)
{
    const int holder = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    socklen_t length = sizeof(addr);
    ASSERT_EQ(0, getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &length));
    const int port = ntohs(addr.sin_port);

    OutputCapture output;
    {
        CManualClock clock;
        CServer server(clock);
        const std::string portText = std::to_string(port);
        EXPECT_FALSE(Construct(server, {"-bindip", "127.0.0.1", "-port", portText.c_str()}));
        EXPECT_FALSE(server.IsInitialised());
        EXPECT_EQ(nullptr, server.GetNetwork());
        server.Tick();  // harmless on a server that never started
    }
    close(holder);
    const std::vector<std::string> expected = {"Unable to start server on host: 127.0.0.1 port: " +
                                               std::to_string(port) + ". Port in use?"};
    EXPECT_EQ(expected, output.Lines()) << "no started or shutdown line";
    EXPECT_EQ(expected, output.LogLines());
}

TEST_F(ServerTickTest, PortOutsideSixteenBitsIsRefusedInsteadOfWrapped)
{
    struct PortCase {
        const char* config;
        std::vector<const char*> args;
        int port;
    };
    const PortCase cases[] = {
        {"port 0\n", {"-port", "73728"}, 73728},  // would wrap to 8192
        {"port -1\n", {}, -1},                    // would wrap to 65535
    };
    for (const auto& c : cases) {
        WriteConfig(c.config);
        OutputCapture output;
        {
            CManualClock clock;
            CServer server(clock);
            EXPECT_FALSE(Construct(server, c.args)) << c.port;
            EXPECT_EQ(nullptr, server.GetNetwork());
        }
        const std::vector<std::string> expected = {
            "Port " + std::to_string(c.port) + " is not a UDP port number (0 to 65535).",
            "Unable to start server on host:  port: " + std::to_string(c.port) + ". Port in use?",
        };
        EXPECT_EQ(expected, output.LogLines());
    }
}

}  // namespace
