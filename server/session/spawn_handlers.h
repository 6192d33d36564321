#pragma once
// The client's class selection, spawn and death messages (164 to 167).
#include <cstdint>

void HandleClassCycle(int playerId, int, const uint8_t* payload, int length);
void HandleSpawnRequest(int playerId, int, const uint8_t* payload, int length);
void HandleSpawn(int playerId, int, const uint8_t* payload, int length);
void HandleDeath(int playerId, int, const uint8_t* payload, int length);
