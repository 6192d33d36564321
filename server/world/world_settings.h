#pragma once
// CWorldSettings: the state that belongs to the whole game world rather
// than to one entity (bounds, player classes, the class-selection scene,
// server options, game clock and weather, physics values, client effect
// settings), and the run-time changes of the public server settings (name,
// game mode, password, maximum players). Changes are pushed at once to every
// client with one of the world messages; a joining player gets all of them.
#include <cstdint>

#include "net/message_sink.h"
#include "shared/vector.h"
#include "shared/wire.h"

struct ServerConfig;

// A player class, fields in the record's order. Kept at natural alignment:
// the record never leaves the server as one block, and packing it would only
// make every access to its colour and position a misaligned one.
struct PlayerClass {
    uint8_t byTeam;
    uint8_t bySkin;
    uint32_t uColour;
    Vector3 vecSpawn;
    float fHeading;
    uint8_t abyWeapon[3];
    uint16_t ausAmmo[3];
};

// Seven opaque values that the clients interpret.
struct EffectSettings {
    int32_t nValue1 = 4096;
    int32_t nValue2 = 2048;
    float fValue3 = 2.0f;
    float fValue4 = 3.0f;
    uint32_t uValue5 = 0x00C8C8C8u;
    int32_t nValue6 = 4000;
    int32_t nValue7 = 2000;
};

constexpr int MAX_PLAYER_CLASSES = 50;
constexpr int SERVER_OPTION_COUNT = 22;  // options 0 to 21
constexpr uint32_t DEFAULT_OPTION_WORD = 0x2620u;
constexpr uint32_t TIME_MESSAGE_INTERVAL_MS = 10000;
constexpr uint32_t SERVER_TIME_INTERVAL_MS = 5000;

// What the public settings change besides themselves: the endpoint's
// password and connection limit, and what server browsers are told. The
// server implements it; tests record instead.
class IWorldHost {
public:
    virtual ~IWorldHost() = default;
    virtual void SetPassword(const char* password) = 0;
    virtual void SetMaxIncoming(int maxPlayers) = 0;
    // Name, game mode, password or maximum players changed (what server
    // browsers are told).
    virtual void OnPublicSettingsChanged() {}
};

class CWorldSettings {
public:
    // `config` holds the public settings that the run-time setters change;
    // every world message goes out through `sink`.
    CWorldSettings(ServerConfig& config, IMessageSink& sink, IWorldHost& host);
    CWorldSettings(const CWorldSettings&) = delete;
    CWorldSettings& operator=(const CWorldSettings&) = delete;

    // Every field back to its default; the clock fields start at `now`.
    void Reset(uint32_t now);
    // Clears the class table and the class-selection scene, switches class
    // selection on.
    void ResetPlayerClasses();

    // World bounds: only joining players are told (and nothing clamps to
    // them; positions use the fixed limits of SanitisePosition).
    void SetWorldBounds(float maxX, float minX, float maxY, float minY);
    float GetWorldBound(int index) const { return (index >= 0 && index < 4) ? m_afWorldBounds[index] : 0.0f; }

    void SetClassSelectionPlayerPosition(const Vector3& position) { m_vecClassPlayerPosition = SanitisePosition(position); }
    void SetClassSelectionCameraPosition(const Vector3& position) { m_vecClassCameraPosition = SanitisePosition(position); }
    void SetClassSelectionCameraLookAt(const Vector3& position) { m_vecClassCameraLookAt = SanitisePosition(position); }
    const Vector3& GetClassSelectionPlayerPosition() const { return m_vecClassPlayerPosition; }
    const Vector3& GetClassSelectionCameraPosition() const { return m_vecClassCameraPosition; }
    const Vector3& GetClassSelectionCameraLookAt() const { return m_vecClassCameraLookAt; }

    // The new class's index, or -1 (nothing changes) when 50 exist.
    int AddPlayerClass(const PlayerClass& record);
    int AddPlayerClass(uint8_t team, uint8_t skin, uint32_t colour, const Vector3& spawn, float heading,
                       const uint8_t weapons[3], const int32_t ammo[3]);  // ammo clamped to 0..65535
    const PlayerClass* GetPlayerClass(int index) const;
    int GetPlayerClassCount() const { return m_nPlayerClassCount; }

    void SetVehicleRespawnHeight(float height) { m_fVehicleRespawnHeight = height; }
    float GetVehicleRespawnHeight() const { return m_fVehicleRespawnHeight; }

