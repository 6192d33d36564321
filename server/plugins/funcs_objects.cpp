// Plugin functions: objects (slots 255 to 276).
// See function_table.h for how a slot is added, entity_funcs.h for the shape
// of a slot that works on one entity.
#include "session/server_access.h"
#include "plugins/world_entity_funcs.h"
#include "world/object.h"

namespace {

// Gives plugins control of world objects by id: creating and deleting them, moving, rotating and
// fading them, and reading their state back. Each call finds its object afresh in the current pool
// and leaves the real work to CObject, so this code only converts arguments and reports the
// outcome. Rotations may arrive or leave as quaternions or Euler angles, but CObject is always
// given quaternions. The position and rotation getters call update methods on the object instead
// of going through EntityValue. FillObjectSlots publishes the functions in the plugin table.
CObjectPool* Objects()
{
    return g_pServer ? g_pServer->GetObjectPool() : nullptr;
}

CObject* FindObject(int32_t objectId)
{
    return FindIn(Objects(), objectId);
}

int32_t TAZU_CALL CreateObject(int32_t model, int32_t world, float x, float y, float z, int32_t alpha)
{
    CObjectPool* pool = Objects();
    if (!pool)
        return FuncValue<int32_t>(-1, RequestFailed);
    const int id = pool->Create(static_cast<uint16_t>(model), static_cast<uint16_t>(world), Vector3(x, y, z),
                                static_cast<uint8_t>(alpha));
    // The pool signals failure with a negative id, which is returned unchanged along with
    // NoFreeSlot.
    return FuncValue<int32_t>(id, id < 0 ? NoFreeSlot : Ok);
}

int32_t TAZU_CALL DeleteObject(int32_t objectId)
{
    return DeleteIn(Objects(), objectId);
}

uint8_t TAZU_CALL IsObjectStreamedForPlayer(int32_t objectId, int32_t playerId)
{
    return StreamedFor(Objects(), g_pServer ? g_pServer->GetPlayerPool() : nullptr, objectId, playerId);
}

int32_t TAZU_CALL GetObjectModel(int32_t objectId)
{
    return EntityValue<int32_t>(FindObject(objectId), 0, [](const CObject& o) { return o.GetModel(); });
}

int32_t TAZU_CALL SetObjectWorld(int32_t objectId, int32_t world)
{
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.SetWorld(static_cast<uint16_t>(world)); });
}

int32_t TAZU_CALL GetObjectWorld(int32_t objectId)
{
    return EntityValue<int32_t>(FindObject(objectId), 0, [](const CObject& o) { return o.GetWorld(); });
}

int32_t TAZU_CALL SetObjectAlpha(int32_t objectId, int32_t alpha, int32_t duration)
{
    // Clamping comes before the narrowing cast, which alone would turn 256 into 0. The duration is
    // passed on as given.
    return EntityAction(FindObject(objectId),
                        [&](CObject& o) { o.SetAlpha(static_cast<uint8_t>(ClampToByte(alpha)), duration); });
}

int32_t TAZU_CALL GetObjectAlpha(int32_t objectId)
{
    return EntityValue<int32_t>(FindObject(objectId), 0, [](const CObject& o) { return o.GetAlpha(); });
}

int32_t TAZU_CALL MoveObjectTo(int32_t objectId, float x, float y, float z, int32_t duration)
{
    // Ok is reported as soon as MoveTo returns; the slot itself does not wait for the duration to
    // pass.
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.MoveTo(Vector3(x, y, z), duration); });
}

int32_t TAZU_CALL MoveObjectBy(int32_t objectId, float dx, float dy, float dz, int32_t duration)
{
    // The vector is an offset handed to MoveBy, so the slot never reads the current position
    // itself.
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.MoveBy(Vector3(dx, dy, dz), duration); });
}

int32_t TAZU_CALL SetObjectPosition(int32_t objectId, float x, float y, float z)
{
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.SetPositionNow(Vector3(x, y, z)); });
}

int32_t TAZU_CALL GetObjectPosition(int32_t objectId, float* x, float* y, float* z)
{
    // The pointer is not const because the position is read through UpdatePosition, called on the
    // object itself.
    CObject* object = FindObject(objectId);
    // The conditional is needed because the argument is evaluated before PutVector can look at the
    // found flag; without it a missing object would be dereferenced. Vector3() stands in for the
    // position then.
    return PutVector(object != nullptr, object ? object->UpdatePosition() : Vector3(), x, y, z);
}

int32_t TAZU_CALL RotateObjectTo(int32_t objectId, float x, float y, float z, float w, int32_t duration)
{
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.RotateTo(Quaternion(x, y, z, w), duration); });
}

