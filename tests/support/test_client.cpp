/*
 * Runs one RakNet peer for a test and gathers what it delivers in an inbox searched by identifier.
 * Connecting starts the peer if needed and reads packets itself until a verdict comes; from then
 * on Pump takes the packets in and keeps the connection flags current. WaitFor, Drain, Count and
 * the disconnect waits pump on their own, whereas Take sees only what is already in the inbox.
 * Nothing is locked, so calls on one client belong on one thread.
 */
#include "support/test_client.h"

#include <chrono>
#include <thread>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"

namespace {

using Clock = std::chrono::steady_clock;

bool Expired(Clock::time_point deadline)
{
    return Clock::now() >= deadline;
}

Clock::time_point DeadlineAfter(int timeoutMs)
{
    // A negative timeout counts as zero, which gives a deadline that has already passed.
    return Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
}

void PauseBriefly()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A wait that keeps the loops bounded even if a test passes a huge timeout.
constexpr int MAX_TIMEOUT_MS = 30000;

int BoundTimeout(int timeoutMs)
{
    return timeoutMs > MAX_TIMEOUT_MS ? MAX_TIMEOUT_MS : timeoutMs;
}

RakNet::SystemAddress ServerAddress(uint16_t port)
{
    RakNet::SystemAddress address("127.0.0.1", port);
    return address;
}

}  // namespace

const char* ToString(ConnectResult result)
{
    switch (result) {
    case ConnectResult::Connected: return "Connected";
    case ConnectResult::InvalidPassword: return "InvalidPassword";
    case ConnectResult::AttemptFailed: return "AttemptFailed";
    case ConnectResult::NoFreeConnections: return "NoFreeConnections";
    case ConnectResult::Banned: return "Banned";
    case ConnectResult::Refused: return "Refused";
    case ConnectResult::TimedOut: return "TimedOut";
    case ConnectResult::StartFailed: return "StartFailed";
    }
    return "?";
}


TestClient::TestClient() {}

TestClient::~TestClient()
{
    if (m_pPeer) {
        if (m_bConnected)
            m_pPeer->CloseConnection(ServerAddress(m_usServerPort), true);
        // A short block lets the notice go out; the server need not be
        // ticking for RakNet to acknowledge it.
        m_pPeer->Shutdown(m_bConnected ? 30 : 0);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        m_pPeer = nullptr;
    }
}

bool TestClient::StartPeer()
{
    // The peer is kept between connections, so its port and GUID stay the same and a new local
    // address has no effect until Vanish has removed the peer.
    if (m_pPeer)
        return true;
    m_pPeer = RakNet::RakPeerInterface::GetInstance();
    // Port 0 lets the system pick a free port, so several clients can run side by side; the port
    // chosen is read back after startup.
    RakNet::SocketDescriptor socket(0, m_szLocalAddress.c_str());
    if (m_pPeer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED) {
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        m_pPeer = nullptr;
        return false;
    }
    m_usLocalPort = m_pPeer->GetMyBoundAddress(0).GetPort();
    return true;
}

ConnectResult TestClient::Connect(uint16_t port, const std::string& password, int timeoutMs)
{
    // The extra byte is the terminating NUL: "abc" goes out as 4 bytes and an empty password as 1.
    return ConnectWithPasswordBytes(port, password.c_str(), static_cast<int>(password.size() + 1), timeoutMs);
}

