#include "support/server_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "RakPeerInterface.h"
#include "core/server.h"
#include "platform/stop_flag.h"
#include "net/network.h"
#include "plugins/plugin_manager.h"

namespace fs = std::filesystem;

namespace {

bool StartsWithKey(const std::string& line, const std::string& key)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (line.compare(i, key.size(), key) != 0)
        return false;
    const size_t end = i + key.size();
    return end == line.size() || line[end] == ' ' || line[end] == '\t';
}

bool HasKey(const std::vector<std::string>& lines, const std::string& key)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWithKey(l, key); });
}

std::string MakeTemporaryDirectory()
{
    std::string pattern = (fs::temp_directory_path() / "tazu-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return std::string();
    return std::string(buffer.data());
}

void PauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

ServerFixture::ServerFixture(ServerOptions options) : m_clock(options.startMs), m_bRaiseInitialise(options.raiseInitialise)
{
    ClearStopRequest();

    m_szDir = MakeTemporaryDirectory();
    if (m_szDir.empty())
        return;

    std::vector<std::string> lines = options.configLines;
    if (!HasKey(lines, "port"))
        lines.insert(lines.begin(), "port 0");
    if (!options.plugins.empty() && !HasKey(lines, "plugins")) {
        std::string line = "plugins";
        for (const auto& name : options.plugins)
            line += " " + name;
        lines.push_back(line);
    }
    {
        std::ofstream cfg(fs::path(m_szDir) / "server.cfg");
        for (const auto& line : lines)
            cfg << line << "\n";
    }

    std::error_code ec;
    if (!options.plugins.empty()) {
        const fs::path pluginDir = fs::path(m_szDir) / "plugins";
        fs::create_directories(pluginDir, ec);
        for (const auto& name : options.plugins) {
            const fs::path source = fs::path(TAZU_TEST_PLUGIN_DIR) / (name + ".so");
            fs::copy_file(source, pluginDir / source.filename(), fs::copy_options::overwrite_existing, ec);
        }
    }
    for (const auto& file : options.files) {
        const fs::path path = fs::path(m_szDir) / file.first;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary);
        out << file.second;
    }

    char cwd[4096];
    if (getcwd(cwd, sizeof cwd))
        m_szPreviousDir = cwd;
    if (chdir(m_szDir.c_str()) != 0)
        return;

    std::vector<std::string> arguments = {"tazu-server", "-allow-server-runas-root"};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<const char*> argv;
    for (const auto& a : arguments)
        argv.push_back(a.c_str());
    argv.push_back(nullptr);

    // Each fixture loads its plugins afresh (from its own copies, so every
    // library starts with fresh static state).
    PluginManager().Reset();
    m_pServer = std::make_unique<CServer>(m_clock);
    m_bConstructed = m_pServer->Construct(static_cast<int>(arguments.size()), argv.data());
    if (m_bConstructed && m_bRaiseInitialise)
        m_bInitialised = PluginManager().OnServerInitialise();
    m_bStarted = m_bConstructed && (m_bInitialised || !m_bRaiseInitialise);
}

ServerFixture::~ServerFixture()
{
    // Clients first, while the server can still take their notices.
    m_clients.clear();
    if (m_pServer) {
        if (m_bInitialised)
            PluginManager().OnServerShutdown();
        m_pServer.reset();
    }
    // Later tests must not raise callbacks on this fixture's plugins.
    PluginManager().Reset();
    if (!m_szPreviousDir.empty() && chdir(m_szPreviousDir.c_str()) != 0) {
        // Nothing sensible to do; the next fixture chdirs on its own.
    }
    if (!m_szDir.empty()) {
        std::error_code ec;
        fs::remove_all(m_szDir, ec);
    }
    ClearStopRequest();
}

CNetwork& ServerFixture::Network()
{
    return *m_pServer->GetNetwork();
}

uint16_t ServerFixture::Port()
{
    CNetwork* network = m_pServer ? m_pServer->GetNetwork() : nullptr;
    return network ? network->GetBoundPort() : 0;
}

void ServerFixture::PumpClients()
{
    for (auto& client : m_clients)
        client->Pump();
}

