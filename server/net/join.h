#pragma once
// The connection lifecycle between the networking library accepting a
// connection and a player existing for it: the connection-slot table, the
// join handshake and the handlers of the lifecycle messages. The kick and
// ban operations that every other subsystem uses are CServer's (join.cpp).
#include <cstdint>

enum ConnectionState : uint8_t {
    CONNECTION_NONE = 0,
    CONNECTION_CONNECTED = 1,  // connected, not yet joined
    CONNECTION_JOINED = 2,
};

constexpr int CONNECTION_SLOT_COUNT = 100;
constexpr uint32_t IDENTIFICATION_DEADLINE_MS = 2500;

class CConnectionTable {
public:
    void Clear();
    // 0 for any slot outside the table.
    uint8_t GetState(int slot) const;
    // Ignored for slots outside the table and for states above 2.
    void SetState(int slot, uint8_t state);
    uint32_t GetDeadline(int slot) const;
    void SetDeadline(int slot, uint32_t deadline);
    void Reset(int slot)
    {
        SetState(slot, CONNECTION_NONE);
        SetDeadline(slot, 0);
    }
    static bool IsValidSlot(int slot) { return slot >= 0 && slot < CONNECTION_SLOT_COUNT; }

private:
    uint8_t m_abyState[CONNECTION_SLOT_COUNT] = {};
    uint32_t m_auDeadline[CONNECTION_SLOT_COUNT] = {};
};

// Message handlers (registered on the network endpoint).
void HandleConnectionClosed(int playerId, int receivedId, const uint8_t* payload, int length);  // 145
void HandleConnectionOpened(int playerId, int receivedId, const uint8_t* payload, int length);  // 146
void HandleJoinRequest(int playerId, int receivedId, const uint8_t* payload, int length);       // 152
void HandleQuit(int playerId, int receivedId, const uint8_t* payload, int length);              // 153
