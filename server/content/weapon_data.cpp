#include "content/weapon_data.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "net/network.h"
#include "shared/message_ids.h"

namespace {

// The game's weapon data, row by weapon, column by field (1 to 25):
//  1 fire type (0 melee, 1 instant hit, 2 projectile, 3 area), 2 range,
//  3 firing interval, 4 reload time, 5 clip size, 6 damage, 7 projectile
//  speed, 8 radius, 9 lifespan, 10 spread, 11-13 firing offset, 14 animation
//  group, 15-20 animation timings, 21 breakout time, 22 pickup model,
//  23 second model, 24 flags, 25 weapon slot.
// Clients only compare against the defaults of rows 0 and 22, which are
// fixed by the protocol and must stay exactly as they are. The other rows
// are this server's own reasonable values: plugins read them back as the
// defaults, and the slot column follows the server's weapon slot table.
// Stored as floats: every value is exact as a float, and the float fields
// are to read back at single precision.
const float kWeaponDataDefaults[WEAPON_DATA_WEAPON_COUNT][WEAPON_DATA_FIELD_COUNT] = {
    // 0 fists
    {0, 2.4f, 250, 100, 1000, 8, -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f, 7, 0, 99, 6, 0, 99, 12, 99, -1, -1, 1056768, 0},
    // 1 knuckles
    {0, 2.4f, 250, 100, 1000, 12, -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f, 7, 0, 99, 6, 0, 99, 12, 99, 260, -1, 1056768, 0},
    // 2 screwdriver
    {0, 1.8f, 250, 120, 1000, 20, -1, 0.5f, -1, -1, 0.1f, 0.6f, 0.25f, 8, 0, 99, 7, 0, 99, 14, 99, 261, -1, 1064960, 1},
    // 3 golf club
    {0, 2.6f, 400, 150, 1000, 28, -1, 0.7f, -1, -1, 0.12f, 0.7f, 0.35f, 9, 0, 99, 9, 0, 99, 16, 99, 262, -1, 1064960, 1},
    // 4 nightstick
    {0, 2.2f, 350, 130, 1000, 24, -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f, 9, 0, 99, 8, 0, 99, 15, 99, 263, -1, 1064960, 1},
    // 5 knife
    {0, 1.8f, 250, 110, 1000, 30, -1, 0.5f, -1, -1, 0.1f, 0.6f, 0.25f, 8, 0, 99, 6, 0, 99, 13, 99, 264, -1, 1064960, 1},
    // 6 baseball bat
    {0, 2.6f, 400, 150, 1000, 30, -1, 0.7f, -1, -1, 0.12f, 0.7f, 0.35f, 9, 0, 99, 9, 0, 99, 16, 99, 265, -1, 1064960, 1},
    // 7 hammer
    {0, 2.0f, 350, 140, 1000, 32, -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f, 9, 0, 99, 8, 0, 99, 15, 99, 266, -1, 1064960, 1},
    // 8 meat cleaver
    {0, 1.9f, 300, 130, 1000, 38, -1, 0.55f, -1, -1, 0.1f, 0.6f, 0.3f, 8, 0, 99, 7, 0, 99, 14, 99, 267, -1, 1064960, 1},
    // 9 machete
    {0, 2.3f, 350, 140, 1000, 42, -1, 0.65f, -1, -1, 0.1f, 0.65f, 0.3f, 8, 0, 99, 8, 0, 99, 15, 99, 268, -1, 1064960, 1},
    // 10 katana
    {0, 2.6f, 400, 150, 1000, 50, -1, 0.7f, -1, -1, 0.12f, 0.7f, 0.35f, 8, 0, 99, 9, 0, 99, 16, 99, 269, -1, 1064960, 1},
    // 11 chainsaw
    {0, 2.2f, 100, 100, 1000, 25, -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f, 10, 0, 99, 3, 0, 99, 6, 99, 270, -1, 1081344, 1},
    // 12 grenade
    {2, 30, 600, 1000, 1, 75, 0.25f, 8, 3000, -1, 0, 0.5f, 0.6f, 11, 0, 20, 12, 0, 20, 12, 99, 271, -1, 262160, 2},
    // 13 remote grenade
    {2, 30, 600, 1000, 1, 75, 0.25f, 8, 60000, -1, 0, 0.5f, 0.6f, 11, 0, 20, 12, 0, 20, 12, 99, 272, -1, 262160, 2},
    // 14 tear gas
    {3, 30, 600, 1000, 1, 5, 0.25f, 5, 6000, -1, 0, 0.5f, 0.6f, 11, 0, 20, 12, 0, 20, 12, 99, 273, -1, 262160, 2},
    // 15 molotov cocktail
    {2, 30, 600, 1000, 1, 30, 0.25f, 6, 3000, -1, 0, 0.5f, 0.6f, 11, 0, 20, 12, 0, 20, 12, 99, 274, -1, 262160, 2},
    // 16 rocket (thrown)
    {2, 30, 600, 1000, 1, 75, 0.3f, 8, 3000, -1, 0, 0.5f, 0.6f, 11, 0, 20, 12, 0, 20, 12, 99, 275, -1, 262160, 2},
    // 17 pistol
    {1, 30, 250, 500, 17, 25, -1, -1, -1, -1, 0.35f, -0.05f, 0.15f, 12, 11, 15, 13, 11, 15, 12, 99, 276, -1, 164032, 3},
    // 18 revolver
    {1, 35, 600, 1000, 6, 115, -1, -1, -1, -1, 0.35f, -0.05f, 0.15f, 12, 11, 18, 14, 11, 18, 12, 99, 277, -1, 164032, 3},
    // 19 shotgun
    {1, 20, 900, 1000, 1, 80, -1, -1, -1, -1, 0.8f, -0.05f, 0.2f, 13, 11, 21, 15, 11, 21, 12, 99, 278, -1, 131264, 4},
    // 20 combat shotgun
    {1, 22, 500, 1200, 7, 90, -1, -1, -1, -1, 0.8f, -0.05f, 0.2f, 13, 11, 19, 14, 11, 19, 12, 99, 279, -1, 164032, 4},
    // 21 sawn-off shotgun
    {1, 15, 700, 1000, 2, 100, -1, -1, -1, -1, 0.6f, -0.05f, 0.18f, 13, 11, 20, 14, 11, 20, 12, 99, 280, -1, 164032, 4},
    // 22 (fixed)
    {1, 30, 119, 500, 50, 20, -1, -1, -1, -1, 0.45f, -0.05f, 0.11f, 14, 11, 15, 14, 11, 15, 12, 99, 281, -1, 164032, 5},
    // 23 submachine gun
    {1, 45, 110, 500, 30, 20, -1, -1, -1, -1, 0.45f, -0.05f, 0.12f, 14, 11, 15, 14, 11, 15, 12, 99, 282, -1, 164032, 5},
    // 24 silenced submachine gun
    {1, 45, 100, 500, 30, 15, -1, -1, -1, -1, 0.45f, -0.05f, 0.12f, 14, 11, 15, 14, 11, 15, 12, 99, 283, -1, 164032, 5},
    // 25 compact submachine gun
    {1, 45, 110, 500, 30, 35, -1, -1, -1, -1, 0.5f, -0.05f, 0.12f, 14, 11, 15, 14, 11, 15, 12, 99, 284, -1, 164032, 5},
    // 26 assault rifle
    {1, 90, 150, 1000, 30, 40, -1, -1, -1, -1, 0.9f, -0.05f, 0.15f, 15, 11, 16, 14, 11, 16, 12, 99, 285, -1, 164032, 6},
    // 27 second assault rifle
    {1, 90, 150, 1000, 30, 35, -1, -1, -1, -1, 0.9f, -0.05f, 0.15f, 15, 11, 16, 14, 11, 16, 12, 99, 286, -1, 164032, 6},
    // 28 sniper rifle
    {1, 100, 1000, 1200, 1, 125, -1, -1, -1, -1, 1.0f, -0.05f, 0.2f, 16, 11, 21, 15, 11, 21, 12, 99, 287, -1, 164416, 8},
    // 29 scoped rifle
    {1, 100, 800, 1200, 7, 125, -1, -1, -1, -1, 1.0f, -0.05f, 0.2f, 16, 11, 21, 15, 11, 21, 12, 99, 288, -1, 164416, 8},
    // 30 rocket launcher
    {2, 55, 1200, 1200, 1, 75, 1.2f, 8, 3000, -1, 0.5f, 0.1f, 0.4f, 17, 11, 21, 15, 11, 21, 12, 99, 289, -1, 164224, 7},
    // 31 flame thrower
    {3, 5.1f, 33, 33, 500, 25, 0.5f, 1.2f, 200, 0.1f, 0.9f, 0, 0.2f, 18, 11, 15, 12, 11, 15, 12, 99, 290, -1, 131264, 7},
    // 32 machine gun
    {1, 75, 80, 2000, 100, 130, -1, -1, -1, -1, 0.9f, -0.05f, 0.2f, 18, 11, 15, 13, 11, 15, 12, 99, 291, -1, 131264, 7},
    // 33 minigun
    {1, 75, 30, 2000, 500, 140, -1, -1, -1, -1, 1.0f, -0.05f, 0.2f, 18, 11, 15, 12, 11, 15, 12, 99, 292, -1, 131264, 7},
};

// 2^63: the first double that a 64-bit signed integer cannot hold.
constexpr double TWO_TO_63 = 9223372036854775808.0;

}  // namespace

