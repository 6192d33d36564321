/*
 * Carries a pickup from creation through claims and respawns to deletion. FindByKey() resolves the
 * key a client names; Claim() then checks the range, asks the plugins, applies the effect of an
 * automatic pickup and, if respawning is on, hides the pickup under a new key until Process()
 * shows it again. Messages name a pickup by its key, not its id.
 */
#include "world/pickup.h"

#include "players/player.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"
#include "world/pickup_effects.h"
#include "world/pickup_player_effects.h"

CPickup::CPickup(CPickupPool& pool, int id, uint32_t key, int32_t model, uint16_t world, int32_t quantity,
                 const Vector3& position, uint8_t alpha, bool automatic)
    : CEntity(EntityKind::Pickup, id, key),
      m_pool(pool),
      m_nModel(model),
      m_nQuantity(quantity),
      m_byAlpha(alpha),
      m_bAutomatic(automatic)
{
    m_usWorld = world;
    m_vecPosition = SanitisePosition(position);
}

// Out of the grid, out of every view (217), the plugins told, then unlinked
// and the slot freed.
CPickup::~CPickup()
{
    LeaveGrid(*this);
    m_pool.Unstream(*this);
    m_pool.OnDeleting(*this);
    m_pool.Unlink(m_activeNode);
    m_pool.ReleaseSlot(m_nId);
}

void CPickup::SetAlpha(uint8_t alpha)
{
    if (IsPendingDelete())
        return;
    m_byAlpha = alpha;
    BitWriter out;
    out.WriteU8(MSG_PICKUP_ALPHA);
    out.WriteU32(m_uKey);
    out.WriteU8(m_byAlpha);
    m_pool.SendToStreamers(*this, out);
}

void CPickup::SetRespawnDelay(uint32_t ms)
{
    if (IsPendingDelete())
        return;
    // Counts from the next claim on; a respawn already pending keeps its time, even when ms is 0.
    m_uRespawnDelay = ms;
    m_bRespawnEnabled = ms != 0;
}

void CPickup::SetAutomatic(bool on)
{
    if (!IsPendingDelete())
        m_bAutomatic = on;
}

void CPickup::SetPosition(const Vector3& position)
{
    if (IsPendingDelete())
        return;
    SetEntityPosition(*this, SanitisePosition(position));
    BitWriter out;
    out.WriteU8(MSG_PICKUP_POSITION);
    out.WriteU32(m_uKey);
    // Written component by component, whereas WriteStreamIn() sends the position as one block; the
    // two layouts are not interchangeable.
    out.WriteVector3Components(m_vecPosition);
    m_pool.SendToStreamers(*this, out);
    m_pool.Restream(*this);
}

void CPickup::SetWorld(uint16_t world)
{
    if (IsPendingDelete() || world == m_usWorld)
        return;
    m_usWorld = world;
    m_pool.Restream(*this);
}

void CPickup::Refresh()
{
    if (IsPendingDelete())
        return;
    m_uKey = m_pool.TakeKey(m_nId);
    BitWriter out;
    out.WriteU8(MSG_PICKUP_REFRESH);
    out.WriteU32(m_uKey);
    m_pool.SendToStreamers(*this, out);
}

bool CPickup::Claim(CPlayer& player)
{
    if (IsPendingDelete())
        return false;
    // Squares are compared, so no root is needed. Exactly 10 units is still in range: an offset of
    // 6, 8, 0 gives 100, which is not above 100.
    if (DistanceSquared(m_vecPosition, player.m_vecPosition) > PICKUP_CLAIM_RANGE * PICKUP_CLAIM_RANGE)
        return false;
    // A plugin that deleted the pickup (or the player) while asked has ended
    // the claim: no effect, no OnPickupPicked, no refresh.
    if (!PluginManager().OnPickupPickAttempt(this, m_nId, &player, player.GetId()) || player.IsPendingDelete() ||
        IsPendingDelete())
        return false;
    if (m_bAutomatic)
        ApplyPickupEffect(player, GetPickupEffect(m_nModel), m_nQuantity, m_pool.Now());
    PluginManager().OnPickupPicked(this, m_nId, &player, player.GetId());
    // Checked again because a plugin may have deleted the pickup in OnPickupPicked; the claim
    // still counts as taken.
    if (m_bRespawnEnabled && !IsPendingDelete()) {
        // The new key comes first, so SetAlpha() already names the pickup by it, and a repeated
        // claim with the old key fails in FindByKey().
        Refresh();
        SetAlpha(0);
        // 0 means "nothing pending": a respawn due exactly at the clock's
        // wrap is taken a millisecond later.
        m_uRespawnTime = m_pool.Now() + m_uRespawnDelay;
        if (m_uRespawnTime == 0)
            m_uRespawnTime = 1;
    }
    return true;
}

void CPickup::Process(uint32_t now)
{
    // The comparison is strict: a respawn time of 5000 is served by the first tick later than
    // 5000.
    if (IsPendingDelete() || m_uRespawnTime == 0 || !(m_uRespawnTime < now))
        return;
    m_uRespawnTime = 0;
    SetAlpha(255);
}

// 216: key, model (low 16 bits), quantity, the position as one reversed
// block, alpha.
void CPickup::WriteStreamIn(BitWriter& out) const
{
    out.WriteU8(MSG_PICKUP_CREATE);
    out.WriteU32(m_uKey);
    out.WriteU16(static_cast<uint16_t>(m_nModel));
    out.WriteI32(m_nQuantity);
    out.WriteVector3(m_vecPosition);
    out.WriteU8(m_byAlpha);
}

void CPickup::WriteStreamOut(BitWriter& out) const
{
    out.WriteU8(MSG_PICKUP_DESTROY);
    out.WriteU32(m_uKey);
}

// As the plugins come first, what they change in their callback is already part of the first
// create message.
void CPickupPool::OnCreated(CPickup& pickup)
{
    CStreamedPool::OnCreated(pickup);
    EnterGrid(pickup);
    Restream(pickup);
}

void CPickupPool::Tick(uint32_t now)
{
    ForEachActive([now](CPickup* pickup) { pickup->Process(now); });
}

CPickup* CPickupPool::FindByKey(uint32_t key) const
{
    // Key 0x1805 is slot 5, generation 3. The older key 0x1005 leads to the same slot but fails
    // the comparison of the whole key.
    CPickup* pickup = Get(static_cast<int>(key & PICKUP_SLOT_MASK));
    return pickup && pickup->GetKey() == key ? pickup : nullptr;
}
