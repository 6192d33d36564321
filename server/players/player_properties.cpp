// The player's properties that the server and plugins set, each with the
// message that tells the clients that need it: the player itself, its
// viewers (the players that have it streamed in) and then the player, or
// everybody.
#include <cstring>
#include <string>

#include "entities/entity_hold.h"
#include "entities/sector_grid.h"
#include "net/message_sink.h"
#include "net/network.h"
#include "players/player.h"
#include "players/player_pool.h"
#include "players/player_world_tables.h"
#include "players/player_streaming.h"
#include "players/sync_links.h"
#include "plugins/plugin_manager.h"
#include "shared/message_ids.h"

namespace {

constexpr uint32_t PLAYER_COLOUR_MASK = 0x00FFFFFFu;
// Must stay within 65535, because SetAlpha sends the clamped time as 16 bits.
constexpr int MAX_FADE_TIME_MS = 50000;
constexpr uint32_t NO_SPECTATE_KEY = 0xFFFFFFFFu;

int ClampInt(int value, int low, int high)
{
    return value < low ? low : (value > high ? high : value);
}

// A text of a redirect: at most what its length byte can say; null is empty.
void WriteShortText(BitWriter& out, const char* text)
{
    out.WriteString8(text ? std::string(text, strnlen(text, 255)) : std::string());
}

}  // namespace

// ---- Where the messages go

void CPlayer::SendToSelf(const BitWriter& message, int priority, int reliability)
{
    m_pool.Services().sink.SendToPlayer(m_nId, message, priority, reliability);
}

void CPlayer::SendToViewers(const BitWriter& message, int reliability)
{
    // Without a streamer there are no viewers and nothing is sent; SendToViewersThenSelf still
    // reaches the player itself.
    IMessageSink& sink = m_pool.Services().sink;
    if (IPlayerStreaming* streaming = m_pool.GetStreaming()) {
        streaming->ForEachViewer(EntityKind::Player, m_nId, [&](CPlayer& viewer) {
            sink.SendToPlayer(viewer.GetId(), message, HIGH_PRIO, reliability);
        });
    }
}

void CPlayer::SendToViewersThenSelf(const BitWriter& message, int reliability)
{
    SendToViewers(message, reliability);
    SendToSelf(message, HIGH_PRIO, reliability);
}

void CPlayer::UpdateStreaming()
{
    if (IPlayerStreaming* streaming = m_pool.GetStreaming())
        streaming->UpdatePlayer(*this);
}

void CPlayer::LeaveAnyVehicle()
{
    if (ISyncVehicles* vehicles = m_pool.GetSyncLinks().pVehicles)
        vehicles->LeaveVehicle(*this, true);
}

// ---- Values told to the player only

void CPlayer::SetHealth(int value, bool send, uint32_t now)
{
    if (IsPendingDelete())
        return;
    m_byHealth = static_cast<uint8_t>(value);
    // A silent change takes no new stamp, so it opens no grace time: the client's next report can
    // be judged against the new value at once.
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_HEALTH);
    // The stamp makes CheckReportedVital ignore reports until the client acknowledges this number
    // or 3000 ms have passed. Without it, after a change from 40 to 90, a late report of 40 would
    // be stored as a loss and undo the change; after one from 90 to 40, a late 90 would count as
    // an increase and could lead to a kick.
    out.WriteU32(StampSet(SET_KIND_HEALTH, now));
    out.WriteU8(m_byHealth);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::SetArmour(int value, bool send, uint32_t now)
{
    if (IsPendingDelete())
        return;
    m_byArmour = static_cast<uint8_t>(value);
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_ARMOUR);
    // Armour has its own stamp kind, so a pending armour change does not hold up the judging of
    // health reports. The numbers come from one shared counter, though, so acknowledging a later
    // change also covers the earlier ones.
    out.WriteU32(StampSet(SET_KIND_ARMOUR, now));
    out.WriteU8(m_byArmour);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::SetMoney(int32_t value, bool send)
{
    if (IsPendingDelete())
        return;
    m_nMoney = value;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_MONEY);
    out.WriteI32(m_nMoney);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetLevel(uint8_t value)
{
    if (IsPendingDelete())
        return;
    m_byLevel = value;
    // The level has no message of its own; it is left to SendOptions, which must run after the new
    // value is stored.
    SendOptions();
}

