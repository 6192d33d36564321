#pragma once
// The client's class selection, spawn and death messages (164 to 167), for
// a live player each.
struct HandlerContext;

void HandleClassCycle(HandlerContext& context);
void HandleSpawnRequest(HandlerContext& context);
void HandleSpawn(HandlerContext& context);
void HandleDeath(HandlerContext& context);
