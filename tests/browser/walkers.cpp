// tazu-test-walkers: a few game clients for the browser test. Each joins
// under its name, spawns and then walks a circle around its own point,
// reporting its position ten times a second, and prints what happens to it
// as one line each, flushed at once:
//
//   spawned NAME            joined and spawned
//   message NAME TEXT       a client message (what a server message sends)
//   chat NAME TEXT          a chat or private line
//   kicked NAME | banned NAME
//   disconnected NAME       the connection ended otherwise
//   failed NAME             could not join within 20 s
//
//   tazu-test-walkers HOST PORT NAME:X:Y [NAME:X:Y...] [--seconds N]
//
// It ends when every client is over, when its standard input closes (its
// parent went away) or after --seconds (default 120).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "client/client_protocol.h"
#include "shared/message_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

// A full circle takes 2π / 0.5, about 12.6 s, so one lap is roughly 125 reports.
constexpr float RADIUS = 12.0f;         // metres
constexpr float ANGULAR_SPEED = 0.5f;   // radians per second: 6 m/s
constexpr float GROUND_Z = 10.0f;
constexpr auto REPORT_EVERY = std::chrono::milliseconds(100);
// Counted from Start() until the spawn is accepted, so it covers the connection, the join and the
// class choice together.
constexpr auto JOIN_LIMIT = std::chrono::seconds(20);

// Standard output to a pipe is block buffered, so without the flush a parent reading it would see
// the lines late, in batches.
void Say(const std::string& line)
{
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// One client with its own RakNet peer, driven from the main loop by Step(). Received messages move
// m_state forward; m_bOver is final, and after it Step() does nothing.
class CWalker {
public:
    CWalker(std::string name, float x, float y) : m_name(std::move(name)), m_fX(x), m_fY(y) {}
    // A client that is not over still tells the server it is leaving; Shutdown waits up to 300 ms
    // so that the notice can go out. The peer is null if Start() was never called.
    ~CWalker()
    {
        if (m_pPeer) {
            if (!m_bOver)
                m_pPeer->CloseConnection(m_pPeer->GetSystemAddressFromIndex(0), true);
            m_pPeer->Shutdown(300);
            RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        }
    }
    CWalker(const CWalker&) = delete;
    CWalker& operator=(const CWalker&) = delete;

    // Local port 0 lets the system pick a free one, so several walkers can run in one process.
    // True means only that the attempt has begun: its outcome arrives later as a packet in Step().
    bool Start(const std::string& host, unsigned short port)
    {
        m_pPeer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor socket(0, nullptr);
        if (m_pPeer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED)
            return false;
        m_started = Clock::now();
        return m_pPeer->Connect(host.c_str(), port, "", 1, nullptr, 0, 6, 500) == RakNet::CONNECTION_ATTEMPT_STARTED;
    }

    void Step()
    {
        if (m_bOver)
            return;
        for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
            Handle(packet->data, packet->length);
            m_pPeer->DeallocatePacket(packet);
        }
        const auto now = Clock::now();
        // m_bOver is tested again because a packet handled just above may have ended this client.
        if (!m_bSpawned && !m_bOver && now - m_started > JOIN_LIMIT)
            End("failed");
        if (m_bSpawned && !m_bOver && now >= m_nextReport) {
            // Counted from now, not from the previous due time, so a late step is not followed by
            // a burst of catch-up reports.
            m_nextReport = now + REPORT_EVERY;
            Report(std::chrono::duration<float>(now - m_started).count());
        }
    }

    bool Over() const { return m_bOver; }

private:
    // The first cause wins: a kick followed by the loss of the connection prints only the "kicked"
    // line.
    void End(const char* what)
    {
        if (m_bOver)
            return;
        m_bOver = true;
        Say(std::string(what) + " " + m_name);
    }

    void Send(int id, const BitWriter& payload, PacketReliability reliability)
    {
        const std::vector<uint8_t> bytes = FrameMessage(id, payload);
        // Broadcasting with no address excluded reaches every connected system, which here is just
        // the server, as the peer allows a single connection.
        m_pPeer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), HIGH_PRIORITY,
                      reliability, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, true);
    }

    void Report(float seconds)
    {
        // The angle comes from elapsed time, not from a step per report, so late or lost reports
        // do not shift the path.
        const float a = ANGULAR_SPEED * seconds;
        OnFootRecord onFoot;
        onFoot.vecPosition = Vector3{m_fX + RADIUS * std::cos(a), m_fY + RADIUS * std::sin(a), GROUND_Z};
        // Per tick of 1/50 s, as the game counts speed.
        const float speed = RADIUS * ANGULAR_SPEED / 50.0f;
        // The derivative of the position above, scaled to a tick: 12 * 0.5 / 50 = 0.12. At angle 0
        // the walker is at x + 12 and moves by (0, 0.12).
        onFoot.vecVelocity = Vector3{-speed * std::sin(a), speed * std::cos(a), 0.0f};
        onFoot.byHealth = 100;
        // Sequenced and unreliable: a lost position is not resent and one that arrives late is
        // dropped, since the next report replaces it.
        Send(MSG_ONFOOT_SYNC, EncodeOnFootSync(0, onFoot), UNRELIABLE_SEQUENCED);
    }

    void Handle(const uint8_t* data, size_t length)
    {
        const uint8_t first = length ? data[0] : 0xFF;
        switch (first) {
        case ID_CONNECTION_REQUEST_ACCEPTED: {
            JoinRequest request;
            request.name = m_name;
            Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request), RELIABLE_ORDERED);
            return;
        }
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            End(m_bSpawned ? "disconnected" : "failed");
            return;
        case ID_CONNECTION_ATTEMPT_FAILED:
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_INVALID_PASSWORD:
        case ID_CONNECTION_BANNED:
        case ID_INCOMPATIBLE_PROTOCOL_VERSION:
            End("failed");
            return;
        default: break;
        }
        ReceivedMessage message;
        if (first >= ID_USER_PACKET_ENUM && DecodeMessage(data, length, message))
            HandleGame(message);
    }

    // The way to a spawn: server info is answered with a class choice, the handled request with a
    // spawn request, and the acceptance with the spawn itself. The state checks make a repeated
    // answer harmless, so no step is sent twice.
    void HandleGame(const ReceivedMessage& message)
    {
        BitReader in = message.Reader();
        switch (message.id) {
        case MSG_SERVER_INFO: {
            BitWriter current;
            current.WriteU8(0);
            Send(MSG_CLASS_CYCLE, current, RELIABLE_ORDERED);
            m_state = State::ChoosingClass;
            break;
        }
        case MSG_JOIN_REFUSED: End("failed"); break;
        case MSG_REQUEST_HANDLED:
            if (m_state == State::ChoosingClass) {
                Send(MSG_SPAWN_REQUEST, BitWriter(), RELIABLE_ORDERED);
                m_state = State::Spawning;
            }
            break;
        case MSG_SPAWN_ACCEPTED:
            if (m_state == State::Spawning) {
                Send(MSG_SPAWN, BitWriter(), RELIABLE_ORDERED);
                m_state = State::Spawned;
                m_bSpawned = true;
                // Due at once, so the first position goes out in the same Step() that handled the
                // acceptance.
                m_nextReport = Clock::now();
                Say("spawned " + m_name);
            }
            break;
        case MSG_CLIENT_MESSAGE: {
            in.ReadU32();  // colour
            Say("message " + m_name + " " + in.ReadText(in.ReadU32()));
            break;
        }
        case MSG_CHAT_LINE:
        case MSG_PRIVATE_MESSAGE_LINE: {
            // The fixed part is 49 bits: a 32-bit value, one flag bit and the 16-bit text length.
            // The text is then checked too, so a length of 5 needs 40 more bits; a shorter message
            // prints nothing.
            if (in.BitsLeft() < 32 + 1 + 16)
                break;
            in.ReadU32();
            in.ReadBit();
            const uint16_t size = in.ReadU16();
            if (in.BitsLeft() < size_t(size) * 8)
                break;
            Say("chat " + m_name + " " + in.ReadText(size));
            break;
        }
        case MSG_KICKED: End(in.ReadU8() ? "banned" : "kicked"); break;
        default: break;
        }
    }

    enum class State { Joining, ChoosingClass, Spawning, Spawned };

    const std::string m_name;
    const float m_fX, m_fY;
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    State m_state = State::Joining;
    Clock::time_point m_started;
    Clock::time_point m_nextReport;
    bool m_bSpawned = false;
    bool m_bOver = false;
};

