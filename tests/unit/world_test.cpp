// World settings with a recording host: what is stored, what is sent, and
// the game clock's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/config.h"
#include "shared/message_ids.h"
#include "support/fake_host.h"
#include "support/recording_sink.h"
#include "support/server_messages.h"
#include "world/world_settings.h"

namespace {

// Exercises world settings against a fake player host and a recording sink, with time passed in as
// plain milliseconds. A test calls a setter or TickAt, then checks the getters, the config, the
// host or the decoded payloads. SetUp starts the world at time 1000, so times in the tests are
// offsets from that start. The sink keeps what it was sent, so a test that looks at messages in
// stages clears m_sink.sent between them. The clock tests sit on the edges of the game minute and
// of the two message intervals, while SanitisePosition is a free function and needs no fixture.
class WorldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_world.Reset(1000);
        m_now = 1000;
    }
    // The game clock as the tick runs it.
    void TickAt(uint32_t now)
    {
        m_now = now;
        m_world.Tick(now);
    }
    // Decodes the newest time message recorded so far. The checks are EXPECT because a fatal
    // ASSERT can only be used in a function returning void; with nothing recorded the test fails,
    // but the caller still gets a msg that no payload filled.
    WorldTimeMsg LastTime()
    {
        auto sent = m_sink.WithId(MSG_WORLD_TIME);
        WorldTimeMsg msg;
        EXPECT_FALSE(sent.empty());
        if (!sent.empty()) {
            EXPECT_TRUE(Decode(sent.back().payload, msg));
        }
        return msg;
    }

    ServerConfig m_config;
    CFakePlayerHost m_host;
    CRecordingSink m_sink;
    uint32_t m_now = 0;
    // Declared last because it is built from the config, sink and host: members are constructed in
    // declaration order and destroyed in reverse, so those three exist before it and outlive it.
    CWorldSettings m_world{m_config, m_sink, m_host};
};

// Pins the messages with the world's defaults in them, so a changed default breaks this test just
// as a changed field order does.
TEST_F(WorldTest, WorldSettingsMessageLayout)
{
    BitWriter out;
    m_world.WriteWorldSettings(out);
    // World byte, maximum height, water level, game speed, gravity, option
    // word: each number most significant byte first.
    const std::vector<uint8_t> expected = {
        MSG_WORLD_SETTINGS, 0x00, 0x46, 0x1C, 0x40, 0x00, 0x40, 0xC0, 0x00, 0x00, 0x3F, 0x80,
        0x00, 0x00, 0x3C, 0x03, 0x12, 0x6F, 0x00, 0x00, 0x26, 0x20,
    };
    // Read as big-endian single-precision floats, the bytes give height 10000 (0x461C4000), water
    // 6, speed 1 and gravity 0.008, after world byte 0 and before option word 0x2620.
    EXPECT_EQ(out.Bytes(), expected);

    out.Reset();
    m_world.WriteEffectSettings(out);
    const std::vector<uint8_t> bytes = out.Bytes();
    ASSERT_EQ(bytes[0], MSG_EFFECT_SETTINGS);
    EffectSettingsMsg effects;
    // Decode expects the fields without the message id, so the first byte is checked separately
    // and left out here.
    ASSERT_TRUE(Decode(std::vector<uint8_t>(bytes.begin() + 1, bytes.end()), effects));
    EXPECT_EQ(effects.value1, 4096);
    EXPECT_EQ(effects.value2, 2048);
    EXPECT_EQ(effects.value3, 2.0f);
    EXPECT_EQ(effects.value4, 3.0f);
    EXPECT_EQ(effects.value5, 0x00C8C8C8u);
    EXPECT_EQ(effects.value6, 4000);
    EXPECT_EQ(effects.value7, 2000);
}

