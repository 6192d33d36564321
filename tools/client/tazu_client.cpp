// tazu-client: one player for trying a game mode without the game. It
// joins, takes the current class and spawns, then sends what is typed (a
// line starting with '/' as a command, anything else as chat) and prints
// what the server says back: chat, client and game messages, deaths, who
// joins and leaves, kicks.
//
//   tazu-client HOST PORT NAME [--password TEXT] [--say TEXT]... [--wait SECONDS]
//
// With --say it sends those lines in order, waits --wait seconds (default
// 1) for the answers and leaves; without, it reads lines from standard
// input until its end, then waits the same. Exit code 0 after leaving, 1
// when it could not join, 2 for a wrong command line, 3 when kicked.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "client/client_protocol.h"
#include "shared/message_ids.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    std::string host;
    unsigned short port = 0;
    std::string name;
    std::string password;
    std::vector<std::string> lines;
    double waitSeconds = 1.0;
};

void Usage()
{
    std::fprintf(stderr,
                 "usage: tazu-client HOST PORT NAME [--password TEXT] [--say TEXT]... [--wait SECONDS]\n"
                 "  Joins, spawns and sends each --say line (\"/cmd ...\" as a command, else chat),\n"
                 "  or the lines typed on standard input; prints what the server sends back.\n");
}

bool ParseOptions(int argc, char** argv, Options& options)
{
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--say" && hasValue) {
            options.lines.push_back(argv[++i]);
        } else if (arg == "--wait" && hasValue) {
            char* end = nullptr;
            options.waitSeconds = std::strtod(argv[++i], &end);
            if (*end || options.waitSeconds < 0 || options.waitSeconds > 3600)
                return false;
        } else if (arg == "--password" && hasValue) {
            options.password = argv[++i];
        } else if (arg.rfind("--", 0) == 0) {
            return false;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 3)
        return false;
    options.host = positional[0];
    char* end = nullptr;
    const long port = std::strtol(positional[1].c_str(), &end, 10);
    if (*end || port < 1 || port > 65535)
        return false;
    options.port = static_cast<unsigned short>(port);
    options.name = positional[2];
    return !options.name.empty();
}

class CClient {
public:
    explicit CClient(const Options& options) : m_options(options) {}
    ~CClient()
    {
        if (m_pPeer) {
            m_pPeer->Shutdown(300);
            RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        }
    }

    bool Start()
    {
        m_pPeer = RakNet::RakPeerInterface::GetInstance();
        RakNet::SocketDescriptor socket(0, nullptr);
        if (m_pPeer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED)
            return false;
        // The password with its terminating NUL, as the server expects.
        return m_pPeer->Connect(m_options.host.c_str(), m_options.port, m_options.password.c_str(),
                                static_cast<int>(m_options.password.size() + 1), nullptr, 0, 6, 500) ==
               RakNet::CONNECTION_ATTEMPT_STARTED;
    }

    // Takes everything received; false once the connection is over.
    bool Pump()
    {
        for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
            Handle(packet->data, packet->length);
            m_pPeer->DeallocatePacket(packet);
        }
        return !m_bOver;
    }

    bool Spawned() const { return m_bSpawned; }
    bool Over() const { return m_bOver; }
    int ExitCode() const { return m_nExit; }

    void Say(const std::string& line)
    {
        if (line.empty())
            return;
        BitWriter text;
        const size_t length = line.size() < 511 ? line.size() : 511;
        text.WriteU16(static_cast<uint16_t>(length));
        text.WriteBytes(line.data(), length);
        Send(line[0] == '/' ? MSG_COMMAND : MSG_CHAT, text);
    }

    void Leave()
    {
        if (!m_bOver && m_bConnected)
            m_pPeer->CloseConnection(m_pPeer->GetSystemAddressFromIndex(0), true);
        m_bOver = true;
    }

