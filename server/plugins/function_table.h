#pragma once
// The server side of the plugin function table (PluginFuncs): how the table
// is filled, and the rules every slot implementation shares.
//
// Adding slots. The slot list, with every signature, lives once in
// tazu_plugin.h (TAZU_FUNCS); the struct is generated from it, so a slot is
// implemented by a function with exactly that signature. Slots are grouped
// in families, one source file each; the file defines its implementations
// in an anonymous namespace and assigns them in its Fill function:
//
//     // funcs_player_properties.cpp
//     namespace {
//     int32_t TAZU_CALL SetPlayerMoney(int32_t playerId, int32_t money)
//     {
//         CPlayer* player = ...;
//         if (!player)
//             return FuncResult(NotFound);
//         ...
//         return FuncResult(Ok);
//     }
//     }  // namespace
//
//     void FillPlayerPropertySlots(PluginFuncs& funcs)
//     {
//         funcs.SetPlayerMoney = SetPlayerMoney;  // a wrong signature fails to compile
//     }
//
// The Fill functions below exist already (empty where the family has no
// slots yet) and CPluginManager's constructor calls them all, so adding a
// slot touches only its family's file. A slot nobody assigns stays null.
// Slots that work on one entity use the helpers of entity_funcs.h.
//
// Every implementation ends with exactly one FuncResult/FuncValue call, after
// everything else it does (callbacks it raises may call other functions and
// overwrite the last error on the way): the last error then describes the
// call itself. GetLastFunctionError is the one slot that never sets it.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "tazu_plugin.h"

// Families, in the order the constructor fills them.
void FillServerSlots(PluginFuncs& funcs);          // funcs_server.cpp: registry, clock, log, messages (1 to 14),
                                                   // StopServer (23)
void FillSettingsSlots(PluginFuncs& funcs);        // funcs_settings.cpp: server and world settings, effects, weapon
                                                   // data, classes (15 to 49 except 23, 55 to 60, 71 to 74)
void FillPlayerIdentitySlots(PluginFuncs& funcs);  // funcs_player_identity.cpp: identity, administration, address
                                                   // bans (75 to 86, 88 to 90, the ping)
void FillPlayerPropertySlots(PluginFuncs& funcs);  // funcs_player_properties.cpp: the player's properties and
                                                   // actions (91 to 166 otherwise)
void FillVehicleSlots(PluginFuncs& funcs);         // funcs_vehicles.cpp: vehicles and handling rules (168 to 225),
                                                   // the player in its vehicle (142 to 146)
void FillWorldSlots(PluginFuncs& funcs);           // funcs_world.cpp: key binds, blips, radio (61 to 70),
                                                   // EntityExists (167)
void FillStreamingSlots(PluginFuncs& funcs);       // funcs_streaming.cpp: explosions and sounds (50, 51), world
                                                   // keys (52 to 54), IsPlayerStreamedForPlayer (87)
void FillPickupSlots(PluginFuncs& funcs);          // funcs_pickups.cpp: pickups (226 to 241)
void FillCheckpointSlots(PluginFuncs& funcs);      // funcs_checkpoints.cpp: checkpoints and spheres (242 to 254)
void FillObjectSlots(PluginFuncs& funcs);          // funcs_objects.cpp: objects (255 to 276)

// Zeroes the table, sets structSize and runs every family's Fill function.
// Every filled slot that is not usable during a plugin's entry point gets a
// guard in front of it that refuses (RequestFailed) while one runs.
void FillFunctionTable(PluginFuncs& funcs);

// While a plugin's TazuPluginInit runs the server is not built yet: only the
// version, registry, broadcast, clock, log and last-error slots (1, 3 to 11)
// work; every other one sets RequestFailed and returns its failure value.
bool PluginEntryPointRunning();
void SetPluginEntryPointRunning(bool running);
bool UsableDuringPluginEntryPoint(int slot);

// ---- The last error: one value for the whole process, initially Ok.
int32_t GetLastFunctionErrorCode();
void SetLastFunctionErrorCode(int32_t code);

// Ends an action: stores code as the last error and returns it.
inline int32_t FuncResult(int32_t code)
{
    SetLastFunctionErrorCode(code);
    return code;
}

// Ends a getter: stores code as the last error and returns value (the value
// on success, the function's failure value otherwise).
template <typename T>
inline T FuncValue(T value, int32_t code)
{
    SetLastFunctionErrorCode(code);
    return value;
}

// ---- Silent clamping (no error is reported): to 0..255 and to 0..65535.
inline int32_t ClampToByte(int32_t value)
{
    return value < 0 ? 0 : (value > 255 ? 255 : value);
}
inline int32_t ClampToWord(int32_t value)
{
    return value < 0 ? 0 : (value > 65535 ? 65535 : value);
}

// ---- Texts.

// The text-getter rule: a null buffer gives NullPointer and nothing is
// written; otherwise at most size - 1 characters of value are copied and
// NUL-terminated; Ok when the whole value fit, else OutputTruncated (also
// for size 0, which writes nothing). A null value counts as empty.
int32_t CopyTextOut(char* buffer, size_t size, const char* value);

// The text-setter rule: value is copied into field (fieldSize bytes) as by
// CopyTextOut; InputTooLong when value had fieldSize characters or more (the
// cut text is stored all the same), NullPointer (field untouched) for a null
// value. fieldSize must not be 0.
int32_t CopyTextIn(char* field, size_t fieldSize, const char* value);

// Formatted text for the printf-style slots: one per call, on the caller's
// stack (callbacks raised while the text is in use may format again).
constexpr size_t FORMATTED_TEXT_SIZE = 8192;

class CFormattedText {
public:
    // Formats into the buffer. Ok; InputTooLong when the text would have had
    // 8192 characters or more (it is cut to 8191, to be used as cut);
    // NullPointer for a null format (the text is then empty and must not be
    // used). A format the C library cannot convert (an encoding error) also
    // leaves the text empty and gives OutOfRange.
    int32_t Format(const char* format, va_list args);

    const char* Text() const { return m_szText; }
    size_t Length() const { return m_uLength; }

private:
    char m_szText[FORMATTED_TEXT_SIZE] = {};
    size_t m_uLength = 0;
};
