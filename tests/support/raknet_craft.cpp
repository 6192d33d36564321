#include "support/raknet_craft.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "BitStream.h"
#include "GetTime.h"
#include "MessageIdentifiers.h"
#include "PacketPriority.h"
#include "RakNetTypes.h"
#include "RakNetVersion.h"
#include "RakPeerInterface.h"
#include "net/connection_guard.h"

namespace craft {

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point DeadlineAfter(int ms) { return Clock::now() + std::chrono::milliseconds(ms); }

int MsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

bool IsReliable(int reliability)
{
    return reliability == RELIABLE || reliability == RELIABLE_ORDERED || reliability == RELIABLE_SEQUENCED;
}
bool IsSequenced(int reliability) { return reliability == UNRELIABLE_SEQUENCED || reliability == RELIABLE_SEQUENCED; }
bool IsOrderedOrSequenced(int reliability) { return IsSequenced(reliability) || reliability == RELIABLE_ORDERED; }

std::vector<uint8_t> Bytes(RakNet::BitStream& bs)
{
    const uint8_t* data = bs.GetData();
    return std::vector<uint8_t>(data, data + bs.GetNumberOfBytesUsed());
}

RakNet::SystemAddress Loopback(uint16_t port)
{
    return RakNet::SystemAddress("127.0.0.1", port);
}

void WriteOfflineHeader(RakNet::BitStream& bs, uint8_t id)
{
    bs.Write(static_cast<RakNet::MessageID>(id));
    bs.WriteAlignedBytes(RAKNET_OFFLINE_MESSAGE_ID, sizeof(RAKNET_OFFLINE_MESSAGE_ID));
}

void WriteRanges(RakNet::BitStream& bs, const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    bs.AlignWriteToByteBoundary();
    bs.Write(static_cast<unsigned short>(ranges.size()));
    for (const auto& range : ranges) {
        const unsigned char single = range.first == range.second ? 1 : 0;
        bs.Write(single);
        bs.Write(RakNet::uint24_t(range.first));
        if (!single)
            bs.Write(RakNet::uint24_t(range.second));
    }
}

}  // namespace

void PauseBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

CraftedMessage Fragment(uint16_t splitId, uint32_t count, uint32_t index, std::vector<uint8_t> data,
                        uint32_t bitLength)
{
    CraftedMessage message;
    message.split = true;
    message.splitId = splitId;
    message.splitCount = count;
    message.splitIndex = index;
    message.data = std::move(data);
    message.bitLength = bitLength;
    return message;
}

std::vector<uint8_t> BuildDataDatagram(uint32_t datagramNumber, const std::vector<CraftedMessage>& messages)
{
    RakNet::BitStream bs;
    bs.Write(true);   // valid
    bs.Write(false);  // ack
    bs.Write(false);  // nak
    bs.Write(false);  // packet pair
    bs.Write(false);  // continuous send
    bs.Write(false);  // needs B and AS
    bs.AlignWriteToByteBoundary();
    bs.Write(RakNet::uint24_t(datagramNumber));

    for (const CraftedMessage& m : messages) {
        bs.AlignWriteToByteBoundary();
        const unsigned char reliability = static_cast<unsigned char>(m.reliability);
        bs.WriteBits(&reliability, 3, true);
        bs.Write(m.split);
        bs.AlignWriteToByteBoundary();
        const uint32_t bits = m.bitLength ? m.bitLength : uint32_t(m.data.size() * 8);
        const unsigned short bits16 = static_cast<unsigned short>(bits);
        bs.WriteAlignedVar16(reinterpret_cast<const char*>(&bits16));
        if (IsReliable(m.reliability))
            bs.Write(RakNet::uint24_t(uint32_t(m.reliableNumber < 0 ? 0 : m.reliableNumber)));
        bs.AlignWriteToByteBoundary();
        if (IsSequenced(m.reliability))
            bs.Write(RakNet::uint24_t(m.sequencingIndex));
        if (IsOrderedOrSequenced(m.reliability)) {
            bs.Write(RakNet::uint24_t(m.orderingIndex));
            bs.WriteAlignedVar8(reinterpret_cast<const char*>(&m.orderingChannel));
        }
        if (m.split) {
            bs.WriteAlignedVar32(reinterpret_cast<const char*>(&m.splitCount));
            bs.WriteAlignedVar16(reinterpret_cast<const char*>(&m.splitId));
            bs.WriteAlignedVar32(reinterpret_cast<const char*>(&m.splitIndex));
        }
        std::vector<uint8_t> payload = m.data;
        payload.resize((bits16 + 7u) / 8u, 0);
        if (!payload.empty())
            bs.WriteAlignedBytes(payload.data(), unsigned(payload.size()));
    }
    return Bytes(bs);
}

