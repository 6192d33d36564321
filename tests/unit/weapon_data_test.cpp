// Weapon data: the storage conversion, the defaults, and what each change
// sends (single changes, the three withdrawals, the join batches).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "content/weapon_data.h"
#include "shared/message_ids.h"
#include "support/recording_sink.h"
#include "support/server_messages.h"

namespace {

using Entry = WeaponDataMsgEntry;

// Checks the weapon-data table from two sides: what it stores and reports, and which messages it
// hands to the sink. The conversion and default tests call free functions and need no table. The
// fixture tests change a CWeaponData, turn the recorded messages into Sent batches through
// Batches, and compare recipients and entries. The sink keeps accumulating, so a test that first
// sets up overrides clears it before counting what follows.
struct Sent {
    int playerId;  // -1: everyone
    std::vector<Entry> entries;
};

// What the sink holds, as weapon-data batches (the sink has checked that
// each decodes).
std::vector<Sent> Batches(const CRecordingSink& sink)
{
    std::vector<Sent> batches;
    for (const SentMessage& m : sink.sent) {
        // Not an ASSERT: gtest's fatal assertions return without a value, which does not compile
        // in a function returning a vector.
        EXPECT_EQ(m.id, MSG_WEAPON_DATA);
        const auto entries = DecodeWeaponData(m.payload);
        // A payload that does not decode becomes an empty batch, so batch n still belongs to
        // message n and the comparison of entries fails instead of dereferencing an empty result.
        batches.push_back({m.playerId, entries ? *entries : std::vector<Entry>()});
    }
    return batches;
}

uint32_t FloatBits(float f)
{
    uint32_t word;
    // Copying the bytes yields the bit pattern without the undefined behaviour of reading a float
    // through an integer pointer; -1.0f gives 0xBF800000.
    std::memcpy(&word, &f, sizeof word);
    return word;
}

TEST(WeaponDataConversion, IntegerAndFloatFieldsStoreAndReadBack)
{
    const double inf = std::numeric_limits<double>::infinity();
    // value goes in, word is the stored 32 bits, and readBack is what decoding gives. The outer
    // two differ wherever storing loses something.
    struct Row {
        int field;
        double value;
        uint32_t word;
        double readBack;
    } rows[] = {
        {1, 6.9, 6, 6.0},                            // truncated toward zero
        {3, -6.9, 0xFFFFFFFAu, 4294967290.0},        // -6, read back unsigned
        {22, -1.0, 0xFFFFFFFFu, 4294967295.0},
        {24, 4294967301.0, 5, 5.0},                  // 2^32 + 5 keeps its low 32 bits
        {25, std::nan(""), 0, 0.0},                  // no integer at all
        {14, 1e300, 0, 0.0},                         // beyond 64 bits
        {2, 6.9, FloatBits(6.9f), double(6.9f)},     // single precision
        {2, -1.0, FloatBits(-1.0f), -1.0},
        {7, 1e300, FloatBits(std::numeric_limits<float>::infinity()), inf},
        {8, -1e300, FloatBits(-std::numeric_limits<float>::infinity()), -inf},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("field " + std::to_string(row.field) + " value " + std::to_string(row.value));
        // The word carries no type, so encoder and decoder must get the same flag. The word for
        // -1.0f, 0xBF800000, would read as 3212836864 if taken for an integer.
        const bool integer = IsWeaponDataIntegerField(row.field);
        EXPECT_EQ(EncodeRuleValue(row.value, integer), row.word);
        EXPECT_EQ(DecodeRuleValue(row.word, integer), row.readBack);
    }
    EXPECT_EQ(double(6.9f), 6.900000095367432);

    std::vector<int> integerFields;
    // 0 and 26 lie just outside the valid fields 1 to 25 and must not count as integer fields.
    for (int field = 0; field <= 26; ++field) {
        if (IsWeaponDataIntegerField(field))
            integerFields.push_back(field);
    }
    EXPECT_EQ(integerFields, (std::vector<int>{1, 3, 4, 5, 6, 14, 22, 23, 24, 25}));
}

TEST(WeaponDataDefaults, TheTwoFixedRowsAndTheEdges)
{
    // Fields start at 1, so element i is field i + 1: the 1000 at index 4 is field 5. Fractions
    // need the f suffix, because the comparison is exact and 2.4 as a double differs from 2.4f
    // widened.
    const double weapon0[25] = {0, 2.4f, 250, 100, 1000, 8,  -1, 0.6f, -1, -1, 0.1f, 0.65f, 0.3f,
                                7, 0,    99,  6,   0,    99, 12, 99,   -1, -1, 1056768, 0};
    // The 50 at index 4 is the field 5 default that the override tests below expect when no
    // override is in force.
    const double weapon22[25] = {1,  30, 119, 500, 50, 20, -1, -1, -1,  -1, 0.45f,  -0.05f, 0.11f,
                                 14, 11, 15,  14,  11, 15, 12, 99, 281, -1, 164032, 5};
    for (int field = 1; field <= 25; ++field) {
        EXPECT_EQ(WeaponDataDefault(0, field), weapon0[field - 1]) << "weapon 0 field " << field;
        EXPECT_EQ(WeaponDataDefault(22, field), weapon22[field - 1]) << "weapon 22 field " << field;
    }
    // An invalid weapon or field yields 0.0, which is also a real default, such as field 1 of
    // weapon 0. The result alone therefore does not tell the two apart.
    for (auto [weapon, field] : {std::pair{-1, 1}, {34, 1}, {0, 0}, {0, 26}, {255, 5}})
        EXPECT_EQ(WeaponDataDefault(weapon, field), 0.0) << weapon << "/" << field;

    // Field 25 is the weapon slot every weapon operation uses.
    const int slots[34] = {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2,
                           3, 3, 4, 4, 4, 5, 5, 5, 5, 6, 6, 8, 8, 7, 7, 7, 7};
    for (int weapon = 0; weapon < 34; ++weapon)
        EXPECT_EQ(WeaponDataDefault(weapon, 25), slots[weapon]) << "weapon " << weapon;
}

class WeaponDataTest : public ::testing::Test {
protected:
    // Members are constructed in declaration order, so the sink must stand above the table that is
    // built from it.
    CRecordingSink sink;
    CWeaponData data{sink};
};

TEST_F(WeaponDataTest, SetStoresSendsAndOverridesTheDefault)
{
    // Field 6 is an integer field, so 33.7 is stored as 33 and the later call with 33.0 sets the
    // very same word.
    EXPECT_TRUE(data.SetWeaponData(22, 6, 33.7));
    EXPECT_TRUE(data.WeaponDataExists(22, 6));
    EXPECT_EQ(data.GetWeaponData(22, 6), 33.0);
    EXPECT_EQ(data.GetWeaponData(22, 5), 50.0);  // untouched field: its default
    // The same value again is sent again.
    EXPECT_TRUE(data.SetWeaponData(22, 6, 33.0));
    ASSERT_EQ(sink.sent.size(), 2u);
    for (const Sent& s : Batches(sink)) {
        EXPECT_EQ(s.playerId, -1);
        EXPECT_EQ(s.entries, (std::vector<Entry>{{22, 6, 33}}));
    }

    // Invalid weapons and fields store and send nothing.
    for (auto [weapon, field] : {std::pair{34, 1}, {-1, 1}, {0, 0}, {0, 26}, {256, 1}})
        EXPECT_FALSE(data.SetWeaponData(weapon, field, 1.0)) << weapon << "/" << field;
    EXPECT_EQ(sink.sent.size(), 2u);
    // Two successful sets of one field count as one override, and the refused calls add none.
    EXPECT_EQ(data.GetOverrideCount(), 1u);
}

TEST_F(WeaponDataTest, TheThreeWithdrawals)
{
    // Weapon 22 gets two overrides so that one is left after the field reset, and weapon 3 gets
    // one that the reset of weapon 22 must not touch.
    data.SetWeaponData(22, 5, 10);
    data.SetWeaponData(22, 7, 1.5);
    data.SetWeaponData(3, 1, 1);
    sink.Clear();

    // One field: field + 128, then it is gone.
    EXPECT_TRUE(data.ResetWeaponDataField(22, 5));
    EXPECT_FALSE(data.WeaponDataExists(22, 5));
    EXPECT_EQ(data.GetWeaponData(22, 5), 50.0);
    // Again, or a field without override: nothing.
    EXPECT_TRUE(data.ResetWeaponDataField(22, 5));
    EXPECT_TRUE(data.ResetWeaponDataField(22, 9));
    ASSERT_EQ(sink.sent.size(), 1u);
    // 5 + 128 = 133, which cannot be mistaken for a value change because valid fields end at 25.
    EXPECT_EQ(Batches(sink)[0].entries, (std::vector<Entry>{{22, 133, 0xFFFFFFFFu}}));

    // A weapon: field 0, once, only while it has overrides.
    EXPECT_TRUE(data.ResetWeaponData(22));
    EXPECT_TRUE(data.ResetWeaponData(22));
    // True does not mean that something was sent: the repeated reset and a weapon number outside
    // the table return it too, yet the message count stays at 2.
    EXPECT_TRUE(data.ResetWeaponData(40));
    ASSERT_EQ(sink.sent.size(), 2u);
    EXPECT_EQ(Batches(sink)[1].entries, (std::vector<Entry>{{22, 0, 0xFFFFFFFFu}}));
    EXPECT_TRUE(data.WeaponDataExists(3, 1));

    // Everything: weapon 255, always, also when the table is empty.
    data.ResetAllWeaponData();
    data.ResetAllWeaponData();
    EXPECT_EQ(data.GetOverrideCount(), 0u);
    ASSERT_EQ(sink.sent.size(), 4u);
    EXPECT_EQ(Batches(sink)[2].entries, (std::vector<Entry>{{255, 0, 0xFFFFFFFFu}}));
    EXPECT_EQ(Batches(sink)[3].entries, Batches(sink)[2].entries);
}

TEST_F(WeaponDataTest, AJoiningPlayerGetsTheTableInOrderInBatchesOfTwenty)
{
    // An empty table sends no message at all, not an empty batch.
    data.SendWeaponData(4);
    EXPECT_TRUE(sink.sent.empty());

    // 45 overrides, set out of order: 20, 20 and 5, by weapon then field.
    std::vector<Entry> expected;
    // Gives each entry its own value, such as 215 for weapon 2 field 15, so a mixed-up pair shows.
    // The numbers are small enough to be exact in single precision.
    auto valueOf = [](int weapon, int field) { return double(weapon * 100 + field); };
    for (int weapon = 0; weapon < 3; ++weapon) {
        for (int field = 1; field <= 15; ++field)
            expected.push_back(
                {weapon, field, EncodeRuleValue(valueOf(weapon, field), IsWeaponDataIntegerField(field))});
    }
    for (auto it = expected.rbegin(); it != expected.rend(); ++it)
        data.SetWeaponData(it->weapon, it->field, valueOf(it->weapon, it->field));
    sink.Clear();
    data.SendWeaponData(4);
    ASSERT_EQ(sink.sent.size(), 3u);
    std::vector<Entry> all;
    for (const Sent& s : Batches(sink)) {
        EXPECT_EQ(s.playerId, 4);
        // Joining the batches in sending order proves that nothing is lost or doubled where they
        // split: the first ends at weapon 1 field 5, the second at weapon 2 field 10.
        all.insert(all.end(), s.entries.begin(), s.entries.end());
    }
    EXPECT_EQ(Batches(sink)[0].entries.size(), 20u);
    EXPECT_EQ(Batches(sink)[1].entries.size(), 20u);
    EXPECT_EQ(Batches(sink)[2].entries.size(), 5u);
    EXPECT_EQ(all, expected);

    // Exactly 20 make one message.
    data.ResetAllWeaponData();
    for (int field = 1; field <= 20; ++field)
        data.SetWeaponData(9, field, 1);
    sink.Clear();
    data.SendWeaponData(0);
    // A count that fills the batch exactly must not be followed by an empty one.
    ASSERT_EQ(sink.sent.size(), 1u);
    EXPECT_EQ(Batches(sink)[0].entries.size(), 20u);
}

}  // namespace
