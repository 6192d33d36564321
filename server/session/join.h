#pragma once
// The join handshake: a connection that has not joined yet asks to join
// under a nickname (152); the server refuses it with a code (176) or builds
// its player.
#include "session/handler_context.h"

void HandleJoinRequest(HandlerContext& context);  // 152
