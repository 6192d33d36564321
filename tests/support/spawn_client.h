#pragma once
// What a test client says to choose a class, spawn and die (164 to 167),
// and a whole class selection and spawn driven through a server fixture.
#include <cstdint>

class ServerFixture;
class TestClient;

void SendClassCycle(TestClient& client, uint8_t direction);  // 1 next, 255 previous, else current
void SendSpawnRequest(TestClient& client);
void SendSpawned(TestClient& client);
void SendDeath(TestClient& client, uint8_t reason, uint8_t killerSlot, uint8_t bodyPart);

// Requests the current class (waiting for its 178), asks to spawn (waiting
// for 182) and reports the spawn, ticking until the server has spawned the
// player. False when any step did not come.
bool SelectClassAndSpawn(ServerFixture& fixture, TestClient& client);
