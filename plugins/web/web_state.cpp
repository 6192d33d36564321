#include "web_state.h"

#include <cmath>
#include <cstdio>

namespace tazu_web {

using nlohmann::json;

namespace {

enum EntityKind { VEHICLE = 1, OBJECT = 2, PICKUP = 3, BLIP = 7, CHECKPOINT = 8 };

// Coordinates are rounded to centimetres: the map needs no more, and the
// frames stay small.
double Round(float value)
{
    if (!std::isfinite(value))
        return 0.0;
    return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

const char* StateName(PluginFuncs* funcs, int32_t playerId, bool died)
{
    switch (funcs->GetPlayerState(playerId)) {
    case 1:
        return "onfoot";
    case 2:
        return "aiming";
    case 3:
        return "driver";
    case 4:
        return "passenger";
    default:
        break;
    }
    if (funcs->IsPlayerSpawned(playerId))
        return "spawned";
    return died ? "dead" : "selecting";
}

}  // namespace

std::string ColourHex(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%06x", rgb & 0xFFFFFFu);
    return text;
}

std::string PlayerName(PluginFuncs* funcs, int32_t playerId)
{
    char name[64] = {};
    funcs->GetPlayerName(playerId, name, sizeof name);
    return name;
}

void World::Scan(PluginFuncs* funcs, uint64_t nowMs)
{
    for (int32_t id = 1; id <= 1000; ++id)
        if (funcs->EntityExists(VEHICLE, id))
            m_vehicles.insert(id);
    for (int32_t id = 0; id < 3000; ++id)
        if (funcs->EntityExists(OBJECT, id))
            m_objects.insert(id);
    for (int32_t id = 0; id < 2000; ++id) {
        if (funcs->EntityExists(PICKUP, id))
            m_pickups.insert(id);
        if (funcs->EntityExists(CHECKPOINT, id))
            m_checkpoints.insert(id);
    }
    for (int32_t id = 0; id < 100; ++id)
        if (funcs->EntityExists(BLIP, id))
            m_blips.insert(id);
    for (int32_t id = 0; id < MAX_PLAYERS; ++id)
        if (funcs->IsPlayerConnected(id))
            m_connectedMs.emplace(id, nowMs);
}

void World::OnEntity(int32_t kind, int32_t id, bool deleted)
{
    std::set<int32_t>* set = nullptr;
    switch (kind) {
    case VEHICLE:
        set = &m_vehicles;
        break;
    case OBJECT:
        set = &m_objects;
        break;
    case PICKUP:
        set = &m_pickups;
        break;
    case BLIP:
        set = &m_blips;
        break;
    case CHECKPOINT:
        set = &m_checkpoints;
        break;
    default:
        return;
    }
    if (deleted)
        set->erase(id);
    else
        set->insert(id);
}

void World::OnConnect(int32_t playerId, uint64_t nowMs)
{
    m_connectedMs[playerId] = nowMs;
    m_dead.erase(playerId);
}

void World::OnDisconnect(int32_t playerId)
{
    m_connectedMs.erase(playerId);
    m_dead.erase(playerId);
}

void World::OnDeath(int32_t playerId)
{
    m_dead.insert(playerId);
}

void World::OnSpawn(int32_t playerId)
{
    m_dead.erase(playerId);
}

json World::Snapshot(PluginFuncs* funcs, uint64_t nowMs, uint64_t startMs) const
{
    json state;
    char text[256] = {};
    json& server = state["server"];
    funcs->GetServerName(text, sizeof text);
    server["name"] = text;
    text[0] = '\0';
    funcs->GetGameModeText(text, sizeof text);
    server["gamemode"] = text;
    text[0] = '\0';
    funcs->GetServerPassword(text, sizeof text);
    server["password_set"] = text[0] != '\0';
    server["max_players"] = funcs->GetMaxPlayers();
    server["weather"] = funcs->GetWeather();
    server["hour"] = funcs->GetHour();
    server["minute"] = funcs->GetMinute();
    server["uptime_s"] = (nowMs - startMs) / 1000;

    float maxX = 0, minX = 0, maxY = 0, minY = 0;
    funcs->GetWorldBounds(&maxX, &minX, &maxY, &minY);
    state["bounds"] = {{"min_x", Round(minX)}, {"max_x", Round(maxX)}, {"min_y", Round(minY)}, {"max_y", Round(maxY)}};

    json players = json::array();
    for (const auto& [id, connectedMs] : m_connectedMs) {
        if (!funcs->IsPlayerConnected(id))
            continue;
        float x = 0, y = 0, z = 0;
        funcs->GetPlayerPosition(id, &x, &y, &z);
        char address[64] = {};
        funcs->GetPlayerIP(id, address, sizeof address);
        players.push_back({{"id", id},
                           {"name", PlayerName(funcs, id)},
                           {"colour", ColourHex(funcs->GetPlayerColour(id))},
                           {"health", Round(funcs->GetPlayerHealth(id))},
                           {"armour", Round(funcs->GetPlayerArmour(id))},
                           {"state", StateName(funcs, id, m_dead.count(id) != 0)},
                           {"vehicle", std::max(0, funcs->GetPlayerVehicleId(id))},
                           {"x", Round(x)},
                           {"y", Round(y)},
                           {"z", Round(z)},
                           {"ping", funcs->GetPlayerLastPing(id)},
                           {"score", funcs->GetPlayerScore(id)},
                           {"connected_s", (nowMs - connectedMs) / 1000},
                           {"address", address}});
    }
    server["players"] = players.size();
    state["players"] = std::move(players);

    json vehicles = json::array();
    for (int32_t id : m_vehicles) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetVehiclePosition(id, &x, &y, &z) != Ok)
            continue;
        int32_t driver = funcs->GetVehicleOccupant(id, 0);
        if (driver < 0 || driver >= MAX_PLAYERS)
            driver = -1;
        vehicles.push_back({{"id", id},
                            {"model", funcs->GetVehicleModel(id)},
                            {"health", Round(funcs->GetVehicleHealth(id))},
                            {"driver", driver},
                            {"x", Round(x)},
                            {"y", Round(y)},
                            {"z", Round(z)}});
    }
    state["vehicles"] = std::move(vehicles);

