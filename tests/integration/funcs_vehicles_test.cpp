// The vehicle slots of the function table (142 to 146, 168 to 225): the
// shared conventions checked slot by slot, then the slots' own rules.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/server.h"
#include "funcs_support.h"
#include "world/vehicle.h"

namespace {

using namespace funcs_test;

// One call with a vehicle id that names nothing: the code it must leave and
// whether its failure value is what the slot promises.
struct Convention {
    const char* name;
    std::function<bool(PluginFuncs*, int32_t id)> failureValue;
};

TEST(FuncsVehicles, EverySlotReportsAMissingVehicleWithItsFailureValue)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    float x = 9, y = 9, z = 9, w = 9;
    auto zeroed3 = [&] { return x == 0 && y == 0 && z == 0; };
    const Convention conventions[] = {
        {"DeleteVehicle", [](PluginFuncs* f, int32_t id) { return f->DeleteVehicle(id) == NotFound; }},
        {"SetVehicleOption", [](PluginFuncs* f, int32_t id) { return f->SetVehicleOption(id, 9, 1) == NotFound; }},
        {"GetVehicleOption", [](PluginFuncs* f, int32_t id) { return f->GetVehicleOption(id, 9) == 0; }},
        {"GetVehicleSyncer", [](PluginFuncs* f, int32_t id) { return f->GetVehicleSyncer(id) == 0; }},
        {"GetVehicleSyncMode", [](PluginFuncs* f, int32_t id) { return f->GetVehicleSyncMode(id) == 0; }},
        {"IsVehicleStreamedForPlayer", [](PluginFuncs* f, int32_t id) { return f->IsVehicleStreamedForPlayer(id, 0) == 0; }},
        {"SetVehicleWorld", [](PluginFuncs* f, int32_t id) { return f->SetVehicleWorld(id, 2) == NotFound; }},
        {"GetVehicleWorld", [](PluginFuncs* f, int32_t id) { return f->GetVehicleWorld(id) == 0; }},
        {"GetVehicleModel", [](PluginFuncs* f, int32_t id) { return f->GetVehicleModel(id) == 0; }},
        {"GetVehicleOccupant", [](PluginFuncs* f, int32_t id) { return f->GetVehicleOccupant(id, 99) == 0; }},
        {"RespawnVehicle", [](PluginFuncs* f, int32_t id) { return f->RespawnVehicle(id) == NotFound; }},
        {"SetVehicleExtra", [](PluginFuncs* f, int32_t id) { return f->SetVehicleExtra(id, 1) == NotFound; }},
        {"GetVehicleExtra", [](PluginFuncs* f, int32_t id) { return f->GetVehicleExtra(id) == 0; }},
        {"ExplodeVehicle", [](PluginFuncs* f, int32_t id) { return f->ExplodeVehicle(id) == NotFound; }},
        {"IsVehicleWrecked", [](PluginFuncs* f, int32_t id) { return f->IsVehicleWrecked(id) == 0; }},
        {"SetVehiclePosition", [](PluginFuncs* f, int32_t id) { return f->SetVehiclePosition(id, 1, 1, 1, 1) == NotFound; }},
        {"GetVehiclePosition", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehiclePosition(id, &x, &y, &z) == NotFound && zeroed3(); }},
        {"SetVehicleRotation", [](PluginFuncs* f, int32_t id) { return f->SetVehicleRotation(id, 0, 0, 0, 1) == NotFound; }},
        {"SetVehicleRotationEuler", [](PluginFuncs* f, int32_t id) { return f->SetVehicleRotationEuler(id, 0, 0, 1) == NotFound; }},
        {"GetVehicleRotation", [&](PluginFuncs* f, int32_t id) { x = y = z = w = 9; return f->GetVehicleRotation(id, &x, &y, &z, &w) == NotFound && zeroed3() && w == 0; }},
        {"GetVehicleRotationEuler", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehicleRotationEuler(id, &x, &y, &z) == NotFound && zeroed3(); }},
        {"SetVehicleSpeed", [](PluginFuncs* f, int32_t id) { return f->SetVehicleSpeed(id, 1, 1, 1, 1, 1) == NotFound; }},
        {"GetVehicleSpeed", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehicleSpeed(id, &x, &y, &z, 1) == NotFound && zeroed3(); }},
        {"SetVehicleTurnSpeed", [](PluginFuncs* f, int32_t id) { return f->SetVehicleTurnSpeed(id, 1, 1, 1, 0, 0) == NotFound; }},
        {"GetVehicleTurnSpeed", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehicleTurnSpeed(id, &x, &y, &z, 0) == NotFound && zeroed3(); }},
        {"SetVehicleSpawnPosition", [](PluginFuncs* f, int32_t id) { return f->SetVehicleSpawnPosition(id, 1, 1, 1) == NotFound; }},
        {"GetVehicleSpawnPosition", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehicleSpawnPosition(id, &x, &y, &z) == NotFound && zeroed3(); }},
        {"SetVehicleSpawnRotation", [](PluginFuncs* f, int32_t id) { return f->SetVehicleSpawnRotation(id, 0, 0, 0, 1) == NotFound; }},
        {"SetVehicleSpawnRotationEuler", [](PluginFuncs* f, int32_t id) { return f->SetVehicleSpawnRotationEuler(id, 0, 0, 1) == NotFound; }},
        {"GetVehicleSpawnRotation", [&](PluginFuncs* f, int32_t id) { x = y = z = w = 9; return f->GetVehicleSpawnRotation(id, &x, &y, &z, &w) == NotFound && zeroed3() && w == 0; }},
        {"GetVehicleSpawnRotationEuler", [&](PluginFuncs* f, int32_t id) { x = y = z = 9; return f->GetVehicleSpawnRotationEuler(id, &x, &y, &z) == NotFound && zeroed3(); }},
        {"SetVehicleIdleRespawnTime", [](PluginFuncs* f, int32_t id) { return f->SetVehicleIdleRespawnTime(id, 5) == NotFound; }},
        {"GetVehicleIdleRespawnTime", [](PluginFuncs* f, int32_t id) { return f->GetVehicleIdleRespawnTime(id) == 0; }},
        {"SetVehicleHealth", [](PluginFuncs* f, int32_t id) { return f->SetVehicleHealth(id, 5) == NotFound; }},
        {"GetVehicleHealth", [](PluginFuncs* f, int32_t id) { return f->GetVehicleHealth(id) == 0.0f; }},
        {"SetVehicleColours", [](PluginFuncs* f, int32_t id) { return f->SetVehicleColours(id, 1, 2) == NotFound; }},
        {"GetVehicleColours", [](PluginFuncs* f, int32_t id) { int32_t a = 9, b = 9; return f->GetVehicleColours(id, &a, &b) == NotFound && a == 0 && b == 0; }},
        {"SetVehiclePartStatus", [](PluginFuncs* f, int32_t id) { return f->SetVehiclePartStatus(id, 1, 1) == NotFound; }},
        {"GetVehiclePartStatus", [](PluginFuncs* f, int32_t id) { return f->GetVehiclePartStatus(id, 1) == 0; }},
        {"SetVehicleTyreStatus", [](PluginFuncs* f, int32_t id) { return f->SetVehicleTyreStatus(id, 1, 1) == NotFound; }},
        {"GetVehicleTyreStatus", [](PluginFuncs* f, int32_t id) { return f->GetVehicleTyreStatus(id, 1) == 0; }},
        {"SetVehicleDamage", [](PluginFuncs* f, int32_t id) { return f->SetVehicleDamage(id, 1) == NotFound; }},
        {"GetVehicleDamage", [](PluginFuncs* f, int32_t id) { return f->GetVehicleDamage(id) == 0u; }},
        {"SetVehicleRadio", [](PluginFuncs* f, int32_t id) { return f->SetVehicleRadio(id, 1) == NotFound; }},
        {"GetVehicleRadio", [](PluginFuncs* f, int32_t id) { return f->GetVehicleRadio(id) == 0; }},
        {"GetVehicleAuxPair", [](PluginFuncs* f, int32_t id) { float a = 9, b = 9; return f->GetVehicleAuxPair(id, &a, &b) == NotFound && a == 0 && b == 0; }},
        {"VehicleHandlingRuleExists", [](PluginFuncs* f, int32_t id) { return f->VehicleHandlingRuleExists(id, 99) == 0; }},
        {"SetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->SetVehicleHandlingRule(id, 99, 1.0) == NotFound; }},
        {"GetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->GetVehicleHandlingRule(id, 99) == 0.0; }},
        {"ResetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->ResetVehicleHandlingRule(id, 99) == NotFound; }},
        {"ResetVehicleHandling", [](PluginFuncs* f, int32_t id) { return f->ResetVehicleHandling(id) == NotFound; }},
        {"PutPlayerInVehicle", [](PluginFuncs* f, int32_t id) { return f->PutPlayerInVehicle(0, id, 99, 0, 0) == NotFound; }},
    };
    ASSERT_EQ(f->CreateVehicle(130, 1, 0, 0, 0, 0, 1, 1), 1);
    ASSERT_EQ(f->CreateVehicle(130, 1, 0, 0, 0, 0, 1, 1), 2);
    ASSERT_EQ(f->DeleteVehicle(2), Ok);  // an empty slot inside the range
    for (const Convention& c : conventions) {
        for (int32_t id : {0, 2, 1001, -1}) {
            f->GetVehicleModel(1);  // leaves Ok
            EXPECT_TRUE(c.failureValue(f, id)) << c.name << " " << id;
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << c.name << " " << id;
        }
    }
}

TEST(FuncsVehicles, CreationArgumentsOptionsSeatsAndHandlingCodes)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    EXPECT_EQ(f->CreateVehicle(165, 1, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->CreateVehicle(6400, 1, 0, 0, 0, 0, 0, 0), -1);  // no custom model loaded
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    const int id = f->CreateVehicle(130, -5, 10, 20, 30, 0, 300, 2);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->GetVehicleWorld(id), 1);
    int32_t c1 = 9, c2 = 9;
    EXPECT_EQ(f->GetVehicleColours(id, &c1, nullptr), NullPointer);
    EXPECT_EQ(c1, 9);
    EXPECT_EQ(f->GetVehicleColours(id, &c1, &c2), Ok);
    EXPECT_EQ(c1, 300 & 0xFF);

    EXPECT_EQ(f->GetVehicleOccupant(id, 9), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->GetVehicleOccupant(id, 0), 255);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->SetVehicleOption(id, 6, 1), OutOfRange);
    EXPECT_EQ(f->GetVehicleOption(id, -1), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->SetVehicleOption(id, 1, 1), Ok);
    EXPECT_EQ(f->GetVehicleOption(id, 1), 1);

    EXPECT_EQ(f->SetVehicleRadio(id, 300), Ok);
    EXPECT_EQ(f->GetVehicleRadio(id), 30);
    EXPECT_EQ(f->SetVehiclePartStatus(id, 1, 2), Ok);
    EXPECT_EQ(f->GetVehicleDamage(id), 0x8u);
    EXPECT_EQ(f->GetVehiclePartStatus(id, 1), 2);

    EXPECT_EQ(f->SetVehicleHandlingRule(id, 34, 1.0), OutOfRange);
    EXPECT_EQ(f->VehicleHandlingRuleExists(id, 5), 0);
    EXPECT_EQ(f->SetModelHandlingRule(165, 1, 1.0), OutOfRange);
    EXPECT_EQ(f->SetModelHandlingRule(130, 12, 6.9), Ok);
    EXPECT_EQ(f->GetModelHandlingRule(130, 12), 6.0);
    EXPECT_EQ(f->ModelHandlingRuleExists(9999, 12), 0);  // the model is not checked
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->ModelHandlingRuleExists(130, 0), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->GetModelHandlingRule(130, 34), 0.0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->ResetModelHandling(181), OutOfRange);
    EXPECT_EQ(f->ResetAllHandling(), Ok);
    EXPECT_EQ(f->ModelHandlingRuleExists(130, 12), 0);

    // Relative speed: set in the vehicle's frame, read back in it.
    EXPECT_EQ(f->SetVehicleRotationEuler(id, 0, 0, static_cast<float>(M_PI / 2)), Ok);
    EXPECT_EQ(f->SetVehicleSpeed(id, 0, 1, 0, 0, 1), Ok);
    float x, y, z;
    EXPECT_EQ(f->GetVehicleSpeed(id, &x, &y, &z, 0), Ok);
    EXPECT_NEAR(x, -1.0f, 1e-5);
    EXPECT_EQ(f->GetVehicleSpeed(id, &x, &y, &z, 1), Ok);
    EXPECT_NEAR(y, 1.0f, 1e-5);

    // Players: a player id that names nobody, a seat out of range.
    EXPECT_EQ(f->PutPlayerInVehicle(5, id, 0, 0, 0), NotFound);
    EXPECT_EQ(f->GetPlayerEntryState(5), 0);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);
    TestClient* client = JoinPlayer(fixture, "Driver");
    ASSERT_NE(client, nullptr);
    const int player = client->Index();
    EXPECT_EQ(f->PutPlayerInVehicle(player, id, 9, 0, 0), OutOfRange);
    EXPECT_EQ(f->PutPlayerInVehicle(player, id, -1, 0, 0), OutOfRange);
    EXPECT_EQ(f->PutPlayerInVehicle(player, id, 0, 0, 1), RequestFailed);  // not spawned
    EXPECT_EQ(f->GetPlayerVehicleSlot(player), -1);
    EXPECT_EQ(f->GetPlayerVehicleId(player), 0);
    EXPECT_EQ(f->RemovePlayerFromVehicle(player), Ok);
}

}  // namespace
