#pragma once
// The server's own announcements of players connecting, leaving and dying:
// a line for the operator and, when the world settings allow it, a grey chat
// line for every player.
#include <cstdint>
#include <string>

class CPlayer;
class CWorldSettings;

constexpr uint32_t ANNOUNCE_COLOUR = 0xB0B0B0FFu;

// The chat lines follow the world's announcement switches (options 15 and
// 16).
void AnnounceConnect(const CPlayer& player, const CWorldSettings& world);
void AnnounceDisconnect(const CPlayer& player, int reason, const CWorldSettings& world);
// killer may be null. Nothing at all when death announcements are off.
void AnnounceDeath(const CPlayer& victim, const CPlayer* killer, int reason, int bodyPart, const CWorldSettings& world);

// The texts behind them.
const char* DisconnectSuffix(int reason);
const char* BodyPartName(int bodyPart);
const char* DeathReasonName(int reason);
// The chat line for a death; killerName null for a death without a killer.
std::string FormatDeathText(const char* victimName, uint32_t victimColour, const char* killerName,
                            uint32_t killerColour, int reason, int bodyPart);
