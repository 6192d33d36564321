/*
 * Keeps handling overrides as encoded 32-bit words in two maps, the pool's keyed by model and rule
 * and each vehicle's keyed by rule alone. A read falls from the vehicle's map to the model's and
 * then to the default, so a later model change shows through wherever the vehicle has no entry. A
 * change is stored and then sent, while removal sends HANDLING_WITHDRAWN; rule 0, which no valid
 * rule uses, then stands for a whole model or vehicle, and model 0 with rule 0 for everything.
 */
#include "content/handling_rules.h"

#include <vector>

#include "content/weapon_data.h"
#include "net/network.h"
#include "world/vehicle.h"
#include "world/vehicle_handling.h"

namespace {

// Server option bits behind rules 31, 32 and 33.
constexpr uint32_t kRuleOptionBits[3] = {0x80u, 0x100u, 0x08u};

void SendToAll(CVehiclePool& pool, uint16_t id, uint8_t rule, uint32_t word)
{
    const HandlingEntry entry{id, rule, word};
    BitWriter out;
    WriteHandlingMessage(out, &entry, 1);
    pool.Host().SendToAll(out, REL_RELIABLE);
}

ModelHandlingRules::key_type ModelKey(int model, int rule)
{
    return {static_cast<uint16_t>(model), static_cast<uint8_t>(rule)};
}

}  // namespace

bool IsValidHandlingRule(int rule) { return rule >= HANDLING_RULE_FIRST && rule <= HANDLING_RULE_LAST; }

bool IsHandlingIntegerRule(int rule)
{
    return rule == 12 || rule == 15 || rule == 16 || rule == 28 || rule == 29 || rule == 30;
}

double HandlingDefault(int model, int rule, uint32_t serverOptions)
{
    if (model < HANDLING_TABLE_FIRST_MODEL || model > HANDLING_TABLE_LAST_MODEL || !IsValidVehicleModel(model) ||
        !IsValidHandlingRule(rule))
        return 0.0;
    // Rule 31 gives index 31 - 30 - 1 = 0, the 0x80 bit, and rule 33 gives index 2, the 0x08 bit.
    if (rule > HANDLING_TABLE_RULES)
        return (serverOptions & kRuleOptionBits[rule - HANDLING_TABLE_RULES - 1]) ? 1.0 : 0.0;
    // Models count from 130 and rules from 1, so model 132, rule 5 reads row 2, column 4.
    return kHandlingDefaults[model - HANDLING_TABLE_FIRST_MODEL][rule - 1];
}

bool SetModelRule(CVehiclePool& pool, int model, int rule, double value)
{
    if (!CVehiclePool::IsValidModel(model) || !IsValidHandlingRule(rule))
        return false;
    const uint32_t word = EncodeRuleValue(value, IsHandlingIntegerRule(rule));
    pool.GetModelRules()[ModelKey(model, rule)] = word;
    SendToAll(pool, static_cast<uint16_t>(model), static_cast<uint8_t>(rule), word);
    return true;
}

double GetModelRule(const CVehiclePool& pool, int model, int rule)
{
    // The range check comes before the key is built, since the cast to 8 bits would turn rule 257
    // into rule 1 and find another rule's entry.
    if (IsValidHandlingRule(rule)) {
        const auto it = pool.GetModelRules().find(ModelKey(model, rule));
        // Float rules come back at single precision: a stored 0.1 reads as about 0.1000000015.
        if (it != pool.GetModelRules().end())
            return DecodeRuleValue(it->second, IsHandlingIntegerRule(rule));
    }
    return HandlingDefault(model, rule, pool.Host().GetServerOptionWord());
}

bool ModelRuleExists(const CVehiclePool& pool, int model, int rule)
{
    return IsValidHandlingRule(rule) && pool.GetModelRules().count(ModelKey(model, rule)) != 0;
}

void ResetModelRule(CVehiclePool& pool, int model, int rule)
{
    // A rule with no override ends here, so clients get no needless withdrawal.
    if (!ModelRuleExists(pool, model, rule))
        return;
    SendToAll(pool, static_cast<uint16_t>(model), static_cast<uint8_t>(rule), HANDLING_WITHDRAWN);
    pool.GetModelRules().erase(ModelKey(model, rule));
}

void ResetModel(CVehiclePool& pool, int model)
{
    ModelHandlingRules& rules = pool.GetModelRules();
    // Keys sort by model, then rule, so the bounds 0 and 255 enclose the model's rules and no
    // other's; with rules 3 and 31 set, first is rule 3 and last lies just past 31.
    const auto first = rules.lower_bound(ModelKey(model, 0));
    const auto last = rules.upper_bound(ModelKey(model, 255));
    if (first == last)
        return;
    rules.erase(first, last);
    SendToAll(pool, static_cast<uint16_t>(model), 0, HANDLING_WITHDRAWN);
}

void ResetAllHandling(CVehiclePool& pool)
{
    pool.GetModelRules().clear();
    // Vehicle tables are emptied without a message each; the single one below covers them, and it
    // goes out even when nothing was overridden.
    pool.ForEachActive([](CVehicle* vehicle) { vehicle->m_handlingRules.clear(); });
    SendToAll(pool, 0, 0, HANDLING_WITHDRAWN);
}

void SendModelRules(CVehiclePool& pool, int playerId)
{
    const ModelHandlingRules& rules = pool.GetModelRules();
    std::vector<HandlingEntry> entries;
    entries.reserve(rules.size());
    for (const auto& rule : rules)
        entries.push_back({rule.first.first, rule.first.second, rule.second});
    IVehicleHost& host = pool.Host();
    ForEachHandlingBatch(entries, [&](const BitWriter& out) { host.SendToPlayer(playerId, out, REL_RELIABLE); });
}

bool SetVehicleRule(CVehicle& vehicle, int rule, double value)
{
    if (!IsValidHandlingRule(rule))
        return false;
    // A valid rule on a vehicle awaiting deletion counts as success, though nothing is stored or
    // sent.
    if (vehicle.IsPendingDelete())
        return true;
    const uint32_t word = EncodeRuleValue(value, IsHandlingIntegerRule(rule));
    vehicle.m_handlingRules[static_cast<uint8_t>(rule)] = word;
    SendVehicleHandlingChange(vehicle, static_cast<uint8_t>(rule), word);
    return true;
}

double GetVehicleRule(const CVehicle& vehicle, int rule)
{
    if (IsValidHandlingRule(rule)) {
        const auto it = vehicle.m_handlingRules.find(static_cast<uint8_t>(rule));
        if (it != vehicle.m_handlingRules.end())
            return DecodeRuleValue(it->second, IsHandlingIntegerRule(rule));
    }
    return GetModelRule(vehicle.GetPool(), vehicle.m_usModel, rule);
}

bool VehicleRuleExists(const CVehicle& vehicle, int rule)
{
    return IsValidHandlingRule(rule) && vehicle.m_handlingRules.count(static_cast<uint8_t>(rule)) != 0;
}

void ResetVehicleRule(CVehicle& vehicle, int rule)
{
    if (vehicle.IsPendingDelete() || !VehicleRuleExists(vehicle, rule))
        return;
    SendVehicleHandlingChange(vehicle, static_cast<uint8_t>(rule), HANDLING_WITHDRAWN);
    vehicle.m_handlingRules.erase(static_cast<uint8_t>(rule));
}

void ResetVehicle(CVehicle& vehicle)
{
    if (vehicle.IsPendingDelete() || vehicle.m_handlingRules.empty())
        return;
    vehicle.m_handlingRules.clear();
    SendVehicleHandlingChange(vehicle, 0, HANDLING_WITHDRAWN);
}
