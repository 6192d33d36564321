// The conventions every slot that names an entity follows, one table per
// family: an id that names nothing gives NotFound, a null buffer gives
// NullPointer, and an entity being deleted is still found (getters answer
// Ok, setters change nothing and answer Ok). A family's new slot joins its
// table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/server_fixture.h"
#include "support/server_messages.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// One slot called for an id, with a usable buffer where it takes one.
struct SlotCall {
    // Labels the failure messages and prefixes each recorded answer, so a mismatch shows which
    // slot gave it.
    const char* name;
    // Returns nothing on purpose: the tests judge a slot by GetLastFunctionError, read straight
    // after the call, so whatever the slot itself returns is dropped.
    std::function<void(PluginFuncs*, int32_t id)> call;
    // The same with a null buffer; empty for a slot without one.
    std::function<void(PluginFuncs*, int32_t id)> callWithNullBuffer;
};

// Every id-taking player slot of the identity family.
std::vector<SlotCall> PlayerIdentitySlots()
{
    // Static because the lambdas below run after this function has returned, and a static needs no
    // capture. The rows share it and overwrite each other's text, which is harmless as the
    // contents are not checked.
    static char buffer[64];
    // The null-buffer variants of the getters still pass a size of 8, so the pointer is the only
    // bad argument and a zero size can't be what the slot objects to.
    return {
        {"IsPlayerAdmin", [](PluginFuncs* f, int32_t id) { f->IsPlayerAdmin(id); }, {}},
        {"SetPlayerAdmin", [](PluginFuncs* f, int32_t id) { f->SetPlayerAdmin(id, 1); }, {}},
        {"GetPlayerIP", [](PluginFuncs* f, int32_t id) { f->GetPlayerIP(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerIP(id, nullptr, 8); }},
        {"GetPlayerUniqueId", [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId(id, nullptr, 8); }},
        {"GetPlayerUniqueId2", [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId2(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerUniqueId2(id, nullptr, 8); }},
        {"GetPlayerKey", [](PluginFuncs* f, int32_t id) { f->GetPlayerKey(id); }, {}},
        {"GetPlayerName", [](PluginFuncs* f, int32_t id) { f->GetPlayerName(id, buffer, sizeof buffer); },
         [](PluginFuncs* f, int32_t id) { f->GetPlayerName(id, nullptr, 8); }},
        {"SetPlayerName", [](PluginFuncs* f, int32_t id) { f->SetPlayerName(id, "Renamed"); },
         [](PluginFuncs* f, int32_t id) { f->SetPlayerName(id, nullptr); }},
        {"GetPlayerLastPing", [](PluginFuncs* f, int32_t id) { f->GetPlayerLastPing(id); }, {}},
    };
}

// Runs the table three ways: with ids that name nobody, with a real id and a null buffer, and from
// a callback raised while the player is being removed. The removal pass has to come last, because
// it uses up the one player that the null-buffer pass needs.
TEST(FuncsConventions, PlayerIdentitySlots)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    TestClient* client = JoinPlayer(fixture, "Subject");
    ASSERT_NE(client, nullptr);
    // Kept as a plain number so that the hook can still name the player while the kick is under
    // way.
    const int id = client->Index();
    // One list serves all the passes. The hook walks it in order, which is what lets answers[i] be
    // compared with slots[i] at the end.
    const std::vector<SlotCall> slots = PlayerIdentitySlots();

    for (const SlotCall& slot : slots) {
        // One negative id and three large ones. With a single player joined, none of them may be
        // that player's id, or the NotFound check would fail.
        for (int32_t nobody : {-1, 99, 100, 5000}) {
            slot.call(f, nobody);
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << slot.name << " " << nobody;
        }
        // Slots without a buffer hold an empty std::function, which tests false here. Calling it
        // anyway would throw std::bad_function_call.
        if (slot.callWithNullBuffer) {
            // Uses the joined player's id, so the lookup succeeds and the null pointer is the only
            // thing left to report.
            slot.callWithNullBuffer(f, id);
            EXPECT_EQ(f->GetLastFunctionError(), NullPointer) << slot.name;
        }
    }

    // Inside the player's own disconnect callback it is being deleted.
    std::vector<std::string> answers;
    // Captures locals by reference and is registered by address, so the hook must be cleared
    // before this variable and the captured ones go out of scope.
    HookFn duringRemoval = [&](ScriptableApi* api, const ScriptableEvent* event) {
        // Other callbacks may reach the hook as well. Recording from them would add extra answers
        // and break the size check below.
        if (event->slot != 7)
            return;
        for (const SlotCall& slot : slots) {
            slot.call(api->funcs, id);
            // The error is read through the same function table as the call and before the next
            // slot runs, so each answer belongs to its own slot.
            answers.push_back(std::string(slot.name) + " " + std::to_string(api->funcs->GetLastFunctionError()));
        }
    };
    SetHook(Scriptable("scriptable"), &duringRemoval);
    // The hook is removed on the next line, so the callback has to run inside this call. If the
    // removal were put off until later, answers would stay empty.
    ASSERT_EQ(f->KickPlayer(id), Ok);
    SetHook(Scriptable("scriptable"), nullptr);
    // Stops the test before the loop indexes answers. A size of 0 means the hook never recorded,
    // and more than one entry per slot means it recorded more than once.
    ASSERT_EQ(answers.size(), slots.size());
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(answers[i], std::string(slots[i].name) + " " + std::to_string(Ok));
    // Nothing a setter was asked for happened.
    EXPECT_EQ(Events(Scriptable("scriptable"), 16), std::vector<std::string>{});
}

// One vehicle slot called for an id with valid other arguments; true when
// what it returned is the slot's failure value (for an id that names
// nothing).
struct VehicleSlotCall {
    const char* name;
    // The failure value depends on the slot: NotFound where a status is returned, zero where the
    // value itself is returned, and NotFound plus zeroed outputs where results go through
    // pointers.
    std::function<bool(PluginFuncs*, int32_t id)> callGivingFailureValue;
};

// Creates two vehicles and deletes the second, tries each slot with ids that name nothing, then
// deletes the first and tries each slot again from its deleted notice. Vehicle 1 must survive
// until that last step.
TEST(FuncsConventions, VehicleSlots)
{
    ServerFixture fixture(WithScriptables({"scriptable"}));
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    // Shared by the rows that capture by reference. Each such row sets them back to 9 before its
    // call, so a zero afterwards was written by that call and not left by an earlier row.
    float x = 9, y = 9, z = 9, w = 9;
    // Leaves out w, so the rows that read a four-part rotation check w == 0 themselves.
    auto zeroed3 = [&] { return x == 0 && y == 0 && z == 0; };
    // In GetVehiclePosition with id 2, x, y and z start at 9. The slot must return NotFound and
    // write 0, 0, 0; outputs left at 9 make the row false. The && runs left to right, so the
    // outputs are inspected only after the call.
    const VehicleSlotCall slots[] = {
        {"DeleteVehicle", [](PluginFuncs* f, int32_t id) { return f->DeleteVehicle(id) == NotFound; }},
        {"SetVehicleOption", [](PluginFuncs* f, int32_t id) { return f->SetVehicleOption(id, 1, 1) == NotFound; }},
        {"GetVehicleOption", [](PluginFuncs* f, int32_t id) { return f->GetVehicleOption(id, 1) == 0; }},
        {"GetVehicleSyncer", [](PluginFuncs* f, int32_t id) { return f->GetVehicleSyncer(id) == 0; }},
        {"GetVehicleSyncMode", [](PluginFuncs* f, int32_t id) { return f->GetVehicleSyncMode(id) == 0; }},
        {"IsVehicleStreamedForPlayer", [](PluginFuncs* f, int32_t id) { return f->IsVehicleStreamedForPlayer(id, 0) == 0; }},
        {"SetVehicleWorld", [](PluginFuncs* f, int32_t id) { return f->SetVehicleWorld(id, 2) == NotFound; }},
        {"GetVehicleWorld", [](PluginFuncs* f, int32_t id) { return f->GetVehicleWorld(id) == 0; }},
        {"GetVehicleModel", [](PluginFuncs* f, int32_t id) { return f->GetVehicleModel(id) == 0; }},
        {"GetVehicleOccupant", [](PluginFuncs* f, int32_t id) { return f->GetVehicleOccupant(id, 0) == 0; }},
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
        {"VehicleHandlingRuleExists", [](PluginFuncs* f, int32_t id) { return f->VehicleHandlingRuleExists(id, 5) == 0; }},
        {"SetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->SetVehicleHandlingRule(id, 5, 1.0) == NotFound; }},
        {"GetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->GetVehicleHandlingRule(id, 5) == 0.0; }},
        {"ResetVehicleHandlingRule", [](PluginFuncs* f, int32_t id) { return f->ResetVehicleHandlingRule(id, 5) == NotFound; }},
        {"ResetVehicleHandling", [](PluginFuncs* f, int32_t id) { return f->ResetVehicleHandling(id) == NotFound; }},
    };
    TestClient* viewer = JoinPlayer(fixture, "Viewer");  // the player slot 174 asks about
    ASSERT_NE(viewer, nullptr);
    // The IsVehicleStreamedForPlayer row has player 0 written into it. With no player there, an
    // error could come from the player and not from the vehicle id under test.
    ASSERT_EQ(viewer->Index(), 0);
    // The returned ids are asserted because the rest of the test uses 1 and 2 as literals.
    ASSERT_EQ(f->CreateVehicle(130, 1, 0, 0, 0, 0, 1, 1), 1);
    ASSERT_EQ(f->CreateVehicle(130, 1, 0, 0, 0, 0, 1, 1), 2);
    ASSERT_EQ(f->DeleteVehicle(2), Ok);  // an empty slot inside the range
    for (const VehicleSlotCall& slot : slots) {
        // 0 lies below the first id handed out, 2 was just deleted, and 1001 and -1 were never
        // created.
        for (int32_t nobody : {0, 2, 1001, -1}) {
            // Without this, a slot that forgot to set the error would still pass, because NotFound
            // would be left over from the previous round.
            f->GetVehicleModel(1);  // leaves Ok
            // The return value and the last error are checked separately, since a getter's 0 can
            // also be a genuine answer and does not prove that the id was rejected.
            EXPECT_TRUE(slot.callGivingFailureValue(f, nobody)) << slot.name << " " << nobody;
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << slot.name << " " << nobody;
        }
    }

    // While the vehicle is being destroyed (its deleted notice) it is still
    // found: every slot answers Ok and no setter changes anything.
    std::vector<std::string> answers;
    HookFn duringRemoval = [&](ScriptableApi* api, const ScriptableEvent* event) {
        // Both conditions must hold. A slot 42 event with another third argument is ignored, so
        // the answers come from the deleted notice alone.
        if (event->slot != 42 || event->args[2] != 1)
            return;
        // The first row calls DeleteVehicle on the vehicle already being deleted. It must answer
        // Ok without raising a second notice, which would enter this hook again and upset both the
        // answers and the event count.
        for (const VehicleSlotCall& slot : slots) {
            // The returned bool is ignored: it tests for the failure value, which does not apply
            // to a vehicle that is still found.
            slot.callGivingFailureValue(api->funcs, 1);
            answers.push_back(std::string(slot.name) + " " + std::to_string(api->funcs->GetLastFunctionError()));
        }
    };
    // Taken after the earlier creations, deletion and failed calls, so their events don't count.
    // If it reads 10 here, it must read 11 at the end.
    const int32_t eventsBefore = Scriptable("scriptable")->eventCount;
    SetHook(Scriptable("scriptable"), &duringRemoval);
    // As with the kick, the notice must arrive before this returns, because the hook is cleared
    // right after.
    ASSERT_EQ(f->DeleteVehicle(1), Ok);
    SetHook(Scriptable("scriptable"), nullptr);
    // The table is a plain array, so its length comes from sizeof. The assert also keeps the loop
    // below from reading past the end of slots.
    ASSERT_EQ(answers.size(), sizeof slots / sizeof slots[0]);
    for (size_t i = 0; i < answers.size(); ++i)
        EXPECT_EQ(answers[i], std::string(slots[i].name) + " " + std::to_string(Ok));
    // The deleted notice was the only vehicle event: no setter took effect.
    EXPECT_EQ(Scriptable("scriptable")->eventCount, eventsBefore + 1);
}


}  // namespace