void ServerFixture::Tick(uint32_t advanceMs)
{
    if (advanceMs)
        m_clock.Advance(advanceMs);
    if (m_pServer && m_bConstructed)
        m_pServer->Tick();
    PumpClients();
}

bool ServerFixture::TickUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                              uint32_t advanceMsPerTick)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (predicate())
            return true;
        Tick(advanceMsPerTick);
        PauseBriefly();
    }
    return predicate();
}

bool ServerFixture::HoldsWithin(const std::function<bool()>& predicate, int ticks, uint32_t advanceMsPerTick)
{
    for (int i = 0; i < ticks; ++i) {
        if (predicate())
            return true;
        Tick(advanceMsPerTick);
        PauseBriefly();
    }
    return predicate();
}

void ServerFixture::TickFor(int ticks, uint32_t advanceMsPerTick)
{
    for (int i = 0; i < ticks; ++i) {
        Tick(advanceMsPerTick);
        PauseBriefly();
    }
}

TestClient* ServerFixture::AddClient()
{
    m_clients.push_back(std::make_unique<TestClient>());
    return m_clients.back().get();
}

int ServerFixture::IndexOf(const TestClient& client)
{
    CNetwork* network = m_pServer ? m_pServer->GetNetwork() : nullptr;
    if (!network || !network->GetPeer() || !client.Peer())
        return -1;
    RakNet::RakPeerInterface* peer = network->GetPeer();
    const RakNet::SystemAddress address = peer->GetSystemAddressFromGuid(RakNet::RakNetGUID(client.Guid()));
    if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        return -1;
    return peer->GetIndexFromSystemAddress(address);
}

ConnectResult ServerFixture::ConnectAndOpen(TestClient& client, const std::string& password)
{
    if (!m_pServer || !m_bConstructed)
        return ConnectResult::StartFailed;
    // The handshake runs on RakNet's threads, so the server need not tick
    // meanwhile; the queued connection notice is dispatched below. Nothing
    // ticks between this snapshot and the connect, so a later count above it
    // is this client's notice.
    uint32_t openedBefore[CNetwork::MAX_CONNECTIONS];
    for (int i = 0; i < CNetwork::MAX_CONNECTIONS; ++i)
        openedBefore[i] = Network().GetConnectionsOpened(i);
    const ConnectResult result = client.Connect(Port(), password);
    if (result != ConnectResult::Connected)
        return result;

    int index = -1;
    TickUntil([&] {
        if (index < 0)
            index = IndexOf(client);
        return index >= 0 && Network().GetConnectionsOpened(index) > openedBefore[index];
    });
    client.SetIndex(index);
    const bool opened = index >= 0 && Network().GetConnectionsOpened(index) > openedBefore[index];
    return opened && client.IsConnected() ? ConnectResult::Connected : ConnectResult::TimedOut;
}

TestClient* ServerFixture::ConnectClient(const std::string& password)
{
    return ConnectClientFrom("127.0.0.1", password);
}

TestClient* ServerFixture::ConnectClientFrom(const std::string& localAddress, const std::string& password)
{
    TestClient* client = AddClient();
    client->SetLocalAddress(localAddress);
    if (ConnectAndOpen(*client, password) != ConnectResult::Connected) {
        RemoveClient(client);
        return nullptr;
    }
    return client;
}

std::optional<ReceivedMessage> ServerFixture::WaitFor(TestClient& client, int id, std::chrono::milliseconds timeout)
{
    std::optional<ReceivedMessage> found;
    TickUntil(
        [&] {
            client.Pump();
            found = client.Take(id);
            return found.has_value();
        },
        timeout);
    return found;
}

bool ServerFixture::WaitForDisconnect(TestClient& client, std::chrono::milliseconds timeout)
{
    return TickUntil(
        [&] {
            client.Pump();
            return client.WasDisconnected();
        },
        timeout);
}

void ServerFixture::RemoveClient(TestClient* client)
{
    m_clients.erase(std::remove_if(m_clients.begin(), m_clients.end(),
                                   [&](const std::unique_ptr<TestClient>& c) { return c.get() == client; }),
                    m_clients.end());
}
