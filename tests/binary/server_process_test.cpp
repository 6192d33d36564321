// The real server program, run in a working directory of its own: start-up
// lines, the log, the stop signals, a taken port, the root refusal and the
// build's own configuration file. Every wait is bounded and the child is
// always killed at the end.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "content/file_digest.h"
#include "platform/sleep.h"
#include "shared/message_ids.h"
#include "support/files.h"
#include "support/server_process.h"
#include "support/player_state_messages.h"
#include "support/server_messages.h"
#include "support/spawn_client.h"
#include "support/store_downloader.h"
#include "support/sync_messages.h"
#include "support/test_client.h"
#include "support/world_messages.h"

namespace {

#if defined(__i386__)
// The configuration file name depends on the target, so the test that writes this file has to pick
// it by the same condition as the server build it runs.
const char* const kBuildFile = "server32.cfg";
#else
const char* const kBuildFile = "server64.cfg";
#endif

constexpr int kWaitMs = 15000;  // generous: sanitizer builds on two cores

// Doubles as the ready signal: tests wait for this text before they connect or send a stop signal.
// Both numbers are part of the match, so a server that came up on another port or player limit
// fails the wait.
std::string StartedLines(int port, int maxPlayers)
{
    // Exactly as formatted: no blank line after the first line or the port.
    return "** Started Tazu 0.4 Server **\n Port: " + std::to_string(port) +
           "\n Max players: " + std::to_string(maxPlayers) + "\n\n";
}

// Compared at offset 0 of the output, so it must include the leading line break and the closing
// blank line exactly.
const char* const kBanner = "\n Corvana Multiplayer Server\n -------------------------------\n v0.4\n\n";

// A plain RakNet client: true once the server accepted the connection.
bool ClientIsAccepted(uint16_t port)
{
    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    // Port 0 lets the system choose a free local port, so the client cannot collide with the
    // server under test.
    RakNet::SocketDescriptor socket(0, nullptr);
    bool accepted = false;
    if (peer->Startup(1, &socket, 1) == RakNet::RAKNET_STARTED &&
        peer->Connect("127.0.0.1", port, "", 1) == RakNet::CONNECTION_ATTEMPT_STARTED) {
        for (const Deadline deadline; !deadline.Passed() && !accepted;) {
            // Empties the queue on each round before sleeping. Connection results and other
            // notices arrive in the same queue, so packets of other kinds are passed over.
            for (RakNet::Packet* p = peer->Receive(); p; p = peer->Receive()) {
                // The length is checked first because the identifier is read from byte 0.
                if (p->length > 0 && p->data[0] == ID_CONNECTION_REQUEST_ACCEPTED)
                    accepted = true;
                // A packet belongs to the peer that returned it and must be handed back to that
                // peer, even when it is of no interest.
                peer->DeallocatePacket(p);
            }
            if (!accepted)
                SleepMilliseconds(5);
        }
    }
    // Reached on success, on timeout and when Startup or Connect fails, as nothing above returns
    // early. The peer gets up to 100 ms to tell the server that it is leaving.
    peer->Shutdown(100);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    return accepted;
}

struct StopSignal {
    // The number is what gets sent to the process; the name is used in test names and failure
    // messages.
    int number;
    const char* name;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StopSignal. Without it a failure would show the parameter as raw bytes.
void PrintTo(const StopSignal& s, std::ostream* os)
{
    *os << s.name;
}

class ServerStopsOn : public ::testing::TestWithParam<StopSignal> {};

// Runs once for each signal in the suite below. The signal is sent only after the started lines
// are out, so it meets a running server and not one still starting.
TEST_P(ServerStopsOn, StartsOnDefaultsAndShutsDownInOrder)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    // Only the port is set, so the 50 players expected below are the server's default.
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();

    // The banner goes to both; the started lines only to the console.
    EXPECT_EQ(0u, server.Stdout().find(kBanner)) << server.Stdout();
    // Position 0 means that the log begins with the banner, not merely that it contains it.
    EXPECT_EQ(0u, server.Log().find(kBanner)) << server.Log();
    EXPECT_EQ(std::string::npos, server.Log().find("Started")) << server.Log();

