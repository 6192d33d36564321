#pragma once
// QuerySnapshot: everything a server-browser reply shows, copied out of the
// server on the main thread. The query handler answers from RakNet's receive
// thread, so it never looks at the live settings or the player pool; the main
// thread builds a fresh snapshot whenever one of these values changes and
// publishes it (BuildQuerySnapshot in session/query_state.h), and a
// published snapshot is never written again.
#include <cstdint>
#include <memory>

struct ServerConfig;

struct QuerySnapshot {
    static constexpr int MAX_PLAYERS = 100;     // player slots 0 to 99
    static constexpr int NAME_CAPACITY = 25;    // a nickname holds at most 24 characters

    char szVersion[12] = "";
    char szServerName[128] = "";
    char szGameMode[64] = "";
    char szMapName[64] = "";
    bool bPassworded = false;  // only whether a password is set, never the password
    uint16_t usMaxPlayers = 0;
    uint16_t usPlayerCount = 0;

    // Indexed by player slot; the client list goes out in slot order.
    bool abOccupied[MAX_PLAYERS] = {};
    uint8_t abyNameLength[MAX_PLAYERS] = {};
    char aszNames[MAX_PLAYERS][NAME_CAPACITY] = {};

    // Copies version, name, game mode, map, password flag and maximum
    // players. Texts are cut to their field width minus one.
    void SetSettings(const ServerConfig& config);
    // Records the player in `slot`; false (and nothing changed) for a slot
    // outside 0 to 99 or a null name. A longer name is cut to 24 characters.
    // Adding a slot twice replaces the name without counting it again.
    bool AddPlayer(int slot, const char* name);
};
