/*
 * Looks at connection requests as they reach the game socket and decides whether each goes on to
 * RakNet, is dropped, or is answered with a refusal. OnRawDatagram asks the refusal table first
 * and then counts the handshake against its address's budget; OnConnectionOpened gives that place
 * back. The receive thread and the main thread share both tables, so these are touched under
 * m_mutex, while the counters, the server time and the GUID are atomics. Handshakes age by m_clock
 * and refusals by the time given to SetServerTime, so values of the two must not be mixed.
 */
#include "net/connection_guard.h"

#include <cstring>

#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "platform/server_config.h"
#include "platform/clock.h"

const uint8_t RAKNET_OFFLINE_MESSAGE_ID[16] = {0x00, 0xFF, 0xFF, 0x00, 0xFE, 0xFE, 0xFE, 0xFE,
                                               0xFD, 0xFD, 0xFD, 0xFD, 0x12, 0x34, 0x56, 0x78};

constexpr uint32_t CConnectionGuard::HANDSHAKE_LIFETIME_MS;
constexpr int CConnectionGuard::REFUSAL_TABLE_SIZE;

namespace {

// RakNet takes a datagram for an offline message of these kinds when it has
// the identifier, the offline bytes and room for a GUID; shorter ones go to
// the connection layer, which ignores strangers.
bool IsOfflineMessage(const uint8_t* data, int length, uint8_t id)
{
    // 1 + 16 + 8 = 25 bytes; the length is tested before data is read.
    constexpr int minimum = 1 + int(sizeof(RAKNET_OFFLINE_MESSAGE_ID)) + 8;
    return data && length >= minimum && data[0] == id &&
           std::memcmp(data + 1, RAKNET_OFFLINE_MESSAGE_ID, sizeof(RAKNET_OFFLINE_MESSAGE_ID)) == 0;
}

}  // namespace

bool IsOpenConnectionRequest2(const uint8_t* data, int length)
{
    return IsOfflineMessage(data, length, ID_OPEN_CONNECTION_REQUEST_2);
}

bool IsOpenConnectionRequest(const uint8_t* data, int length)
{
    return IsOfflineMessage(data, length, ID_OPEN_CONNECTION_REQUEST_1) ||
           IsOfflineMessage(data, length, ID_OPEN_CONNECTION_REQUEST_2);
}

int HandshakeBudgetFromConfig(const ServerConfig& config)
{
    const int32_t n = config.nHandshakesPerAddress;
    // A negative setting turns the limit off, as 0 does; it does not block everyone.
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
    // The unsigned difference stays right when the millisecond counter wraps: a start at
    // 0xFFFFFF00 and now at 0x100 give an age of 512.
    return entry.bUsed && uint32_t(now - entry.uStartMs) < HANDSHAKE_LIFETIME_MS;
}

bool CConnectionGuard::OnRawDatagram(const RawDatagram& datagram, IRawReply& reply)
{
    // Ordinary game traffic leaves here, before the lock and the table scans.
    if (!IsOpenConnectionRequest(datagram.data, datagram.length))
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count spares the scan while no refusal is held. Both kinds of request are refused, so a
    // refused client already gets its answer at the first one.
    if (m_nRefusals > 0 && IsRefusingLocked(datagram.address, m_uServerTime.load(std::memory_order_relaxed))) {
        m_ullRefused.fetch_add(1, std::memory_order_relaxed);
        SendRefusal(reply);
        return true;
    }
    // Request 1 takes no connection slot, so it passes uncounted.
    if (m_nMaxPerAddress == 0 || !IsOpenConnectionRequest2(datagram.data, datagram.length))
        return false;

    const uint32_t now = m_clock.Milliseconds();
    int freeIndex = -1;
    int fromAddress = 0;
    // One pass does three jobs: it frees expired places, remembers the first free one and counts
    // this address's live handshakes. A repeated request leaves early and keeps its old start
    // time, so repeating does not prolong a handshake.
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
    // With a budget of 3, a fourth source port is dropped while three handshakes are live. A full
    // table drops a new handshake from any address, since it could not be counted.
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
        // Matching the port as well leaves the address's other unfinished handshakes counted.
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
    // An index without a connection yields the unassigned address, and addr4 below holds only for
    // IPv4.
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

// Under m_mutex. Drops the refusals that have ended on the way.
bool CConnectionGuard::IsRefusingLocked(uint32_t address, uint32_t now)
{
    bool refusing = false;
    // The scan goes on after a match, so that every ended refusal is cleared and m_nRefusals stays
    // equal to the places in use.
    for (Refusal& entry : m_aRefusals) {
        if (!entry.bUsed)
            continue;
        // The signed difference survives a clock wrap, provided the end lies less than 2^31 ms
        // away. A refusal until 5000 has ended at 5000 itself.
        if (int32_t(entry.uUntil - now) <= 0) {
            entry.bUsed = false;
            --m_nRefusals;
        } else if (entry.uAddress == address) {
            refusing = true;
        }
    }
    return refusing;
}

// What RakNet answers a banned address: the identifier, the offline bytes
// and the server's GUID (most significant byte first). The client gives up
// its connection attempt at once.
void CConnectionGuard::SendRefusal(IRawReply& reply) const
{
    uint8_t answer[1 + sizeof(RAKNET_OFFLINE_MESSAGE_ID) + 8];
    answer[0] = ID_CONNECTION_BANNED;
    std::memcpy(answer + 1, RAKNET_OFFLINE_MESSAGE_ID, sizeof(RAKNET_OFFLINE_MESSAGE_ID));
    const uint64_t guid = m_ullServerGuid.load(std::memory_order_relaxed);
    // The shift runs from 56 down to 0, which fixes the byte order whatever the host's own.
    for (int i = 0; i < 8; ++i)
        answer[1 + sizeof(RAKNET_OFFLINE_MESSAGE_ID) + i] = uint8_t(guid >> (56 - 8 * i));
    reply.Send(answer, int(sizeof answer));
}

void CConnectionGuard::RefuseConnections(uint32_t address, uint32_t untilMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t now = m_uServerTime.load(std::memory_order_relaxed);
    Refusal* place = nullptr;
    Refusal* free = nullptr;
    Refusal* endsFirst = nullptr;
    // Looks for the address's own entry, and on the way for a free place and the live entry that
    // ends first. Stopping at a match is fine, because the other two finds are then not used.
    for (Refusal& entry : m_aRefusals) {
        if (entry.bUsed && int32_t(entry.uUntil - now) <= 0) {
            entry.bUsed = false;
            --m_nRefusals;
        }
        if (!entry.bUsed) {
            if (!free)
                free = &entry;
            continue;
        }
        if (entry.uAddress == address) {
            place = &entry;
            break;
        }
        if (!endsFirst || int32_t(entry.uUntil - endsFirst->uUntil) < 0)
            endsFirst = &entry;
    }
    if (place) {
        // Keeps the later end: held until 9000, a call with 7000 changes nothing and one with
        // 12000 extends it.
        if (int32_t(untilMs - place->uUntil) > 0)
            place->uUntil = untilMs;
        return;
    }
    // Overwriting the entry that ends first replaces one used place with another, so only a free
    // place raises the count.
    if (free)
        ++m_nRefusals;
    place = free ? free : endsFirst;
    *place = Refusal{address, untilMs, true};
}

bool CConnectionGuard::IsRefusing(uint32_t address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nRefusals > 0 && IsRefusingLocked(address, m_uServerTime.load(std::memory_order_relaxed));
}