    server.Signal(GetParam().number);
    // The default action of these signals would kill the process, so an exit code of 0 shows that
    // the server caught the signal and ended by itself.
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
    EXPECT_NE(std::string::npos, server.Stdout().find("** Shutting down server **\n")) << server.Stdout();
    // Together with the check above, this pins a single line break after the message.
    EXPECT_EQ(std::string::npos, server.Stdout().find("** Shutting down server **\n\n")) << server.Stdout();
    EXPECT_EQ(std::string::npos, server.Log().find("Shutting down")) << server.Log();
}

// The lambda makes each test name end in the signal's name, such as SIGINT in place of an index.
// GoogleTest wants letters and digits here, and the names must differ from each other.
INSTANTIATE_TEST_SUITE_P(Signals, ServerStopsOn,
                         ::testing::Values(StopSignal{SIGINT, "SIGINT"}, StopSignal{SIGTERM, "SIGTERM"},
                                           StopSignal{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<StopSignal>& info) { return std::string(info.param.name); });

TEST(ServerProcess, TakenPortEndsStartUpWithExitCode1)
{
    // Keeps the port occupied until the test returns, so it must be declared in this scope and
    // outlive the server's attempt to bind.
    UdpSocket holder;
    // A port of 0 would mean that the holder never got one, and the rest of the test would prove
    // nothing.
    ASSERT_NE(0, holder.Port());
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(holder.Port()) + "\n");
    ASSERT_TRUE(server.Start({}));
    EXPECT_EQ(1, server.WaitForExit()) << server.Stdout();

    // Empty host text when no bind host is set; console and log alike.
    const std::string line = "Unable to start server on host:  port: " + std::to_string(holder.Port()) +
                             ". Port in use?\n";
    EXPECT_NE(std::string::npos, server.Stdout().find(line)) << server.Stdout();
    EXPECT_NE(std::string::npos, server.Log().find(line)) << server.Log();
    // Start-up ended before the server was running, so neither the started lines nor the shutdown
    // line may appear.
    EXPECT_EQ(std::string::npos, server.Stdout().find("Started")) << server.Stdout();
    EXPECT_EQ(std::string::npos, server.Stdout().find("Shutting down")) << server.Stdout();
    // Our line follows the banner and the (empty) store's lines: nothing of
    // the network library's own chatter ("Unknown bind__() error -1").
    EXPECT_EQ(std::string(kBanner) + "[WEAPONS] No custom weapons to load.\n" +
                  "[VEHICLEMODELS] No custom vehicle models to load.\n" + line,
              server.Stdout());
}

// --help, -h and --version answer and exit 0 before the log or a port is
// opened, whatever else is on the line.
TEST(ServerProcess, HelpAndVersionAnswerWithoutOpeningTheLogOrAPort)
{
    // Each case pairs arguments with a piece of the expected answer. The second puts -h behind
    // another option, and looks for a different entry of the help text than the first.
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--help"}, "  -port N "},
        {{"-port", "1", "-h"}, "  handshakes_per_address N "},
        {{"--version"}, "Tazu 0.4 Server (plugin interface 2.0)\n"},
    };
    for (const auto& c : cases) {
        UdpSocket holder;  // a taken port would fail a server that tried
        ServerProcess server;
        std::vector<std::string> args = c.args;
        // Appended after the case's own arguments, so the option under test also has to win over
        // what follows it. In the second case this makes a second -port.
        args.push_back("-port");
        args.push_back(std::to_string(holder.Port()));
        ASSERT_TRUE(server.Start(args));
        EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
        EXPECT_NE(std::string::npos, server.Stdout().find(c.expected)) << server.Stdout();
        EXPECT_EQ(std::string::npos, server.Stdout().find("Corvana Multiplayer Server")) << server.Stdout();
        // The missing file shows that the program answered before it opened its log, and the
        // missing banner above shows that normal start-up never began.
        EXPECT_FALSE(std::filesystem::exists(server.Dir() + "/server_log.txt"));
    }
}

TEST(ServerProcess, RefusesToRunAsRootWithoutTheOption)
{
    // The refusal depends on the effective user, so under an ordinary account the server would
    // simply start and the wait for its exit would fail.
    if (geteuid() != 0)
        GTEST_SKIP() << "only meaningful when the test runs as root";
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    // The one start in these tests that asks for the root permission to be withheld.
    ASSERT_TRUE(server.Start({}, /*allowRoot=*/false));
    EXPECT_EQ(1, server.WaitForExit()) << server.Stdout();
    const std::string line = "Refusing to run as root; pass -allow-server-runas-root to allow it.\n";
    EXPECT_NE(std::string::npos, server.Stdout().find(line)) << server.Stdout();
    // The refusal is expected in the log as well, so the log has to be open before the user check
    // is made.
    EXPECT_NE(std::string::npos, server.Log().find(line)) << server.Log();
    EXPECT_EQ(std::string::npos, server.Stdout().find("Started")) << server.Stdout();
}

