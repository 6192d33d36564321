/*
 * Turns player joins, departures and deaths into text and sends it out. Joins and departures go to
 * the operator's log regardless of settings and to chat only when the world's switch is on; deaths
 * go to chat alone. Numeric reasons and body parts become words through bounds-checked tables, and
 * FormatDeathText picks the sentence. Both output paths look up the plugin function table at each
 * call; only the log path has a fallback when its slot is missing.
 */
#include "players/announce.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/output.h"
#include "players/player.h"
#include "plugins/plugin_manager.h"
#include "world/world_settings.h"

namespace {

// Indexed directly by death reason, so the order matters and unused numbers need their "unknown"
// filler. DeathReasonName repeats the size 70 as its bound; change both together.
const char* const kDeathReasonNames[70] = {
    "fists", "knuckles", "a screwdriver", "a golf club", "a nightstick",                     // 0-4
    "a knife", "a baseball bat", "a hammer", "a meat cleaver", "a machete",                  // 5-9
    "a katana", "a chainsaw", "a grenade", "a remote grenade", "tear gas",                   // 10-14
    "a molotov cocktail", "a rocket", "a Colt 45", "a Python", "a shotgun",                  // 15-19
    "a SPAS shotgun", "a stubby shotgun", "a Tec9", "an Uzi", "a silenced Ingrams",          // 20-24
    "an MP5", "an M4", "a Ruger", "a sniper rifle", "a scoped rifle",                         // 25-29
    "a rocket", "fire", "an M60", "a minigun", "a detonator",                                // 30-34
    "a helicannon", "a camera", "unknown", "unknown", "a car",                               // 35-39
    "a car", "an explosion", "a driveby weapon", "water", "collision",                       // 40-44
    "unknown", "unknown", "unknown", "unknown", "unknown",                                   // 45-49
    "water", "collision", "unknown", "unknown", "unknown",                                   // 50-54
    "unknown", "unknown", "unknown", "unknown", "unknown",                                   // 55-59
    "helicopter blades", "unknown", "unknown", "unknown", "unknown",                         // 60-64
    "unknown", "unknown", "unknown", "unknown", "nothing",                                   // 65-69
};

// Indexed by body part, 0 to 7; BodyPartName holds the same bound. Entry 7 also selects the car
// crash text in FormatDeathText.
const char* const kBodyPartNames[8] = {
    "to body", "to torso", "to left arm", "to right arm", "to left leg", "to right leg", "to head", "hitting his car",
};

// Causes where a body part means nothing (gas, fire, cars, explosions,
// falls).
bool NamesBodyPart(int reason)
{
    switch (reason) {
    case 14: case 31: case 39: case 40: case 41: case 44: case 51:
        return false;
    default:
        return true;
    }
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    // vsnprintf cuts longer text to fit and still terminates it, so an overlong line is shortened
    // rather than overrunning the buffer.
    char buffer[OUTPUT_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

}  // namespace

// The suffix starts with its own space, so callers append it directly after "disconnected". Reason
// 1 and unlisted values give an empty string, leaving a plain "disconnected."
const char* DisconnectSuffix(int reason)
{
    switch (reason) {
    case 0: return " (timeout)";
    case 2: return " (kicked)";
    case 3: return " (crashed)";
    case 4: return " (probable cheating)";
    default: return "";
    }
}

const char* BodyPartName(int bodyPart)
{
    return (bodyPart >= 0 && bodyPart < 8) ? kBodyPartNames[bodyPart] : "unknown";
}

const char* DeathReasonName(int reason)
{
    return (reason >= 0 && reason < 70) ? kDeathReasonNames[reason] : "unknown";
}

std::string FormatDeathText(const char* victimName, uint32_t victimColour, const char* killerName,
                            uint32_t killerColour, int reason, int bodyPart)
{
    if (killerName) {
        // Reason 24 with body part 6 ends "with a silenced Ingrams to head."; reason 41 ends "with
        // an explosion." whatever the body part.
        if (NamesBodyPart(reason))
            return Format("*> [#%06X]%s[$FF] killed [#%06X]%s[$FF] with %s %s. <*", killerColour, killerName,
                          victimColour, victimName, DeathReasonName(reason), BodyPartName(bodyPart));
        return Format("*> [#%06X]%s[$FF] killed [#%06X]%s[$FF] with %s. <*", killerColour, killerName, victimColour,
                      victimName, DeathReasonName(reason));
    }
    // Without a killer the reason selects a whole sentence. The order matters for 39: with body
    // part 7 it is a car crash, and only the remaining cases reach the fall test below. Reason 70
    // lies outside the name table but has its own sentence here.
    const char* format;
    if (reason == 43 || reason == 50)
        format = "*> [#%06X]%s[$FF] drowned. <*";
    else if (reason == 70)
        format = "*> [#%06X]%s[$FF] committed suicide. <*";
    else if (reason == 41 || reason == 51)
        format = "*> [#%06X]%s[$FF] exploded. <*";
    else if (reason == 39 && bodyPart == 7)
        format = "*> [#%06X]%s[$FF] died in a car crash. <*";
    else if (reason == 39 || reason == 40 || reason == 44)
        format = "*> [#%06X]%s[$FF] fell to death. <*";
    else if (reason == 31)
        format = "*> [#%06X]%s[$FF] burned to death. <*";
    else if (reason == 14)
        format = "*> [#%06X]%s[$FF] choked to death. <*";
    else
        format = "*> [#%06X]%s[$FF] died for some reason. <*";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The format is not a literal at this point, hence the silenced warning. Every candidate above
    // takes the same two arguments, colour then name; a new one must too.
    return Format(format, victimColour, victimName);
#pragma GCC diagnostic pop
}

// The announcements go out through the plugin function table, as plugins'
// own lines do, so that both share one log format and one message path.
static void AnnounceLine(const std::string& text)
{
    PluginFuncs* funcs = PluginManager().GetFunctions();
    // The text is passed as an argument to "%s", so a percent sign in a player's name is printed
    // and not read as a format.
    if (funcs && funcs->LogMessage)
        funcs->LogMessage("%s", text.c_str());
    else
        OutputText(text.c_str());
}

static void AnnounceInChat(const std::string& text)
{
    // The manager fills its table when it is made, so the slot is there.
    PluginFuncs* funcs = PluginManager().GetFunctions();
    // Target -1 addresses every player. If the slot is empty the chat line is dropped.
    if (funcs && funcs->SendClientMessage)
        funcs->SendClientMessage(-1, ANNOUNCE_COLOUR, "%s", text.c_str());
}

void AnnounceConnect(const CPlayer& player, const CWorldSettings& world)
{
    AnnounceLine(Format("Player '%s' ID %d connected.", player.m_szName, player.GetId()));
    if (world.AreJoinLeaveAnnouncementsOn())
        AnnounceInChat(Format("*> %s connected. <*", player.m_szName));
}

void AnnounceDisconnect(const CPlayer& player, int reason, const CWorldSettings& world)
{
    const char* suffix = DisconnectSuffix(reason);
    AnnounceLine(Format("Player '%s' ID %d disconnected%s.", player.m_szName, player.GetId(), suffix));
    if (world.AreJoinLeaveAnnouncementsOn())
        AnnounceInChat(Format("*> %s disconnected%s. <*", player.m_szName, suffix));
}

void AnnounceDeath(const CPlayer& victim, const CPlayer* killer, int reason, int bodyPart, const CWorldSettings& world)
{
    // Tested before any formatting, so a switched-off death announcement costs no text building.
    if (!world.AreDeathAnnouncementsOn())
        return;
    // A null killer yields a null name, which selects the sentences without a killer; the colour 0
    // passed with it is then never read.
    const std::string text = FormatDeathText(victim.m_szName, victim.m_uColour, killer ? killer->m_szName : nullptr,
                                             killer ? killer->m_uColour : 0, reason, bodyPart);
    AnnounceInChat(text);
}
