#pragma once
// Weapon-data overrides: game modes change how weapons behave by overriding
// fields of the game's weapon data. The server keeps one ordered table of
// overrides, tells every client of each change (clients apply them), sends
// the whole table to a joining player, and answers questions about a field
// with its override or the game's default.
//
// Weapons 0 to 33, fields 1 to 25. Fields 1, 3, 4, 5, 6, 14, 22, 23, 24 and
// 25 are integers, the others floats; either kind is stored as one 32-bit
// word (see EncodeRuleValue).
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "net/message_sink.h"
#include "shared/wire.h"

constexpr int WEAPON_DATA_WEAPON_COUNT = 34;  // weapons 0 to 33
constexpr int WEAPON_DATA_FIELD_COUNT = 25;   // fields 1 to 25
// Entries per message 224; a whole table goes out in messages of this many.
constexpr size_t WEAPON_DATA_BATCH_SIZE = 20;
// The value word of every withdrawal.
constexpr uint32_t WEAPON_DATA_WITHDRAWN = 0xFFFFFFFFu;
// Weapon 255 with field 0: every override of every weapon withdrawn.
constexpr uint8_t WEAPON_DATA_EVERY_WEAPON = 255;
// A field with this bit set withdraws that one field.
constexpr uint8_t WEAPON_DATA_FIELD_WITHDRAW_BIT = 0x80;

bool IsValidWeaponDataWeapon(int weapon);
bool IsValidWeaponDataField(int field);
bool IsWeaponDataIntegerField(int field);

// The storage conversion shared by weapon data and handling rules. An
// integer value is truncated toward zero to 64 bits and keeps its low 32
// bits; a NaN or a value beyond the 64-bit range stores 0 (what the
// processor's own truncation leaves in the low bits). A float value is the
// bit pattern of the nearest 32-bit float (infinite beyond the float range).
uint32_t EncodeRuleValue(double value, bool isInteger);
// An integer word reads back as an unsigned number, a float word as its
// float; both as doubles.
double DecodeRuleValue(uint32_t word, bool isInteger);

// The game's own value of a field; 0.0 outside weapons 0 to 33 and fields
// 1 to 25.
double WeaponDataDefault(int weapon, int field);

struct WeaponDataEntry {
    uint8_t byWeapon;
    uint8_t byField;
    uint32_t uWord;
};

// Message 224 with these entries (count 1 to 20; nothing is written for
// another count).
void WriteWeaponDataMessage(BitWriter& out, const WeaponDataEntry* entries, size_t count);

class CWeaponData {
public:
    // Every change and join batch goes out through `sink`.
    explicit CWeaponData(IMessageSink& sink) : m_sink(sink) {}
    CWeaponData(const CWeaponData&) = delete;
    CWeaponData& operator=(const CWeaponData&) = delete;

    // False (nothing stored or sent) unless the weapon is 0 to 33 and the
    // field 1 to 25. Otherwise stores the word and sends it to every client,
    // also when it did not change.
    bool SetWeaponData(int weapon, int field, double value);
    // The override read back, else the default.
    double GetWeaponData(int weapon, int field) const;
    bool WeaponDataExists(int weapon, int field) const;
    // Withdraws one override (field + 128 to every client, then removed);
    // nothing is sent when there is none. Always true.
    bool ResetWeaponDataField(int weapon, int field);
    // Removes every override of the weapon and, if there was one, tells
    // every client with field 0. Always true.
    bool ResetWeaponData(int weapon);
    // Empties the table and tells every client (weapon 255, field 0), always.
    void ResetAllWeaponData();
    // The whole table to one (joining) player, in table order, in messages
    // of at most 20 entries; nothing when the table is empty.
    void SendWeaponData(int playerId) const;

    size_t GetOverrideCount() const { return m_overrides.size(); }

private:
    void SendOne(uint8_t weapon, uint8_t field, uint32_t word) const;

    // Ordered by weapon, then field: the order of the join batches.
    std::map<std::pair<uint8_t, uint8_t>, uint32_t> m_overrides;
    IMessageSink& m_sink;
};