TEST(ServerProcess, BuildFileWinsOverServerCfgAndAClientIsAccepted)
{
    const std::vector<uint16_t> ports = FreePorts(2);
    ServerProcess server;
    // Both files set the port and the player limit, with different values, so the started lines
    // tell which file was used. Only 20 players on the second port passes.
    server.Write("server.cfg", "port " + std::to_string(ports[0]) + "\nmaxplayers 80\nmapname Kept\n");
    // The line ends are CR LF here and plain LF above, so this also checks that a trailing
    // carriage return does not spoil a number.
    server.Write(kBuildFile, "port " + std::to_string(ports[1]) + "\r\nmaxplayers 20\r\n");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(ports[1], 20))) << server.Stdout();
    // The started lines are only text; a real connection shows that the port they name is being
    // listened on.
    EXPECT_TRUE(ClientIsAccepted(ports[1]));

    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

TEST(ServerProcess, CommandLinePortBeatsTheFilesAndWarningsAreLogged)
{
    const std::vector<uint16_t> ports = FreePorts(2);
    ServerProcess server;
    // The servername line has no value, which must bring a warning and still let the server start.
    server.Write("server.cfg", "port " + std::to_string(ports[0]) + "\nservername\n");
    // The command line sets the player limit too, though no file does, so 7 in the started lines
    // can come only from here.
    ASSERT_TRUE(server.Start({"-port", std::to_string(ports[1]), "-maxplayers", "7"}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(ports[1], 7))) << server.Stdout();
    const char* warning = "Warning: parameters for 'servername' in config were not as expected\n";
    EXPECT_NE(std::string::npos, server.Log().find(warning)) << server.Log();
    server.Signal(SIGTERM);
    EXPECT_EQ(0, server.WaitForExit());
}

TEST(ServerProcess, UnopenableLogFileLeavesConsoleOutputOnly)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    // Opening a directory for writing fails even for root, which taking away file permissions
    // would not achieve.
    std::filesystem::create_directory(server.Dir() + "/server_log.txt");  // cannot be opened as a file
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();
    // The message has to be the very first output, ahead of the banner, because the log is opened
    // before anything is printed.
    EXPECT_EQ(0u, server.Stdout().find("Failed to open server_log.txt in append mode.\n")) << server.Stdout();
    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit());
}

// Copies test plugins into the server's plugins/ folder and names them in
// server.cfg, in this load order.
void InstallPlugins(const ServerProcess& server, uint16_t port, const std::vector<std::string>& names)
{
    // Call this before Start, and only once per server directory: create_directory accepts an
    // existing folder, but copy_file throws when the plugin is already there.
    std::filesystem::create_directory(server.Dir() + "/plugins");
    // The names become one configuration line, such as "plugins refuse_initialise stop_on_frame"
    // for two plugins.
    std::string line = "plugins";
    for (const auto& name : names) {
        std::filesystem::copy_file(std::string(TAZU_TEST_PLUGIN_DIR) + "/" + name + ".so",
                                   server.Dir() + "/plugins/" + name + ".so");
        line += " " + name;
    }
    // This writes server.cfg with nothing but the port and the plugins. A test that needs further
    // settings writes the file again afterwards and has to repeat both lines, as the journal test
    // does.
    server.Write("server.cfg", "port " + std::to_string(port) + "\n" + line + "\n");
}

// Runs a program in a folder, its output into `outPath`; the wait status,
// or -1 when it did not end within the time.
int RunProgram(const std::vector<std::string>& args, const std::string& dir, const std::string& outPath,
               int timeoutMs = kWaitMs)
{
    // execv wants pointers to writable characters, so the arguments are copied. The copy must not
    // change after the pointers are taken, or they would dangle.
    std::vector<std::string> all = args;
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before chdir, so a relative outPath is resolved against the caller's directory
        // and not against `dir`.
        const int fd = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The child leaves by _exit and not exit, so it does not run the test program's exit
        // handlers or flush output buffers copied by the fork. The code 120 marks a failed setup,
        // 122 below a failed execv.
        if (chdir(dir.c_str()) != 0 || fd < 0)
            _exit(120);
        // Both streams share one open file and so one write position, which lets their output
        // interleave without overwriting.
        dup2(fd, STDOUT_FILENO);
        dup2(fd, STDERR_FILENO);
        execv(argv[0], argv.data());
        // execv returns only when it fails, so a started program never gets here.
        _exit(122);
    }
    // Polls every 10 ms, so the default limit of 15000 allows 1501 looks. The test on pid keeps a
    // failed fork out: waitpid with -1 would collect any child, including a server's process.
    for (int waited = 0; pid > 0 && waited <= timeoutMs; waited += 10) {
        int status = 0;
        // This is the raw wait status, not an exit code. Callers take it apart with WIFSIGNALED
        // and its relatives; on Linux a plain exit with code 1 appears here as 256.
        if (waitpid(pid, &status, WNOHANG) == pid)
            return status;
        SleepMilliseconds(10);
    }
    if (pid > 0) {
        kill(pid, SIGKILL);
        // A killed child stays a zombie until it is collected, and after SIGKILL this blocking
        // wait is short.
        waitpid(pid, nullptr, 0);
    }
    return -1;
}

