#pragma once
// The four synchronisation reports (147 to 150) and the player actions
// (155 to 157, 168, 169, 172 to 176, 185) as message handlers.
#include <cstdint>

class CPlayer;

void HandleOnFootSync(int playerId, int receivedId, const uint8_t* payload, int length);     // 147
void HandleAimSync(int playerId, int receivedId, const uint8_t* payload, int length);        // 148
void HandleDriverSync(int playerId, int receivedId, const uint8_t* payload, int length);     // 149
void HandlePassengerSync(int playerId, int receivedId, const uint8_t* payload, int length);  // 150

void HandleTypingBegin(int playerId, int receivedId, const uint8_t* payload, int length);        // 155
void HandleTypingEnd(int playerId, int receivedId, const uint8_t* payload, int length);          // 156
void HandlePlayerListRequest(int playerId, int receivedId, const uint8_t* payload, int length);  // 157
void HandleActionA(int playerId, int receivedId, const uint8_t* payload, int length);            // 168
void HandleActionB(int playerId, int receivedId, const uint8_t* payload, int length);            // 169
void HandleActionC(int playerId, int receivedId, const uint8_t* payload, int length);            // 172
void HandleShotReport(int playerId, int receivedId, const uint8_t* payload, int length);         // 173
void HandleProjectileLaunch(int playerId, int receivedId, const uint8_t* payload, int length);   // 174
void HandleProjectileExplode(int playerId, int receivedId, const uint8_t* payload, int length);  // 175
void HandleWeaponRemoved(int playerId, int receivedId, const uint8_t* payload, int length);      // 176
void HandleClientValue(int playerId, int receivedId, const uint8_t* payload, int length);        // 185

// 197 to the requester: every player's slot, score and ping, and their
// addresses only when the requester is an administrator.
void SendScoreboard(CPlayer& requester);
