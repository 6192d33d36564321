// tazu-bare-relay: the floor for tazu-bots. A bare RakNet server that
// accepts the bots with the least they need (the join is answered with the
// server-information message, the class request with request-handled, the
// spawn request with spawn-accepted and request-handled) and relays each
// synchronisation report to every other client, as the game server relays
// it: the sender's slot and the report's records (the same size), high
// priority, unreliable, channel 0. One loop pass takes the packets RakNet has
// and relays what they hold, then sleeps the game server's 5 ms. Chat lines
// go to everybody.
//
//   tazu-bare-relay [--port N] [--password TEXT] [--max N] [--seconds S]
// (defaults 8192, none, 200, 3600). It ends on SIGINT or SIGTERM, or after
// --seconds.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "client/client_protocol.h"
#include "shared/message_ids.h"

namespace {

constexpr int LOOP_PAUSE_MS = 5;  // the game server's pause between loop passes
constexpr size_t REPORT_SEQ_BYTES = 4;

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

class CRelay {
public:
    explicit CRelay(RakNet::RakPeerInterface& peer, int maxConnections)
        : m_peer(peer), m_slots(size_t(maxConnections), RakNet::UNASSIGNED_SYSTEM_ADDRESS)
    {
    }

    void Pass()
    {
        for (RakNet::Packet* packet = m_peer.Receive(); packet; packet = m_peer.Receive()) {
            Handle(*packet);
            m_peer.DeallocatePacket(packet);
        }
    }

private:
    void Send(const std::vector<uint8_t>& bytes, const RakNet::SystemAddress& to, PacketPriority priority,
              PacketReliability reliability)
    {
        m_peer.Send(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), priority, reliability, 0, to,
                    false);
    }
    void Send(int id, const BitWriter& payload, const RakNet::SystemAddress& to, PacketPriority priority,
              PacketReliability reliability)
    {
        Send(FrameMessage(id, payload), to, priority, reliability);
    }
    void Reply(int id, const RakNet::SystemAddress& to)
    {
        Send(id, BitWriter(), to, HIGH_PRIORITY, RELIABLE_ORDERED);
    }

    void Handle(const RakNet::Packet& packet)
    {
        const unsigned slot = packet.systemAddress.systemIndex;
        const uint8_t first = packet.length ? packet.data[0] : 0xFF;
        if (first == ID_NEW_INCOMING_CONNECTION) {
            if (slot < m_slots.size())
                m_slots[slot] = packet.systemAddress;
            return;
        }
        if (first == ID_DISCONNECTION_NOTIFICATION || first == ID_CONNECTION_LOST) {
            if (slot < m_slots.size())
                m_slots[slot] = RakNet::UNASSIGNED_SYSTEM_ADDRESS;
            return;
        }
        ReceivedMessage message;
        if (first < ID_USER_PACKET_ENUM || slot >= m_slots.size() || !DecodeMessage(packet.data, packet.length, message))
            return;
        switch (message.id) {
        case MSG_JOIN_REQUEST: Reply(MSG_SERVER_INFO, packet.systemAddress); break;
        case MSG_CLASS_CYCLE: Reply(MSG_REQUEST_HANDLED, packet.systemAddress); break;
        case MSG_SPAWN_REQUEST:
            Reply(MSG_SPAWN_ACCEPTED, packet.systemAddress);
            Reply(MSG_REQUEST_HANDLED, packet.systemAddress);
            break;
        case MSG_ONFOOT_SYNC:
        case MSG_AIM_SYNC:
        case MSG_DRIVER_SYNC:
        case MSG_PASSENGER_SYNC: RelayReport(message, slot); break;
        case MSG_CHAT: {
            BitWriter line;
            line.WriteU32(slot);
            line.WriteBit(false);
            BitReader in = message.Reader();
            line.WriteString16(in.ReadText(in.ReadU16()));
            const std::vector<uint8_t> bytes = FrameMessage(MSG_CHAT_LINE, line);
            ForEachOther(-1, [&](const RakNet::SystemAddress& to) { Send(bytes, to, HIGH_PRIORITY, RELIABLE); });
            break;
        }
        default: break;
        }
    }

    // The report without its acknowledged-change number, behind the sender's
    // slot: the relay's layout and size.
    void RelayReport(const ReceivedMessage& report, unsigned slot)
    {
        if (report.payload.size() < REPORT_SEQ_BYTES)
            return;
        // Written once and sent to each, as the server does.
        std::vector<uint8_t> relay;
        relay.reserve(report.payload.size());
        relay.push_back(uint8_t(report.id));
        relay.push_back(uint8_t(slot));
        relay.insert(relay.end(), report.payload.begin() + REPORT_SEQ_BYTES, report.payload.end());
        ForEachOther(int(slot), [&](const RakNet::SystemAddress& to) { Send(relay, to, HIGH_PRIORITY, UNRELIABLE); });
    }

    template <class Action>
    void ForEachOther(int except, Action action)
    {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            if (int(i) != except && m_slots[i] != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
                action(m_slots[i]);
        }
    }

    RakNet::RakPeerInterface& m_peer;
    std::vector<RakNet::SystemAddress> m_slots;
};

}  // namespace

int main(int argc, char** argv)
{
    int port = 8192, maxConnections = 200;
    double seconds = 3600;
    std::string password;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            std::fprintf(stderr, "usage: tazu-bare-relay [--port N] [--password TEXT] [--max N] [--seconds S]\n");
            return 2;
        }
        const char* value = argv[++i];
        if (arg == "--port")
            port = std::atoi(value);
        else if (arg == "--max")
            maxConnections = std::atoi(value);
        else if (arg == "--seconds")
            seconds = std::atof(value);
        else if (arg == "--password")
            password = value;
        else
            return 2;
    }
    if (port < 0 || port > 65535 || maxConnections < 1 || maxConnections > 1000 || !(seconds > 0)) {
        std::fprintf(stderr, "tazu-bare-relay: bad option value\n");
        return 2;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);

    RakNet::RakPeerInterface* peer = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor socket(uint16_t(port), nullptr);
    if (peer->Startup(unsigned(maxConnections), &socket, 1) != RakNet::RAKNET_STARTED) {
        std::fprintf(stderr, "tazu-bare-relay: cannot open UDP port %d\n", port);
        RakNet::RakPeerInterface::DestroyInstance(peer);
        return 1;
    }
    peer->SetMaximumIncomingConnections(uint16_t(maxConnections));
    peer->SetOccasionalPing(true);  // as the game server does
    // The game server's password rule: the text with its terminating NUL.
    peer->SetIncomingPassword(password.c_str(), int(password.size() + 1));
    std::printf("tazu-bare-relay: port %d, %d connections\n", port, maxConnections);
    std::fflush(stdout);

    CRelay relay(*peer, maxConnections);
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!g_stop && std::chrono::steady_clock::now() < end) {
        relay.Pass();
        std::this_thread::sleep_for(std::chrono::milliseconds(LOOP_PAUSE_MS));
    }
    peer->Shutdown(100);
    RakNet::RakPeerInterface::DestroyInstance(peer);
    return 0;
}
