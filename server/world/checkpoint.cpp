/*
 * Holds a checkpoint's state and turns changes into messages for the players who have it streamed
 * in. Setters store the new value first and build the message from the stored field; a change of
 * position or world also restreams, since it can alter who should see the checkpoint. The pool
 * does the sending, the view updates and the plugin notices.
 */
#include "world/checkpoint.h"

#include "shared/message_ids.h"

namespace {

void WriteColour(BitWriter& out, const CheckpointColour& colour)
{
    out.WriteU8(colour.byRed);
    out.WriteU8(colour.byGreen);
    out.WriteU8(colour.byBlue);
    out.WriteU8(colour.byAlpha);
}

}  // namespace

CCheckpoint::CCheckpoint(CCheckpointPool& pool, int id, uint32_t key, int owner, uint16_t world, bool sphere,
                         const Vector3& position, const CheckpointColour& colour, float radius)
    : CEntity(EntityKind::Checkpoint, id, key),
      m_pool(pool),
      m_bSphere(sphere),
      m_fRadius(radius),
      m_colour(colour),
      m_nOwner(owner)
{
    // Set without any message: a new checkpoint reaches players only once the pool's OnCreated
    // enters it in the grid and streams it.
    m_usWorld = world;
    m_vecPosition = SanitisePosition(position);
}

// Out of every view (229), the plugins told, out of the grid, then unlinked
// and the slot freed.
CCheckpoint::~CCheckpoint()
{
    m_pool.Unstream(*this);
    m_pool.OnDeleting(*this);
    LeaveGrid(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}

void CCheckpoint::SetColour(const CheckpointColour& colour)
{
    if (IsPendingDelete())
        return;
    m_colour = colour;
    BitWriter out = IdMessage(MSG_CHECKPOINT_COLOUR, m_nId);
    WriteColour(out, m_colour);
    m_pool.SendToStreamers(*this, out);
}

void CCheckpoint::SetPosition(const Vector3& position)
{
    if (IsPendingDelete())
        return;
    SetEntityPosition(*this, SanitisePosition(position));
    // Players who already have it get the new position before the restream decides who gains or
    // loses it.
    BitWriter out = IdMessage(MSG_CHECKPOINT_UPDATE, m_nId);
    out.WriteVector3Components(m_vecPosition);
    m_pool.SendToStreamers(*this, out);
    m_pool.Restream(*this);
}

void CCheckpoint::SetRadius(float radius)
{
    if (IsPendingDelete())
        return;
    m_fRadius = radius;
    // The same message id as a position update, but with one float after the checkpoint id instead
    // of three, so the length tells them apart.
    BitWriter out = IdMessage(MSG_CHECKPOINT_UPDATE, m_nId);
    out.WriteFloat(m_fRadius);
    m_pool.SendToStreamers(*this, out);
}

void CCheckpoint::SetWorld(uint16_t world)
{
    if (IsPendingDelete() || world == m_usWorld)
        return;
    m_usWorld = world;
    m_pool.Restream(*this);
}

// 228: id, sphere flag, the position as one reversed block, the colour,
// the radius.
void CCheckpoint::WriteStreamIn(BitWriter& out) const
{
    out = IdMessage(MSG_CHECKPOINT_CREATE, m_nId);
    out.WriteU8(m_bSphere ? 1 : 0);
    out.WriteVector3(m_vecPosition);
    WriteColour(out, m_colour);
    out.WriteFloat(m_fRadius);
}

void CCheckpoint::WriteStreamOut(BitWriter& out) const
{
    out = IdMessage(MSG_CHECKPOINT_DESTROY, m_nId);
}

void CCheckpointPool::OnCreated(CCheckpoint& checkpoint)
{
    EnterGrid(checkpoint);
    Restream(checkpoint);
    CStreamedPool::OnCreated(checkpoint);
}

void CCheckpointPool::DeleteOwnedBy(int slot)
{
    ForEachActive([this, slot](CCheckpoint* checkpoint) {
        // Public checkpoints have owner -1, which matches no player slot, so they stay.
        if (checkpoint->GetOwner() == slot)
            Delete(checkpoint->GetId());
    });
}
