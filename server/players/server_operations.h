#pragma once
// The server's administrative operations, written once and used by whoever
// triggers them: the operator console, the administrators' messages and the
// plugin functions. Each does the same thing, with the same announcements,
// whoever calls it; the caller writes its own line saying who did it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class IServerOperations {
public:
    virtual ~IServerOperations() = default;

    // Removes the player in the slot, if any (told unless silent), and
    // closes the connection.
    virtual void Kick(int slot, bool silent) = 0;
    // Bans the player's address, removes the player and closes the
    // connection; every other player on that address goes with it.
    virtual void Ban(int slot) = 0;
    // False (nothing banned or written) for a text that is no address.
    // Players connected from a banned address are removed as banned.
    virtual bool AddBan(const char* address) = 0;
    // True if the ban file held the address; the ban is lifted either way.
    virtual bool RemoveBan(const char* address) = 0;
    // Reads the ban file again; the number of addresses it holds.
    virtual size_t ReloadBanList() = 0;
    virtual std::vector<std::string> ListBans() = 0;

    // A text to every player.
    virtual void Say(const char* text) = 0;

    // The run-time settings; the text setters report false when they had to
    // cut the text.
    virtual bool SetServerName(const char* name) = 0;
    virtual bool SetGameMode(const char* mode) = 0;
    virtual bool SetServerPassword(const char* password) = 0;
    virtual void SetMaxPlayers(int maxPlayers) = 0;
    virtual void SetWeather(uint8_t weather) = 0;
    virtual void SetTimeOfDay(uint8_t hour, uint8_t minute) = 0;

    // Ends the main loop after the current tick.
    virtual void Stop() = 0;
};
