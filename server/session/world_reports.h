#pragma once
// What clients report about the world's entities and tables: key binds
// pressed and released, pickups claimed, objects shot and touched,
// checkpoints entered and left. Each report reaches the plugins through the
// world room, which decides whether it counts.
#include "session/handler_context.h"

// Handlers of a live player's messages.
void HandlePickupClaim(HandlerContext& context);         // 177
void HandleObjectShot(HandlerContext& context);          // 181
void HandleObjectTouched(HandlerContext& context);       // 182
void HandleKeyBind(HandlerContext& context);             // 183
void HandleCheckpointCrossing(HandlerContext& context);  // 186
