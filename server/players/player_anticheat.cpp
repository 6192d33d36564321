// The server is authoritative for health, armour and weapons: a client may
// only report losses. Each server change is stamped so that a report is
// judged only once the client has applied the change, or after a grace time
// that covers a client which never acknowledges.
#include "platform/output.h"
#include "platform/clock.h"
#include "players/player.h"
#include "players/weapon_slots.h"

namespace {

constexpr uint32_t SET_GRACE_MS = 3000;
constexpr int WEAPON_EXEMPT = 34;  // reported as the client holds it, whatever the table says

bool IsSetKind(int kind)
{
    return kind >= SET_KIND_HEALTH && kind <= SET_KIND_WEAPONS;
}

}  // namespace

uint32_t CPlayer::StampSet(int kind, uint32_t now)
{
    if (!IsSetKind(kind))
        return 0;
    m_auSetTime[kind] = now;
    m_auSetSeq[kind] = m_uNextSetSeq++;
    return m_auSetSeq[kind];
}

void CPlayer::AcknowledgeSets(uint32_t seq)
{
    if (seq > m_uAckedSetSeq)
        m_uAckedSetSeq = seq;
}

bool CPlayer::IsAcknowledged(int kind, uint32_t now) const
{
    if (!IsSetKind(kind) || HasIntervalPassed(m_auSetTime[kind], now, SET_GRACE_MS))
        return true;
    return m_uAckedSetSeq >= m_auSetSeq[kind];
}

void CPlayer::CheckReportedVital(int kind, uint8_t reported, uint32_t now, bool anticheatDisabled)
{
    if (kind != SET_KIND_HEALTH && kind != SET_KIND_ARMOUR)
        return;
    if (!IsAcknowledged(kind, now))
        return;
    uint8_t& stored = kind == SET_KIND_HEALTH ? m_byHealth : m_byArmour;
    if (reported <= stored) {
        stored = reported;
        return;
    }
    // An increase is never stored; with the checks on it is also a kick.
    if (anticheatDisabled)
        return;
    Output("Kicking player '%s' (%d), %s increased from %d to %d.", m_szName, m_nId,
           kind == SET_KIND_HEALTH ? "health" : "armour", stored, reported);
    RequestKick();
}

void CPlayer::HoldWeaponSlot(int slot)
{
    m_byWeaponSlot = static_cast<uint8_t>(slot);
    m_byWeapon = m_abySlotWeapon[slot];
    m_usAmmo = m_ausSlotAmmo[slot];
}

void CPlayer::CheckWeapons(uint32_t now)
{
    // A slot whose ammunition is spent holds nothing any more; slot 0 (fists
    // and the like) never runs out.
    for (int slot = 1; slot < WEAPON_NO_SLOT; ++slot)
        if (m_ausSlotAmmo[slot] == 0)
            m_abySlotWeapon[slot] = 0;

    const int slot = GetWeaponSlot(m_byWeapon);
    if (slot == WEAPON_NO_SLOT) {
        HoldWeaponSlot(0);
        return;
    }
    m_byWeaponSlot = static_cast<uint8_t>(slot);
    if (m_byWeapon != WEAPON_EXEMPT) {
        if (IsAcknowledged(SET_KIND_WEAPONS, now)) {
            if (m_byWeapon != m_abySlotWeapon[slot]) {
                // Holding a weapon with no ammunition left is no gain.
                if (m_usAmmo != 0) {
                    Output("Kicking player '%s' (%d), acquired weapon %d.", m_szName, m_nId, m_byWeapon);
                    RequestKick();
                }
                HoldWeaponSlot(0);
                return;
            }
            if (slot != 0 && m_ausSlotAmmo[slot] < m_usAmmo) {
                Output("Kicking player '%s' (%d), weapon %d ammo increased from %d to %d.", m_szName, m_nId,
                       m_byWeapon, m_ausSlotAmmo[slot], m_usAmmo);
                RequestKick();
                m_usAmmo = m_ausSlotAmmo[slot];
            }
        } else {
            // The server's last change is still on its way: the table holds.
            m_byWeapon = m_abySlotWeapon[slot];
            m_usAmmo = m_ausSlotAmmo[slot];
        }
    }
    m_abySlotWeapon[slot] = m_byWeapon;
    m_ausSlotAmmo[slot] = m_usAmmo;
}
