/*
 * Keeps track of which entities and players exist and writes them as the JSON state frame for the
 * map. World holds little more than ids: Scan collects what is already there, and the On...
 * methods keep the sets current from server events. Snapshot then walks those sets and asks the
 * function table for the present position, model, health and so on, so these values are never
 * stored between frames. JsonWriter::String, which escapes the text in the frame, is defined here
 * too.
 */
#include "web_state.h"

#include <cmath>
#include <algorithm>
#include <cstdio>

#include "web_auth.h"
#include "web_json_writer.h"

namespace tazu_web {

namespace {

// These values are passed to EntityExists and compared with the kind in OnEntity, so they must
// agree with the server's own numbering.
enum EntityKind { VEHICLE = 1, OBJECT = 2, PICKUP = 3, BLIP = 7, CHECKPOINT = 8 };

// Numbers go out to two decimals (centimetres): the map needs no more, and
// the frames stay small. What is not finite goes out as 0.
double Round(float value)
{
    return std::isfinite(value) ? static_cast<double>(value) : 0.0;
}

// The server's state code decides first. Only when it is none of the four does the spawned flag
// count, and only after that the death mark, so a stale mark cannot hide a player who is back in
// the game.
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

// The mask guarantees six digits at most, so '#', the digits and the terminator fill the eight
// bytes exactly: 0xFF8800 gives "#ff8800".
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

// Finds what existed before events began to arrive. Vehicle ids run from 1 to 1000, while the
// other ranges start at 0. Ids already known are harmless, since the sets ignore duplicates.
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
    // emplace leaves an earlier connect time alone. For a player first found here the true time is
    // unknown, so connected_s counts from the scan.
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
    // Both calls tolerate repetition: erasing an unknown id or inserting a known one changes
    // nothing.
    if (deleted)
        set->erase(id);
    else
        set->insert(id);
}

// Ids are reused, so the time is overwritten and a death mark from the previous holder is cleared.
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

// Walks the text byte by byte up to the terminator; a null pointer is written as an empty string.
// Plain ASCII is copied, special characters are escaped, and a multi-byte sequence is copied whole
// only after it has been checked.
void JsonWriter::String(const char* text)
{
    Separate();
    m_out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        unsigned char c = *p;
        if (c == '"' || c == '\\') {
            m_out += '\\';
            m_out += static_cast<char>(c);
            ++p;
        } else if (c < 0x20 || c == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            m_out += escape;
            ++p;
        } else if (c < 0x80) {
            m_out += static_cast<char>(c);
            ++p;
        } else {
            // The length of the sequence by its lead byte, then its
            // continuation bytes; overlong forms and surrogates are refused.
            int length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
            // Length 0 marks a byte that cannot lead a sequence: a stray continuation byte, 0xC0,
            // 0xC1 or anything above 0xF4.
            bool valid = length > 0;
            // The terminator is no continuation byte, so a sequence cut off by the end of the text
            // stops the loop before anything beyond it is read.
            for (int i = 1; valid && i < length; ++i)
                valid = (p[i] & 0xC0) == 0x80;
            // After 0xE0 a second byte below 0xA0 would be overlong; after 0xED one from 0xA0 up
            // would be a surrogate.
            if (valid && length == 3)
                valid = !(c == 0xE0 && p[1] < 0xA0) && !(c == 0xED && p[1] >= 0xA0);
            // After 0xF0 a second byte below 0x90 would be overlong; after 0xF4 one from 0x90 up
            // would pass U+10FFFF.
            if (valid && length == 4)
                valid = !(c == 0xF0 && p[1] < 0x90) && !(c == 0xF4 && p[1] >= 0x90);
            if (valid) {
                m_out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(length));
                p += length;
            } else {
                // Just one byte is given up, so valid text right after it survives: the bytes C3
                // 28 become U+FFFD followed by "(".
                m_out += "\xef\xbf\xbd";
                ++p;
            }
        }
    }
    m_out += '"';
}