std::vector<uint8_t> BuildNakDatagram(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    RakNet::BitStream bs;
    bs.Write(true);   // valid
    bs.Write(false);  // ack
    bs.Write(true);   // nak
    WriteRanges(bs, ranges);
    return Bytes(bs);
}

std::vector<uint8_t> BuildAckDatagram(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
{
    RakNet::BitStream bs;
    bs.Write(true);   // valid
    bs.Write(true);   // ack
    bs.Write(false);  // no B and AS
    WriteRanges(bs, ranges);
    return Bytes(bs);
}

std::vector<uint8_t> BuildOpenConnectionRequest2(uint16_t serverPort, uint64_t guid, uint16_t mtu)
{
    RakNet::BitStream bs;
    WriteOfflineHeader(bs, ID_OPEN_CONNECTION_REQUEST_2);
    bs.Write(Loopback(serverPort));
    bs.Write(mtu);
    bs.Write(RakNet::RakNetGUID(guid));
    return Bytes(bs);
}

bool ParseDatagram(const uint8_t* data, int length, ParsedDatagram& out)
{
    out = ParsedDatagram();
    if (!data || length < 1)
        return false;
    RakNet::BitStream bs(const_cast<unsigned char*>(data), unsigned(length), false);
    bool valid = false;
    bs.Read(valid);
    if (!valid)
        return false;
    bs.Read(out.ack);
    if (out.ack)
        return true;
    bs.Read(out.nak);
    if (out.nak)
        return true;
    bool ignored = false;
    bs.Read(ignored);
    bs.Read(ignored);
    bs.Read(ignored);
    bs.AlignReadToByteBoundary();
    RakNet::uint24_t number;
    if (!bs.Read(number))
        return false;
    out.number = number.val;

    while (bs.GetNumberOfUnreadBits() >= 32) {
        ParsedMessage m;
        bs.AlignReadToByteBoundary();
        unsigned char reliability = 0;
        bs.ReadBits(&reliability, 3);
        m.reliability = reliability;
        bs.Read(m.split);
        bs.AlignReadToByteBoundary();
        unsigned short bits = 0;
        bs.ReadAlignedVar16(reinterpret_cast<char*>(&bits));
        RakNet::uint24_t index;
        if (IsReliable(m.reliability))
            bs.Read(index);
        bs.AlignReadToByteBoundary();
        if (IsSequenced(m.reliability))
            bs.Read(index);
        if (IsOrderedOrSequenced(m.reliability)) {
            bs.Read(index);
            unsigned char channel = 0;
            bs.ReadAlignedVar8(reinterpret_cast<char*>(&channel));
        }
        if (m.split) {
            uint32_t count = 0, splitIndex = 0;
            uint16_t id = 0;
            bs.ReadAlignedVar32(reinterpret_cast<char*>(&count));
            bs.ReadAlignedVar16(reinterpret_cast<char*>(&id));
            bs.ReadAlignedVar32(reinterpret_cast<char*>(&splitIndex));
        }
        if (bits == 0)
            return false;
        m.data.resize((bits + 7u) / 8u);
        if (!bs.ReadAlignedBytes(m.data.data(), unsigned(m.data.size())))
            return false;
        out.messages.push_back(std::move(m));
    }
    return true;
}

// ---- CUdpSocket ----

CUdpSocket::CUdpSocket(const char* bindAddress, uint16_t port)
{
    m_nFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (m_nFd < 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (inet_pton(AF_INET, bindAddress, &local.sin_addr) != 1 ||
        bind(m_nFd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        close(m_nFd);
        m_nFd = -1;
        return;
    }
    socklen_t size = sizeof(local);
    getsockname(m_nFd, reinterpret_cast<sockaddr*>(&local), &size);
    m_usPort = ntohs(local.sin_port);
}

CUdpSocket::~CUdpSocket()
{
    if (m_nFd >= 0)
        close(m_nFd);
}

bool CUdpSocket::SendTo(uint16_t port, const std::vector<uint8_t>& bytes)
{
    if (m_nFd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sendto(m_nFd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)) ==
           ssize_t(bytes.size());
}

int CUdpSocket::Receive(uint8_t* buffer, int capacity, int timeoutMs)
{
    if (m_nFd < 0)
        return -1;
    pollfd p{m_nFd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0)
        return -1;
    const ssize_t n = recv(m_nFd, buffer, size_t(capacity), 0);
    return n >= 0 ? int(n) : -1;
}

// ---- CHandshakeFlood ----

CHandshakeFlood::CHandshakeFlood(const char* address, int count, uint16_t serverPort)
{
    // RakNet turns away a request whose GUID another one already holds.
    static std::atomic<uint64_t> s_ullNextGuid{0xF100D00000000000ull};
    for (int i = 0; i < count; ++i) {
        m_sockets.push_back(std::make_unique<CUdpSocket>(address));
        if (!m_sockets.back()->IsOpen())
            return;
        m_sockets.back()->SendTo(serverPort, BuildOpenConnectionRequest2(serverPort, s_ullNextGuid++));
    }
    m_bSent = true;
}

int CHandshakeFlood::Answered(int atLeast, int timeoutMs)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    while (m_nAnswered < atLeast && MsLeft(deadline) > 0) {
        for (auto& socket : m_sockets) {
            uint8_t buffer[2048];
            if (socket->Receive(buffer, sizeof buffer, 0) > 0 && buffer[0] == ID_OPEN_CONNECTION_REPLY_2)
                ++m_nAnswered;
        }
        PauseBriefly();
    }
    return m_nAnswered;
}

// ---- CRawRakClient ----

CRawRakClient::CRawRakClient(const char* bindAddress) : m_socket(bindAddress)
{
    std::random_device random;
    m_ullGuid = (uint64_t(random()) << 32) ^ random();
}

bool CRawRakClient::ReceiveOffline(uint8_t id, std::vector<uint8_t>& out, int timeoutMs)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    uint8_t buffer[2048];
    for (;;) {
        const int n = m_socket.Receive(buffer, sizeof(buffer), MsLeft(deadline));
        if (n < 0)
            return false;
        if (n > 0 && buffer[0] == id) {
            out.assign(buffer, buffer + n);
            return true;
        }
        if (n > 0 && (buffer[0] & 0x80))
            HandleDatagram(buffer, n);
    }
}

bool CRawRakClient::Connect(uint16_t serverPort, const std::vector<uint8_t>& password, int timeoutMs)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    return OpenHandshake(serverPort, timeoutMs) && FinishHandshake(password, MsLeft(deadline));
}

