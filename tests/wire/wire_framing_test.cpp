// The server's datagrams read by RakNet as it ships. This suite links the
// unpatched library only (never the server's patched copy): it runs the real
// server program, puts a recording UDP forwarder between it and a few bots,
// lets them join, walk, chat and be relayed, and then hands every datagram
// the server sent each bot to a fresh reliability layer of the unpatched
// library. Every datagram must be accepted, and the game messages that layer
// takes out of them must be the ones the bots themselves received.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DS_List.h"
#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "PluginInterface2.h"
#include "RakNetTypes.h"
#include "ReliabilityLayer.h"
#include "bots/bot.h"
#include "bots/proc_usage.h"
#include "client/client_protocol.h"
#include "shared/message_ids.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWaitMs = 30000;  // generous: sanitizer builds on busy cores
constexpr int kMtu = 1492;

int LoopbackSocket(uint16_t& port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A loopback forwarder: each client address gets its own socket towards
// the server, and every datagram the server sends a client is kept, in
// arrival order, under that client's port.
class CRecordingForwarder {
public:
    explicit CRecordingForwarder(uint16_t serverPort) : m_usServerPort(serverPort)
    {
        m_nListen = LoopbackSocket(m_usPort);
        if (m_nListen >= 0)
            m_thread = std::thread([this] { Run(); });
    }
    ~CRecordingForwarder()
    {
        m_bStop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (auto& [port, link] : m_links)
            close(link.fd);
        if (m_nListen >= 0)
            close(m_nListen);
    }
    uint16_t Port() const { return m_usPort; }
    // From now on nothing more reaches the clients (nor is kept).
    void CutServerToClients() { m_bCut = true; }
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> ServerDatagrams()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_recorded;
    }

private:
    struct Link {
        int fd = -1;
        sockaddr_in client{};
    };

    void Run()
    {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        server.sin_port = htons(m_usServerPort);
        uint8_t buffer[65536];
        while (!m_bStop) {
            std::vector<pollfd> fds{{m_nListen, POLLIN, 0}};
            std::vector<uint16_t> ports{0};
            for (auto& [port, link] : m_links) {
                fds.push_back({link.fd, POLLIN, 0});
                ports.push_back(port);
            }
            if (poll(fds.data(), fds.size(), 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(m_nListen, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (got > 0) {
                    Link& link = m_links[ntohs(from.sin_port)];
                    if (link.fd < 0) {
                        uint16_t unused = 0;
                        link.fd = LoopbackSocket(unused);
                        link.client = from;
                    }
                    sendto(link.fd, buffer, size_t(got), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
                }
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                const Link& link = m_links[ports[i]];
                const ssize_t got = recv(link.fd, buffer, sizeof buffer, 0);
                if (got <= 0 || m_bCut)
                    continue;
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_recorded[ports[i]].emplace_back(buffer, buffer + got);
                }
                sendto(m_nListen, buffer, size_t(got), 0, reinterpret_cast<const sockaddr*>(&link.client),
                       sizeof link.client);
            }
        }
    }

    const uint16_t m_usServerPort;
    uint16_t m_usPort = 0;
    int m_nListen = -1;
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bCut{false};
    std::map<uint16_t, Link> m_links;  // the forwarder thread's only
    std::mutex m_mutex;
    std::map<uint16_t, std::vector<std::vector<uint8_t>>> m_recorded;
    std::thread m_thread;
};

// The real server program in a folder of its own, stopped at the end.
class CServerProcess {
public:
    CServerProcess()
    {
        char pattern[] = "/tmp/tazu-wire-XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made)
            return;
        m_directory = made;
        uint16_t port = 0;
        const int probe = LoopbackSocket(port);
        close(probe);
        m_usPort = port;
        std::ofstream(m_directory + "/server.cfg") << "port " << port << "\nmaxplayers 10\nbindhost 127.0.0.1\n";
        std::vector<std::string> argv{TAZU_SERVER_BINARY};
        if (geteuid() == 0)
            argv.push_back("-allow-server-runas-root");
        m_nPid = StartProgram(argv, m_directory, m_directory + "/output.txt");
    }
    ~CServerProcess()
    {
        StopProgram(m_nPid, 5000);
        std::error_code ignored;
        if (!m_directory.empty())
            std::filesystem::remove_all(m_directory, ignored);
    }
    bool Started() const { return m_nPid > 0; }
    // True once the program holds its port (a bind of ours to it fails).
    bool WaitUntilListening(int ms) const
    {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            const int fd = socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(m_usPort);
            const bool taken = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0;
            if (fd >= 0)
                close(fd);
            if (taken)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    uint16_t Port() const { return m_usPort; }

private:
    std::string m_directory;
    uint16_t m_usPort = 0;
    int m_nPid = -1;
};

struct ParsedStream {
    int datagrams = 0;       // connected datagrams handed to the layer
    int rejected = 0;        // ones it refused as modified or malformed
    int offline = 0;         // connection handshake datagrams (no reliability framing)
    uint64_t relays = 0;     // aim relays from another bot, decoded exactly
    uint64_t chatLines = 0;
    uint64_t undecodable = 0;  // game messages whose identifier does not decode
    size_t largest = 0;
};

// One client's datagrams through a fresh reliability layer of the shipped
// library, as a client's peer would read them.
ParsedStream Parse(const std::vector<std::vector<uint8_t>>& datagrams, int bots)
{
    ParsedStream out;
    auto layer = std::make_unique<RakNet::ReliabilityLayer>();
    layer->Reset(true, kMtu, false);
    DataStructures::List<RakNet::PluginInterface2*> noPlugins;
    RakNet::SystemAddress from("127.0.0.1", 1);
    RakNet::RakNetRandom random;
    RakNet::BitStream scratch(kMtu);
    for (const std::vector<uint8_t>& d : datagrams) {
        out.largest = std::max(out.largest, d.size());
        // A connected datagram has its valid bit set; the handshake's
        // offline messages begin with an identifier below 0x80.
        if (d.empty() || !(d[0] & 0x80)) {
            ++out.offline;
            continue;
        }
        ++out.datagrams;
        std::vector<uint8_t> copy = d;  // the layer may decrypt in place
        if (!layer->HandleSocketReceiveFromConnectedPlayer(reinterpret_cast<const char*>(copy.data()),
                                                           unsigned(copy.size()), from, noPlugins, kMtu, nullptr,
                                                           &random, RakNet::GetTimeUS(), scratch))
            ++out.rejected;
        unsigned char* data = nullptr;
        for (RakNet::BitSize_t bits = layer->Receive(&data); bits > 0; bits = layer->Receive(&data)) {
            const size_t bytes = size_t(BITS_TO_BYTES(bits));
            ReceivedMessage message;
            if (bytes > 0 && data[0] >= ID_USER_PACKET_ENUM) {
                if (!DecodeMessage(data, bytes, message)) {
                    ++out.undecodable;
                } else if (message.id == MSG_AIM_SYNC_RELAY) {
                    AimRelayMsg relay;
                    const int sender = Decode(message.payload, relay) ? int(relay.onFoot.fHeading) : -1;
                    if (sender >= 0 && sender < bots)
                        ++out.relays;
                } else if (message.id == MSG_CHAT_LINE) {
                    ++out.chatLines;
                }
            }
            rakFree_Ex(data, _FILE_AND_LINE_);
            data = nullptr;
        }
    }
    return out;
}

uint64_t NowUs(Clock::time_point epoch)
{
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - epoch).count());
}

}  // namespace

