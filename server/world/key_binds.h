#pragma once
// CKeyBindTable: the 50 key combinations that clients watch for. Changes are
// batched: Set() only marks the bind, and Flush() (once per main-loop pass,
// just before the plugins' frame callback) sends every marked bind in one
// 223. Clearing the whole table is sent at once.
#include <cstdint>

class IMessageSink;
class BitWriter;
class CPlayer;

constexpr int KEY_BIND_COUNT = 50;
// 223 with this count alone: every bind is gone.
constexpr uint8_t KEY_BINDS_ALL_REMOVED = 255;

struct KeyBind {
    bool bPending = false;
    bool bOnRelease = false;
    int32_t anKeys[3] = {};
    bool IsFree() const { return anKeys[0] == 0 && anKeys[1] == 0 && anKeys[2] == 0; }
};

class CKeyBindTable {
public:
    explicit CKeyBindTable(IMessageSink& sink) : m_sink(sink) {}
    CKeyBindTable(const CKeyBindTable&) = delete;
    CKeyBindTable& operator=(const CKeyBindTable&) = delete;

    static bool IsValidId(int id) { return id >= 0 && id < KEY_BIND_COUNT; }

    // False for an id outside 0 to 49; keys 0, 0, 0 remove the bind.
    bool Set(int id, bool onRelease, int32_t key1, int32_t key2, int32_t key3);
    // The lowest free id, or -1.
    int FindFree() const;
    // Null for an invalid id; a free bind reads as zeros.
    const KeyBind* Get(int id) const { return IsValidId(id) ? &m_aBinds[id] : nullptr; }
    // Clears everything; tells every client when `announce` (not while the
    // server is still being built).
    void ResetAll(bool announce);
    // Sends the binds changed since the last flush to everybody.
    void Flush();
    // Every bind in use to one player (join), pending ones included.
    void SendAll(int playerId) const;

    // A client reported a bind pressed (state 1) or released (anything
    // else). Reports for free or invalid ids, and releases of binds without
    // the release flag, raise nothing.
    void OnReport(CPlayer& player, int id, int state) const;

private:
    template <class TInclude>
    bool WriteList(BitWriter& out, TInclude&& include) const;

    IMessageSink& m_sink;
    KeyBind m_aBinds[KEY_BIND_COUNT];
    bool m_bPending = false;
};