bool CRawRakClient::OpenHandshake(uint16_t serverPort, int timeoutMs)
{
    if (!m_socket.IsOpen())
        return false;
    m_usServerPort = serverPort;
    const auto deadline = DeadlineAfter(timeoutMs);
    const uint16_t mtu = 1492;

    // The offline part: RakNet answers each request with the matching reply.
    std::vector<uint8_t> reply;
    bool open = false;
    while (!open && MsLeft(deadline) > 0) {
        RakNet::BitStream request1;
        WriteOfflineHeader(request1, ID_OPEN_CONNECTION_REQUEST_1);
        request1.Write(static_cast<RakNet::MessageID>(RAKNET_PROTOCOL_VERSION));
        request1.PadWithZeroToByteLength(mtu - 28);  // less the UDP and IP headers
        m_socket.SendTo(serverPort, Bytes(request1));
        if (!ReceiveOffline(ID_OPEN_CONNECTION_REPLY_1, reply, 200))
            continue;
        m_socket.SendTo(serverPort, BuildOpenConnectionRequest2(serverPort, m_ullGuid, mtu));
        open = ReceiveOffline(ID_OPEN_CONNECTION_REPLY_2, reply, 200);
    }
    return open;
}

bool CRawRakClient::FinishHandshake(const std::vector<uint8_t>& password, int timeoutMs)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    const uint16_t serverPort = m_usServerPort;
    // The connected part: a reliable connection request with the password.
    RakNet::BitStream request;
    request.Write(static_cast<RakNet::MessageID>(ID_CONNECTION_REQUEST));
    request.Write(RakNet::RakNetGUID(m_ullGuid));
    request.Write(RakNet::GetTime());
    request.Write(static_cast<unsigned char>(0));  // no security
    if (!password.empty())
        request.WriteAlignedBytes(password.data(), unsigned(password.size()));
    CraftedMessage connectionRequest;
    connectionRequest.data = Bytes(request);
    SendMessages({connectionRequest});

    std::vector<uint8_t> accepted;
    if (!WaitFor(ID_CONNECTION_REQUEST_ACCEPTED, MsLeft(deadline), &accepted))
        return false;

    RakNet::BitStream incoming;
    incoming.Write(static_cast<RakNet::MessageID>(ID_NEW_INCOMING_CONNECTION));
    incoming.Write(Loopback(serverPort));
    for (int i = 0; i < MAXIMUM_NUMBER_OF_INTERNAL_IDS; ++i)
        incoming.Write(RakNet::UNASSIGNED_SYSTEM_ADDRESS);
    incoming.Write(RakNet::GetTime());
    incoming.Write(RakNet::GetTime());
    CraftedMessage newIncoming;
    newIncoming.data = Bytes(incoming);
    SendMessages({newIncoming});
    return true;
}