TEST(WireFraming, ServerDatagramsReadByTheShippedLibraryCarryWhatTheBotsReceived)
{
    constexpr int kBots = 3;
    CServerProcess server;
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.WaitUntilListening(kWaitMs));
    CRecordingForwarder forwarder(server.Port());
    ASSERT_NE(forwarder.Port(), 0);

    BotOptions options;
    options.host = "127.0.0.1";
    options.port = forwarder.Port();
    options.bots = kBots;
    options.rateHz = 20;
    options.chatSeconds = 0.3;
    std::vector<CLoadStats> stats(kBots);
    LiveCounters live;
    std::vector<std::unique_ptr<CBot>> bots;
    for (int i = 0; i < kBots; ++i)
        bots.push_back(std::make_unique<CBot>(i, options, stats[size_t(i)], live));

    const Clock::time_point epoch = Clock::now();
    for (auto& bot : bots)
        bot->Start(NowUs(epoch));
    auto pump = [&](int ms, auto done) {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until && !done()) {
            for (auto& bot : bots)
                bot->Step(NowUs(epoch), true);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    // Everybody in, and everybody has heard from everybody and read chat.
    pump(kWaitMs, [&] {
        for (int i = 0; i < kBots; ++i) {
            if (bots[size_t(i)]->GetState() != CBot::State::Running || stats[size_t(i)].relays < 40 ||
                stats[size_t(i)].chatReceived < 3)
                return false;
        }
        return true;
    });
    for (int i = 0; i < kBots; ++i) {
        std::string refusals;
        for (const auto& [reason, count] : stats[size_t(i)].refusals)
            refusals += reason + " ";
        ASSERT_EQ(bots[size_t(i)]->GetState(), CBot::State::Running) << "bot " << i << ": " << refusals;
        ASSERT_GE(stats[size_t(i)].relays, 40u) << "bot " << i;
    }
    // Nothing more reaches the bots; what is on its way still arrives.
    forwarder.CutServerToClients();
    pump(500, [] { return false; });

    const auto recorded = forwarder.ServerDatagrams();
    ASSERT_EQ(recorded.size(), size_t(kBots));
    uint64_t relaysParsed = 0, chatParsed = 0, relaysReceived = 0, chatReceived = 0;
    for (const auto& [port, datagrams] : recorded) {
        const ParsedStream parsed = Parse(datagrams, kBots);
        SCOPED_TRACE("client port " + std::to_string(port));
        EXPECT_GT(parsed.datagrams, 50);
        EXPECT_EQ(parsed.rejected, 0);
        EXPECT_EQ(parsed.undecodable, 0u);
        EXPECT_LE(parsed.largest, size_t(kMtu));
        relaysParsed += parsed.relays;
        chatParsed += parsed.chatLines;
    }
    for (const CLoadStats& s : stats) {
        relaysReceived += s.relays;
        chatReceived += s.chatReceived;
    }
    // Loopback loses nothing: the shipped parser finds exactly what the
    // bots' own peers delivered.
    EXPECT_EQ(relaysParsed, relaysReceived);
    EXPECT_EQ(chatParsed, chatReceived);
    for (auto& bot : bots)
        bot->Stop();
}