// A plugin's fault kills a journalling server; the journal still holds the
// pass that crashed, and the replay crashes in it the same way.
TEST(ServerProcess, ACrashWhileJournallingIsReplayedUpToTheCrash)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    InstallPlugins(server, port, {"crash_on_chat"});
    // Replaces the file InstallPlugins wrote, with the same port and plugin, and turns the journal
    // on.
    server.Write("server.cfg", "port " + std::to_string(port) + "\nplugins crash_on_chat\njournal 1\n");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();

    TestClient client;
    ASSERT_EQ(client.Connect(port, "", kWaitMs), ConnectResult::Connected);
    JoinRequest join;
    join.name = "Crasher";
    client.Send(MSG_JOIN_REQUEST, EncodeJoinRequest(join));
    ASSERT_TRUE(client.WaitFor(MSG_SERVER_INFO, kWaitMs));
    BitWriter chat;
    // An ordinary chat line first, answered before the fatal one goes out. It shows that chat
    // works with the plugin loaded, so the crash is tied to the second text alone.
    chat.WriteString16("hello first");
    client.Send(MSG_CHAT, chat);
    ASSERT_TRUE(client.WaitFor(MSG_CHAT_LINE, kWaitMs));
    BitWriter fatal;
    fatal.WriteString16("crash");
    client.Send(MSG_CHAT, fatal);
    ASSERT_TRUE(server.WaitForStdout("crash_on_chat: player 0 asked for it")) << server.Stdout();
    // The exit result is ignored because it differs between builds: a plain one dies by signal,
    // while a sanitizer ends the process itself. What matters is that the process is gone before
    // its journal is read.
    server.WaitForExit();
    EXPECT_EQ(std::string::npos, server.Stdout().find("** Shutting down server **")) << server.Stdout();

    std::string journal;
    // An empty folder leaves the string empty, and the assertion stops the test before a replay is
    // tried without a file.
    for (const auto& entry : std::filesystem::directory_iterator(server.Dir() + "/journal"))
        journal = entry.path().string();
    ASSERT_FALSE(journal.empty());
    const std::string out = server.Dir() + "/replay.txt";
    const int status = RunProgram({TAZU_REPLAY_BINARY, journal}, server.Dir(), out);
    const std::string replayed = ReadFile(out);
    // Only -1 is excluded, meaning that the replay never started or hung. A crash gives another
    // status and is the wanted result.
    ASSERT_NE(status, -1) << replayed;
    // The replay went through the same lines up to the same fault.
    EXPECT_NE(std::string::npos, replayed.find("Player 'Crasher' ID 0 connected.")) << replayed;
    EXPECT_NE(std::string::npos, replayed.find("crash_on_chat: player 0 asked for it")) << replayed << "\nthe server:\n" << server.Stdout();
    // Two endings count as the same fault. Without a sanitizer the process is killed by SIGSEGV;
    // AddressSanitizer catches the signal, prints a report with its name and exits, so then the
    // output is the evidence.
    const bool segfault = WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
    const bool sanitizer = replayed.find("AddressSanitizer") != std::string::npos;
    EXPECT_TRUE(segfault || sanitizer) << "status " << status << "\n" << replayed;
}

TEST(ServerProcess, PluginRefusingInitialiseEndsStartUpWithoutShutdownCallbacks)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    // The order matters: the refusing plugin comes first so that the second can show it was
    // neither initialised nor told to shut down.
    InstallPlugins(server, port, {"refuse_initialise", "stop_on_frame"});
    ASSERT_TRUE(server.Start({}));
    EXPECT_EQ(1, server.WaitForExit()) << server.Stdout();
    const std::string log = server.Log();
    EXPECT_NE(std::string::npos, log.find("refuse_initialise: refusing\n")) << log;
    EXPECT_NE(std::string::npos, log.find("One or more plugins failed to initialise, quitting.\n")) << log;
    EXPECT_EQ(std::string::npos, log.find("stop_on_frame: initialise")) << "a later plugin is not asked\n" << log;
    EXPECT_EQ(std::string::npos, log.find("stop_on_frame: shutdown")) << log;
}