void CRawRakClient::SendMessages(std::vector<CraftedMessage> messages)
{
    for (CraftedMessage& m : messages) {
        if (IsReliable(m.reliability) && m.reliableNumber < 0)
            m.reliableNumber = m_uNextReliable++;
    }
    m_socket.SendTo(m_usServerPort, BuildDataDatagram(m_uNextDatagram++, messages));
}

void CRawRakClient::SendDatagram(const std::vector<uint8_t>& bytes) { m_socket.SendTo(m_usServerPort, bytes); }

void CRawRakClient::HandleDatagram(const uint8_t* data, int length)
{
    ParsedDatagram datagram;
    if (!ParseDatagram(data, length, datagram) || datagram.ack || datagram.nak)
        return;
    m_socket.SendTo(m_usServerPort, BuildAckDatagram({{datagram.number, datagram.number}}));
    for (ParsedMessage& m : datagram.messages) {
        if (!m.split)
            m_inbox.push_back(std::move(m.data));
    }
}

void CRawRakClient::Pump(int timeoutMs)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    uint8_t buffer[2048];
    do {
        const int n = m_socket.Receive(buffer, sizeof(buffer), MsLeft(deadline));
        if (n > 0)
            HandleDatagram(buffer, n);
    } while (MsLeft(deadline) > 0);
}

bool CRawRakClient::WaitFor(uint8_t id, int timeoutMs, std::vector<uint8_t>* out)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    uint8_t buffer[2048];
    for (;;) {
        for (auto it = m_inbox.begin(); it != m_inbox.end(); ++it) {
            if (!it->empty() && (*it)[0] == id) {
                if (out)
                    *out = std::move(*it);
                m_inbox.erase(it);
                return true;
            }
        }
        if (MsLeft(deadline) == 0)
            return false;
        const int n = m_socket.Receive(buffer, sizeof(buffer), MsLeft(deadline));
        if (n > 0)
            HandleDatagram(buffer, n);
    }
}

// ---- CPeerServer ----

CPeerServer::CPeerServer(const std::vector<uint8_t>& password)
{
    m_pPeer = RakNet::RakPeerInterface::GetInstance();
    RakNet::SocketDescriptor socket(0, "127.0.0.1");
    m_bStarted = m_pPeer->Startup(100, &socket, 1) == RakNet::RAKNET_STARTED;
    m_pPeer->SetMaximumIncomingConnections(100);
    // Asked once: RakNet answers this through its update thread, which a test
    // may find stuck.
    if (m_bStarted)
        m_usPort = m_pPeer->GetMyBoundAddress().GetPort();
    if (!password.empty())
        m_pPeer->SetIncomingPassword(reinterpret_cast<const char*>(password.data()), int(password.size()));
}

CPeerServer::~CPeerServer()
{
    if (!m_pPeer)
        return;
    m_pPeer->Shutdown(100);
    RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
}


void CPeerServer::Pump()
{
    if (!m_pPeer)
        return;
    for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
        if (packet->length > 0)
            m_events.push_back(Event{packet->data[0], packet->systemAddress.GetPort(),
                                     std::vector<uint8_t>(packet->data, packet->data + packet->length)});
        m_pPeer->DeallocatePacket(packet);
    }
}

bool CPeerServer::WaitUntil(const std::function<bool(const std::vector<Event>&)>& predicate, int timeoutMs,
                            const std::function<void()>& between)
{
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        Pump();
        if (predicate(m_events))
            return true;
        if (MsLeft(deadline) == 0)
            return false;
        if (between)
            between();
        PauseBriefly();
    }
}

bool CPeerServer::Has(uint8_t id, uint16_t port) const
{
    for (const Event& event : m_events) {
        if (event.id == id && event.port == port)
            return true;
    }
    return false;
}

bool CPeerServer::WaitFor(uint8_t id, uint16_t port, int timeoutMs, const std::function<void()>& between)
{
    return WaitUntil([&](const std::vector<Event>&) { return Has(id, port); }, timeoutMs, between);
}

bool CPeerServer::SendTo(uint16_t port, const std::vector<uint8_t>& data)
{
    if (!m_pPeer)
        return false;
    return m_pPeer->Send(reinterpret_cast<const char*>(data.data()), int(data.size()), ::HIGH_PRIORITY,
                         ::RELIABLE_ORDERED, 0, Loopback(port), false) != 0;
}

}  // namespace craft