void CPlayer::SetCode(uint8_t value)
{
    if (IsPendingDelete())
        return;
    m_byCode = value;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_CODE);
    out.WriteU8(m_byCode);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetAdmin(bool admin)
{
    // Only the stored flag changes; no client is told.
    m_bAdmin = admin;
}

void CPlayer::SetVelocity(const Vector3& velocity, bool send)
{
    if (IsPendingDelete())
        return;
    m_vecVelocity = velocity;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_SPEED);
    out.WriteVector3(m_vecVelocity);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::AddVelocity(const Vector3& velocity, bool send)
{
    if (IsPendingDelete())
        return;
    m_vecVelocity = m_vecVelocity + velocity;
    if (!send)
        return;
    // The client adds the same amount to what it has.
    BitWriter out;
    out.WriteU8(MSG_PLAYER_SPEED_ADD);
    out.WriteVector3(velocity);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetHeading(float heading, bool send)
{
    if (IsPendingDelete())
        return;
    m_fHeading = heading;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_HEADING);
    out.WriteFloat(m_fHeading);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetCamera(const Vector3& position, const Vector3& lookAt)
{
    if (IsPendingDelete())
        return;
    // Set here and cleared by RestoreCamera. Both messages go out reliable and ordered, so a
    // camera set and then restored at once cannot reach the client the wrong way round.
    m_bCameraLocked = true;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_CAMERA);
    out.WriteVector3(SanitisePosition(position));
    out.WriteVector3(lookAt);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::RestoreCamera()
{
    if (IsPendingDelete())
        return;
    m_bCameraLocked = false;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_CAMERA_RESTORE);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE_ORDERED);
}

void CPlayer::SendToServer(const char* address, uint16_t port, const char* text1, const char* text2,
                           const char* text3)
{
    BitWriter out;
    out.WriteU8(MSG_PLAYER_REDIRECT);
    // All four texts are written even when null, as empty strings, so the fields that follow keep
    // their place in the message.
    WriteShortText(out, address);
    out.WriteU16(port);
    WriteShortText(out, text1);
    WriteShortText(out, text2);
    WriteShortText(out, text3);
    SendToSelf(out, LOW_PRIO, REL_RELIABLE_ORDERED);
}

// ---- Values everybody or the viewers see

void CPlayer::SetScore(int32_t value, bool send)
{
    if (IsPendingDelete())
        return;
    m_nScore = value;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_SCORE);
    // The score names the player by key, whereas colour, skin, team and alpha use the slot number.
    out.WriteU32(m_uKey);
    out.WriteI32(m_nScore);
    m_pool.Services().sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetColour(uint32_t value, bool send)
{
    if (IsPendingDelete())
        return;
    // Only the low 24 bits are kept, in the stored value as well as in the message: 0xFF112233
    // becomes 0x00112233.
    m_uColour = value & PLAYER_COLOUR_MASK;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_COLOUR);
    // Slots run from 0 to 99, so the number fits one byte.
    out.WriteU8(static_cast<uint8_t>(m_nId));
    out.WriteU32(m_uColour);
    m_pool.Services().sink.SendToAll(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::SetSkin(uint8_t value, bool send)
{
    if (IsPendingDelete())
        return;
    m_bySkin = value;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_SKIN);
    out.WriteU8(static_cast<uint8_t>(m_nId));
    out.WriteU8(m_bySkin);
    SendToViewersThenSelf(out, REL_RELIABLE);
}

void CPlayer::SetTeam(uint8_t value, bool send)
{
    if (IsPendingDelete())
        return;
    m_byTeam = value;
    if (!send)
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_TEAM);
    out.WriteU8(static_cast<uint8_t>(m_nId));
    out.WriteU8(m_byTeam);
    SendToViewersThenSelf(out, REL_RELIABLE);
}

