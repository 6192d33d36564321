#pragma once
// CCoordBlipTable: up to 100 map markers at world positions. A blip belongs
// to a world and is shown only to the players who see that world; a player
// whose worlds change is sent the removal of what it saw and then what it
// sees now.
#include <cstdint>

#include "shared/vector.h"

class IMessageSink;
class BitWriter;
class CPlayer;
class CPlayerPool;

constexpr int COORD_BLIP_COUNT = 100;
constexpr int COORD_BLIP_PLUGIN_KIND = 7;

struct CoordBlip {
    bool bInUse = false;
    int32_t nWorld = 0;       // 0 shows the blip in every world
    Vector3 vecPosition;      // as given (not sanitised)
    int32_t nScale = 0;       // sent as its low 8 bits
    uint32_t uColour = 0;
    int32_t nSprite = 0;      // sent as its low 8 bits
};

class CCoordBlipTable {
public:
    explicit CCoordBlipTable(IMessageSink& sink) : m_sink(sink) {}
    CCoordBlipTable(const CCoordBlipTable&) = delete;
    CCoordBlipTable& operator=(const CCoordBlipTable&) = delete;

    // The players whom changes are shown to (null: nobody yet).
    void SetPlayers(const CPlayerPool* players) { m_pPlayers = players; }

    static bool IsValidIndex(int index) { return index >= 0 && index < COORD_BLIP_COUNT; }

    // Index -1 takes the lowest free index. A blip already at the index is
    // destroyed first (its removal and deletion notice come before the new
    // one's). The index, or -1 for a full table or an index outside 0..99.
    int Create(int index, int32_t world, const Vector3& position, int32_t scale, uint32_t colour, int32_t sprite);
    // False for an invalid or free index.
    bool Destroy(int index);
    // Null unless the index holds a blip.
    const CoordBlip* Get(int index) const;

    // 225 (or 226) for every blip the player sees, ascending index, to that
    // player only.
    void SendVisible(const CPlayer& player) const;
    void RemoveVisible(const CPlayer& player) const;

private:
    static void WriteCreate(BitWriter& out, int index, const CoordBlip& blip);
    static void WriteDestroy(BitWriter& out, int index);
    // Sends the message to every player who sees the blip's world.
    void SendToViewers(const CoordBlip& blip, const BitWriter& out) const;

    IMessageSink& m_sink;
    const CPlayerPool* m_pPlayers = nullptr;
    CoordBlip m_aBlips[COORD_BLIP_COUNT];
};
