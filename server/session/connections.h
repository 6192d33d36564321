#pragma once
// The connection-slot table: the state of every connection index between
// the networking library accepting a connection and a player existing for
// it, and the deadline by which a new connection must send its join request.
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
