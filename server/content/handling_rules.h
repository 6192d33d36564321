#pragma once
// Handling overrides: game modes change how vehicles drive by overriding
// entries of the game's handling data, per model (every vehicle of the
// model) or per vehicle (taking precedence). The model table lives in the
// vehicle pool, each vehicle's own table in the vehicle; these functions
// keep them, tell the clients (message 222) and answer with the override or
// the game's default.
//
// Rules 1 to 33. Rules 12, 15, 16, 28, 29 and 30 are integers, the others
// floats; both are stored as one 32-bit word (EncodeRuleValue).
#include <cstdint>

class CVehicle;
class CVehiclePool;

constexpr int HANDLING_RULE_FIRST = 1;
constexpr int HANDLING_RULE_LAST = 33;
constexpr int HANDLING_TABLE_RULES = 30;  // rules 1 to 30 have a table default
constexpr int HANDLING_TABLE_FIRST_MODEL = 130;
constexpr int HANDLING_TABLE_LAST_MODEL = 236;
constexpr int HANDLING_TABLE_MODELS = HANDLING_TABLE_LAST_MODEL - HANDLING_TABLE_FIRST_MODEL + 1;

bool IsValidHandlingRule(int rule);
bool IsHandlingIntegerRule(int rule);

// The game's own values of rules 1 to 30 for models 130 to 236 (row by
// model, column by rule); handling_defaults.cpp.
extern const double kHandlingDefaults[HANDLING_TABLE_MODELS][HANDLING_TABLE_RULES];

// The answer for a rule without override: the table for rules 1 to 30,
// server option bits 0x80, 0x100 and 0x08 (1.0 or 0.0) for rules 31 to 33,
// 0.0 for every other model or rule.
double HandlingDefault(int model, int rule, uint32_t serverOptions);

// Model rules. The setter is false (nothing stored or sent) unless the model
// is valid and the rule 1 to 33; it sends also an unchanged value.
bool SetModelRule(CVehiclePool& pool, int model, int rule, double value);
double GetModelRule(const CVehiclePool& pool, int model, int rule);
bool ModelRuleExists(const CVehiclePool& pool, int model, int rule);
void ResetModelRule(CVehiclePool& pool, int model, int rule);
void ResetModel(CVehiclePool& pool, int model);
// Empties the model table and every vehicle's own, then tells everyone.
void ResetAllHandling(CVehiclePool& pool);
// The whole model table to a joining player, 20 entries a message.
void SendModelRules(CVehiclePool& pool, int playerId);

// A vehicle's own rules (sent only to the players that have it streamed in).
bool SetVehicleRule(CVehicle& vehicle, int rule, double value);
double GetVehicleRule(const CVehicle& vehicle, int rule);
bool VehicleRuleExists(const CVehicle& vehicle, int rule);
void ResetVehicleRule(CVehicle& vehicle, int rule);
void ResetVehicle(CVehicle& vehicle);