private:
    void Send(int id, const BitWriter& payload)
    {
        const std::vector<uint8_t> bytes = FrameMessage(id, payload);
        m_pPeer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), HIGH_PRIORITY,
                      RELIABLE_ORDERED, 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, true);
    }

    void End(const char* what, int code)
    {
        std::printf("%s\n", what);
        std::fflush(stdout);
        m_bOver = true;
        m_nExit = code;
    }

    std::string NameOfKey(uint32_t key) const
    {
        const auto found = m_names.find(key & 0xFF);
        return found != m_names.end() ? found->second : "player " + std::to_string(key & 0xFF);
    }

    std::string NameOfSlot(uint8_t slot) const
    {
        if (slot == 255)
            return "nobody";
        return NameOfKey(slot);
    }

    void Print(const std::string& line)
    {
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    void Handle(const uint8_t* data, size_t length)
    {
        const uint8_t first = length ? data[0] : 0xFF;
        switch (first) {
        case ID_CONNECTION_REQUEST_ACCEPTED: {
            m_bConnected = true;
            JoinRequest request;
            request.name = m_options.name;
            request.password = m_options.password;
            Send(MSG_JOIN_REQUEST, EncodeJoinRequest(request));
            return;
        }
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            End(m_bSpawned ? "[disconnected]" : "[disconnected before joining]", m_bSpawned ? m_nExit : 1);
            return;
        case ID_CONNECTION_ATTEMPT_FAILED:
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_INVALID_PASSWORD:
        case ID_CONNECTION_BANNED:
        case ID_IP_RECENTLY_CONNECTED:
        case ID_INCOMPATIBLE_PROTOCOL_VERSION:
        case ID_ALREADY_CONNECTED:
            End(("[could not connect: RakNet answer " + std::to_string(first) + "]").c_str(), 1);
            return;
        default: break;
        }
        ReceivedMessage message;
        if (first >= ID_USER_PACKET_ENUM && DecodeMessage(data, length, message))
            HandleGame(message);
    }

    void HandleGame(const ReceivedMessage& message)
    {
        BitReader in = message.Reader();
        switch (message.id) {
        case MSG_SERVER_INFO: {
            const uint32_t key = in.ReadU32();
            for (int i = 0; i < 4; ++i)
                in.ReadFloat();
            const std::string server = in.ReadText(in.ReadU8());
            const std::string name = in.ReadText(in.ReadU8());
            m_names[key & 0xFF] = name;
            Print("[joined " + server + " as " + name + "]");
            BitWriter current;
            current.WriteU8(0);
            Send(MSG_CLASS_CYCLE, current);
            m_state = State::ChoosingClass;
            break;
        }
        case MSG_JOIN_REFUSED:
            End(("[join refused: code " + std::to_string(in.ReadU8()) + "]").c_str(), 1);
            break;
        case MSG_REQUEST_HANDLED:
            if (m_state == State::ChoosingClass) {
                Send(MSG_SPAWN_REQUEST, BitWriter());
                m_state = State::Spawning;
            }
            break;
        case MSG_SPAWN_ACCEPTED:
            if (m_state == State::Spawning) {
                Send(MSG_SPAWN, BitWriter());
                m_state = State::Spawned;
                m_bSpawned = true;
                Print("[spawned]");
            }
            break;
        case MSG_PLAYER_JOINED: {
            const uint32_t key = in.ReadU32();
            in.ReadU32();
            in.ReadU16();
            const std::string name = in.ReadText(in.ReadU8());
            m_names[key & 0xFF] = name;
            Print("[" + name + " is here]");
            break;
        }
        case MSG_PLAYER_LEFT: {
            const uint32_t key = in.ReadU32();
            Print("[" + NameOfKey(key) + " left, reason " + std::to_string(in.ReadU8()) + "]");
            m_names.erase(key & 0xFF);
            break;
        }
        case MSG_PLAYER_NAME: {
            const uint32_t key = in.ReadU32();
            const std::string name = in.ReadText(in.ReadU8());
            Print("[" + NameOfKey(key) + " is now " + name + "]");
            m_names[key & 0xFF] = name;
            break;
        }
        case MSG_PLAYER_DEATH: {
            const uint32_t key = in.ReadU32();
            const int reason = in.ReadU8();
            const uint8_t killer = in.ReadU8();
            const int bodyPart = in.ReadU8();
            Print("[death] " + NameOfKey(key) + " died (weapon " + std::to_string(reason) + ", killer " +
                  NameOfSlot(killer) + ", body part " + std::to_string(bodyPart) + ")");
            break;
        }
        case MSG_CLIENT_MESSAGE: {
            in.ReadU32();
            Print(in.ReadText(in.ReadU32()));
            break;
        }
        case MSG_GAME_MESSAGE: {
            const uint32_t type = in.ReadU32();
            Print("[game message " + std::to_string(type) + "] " + in.ReadText(in.ReadU32()));
            break;
        }
        case MSG_CHAT_LINE:
        case MSG_PRIVATE_MESSAGE_LINE: {
            if (in.BitsLeft() < 32 + 1 + 16)
                break;
            const uint32_t key = in.ReadU32();
            in.ReadBit();
            const uint16_t size = in.ReadU16();
            if (in.BitsLeft() < size_t(size) * 8)
                break;
            const std::string text = in.ReadText(size);
            Print((message.id == MSG_CHAT_LINE ? "<" : "[private] <") + NameOfKey(key) + "> " + text);
            break;
        }
        case MSG_KICKED:
            End(in.ReadU8() ? "[banned]" : "[kicked]", 3);
            break;
        default: break;
        }
    }

    enum class State { Joining, ChoosingClass, Spawning, Spawned };

    const Options& m_options;
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    State m_state = State::Joining;
    std::map<uint32_t, std::string> m_names;  // by slot
    bool m_bConnected = false;
    bool m_bSpawned = false;
    bool m_bOver = false;
    int m_nExit = 0;
};

// Pumps until the deadline or the end of the connection.
void PumpFor(CClient& client, double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (client.Pump() && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    CClient client(options);
    if (!client.Start()) {
        std::fprintf(stderr, "tazu-client: could not start a connection to %s:%u\n", options.host.c_str(),
                     options.port);
        return 1;
    }
    const auto joinDeadline = Clock::now() + std::chrono::seconds(15);
    while (client.Pump() && !client.Spawned() && Clock::now() < joinDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!client.Spawned()) {
        if (!client.Over())
            std::printf("[could not join within 15 s]\n");
        return client.Over() ? client.ExitCode() : 1;
    }
    if (!options.lines.empty()) {
        for (const auto& line : options.lines) {
            client.Say(line);
            PumpFor(client, 0.05);
        }
    } else {
        // Typed lines, read without blocking so that answers print at once.
        std::string pending;
        bool open = true;
        while (open && client.Pump()) {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (poll(&input, 1, 10) <= 0)
                continue;
            char buffer[512];
            const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
            if (got <= 0) {
                open = false;
                break;
            }
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                client.Say(line);
            }
        }
        client.Say(pending);
    }
    PumpFor(client, options.waitSeconds);
    const int code = client.Over() ? client.ExitCode() : 0;
    client.Leave();
    return code;
}
