#pragma once
// CPlayerPool: the 100 player slots. A slot number is also the connection
// index of the player's client.
#include <cstdint>

#include "entities/entity_pool.h"
#include "players/join_handling.h"
#include "players/player.h"

class IMessageSink;
class IPlayerStreaming;
class CWorldSettings;
class IPlayerWorldTables;
class CWeaponData;

// What players need of the server beyond their pool's own state; the server
// implements it, tests fake it.
class IPlayerHost {
public:
    virtual ~IPlayerHost() = default;
    // The player list changed (join, leave, rename): what server browsers
    // are told must follow.
    virtual void OnPlayerListChanged() = 0;
    // Carries out a kick that the player's own processing requested (see
    // CPlayer::RequestKick), from the pool's tick.
    virtual void KickRequested(int slot) = 0;
    // The client's IPv4 address (first octet lowest), 0 when none is
    // connected at the slot.
    virtual uint32_t GetPlayerAddress(int slot) = 0;
    // Writes the store's file list of the server information message (a
    // one-byte count, then the files) and returns the count. By default
    // the store is empty.
    virtual size_t WriteStoreFileList(BitWriter& out)
    {
        out.WriteU8(0);
        return 0;
    }
};

// Everything the pool and its players use, built and owned by the server
// (references must outlive the pool).
struct PlayerServices {
    IMessageSink& sink;
    CWorldSettings& world;
    CWeaponData& weaponData;
    IPlayerHost& host;
};

struct PlayerPoolRules {
    static constexpr int SLOT_COUNT = 100;
    static constexpr int FIRST_ID = 0;
    static constexpr int KEY_SHIFT = 8;
};

constexpr int MAX_PLAYERS = PlayerPoolRules::SLOT_COUNT;

class CPlayerPool final : public CEntityPool<CPlayer, PlayerPoolRules, CPlayerPool> {
public:
    explicit CPlayerPool(const PlayerServices& services) : m_services(services) {}
    ~CPlayerPool() { DeleteAll(); }

    const PlayerServices& Services() const { return m_services; }
    // The streamer, once the server has made it (null: nobody is streamed).
    void SetStreaming(IPlayerStreaming* streaming) { m_pStreaming = streaming; }
    IPlayerStreaming* GetStreaming() const { return m_pStreaming; }
    // The world room's tables, sent at join and on world changes (null:
    // none).
    void SetWorldTables(IPlayerWorldTables* tables) { m_pWorldTables = tables; }
    IPlayerWorldTables* GetWorldTables() const { return m_pWorldTables; }
    void SetJoinHandling(IJoinHandling* handling) { m_pJoinHandling = handling; }
    IJoinHandling* GetJoinHandling() const { return m_pJoinHandling; }

    // Builds the player in the slot, joined at `now`, and raises
    // OnPlayerConnect. False when the slot is taken or out of range, the name
    // is invalid or taken, or a plugin removed the player during its connect
    // callback. The name is validated (and rewritten) in a copy; the caller's
    // text is not changed.
    bool Add(int slot, const char* name, const char* uid, const char* uid2, uint32_t now);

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

    // Players have their own join and leave callbacks (OnPlayerConnect,
    // OnPlayerDisconnect): the generic created notice tells nobody.
    void OnCreated(CPlayer&) {}
    // Called by the player's destructor.
    void OnPlayerDestroyed(int slot);

private:
    PlayerServices m_services;
    IPlayerStreaming* m_pStreaming = nullptr;
    IPlayerWorldTables* m_pWorldTables = nullptr;
    IJoinHandling* m_pJoinHandling = nullptr;
    int32_t m_nCount = 0;
    SyncLinks m_syncLinks;
};