ConnectResult TestClient::ConnectWithPasswordBytes(uint16_t port, const void* password, int length, int timeoutMs)
{
    timeoutMs = BoundTimeout(timeoutMs);
    // A client that is still connected has to disconnect first; it gets the same result as one
    // whose peer could not start.
    if (m_bConnected || !StartPeer())
        return ConnectResult::StartFailed;
    m_usServerPort = port;
    // Forgets how the last connection ended, or WaitForDisconnect would return at once on the new
    // one. The inbox is not cleared, so older messages stay until they are taken or drained.
    m_bDisconnected = false;
    m_nDisconnectId = 0;
    m_nIndex = -1;

    // RakNet gives up by itself after its attempts; spread them over the
    // timeout so that its verdict arrives inside it.
    const unsigned attemptGapMs = 250;
    unsigned attempts = static_cast<unsigned>(timeoutMs) / attemptGapMs;
    if (attempts < 1)
        attempts = 1;
    // Keeps one gap in reserve for the verdict to arrive: 30000 ms gives 120 attempts, cut to 119,
    // which span 29750 ms. A timeout of 200 ms gives 0, raised to 1.
    if (attempts > 1)
        --attempts;
    if (m_pPeer->Connect("127.0.0.1", port, static_cast<const char*>(password), length, nullptr, 0, attempts,
                         attemptGapMs) != RakNet::CONNECTION_ATTEMPT_STARTED)
        return ConnectResult::StartFailed;

    const auto deadline = DeadlineAfter(timeoutMs);
    while (!Expired(deadline)) {
        for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
            // An empty packet has no first byte to read; 0xFF sends it to the default branch.
            const uint8_t first = packet->length ? packet->data[0] : 0xFF;
            std::optional<ConnectResult> verdict;
            switch (first) {
            case ID_CONNECTION_REQUEST_ACCEPTED: verdict = ConnectResult::Connected; break;
            case ID_INVALID_PASSWORD: verdict = ConnectResult::InvalidPassword; break;
            case ID_CONNECTION_ATTEMPT_FAILED: verdict = ConnectResult::AttemptFailed; break;
            case ID_NO_FREE_INCOMING_CONNECTIONS: verdict = ConnectResult::NoFreeConnections; break;
            case ID_CONNECTION_BANNED: verdict = ConnectResult::Banned; break;
            case ID_ALREADY_CONNECTED:
            case ID_INCOMPATIBLE_PROTOCOL_VERSION:
            case ID_IP_RECENTLY_CONNECTED:
            case ID_OUR_SYSTEM_REQUIRES_SECURITY:
            case ID_PUBLIC_KEY_MISMATCH: verdict = ConnectResult::Refused; break;
            default: {
                // Messages that arrive before the verdict are kept for later waits instead of
                // being lost.
                ReceivedMessage message;
                if (DecodeMessage(packet->data, packet->length, message))
                    m_inbox.push_back(std::move(message));
                break;
            }
            }
            // The verdict is held back until the packet has been returned to RakNet. Packets
            // queued behind it stay there for the next Pump.
            m_pPeer->DeallocatePacket(packet);
            if (verdict) {
                m_bConnected = *verdict == ConnectResult::Connected;
                return *verdict;
            }
        }
        PauseBriefly();
    }
    // Ends the attempt still under way, so that a late acceptance does not follow a reported
    // time-out.
    m_pPeer->CancelConnectionAttempt(ServerAddress(port));
    return ConnectResult::TimedOut;
}

void TestClient::Send(int id, const BitWriter& payload, int reliability, bool withTimestamp, uint32_t timestamp)
{
    BitWriter message;
    if (withTimestamp) {
        // The marker and the time put 5 bytes ahead of the message identifier.
        message.WriteU8(ID_TIMESTAMP);
        message.WriteU32(timestamp);
    }
    AppendMessageId(message, id);
    BitReader bits(payload.Data(), payload.ByteCount());
    // Copied bit by bit because a payload need not end on a byte boundary: 13 bits add 13 bits to
    // the message, not the 16 of the two bytes that hold them.
    for (size_t i = 0; i < payload.BitCount(); ++i)
        message.WriteBit(bits.ReadBit());
    SendRaw(message.Bytes(), reliability);
}

void TestClient::SendRaw(const std::vector<uint8_t>& bytes, int reliability)
{
    // Without a connection the message is dropped silently, so a test that sends too early notices
    // only by the missing answer.
    if (!m_pPeer || !m_bConnected || bytes.empty())
        return;
    // Ordered messages all share channel 0 and therefore arrive in the order they were sent.
    m_pPeer->Send(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), HIGH_PRIORITY,
                  static_cast<PacketReliability>(reliability), 0, ServerAddress(m_usServerPort), false);
}