int32_t TAZU_CALL RotateObjectToEuler(int32_t objectId, float x, float y, float z, int32_t duration)
{
    // The angles become a quaternion first, so this slot and RotateObjectTo end in the same
    // RotateTo call.
    return EntityAction(FindObject(objectId),
                        [&](CObject& o) { o.RotateTo(EulerToQuaternion(Vector3(x, y, z)), duration); });
}

int32_t TAZU_CALL RotateObjectBy(int32_t objectId, float x, float y, float z, float w, int32_t duration)
{
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.RotateBy(Quaternion(x, y, z, w), duration); });
}

int32_t TAZU_CALL RotateObjectByEuler(int32_t objectId, float x, float y, float z, int32_t duration)
{
    return EntityAction(FindObject(objectId),
                        [&](CObject& o) { o.RotateBy(EulerToQuaternion(Vector3(x, y, z)), duration); });
}

int32_t TAZU_CALL GetObjectRotation(int32_t objectId, float* x, float* y, float* z, float* w)
{
    CObject* object = FindObject(objectId);
    // A missing object gives four zeros, including w. That is not the identity rotation, whose w
    // is 1, so a caller that ignores NotFound must not use it as a rotation.
    const Quaternion q = object ? object->UpdateRotation() : Quaternion(0, 0, 0, 0);
    // PutVector takes only three outputs, so w is written here, and skipped when the caller passes
    // null.
    if (w)
        *w = q.w;
    return PutVector(object != nullptr, Vector3(q.x, q.y, q.z), x, y, z);
}

int32_t TAZU_CALL GetObjectRotationEuler(int32_t objectId, float* x, float* y, float* z)
{
    CObject* object = FindObject(objectId);
    // The conversion happens only for an object that was found; otherwise Vector3() is passed
    // directly and no zero quaternion reaches QuaternionToEuler.
    return PutVector(object != nullptr, object ? QuaternionToEuler(object->UpdateRotation()) : Vector3(), x, y, z);
}

// The flag is a template parameter because the slot's signature has no room for it: each BIT
// produces a separate function with its own address to store in the table.
template <uint8_t BIT>
int32_t TAZU_CALL SetObjectReportFlag(int32_t objectId, uint8_t enabled)
{
    return EntityAction(FindObject(objectId), [&](CObject& o) { o.SetReportFlag(BIT, enabled != 0); });
}

template <uint8_t BIT>
uint8_t TAZU_CALL IsObjectReportFlag(int32_t objectId)
{
    // The masked value is reduced to 0 or 1. With flags 3 and a BIT of 2, the mask leaves 2 and
    // the slot returns 1.
    return EntityValue<uint8_t>(FindObject(objectId), 0,
                                [](const CObject& o) { return (o.GetReportFlags() & BIT) ? 1 : 0; });
}

}  // namespace

void FillObjectSlots(PluginFuncs& funcs)
{
    funcs.CreateObject = CreateObject;
    funcs.DeleteObject = DeleteObject;
    funcs.IsObjectStreamedForPlayer = IsObjectStreamedForPlayer;
    funcs.GetObjectModel = GetObjectModel;
    funcs.SetObjectWorld = SetObjectWorld;
    funcs.GetObjectWorld = GetObjectWorld;
    funcs.SetObjectAlpha = SetObjectAlpha;
    funcs.GetObjectAlpha = GetObjectAlpha;
    funcs.MoveObjectTo = MoveObjectTo;
    funcs.MoveObjectBy = MoveObjectBy;
    funcs.SetObjectPosition = SetObjectPosition;
    funcs.GetObjectPosition = GetObjectPosition;
    funcs.RotateObjectTo = RotateObjectTo;
    funcs.RotateObjectToEuler = RotateObjectToEuler;
    funcs.RotateObjectBy = RotateObjectBy;
    funcs.RotateObjectByEuler = RotateObjectByEuler;
    funcs.GetObjectRotation = GetObjectRotation;
    funcs.GetObjectRotationEuler = GetObjectRotationEuler;
    // Setter and getter of a pair must be instantiated with the same constant, or the getter would
    // answer for a different flag from the one set.
    funcs.SetObjectReportFlagA = SetObjectReportFlag<OBJECT_REPORT_FLAG_A>;
    funcs.IsObjectReportFlagA = IsObjectReportFlag<OBJECT_REPORT_FLAG_A>;
    funcs.SetObjectReportFlagB = SetObjectReportFlag<OBJECT_REPORT_FLAG_B>;
    funcs.IsObjectReportFlagB = IsObjectReportFlag<OBJECT_REPORT_FLAG_B>;
}
