// The real server program run the way a service runs it: console commands
// through its standard input and its console pipe with a real client, the
// log reopened after a move, the stall watchdog with a plugin stuck in a
// callback, the service manager's notifications and required plugins.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include "platform/service_notify.h"
#include "platform/sleep.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_messages.h"
#include "support/server_process.h"
#include "support/test_client.h"

namespace {

constexpr int kWaitMs = ServerProcess::WAIT_MS;

std::string StartedLine()
{
    return "** Started Tazu 0.4 Server **\n";
}

// server.cfg with the port, the test plugins named (copied into plugins/)
// and further lines.
void Configure(const ServerProcess& server, uint16_t port, const std::vector<std::string>& plugins,
               const std::vector<std::string>& lines)
{
    std::string cfg = "port " + std::to_string(port) + "\n";
    if (!plugins.empty()) {
        std::filesystem::create_directory(server.Dir() + "/plugins");
        cfg += "plugins";
        for (const auto& name : plugins) {
            const std::string library = std::string(TAZU_TEST_PLUGIN_DIR) + "/" + name + ".so";
            if (std::filesystem::exists(library))
                std::filesystem::copy_file(library, server.Dir() + "/plugins/" + name + ".so");
            cfg += " " + name;
        }
        cfg += "\n";
    }
    for (const auto& line : lines)
        cfg += line + "\n";
    server.Write("server.cfg", cfg);
}

// Writes one line into the console pipe the way "echo LINE > PIPE" does.
bool WriteFifo(const std::string& path, const std::string& line)
{
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const std::string text = line + "\n";
    const bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

// Whether a query ping to the port is answered within waitMs.
bool PingAnswered(uint16_t port, int waitMs)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    const uint8_t ping[15] = {'T', 'A', 'Z', 'U', 1, 2, 3, 4, 5, 6, 'p', 9, 8, 7, 6};
    bool answered = false;
    if (sendto(fd, ping, sizeof ping, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof ping) {
        pollfd entry{fd, POLLIN, 0};
        uint8_t reply[64];
        if (poll(&entry, 1, waitMs) > 0 && recv(fd, reply, sizeof reply, 0) == sizeof ping)
            answered = std::memcmp(reply, "TZ04", 4) == 0;
    }
    close(fd);
    return answered;
}

// Stands in for the service manager: the socket NOTIFY_SOCKET names.
class NotifySocket {
public:
    explicit NotifySocket(const std::string& path) : m_path(path)
    {
        m_fd = socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~NotifySocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    bool Ok() const { return m_fd >= 0; }
    // Reads messages until one holds `text` (true) or the time is up;
    // everything read is kept in Seen().
    bool WaitFor(const std::string& text, int timeoutMs = kWaitMs)
    {
        for (const Deadline deadline(timeoutMs); !deadline.Passed();) {
            pollfd entry{m_fd, POLLIN, 0};
            while (poll(&entry, 1, 0) > 0) {
                char buffer[512];
                const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                m_seen.emplace_back(buffer, static_cast<size_t>(n));
                if (m_seen.back().find(text) != std::string::npos)
                    return true;
            }
            SleepMilliseconds(20);
        }
        return false;
    }
    std::string Seen() const
    {
        std::string all;
        for (const auto& message : m_seen)
            all += "[" + message + "]";
        return all;
    }
    int Count(const std::string& text) const
    {
        int count = 0;
        for (const auto& message : m_seen)
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

private:
    std::string m_path;
    int m_fd = -1;
    std::vector<std::string> m_seen;
};

// Starts the server with a console pipe at fifo and a pipe on its
// standard input.
bool StartWithConsolePipes(ServerProcess& server, uint16_t port, const std::string& fifo)
{
    Configure(server, port, {}, {"console_fifo " + fifo});
    ProcessOptions options;
    options.stdinPipe = true;
    return server.Start({}, true, options);
}

// The console read from a pipe on standard input and from the console
// pipe of console_fifo, both driving one real client.
TEST(ServiceProcess, ConsoleThroughStandardInputAndTheFifoWithARealClient)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    const std::string fifo = server.Dir() + "/tazu.console";
    ASSERT_TRUE(StartWithConsolePipes(server, port, fifo));
    ASSERT_TRUE(server.WaitForStdout("Console: reading commands from " + fifo)) << server.Stdout();
    ASSERT_TRUE(server.WaitForStdout(StartedLine()));

    TestClient walker;
    const int slot = JoinRealServer(walker, port, "Walker");
    ASSERT_GE(slot, 0);
    const std::string id = std::to_string(slot);

    // players, from standard input.
    ASSERT_TRUE(server.WriteStdin("players\n"));
    ASSERT_TRUE(server.WaitForStdout("1 player:")) << server.Stdout();
    ASSERT_TRUE(server.WaitForStdout(" Walker ")) << server.Stdout();

    // say and set, through the pipe: the client hears both.
    ASSERT_TRUE(WriteFifo(fifo, "say Welcome, Walker"));
    bool said = false;
    for (int i = 0; i < 5 && !said; ++i) {
        const auto message = walker.WaitFor(MSG_CLIENT_MESSAGE, kWaitMs);
        ClientMessageMsg text;
        said = message && Decode(message->payload, text) && text.text == "Welcome, Walker";
    }
    EXPECT_TRUE(said);
    ASSERT_TRUE(WriteFifo(fifo, "set servername Evening Run"));
    ServerNameMsg name;
    const auto renamed = walker.WaitFor(MSG_SERVER_NAME, kWaitMs);
    ASSERT_TRUE(renamed && Decode(renamed->payload, name));
    EXPECT_EQ(name.name, "Evening Run");

    // ban from standard input, unban through the pipe, kick through the
    // pipe after the client came back.
    ASSERT_TRUE(server.WriteStdin("ban " + id + "\n"));
    EXPECT_TRUE(walker.WaitFor(MSG_KICKED, kWaitMs).has_value());
    ASSERT_TRUE(server.WaitForStdout("Console: banned player 'Walker' (ID " + id + ") at 127.0.0.1"));
    EXPECT_EQ(ReadFile(server.Dir() + "/tazu-svr.banlist"), "127.0.0.1\n");
    TestClient refused;
    EXPECT_EQ(refused.Connect(port), ConnectResult::Banned);
    ASSERT_TRUE(WriteFifo(fifo, "unban 127.0.0.1"));
    ASSERT_TRUE(server.WaitForStdout("Console: unbanned address 127.0.0.1"));

    TestClient runner;
    const int second = JoinRealServer(runner, port, "Runner");
    ASSERT_GE(second, 0);
    ASSERT_TRUE(WriteFifo(fifo, "kick " + std::to_string(second) + " idle"));
    EXPECT_TRUE(runner.WaitFor(MSG_KICKED, kWaitMs).has_value());
    ASSERT_TRUE(server.WaitForStdout("Console: kicked player 'Runner' (ID " + std::to_string(second) + "): idle"));

    // stop, through the pipe: an orderly end, and the pipe it made is gone.
    ASSERT_TRUE(WriteFifo(fifo, "stop"));
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
    EXPECT_NE(std::string::npos, server.Log().find("Console: stopping the server\n")) << server.Log();
    EXPECT_NE(std::string::npos, server.Log().find("Console: kicked player 'Runner'")) << server.Log();
    EXPECT_FALSE(std::filesystem::exists(fifo));
}

// The end of standard input (a service's is empty, a pipe may close) is no
// stop: the server runs on and the console pipe still works.
TEST(ServiceProcess, EndOfStandardInputLeavesTheServerRunning)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    const std::string fifo = server.Dir() + "/tazu.console";
    ASSERT_TRUE(StartWithConsolePipes(server, port, fifo));
    ASSERT_TRUE(server.WaitForStdout(StartedLine()));
    ASSERT_TRUE(server.WriteStdin("status"));
    server.CloseStdin();
    ASSERT_TRUE(server.WaitForStdout("Server 'Tazu Server': 0/50 players, up ")) << server.Stdout();
    EXPECT_TRUE(PingAnswered(port, kWaitMs));
    ASSERT_TRUE(WriteFifo(fifo, "stop"));
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

// Log rotation: after a move the server writes to the moved file until
// SIGUSR1, then to a new file of the old name. SIGHUP still stops it.
TEST(ServiceProcess, SigusrOneAfterAMoveWritesANewLogFile)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    Configure(server, port, {}, {"logtimestamps 1"});
    ProcessOptions options;
    options.stdinPipe = true;
    ASSERT_TRUE(server.Start({}, true, options));
    ASSERT_TRUE(server.WaitForStdout(StartedLine()));
    const std::string log = server.Dir() + "/server_log.txt";
    const std::string moved = log + ".1";
    std::filesystem::rename(log, moved);
    ASSERT_TRUE(server.WriteStdin("banip 10.1.2.3\n"));
    ASSERT_TRUE(server.WaitForStdout("Console: banned address 10.1.2.3"));

    server.Signal(SIGUSR1);
    ASSERT_TRUE(server.WaitForStdout("Log file reopened.")) << server.Stdout();
    ASSERT_TRUE(server.WriteStdin("unban 10.1.2.3\n"));
    ASSERT_TRUE(server.WaitForStdout("Console: unbanned address 10.1.2.3"));
    server.Signal(SIGHUP);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();

    const std::string before = ReadFile(moved);
    const std::string after = ReadFile(log);
    EXPECT_NE(std::string::npos, before.find(" Console: banned address 10.1.2.3\n")) << before;
    EXPECT_EQ(std::string::npos, before.find("unbanned")) << before;
    EXPECT_NE(std::string::npos, after.find(" Log file reopened.\n")) << after;
    EXPECT_NE(std::string::npos, after.find(" Console: unbanned address 10.1.2.3\n")) << after;
    EXPECT_EQ(std::string::npos, after.find(" Console: banned address")) << after;
    // The banner came before the configuration was read: no time on it.
    EXPECT_EQ(0u, before.find("\n Corvana Multiplayer Server\n")) << before;
    EXPECT_EQ(after.find("20"), 0u) << after;
}

// A plugin stuck in a callback: the log names it within the stall time, the
// query falls silent, the service manager is told, and all of it ends when
// the callback returns.
TEST(ServiceProcess, WatchdogNamesAStuckPluginAndSilencesTheQuery)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    Configure(server, port, {"console_stall"}, {"stall_seconds 1"});
    const std::string notifyPath = server.Dir() + "/notify.sock";
    NotifySocket manager(notifyPath);
    ASSERT_TRUE(manager.Ok());
    ProcessOptions options;
    options.stdinPipe = true;
    options.environment = {{"NOTIFY_SOCKET", notifyPath}};
    ASSERT_TRUE(server.Start({}, true, options));
    ASSERT_TRUE(server.WaitForStdout(StartedLine()));
    ASSERT_TRUE(PingAnswered(port, kWaitMs));

    // Long enough to see the line and then miss an answer for a while, even
    // on a machine whose cores are all busy.
    ASSERT_TRUE(server.WriteStdin("stall 8000\n"));
    const std::string stalled = "main loop stalled for 1 s in plugin 'console_stall', callback OnPluginBroadcast";
    ASSERT_TRUE(server.WaitForStdout(stalled)) << server.Stdout();
    const size_t mark = server.Stdout().size();
    const bool answeredWhileStalled = PingAnswered(port, 1500);
    const bool stillStalled = server.Stdout().find("main loop recovered", mark) == std::string::npos;
    if (stillStalled) {
        EXPECT_FALSE(answeredWhileStalled);
    }
    if (ServiceNotifyBuiltIn()) {
        EXPECT_TRUE(manager.WaitFor("STATUS=" + stalled)) << manager.Seen();
    }

    ASSERT_TRUE(server.WaitForStdoutAfter(mark, "main loop recovered after a stall of ", 30000)) << server.Stdout();
    EXPECT_NE(std::string::npos, server.Stdout().find("console_stall: awake after 8000 ms"));
    EXPECT_TRUE(PingAnswered(port, kWaitMs));
    // Stalls of 11 s and more would have been reported again.
    EXPECT_NE(std::string::npos, server.Log().find(stalled + "\n")) << server.Log();

    server.Signal(SIGTERM);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

// What the service manager hears over NOTIFY_SOCKET: ready once listening,
// the player count, keep-alives at its watchdog interval, and stopping.
TEST(ServiceProcess, ServiceManagerHearsReadyStatusKeepAlivesAndStopping)
{
    if (!ServiceNotifyBuiltIn())
        GTEST_SKIP() << "this build has no systemd notification";
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    Configure(server, port, {}, {});
    const std::string notifyPath = server.Dir() + "/notify.sock";
    NotifySocket manager(notifyPath);
    ASSERT_TRUE(manager.Ok());
    ProcessOptions options;
    options.environment = {{"NOTIFY_SOCKET", notifyPath}, {"WATCHDOG_USEC", "400000"}};
    ASSERT_TRUE(server.Start({}, true, options));

    ASSERT_TRUE(manager.WaitFor("READY=1")) << manager.Seen();
    EXPECT_TRUE(PingAnswered(port, kWaitMs)) << "ready means listening";
    EXPECT_NE(std::string::npos, manager.Seen().find("[STATUS=0/50 players]")) << manager.Seen();
    ASSERT_TRUE(manager.WaitFor("WATCHDOG=1")) << manager.Seen();
    ASSERT_TRUE(manager.WaitFor("WATCHDOG=1")) << manager.Seen();

    TestClient player;
    ASSERT_GE(JoinRealServer(player, port, "Counted"), 0);
    EXPECT_TRUE(manager.WaitFor("STATUS=1/50 players")) << manager.Seen();
    player.Disconnect();
    EXPECT_TRUE(manager.WaitFor("STATUS=0/50 players")) << manager.Seen();

    server.Signal(SIGTERM);
    EXPECT_TRUE(manager.WaitFor("STOPPING=1")) << manager.Seen();
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
    EXPECT_EQ(manager.Count("READY=1"), 1);
}

// plugins_required 1: a plugin that does not load ends the start-up with
// exit code 1 and its reason, before the port is opened; without the key
// the server runs on without it.
TEST(ServiceProcess, RequiredPluginsThatFailEndTheStartUp)
{
    const struct {
        const char* what;
        std::vector<std::string> plugins;
        bool required;
        int exitCode;  // -1: still running
        const char* line;
    } cases[] = {
        {"missing, required", {"console_stall", "no_such_plugin"}, true, 1, "Failed to load plugin: no_such_plugin"},
        {"refuses the load, required", {"refuse_load"}, true, 1, "Failed to load plugin: refuse_load"},
        {"missing, not required", {"no_such_plugin"}, false, -1, "Failed to load plugin: no_such_plugin"},
        {"all load, required", {"console_stall"}, true, -1, "Loaded plugin: console_stall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint16_t port = FreePorts(1)[0];
        ServerProcess server;
        Configure(server, port, c.plugins, {std::string("plugins_required ") + (c.required ? "1" : "0")});
        ASSERT_TRUE(server.Start({}));
        if (c.exitCode >= 0) {
            EXPECT_EQ(c.exitCode, server.WaitForExit()) << server.Stdout();
            EXPECT_NE(std::string::npos, server.Log().find(c.line)) << server.Log();
            EXPECT_NE(std::string::npos,
                      server.Log().find("1 plugin failed to load and plugins_required is set, quitting.\n"))
                << server.Log();
            EXPECT_EQ(std::string::npos, server.Stdout().find("Started")) << server.Stdout();
        } else {
            ASSERT_TRUE(server.WaitForStdout(StartedLine())) << server.Stdout();
            EXPECT_NE(std::string::npos, server.Log().find(c.line)) << server.Log();
            server.Signal(SIGTERM);
            EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
        }
    }
}

}  // namespace
