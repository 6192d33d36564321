// CServer's own steps on a manual clock: the performance report's timing and
// reset, the elapsed time of the first tick, the console-only lines, and a
// failed network start.
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/process.h"
#include "core/server.h"
#include "platform/stop_flag.h"
#include "net/network.h"
#include "platform/clock.h"
#include "plugins/plugin_manager.h"
#include "support/files.h"
#include "support/output_capture.h"

namespace {

// Runs a real CServer through Construct, Tick and RunMainLoop on a clock that moves only when told
// to, so time limits can be tested to the millisecond. Each test works in its own temporary
// directory and writes server.cfg there before Construct reads it. The clock is declared before
// the server so that it outlives it, and an OutputCapture that must see the shutdown line is
// declared outside the server's block. The plugin tests register callbacks that record what they
// hear in g_heard.
const char* const kEmptyStoreLines[] = {"[WEAPONS] No custom weapons to load.",
                                        "[VEHICLEMODELS] No custom vehicle models to load."};

// What a plugin registered straight in the manager heard.
struct Heard {
    int frames = 0;
    std::vector<float> elapsed;
    // Never matches at -1, because the frame count is at least 1 when it is compared.
    int stopAtFrame = -1;
    int reports = 0;
    size_t reportCount = 0;
    std::vector<std::string> names;
    std::vector<uint64_t> values;
};
// Global because the callbacks are plain functions with no context argument. The plugin fixture
// resets it before each test.
Heard g_heard;

void HeardFrame(float elapsedSeconds)
{
    // Counted before the comparison, so stopAtFrame = 3 stops during the third frame.
    ++g_heard.frames;
    g_heard.elapsed.push_back(elapsedSeconds);
    if (g_heard.frames == g_heard.stopAtFrame)
        RequestStop();  // what the plugin function that stops the server does
}

void HeardReport(size_t count, const char** names, const uint64_t* values)
{
    ++g_heard.reports;
    g_heard.reportCount = count;
    // Names and values are copied, so the test can check them after the callback has returned and
    // the server has reset its counters.
    g_heard.names.assign(names, names + count);
    g_heard.values.assign(values, values + count);
}

// Runs a test inside a temporary working directory with its own server.cfg.
class ServerTickTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.Ok());
        // The stop request is shared by the whole process; one left over from another test would
        // end RunMainLoop before its first tick.
        ClearStopRequest();
    }
    void TearDown() override { EXPECT_TRUE(m_dir.Restore()); }
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before Construct runs.
    void WriteConfig(const std::string& text) { std::ofstream("server.cfg") << text; }
    bool Construct(CServer& server, std::vector<const char*> args = {})
    {
        // Puts the program name in the first argument slot, as on a real command line. The vector
        // is a by-value copy, but the strings it points to belong to the caller and must outlive
        // the call.
        args.insert(args.begin(), "tazu-server");
        return server.Construct(int(args.size()), args.data());
    }
    // The counters are unsigned and cannot cancel out, so with the small values used here a sum of
    // 0 means that each one is 0.
    static uint64_t Sum(const CServer& server)
    {
        uint64_t sum = 0;
        for (int i = 0; i < PERF_COUNTER_COUNT; ++i)
            sum += server.GetPerfCounters()[i];
        return sum;
    }

    ScopedWorkDir m_dir{"tazu-tick"};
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
    // The server's destructor clears the global pointer. The output is checked after the block so
    // that the shutdown line has been printed too.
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
    // The filter keeps repeats and order, so a line that is printed twice, missing or out of place
    // fails here.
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
    // The first report period starts at the time of construction, not at 0.
    EXPECT_EQ(5000u, server.GetLastPerfReportTime());
    EXPECT_EQ(0u, Sum(server));

    // Adds 10 to 19 to the ten counters: 10 * 10 + 45 = 145. The two calls with an index outside 0
    // to 9 must leave that sum alone.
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

    // The difference is now 35001 - 5000 = 30001, which is more than 30000, so this tick reports
    // and stores 35001 as the new start.
    clock.Advance(1);
    server.Tick();
    EXPECT_EQ(35001u, server.GetLastPerfReportTime());
    EXPECT_EQ(0u, Sum(server)) << "all ten counters start again from 0";

    // The next report counts from the previous one, not from start-up.
    server.AddPerfCounter(PERF_PLAYERS, 7);
    // 65001 - 35001 is exactly 30000, so the 7 must survive this tick. One more millisecond makes
    // the report due.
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
    // The count starts 256 ms before the wrap, so after 30001 ms it reads 29745. Only an unsigned
    // 32-bit subtraction still gives 30001; comparing the times directly would hold the report
    // back.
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
    // Four seconds pass before the first tick, which must still report 0 so that the first frame
    // does not see start-up time as one huge step. Later ticks measure from the tick before.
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
    // The port in addr is still 0, so the system picks a free one and getsockname reads back
    // which. The socket stays open while the server tries to bind the same address and port.
    ASSERT_EQ(0, bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)));
    socklen_t length = sizeof(addr);
    ASSERT_EQ(0, getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &length));
    const int port = ntohs(addr.sin_port);

    OutputCapture output;
    {
        CManualClock clock;
        CServer server(clock);
        // Needs a name of its own because the argument list keeps only the pointer from c_str().
        const std::string portText = std::to_string(port);
        EXPECT_FALSE(Construct(server, {"-bindip", "127.0.0.1", "-port", portText.c_str()}));
        EXPECT_FALSE(server.IsInitialised());
        EXPECT_EQ(nullptr, server.GetNetwork());
        server.Tick();  // harmless on a server that never started
    }
    close(holder);
    // The store (empty here) is loaded before the endpoint starts.
    const std::vector<std::string> expected = {kEmptyStoreLines[0], kEmptyStoreLines[1],
                                               "Unable to start server on host: 127.0.0.1 port: " +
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
    // Each case has a fresh capture, so only its own lines are compared. In the first case the
    // command line port overrides the port 0 from the file.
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
            kEmptyStoreLines[0],
            kEmptyStoreLines[1],
            "Port " + std::to_string(c.port) + " is not a UDP port number (0 to 65535).",
            "Unable to start server on host:  port: " + std::to_string(c.port) + ". Port in use?",
        };
        EXPECT_EQ(expected, output.LogLines());
    }
}

