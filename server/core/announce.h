#pragma once
// The server's own announcements of players connecting, leaving and dying:
// a line for the operator and, when the world settings allow it, a grey chat
// line for every player.
#include <cstdint>
#include <string>

class CPlayer;

constexpr uint32_t ANNOUNCE_COLOUR = 0xB0B0B0FFu;

void AnnounceConnect(const CPlayer& player);
void AnnounceDisconnect(const CPlayer& player, int reason);
// killer may be null. Nothing at all when death announcements are off.
void AnnounceDeath(const CPlayer& victim, const CPlayer* killer, int reason, int bodyPart);

// The texts behind them.
const char* DisconnectSuffix(int reason);
const char* BodyPartName(int bodyPart);
const char* DeathReasonName(int reason);
// The chat line for a death; killerName null for a death without a killer.
std::string FormatDeathText(const char* victimName, uint32_t victimColour, const char* killerName,
                            uint32_t killerColour, int reason, int bodyPart);

// Message 203: a coloured text line to one player, or to everyone for -1.
void SendColouredText(int playerId, uint32_t colour, const char* text);
// Message 204: an on-screen text of a given type, likewise.
void SendGameText(int playerId, uint32_t type, const char* text);
// Message 207: script data for the client, likewise.
void SendScriptData(int playerId, const uint8_t* data, uint32_t length);