bool IsValidWeaponDataWeapon(int weapon)
{
    return weapon >= 0 && weapon < WEAPON_DATA_WEAPON_COUNT;
}

bool IsValidWeaponDataField(int field)
{
    return field >= 1 && field <= WEAPON_DATA_FIELD_COUNT;
}

bool IsWeaponDataIntegerField(int field)
{
    switch (field) {
    case 1: case 3: case 4: case 5: case 6: case 14: case 22: case 23: case 24: case 25:
        return true;
    default:
        return false;
    }
}

uint32_t EncodeRuleValue(double value, bool isInteger)
{
    if (isInteger) {
        // Converting a NaN or an out-of-range double to an integer is
        // undefined; the processor's own conversion yields the "integer
        // indefinite" value 0x8000000000000000, whose low 32 bits are 0.
        if (!(value > -TWO_TO_63 && value < TWO_TO_63))
            return 0;
        return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
    float single;
    if (std::isnan(value))
        single = std::numeric_limits<float>::quiet_NaN();
    else if (value > static_cast<double>(FLT_MAX))
        single = std::numeric_limits<float>::infinity();
    else if (value < -static_cast<double>(FLT_MAX))
        single = -std::numeric_limits<float>::infinity();
    else
        single = static_cast<float>(value);
    uint32_t word;
    std::memcpy(&word, &single, sizeof word);
    return word;
}

double DecodeRuleValue(uint32_t word, bool isInteger)
{
    if (isInteger)
        return static_cast<double>(word);
    float single;
    std::memcpy(&single, &word, sizeof single);
    return static_cast<double>(single);
}

double WeaponDataDefault(int weapon, int field)
{
    if (!IsValidWeaponDataWeapon(weapon) || !IsValidWeaponDataField(field))
        return 0.0;
    return static_cast<double>(kWeaponDataDefaults[weapon][field - 1]);
}

void WriteWeaponDataMessage(BitWriter& out, const WeaponDataEntry* entries, size_t count)
{
    if (!entries || count == 0 || count > WEAPON_DATA_BATCH_SIZE)
        return;
    out.WriteU8(static_cast<uint8_t>(MSG_WEAPON_DATA));
    out.WriteU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        out.WriteU8(entries[i].byWeapon);
        out.WriteU8(entries[i].byField);
        out.WriteU32(entries[i].uWord);
    }
}