// Flips each option that has a bit away from its default and back, so the word is at its default
// again before the next option is tried.
TEST_F(WorldTest, ServerOptionsMapToTheirBits)
{
    // Option 11 sits on 0x4000; 12 to 14 take 0x0800 to 0x2000.
    const uint32_t bits[] = {0x1,   0x2,   0x4,    0x8,    0x10,   0x20, 0x40, 0x80, 0x100, 0x200, 0x400,
                             0x4000, 0x800, 0x1000, 0x2000, 0,      0,    0,    0,    0x8000, 0x10000, 0x20000};
    for (int option = 0; option < SERVER_OPTION_COUNT; ++option) {
        EXPECT_EQ(CWorldSettings::OptionBit(option), bits[option]) << option;
        // Options 15 to 18 have no bit in the word, so there is nothing to flip or send for them
        // here; SwitchOptionsAreStoredWithoutAMessage covers them.
        if (bits[option] == 0)
            continue;
        m_sink.sent.clear();
        const bool wasOn = m_world.GetServerOption(option);
        EXPECT_EQ(wasOn, (DEFAULT_OPTION_WORD & bits[option]) != 0) << option;
        ASSERT_TRUE(m_world.SetServerOption(option, !wasOn));
        // The XOR demands that exactly one bit differs. Option 5 is on by default, so switching it
        // off must give 0x2620 ^ 0x20 = 0x2600.
        EXPECT_EQ(m_world.GetOptionWord(), DEFAULT_OPTION_WORD ^ bits[option]) << option;
        ASSERT_TRUE(m_world.SetServerOption(option, wasOn));
        // One message for the flip and one for the flip back.
        EXPECT_EQ(m_sink.WithId(MSG_WORLD_SETTINGS).size(), 2u) << option;
    }
    // Option numbers run from 0 to 21; the first number past either end must be refused.
    EXPECT_FALSE(m_world.SetServerOption(22, true));
    EXPECT_FALSE(m_world.SetServerOption(-1, true));
}

TEST_F(WorldTest, OptionWordIsSentOnlyOnAChange)
{
    // The return value says that the option number was accepted, not that anything changed, so a
    // repeated value still gives true.
    EXPECT_TRUE(m_world.SetServerOption(5, true));  // already on
    EXPECT_TRUE(m_sink.sent.empty());
    EXPECT_TRUE(m_world.SetServerOption(5, false));
    const auto sent = m_sink.WithId(MSG_WORLD_SETTINGS);
    ASSERT_EQ(sent.size(), 1u);
    // Player id -1 marks a broadcast; a message for one player carries that player's id, as
    // SendWorldState(4) shows.
    EXPECT_EQ(sent[0].playerId, -1);
    WorldSettingsMsg msg;
    ASSERT_TRUE(Decode(sent[0].payload, msg));
    EXPECT_EQ(msg.optionWord, 0x2600u);
}

TEST_F(WorldTest, SwitchOptionsAreStoredWithoutAMessage)
{
    // Pairs each option number with its own getter through a member function pointer, so the loop
    // can prove that the getter and GetServerOption read the same stored value.
    const struct {
        int option;
        bool byDefault;
        bool (CWorldSettings::*getter)() const;
    } switches[] = {
        {15, true, &CWorldSettings::AreJoinLeaveAnnouncementsOn},
        {16, true, &CWorldSettings::AreDeathAnnouncementsOn},
        {17, false, &CWorldSettings::GetPlayerOptionSeed},
        {18, true, &CWorldSettings::IsClassSelectionOn},
    };
    for (const auto& s : switches) {
        EXPECT_EQ((m_world.*s.getter)(), s.byDefault) << s.option;
        EXPECT_TRUE(m_world.SetServerOption(s.option, !s.byDefault));
        EXPECT_EQ((m_world.*s.getter)(), !s.byDefault) << s.option;
        EXPECT_EQ(m_world.GetServerOption(s.option), !s.byDefault) << s.option;
    }
    EXPECT_TRUE(m_sink.sent.empty());
    EXPECT_EQ(m_world.GetOptionWord(), DEFAULT_OPTION_WORD);
}

