#include "net/connection_guard.h"

#include <cstring>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "platform/server_config.h"
#include "platform/clock.h"

const uint8_t RAKNET_OFFLINE_MESSAGE_ID[16] = {0x00, 0xFF, 0xFF, 0x00, 0xFE, 0xFE, 0xFE, 0xFE,
                                               0xFD, 0xFD, 0xFD, 0xFD, 0x12, 0x34, 0x56, 0x78};

constexpr uint32_t CConnectionGuard::HANDSHAKE_LIFETIME_MS;

bool IsOpenConnectionRequest2(const uint8_t* data, int length)
{
    // RakNet takes a datagram for an offline message of this kind when it has
    // the identifier, the offline bytes and room for a GUID; shorter ones go
    // to the connection layer, which ignores strangers.
    constexpr int minimum = 1 + int(sizeof(RAKNET_OFFLINE_MESSAGE_ID)) + 8;
    return data && length >= minimum && data[0] == ID_OPEN_CONNECTION_REQUEST_2 &&
           std::memcmp(data + 1, RAKNET_OFFLINE_MESSAGE_ID, sizeof(RAKNET_OFFLINE_MESSAGE_ID)) == 0;
}

int HandshakeBudgetFromConfig(const ServerConfig& config)
{
    const int32_t n = config.nHandshakesPerAddress;
    if (n < 0)
        return 0;
    return n > CNetwork::MAX_CONNECTIONS ? CNetwork::MAX_CONNECTIONS : int(n);
}

CConnectionGuard::CConnectionGuard(IClock& clock, int maxPerAddress)
    : m_clock(clock), m_nMaxPerAddress(maxPerAddress > 0 ? maxPerAddress : 0)
{
}

bool CConnectionGuard::IsLive(const Handshake& entry, uint32_t now) const
{
    return entry.bUsed && uint32_t(now - entry.uStartMs) < HANDSHAKE_LIFETIME_MS;
}

bool CConnectionGuard::OnRawDatagram(const RawDatagram& datagram, IRawReply&)
{
    if (m_nMaxPerAddress == 0 || !IsOpenConnectionRequest2(datagram.data, datagram.length))
        return false;

    const uint32_t now = m_clock.Milliseconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    int freeIndex = -1;
    int fromAddress = 0;
    for (int i = 0; i < TABLE_SIZE; ++i) {
        Handshake& entry = m_aHandshakes[i];
        if (!IsLive(entry, now)) {
            entry.bUsed = false;
            if (freeIndex < 0)
                freeIndex = i;
            continue;
        }
        if (entry.uAddress != datagram.address)
            continue;
        if (entry.usPort == datagram.port)
            return false;  // the same handshake asked again: already counted
        ++fromAddress;
    }
    if (fromAddress >= m_nMaxPerAddress || freeIndex < 0) {
        m_ullDropped.fetch_add(1, std::memory_order_relaxed);
        return true;
    }
    m_aHandshakes[freeIndex] = Handshake{datagram.address, now, datagram.port, true};
    return false;
}

void CConnectionGuard::OnConnectionOpened(uint32_t address, uint16_t port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Handshake& entry : m_aHandshakes) {
        if (entry.bUsed && entry.uAddress == address && entry.usPort == port)
            entry.bUsed = false;
    }
}

void CConnectionGuard::OnConnectionOpened(const CNetwork& network, int playerId)
{
    RakNet::RakPeerInterface* peer = network.GetPeer();
    if (!peer || playerId < 0 || playerId >= CNetwork::MAX_CONNECTIONS)
        return;
    const RakNet::SystemAddress address = peer->GetSystemAddressFromIndex(unsigned(playerId));
    if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS || address.GetIPVersion() != 4)
        return;
    OnConnectionOpened(address.address.addr4.sin_addr.s_addr, address.GetPort());
}

int CConnectionGuard::GetInFlight(uint32_t address)
{
    const uint32_t now = m_clock.Milliseconds();
    std::lock_guard<std::mutex> lock(m_mutex);
    int count = 0;
    for (const Handshake& entry : m_aHandshakes) {
        if (IsLive(entry, now) && entry.uAddress == address)
            ++count;
    }
    return count;
}
