// The conventions every pickup, checkpoint and object slot follows, walked
// over the whole family: an id that names nothing (or a player that does
// not exist) gives NotFound, and an entity being deleted is still found:
// getters answer, setters change nothing, both answer Ok. Then the cases of
// the slots' own rules: clamping, the owner check, the full pools.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/server.h"
#include "entities/entity_hold.h"
#include "support/server_fixture.h"
#include "world/checkpoint.h"
#include "world/object.h"
#include "world/pickup.h"

#include "funcs_support.h"

namespace {

using namespace funcs_test;

// Checks whole families of plugin functions by one rule, using lists of named calls that a shared
// routine runs against unknown ids and then against an entity held in the middle of its deletion.
// Each family supplies its list, its pool, its highest id and a function that turns an entity's
// state into text, and comparing that text before and after shows whether a setter had any effect.
// The remaining tests cover clamping, failure values and full pools, which differ too much between
// functions for the shared routine.
struct SlotCall {
    // Used in failure messages, and also searched for "StreamedForPlayer" to pick the calls that
    // get the extra player check. A new streamed-in query must keep that text in its name to be
    // covered.
    const char* name;
    // Return values are dropped, because they mean different things from slot to slot. The routine
    // judges each call by the last error alone.
    std::function<void(PluginFuncs*, int32_t id, int32_t player)> call;
};

// The setters use values that differ from those the test creates the pickup with, such as world 9
// against 1 and alpha 3 against 200. If one of them took effect during deletion, the state text
// would change. The delete call stands first, so the calls after it also show that a repeated
// delete leaves the entity findable.
std::vector<SlotCall> PickupSlots()
{
    // Static, so the lambdas can write to them without capturing anything and without pointing
    // into a finished call. The values themselves are never read.
    static float x, y, z;
    return {
        {"DeletePickup", [](PluginFuncs* f, int32_t id, int32_t) { f->DeletePickup(id); }},
        {"IsPickupStreamedForPlayer", [](PluginFuncs* f, int32_t id, int32_t p) { f->IsPickupStreamedForPlayer(id, p); }},
        {"SetPickupWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->SetPickupWorld(id, 9); }},
        {"GetPickupWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupWorld(id); }},
        {"SetPickupAlpha", [](PluginFuncs* f, int32_t id, int32_t) { f->SetPickupAlpha(id, 3); }},
        {"GetPickupAlpha", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupAlpha(id); }},
        {"SetPickupAutomatic", [](PluginFuncs* f, int32_t id, int32_t) { f->SetPickupAutomatic(id, 1); }},
        {"IsPickupAutomatic", [](PluginFuncs* f, int32_t id, int32_t) { f->IsPickupAutomatic(id); }},
        {"SetPickupRespawnDelay", [](PluginFuncs* f, int32_t id, int32_t) { f->SetPickupRespawnDelay(id, 9); }},
        {"GetPickupRespawnDelay", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupRespawnDelay(id); }},
        {"RefreshPickup", [](PluginFuncs* f, int32_t id, int32_t) { f->RefreshPickup(id); }},
        {"SetPickupPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->SetPickupPosition(id, 9, 9, 9); }},
        {"GetPickupPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupPosition(id, &x, &y, &z); }},
        {"GetPickupModel", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupModel(id); }},
        {"GetPickupQuantity", [](PluginFuncs* f, int32_t id, int32_t) { f->GetPickupQuantity(id); }},
    };
}

// Same scheme as for pickups: world, colour, position and radius are all set to 9, which matches
// none of the values the checkpoint is created with.
std::vector<SlotCall> CheckpointSlots()
{
    static float x, y, z;
    static int32_t r, g, b, a;
    return {
        {"DeleteCheckpoint", [](PluginFuncs* f, int32_t id, int32_t) { f->DeleteCheckpoint(id); }},
        {"IsCheckpointStreamedForPlayer",
         [](PluginFuncs* f, int32_t id, int32_t p) { f->IsCheckpointStreamedForPlayer(id, p); }},
        {"IsCheckpointSphere", [](PluginFuncs* f, int32_t id, int32_t) { f->IsCheckpointSphere(id); }},
        {"SetCheckpointWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->SetCheckpointWorld(id, 9); }},
        {"GetCheckpointWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->GetCheckpointWorld(id); }},
        {"SetCheckpointColour", [](PluginFuncs* f, int32_t id, int32_t) { f->SetCheckpointColour(id, 9, 9, 9, 9); }},
        {"GetCheckpointColour", [](PluginFuncs* f, int32_t id, int32_t) { f->GetCheckpointColour(id, &r, &g, &b, &a); }},
        {"SetCheckpointPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->SetCheckpointPosition(id, 9, 9, 9); }},
        {"GetCheckpointPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->GetCheckpointPosition(id, &x, &y, &z); }},
        {"SetCheckpointRadius", [](PluginFuncs* f, int32_t id, int32_t) { f->SetCheckpointRadius(id, 9); }},
        {"GetCheckpointRadius", [](PluginFuncs* f, int32_t id, int32_t) { f->GetCheckpointRadius(id); }},
        {"GetCheckpointOwner", [](PluginFuncs* f, int32_t id, int32_t) { f->GetCheckpointOwner(id); }},
    };
}

// Moves, turns and the alpha change are given a duration of 100 where they take one, so a call
// that wrongly took effect could begin a motion instead of jumping to its target. The object's
// state text therefore includes whether it is moving.
std::vector<SlotCall> ObjectSlots()
{
    static float x, y, z, w;
    return {
        {"DeleteObject", [](PluginFuncs* f, int32_t id, int32_t) { f->DeleteObject(id); }},
        {"IsObjectStreamedForPlayer", [](PluginFuncs* f, int32_t id, int32_t p) { f->IsObjectStreamedForPlayer(id, p); }},
        {"GetObjectModel", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectModel(id); }},
        {"SetObjectWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->SetObjectWorld(id, 9); }},
        {"GetObjectWorld", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectWorld(id); }},
        {"SetObjectAlpha", [](PluginFuncs* f, int32_t id, int32_t) { f->SetObjectAlpha(id, 9, 100); }},
        {"GetObjectAlpha", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectAlpha(id); }},
        {"MoveObjectTo", [](PluginFuncs* f, int32_t id, int32_t) { f->MoveObjectTo(id, 9, 9, 9, 100); }},
        {"MoveObjectBy", [](PluginFuncs* f, int32_t id, int32_t) { f->MoveObjectBy(id, 9, 9, 9, 100); }},
        {"SetObjectPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->SetObjectPosition(id, 9, 9, 9); }},
        {"GetObjectPosition", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectPosition(id, &x, &y, &z); }},
        {"RotateObjectTo", [](PluginFuncs* f, int32_t id, int32_t) { f->RotateObjectTo(id, 0, 0, 1, 0, 100); }},
        {"RotateObjectToEuler", [](PluginFuncs* f, int32_t id, int32_t) { f->RotateObjectToEuler(id, 1, 0, 0, 100); }},
        {"RotateObjectBy", [](PluginFuncs* f, int32_t id, int32_t) { f->RotateObjectBy(id, 0, 0, 1, 0, 100); }},
        {"RotateObjectByEuler", [](PluginFuncs* f, int32_t id, int32_t) { f->RotateObjectByEuler(id, 1, 0, 0, 100); }},
        {"GetObjectRotation", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectRotation(id, &x, &y, &z, &w); }},
        {"GetObjectRotationEuler", [](PluginFuncs* f, int32_t id, int32_t) { f->GetObjectRotationEuler(id, &x, &y, &z); }},
        {"SetObjectReportFlagA", [](PluginFuncs* f, int32_t id, int32_t) { f->SetObjectReportFlagA(id, 1); }},
        {"IsObjectReportFlagA", [](PluginFuncs* f, int32_t id, int32_t) { f->IsObjectReportFlagA(id); }},
        {"SetObjectReportFlagB", [](PluginFuncs* f, int32_t id, int32_t) { f->SetObjectReportFlagB(id, 1); }},
        {"IsObjectReportFlagB", [](PluginFuncs* f, int32_t id, int32_t) { f->IsObjectReportFlagB(id); }},
    };
}

// Every slot of the family: NotFound for ids that name nothing; for the
// streamed-in query also for a player that does not exist; Ok for an entity
// being deleted, which keeps what it had.
template <class TPool, class TSnapshot>
void CheckFamily(ServerFixture& fixture, TPool* pool, int id, int32_t lastId, const std::vector<SlotCall>& slots,
                 TSnapshot&& snapshot)
{
    PluginFuncs* f = Funcs();
    // A real player is needed so that NotFound in the first round can only come from the entity
    // id.
    TestClient* client = JoinPlayer(fixture, "Subject");
    ASSERT_NE(client, nullptr);
    const int player = client->Index();
    for (const SlotCall& slot : slots) {
        // Four ways to miss: below the range, just past the pool's last id, inside the range but
        // unused, and far outside. id + 1 is unused because the test has created a single entity.
        for (int32_t nobody : {-1, lastId + 1, id + 1, 100000}) {
            slot.call(f, nobody, player);
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << slot.name << " " << nobody;
        }
        if (std::string(slot.name).find("StreamedForPlayer") != std::string::npos) {
            // Now the entity exists and only the player is wrong, which must give the same error.
            slot.call(f, id, 99);
            EXPECT_EQ(f->GetLastFunctionError(), NotFound) << slot.name << " player 99";
        }
    }
    // Taken before the deletion starts, as the reference for the comparison at the end.
    const std::string before = snapshot(*pool->Get(id));
    // The hold must exist before Delete is called. It keeps the entity in its slot in the state of
    // being deleted, which is the state the second round needs; the lookup at the end depends on
    // it as well.
    CEntityHold hold(pool->Get(id));
    pool->Delete(id);
    for (const SlotCall& slot : slots) {
        slot.call(f, id, player);
        EXPECT_EQ(f->GetLastFunctionError(), Ok) << slot.name << " while being deleted";
    }
    // Ok alone does not show that a setter did nothing. The equal text does, and the lookup shows
    // that the id still leads to the entity.
    EXPECT_EQ(snapshot(*pool->Get(id)), before);
}

// The state every kind of entity has: world, position and key. The key ties the text to this
// particular entity, so another one in the same slot would not compare equal.
std::string Describe(const CEntity& entity)
{
    const Vector3& p = entity.GetPosition();
    return std::to_string(entity.GetWorld()) + " " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
           std::to_string(p.z) + " " + std::to_string(entity.GetKey());
}

TEST(FuncsWorldEntities, PickupSlotsFollowTheConventions)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    // World 1, quantity 5, position (1, 2, 3), alpha 200 and not automatic: each differs from what
    // the setters in the list would write.
    const int id = Funcs()->CreatePickup(1239, 1, 5, 1, 2, 3, 200, 0);
    // 1999 is the last id of a pool of 2000, so the routine tries 2000 as the first id past the
    // end. The text adds the fields that only pickups have.
    CheckFamily(fixture, fixture.Server().GetPickupPool(), id, 1999, PickupSlots(), [](const CPickup& p) {
        return Describe(p) + " " + std::to_string(p.GetAlpha()) + " " + std::to_string(p.IsAutomatic()) + " " +
               std::to_string(p.GetRespawnDelay());
    });
}

TEST(FuncsWorldEntities, CheckpointSlotsFollowTheConventions)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    // Owner -1 means that the checkpoint belongs to no single player, so no client has to exist
    // yet.
    const int id = Funcs()->CreateCheckpoint(-1, 1, 0, 1, 2, 3, 10, 20, 30, 40, 5.0f);
    // Red and alpha are enough to notice a colour change, since the setter takes all four parts in
    // one call.
    CheckFamily(fixture, fixture.Server().GetCheckpointPool(), id, 1999, CheckpointSlots(), [](const CCheckpoint& c) {
        const CheckpointColour& colour = c.GetColour();
        return Describe(c) + " " + std::to_string(colour.byRed) + " " + std::to_string(colour.byAlpha) + " " +
               std::to_string(c.GetRadius());
    });
}

TEST(FuncsWorldEntities, ObjectSlotsFollowTheConventions)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    const int id = Funcs()->CreateObject(1337, 1, 1, 2, 3, 200);
    // Takes a non-const object because the rotation is brought up to date before it is read. A
    // turn that wrongly took effect would show in z, which is 0 in the starting rotation, or in
    // the moving flag.
    CheckFamily(fixture, fixture.Server().GetObjectPool(), id, 2999, ObjectSlots(), [](CObject& o) {
        const Quaternion& q = o.UpdateRotation();
        return Describe(o) + " " + std::to_string(o.GetAlpha()) + " " + std::to_string(o.GetReportFlags()) + " " +
               std::to_string(q.z) + " " + std::to_string(o.IsMoving());
    });
}