TEST(ServerProcess, PluginStopRequestDuringAFrameShutsDownInOrder)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    InstallPlugins(server, port, {"stop_on_frame"});
    ASSERT_TRUE(server.Start({}));
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
    const std::string log = server.Log();
    // Positions in the log stand in for time. The two npos checks are needed before the
    // comparison, because a missing shutdown line would give npos, the largest value, and satisfy
    // it.
    const size_t stopping = log.find("stop_on_frame: stopping\n");
    // The count of 1 pins that no further frame ran after the request to stop.
    const size_t shutdown = log.find("stop_on_frame: shutdown after 1 frame(s)\n");
    EXPECT_NE(std::string::npos, stopping) << log;
    EXPECT_NE(std::string::npos, shutdown) << log;
    EXPECT_LT(stopping, shutdown);
    // The second ordering is checked on the console because the shutdown message is not written to
    // the log. Plugins must hear of the shutdown before that message appears.
    const std::string out = server.Stdout();
    ASSERT_NE(std::string::npos, out.find("** Shutting down server **")) << out;
    EXPECT_LT(out.find("stop_on_frame: shutdown"), out.find("** Shutting down server **")) << out;
}

TEST(ServerProcess, LogIsAppendedAcrossRuns)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    // Stands in for the output of a previous run. Truncating the log would lose this line, and the
    // check at the end expects the new banner directly behind it with nothing between.
    server.Write("server_log.txt", "an earlier run\n");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();
    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit());
    EXPECT_EQ(0u, server.Log().find(std::string("an earlier run\n") + kBanner)) << server.Log();
}

TEST(ServerProcess, StoreIsScannedAnnouncedAndDownloaded)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    for (const char* folder : {"store/vehicles", "store/weapons"})
        std::filesystem::create_directories(server.Dir() + "/" + folder);
    // At 300000 bytes the file cannot fit in one UDP datagram, so the download has to be put
    // together from several.
    const std::string car(300000, 'c');
    server.Write("store/vehicles/v6400_t0_p1_car.7z", car);
    // This name lacks the fields the first file has. It must be reported in the log without
    // stopping the scan.
    server.Write("store/vehicles/car.7z", "no model name");
    server.Write("store/weapons/w100_s0_l1_bat.7z", "bat");
    server.Write("store/readme.txt", "read me");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();
    const std::string invalid =
        "[VEHICLEMODELS] Filename 'vehicles/car.7z' not in valid format for REZ vehicle file.\n";
    EXPECT_NE(std::string::npos, server.Log().find(invalid)) << server.Log();
    // One vehicle and one weapon file have valid names, so neither of the "No custom" lines may
    // appear.
    EXPECT_EQ(std::string::npos, server.Log().find("No custom")) << server.Log();

    TestClient client;
    ASSERT_EQ(client.Connect(port, "", kWaitMs), ConnectResult::Connected);
    JoinRequest join;
    join.name = "Downloader";
    client.Send(MSG_JOIN_REQUEST, EncodeJoinRequest(join));
    ServerInfoMsg info = DecodeOrFail<ServerInfoMsg>(client.WaitFor(MSG_SERVER_INFO, kWaitMs));
    // All four files are announced, the misnamed vehicle and the readme included: a file that
    // cannot be loaded as a model is still offered.
    EXPECT_EQ(info.files.size(), 4u);

    StoreDownloader downloader(client);
    // The file is asked for by the digest of its contents, computed here from the test's own copy,
    // and not by its path.
    const uint16_t set = downloader.Request({DigestBytes(car.data(), car.size())});
    // The client has to be pumped for the transfer to advance, so the loop cannot just sleep until
    // the end.
    for (const Deadline deadline; !deadline.Passed() && !downloader.IsComplete(set);) {
        client.Pump();
        SleepMilliseconds(5);
    }
    ASSERT_TRUE(downloader.IsComplete(set));
    ASSERT_EQ(downloader.Received(set).files.size(), 1u);
    // Compared inside EXPECT_TRUE, which keeps a mismatch from printing both 300000-character
    // strings.
    EXPECT_TRUE(downloader.Received(set).files.at("vehicles/v6400_t0_p1_car.7z") == car);

    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

// ---- Two clients playing on the real server

int Join(TestClient& client, uint16_t port, const std::string& name)
{
    // Callers treat a negative result as a failed join and any other as the player's slot.
    return JoinRealServer(client, port, name, kWaitMs);
}

