#pragma once
// Message 222, the handling-rule changes clients apply: count 1 to 20, then
// per entry uint16 id (a model, a vehicle id + 10000, or 0), uint8 rule
// (0: every rule of the id) and uint32 value word (0xFFFFFFFF: back to the
// default). Whole tables go out in messages of at most 20 entries.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "shared/wire.h"

class CVehicle;

constexpr size_t HANDLING_BATCH_SIZE = 20;
constexpr uint32_t HANDLING_WITHDRAWN = 0xFFFFFFFFu;

struct HandlingEntry {
    uint16_t usId;
    uint8_t byRule;
    uint32_t uWord;
};

// Nothing is written for a count outside 1 to 20.
void WriteHandlingMessage(BitWriter& out, const HandlingEntry* entries, size_t count);

// Calls send(const BitWriter&) once per batch of at most 20 entries, in order.
template <class F>
void ForEachHandlingBatch(const std::vector<HandlingEntry>& entries, F&& send)
{
    for (size_t first = 0; first < entries.size(); first += HANDLING_BATCH_SIZE) {
        const size_t count = entries.size() - first < HANDLING_BATCH_SIZE ? entries.size() - first : HANDLING_BATCH_SIZE;
        BitWriter out;
        WriteHandlingMessage(out, &entries[first], count);
        send(out);
    }
}

// The vehicle's own rules to one player (right after 233); nothing when it
// has none.
void SendVehicleHandlingRules(CVehicle& vehicle, int playerId);
// One entry about the vehicle to every player that has it streamed in.
void SendVehicleHandlingChange(CVehicle& vehicle, uint8_t rule, uint32_t word);