TEST(FuncsWorldEntities, ValuesAreClampedAndFailuresGiveTheirFailureValues)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    const int object = f->CreateObject(1337, 1, 0, 0, 0, 255);
    // With duration 0 the change applies at once, so the getter can be checked without a tick.
    // Values outside 0 to 255 go to the nearer end and the call still answers Ok.
    EXPECT_EQ(f->SetObjectAlpha(object, 300, 0), Ok);
    EXPECT_EQ(f->GetObjectAlpha(object), 255);
    EXPECT_EQ(f->SetObjectAlpha(object, -5, 0), Ok);
    EXPECT_EQ(f->GetObjectAlpha(object), 0);
    const int pickup = f->CreatePickup(1239, 1, 5, 0, 0, 0, 255, 0);
    f->SetPickupAlpha(pickup, 1000);
    EXPECT_EQ(f->GetPickupAlpha(pickup), 255);
    // Colour parts are clamped, not cut to their low byte: -4 becomes 0, 300 becomes 255 and not
    // 44, and 256 becomes 255 and not 0.
    const int checkpoint = f->CreateCheckpoint(-1, 1, 1, 0, 0, 0, -4, 300, 7, 256, 1.0f);
    int32_t r = 9, g = 9, b = 9, a = 9;
    EXPECT_EQ(f->GetCheckpointColour(checkpoint, &r, &g, &b, &a), Ok);
    EXPECT_EQ(std::vector<int32_t>({r, g, b, a}), std::vector<int32_t>({0, 255, 7, 255}));
    EXPECT_EQ(f->IsCheckpointSphere(checkpoint), 1);
    EXPECT_EQ(f->GetCheckpointOwner(checkpoint), -1);

    // Failures: the outputs of the getters are zeroed.
    r = g = b = a = 9;
    // 1999 is a valid id with nothing in it. The outputs that were passed are zeroed even though
    // the call fails, while b was not passed and keeps its 9.
    EXPECT_EQ(f->GetCheckpointColour(1999, &r, &g, nullptr, &a), NotFound);
    EXPECT_EQ(std::vector<int32_t>({r, g, b, a}), std::vector<int32_t>({0, 0, 9, 0}));
    float x = 9, y = 9, z = 9, w = 9;
    EXPECT_EQ(f->GetObjectRotation(2999, &x, &y, &z, &w), NotFound);
    // The failure value is four zeros, which is not a rotation. A real object that was never
    // turned reads (0, 0, 0, 1), as checked at the end.
    EXPECT_EQ(std::vector<float>({x, y, z, w}), std::vector<float>({0, 0, 0, 0}));
    EXPECT_EQ(f->GetCheckpointRadius(1999), 0.0f);
    EXPECT_EQ(f->GetPickupModel(1999), 0);
    // Player 7 does not exist, so no checkpoint is made for it. The -1 is the failure value, and
    // the last error names the reason.
    EXPECT_EQ(f->CreateCheckpoint(7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NotFound);

    // Positions are sanitised; the identity rotation to start with.
    EXPECT_EQ(f->SetPickupPosition(pickup, 5000, -5000, NAN), Ok);
    EXPECT_EQ(f->GetPickupPosition(pickup, &x, &y, &z), Ok);
    // x and y stop at different limits, 1550 and 1950, so 5000 and -5000 become 1550 and -1950.
    // NaN has no nearest limit and becomes 0.
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1550, -1950, 0}));
    EXPECT_EQ(f->GetObjectRotation(object, &x, &y, &z, &w), Ok);
    EXPECT_EQ(std::vector<float>({x, y, z, w}), std::vector<float>({0, 0, 0, 1}));
}