// The rate is the number of milliseconds per game minute. Each case sets a start time, ticks once
// after a gap, then ticks twice more to find out where the clock base was left.
TEST_F(WorldTest, GameClockAdvancesInWholeMinutesWithByteArithmetic)
{
    struct Case {
        uint16_t rate;
        uint8_t hour, minute;
        uint32_t gap;
        uint8_t expectHour, expectMinute;
        // How far the base must move: the gap rounded down to whole minutes, even where the byte
        // arithmetic shows fewer minutes on the clock. At rate 1 a gap of 300 adds only 44 minutes
        // but moves the base by all 300 ms.
        uint32_t expectBaseAdvance;
    } cases[] = {
        {1000, 12, 0, 999, 12, 0, 0},       // not a whole minute yet
        {1000, 12, 0, 1000, 12, 1, 1000},
        {1000, 12, 0, 60500, 13, 0, 60000},
        {1000, 23, 59, 1000, 0, 0, 1000},   // the day wraps
        {1, 12, 0, 300, 12, 44, 300},       // 300 minutes count as 300 mod 256
        {1, 12, 0, 256, 12, 0, 256},
        {10, 12, 50, 200, 13, 10, 200},
    };
    for (const Case& c : cases) {
        // Starts each case from the same base, since the ticks of the previous case moved it.
        m_world.Reset(1000);
        m_now = 1000;
        m_world.SetTimeRate(c.rate, m_now);
        m_world.SetHour(c.hour, m_now);
        m_world.SetMinute(c.minute, m_now);
        TickAt(1000 + c.gap);
        EXPECT_EQ(m_world.GetHour(), c.expectHour) << c.rate << " " << c.gap;
        EXPECT_EQ(m_world.GetMinute(), c.expectMinute) << c.rate << " " << c.gap;
        // The clock base moved by whole minutes only: one more rate's worth
        // later is exactly one more minute.
        const uint8_t minute = m_world.GetMinute();
        // With rate 1000 and a gap of 60500 the base must be at 61000, so 61999 changes nothing
        // and 62000 adds a minute. Had the base jumped to the tick at 61500, the 500 ms left over
        // would be lost and the minute would come only at 62500.
        TickAt(1000 + c.expectBaseAdvance + c.rate - 1);
        EXPECT_EQ(m_world.GetMinute(), minute) << c.rate << " " << c.gap;
        TickAt(1000 + c.expectBaseAdvance + c.rate);
        EXPECT_EQ(m_world.GetMinute(), (minute + 1) % 60) << c.rate << " " << c.gap;
    }
}

TEST_F(WorldTest, StoppedClockStandsAtNoon)
{
    // No rate has been set since the reset, so a full hour of real time must leave the clock at
    // 12:00.
    TickAt(1000 + 3600000);
    EXPECT_EQ(m_world.GetHour(), 12);
    EXPECT_EQ(m_world.GetMinute(), 0);
}

// Ticks once a second for 40 seconds and notes the ticks on which a time message went out.
TEST_F(WorldTest, TimeMessageAtMostEveryTenSeconds)
{
    m_world.SetTimeRate(1000, m_now);  // one game minute per second
    EXPECT_EQ(m_sink.WithId(MSG_WORLD_TIME).size(), 1u);  // at once
    m_sink.sent.clear();
    uint32_t now = 1000;
    std::vector<uint32_t> sentAt;
    for (int i = 0; i < 40; ++i) {
        now += 1000;
        TickAt(now);
        if (!m_sink.WithId(MSG_WORLD_TIME).empty())
            sentAt.push_back(now);
        m_sink.sent.clear();
    }
    // Strictly more than 10000 ms after the previous one, on a tick that
    // advanced the clock.
    EXPECT_EQ(sentAt, (std::vector<uint32_t>{12000, 23000, 34000}));
    EXPECT_EQ(m_world.GetHour(), 12);
    EXPECT_EQ(m_world.GetMinute(), 40);
}

