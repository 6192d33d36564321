#include "hostile_fleet.h"

#include <cstdio>
#include <thread>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"

CFleetClient::CFleetClient(const std::string& bindAddress)
{
    m_pPeer = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor socket(0, bindAddress.c_str());
    if (m_pPeer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED) {
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        m_pPeer = nullptr;
    }
}

CFleetClient::~CFleetClient()
{
    if (m_pPeer) {
        m_pPeer->Shutdown(0);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
    }
}

void CFleetClient::Stop()
{
    if (m_pPeer)
        m_pPeer->Shutdown(0);
    m_state = State::Closed;
}

void StopFleet(std::vector<std::unique_ptr<CFleetClient>>& fleet)
{
    constexpr size_t AT_ONCE = 50;
    for (size_t start = 0; start < fleet.size(); start += AT_ONCE) {
        std::vector<std::thread> threads;
        for (size_t i = start; i < fleet.size() && i < start + AT_ONCE; ++i)
            threads.emplace_back([client = fleet[i].get()] { client->Stop(); });
        for (auto& t : threads)
            t.join();
    }
    fleet.clear();
}

bool CFleetClient::Connect(uint16_t port)
{
    if (!m_pPeer)
        return false;
    m_usServerPort = port;
    const char password[1] = {0};
    // Attempts every 250 ms, 12 of them: a verdict comes within 3 s.
    if (m_pPeer->Connect("127.0.0.1", port, password, 1, nullptr, 0, 12, 250) != RakNet::CONNECTION_ATTEMPT_STARTED) {
        m_state = State::Failed;
        return false;
    }
    m_state = State::Connecting;
    return true;
}

void CFleetClient::Send(int id, const std::vector<uint8_t>& payload)
{
    if (!m_pPeer || m_state != State::Connected)
        return;
    BitWriter message;
    AppendMessageId(message, id);
    message.WriteBytes(payload.data(), payload.size());
    m_pPeer->Send(reinterpret_cast<const char*>(message.Data()), static_cast<int>(message.ByteCount()), HIGH_PRIORITY,
                  RELIABLE_ORDERED, 0, RakNet::SystemAddress("127.0.0.1", m_usServerPort), false);
}

void CFleetClient::Close()
{
    if (m_pPeer && m_state == State::Connected)
        m_pPeer->CloseConnection(RakNet::SystemAddress("127.0.0.1", m_usServerPort), true, 0, LOW_PRIORITY);
    m_state = State::Closed;
}

void CFleetClient::Drop()
{
    if (m_pPeer && m_usServerPort)
        m_pPeer->CloseConnection(RakNet::SystemAddress("127.0.0.1", m_usServerPort), false);
    m_state = State::Idle;
    m_nRefusalId = 0;
    m_inbox.clear();
}

bool CFleetClient::Reusable() const
{
    if (!m_pPeer)
        return false;
    if (!m_usServerPort)
        return true;
    const RakNet::ConnectionState state =
        m_pPeer->GetConnectionState(RakNet::SystemAddress("127.0.0.1", m_usServerPort));
    return state == RakNet::IS_NOT_CONNECTED || state == RakNet::IS_DISCONNECTED;
}

void CFleetClient::Pump()
{
    if (!m_pPeer)
        return;
    for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
        const uint8_t first = packet->length ? packet->data[0] : 0xFF;
        switch (first) {
        case ID_CONNECTION_REQUEST_ACCEPTED:
            if (m_state == State::Connecting)
                m_state = State::Connected;
            break;
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_CONNECTION_BANNED:
        case ID_INVALID_PASSWORD:
        case ID_ALREADY_CONNECTED:
        case ID_INCOMPATIBLE_PROTOCOL_VERSION:
        case ID_IP_RECENTLY_CONNECTED:
            m_nRefusalId = first;
            m_state = State::Refused;
            break;
        case ID_CONNECTION_ATTEMPT_FAILED:
            m_nRefusalId = first;
            m_state = State::Failed;
            break;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            m_state = State::Closed;
            break;
        default: {
            ReceivedMessage message;
            if (DecodeMessage(packet->data, packet->length, message))
                m_inbox.push_back(std::move(message));
            break;
        }
        }
        m_pPeer->DeallocatePacket(packet);
    }
}

bool CFleetClient::Take(int id, ReceivedMessage* out)
{
    for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
        if (it->id == id) {
            if (out)
                *out = std::move(*it);
            m_inbox.erase(it);
            return true;
        }
    }
    return false;
}

const char* ToString(CFleetClient::State state)
{
    switch (state) {
    case CFleetClient::State::Idle: return "idle";
    case CFleetClient::State::Connecting: return "connecting";
    case CFleetClient::State::Connected: return "connected";
    case CFleetClient::State::Refused: return "refused";
    case CFleetClient::State::Failed: return "failed";
    case CFleetClient::State::Closed: return "closed";
    }
    return "?";
}

namespace {

const char* ToString(RakNet::ConnectionState state)
{
    switch (state) {
    case RakNet::IS_PENDING: return "pending";
    case RakNet::IS_CONNECTING: return "connecting";
    case RakNet::IS_CONNECTED: return "connected";
    case RakNet::IS_DISCONNECTING: return "disconnecting";
    case RakNet::IS_SILENTLY_DISCONNECTING: return "silently disconnecting";
    case RakNet::IS_DISCONNECTED: return "disconnected";
    case RakNet::IS_NOT_CONNECTED: return "not connected";
    }
    return "?";
}

}  // namespace

std::string CFleetClient::Describe() const
{
    std::string text = ToString(m_state);
    if (m_nRefusalId)
        text += " (refusal " + std::to_string(m_nRefusalId) + ")";
    if (!m_pPeer)
        return text + ", no peer";
    if (!m_usServerPort)
        return text + ", never connected";
    const RakNet::ConnectionState state =
        m_pPeer->GetConnectionState(RakNet::SystemAddress("127.0.0.1", m_usServerPort));
    return text + ", RakNet " + ToString(state);
}

uint64_t CFleetClient::Guid() const
{
    return m_pPeer ? m_pPeer->GetMyGUID().g : 0;
}

bool DriveFleet(ServerFixture& fixture, std::vector<std::unique_ptr<CFleetClient>>& fleet,
                const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        for (auto& client : fleet)
            client->Pump();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        fixture.Tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string LoopbackAddress(int n)
{
    char text[24];
    std::snprintf(text, sizeof text, "127.0.%d.%d", 1 + n / 250, 1 + n % 250);
    return text;
}
