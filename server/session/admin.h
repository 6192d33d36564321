#pragma once
// Administration by players: the administrator login and, for a logged-in
// administrator, kicking and banning other players.
#include <cstddef>
#include <cstdint>

#include "session/handler_context.h"

constexpr size_t ADMIN_PASSWORD_MAX = 127;
// Failed logins one connection may make (since its last successful one)
// before it is kicked.
constexpr int ADMIN_LOGIN_ATTEMPTS = 5;

// The colours of the server's answers to a login.
constexpr uint32_t ADMIN_LOGIN_OK_COLOUR = 0xFFFFFFFFu;
constexpr uint32_t ADMIN_LOGIN_FAILED_COLOUR = 0xFFFFFF00u;

// Handlers of a live player's messages.
void HandleAdminLogin(HandlerContext& context);  // 158
void HandleAdminKick(HandlerContext& context);   // 159
void HandleAdminBan(HandlerContext& context);    // 160
