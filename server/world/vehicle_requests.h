#pragma once
// What clients ask of vehicles: the handlers' work once a message has passed
// the joined check. Each reads its payload (short fields read as 0) and
// ignores a message from a slot without a player or about a vehicle that
// does not exist.
#include <cstdint>

#include "shared/wire.h"

class CVehiclePool;

// 151: the state of a vehicle the sender simulates without driving it.
// Applied only once start-up has completed and only with the vehicle's
// current respawn count.
void HandleUnoccupiedReport(CVehiclePool& pool, int sender, BitReader& in, bool serverStarted);
// 178: the sender's vehicle blew up (two trailing values are ignored).
void HandleWreckReport(CVehiclePool& pool, int sender, BitReader& in);
// 179 and 189: the syncer toggles status bit 0x08 or 0x10.
void HandleStatusBitReport(CVehiclePool& pool, int sender, BitReader& in, uint8_t bit);
// 180: an occupant tunes the radio.
void HandleRadioRequest(CVehiclePool& pool, int sender, BitReader& in);
// 170: an entry request (answered with 162 or 163).
void HandleEntryRequest(CVehiclePool& pool, int sender, BitReader& in);
// 171: the entry animation finished; the grace period ends.
void HandleEntryDone(CVehiclePool& pool, int sender);
