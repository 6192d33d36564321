/*
 * Moves, turns and restyles placed objects and tells the players who have them streamed in. A
 * timed motion is announced once with its start, target and duration; after that the stored
 * position and rotation are recomputed from the clock when UpdatePosition() or UpdateRotation() is
 * called. New motions, WriteStreamIn() and GetPose() therefore call these first. Process(), run
 * from the pool's Tick(), keeps a moving object's grid cell from lagging behind and ends motions
 * that are due.
 */
#include "world/object.h"

#include "shared/message_ids.h"

// Sets up state only; the pool's OnCreated() enters the object into the grid and shows it to
// players.
CObject::CObject(CObjectPool& pool, int id, uint32_t key, uint16_t model, uint16_t world, const Vector3& position,
                 uint8_t alpha)
    : CEntity(EntityKind::Object, id, key), m_pool(pool), m_usModel(model), m_byAlpha(alpha)
{
    m_usWorld = world;
    m_vecPosition = SanitisePosition(position);
}

// Out of every view (209), the plugins told, out of the grid, then unlinked
// and the slot freed.
CObject::~CObject()
{
    m_pool.Unstream(*this);
    // The plugins are told while the object is still linked and holds its slot, so its id cannot
    // yet belong to another object.
    m_pool.OnDeleting(*this);
    LeaveGrid(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}

void CObject::MoveTo(const Vector3& target, int32_t duration)
{
    if (IsPendingDelete())
        return;
    const Vector3 from = UpdatePosition();
    StartMove(from, SanitisePosition(target), duration);
}

// Calls during one movement add up on its target; the new movement starts
// from where the object is now.
void CObject::MoveBy(const Vector3& delta, int32_t duration)
{
    if (IsPendingDelete())
        return;
    const Vector3 from = UpdatePosition();
    // UpdatePosition() has already ended a movement that was due, so IsMoving() holds only if
    // there is way left to go. Moving along x from 0 to 10 and now at 4, a delta of 5 starts a
    // movement from 4 to 15, not to 9.
    const Vector3 base = IsMoving() ? m_move.vecTo : from;
    StartMove(from, SanitisePosition(base + delta), duration);
}

void CObject::StartMove(const Vector3& from, const Vector3& target, int32_t duration)
{
    m_move.vecFrom = from;
    m_move.vecTo = target;
    // With a duration of 0 or less Begin() has cleared the times, and the target is set at once
    // with the plain position message instead.
    if (!m_move.times.Begin(m_pool.Now(), duration)) {
        SetPositionNow(target);
        return;
    }
    BitWriter out = IdMessage(MSG_OBJECT_MOVE_TO, m_nId);
    out.WriteU16(m_move.times.WireDuration());
    out.WriteVector3(m_move.vecFrom);
    out.WriteVector3(m_move.vecTo);
    m_pool.SendToStreamers(*this, out);
}

void CObject::SetPositionNow(const Vector3& position)
{
    if (IsPendingDelete())
        return;
    // Ends any movement first; otherwise the next UpdatePosition() would overwrite the new
    // position with a point on the old path.
    m_move.times.Clear();
    SetEntityPosition(*this, SanitisePosition(position));
    BitWriter out = IdMessage(MSG_OBJECT_POSITION, m_nId);
    out.WriteVector3(m_vecPosition);
    m_pool.SendToStreamers(*this, out);
    m_pool.Restream(*this);
}

void CObject::RotateTo(const Quaternion& target, int32_t duration)
{
    if (IsPendingDelete())
        return;
    const Quaternion from = UpdateRotation();
    StartRotation(from, target, duration);
}

// The target becomes delta times the old target (during a rotation) or
// times the current rotation, normalised.
void CObject::RotateBy(const Quaternion& delta, int32_t duration)
{
    if (IsPendingDelete())
        return;
    const Quaternion from = UpdateRotation();
    const Quaternion base = IsRotating() ? m_rotation.quatTo : from;
    StartRotation(from, ComposeRotation(delta, base), duration);
}

void CObject::StartRotation(const Quaternion& from, const Quaternion& target, int32_t duration)
{
    m_rotation.quatFrom = from;
    m_rotation.quatTo = target;
    if (!m_rotation.times.Begin(m_pool.Now(), duration)) {
        SetRotationNow(target);
        return;
    }
    BitWriter out = IdMessage(MSG_OBJECT_ROTATE_TO, m_nId);
    out.WriteU16(m_rotation.times.WireDuration());
    out.WriteQuaternion(m_rotation.quatFrom);
    out.WriteQuaternion(m_rotation.quatTo);
    m_pool.SendToStreamers(*this, out);
}

void CObject::SetRotationNow(const Quaternion& rotation)
{
    if (IsPendingDelete())
        return;
    m_rotation.times.Clear();
    m_quatRotation = rotation;
    BitWriter out = IdMessage(MSG_OBJECT_ROTATION, m_nId);
    out.WriteQuaternion(m_quatRotation);
    // No Restream() follows, unlike after a new position: turning changes neither the place nor
    // the world.
    m_pool.SendToStreamers(*this, out);
}

void CObject::SetAlpha(uint8_t alpha, int32_t duration)
{
    if (IsPendingDelete())
        return;
    // The final alpha is stored at once and the duration only passed on, so a player who streams
    // the object in halfway through a fade gets the final value.
    m_byAlpha = alpha;
    BitWriter out = IdMessage(MSG_OBJECT_ALPHA, m_nId);
    out.WriteU8(m_byAlpha);
    out.WriteU16(static_cast<uint16_t>(duration));
    m_pool.SendToStreamers(*this, out);
}

void CObject::SetReportFlag(uint8_t bit, bool on)
{
    if (IsPendingDelete())
        return;
    // With flags 0x01, switching 0x02 on gives 0x03 and a message; switching it on again changes
    // nothing and sends nothing.
    const uint8_t flags = on ? (m_byReportFlags | bit) : (m_byReportFlags & ~bit);
    if (flags == m_byReportFlags)
        return;
    m_byReportFlags = flags;
    BitWriter out = IdMessage(MSG_OBJECT_REPORT_FLAGS, m_nId);
    out.WriteU8(m_byReportFlags);
    m_pool.SendToStreamers(*this, out);
}

void CObject::SetWorld(uint16_t world)
{
    if (IsPendingDelete() || world == m_usWorld)
        return;
    m_usWorld = world;
    m_pool.Restream(*this);
}

// Only the grid cell follows a computed position: the streamer looks at it
// on its own passes (this runs from inside them too, for 208).
const Vector3& CObject::UpdatePosition()
{
    if (IsPendingDelete())
        return m_vecPosition;
    // Advance() works on a copy, so the stored position changes only through SetEntityPosition(),
    // together with the grid cell.
    Vector3 position = m_vecPosition;
    if (m_move.Advance(m_pool.Now(), position))
        SetEntityPosition(*this, position);
    return m_vecPosition;
}

const Quaternion& CObject::UpdateRotation()
{
    if (!IsPendingDelete())
        m_rotation.Advance(m_pool.Now(), m_quatRotation);
    return m_quatRotation;
}

void CObject::Process(uint32_t now)
{
    if (IsPendingDelete())
        return;
    // The unsigned difference stays right across the clock's wrap. Being due is tested apart from
    // the refresh age, so a 100 ms movement need not wait 300 ms to end. A rotation affects no
    // grid cell and is handled only at its end.
    if (IsMoving() && (now - m_move.times.uLastUpdate > OBJECT_GRID_REFRESH_MS || m_move.times.IsDue(now)))
        UpdatePosition();
    if (IsRotating() && m_rotation.times.IsDue(now))
        UpdateRotation();
}

// 208: id, model, alpha, position, rotation, report flags, motion flags,
// then for a movement and for a rotation in progress the time left and the
// target.
void CObject::WriteStreamIn(BitWriter& out)
{
    // Brought up to date before the motion flags are written, since this may end a motion, whose
    // block must then be absent. A 1000 ms movement seen after 400 ms is sent as the point 40%
    // along with 600 ms left.
    UpdatePosition();
    UpdateRotation();
    const uint32_t now = m_pool.Now();
    out = IdMessage(MSG_OBJECT_CREATE, m_nId);
    out.WriteU16(m_usModel);
    out.WriteU8(m_byAlpha);
    out.WriteVector3(m_vecPosition);
    out.WriteQuaternion(m_quatRotation);
    out.WriteU8(m_byReportFlags);
    out.WriteU8((IsMoving() ? OBJECT_MOTION_MOVING : 0) | (IsRotating() ? OBJECT_MOTION_ROTATING : 0));
    if (IsMoving()) {
        out.WriteI32(m_move.times.Left(now));
        out.WriteVector3(m_move.vecTo);
    }
    if (IsRotating()) {
        out.WriteI32(m_rotation.times.Left(now));
        out.WriteQuaternion(m_rotation.quatTo);
    }
}

void CObject::WriteStreamOut(BitWriter& out) const
{
    out = IdMessage(MSG_OBJECT_DESTROY, m_nId);
}

void CObjectPool::OnCreated(CObject& object)
{
    EnterGrid(object);
    Restream(object);
    CStreamedPool::OnCreated(object);
}

void CObjectPool::Tick(uint32_t now)
{
    ForEachActive([now](CObject* object) { object->Process(now); });
}

// When no object has the id, position and rotation are left as they were.
bool CObjectPool::GetPose(int objectId, Vector3& position, Quaternion& rotation)
{
    CObject* object = Get(objectId);
    if (!object)
        return false;
    position = object->UpdatePosition();
    rotation = object->UpdateRotation();
    return true;
}
