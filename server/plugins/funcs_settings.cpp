// Plugin functions: server and world settings, explosions and sounds, weapon
// data and player classes (slots 15 to 51 except 23, 55 to 60, 71 to 74).
// See function_table.h for how a slot is added.
//
// Explosions and sounds (50, 51) reach the players near a point through the
// player grid; they are assigned with the grid.
//
// Before the server object exists (during TazuPluginInit) there are no
// settings to change: the setters then report RequestFailed and change
// nothing, the getters answer 0.
#include <cstdint>
#include <cstring>

#include "content/weapon_data.h"
#include "platform/server_config.h"
#include "session/server_access.h"
#include "plugins/function_table.h"
#include "world/world_settings.h"

namespace {

// Lets plugins read and change the server's configuration, world settings, weapon data and player
// classes. A call checks its arguments where it has a rule for them, fetches the live object
// through World(), WeaponData() or g_pServer, forwards the request and answers through FuncResult
// or FuncValue with a result code. No state is kept here: it belongs to the server object, and the
// two helpers give null until that exists. The order of the argument and server checks differs
// between functions and decides which code a caller sees when both would fail. FillSettingsSlots
// finally puts the functions in the plugin table.
CWorldSettings* World()
{
    return g_pServer ? &g_pServer->GetWorld() : nullptr;
}

// What the text setters report: InputTooLong when the text was cut to fit
// (it is used as cut all the same).
int32_t FittedCode(bool fitted)
{
    return fitted ? Ok : InputTooLong;
}

// The text-getter rule over one of the configuration's texts.
template <size_t N>
int32_t CopyConfigText(char* buffer, size_t bufferSize, char (ServerConfig::*field)[N])
{
    // Checked before the server, so a null buffer gives NullPointer even while plugins are still
    // being loaded.
    if (!buffer)
        return NullPointer;
    if (!g_pServer)
        return RequestFailed;
    // The field is a pointer to member and N is deduced from its array type, so one template
    // serves texts of different lengths. CopyTextOut's own code goes back to the plugin unchanged.
    return CopyTextOut(buffer, bufferSize, g_pServer->GetConfig().*field);
}

// ---- Server settings and options

int32_t TAZU_CALL SetServerName(const char* name)
{
    // Only null is refused here; an empty string is a real value and goes on to the world
    // settings.
    if (!name)
        return FuncResult(NullPointer);
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // Sends 174 to everyone and tells the query handler.
    return FuncResult(FittedCode(world->SetServerName(name)));
}

// Reads the configuration, not the world settings, so the server object is the only thing it
// needs.
int32_t TAZU_CALL GetServerName(char* buffer, size_t bufferSize)
{
    return FuncResult(CopyConfigText(buffer, bufferSize, &ServerConfig::szServerName));
}

int32_t TAZU_CALL SetMaxPlayers(int32_t maxPlayers)
{
    // The server check comes before the range check: 500 players gives RequestFailed while there
    // is no server, and OutOfRange once there is.
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // Anything above 100, read unsigned (so every negative number too), is
    // still applied, as 100; the world clamps to 1 .. the cap.
    if (static_cast<uint32_t>(maxPlayers) > 100u) {
        // So 150 becomes 100, and -1, which reads as 4294967295, also becomes 100 rather than 1.
        // OutOfRange here does not mean that nothing changed.
        world->SetMaxPlayers(100);
        return FuncResult(OutOfRange);
    }
    // Values from 0 to 100 arrive here. 0 passes the test above, is raised to 1 by the world's
    // clamp and still reports Ok.
    world->SetMaxPlayers(maxPlayers);
    return FuncResult(Ok);
}

int32_t TAZU_CALL GetMaxPlayers(void)
{
    // A 0 with RequestFailed means there is no server yet; the count itself comes from the
    // configuration.
    return FuncValue<int32_t>(g_pServer ? g_pServer->GetConfig().nMaxPlayers : 0, g_pServer ? Ok : RequestFailed);
}

int32_t TAZU_CALL SetServerPassword(const char* password)
{
    if (!password)
        return FuncResult(NullPointer);
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // As with the server name, a password that was cut is in force in its cut form, so a plugin
    // that gets InputTooLong should read it back before telling it to players.
    return FuncResult(FittedCode(world->SetServerPassword(password)));
}

int32_t TAZU_CALL GetServerPassword(char* buffer, size_t bufferSize)
{
    return FuncResult(CopyConfigText(buffer, bufferSize, &ServerConfig::szPassword));
}

int32_t TAZU_CALL SetGameModeText(const char* text)
{
    if (!text)
        return FuncResult(NullPointer);
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // Passes on whether the text fitted; the text itself is kept by the world settings, and
    // GetGameModeText reads it from the configuration.
    return FuncResult(FittedCode(world->SetGameMode(text)));
}

int32_t TAZU_CALL GetGameModeText(char* buffer, size_t bufferSize)
{
    return FuncResult(CopyConfigText(buffer, bufferSize, &ServerConfig::szGameMode));
}

// Options run from 0 to SERVER_OPTION_COUNT - 1. The setter and the getter share this test so that
// they accept the same numbers.
bool IsServerOption(int32_t option)
{
    return option >= 0 && option < SERVER_OPTION_COUNT;
}

int32_t TAZU_CALL SetServerOption(int32_t option, uint8_t enabled)
{
    // Here the argument is checked before the server, the reverse of SetMaxPlayers: a bad option
    // gives OutOfRange at any time.
    if (!IsServerOption(option))
        return FuncResult(OutOfRange);
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // A flag-word option set to the value it has sends nothing.
    world->SetServerOption(option, enabled != 0);
    // Any non-zero enabled counts as on, so 2 and 1 have the same effect.
    return FuncResult(Ok);
}

// A returned 0 can mean that the option is off, that the number is invalid or that there is no
// server; only the result code tells these apart.
uint8_t TAZU_CALL GetServerOption(int32_t option)
{
    if (!IsServerOption(option))
        return FuncValue<uint8_t>(0, OutOfRange);
    const CWorldSettings* world = World();
    if (!world)
        return FuncValue<uint8_t>(0, RequestFailed);
    return FuncValue<uint8_t>(world->GetServerOption(option) ? 1 : 0, Ok);
}

// ---- World settings

int32_t TAZU_CALL SetWorldBounds(float maxX, float minX, float maxY, float minY)
{
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // On each axis the maximum comes before the minimum. The values are neither compared nor
    // swapped here, so the caller has to keep to that order.
    world->SetWorldBounds(maxX, minX, maxY, minY);
    return FuncResult(Ok);
}

int32_t TAZU_CALL GetWorldBounds(float* maxX, float* minX, float* maxY, float* minY)
{
    const CWorldSettings* world = World();
    // The order must match the index GetWorldBound takes: 0 is maxX, 1 is minX, 2 is maxY and 3 is
    // minY. Reordering this list would hand bounds to the wrong pointers.
    float* const outs[4] = {maxX, minX, maxY, minY};
    for (int i = 0; i < 4; ++i) {
        // A null pointer is skipped, so a plugin can ask for a single bound. Without a server the
        // others receive 0 rather than keeping what they held.
        if (outs[i])
            *outs[i] = world ? world->GetWorldBound(i) : 0.0f;
    }
    return FuncResult(world ? Ok : RequestFailed);
}

int32_t TAZU_CALL SetClientEffectSettings(int32_t value1, int32_t value2, float value3, float value4, uint32_t value5,
                                          int32_t value6, int32_t value7)
{
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // The seven values are replaced together. A plugin that wants to change one has to read the
    // others first with GetClientEffectSettings and pass them back.
    EffectSettings settings;
    settings.nValue1 = value1;
    settings.nValue2 = value2;
    settings.fValue3 = value3;
    settings.fValue4 = value4;
    settings.uValue5 = value5;
    settings.nValue6 = value6;
    settings.nValue7 = value7;
    world->SetEffectSettings(settings);
    return FuncResult(Ok);
}

int32_t TAZU_CALL GetClientEffectSettings(int32_t* value1, int32_t* value2, float* value3, float* value4,
                                          uint32_t* value5, int32_t* value6, int32_t* value7)
{
    const CWorldSettings* world = World();
    EffectSettings settings;
    // Without a server the record is zeroed, so the copying below needs no second case and
    // non-null pointers still receive a defined value. The cast to void* keeps GCC from warning
    // about memset on a class type.
    if (world)
        settings = world->GetEffectSettings();
    else
        std::memset(static_cast<void*>(&settings), 0, sizeof settings);
    // Each pointer is tested on its own, so a caller may pass null for the values it does not
    // need.
    if (value1)
        *value1 = settings.nValue1;
    if (value2)
        *value2 = settings.nValue2;
    if (value3)
        *value3 = settings.fValue3;
    if (value4)
        *value4 = settings.fValue4;
    if (value5)
        *value5 = settings.uValue5;
    if (value6)
        *value6 = settings.nValue6;
    if (value7)
        *value7 = settings.nValue7;
    return FuncResult(world ? Ok : RequestFailed);
}

int32_t TAZU_CALL SetTimeRate(int32_t millisecondsPerMinute)
{
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // The clamp must come before the cast: 70000 becomes 65535, where the cast alone would wrap it
    // to 4464. g_pServer can be used directly because World() is non-null only when it is set.
    world->SetTimeRate(static_cast<uint16_t>(ClampToWord(millisecondsPerMinute)), g_pServer->GetTime());
    return FuncResult(Ok);
}

int32_t TAZU_CALL GetTimeRate(void)
{
    const CWorldSettings* world = World();
    // The rate is widened to 32 bits for the slot; a 0 without a server comes with RequestFailed.
    return FuncValue<int32_t>(world ? static_cast<int32_t>(world->GetTimeRate()) : 0, world ? Ok : RequestFailed);
}

// The hour, the minute and the weather are clamped to 0 .. 255 and handed
// to the world settings; they and the world byte are read back alike.
template <void (CWorldSettings::*Setter)(uint8_t, uint32_t)>
int32_t TAZU_CALL SetByteValue(int32_t value)
{
    // The setter is a template argument, so each setting gets a plain function with no extra
    // parameter, which is what a table slot can hold.
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    (world->*Setter)(static_cast<uint8_t>(ClampToByte(value)), g_pServer->GetTime());
    // A clamped value is not reported as an error: 300 is passed on as 255 and the code is still
    // Ok.
    return FuncResult(Ok);
}

// One getter for the byte settings. Because 0 is also a valid hour or minute, a caller has to look
// at the code to notice that there is no server.
template <uint8_t (CWorldSettings::*Getter)() const>
int32_t TAZU_CALL GetByteValue(void)
{
    const CWorldSettings* world = World();
    return FuncValue<int32_t>(world ? (world->*Getter)() : 0, world ? Ok : RequestFailed);
}

// The float settings share one shape too: stored as given (the four physics
// values then go out in 170 to everyone).
template <void (CWorldSettings::*Setter)(float)>
int32_t TAZU_CALL SetFloatValue(float value)
{
    // No range check happens at this level; a limit on a float setting would have to be added here
    // or in the world settings.
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    (world->*Setter)(value);
    return FuncResult(Ok);
}

// The counterpart of SetFloatValue, which answers 0.0 with RequestFailed while there is no server.
template <float (CWorldSettings::*Getter)() const>
float TAZU_CALL GetFloatValue(void)
{
    const CWorldSettings* world = World();
    return FuncValue(world ? (world->*Getter)() : 0.0f, world ? Ok : RequestFailed);
}

// Separate from SetByteValue because large numbers are treated differently: that one would turn
// 300 into 255, and its setters also take the server time.
int32_t TAZU_CALL SetWorldByte(int32_t value)
{
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    // Clamped to 16 bits first, then only the low 8 are kept: 300 is 44.
    world->SetWorldByte(static_cast<uint32_t>(ClampToWord(value)));
    return FuncResult(Ok);
}

// ---- Weapon data

CWeaponData* WeaponData()
{
    // Follows the same rule as World(): null until the server exists. Several callers below treat
    // that null as nothing to do instead of as an error.
    return g_pServer ? &g_pServer->GetWeaponData() : nullptr;
}

int32_t TAZU_CALL SetWeaponDataValue(int32_t weapon, int32_t field, double value)
{
    // Both numbers are checked before the server, so an invalid pair gives OutOfRange even during
    // plugin loading.
    if (!IsValidWeaponDataWeapon(weapon) || !IsValidWeaponDataField(field))
        return FuncResult(OutOfRange);
    CWeaponData* data = WeaponData();
    if (!data)
        return FuncResult(RequestFailed);
    data->SetWeaponData(weapon, field, value);
    return FuncResult(Ok);
}

double TAZU_CALL GetWeaponDataValue(int32_t weapon, int32_t field)
{
    const CWeaponData* data = WeaponData();
    // Before the server exists this answers with the default and Ok, not with 0 and RequestFailed,
    // so a plugin can read the stock values while it loads.
    return FuncValue(data ? data->GetWeaponData(weapon, field) : WeaponDataDefault(weapon, field), Ok);
}

int32_t TAZU_CALL ResetWeaponDataValue(int32_t weapon, int32_t field)
{
    // Without a server there are no changed values to drop, so doing nothing already gives the
    // requested state and Ok is reported.
    if (CWeaponData* data = WeaponData())
        data->ResetWeaponDataField(weapon, field);
    return FuncResult(Ok);
}

uint8_t TAZU_CALL IsWeaponDataValueModified(int32_t weapon, int32_t field)
{
    const CWeaponData* data = WeaponData();
    // The null test comes first and stops the lookup; with no server nothing can have been
    // modified, hence 0 with Ok.
    return FuncValue<uint8_t>(data && data->WeaponDataExists(weapon, field) ? 1 : 0, Ok);
}

int32_t TAZU_CALL ResetWeaponData(int32_t weapon)
{
    // Covers one weapon with its fields, between the single field of ResetWeaponDataValue and
    // everything in ResetAllWeaponData.
    if (CWeaponData* data = WeaponData())
        data->ResetWeaponData(weapon);
    return FuncResult(Ok);
}

int32_t TAZU_CALL ResetAllWeaponData(void)
{
    if (CWeaponData* data = WeaponData())
        data->ResetAllWeaponData();
    return FuncResult(Ok);
}

// ---- Player classes and the class-selection scene

int32_t TAZU_CALL AddPlayerClass(int32_t team, uint32_t colour, int32_t skin, float x, float y, float z, float angle,
                                 int32_t weapon1, int32_t ammo1, int32_t weapon2, int32_t ammo2, int32_t weapon3,
                                 int32_t ammo3)
{
    // Everything is checked before anything changes; "below 256" is read
    // unsigned, so negative values fail too.
    const int32_t byteArguments[] = {team, skin, weapon1, weapon2, weapon3};
    // -1 reads as 4294967295 and fails just as 256 does. The ammunition counts are not in the list
    // because they are passed on as full 32-bit values.
    for (int32_t value : byteArguments) {
        if (static_cast<uint32_t>(value) >= 256u)
            return FuncValue(-1, OutOfRange);
    }
    CWorldSettings* world = World();
    if (!world)
        return FuncValue(-1, RequestFailed);
    // The loop above has shown that each value fits in 8 bits, so these casts lose nothing. Entry
    // i here belongs with entry i of ammo.
    const uint8_t weapons[3] = {static_cast<uint8_t>(weapon1), static_cast<uint8_t>(weapon2),
                                static_cast<uint8_t>(weapon3)};
    const int32_t ammo[3] = {ammo1, ammo2, ammo3};
    // The world takes the skin before the colour, while the slot takes the colour before the skin.
    const int index = world->AddPlayerClass(static_cast<uint8_t>(team), static_cast<uint8_t>(skin), colour,
                                            Vector3(x, y, z), angle, weapons, ammo);
    // -1 is the answer for three failures, and the code separates them: OutOfRange for an
    // argument, RequestFailed for no server, NoFreeSlot when the world would not take the class.
    if (index < 0)
        return FuncValue(-1, NoFreeSlot);
    return FuncValue<int32_t>(index, Ok);
}

// The three scene positions are sanitised by the world settings.
template <void (CWorldSettings::*Setter)(const Vector3&)>
int32_t TAZU_CALL SetClassSelectionVector(float x, float y, float z)
{
    // The three scene slots differ only in the setter they are built with, so a change here
    // affects the player position, the camera position and the camera target.
    CWorldSettings* world = World();
    if (!world)
        return FuncResult(RequestFailed);
    (world->*Setter)(Vector3(x, y, z));
    return FuncResult(Ok);
}

}  // namespace