void CPlayer::SetAlpha(int alpha, int fadeTime)
{
    if (IsPendingDelete())
        return;
    // Clamped before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and -5
    // becomes 0. The fade time is only sent, not stored.
    m_byAlpha = static_cast<uint8_t>(ClampInt(alpha, 0, 255));
    BitWriter out;
    out.WriteU8(MSG_PLAYER_ALPHA);
    out.WriteU8(static_cast<uint8_t>(m_nId));
    out.WriteU8(m_byAlpha);
    out.WriteU16(static_cast<uint16_t>(ClampInt(fadeTime, 0, MAX_FADE_TIME_MS)));
    SendToViewersThenSelf(out, REL_RELIABLE);
}

void CPlayer::SetAnimation(uint8_t group, uint8_t animation)
{
    if (IsPendingDelete())
        return;
    // Nothing is stored, so the animation reaches just the player and those who are its viewers at
    // this moment.
    BitWriter out;
    out.WriteU8(MSG_PLAYER_ANIMATION);
    out.WriteU32(m_uKey);
    out.WriteU8(group);
    out.WriteU8(animation);
    SendToViewersThenSelf(out, REL_RELIABLE_ORDERED);
}

// ---- Position

void CPlayer::SetPosition(const Vector3& position, bool send)
{
    if (IsPendingDelete())
        return;
    // With send false the call ends after this store: streaming is not updated, the player stays
    // in its vehicle and is not put on foot.
    SetEntityPosition(*this, SanitisePosition(position));
    if (!send)
        return;
    // Vehicle exit and being put on foot raise callbacks that may delete the
    // player: it stays alive (and inert) until this returns.
    CEntityHold hold(this);
    UpdateStreaming();
    // A nonzero m_byEntryState is enough, even while m_usVehicle is still 0.
    if (m_byEntryState != 0 || m_usVehicle != 0)
        LeaveAnyVehicle();
    // The hold only keeps the object in memory; a deletion during the vehicle exit still has to
    // end the work here.
    if (IsPendingDelete())
        return;
    BitWriter out;
    out.WriteU8(MSG_PLAYER_POSITION);
    // Sends the stored position, not the argument: it has been sanitised, and a callback above may
    // have moved the player again.
    out.WriteVector3(m_vecPosition);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
    PutOnFoot(0.0f);
}

void CPlayer::PutOnFoot(float lift)
{
    if (IsPendingDelete())
        return;
    // Leaving the vehicle and SetState can both reach plugins that delete the player, so each is
    // followed by a pending-delete check, and the hold keeps the fields valid for those checks.
    CEntityHold hold(this);
    LeaveAnyVehicle();
    if (IsPendingDelete())
        return;
    m_byAction = 0;
    // Slot 0 in hand; the client learns it from being put on foot, not from
    // a slot message.
    HoldWeaponSlot(0);
    m_vecVelocity = Vector3();
    // A lift of 0 leaves the position alone, as SetPosition needs after sending it; a lift of 1.5
    // at height 10 stores 11.5, subject to sanitising.
    if (lift != 0.0f) {
        Vector3 raised = m_vecPosition;
        raised.z += lift;
        SetEntityPosition(*this, SanitisePosition(raised));
    }
    m_byPendingRelay = 1;
    // Comes after the writes above, so that a callback raised by the state change finds action,
    // weapon, velocity and position already reset.
    SetState(PLAYER_STATE_ON_FOOT);
    if (IsPendingDelete())
        return;
    PluginManager().OnPlayerUpdate(this, m_nId, 0);
}

// ---- Worlds and spectating

void CPlayer::HideWorldBlips()
{
    if (IPlayerWorldTables* tables = m_pool.GetWorldTables())
        tables->HideWorldBlips(*this);
}

void CPlayer::ShowWorldBlips()
{
    if (IPlayerWorldTables* tables = m_pool.GetWorldTables())
        tables->ShowWorldBlips(*this);
}

