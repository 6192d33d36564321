/*
 * Packs handling rules into messages and sends them reliably: a vehicle's whole table to one
 * player in batches, or a single change to its viewers.
 */
#include "world/vehicle_handling.h"

#include "net/network.h"
#include "shared/message_ids.h"
#include "world/vehicle.h"

void WriteHandlingMessage(BitWriter& out, const HandlingEntry* entries, size_t count)
{
    // An out-of-range count leaves the writer untouched, without even a message id.
    if (count < 1 || count > HANDLING_BATCH_SIZE)
        return;
    out.WriteU8(MSG_HANDLING_RULES);
    out.WriteU8(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        out.WriteU16(entries[i].usId);
        out.WriteU8(entries[i].byRule);
        out.WriteU32(entries[i].uWord);
    }
}

void SendVehicleHandlingRules(CVehicle& vehicle, int playerId)
{
    if (vehicle.m_handlingRules.empty())
        return;
    // The base offset keeps vehicle ids apart from model ids: vehicle 12 becomes 10012.
    const uint16_t id = static_cast<uint16_t>(vehicle.GetWireId() + VEHICLE_HANDLING_ID_BASE);
    std::vector<HandlingEntry> entries;
    entries.reserve(vehicle.m_handlingRules.size());
    for (const auto& rule : vehicle.m_handlingRules)
        entries.push_back({id, rule.first, rule.second});
    IVehicleHost& host = vehicle.Host();
    // A table of 45 rules goes out as messages of 20, 20 and 5.
    ForEachHandlingBatch(entries, [&](const BitWriter& out) { host.SendToPlayer(playerId, out, REL_RELIABLE); });
}

void SendVehicleHandlingChange(CVehicle& vehicle, uint8_t rule, uint32_t word)
{
    const HandlingEntry entry{static_cast<uint16_t>(vehicle.GetWireId() + VEHICLE_HANDLING_ID_BASE), rule, word};
    BitWriter out;
    WriteHandlingMessage(out, &entry, 1);
    // The -1 excludes nobody.
    vehicle.Host().SendToViewers(vehicle, out, REL_RELIABLE, -1);
}