// Must be called on the table before plugins use these slots. Each assignment is checked by the
// compiler, so a function whose signature differs from its slot does not build.
void FillSettingsSlots(PluginFuncs& funcs)
{
    funcs.SetServerName = SetServerName;
    funcs.GetServerName = GetServerName;
    funcs.SetMaxPlayers = SetMaxPlayers;
    funcs.GetMaxPlayers = GetMaxPlayers;
    funcs.SetServerPassword = SetServerPassword;
    funcs.GetServerPassword = GetServerPassword;
    funcs.SetGameModeText = SetGameModeText;
    funcs.GetGameModeText = GetGameModeText;
    funcs.SetServerOption = SetServerOption;
    funcs.GetServerOption = GetServerOption;

    funcs.SetWorldBounds = SetWorldBounds;
    funcs.GetWorldBounds = GetWorldBounds;
    funcs.SetClientEffectSettings = SetClientEffectSettings;
    funcs.GetClientEffectSettings = GetClientEffectSettings;
    funcs.SetTimeRate = SetTimeRate;
    funcs.GetTimeRate = GetTimeRate;
    // Each template argument makes a distinct function; setter and getter have to name the same
    // setting, which the compiler cannot check.
    funcs.SetHour = SetByteValue<&CWorldSettings::SetHour>;
    funcs.GetHour = GetByteValue<&CWorldSettings::GetHour>;
    funcs.SetMinute = SetByteValue<&CWorldSettings::SetMinute>;
    funcs.GetMinute = GetByteValue<&CWorldSettings::GetMinute>;
    funcs.SetWeather = SetByteValue<&CWorldSettings::SetWeather>;
    funcs.GetWeather = GetByteValue<&CWorldSettings::GetWeather>;
    funcs.SetGravity = SetFloatValue<&CWorldSettings::SetGravity>;
    funcs.GetGravity = GetFloatValue<&CWorldSettings::GetGravity>;
    funcs.SetGameSpeed = SetFloatValue<&CWorldSettings::SetGameSpeed>;
    funcs.GetGameSpeed = GetFloatValue<&CWorldSettings::GetGameSpeed>;
    funcs.SetWaterLevel = SetFloatValue<&CWorldSettings::SetWaterLevel>;
    funcs.GetWaterLevel = GetFloatValue<&CWorldSettings::GetWaterLevel>;
    // The slot names say MaxHeight where the world settings say MaximumHeight; both mean the same
    // pair.
    funcs.SetMaxHeight = SetFloatValue<&CWorldSettings::SetMaximumHeight>;
    funcs.GetMaxHeight = GetFloatValue<&CWorldSettings::GetMaximumHeight>;
    // The setter is the special one that keeps the low 8 bits, while reading back goes through the
    // shared byte getter.
    funcs.SetWorldByte = SetWorldByte;
    funcs.GetWorldByte = GetByteValue<&CWorldSettings::GetWorldByte>;
    funcs.SetVehicleRespawnHeight = SetFloatValue<&CWorldSettings::SetVehicleRespawnHeight>;
    funcs.GetVehicleRespawnHeight = GetFloatValue<&CWorldSettings::GetVehicleRespawnHeight>;

    funcs.SetWeaponDataValue = SetWeaponDataValue;
    funcs.GetWeaponDataValue = GetWeaponDataValue;
    funcs.ResetWeaponDataValue = ResetWeaponDataValue;
    funcs.IsWeaponDataValueModified = IsWeaponDataValueModified;
    funcs.ResetWeaponData = ResetWeaponData;
    funcs.ResetAllWeaponData = ResetAllWeaponData;

    funcs.AddPlayerClass = AddPlayerClass;
    funcs.SetClassSelectionPlayerPosition = SetClassSelectionVector<&CWorldSettings::SetClassSelectionPlayerPosition>;
    funcs.SetClassSelectionCameraPosition = SetClassSelectionVector<&CWorldSettings::SetClassSelectionCameraPosition>;
    funcs.SetClassSelectionCameraLookAt = SetClassSelectionVector<&CWorldSettings::SetClassSelectionCameraLookAt>;
}
