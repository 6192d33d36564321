#pragma once
// What the map and the player list show, read through the plugin functions.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "tazu_plugin.h"

namespace tazu_web {

std::string ColourHex(uint32_t rgb);
std::string PlayerName(PluginFuncs* funcs, int32_t playerId);

// The entities that exist, kept up to date from the creation callback so
// that a snapshot need not probe every id.
class World {
public:
    static constexpr int MAX_PLAYERS = 100;

    void Scan(PluginFuncs* funcs, uint64_t nowMs);
    void OnEntity(int32_t kind, int32_t id, bool deleted);
    void OnConnect(int32_t playerId, uint64_t nowMs);
    void OnDisconnect(int32_t playerId);
    void OnDeath(int32_t playerId);
    void OnSpawn(int32_t playerId);

    // The whole state as JSON text into full, with every player's
    // address, and the same without addresses (for the public map) into
    // open; a null string is not written.
    void Snapshot(PluginFuncs* funcs, uint64_t nowMs, uint64_t startMs, std::string* full,
                  std::string* open) const;

private:
    std::set<int32_t> m_vehicles, m_objects, m_pickups, m_checkpoints, m_blips;
    std::map<int32_t, uint64_t> m_connectedMs;
    std::set<int32_t> m_dead;
};

}  // namespace tazu_web
