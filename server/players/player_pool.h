#pragma once
// CPlayerPool: the 100 player slots. A slot number is also the connection
// index of the player's client.
#include <cstdint>

#include "players/entity_pool.h"
#include "players/player.h"

struct PlayerPoolRules {
    static constexpr int SLOT_COUNT = 100;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 8;
    static constexpr int PLUGIN_KIND = 0;  // players have their own join and leave callbacks
};

constexpr int MAX_PLAYERS = PlayerPoolRules::SLOT_COUNT;

class CPlayerPool final : public CEntityPool<CPlayer, PlayerPoolRules, CPlayerPool> {
public:
    CPlayerPool() = default;
    ~CPlayerPool() { DeleteAll(); }

    // Builds the player in the slot and raises OnPlayerConnect. False when
    // the slot is taken or out of range, the name is invalid or taken, or a
    // plugin removed the player during its connect callback. The name is
    // validated (and rewritten) in a copy; the caller's text is not changed.
    bool Add(int slot, const char* name, const char* uid, const char* uid2);

    // The disconnect reason is stored first, unless the player is already
    // being deleted (the first reason given wins).
    bool Delete(int id, uint8_t reason);
    // Shutdown: every player leaves with reason 0.
    void DeleteAll();

    // False for fewer than 2 or more than 23 characters; otherwise replaces
    // every character outside a-z A-Z 0-9 ! ( ) * + - . = [ ] ^ _ with an
    // underscore, in place, and accepts.
    static bool ValidateName(char* name);
    // False if any player's name equals this one, ignoring ASCII case.
    bool IsNameFree(const char* name) const;
    // The lowest slot whose name equals this one exactly, or -1.
    int FindByName(const char* name) const;
    int GetCount() const { return m_nCount; }

    // One pass of the main loop: requested kicks, then each player's tick.
    void Tick(uint32_t now);

    // The vehicles and objects players synchronise against (null links:
    // none exist).
    void SetSyncLinks(const SyncLinks& links) { m_syncLinks = links; }
    const SyncLinks& GetSyncLinks() const { return m_syncLinks; }

    // Called by the player's destructor.
    void OnPlayerDestroyed(int slot);

private:
    int32_t m_nCount = 0;
    SyncLinks m_syncLinks;
};