    // Options 0 to 14 and 19 to 21 are bits of the option word (170 on a
    // change); 15 to 18 are plain switches. False for an option outside 0..21.
    bool SetServerOption(int option, bool on);
    bool GetServerOption(int option) const;
    uint32_t GetOptionWord() const { return m_uOptionWord; }
    // The option word bit of options 0 to 14 and 19 to 21, else 0.
    static uint32_t OptionBit(int option);

    // Each sends 171 at once, stamping `now` as the time of the last periodic
    // message; the time rate also restarts the game minute at `now`.
    void SetWeather(uint8_t weather, uint32_t now);
    void SetHour(uint8_t hour, uint32_t now);
    void SetMinute(uint8_t minute, uint32_t now);
    void SetTimeRate(uint16_t millisecondsPerMinute, uint32_t now);
    uint8_t GetWeather() const { return m_byWeather; }
    uint8_t GetHour() const { return m_byHour; }
    uint8_t GetMinute() const { return m_byMinute; }
    uint32_t GetTimeRate() const { return m_usTimeRate; }
    uint32_t GetServerTime() const { return m_uServerTime; }

    void SetGravity(float value);
    void SetGameSpeed(float value);
    void SetWaterLevel(float value);
    void SetMaximumHeight(float value);
    void SetWorldByte(uint32_t value);  // keeps the low 8 bits
    float GetGravity() const { return m_fGravity; }
    float GetGameSpeed() const { return m_fGameSpeed; }
    float GetWaterLevel() const { return m_fWaterLevel; }
    float GetMaximumHeight() const { return m_fMaximumHeight; }
    uint8_t GetWorldByte() const { return m_byWorldByte; }

    void SetEffectSettings(const EffectSettings& settings);
    const EffectSettings& GetEffectSettings() const { return m_effects; }

    bool AreJoinLeaveAnnouncementsOn() const { return m_bJoinLeaveAnnouncements; }
    bool AreDeathAnnouncementsOn() const { return m_bDeathAnnouncements; }
    bool GetPlayerOptionSeed() const { return m_bPlayerOptionSeed; }
    bool IsClassSelectionOn() const { return m_bClassSelection; }

    // Messages 170, 171, 172 and 173 to one (joining) player. The periodic
    // message times are not touched.
    void SendWorldState(int playerId);

    // The game clock and the periodic time messages, once per tick.
    void Tick(uint32_t now);

    // Run-time changes of the public settings. The text setters cut what does
    // not fit and then report false.
    bool SetServerName(const char* name);  // at most 127 characters, then the suffix; 174 to everyone
    bool SetGameMode(const char* mode);    // at most 63 characters
    bool SetServerPassword(const char* password);  // at most 63; players already in stay
    void SetMaxPlayers(int maxPlayers);    // clamped to 1 .. the cap
    const char* GetServerName() const;

    // The messages, as sent.
    void WriteWorldSettings(BitWriter& out) const;  // 170
    void WriteWorldTime(BitWriter& out) const;      // 171
    void WriteEffectSettings(BitWriter& out) const; // 172
    void WriteServerTime(BitWriter& out) const;     // 173

private:
    void BroadcastWorldSettings();
    // Both stamp `now` as the time of the last periodic message.
    void BroadcastWorldTime(uint32_t now);
    void BroadcastServerTime(uint32_t now);

    ServerConfig& m_config;
    IMessageSink& m_sink;
    IWorldHost& m_host;

    float m_afWorldBounds[4];
    Vector3 m_vecClassPlayerPosition;
    Vector3 m_vecClassCameraPosition;
    Vector3 m_vecClassCameraLookAt;
    PlayerClass m_aPlayerClasses[MAX_PLAYER_CLASSES];
    int32_t m_nPlayerClassCount = 0;
    float m_fVehicleRespawnHeight;
    bool m_bDeathAnnouncements;
    bool m_bJoinLeaveAnnouncements;
    uint32_t m_uOptionWord;
    bool m_bPlayerOptionSeed;
    bool m_bClassSelection = true;
    uint8_t m_byWeather;
    uint8_t m_byHour;
    uint8_t m_byMinute;
    uint16_t m_usTimeRate;
    uint32_t m_uClockBase;
    uint32_t m_uLastTimeMessage;
    uint32_t m_uServerTime;
    uint32_t m_uLastServerTimeMessage;
    float m_fGravity;
    float m_fGameSpeed;
    float m_fWaterLevel;
    float m_fMaximumHeight;
    uint8_t m_byWorldByte;
    EffectSettings m_effects;
};
