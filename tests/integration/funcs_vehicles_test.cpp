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

// Walks one vehicle through creation, colours, seats, options, damage, handling, speed and
// seating, checking for each slot what a bad argument returns and which last error it leaves. The
// steps share that vehicle, so their order matters: later checks rely on its id and on the state
// set before. Seating is tried first with a player id that names nobody and then with a client
// that has joined but not spawned, which separates a failed lookup from a refused request.
TEST(FuncsVehicles, CreationArgumentsOptionsSeatsAndHandlingCodes)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    EXPECT_EQ(f->CreateVehicle(165, 1, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    EXPECT_EQ(f->CreateVehicle(6400, 1, 0, 0, 0, 0, 0, 0), -1);  // no custom model loaded
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    // Only the model can make creation fail here. The world -5 is stored as 1 and the colour 300
    // is cut to its low byte, 44. Vehicle ids start at 1, which leaves 0 free to mean no vehicle.
    const int id = f->CreateVehicle(130, -5, 10, 20, 30, 0, 300, 2);
    ASSERT_EQ(id, 1);
    EXPECT_EQ(f->GetLastFunctionError(), Ok);
    EXPECT_EQ(f->GetVehicleWorld(id), 1);
    // The 9s show whether the getter wrote anything: with one output missing it must fail before
    // it touches the other.
    int32_t c1 = 9, c2 = 9;
    EXPECT_EQ(f->GetVehicleColours(id, &c1, nullptr), NullPointer);
    EXPECT_EQ(c1, 9);
    EXPECT_EQ(f->GetVehicleColours(id, &c1, &c2), Ok);
    EXPECT_EQ(c1, 300 & 0xFF);

    EXPECT_EQ(f->GetVehicleOccupant(id, 9), 0);
    EXPECT_EQ(f->GetLastFunctionError(), OutOfRange);
    // An empty seat reads 255. The 0 of a failed call could be mistaken for a player index, so the
    // last error has to be checked.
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
    // Each part takes two bits of the damage word, so status 2 for part 1 is 2 shifted left by 2,
    // which is 8.
    EXPECT_EQ(f->GetVehicleDamage(id), 0x8u);
    EXPECT_EQ(f->GetVehiclePartStatus(id, 1), 2);

    EXPECT_EQ(f->SetVehicleHandlingRule(id, 34, 1.0), OutOfRange);
    EXPECT_EQ(f->VehicleHandlingRuleExists(id, 5), 0);
    EXPECT_EQ(f->SetModelHandlingRule(165, 1, 1.0), OutOfRange);
    EXPECT_EQ(f->SetModelHandlingRule(130, 12, 6.9), Ok);
    // This rule holds whole numbers, so 6.9 is stored as 6.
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
    // The vehicle is turned a quarter turn about z, so forward in its own frame (0, 1, 0) is (-1,
    // 0, 0) in the world. The last argument chooses the frame.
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
    // Player, vehicle and seat are all valid now, so the refusal comes from the request itself.
    EXPECT_EQ(f->PutPlayerInVehicle(player, id, 0, 0, 1), RequestFailed);  // not spawned
    EXPECT_EQ(f->GetPlayerVehicleSlot(player), -1);
    EXPECT_EQ(f->GetPlayerVehicleId(player), 0);
    // Removing a player who sits in no vehicle counts as success.
    EXPECT_EQ(f->RemovePlayerFromVehicle(player), Ok);
}

}  // namespace