bool Spawn(TestClient& client)
{
    // The steps are a fixed conversation: class request, its answer, spawn request, its
    // acceptance, then the spawned report. Each answer is awaited before the next message, and a
    // missing one ends the attempt with false.
    SendClassCycle(client, 0);
    if (!client.WaitFor(MSG_REQUEST_HANDLED, kWaitMs))
        return false;
    SendSpawnRequest(client);
    if (!client.WaitFor(MSG_SPAWN_ACCEPTED, kWaitMs))
        return false;
    // The class request's own position and heading are in already: the
    // heading that follows is the spawn's.
    client.Drain();
    SendSpawned(client);
    return client.WaitFor(MSG_PLAYER_HEADING, kWaitMs).has_value();
}

void ReportAt(TestClient& client, float x, float y)
{
    // Height and health are constants, so callers vary only x and y. The message is sent
    // unreliably and may be lost, which is why the callers repeat it until they see its effect.
    OnFootRecord onFoot;
    onFoot.vecPosition = Vector3(x, y, 11.6f);
    onFoot.byHealth = 100;
    client.Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, onFoot), TestClient::UNRELIABLE_SEQUENCED);
}

// Both keep reporting their positions until `viewer` receives `id`.
bool ReportUntil(TestClient& a, Vector3 atA, TestClient& b, Vector3 atB, TestClient& viewer, int id)
{
    // Each round sends one report for both players and then gives the viewer up to 50 ms. Only x
    // and y of the two positions are used; z is ignored in favour of ReportAt's own.
    for (const Deadline deadline; !deadline.Passed();) {
        ReportAt(a, atA.x, atA.y);
        ReportAt(b, atB.x, atB.y);
        if (viewer.WaitFor(id, 50))
            return true;
    }
    return false;
}

TEST(ServerProcess, TwoClientsJoinSpawnMeetAndOneKillsTheOther)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    server.Write("server.cfg", "port " + std::to_string(port) + "\n");
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();

    TestClient alice;
    TestClient bob;
    // Alice's slot is kept because Bob's death report has to name her as the killer.
    const int aliceSlot = Join(alice, port, "Alice");
    ASSERT_GE(aliceSlot, 0);
    ASSERT_GE(Join(bob, port, "Bob"), 0);
    ASSERT_TRUE(Spawn(alice));
    ASSERT_TRUE(Spawn(bob));

    // The default class puts both at one spot: Bob walks 400 away (out of
    // view), then back to 319 (in view again).
    const Vector3 spot(-657.786f, 762.576f, 11.601f);
    const Vector3 far(spot.x + 400.0f, spot.y, spot.z);
    const Vector3 near(spot.x + 319.0f, spot.y, spot.z);
    // The two distances lie on either side of the view limit: 400 must take Bob out of Alice's
    // view and 319 must bring him back.
    ASSERT_TRUE(ReportUntil(alice, spot, bob, far, alice, MSG_PLAYER_STREAM_OUT)) << server.Stdout();
    // Both spawned at one spot, so a stream-in from that first meeting may still be queued. Left
    // there, it would satisfy the next wait before Bob had come back.
    alice.Drain();
    ASSERT_TRUE(ReportUntil(alice, spot, bob, near, alice, MSG_PLAYER_STREAM_IN)) << server.Stdout();
    alice.Drain();

    // Bob's movements reach Alice.
    bool relayed = false;
    for (const Deadline deadline; !deadline.Passed() && !relayed;) {
        // One unit off in y from the place Bob has been reporting, so relays of his earlier
        // reports cannot be mistaken for this movement.
        ReportAt(bob, near.x, near.y + 1.0f);
        // Takes relays until none arrives for 50 ms, then the outer loop sends the position again.
        while (auto m = alice.WaitFor(MSG_ONFOOT_SYNC_RELAY, 50)) {
            OnFootRelayMsg relay;
            relayed = relayed || (Decode(m->payload, relay) && relay.onFoot.vecPosition.y == near.y + 1.0f);
        }
    }
    EXPECT_TRUE(relayed);

    // Alice shoots Bob: both hear it announced and get 155.
    bob.Drain();
    alice.Drain();
    // The victim reports the death and names the killer. The 22 and the 6 sent here must come back
    // in the announcement as "Tec9" and "head".
    SendDeath(bob, 22, static_cast<uint8_t>(aliceSlot), 6);
    // The same checks run for killer and victim, since both must get the death message and the
    // announcement.
    for (TestClient* client : {&alice, &bob}) {
        const auto death = client->WaitFor(MSG_PLAYER_DEATH, kWaitMs);
        ASSERT_TRUE(death.has_value());
        const auto fields = DecodePlayerMessage(MSG_PLAYER_DEATH, death->payload);
        ASSERT_TRUE(fields.has_value());
        EXPECT_EQ(fields->at(1).u, 22u);
        EXPECT_EQ(fields->at(2).u, uint32_t(aliceSlot));
        bool announced = false;
        for (const ReceivedMessage& m : client->Drain()) {
            ClientMessageMsg line;
            announced = announced || (m.id == MSG_CLIENT_MESSAGE && Decode(m.payload, line) &&
                                      line.text == "*> [#AA5500]Alice[$FF] killed [#AA5500]Bob[$FF] with a Tec9 to head. <*");
        }
        EXPECT_TRUE(announced);
    }
    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