    json pickups = json::array();
    for (int32_t id : m_pickups) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetPickupPosition(id, &x, &y, &z) == Ok)
            pickups.push_back({{"id", id}, {"model", funcs->GetPickupModel(id)}, {"x", Round(x)}, {"y", Round(y)},
                               {"z", Round(z)}});
    }
    state["pickups"] = std::move(pickups);

    json objects = json::array();
    for (int32_t id : m_objects) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetObjectPosition(id, &x, &y, &z) == Ok)
            objects.push_back({{"id", id}, {"model", funcs->GetObjectModel(id)}, {"x", Round(x)}, {"y", Round(y)},
                               {"z", Round(z)}});
    }
    state["objects"] = std::move(objects);

    json checkpoints = json::array();
    for (int32_t id : m_checkpoints) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetCheckpointPosition(id, &x, &y, &z) == Ok)
            checkpoints.push_back({{"id", id},
                                   {"sphere", funcs->IsCheckpointSphere(id) != 0},
                                   {"radius", Round(funcs->GetCheckpointRadius(id))},
                                   {"x", Round(x)},
                                   {"y", Round(y)},
                                   {"z", Round(z)}});
    }
    state["checkpoints"] = std::move(checkpoints);

    json blips = json::array();
    for (int32_t id : m_blips) {
        int32_t world = 0, scale = 0, sprite = 0;
        float x = 0, y = 0, z = 0;
        uint32_t colour = 0;
        if (funcs->GetCoordBlip(id, &world, &x, &y, &z, &scale, &colour, &sprite) == Ok)
            blips.push_back({{"id", id}, {"x", Round(x)}, {"y", Round(y)}, {"z", Round(z)},
                             {"colour", ColourHex(colour >> 8)}});
    }
    state["blips"] = std::move(blips);
    return state;
}

void World::StripAddresses(json& state)
{
    for (json& player : state["players"])
        player.erase("address");
}

}  // namespace tazu_web