TEST(FuncsWorldEntities, FullPoolsGiveNoFreeSlot)
{
    ServerFixture fixture;
    ASSERT_TRUE(fixture.Started());
    PluginFuncs* f = Funcs();
    for (int i = 0; i < 2000; ++i) {
        // Ids are handed out upwards from 0, and the two kinds count separately: both get the same
        // i in the same round. Asserting stops at the first wrong id instead of reporting
        // thousands.
        ASSERT_EQ(f->CreatePickup(1239, 1, 1, 0, 0, 0, 255, 0), i);
        ASSERT_EQ(f->CreateCheckpoint(-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f), i);
    }
    // Objects have a larger pool, 3000 against 2000, so they need a loop of their own.
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(f->CreateObject(1, 1, 0, 0, 0, 255), i);
    // The arguments are the ones that worked in the loop, so only the missing room can cause the
    // failure.
    EXPECT_EQ(f->CreatePickup(1239, 1, 1, 0, 0, 0, 255, 0), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NoFreeSlot);
    EXPECT_EQ(f->CreateCheckpoint(-1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1.0f), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NoFreeSlot);
    EXPECT_EQ(f->CreateObject(1, 1, 0, 0, 0, 255), -1);
    EXPECT_EQ(f->GetLastFunctionError(), NoFreeSlot);
    // The last id of each pool must still exist: a refused creation may not displace an entity
    // that is already there.
    EXPECT_EQ(f->EntityExists(3, 1999), 1);
    EXPECT_EQ(f->EntityExists(2, 2999), 1);
    EXPECT_EQ(f->EntityExists(8, 1999), 1);
}

}  // namespace