void Usage()
{
    std::fprintf(stderr, "usage: tazu-test-walkers HOST PORT NAME:X:Y [NAME:X:Y...] [--seconds N]\n");
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> positional;
    double seconds = 120;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            char* end = nullptr;
            seconds = std::strtod(argv[++i], &end);
            // *end rejects trailing characters, as in "30s", and the negated range also rejects
            // NaN, which fails both comparisons.
            if (*end || !(seconds > 0 && seconds <= 3600)) {
                Usage();
                return 2;
            }
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 3) {
        Usage();
        return 2;
    }
    char* end = nullptr;
    const long port = std::strtol(positional[1].c_str(), &end, 10);
    if (*end || port < 1 || port > 65535) {
        Usage();
        return 2;
    }
    std::vector<std::unique_ptr<CWalker>> walkers;
    for (size_t i = 2; i < positional.size(); ++i) {
        const std::string& spec = positional[i];
        const size_t first = spec.find(':');
        // A missing first colon is passed on as npos, so the one test below covers both colons.
        // "Ann:10:-5" gives the name Ann, x 10 (strtof stops at the colon) and y -5.
        const size_t second = first == std::string::npos ? first : spec.find(':', first + 1);
        if (second == std::string::npos || first == 0) {
            Usage();
            return 2;
        }
        const float x = std::strtof(spec.c_str() + first + 1, nullptr);
        const float y = std::strtof(spec.c_str() + second + 1, nullptr);
        // Held by pointer because the class can be neither copied nor moved, which a growing
        // vector would need.
        walkers.push_back(std::make_unique<CWalker>(spec.substr(0, first), x, y));
        if (!walkers.back()->Start(positional[0], static_cast<unsigned short>(port))) {
            std::fprintf(stderr, "tazu-test-walkers: could not start a client\n");
            return 1;
        }
    }
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        bool anyLeft = false;
        for (auto& walker : walkers) {
            // Step() runs before the test of anyLeft, so every walker gets its turn even once one
            // is known to be left.
            walker->Step();
            anyLeft = anyLeft || !walker->Over();
        }
        if (!anyLeft)
            break;
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // The zero timeout keeps the loop from blocking on input. Whatever is read is thrown away;
        // only end of file or an error ends the run, so with /dev/null as standard input it stops
        // after one pass.
        if (poll(&input, 1, 0) > 0) {
            char buffer[256];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
                break;  // the parent is gone
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The exit code is 0 even if walkers failed to join; their fate is told only by the printed
    // lines.
    return 0;
}
