// Plugin functions: checkpoints and spheres (slots 242 to 254).
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one entity.
#include "session/server_access.h"
#include "plugins/world_entity_funcs.h"
#include "world/checkpoint.h"

namespace {

// Gives plugins access to checkpoints through plain functions that take integer ids. A call
// resolves its id again through the server's current pool, so no pointer is kept between calls and
// a missing server or pool ends like an unknown id in the slots that look one up. Simple reads and
// changes go through EntityValue and EntityAction, while creation and the colour getter report
// their results by hand. FillCheckpointSlots puts the functions into the table, which is how code
// outside this unnamed namespace reaches them.
CCheckpointPool* Checkpoints()
{
    return g_pServer ? g_pServer->GetCheckpointPool() : nullptr;
}

CCheckpoint* FindCheckpoint(int32_t checkpointId)
{
    return FindIn(Checkpoints(), checkpointId);
}

// A bare cast to uint8_t keeps only the low eight bits, turning 300 into 44, so each component
// passes through ClampToByte before it is narrowed. Creation and SetCheckpointColour share this,
// so both treat the same input alike.
CheckpointColour ClampedColour(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    return {static_cast<uint8_t>(ClampToByte(red)), static_cast<uint8_t>(ClampToByte(green)),
            static_cast<uint8_t>(ClampToByte(blue)), static_cast<uint8_t>(ClampToByte(alpha))};
}

int32_t TAZU_CALL CreateCheckpoint(int32_t ownerId, int32_t world, uint8_t isSphere, float x, float y, float z,
                                   int32_t red, int32_t green, int32_t blue, int32_t alpha, float radius)
{
    CCheckpointPool* pool = Checkpoints();
    if (!pool)
        return FuncValue<int32_t>(-1, RequestFailed);
    // An owner of -1 skips the player lookup; any other id must be found in the player pool or
    // nothing is created. g_pServer needs no test of its own here, because Checkpoints() returns a
    // pool only when it is set.
    if (ownerId != -1 && !FindIn(g_pServer->GetPlayerPool(), ownerId))
        return FuncValue<int32_t>(-1, NotFound);
    const int id = pool->Create(ownerId, static_cast<uint16_t>(world), isSphere != 0, Vector3(x, y, z),
                                ClampedColour(red, green, blue, alpha), radius);
    // A negative id from the pool is handed back as it is, with NoFreeSlot as the last error.
    return FuncValue<int32_t>(id, id < 0 ? NoFreeSlot : Ok);
}

int32_t TAZU_CALL DeleteCheckpoint(int32_t checkpointId)
{
    return DeleteIn(Checkpoints(), checkpointId);
}

uint8_t TAZU_CALL IsCheckpointStreamedForPlayer(int32_t checkpointId, int32_t playerId)
{
    // The server is tested again because both pools are evaluated as arguments before StreamedFor
    // runs.
    return StreamedFor(Checkpoints(), g_pServer ? g_pServer->GetPlayerPool() : nullptr, checkpointId, playerId);
}

uint8_t TAZU_CALL IsCheckpointSphere(int32_t checkpointId)
{
    // A result of 0 means either not a sphere or no such checkpoint; only the last error, Ok or
    // NotFound, tells them apart.
    return EntityValue<uint8_t>(FindCheckpoint(checkpointId), 0,
                                [](const CCheckpoint& c) { return c.IsSphere() ? 1 : 0; });
}

int32_t TAZU_CALL SetCheckpointWorld(int32_t checkpointId, int32_t world)
{
    return EntityAction(FindCheckpoint(checkpointId),
                        [&](CCheckpoint& c) { c.SetWorld(static_cast<uint16_t>(world)); });
}

int32_t TAZU_CALL GetCheckpointWorld(int32_t checkpointId)
{
    return EntityValue<int32_t>(FindCheckpoint(checkpointId), 0, [](const CCheckpoint& c) { return c.GetWorld(); });
}

int32_t TAZU_CALL SetCheckpointColour(int32_t checkpointId, int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    return EntityAction(FindCheckpoint(checkpointId),
                        [&](CCheckpoint& c) { c.SetColour(ClampedColour(red, green, blue, alpha)); });
}

int32_t TAZU_CALL GetCheckpointColour(int32_t checkpointId, int32_t* red, int32_t* green, int32_t* blue,
                                      int32_t* alpha)
{
    const CCheckpoint* checkpoint = FindCheckpoint(checkpointId);
    // A missing checkpoint yields a default CheckpointColour, so the outputs below are still
    // written before NotFound is reported.
    const CheckpointColour colour = checkpoint ? checkpoint->GetColour() : CheckpointColour();
    const int32_t components[4] = {colour.byRed, colour.byGreen, colour.byBlue, colour.byAlpha};
    // The order must match that of components, since the loop pairs the two arrays by index.
    int32_t* outputs[4] = {red, green, blue, alpha};
    for (int i = 0; i < 4; ++i) {
        // A null pointer skips that component, so a caller can ask for alpha alone.
        if (outputs[i])
            *outputs[i] = components[i];
    }
    return FuncResult(checkpoint ? Ok : NotFound);
}

int32_t TAZU_CALL SetCheckpointPosition(int32_t checkpointId, float x, float y, float z)
{
    return EntityAction(FindCheckpoint(checkpointId), [&](CCheckpoint& c) { c.SetPosition(Vector3(x, y, z)); });
}

int32_t TAZU_CALL GetCheckpointPosition(int32_t checkpointId, float* x, float* y, float* z)
{
    return EntityPosition(FindCheckpoint(checkpointId), x, y, z);
}

int32_t TAZU_CALL SetCheckpointRadius(int32_t checkpointId, float radius)
{
    return EntityAction(FindCheckpoint(checkpointId), [&](CCheckpoint& c) { c.SetRadius(radius); });
}

float TAZU_CALL GetCheckpointRadius(int32_t checkpointId)
{
    return EntityValue<float>(FindCheckpoint(checkpointId), 0.0f, [](const CCheckpoint& c) { return c.GetRadius(); });
}

int32_t TAZU_CALL GetCheckpointOwner(int32_t checkpointId)
{
    // A missing checkpoint gives 0 here, not the -1 that CreateCheckpoint accepts in place of an
    // owner, so callers need the last error to read a 0.
    return EntityValue<int32_t>(FindCheckpoint(checkpointId), 0, [](const CCheckpoint& c) { return c.GetOwner(); });
}

}  // namespace

// Stands outside the unnamed namespace so that other source files can call it; the functions it
// stores have internal linkage and are reached through these pointers.
void FillCheckpointSlots(PluginFuncs& funcs)
{
    funcs.CreateCheckpoint = CreateCheckpoint;
    funcs.DeleteCheckpoint = DeleteCheckpoint;
    funcs.IsCheckpointStreamedForPlayer = IsCheckpointStreamedForPlayer;
    funcs.IsCheckpointSphere = IsCheckpointSphere;
    funcs.SetCheckpointWorld = SetCheckpointWorld;
    funcs.GetCheckpointWorld = GetCheckpointWorld;
    funcs.SetCheckpointColour = SetCheckpointColour;
    funcs.GetCheckpointColour = GetCheckpointColour;
    funcs.SetCheckpointPosition = SetCheckpointPosition;
    funcs.GetCheckpointPosition = GetCheckpointPosition;
    funcs.SetCheckpointRadius = SetCheckpointRadius;
    funcs.GetCheckpointRadius = GetCheckpointRadius;
    funcs.GetCheckpointOwner = GetCheckpointOwner;
}