// A plugin builds one entity of each kind where the default class spawns; a
// real client that joins and spawns there is told of each, takes the pickup,
// crosses the checkpoint, presses the bind and sees the object move.
TEST(ServerProcess, AClientMeetsTheWorldAPluginBuilt)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    InstallPlugins(server, port, {"world_builder"});
    ASSERT_TRUE(server.Start({}));
    // Waits for the plugin's own line and not the started lines, so all its entities exist before
    // the client joins.
    ASSERT_TRUE(server.WaitForStdout("world_builder: pickup 0 checkpoint 0 object 0 blip 0")) << server.Stdout();

    TestClient walker;
    const int slot = Join(walker, port, "Walker");
    ASSERT_GE(slot, 0);
    // The tables came with the join.
    EXPECT_TRUE(walker.WaitFor(MSG_BLIP_CREATE, kWaitMs).has_value());
    EXPECT_TRUE(walker.WaitFor(MSG_KEY_BINDS, kWaitMs).has_value());
    const auto radio = walker.WaitFor(MSG_RADIO_STREAM, kWaitMs);
    ASSERT_TRUE(radio.has_value());
    RadioStreamMsg station;
    ASSERT_TRUE(Decode(radio->payload, station));
    EXPECT_EQ(station.name, "Test radio");
    ASSERT_TRUE(Spawn(walker));

    // Spawned at the spot: the three entities stream in.
    const auto pickup = walker.WaitFor(MSG_PICKUP_CREATE, kWaitMs);
    const auto checkpoint = walker.WaitFor(MSG_CHECKPOINT_CREATE, kWaitMs);
    const auto object = walker.WaitFor(MSG_OBJECT_CREATE, kWaitMs);
    // All three are checked before any payload is opened, so a missing message ends the test and
    // does not dereference an empty optional.
    ASSERT_TRUE(pickup && checkpoint && object) << server.Stdout();
    PickupCreateMsg shownPickup;
    ASSERT_TRUE(Decode(pickup->payload, shownPickup));
    ObjectCreateMsg shownObject;
    ASSERT_TRUE(Decode(object->payload, shownObject));
    EXPECT_EQ(shownObject.model, 1337);

    BitWriter claim;
    // The claim uses the key from the create message the client received, while the plugin's log
    // line names the pickup by its id, 0.
    claim.WriteU32(shownPickup.key);
    walker.Send(MSG_PICKUP_CLAIM, claim);
    BitWriter cross;
    cross.WriteU16(0);
    // A single bit here, not a whole-byte boolean. The message is 16 + 1 = 17 bits and takes three
    // bytes.
    cross.WriteBit(true);
    walker.Send(MSG_CHECKPOINT_CROSSING, cross);
    BitWriter press;
    press.WriteU8(0);
    press.WriteU8(1);
    walker.Send(MSG_KEY_BIND, press);

    const auto move = walker.WaitFor(MSG_OBJECT_MOVE_TO, kWaitMs);
    ASSERT_TRUE(move.has_value()) << server.Stdout();
    ObjectMoveToMsg moved;
    ASSERT_TRUE(Decode(move->payload, moved));
    // The move must name the object that was streamed in, tying the two messages together.
    EXPECT_EQ(moved.id, shownObject.id);
    EXPECT_EQ(moved.duration, 3000);
    const std::string who = std::to_string(slot);
    // The bind was sent last, so its line is the one waited for; the pickup and checkpoint lines
    // are then looked up without a wait. Keep the sending order if this is changed.
    ASSERT_TRUE(server.WaitForStdout("world_builder: bind 0 pressed by " + who)) << server.Stdout();
    const std::string log = server.Log();
    EXPECT_NE(std::string::npos, log.find("world_builder: pickup 0 taken by " + who)) << log;
    EXPECT_NE(std::string::npos, log.find("world_builder: checkpoint 0 entered by " + who)) << log;
    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}

}  // namespace