class ServerTickPluginTest : public ServerTickTest {
protected:
    void SetUp() override
    {
        ServerTickTest::SetUp();
        g_heard = Heard();
        // The plugin manager is shared between tests. Emptying it first makes the plugin
        // registered below get id 0.
        PluginManager().Reset();
        const int id = PluginManager().RegisterPlugin("heard", nullptr);
        ASSERT_EQ(0, id);
        PluginCallbacks* callbacks = PluginManager().GetCallbacks(id);
        callbacks->OnServerFrame = &HeardFrame;
        callbacks->OnPerformanceReport = &HeardReport;
    }
    void TearDown() override
    {
        // Drops the callbacks and the stop request, so that later tests neither call into g_heard
        // nor find a stop already requested.
        PluginManager().Reset();
        ClearStopRequest();
        ServerTickTest::TearDown();
    }
};

TEST_F(ServerTickPluginTest, FrameAndPerformanceReportReachThePlugins)
{
    WriteConfig("port 0\n");
    CManualClock clock;
    CServer server(clock);
    ASSERT_TRUE(Construct(server));
    clock.AdvanceMicroseconds(2000000);
    // Only 2000 ms have passed since construction, so a frame is heard but no report.
    server.Tick();
    ASSERT_EQ(1, g_heard.frames);
    EXPECT_FLOAT_EQ(0.0f, g_heard.elapsed[0]);
    EXPECT_EQ(0, g_heard.reports);

    server.AddPerfCounter(PERF_PLAYERS, 42);
    server.AddPerfCounter(9, 5);  // counted, but not among the eight reported
    // One step serves two checks: the frame is 30.001 s long, and 32001 ms since construction is
    // past the report limit.
    clock.Advance(30001);
    server.Tick();
    EXPECT_FLOAT_EQ(30.001f, g_heard.elapsed[1]);
    ASSERT_EQ(1, g_heard.reports);
    EXPECT_EQ(8u, g_heard.reportCount);
    const std::vector<std::string> names = {"Streaming",          "Vehicle proximity checks", "Processing players",
                                            "Processing vehicles", "Processing pickups",      "Processing objects",
                                            "Packet processing",   "Plugin frame event"};
    EXPECT_EQ(names, g_heard.names);
    EXPECT_EQ((std::vector<uint64_t>{0, 0, 42, 0, 0, 0, 0, 0}), g_heard.values);
    // The counter at index 9 is missing from the report but is reset with the others.
    EXPECT_EQ(0u, Sum(server));
}

TEST_F(ServerTickPluginTest, StopDuringAFrameEndsTheLoopAfterThatTick)
{
    WriteConfig("port 0\n");
    CManualClock clock;
    CServer server(clock);
    ASSERT_TRUE(Construct(server));
    g_heard.stopAtFrame = 3;
    // Returns only because the callback requests a stop in frame 3. The request is not cleared on
    // the way out, so the second run below sees it before its first tick.
    RunMainLoop(server);
    EXPECT_EQ(3, g_heard.frames);
    EXPECT_TRUE(IsStopRequested());

    // A stop that is already requested means no tick at all.
    RunMainLoop(server);
    EXPECT_EQ(3, g_heard.frames);
}

}  // namespace
