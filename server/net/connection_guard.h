#pragma once
// CConnectionGuard: a budget of unfinished connection handshakes per source
// address, kept on the game socket before RakNet sees a datagram.
//
// RakNet gives a connection slot to every ID_OPEN_CONNECTION_REQUEST_2 it
// gets, a small datagram that needs no earlier exchange, and keeps the slot
// until the handshake completes or its lifetime runs out. Without a budget a
// burst of them from one address, each from another source port, takes every
// slot and locks real players out. The guard lets an address have only a few
// such handshakes in flight at once and drops the rest of its requests; the
// RakNet client sends its request again a moment later, by which time earlier
// handshakes from that address have finished or expired.
//
// A handshake is counted once per source address and port (RakNet repeats the
// request while it waits for an answer) and stops counting when the server
// takes the connection as opened (OnConnectionOpened) or after
// HANDSHAKE_LIFETIME_MS. That is shorter than RakNet keeps the slot of an
// unfinished handshake (10 s, so that slow handshakes over lossy links can
// finish): a flood from one address keeps that address's own players out for
// a few seconds at most, and RakNet hands the oldest unfinished handshake's
// slot to a new request once every slot is taken, so the slots the flood
// still holds lock nobody out.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "net/network.h"

class IClock;
struct ServerConfig;

// The 16 bytes RakNet puts into every offline (connectionless) message.
extern const uint8_t RAKNET_OFFLINE_MESSAGE_ID[16];

// True when RakNet would read the datagram as ID_OPEN_CONNECTION_REQUEST_2,
// the request that makes it give out a connection slot.
bool IsOpenConnectionRequest2(const uint8_t* data, int length);
// The same for either request of a new connection (1 or 2).
bool IsOpenConnectionRequest(const uint8_t* data, int length);

// The handshakes_per_address setting, clamped to 0 (no limit) .. 100.
int HandshakeBudgetFromConfig(const ServerConfig& config);

class CConnectionGuard final : public IRawDatagramHandler {
public:
    // Live handshakes tracked at once, from all addresses together. More than
    // RakNet has slots for, so a full table only ever means every slot is
    // taken anyway; it keeps the guard's memory fixed.
    static constexpr int TABLE_SIZE = 1024;
    // How long a handshake counts against its address unless the connection
    // opens first: a real handshake takes a round trip or two, or a few
    // seconds when datagrams are lost and sent again.
    static constexpr uint32_t HANDSHAKE_LIFETIME_MS = 3500;

    // `clock` is read on RakNet's receive thread, so it must be safe to read
    // from there (the system clock is). A budget of 0 or less counts nothing
    // and drops nothing.
    CConnectionGuard(IClock& clock, int maxPerAddress);
    CConnectionGuard(const CConnectionGuard&) = delete;
    CConnectionGuard& operator=(const CConnectionGuard&) = delete;

    // Runs on RakNet's receive thread. Consumes (drops) a connection request
    // from an address whose budget is used up; anything else goes on.
    bool OnRawDatagram(const RawDatagram& datagram, IRawReply& reply) override;

    // The server has the connection from this address and port: its handshake
    // is done. Main thread. `address` as in RawDatagram (first octet lowest),
    // `port` in host order.
    void OnConnectionOpened(uint32_t address, uint16_t port);
    // The same for the connection at a connection index of the endpoint.
    void OnConnectionOpened(const CNetwork& network, int playerId);

    // Handshakes from this address that count now.
    int GetInFlight(uint32_t address);
    int GetMaxPerAddress() const { return m_nMaxPerAddress; }
    // Connection requests dropped so far.
    uint64_t GetDroppedCount() const { return m_ullDropped.load(std::memory_order_relaxed); }

    // ---- Refused addresses. New connections from an address can be refused
    // for a while (an address locked out of the administrator login, when
    // the owner asks for it): its connection requests are answered as from
    // a banned address, before RakNet gives them a slot. Connections it
    // already has are left alone, and nothing goes into RakNet's ban list
    // or the ban file. The end of a refusal is on the server's own clock,
    // which the main thread hands over every tick (SetServerTime), so it
    // ends together with what caused it.
    static constexpr int REFUSAL_TABLE_SIZE = 1024;
    // Main thread. Refuses the address until `untilMs` (server time); a
    // refusal already held is extended, never shortened. A full table gives
    // up the refusal that ends first.
    void RefuseConnections(uint32_t address, uint32_t untilMs);
    void SetServerTime(uint32_t now) { m_uServerTime.store(now, std::memory_order_relaxed); }
    // Written into the refusal answers, as RakNet writes it into its own.
    void SetServerGuid(uint64_t guid) { m_ullServerGuid.store(guid, std::memory_order_relaxed); }
    bool IsRefusing(uint32_t address);
    // Connection requests answered as refused so far.
    uint64_t GetRefusedCount() const { return m_ullRefused.load(std::memory_order_relaxed); }

private:
    struct Handshake {
        uint32_t uAddress;
        uint32_t uStartMs;
        uint16_t usPort;
        bool bUsed;
    };
    struct Refusal {
        uint32_t uAddress;
        uint32_t uUntil;
        bool bUsed;
    };
    bool IsLive(const Handshake& entry, uint32_t now) const;
    bool IsRefusingLocked(uint32_t address, uint32_t now);
    void SendRefusal(IRawReply& reply) const;

    IClock& m_clock;
    const int m_nMaxPerAddress;
    std::mutex m_mutex;
    Handshake m_aHandshakes[TABLE_SIZE] = {};
    std::atomic<uint64_t> m_ullDropped{0};
    Refusal m_aRefusals[REFUSAL_TABLE_SIZE] = {};
    int m_nRefusals = 0;  // places of m_aRefusals in use, live or not
    std::atomic<uint32_t> m_uServerTime{0};
    std::atomic<uint64_t> m_ullServerGuid{0};
    std::atomic<uint64_t> m_ullRefused{0};
};