void TestClient::HandleStateMessage(const ReceivedMessage& message)
{
    if (message.id == ID_DISCONNECTION_NOTIFICATION || message.id == ID_CONNECTION_LOST) {
        m_bConnected = false;
        m_bDisconnected = true;
        m_nDisconnectId = message.id;
    }
}

void TestClient::Pump()
{
    if (!m_pPeer)
        return;
    for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
        ReceivedMessage message;
        if (DecodeMessage(packet->data, packet->length, message)) {
            // Must come before the move below, which empties the message. A closing notice also
            // goes into the inbox, so tests can wait for it by identifier.
            HandleStateMessage(message);
            m_inbox.push_back(std::move(message));
        }
        m_pPeer->DeallocatePacket(packet);
    }
}

std::optional<ReceivedMessage> TestClient::Take(int id)
{
    // Searches from the oldest message on; those with other identifiers keep their place and
    // order.
    for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
        if (it->id == id) {
            ReceivedMessage message = std::move(*it);
            m_inbox.erase(it);
            return message;
        }
    }
    return std::nullopt;
}

std::optional<ReceivedMessage> TestClient::WaitFor(int id, int timeoutMs, const std::function<void()>& between)
{
    const auto deadline = DeadlineAfter(BoundTimeout(timeoutMs));
    for (;;) {
        // Pumping and looking come before the deadline check, so even a zero timeout finds a
        // message that has already arrived. The callback runs only after a miss.
        Pump();
        if (auto message = Take(id))
            return message;
        if (Expired(deadline))
            return std::nullopt;
        if (between)
            between();
        PauseBriefly();
    }
}

std::vector<ReceivedMessage> TestClient::Drain()
{
    Pump();
    std::vector<ReceivedMessage> out(std::make_move_iterator(m_inbox.begin()), std::make_move_iterator(m_inbox.end()));
    // Moving the elements out leaves emptied messages behind in the deque, which have to go.
    m_inbox.clear();
    return out;
}

int TestClient::Count(int id)
{
    Pump();
    int n = 0;
    for (const auto& message : m_inbox)
        if (message.id == id)
            ++n;
    return n;
}

void TestClient::Disconnect(int timeoutMs)
{
    if (!m_pPeer || !m_bConnected)
        return;
    const RakNet::SystemAddress server = ServerAddress(m_usServerPort);
    m_pPeer->CloseConnection(server, true);
    // Only the connected flag drops here. WasDisconnected is left to closing messages that Pump
    // receives, so it does not report a disconnect made by the client itself.
    m_bConnected = false;
    const auto deadline = DeadlineAfter(BoundTimeout(timeoutMs));
    auto closed = [&] {
        const RakNet::ConnectionState state = m_pPeer->GetConnectionState(server);
        // Both states mean finished: RakNet may still list the server as disconnected or may
        // already have forgotten it.
        return state == RakNet::IS_DISCONNECTED || state == RakNet::IS_NOT_CONNECTED;
    };
    while (!Expired(deadline) && !closed()) {
        Pump();
        PauseBriefly();
    }
}

void TestClient::Vanish()
{
    if (!m_pPeer)
        return;
    // Shutdown(0) sends no notices; the socket goes with the peer, so the
    // server's retries reach nobody.
    m_pPeer->Shutdown(0);
    RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
    // Pointers obtained from Peer() are invalid from here on. A later connect starts a new peer.
    m_pPeer = nullptr;
    m_bConnected = false;
}

bool TestClient::WaitForDisconnect(int timeoutMs, const std::function<void()>& between)
{
    const auto deadline = DeadlineAfter(BoundTimeout(timeoutMs));
    for (;;) {
        Pump();
        // Checked before the missing peer, so a disconnect seen earlier still counts after Vanish.
        if (m_bDisconnected)
            return true;
        if (!m_pPeer || Expired(deadline))
            return false;
        if (between)
            between();
        PauseBriefly();
    }
}

uint16_t TestClient::LocalPort() const
{
    // The stored port outlives the peer, hence the check.
    return m_pPeer ? m_usLocalPort : 0;
}

uint64_t TestClient::Guid() const
{
    return m_pPeer ? m_pPeer->GetMyGUID().g : 0;
}