TEST_F(WorldTest, ServerTimeEveryFiveSeconds)
{
    TickAt(6000);  // exactly 5000 after construction: not yet
    EXPECT_TRUE(m_sink.WithId(MSG_SERVER_TIME).empty());
    TickAt(6001);
    auto sent = m_sink.WithId(MSG_SERVER_TIME);
    ASSERT_EQ(sent.size(), 1u);
    ServerTimeMsg msg;
    ASSERT_TRUE(Decode(sent[0].payload, msg));
    EXPECT_EQ(msg.time, 6001u);
    m_sink.sent.clear();

    // Sending the state to a joining player moves neither message's timer.
    m_now = 8000;
    // A joining player gets the four messages in this fixed order, addressed to that player alone.
    m_world.SendWorldState(4);
    ASSERT_EQ(m_sink.sent.size(), 4u);
    const int order[] = {MSG_WORLD_SETTINGS, MSG_WORLD_TIME, MSG_EFFECT_SETTINGS, MSG_SERVER_TIME};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m_sink.sent[i].id, order[i]);
        EXPECT_EQ(m_sink.sent[i].playerId, 4);
    }
    m_sink.sent.clear();
    // Counted from the message at 6001, 11001 is exactly 5000 ms and still too early. Silence here
    // and a message at 11002 show that the interval was left as it was.
    TickAt(11001);
    EXPECT_TRUE(m_sink.WithId(MSG_SERVER_TIME).empty());
    TickAt(11002);
    EXPECT_EQ(m_sink.WithId(MSG_SERVER_TIME).size(), 1u);
}

TEST_F(WorldTest, SettersBroadcastTheirMessage)
{
    m_world.SetWeather(7, m_now);
    m_world.SetGravity(0.01f);
    m_world.SetWorldByte(300);
    // The world byte keeps only the low eight bits: 300 - 256 = 44.
    EXPECT_EQ(m_world.GetWorldByte(), 44);
    // Weather travels in the time message, not in the settings message, which is why only two
    // settings messages are expected below.
    EXPECT_EQ(LastTime().weather, 7);
    const auto settings = m_sink.WithId(MSG_WORLD_SETTINGS);
    ASSERT_EQ(settings.size(), 2u);
    WorldSettingsMsg msg;
    ASSERT_TRUE(Decode(settings.back().payload, msg));
    // The message carries the whole state, so the one caused by the world byte also holds the
    // gravity set before it.
    EXPECT_EQ(msg.worldByte, 44);
    EXPECT_EQ(msg.gravity, 0.01f);

    EffectSettings effects;
    effects.nValue7 = -1;
    m_world.SetEffectSettings(effects);
    const auto sent = m_sink.WithId(MSG_EFFECT_SETTINGS);
    ASSERT_EQ(sent.size(), 1u);
    EffectSettingsMsg decoded;
    ASSERT_TRUE(Decode(sent[0].payload, decoded));
    // A negative value must come through the encoding with its sign.
    EXPECT_EQ(decoded.value7, -1);
}

TEST_F(WorldTest, PublicSettingsAtRunTime)
{
    // The suffix has to be in the config before the name is set, because SetServerName appends it
    // while storing.
    std::strcpy(m_config.szNameSuffix, " [EU]");
    EXPECT_TRUE(m_world.SetServerName("Fresh"));
    EXPECT_STREQ(m_config.szServerName, "Fresh [EU]");
    auto sent = m_sink.WithId(MSG_SERVER_NAME);
    ASSERT_EQ(sent.size(), 1u);
    ServerNameMsg name;
    ASSERT_TRUE(Decode(sent[0].payload, name));
    EXPECT_EQ(name.name, "Fresh [EU]");

    const std::string longName(200, 'n');
    // False reports that the name was cut, yet the shortened name is stored. The suffix is kept
    // whole: 122 characters of the name plus the 5 of " [EU]" make 127.
    EXPECT_FALSE(m_world.SetServerName(longName.c_str()));
    EXPECT_EQ(std::strlen(m_config.szServerName), 127u);
    EXPECT_EQ(std::string(m_config.szServerName).substr(122), " [EU]");

    // Same rule as for the name: 64 characters are cut to 63, stored, and reported with false.
    EXPECT_FALSE(m_world.SetGameMode(std::string(64, 'm').c_str()));
    EXPECT_EQ(std::strlen(m_config.szGameMode), 63u);
    EXPECT_TRUE(m_world.SetGameMode("Race"));
    EXPECT_STREQ(m_config.szGameMode, "Race");

    EXPECT_TRUE(m_world.SetServerPassword("secret"));
    EXPECT_EQ(m_host.password, "secret");

    const struct {
        int in, stored;
    } players[] = {{0, 1}, {-5, 1}, {1, 1}, {64, 64}, {100, 100}, {500, 100}};
    // The count is held between 1 and 100, and the host must be given the corrected number, not
    // the one asked for.
    for (const auto& p : players) {
        m_world.SetMaxPlayers(p.in);
        EXPECT_EQ(m_config.nMaxPlayers, p.stored) << p.in;
        EXPECT_EQ(m_host.maxIncoming, p.stored) << p.in;
    }
    // A lower cap in the config wins over the limit of 100, so 50 becomes 32.
    m_config.nMaxPlayersCap = 32;
    m_world.SetMaxPlayers(50);
    EXPECT_EQ(m_config.nMaxPlayers, 32);
    EXPECT_GT(m_host.publicChanges, 0);
}