void CWeaponData::SendOne(uint8_t weapon, uint8_t field, uint32_t word) const
{
    const WeaponDataEntry entry{weapon, field, word};
    BitWriter out;
    WriteWeaponDataMessage(out, &entry, 1);
    m_sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

bool CWeaponData::SetWeaponData(int weapon, int field, double value)
{
    if (!IsValidWeaponDataWeapon(weapon) || !IsValidWeaponDataField(field))
        return false;
    const uint32_t word = EncodeRuleValue(value, IsWeaponDataIntegerField(field));
    m_overrides[{static_cast<uint8_t>(weapon), static_cast<uint8_t>(field)}] = word;
    SendOne(static_cast<uint8_t>(weapon), static_cast<uint8_t>(field), word);
    return true;
}

double CWeaponData::GetWeaponData(int weapon, int field) const
{
    if (IsValidWeaponDataWeapon(weapon) && IsValidWeaponDataField(field)) {
        const auto it = m_overrides.find({static_cast<uint8_t>(weapon), static_cast<uint8_t>(field)});
        if (it != m_overrides.end())
            return DecodeRuleValue(it->second, IsWeaponDataIntegerField(field));
    }
    return WeaponDataDefault(weapon, field);
}

bool CWeaponData::WeaponDataExists(int weapon, int field) const
{
    if (!IsValidWeaponDataWeapon(weapon) || !IsValidWeaponDataField(field))
        return false;
    return m_overrides.count({static_cast<uint8_t>(weapon), static_cast<uint8_t>(field)}) != 0;
}

bool CWeaponData::ResetWeaponDataField(int weapon, int field)
{
    if (!WeaponDataExists(weapon, field))
        return true;
    SendOne(static_cast<uint8_t>(weapon), static_cast<uint8_t>(field | WEAPON_DATA_FIELD_WITHDRAW_BIT),
            WEAPON_DATA_WITHDRAWN);
    m_overrides.erase({static_cast<uint8_t>(weapon), static_cast<uint8_t>(field)});
    return true;
}

bool CWeaponData::ResetWeaponData(int weapon)
{
    if (!IsValidWeaponDataWeapon(weapon))
        return true;
    const uint8_t key = static_cast<uint8_t>(weapon);
    const auto first = m_overrides.lower_bound({key, 0});
    const auto last = m_overrides.upper_bound({key, 0xFF});
    if (first == last)
        return true;
    m_overrides.erase(first, last);
    SendOne(key, 0, WEAPON_DATA_WITHDRAWN);
    return true;
}

void CWeaponData::ResetAllWeaponData()
{
    m_overrides.clear();
    SendOne(WEAPON_DATA_EVERY_WEAPON, 0, WEAPON_DATA_WITHDRAWN);
}

void CWeaponData::SendWeaponData(int playerId) const
{
    WeaponDataEntry batch[WEAPON_DATA_BATCH_SIZE];
    size_t count = 0;
    for (auto it = m_overrides.begin(); it != m_overrides.end();) {
        batch[count++] = {it->first.first, it->first.second, it->second};
        ++it;
        if (count == WEAPON_DATA_BATCH_SIZE || it == m_overrides.end()) {
            BitWriter out;
            WriteWeaponDataMessage(out, batch, count);
            m_sink.SendToPlayer(playerId, out, HIGH_PRIO, REL_RELIABLE);
            count = 0;
        }
    }
}
