#pragma once
// The four synchronisation reports (147 to 150) and the player actions
// (155 to 157, 168, 169, 172 to 176, 185) as message handlers. All but the
// client value need a live, joined player.
#include "session/handler_context.h"

void HandleOnFootSync(HandlerContext& context);     // 147
void HandleAimSync(HandlerContext& context);        // 148
void HandleDriverSync(HandlerContext& context);     // 149
void HandlePassengerSync(HandlerContext& context);  // 150

void HandleTypingBegin(HandlerContext& context);        // 155
void HandleTypingEnd(HandlerContext& context);          // 156
void HandlePlayerListRequest(HandlerContext& context);  // 157
void HandleActionA(HandlerContext& context);            // 168
void HandleActionB(HandlerContext& context);            // 169
void HandleActionC(HandlerContext& context);            // 172
void HandleShotReport(HandlerContext& context);         // 173
void HandleProjectileLaunch(HandlerContext& context);   // 174
void HandleProjectileExplode(HandlerContext& context);  // 175
void HandleWeaponRemoved(HandlerContext& context);      // 176
// Taken before the join as after it (no state check): only a player's
// value is stored.
void HandleClientValue(HandlerContext& context);  // 185

// 197 to the requester: every player's slot, score and ping, and their
// addresses only when the requester is an administrator.
void SendScoreboard(IServer& server, CPlayer& requester);