// Written into the full state and, when asked, into the one without
// addresses at the same time, so that one pass over the world serves both.
void World::Snapshot(PluginFuncs* funcs, uint64_t nowMs, uint64_t startMs, std::string* full,
                     std::string* open) const
{
    // A JsonWriter needs a string to refer to, so an output that was not asked for is bound to a
    // scratch string, and the lambda below skips it.
    std::string scratchFull, scratchOpen;
    JsonWriter f(full ? *full : scratchFull);
    JsonWriter o(open ? *open : scratchOpen);
    auto both = [&](auto&& write) {
        if (full)
            write(f);
        if (open)
            write(o);
    };
    // Closes the array just written and opens the next one under its key.
    auto nextArray = [&](const char* key) {
        // Relies on an array being open: the header block opens "players", each call moves on by
        // one, and the end of the method closes the last.
        both([&](JsonWriter& w) {
            w.EndArray();
            w.Key(key);
            w.BeginArray();
        });
    };
    // Pickups and objects are written alike: id, model and position.
    auto modelled = [&](const auto& ids, auto position, auto modelOf) {
        for (int32_t id : ids) {
            float x = 0, y = 0, z = 0;
            // An id the server can no longer place is left out instead of being drawn at 0, 0.
            if (position(id, &x, &y, &z) != Ok)
                continue;
            const int model = modelOf(id);
            both([&](JsonWriter& w) {
                w.Begin();
                w.Field("id", id);
                w.Field("model", model);
                w.Field("x", Round(x));
                w.Field("y", Round(y));
                w.Field("z", Round(z));
                w.End();
            });
        }
    };
    char name[256] = {}, mode[256] = {}, password[256] = {};
    funcs->GetServerName(name, sizeof name);
    funcs->GetGameModeText(mode, sizeof mode);
    // Read only to tell whether a password is set; the text itself is not written to either frame.
    funcs->GetServerPassword(password, sizeof password);
    int players = 0;
    // Uses the same test as the player loop below, so the count agrees with the length of the
    // array.
    for (const auto& entry : m_connectedMs)
        players += funcs->IsPlayerConnected(entry.first) ? 1 : 0;
    float maxX = 0, minX = 0, maxY = 0, minY = 0;
    funcs->GetWorldBounds(&maxX, &minX, &maxY, &minY);
    const int maxPlayers = funcs->GetMaxPlayers(), weather = funcs->GetWeather();
    const int hour = funcs->GetHour(), minute = funcs->GetMinute();
    both([&](JsonWriter& w) {
        w.Begin();
        w.Field("type", "state");
        w.Key("server");
        w.Begin();
        w.Field("name", name);
        w.Field("gamemode", mode);
        w.Field("password_set", password[0] != '\0');
        w.Field("players", players);
        w.Field("max_players", maxPlayers);
        w.Field("weather", weather);
        w.Field("hour", hour);
        w.Field("minute", minute);
        w.Field("uptime_s", Elapsed(nowMs, startMs) / 1000);
        w.End();
        w.Key("bounds");
        w.Begin();
        w.Field("min_x", Round(minX));
        w.Field("max_x", Round(maxX));
        w.Field("min_y", Round(minY));
        w.Field("max_y", Round(maxY));
        w.End();
        w.Key("players");
        w.BeginArray();
    });
    for (const auto& [id, connectedMs] : m_connectedMs) {
        if (!funcs->IsPlayerConnected(id))
            continue;
        float x = 0, y = 0, z = 0;
        // The result is not tested, unlike for vehicles: a player is listed in any case, since
        // name, state and ping matter even without a position.
        funcs->GetPlayerPosition(id, &x, &y, &z);
        const std::string playerName = PlayerName(funcs, id);
        const std::string colour = ColourHex(funcs->GetPlayerColour(id));
        const float health = funcs->GetPlayerHealth(id), armour = funcs->GetPlayerArmour(id);
        const char* state = StateName(funcs, id, m_dead.count(id) != 0);
        // Negative results are folded into 0; vehicle ids are scanned from 1, so 0 can stand for
        // no vehicle.
        const int vehicle = std::max(0, funcs->GetPlayerVehicleId(id));
        const int ping = funcs->GetPlayerLastPing(id), score = funcs->GetPlayerScore(id);
        const uint64_t connected = Elapsed(nowMs, connectedMs) / 1000;
        both([&](JsonWriter& w) {
            w.Begin();
            w.Field("id", id);
            w.Field("name", playerName);
            w.Field("colour", colour);
            w.Field("health", Round(health));
            w.Field("armour", Round(armour));
            w.Field("state", state);
            w.Field("vehicle", vehicle);
            w.Field("x", Round(x));
            w.Field("y", Round(y));
            w.Field("z", Round(z));
            w.Field("ping", ping);
            w.Field("score", score);
            w.Field("connected_s", connected);
        });
        // The one difference between the two frames. It goes straight to f while the player object
        // is still open in both, so it must stay ahead of the closing End.
        if (full) {
            char address[64] = {};
            funcs->GetPlayerIP(id, address, sizeof address);
            f.Field("address", address);
        }
        both([&](JsonWriter& w) { w.End(); });
    }
    nextArray("vehicles");
    for (int32_t id : m_vehicles) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetVehiclePosition(id, &x, &y, &z) != Ok)
            continue;
        int32_t driver = funcs->GetVehicleOccupant(id, 0);
        // Anything that is no player id becomes -1, not 0, because 0 is a valid player id.
        if (driver < 0 || driver >= MAX_PLAYERS)
            driver = -1;
        const int model = funcs->GetVehicleModel(id);
        const float health = funcs->GetVehicleHealth(id);
        both([&](JsonWriter& w) {
            w.Begin();
            w.Field("id", id);
            w.Field("model", model);
            w.Field("health", Round(health));
            w.Field("driver", driver);
            w.Field("x", Round(x));
            w.Field("y", Round(y));
            w.Field("z", Round(z));
            w.End();
        });
    }
    nextArray("pickups");
    modelled(m_pickups, [&](int32_t id, float* x, float* y, float* z) {
        return funcs->GetPickupPosition(id, x, y, z);
    }, [&](int32_t id) { return funcs->GetPickupModel(id); });
    nextArray("objects");
    modelled(m_objects, [&](int32_t id, float* x, float* y, float* z) {
        return funcs->GetObjectPosition(id, x, y, z);
    }, [&](int32_t id) { return funcs->GetObjectModel(id); });
    nextArray("checkpoints");
    for (int32_t id : m_checkpoints) {
        float x = 0, y = 0, z = 0;
        if (funcs->GetCheckpointPosition(id, &x, &y, &z) != Ok)
            continue;
        const bool sphere = funcs->IsCheckpointSphere(id) != 0;
        const float radius = funcs->GetCheckpointRadius(id);
        both([&](JsonWriter& w) {
            w.Begin();
            w.Field("id", id);
            w.Field("sphere", sphere);
            w.Field("radius", Round(radius));
            w.Field("x", Round(x));
            w.Field("y", Round(y));
            w.Field("z", Round(z));
            w.End();
        });
    }
    nextArray("blips");
    for (int32_t id : m_blips) {
        int32_t world = 0, scale = 0, sprite = 0;
        float x = 0, y = 0, z = 0;
        uint32_t colour = 0;
        // The call fills world, scale and sprite as well, but they are not sent.
        if (funcs->GetCoordBlip(id, &world, &x, &y, &z, &scale, &colour, &sprite) != Ok)
            continue;
        // The low byte is dropped to leave the 24 bits ColourHex expects: 0xFF880080 becomes
        // 0xFF8800, written as "#ff8800".
        const std::string hex = ColourHex(colour >> 8);
        both([&](JsonWriter& w) {
            w.Begin();
            w.Field("id", id);
            w.Field("x", Round(x));
            w.Field("y", Round(y));
            w.Field("z", Round(z));
            w.Field("colour", hex);
            w.End();
        });
    }
    // Closes the blips array, the last one opened, and then the outer object.
    both([&](JsonWriter& w) {
        w.EndArray();
        w.End();
    });
}

}  // namespace tazu_web