namespace {

// The first vehicle id in a 233 (0 when none arrived).
int WaitForVehicle(TestClient& client)
{
    const auto created = client.WaitFor(MSG_VEHICLE_CREATE, kWaitMs);
    // The id is the first field of the message. BitReader only points into the payload, which
    // `created` keeps alive until the read is done.
    return created ? BitReader(created->payload).ReadU16() : 0;
}

}  // namespace

TEST(ServerProcess, AClientDrivesAPluginsCarAndAnotherSeesItMove)
{
    const uint16_t port = FreePorts(1)[0];
    ServerProcess server;
    InstallPlugins(server, port, {"vehicle_spawner"});
    ASSERT_TRUE(server.Start({}));
    ASSERT_TRUE(server.WaitForStdout(StartedLines(port, 50))) << server.Stdout();
    // The plugin places its car in OnServerInitialise, after the Started lines.
    ASSERT_TRUE(server.WaitForStdout("vehicle_spawner: vehicle 1")) << server.Stdout();
    EXPECT_NE(std::string::npos, server.Log().find("vehicle_spawner: vehicle 1\n")) << server.Log();

    TestClient driver;
    TestClient watcher;
    const int driverSlot = Join(driver, port, "Driver");
    ASSERT_GE(driverSlot, 0);
    ASSERT_GE(Join(watcher, port, "Watcher"), 0);
    ASSERT_TRUE(Spawn(driver));
    ASSERT_TRUE(Spawn(watcher));

    // Both stand next to the car, which streams in for both.
    const Vector3 spot(-657.786f, 762.576f, 11.601f);
    ASSERT_TRUE(ReportUntil(driver, spot, watcher, spot, watcher, MSG_VEHICLE_CREATE)) << server.Stdout();
    // The driver's copy may have come in while the loop above was waiting on the watcher. Take
    // looks for one already received; only without it is a new one awaited.
    if (!driver.Take(MSG_VEHICLE_CREATE)) {
        ASSERT_EQ(WaitForVehicle(driver), 1);
    }

    // The driver gets in through the driver's door.
    BitWriter request;
    request.WriteU16(1);
    request.WriteU8(15);
    request.WriteU8(1);
    request.WriteU8(18);
    driver.Send(MSG_VEHICLE_ENTRY_REQUEST, request);
    // The sync messages below claim the driver's seat, so the test waits for the server to accept
    // the entry before it sends them.
    ASSERT_TRUE(driver.WaitFor(MSG_VEHICLE_ENTRY_ACCEPTED, kWaitMs)) << server.Stdout();

    // It drives off east; the watcher sees the car's reports relayed.
    DriverRecord seat;
    seat.usVehicle = 1;
    seat.byHealth = 100;
    VehicleStateRecord car;
    car.fHealth = 1000.0f;
    car.vecSpeed = Vector3(0.5f, 0.0f, 0.0f);
    bool seen = false;
    // Declared outside the loop because the loop header already holds the step counter.
    const Deadline deadline;
    for (int step = 0; !deadline.Passed() && !seen; ++step) {
        // Each round moves the car half a unit along x, so step 0 is at -652 and step 4 at -650.
        // Repeating also makes up for reports lost on the unreliable channel.
        car.vecPosition = Vector3(-652.0f + 0.5f * static_cast<float>(step), 762.576f, 11.6f);
        driver.Send(MSG_DRIVER_SYNC, EncodeDriverSync(0, seat, car), TestClient::UNRELIABLE_SEQUENCED);
        while (auto m = watcher.WaitFor(MSG_DRIVER_SYNC_RELAY, 50)) {
            DriverRelayMsg relay;
            // The comparison is strict, so the report from step 0 does not count; the watcher must
            // see step 1, at -651.5, or a later one. Slot and vehicle are checked too, so it has
            // to be this driver in this car.
            seen = seen || (Decode(m->payload, relay) && relay.slot == driverSlot && relay.driver.usVehicle == 1 &&
                            relay.vehicle.vecPosition.x > -652.0f);
        }
    }
    EXPECT_TRUE(seen) << server.Stdout();
    // Checks the plugin's side of the same event: it was told that this player took seat 0 of
    // vehicle 1.
    EXPECT_NE(std::string::npos, server.Log().find("vehicle_spawner: " + std::to_string(driverSlot) + " entered 1 seat 0\n"))
        << server.Log();

    server.Signal(SIGINT);
    EXPECT_EQ(0, server.WaitForExit()) << server.Stdout();
}
