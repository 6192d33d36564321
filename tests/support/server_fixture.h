#pragma once
// An in-process server for tests. It runs in a fresh temporary working
// directory with the test's server.cfg (and test plugins, if asked), on a
// port of its own (port 0 unless the test says otherwise), with a manual
// clock: time only moves when the test moves it.
//
// The working directory is process-wide, so only one fixture may exist at a
// time; tests in one process run one after another.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "support/output_capture.h"
#include "support/test_client.h"

class CServer;
class CNetwork;

struct ServerOptions {
    // Lines of server.cfg; "port 0" is added unless a line sets the port.
    std::vector<std::string> configLines;
    // Extra command-line arguments (the program name and
    // -allow-server-runas-root come first, always).
    std::vector<std::string> arguments;
    // Test plugins (tests/plugins/NAME.c -> NAME) copied into plugins/.
    // A "plugins" line naming them is added unless the config has one.
    std::vector<std::string> plugins;
    // Files to create relative to the working directory before start-up
    // (e.g. "store/vehicles/x.txt"), with their contents.
    std::vector<std::pair<std::string, std::string>> files;
    uint32_t startMs = 1000;
    // Raise the plugins' initialise callback after construction (and their
    // shutdown callback at teardown), as the process does.
    bool raiseInitialise = true;
};

class ServerFixture {
public:
    // How long a wait goes on, in real time, before it gives up. It is
    // generous on purpose: what a test waits for (RakNet's threads, a
    // delivery on loopback) takes real time, and on a machine whose cores
    // are all busy that can be many times what it is on a quiet one. A wait
    // ends as soon as its condition holds, so only a failure pays for it.
    static constexpr std::chrono::milliseconds WAIT_TIMEOUT{30000};

    explicit ServerFixture(ServerOptions options = ServerOptions());
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    // Whether Construct succeeded (and, if asked, the plugins initialised).
    bool Started() const { return m_bStarted; }
    bool Constructed() const { return m_bConstructed; }
    bool PluginsInitialised() const { return m_bInitialised; }

    CServer& Server() { return *m_pServer; }
    CNetwork& Network();
    CManualClock& Clock() { return m_clock; }
    OutputCapture& Output() { return m_output; }
    uint16_t Port();
    const std::string& Directory() const { return m_szDir; }

    // One server tick, after moving the clock on by advanceMs; pumps every
    // client of the fixture afterwards.
    void Tick(uint32_t advanceMs = 0);
    // Ticks (each followed by a 1 ms pause of real time, so that RakNet's
    // threads can deliver) until the predicate holds; false if it still does
    // not once `timeout` of real time has passed, however many ticks that
    // took. Each tick moves the manual clock on by advanceMsPerTick.
    bool TickUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = WAIT_TIMEOUT,
                   uint32_t advanceMsPerTick = 0);
    // Whether the predicate comes to hold within a budget of server time:
    // at most `ticks` ticks, each moving the clock on by advanceMsPerTick.
    // This is for showing that something does NOT happen in that time; a
    // wait for something that must happen is TickUntil, bounded in real
    // time, since on a busy machine the budget can run out before RakNet
    // has delivered.
    bool HoldsWithin(const std::function<bool()>& predicate, int ticks, uint32_t advanceMsPerTick);
    // Ticks a fixed number of times (each followed by a 1 ms pause). This
    // moves the manual clock on by a known amount; it guarantees nothing
    // about what RakNet has delivered meanwhile, so a test that needs a
    // message or a state waits for it with TickUntil or WaitFor instead.
    void TickFor(int ticks, uint32_t advanceMsPerTick = 0);

    // A client owned by the fixture, connected, whose connection the server
    // has already dispatched (its 146), with Index() set. Null if it could
    // not connect.
    TestClient* ConnectClient(const std::string& password = "");
    // The same from another loopback address (e.g. "127.0.0.2"), for tests
    // that need players on several addresses.
    TestClient* ConnectClientFrom(const std::string& localAddress, const std::string& password = "");
    // A client owned by the fixture, not connected.
    TestClient* AddClient();
    // Connects an existing client and waits as ConnectClient does.
    ConnectResult ConnectAndOpen(TestClient& client, const std::string& password = "");
    // Waits, ticking the server, for a message to the client.
    std::optional<ReceivedMessage> WaitFor(TestClient& client, int id,
                                           std::chrono::milliseconds timeout = WAIT_TIMEOUT);
    // Waits, ticking the server, until the server has closed the client.
    bool WaitForDisconnect(TestClient& client, std::chrono::milliseconds timeout = WAIT_TIMEOUT);
    // Destroys one of the fixture's clients (with a disconnection notice if
    // it is still connected; call Vanish() on it first to leave silently).
    void RemoveClient(TestClient* client);

    // The server-side connection index of a connected client, or -1.
    int IndexOf(const TestClient& client);

private:
    void PumpClients();

    CManualClock m_clock;
    OutputCapture m_output;
    std::string m_szDir;
    std::string m_szPreviousDir;
    std::unique_ptr<CServer> m_pServer;
    std::vector<std::unique_ptr<TestClient>> m_clients;
    bool m_bConstructed = false;
    bool m_bInitialised = false;
    bool m_bStarted = false;
    bool m_bRaiseInitialise = true;
};