void CPlayer::SetWorld(int world)
{
    if (IsPendingDelete())
        return;
    // A player's world is never 0 (that would show it in every world), not
    // even for a number whose low 16 bits are 0.
    uint16_t newWorld = static_cast<uint16_t>(world <= 0 ? 1 : world);
    // Catches what the cast cuts off: 65536 has 16 zero bits at the bottom and becomes 1, as do 0
    // and negative numbers, while 65538 becomes 2.
    if (newWorld == 0)
        newWorld = 1;
    if (newWorld == m_usWorld)
        return;
    // StopSpectators runs plugin callbacks through SetSpectateTarget, and one of them may delete
    // this player.
    CEntityHold hold(this);
    HideWorldBlips();
    // The store belongs exactly between the two blip calls, which get just the player and so
    // depend on the world it holds. It must also precede StopSpectators, which compares each
    // spectator's world with the new one.
    m_usWorld = newWorld;
    ShowWorldBlips();
    // Spectating needs both in one world: who watches this player from the
    // old one stops.
    StopSpectators(true);
    if (IsPendingDelete())
        return;
    UpdateStreaming();
    m_bFarListSent = true;
}

void CPlayer::SetSecondaryWorld(int world)
{
    if (IsPendingDelete())
        return;
    // Unlike in SetWorld, 0 is accepted here. Spectators are left alone, because SetSpectateTarget
    // compares only the main worlds.
    const uint16_t newWorld = static_cast<uint16_t>(world);
    if (newWorld == m_usSecondaryWorld)
        return;
    HideWorldBlips();
    m_usSecondaryWorld = newWorld;
    ShowWorldBlips();
    UpdateStreaming();
}

void CPlayer::SetSpectateTarget(int target)
{
    const CPlayer* targetPlayer = (target >= 0 && target < MAX_PLAYERS) ? m_pool.Get(target) : nullptr;
    // A target that cannot be watched counts as a request to stop: a number out of range, an empty
    // slot, the player itself or someone in another world. For the player in slot 5, both 5 and
    // 100 give NO_PLAYER.
    const uint8_t newTarget = (targetPlayer && targetPlayer != this && targetPlayer->m_usWorld == m_usWorld)
                                  ? static_cast<uint8_t>(target)
                                  : NO_PLAYER;
    // Without a change there is neither callback nor message, which also ends the recursion when a
    // plugin sets the same target again from its callback.
    if (newTarget == m_bySpectateTarget)
        return;
    m_bySpectateTarget = newTarget;
    CEntityHold hold(this);
    UpdateStreaming();
    // Looked up afresh, since targetPlayer was read before the streaming update. When watching
    // stops, the plugins get null and -1.
    CPlayer* watched = newTarget == NO_PLAYER ? nullptr : m_pool.Get(newTarget);
    PluginManager().OnPlayerSpectate(this, m_nId, watched, watched ? watched->GetId() : -1);
    // A plugin may have deleted or moved the target meanwhile: the message
    // names what is stored now.
    const CPlayer* now = m_bySpectateTarget == NO_PLAYER ? nullptr : m_pool.Get(m_bySpectateTarget);
    BitWriter out;
    out.WriteU8(MSG_PLAYER_SPECTATE);
    out.WriteU32(now ? now->GetKey() : NO_SPECTATE_KEY);
    SendToSelf(out, HIGH_PRIO, REL_RELIABLE);
}

void CPlayer::StopSpectators(bool onlyFromOtherWorlds)
{
    // Each slot is fetched anew on its turn, because the callback for one spectator may delete
    // another. The loop also goes on reading this player's own fields, so the caller must keep it
    // alive, as SetWorld does with its hold.
    for (int slot = 0; slot < MAX_PLAYERS; ++slot) {
        CPlayer* spectator = m_pool.Get(slot);
        // With the flag set, spectators already in this player's present world stay: after a move
        // from world 1 to 2, one in world 1 is stopped and one in world 2 goes on watching. With
        // it clear, every spectator of this player is stopped.
        if (spectator && spectator != this && spectator->m_bySpectateTarget == m_nId &&
            !(onlyFromOtherWorlds && spectator->m_usWorld == m_usWorld))
            spectator->SetSpectateTarget(NO_PLAYER);
    }
}