TEST_F(WorldTest, PlayerClasses)
{
    const uint8_t weapons[3] = {17, 0, 255};
    // Ammo is stored in 16 bits, so out-of-range amounts are clamped, not wrapped: -5 becomes 0
    // and 70000 becomes 65535.
    const int32_t ammo[3] = {-5, 70000, 30};
    EXPECT_EQ(m_world.AddPlayerClass(1, 2, 0xFF00FF, Vector3(1, 2, 3), 90.0f, weapons, ammo), 0);
    const PlayerClass* added = m_world.GetPlayerClass(0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->ausAmmo[0], 0);
    EXPECT_EQ(added->ausAmmo[1], 65535);
    EXPECT_EQ(added->ausAmmo[2], 30);
    EXPECT_EQ(added->abyWeapon[2], 255);
    EXPECT_EQ(m_world.GetPlayerClass(1), nullptr);
    EXPECT_EQ(m_world.GetPlayerClass(-1), nullptr);

    // Fills the remaining places. The loop reads through added after each further add, so that
    // pointer must stay valid while the list grows.
    for (int i = 1; i < MAX_PLAYER_CLASSES; ++i)
        ASSERT_EQ(m_world.AddPlayerClass(*added), i);
    // A full list answers -1 and leaves the count alone.
    EXPECT_EQ(m_world.AddPlayerClass(*added), -1);
    EXPECT_EQ(m_world.GetPlayerClassCount(), MAX_PLAYER_CLASSES);
    EXPECT_NE(m_world.GetPlayerClass(49), nullptr);
    EXPECT_TRUE(m_sink.sent.empty());
}

// Limits are -2350 to 1550 for x, -1950 to 1950 for y and -100 to 20000 for z, ends included. A
// NaN or infinite coordinate becomes 0 and not the nearest limit, and each axis is treated by
// itself: {nan, 5000, -500} gives {0, 1950, -100}.
TEST(SanitisePosition, FixedLimitsAndNonFiniteCoordinates)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        Vector3 in, out;
    } cases[] = {
        {{5000, 0, nan}, {1550, 0, 0}},
        {{nan, 5000, -500}, {0, 1950, -100}},
        {{inf, -inf, nan}, {0, 0, 0}},
        {{-3000, -3000, 30000}, {-2350, -1950, 20000}},
        {{2000, 100, 50}, {1550, 100, 50}},
        {{-2350, 1950, -100}, {-2350, 1950, -100}},
    };
    for (const Case& c : cases) {
        const Vector3 out = SanitisePosition(c.in);
        EXPECT_EQ(out, c.out) << c.in.x << " " << c.in.y << " " << c.in.z;
    }
}

TEST_F(WorldTest, WorldBoundsDoNotChangeClamping)
{
    m_world.SetWorldBounds(100, -100, 100, -100);
    EXPECT_EQ(m_world.GetWorldBound(0), 100.0f);
    EXPECT_EQ(m_world.GetWorldBound(1), -100.0f);
    EXPECT_TRUE(m_sink.sent.empty());
    // With bounds of 100 in force, 1000 still passes unchanged: clamping uses the fixed limits
    // only.
    EXPECT_EQ(SanitisePosition(Vector3(1000, 1000, 0)), Vector3(1000, 1000, 0));
    // The camera position goes through the same fixed limits, so x = 9000 is stored as 1550.
    m_world.SetClassSelectionCameraPosition(Vector3(9000, 0, 0));
    EXPECT_EQ(m_world.GetClassSelectionCameraPosition(), Vector3(1550, 0, 0));
}

}  // namespace
