#include "session/admin.h"

#include <cstring>
#include <string>

#include "platform/server_config.h"
#include "net/connection_guard.h"
#include "net/network.h"
#include "session/server_access.h"
#include "session/admin_lockout.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "players/text_messages.h"
#include "session/text_reader.h"

namespace {

// Equal texts, byte for byte and of the same length, in a time that does not
// tell how much of a wrong guess was right.
bool SamePassword(const char* expected, const char* offered)
{
    const size_t expectedLength = std::strlen(expected);
    const size_t offeredLength = std::strlen(offered);
    size_t difference = expectedLength ^ offeredLength;
    for (size_t i = 0; i < expectedLength; ++i) {
        const unsigned char theirs = i < offeredLength ? static_cast<unsigned char>(offered[i]) : 0;
        difference |= static_cast<unsigned char>(expected[i]) ^ theirs;
    }
    return difference == 0;
}

// The admin messages name their target in one byte. A message too short to
// hold it names nobody: it must not fall back on slot 0, which would throw
// out (or ban) whoever happens to hold that slot.
bool ReadTarget(BitReader& in, int& target)
{
    if (in.BytesLeft() < 1)
        return false;
    target = in.ReadU8();
    return true;
}

// The login's failure answer. A connection that has failed too often since
// its last success is kicked (`addressLocked`: its address has just reached
// its own limit, which kicks too).
void FailLogin(HandlerContext& context, const char* address, bool addressLocked)
{
    CPlayer* player = context.player;
    const int failures = ++player->m_byFailedAdminLogins;
    SendColouredText(context.server.GetSink(), context.slot, ADMIN_LOGIN_FAILED_COLOUR,
                     "*> Failed to log in as an admin. <*");
    if (failures >= ADMIN_LOGIN_ATTEMPTS) {
        Output("Kicking player '%s' (ID %d) from %s after %d failed admin logins.", player->m_szName, context.slot,
               address, ADMIN_LOGIN_ATTEMPTS);
        context.server.Kick(context.slot, false);
    } else if (addressLocked) {
        Output("Kicking player '%s' (ID %d) from %s after too many failed admin logins from its address.",
               player->m_szName, context.slot, address);
        context.server.Kick(context.slot, false);
    }
}

}  // namespace

void HandleAdminLogin(HandlerContext& context)
{
    const uint32_t passwordLength = context.in.ReadU32();
    const std::string offered = ReadLimitedText(context.in, passwordLength, ADMIN_PASSWORD_MAX);
    // Without a configured admin password nobody can log in, not even with
    // an empty one.
    const char* adminPassword = context.server.GetConfig().szAdminPassword;
    CPlayer* player = context.player;
    // Every attempt is on record, with who and from where; the password
    // offered never is.
    char address[20];
    player->GetIP(address, sizeof address);
    CNetwork* network = context.server.GetNetwork();
    const uint32_t from = network ? network->GetPlayerAddress(context.slot) : 0;
    CAdminLockout* lockout = context.server.GetAdminLockout();

    // A locked-out address gets the failure answer, whatever it offers: the
    // password is not compared. Its attempts are on record in one line a
    // minute at most.
    if (lockout) {
        const AdminLoginRefusal refusal = lockout->CheckAttempt(from, context.now);
        if (refusal.bRefused) {
            if (refusal.bLogDue)
                Output("Refused an admin login of player '%s' (ID %d) from %s: the address is locked out for %u more "
                       "seconds (%u attempts refused so far).",
                       player->m_szName, context.slot, address, refusal.uSecondsLeft, refusal.uRefusedSoFar);
            FailLogin(context, address, false);
            return;
        }
    }

    if (adminPassword[0] != '\0' && SamePassword(adminPassword, offered.c_str())) {
        player->m_bAdmin = true;
        player->m_byFailedAdminLogins = 0;
        if (lockout)
            lockout->OnSuccess(from);
        Output("Player '%s' (ID %d) from %s logged in as an admin.", player->m_szName, context.slot, address);
        SendColouredText(context.server.GetSink(), context.slot, ADMIN_LOGIN_OK_COLOUR, "*> Logged in as an admin. <*");
        return;
    }
    // A failure leaves an earlier login valid, but a password cannot be
    // guessed over the network without limit: neither on one connection nor
    // from one address over many.
    Output("Player '%s' (ID %d) from %s failed to log in as an admin (%d of %d).", player->m_szName, context.slot,
           address, player->m_byFailedAdminLogins + 1, ADMIN_LOGIN_ATTEMPTS);
    const AdminLoginFailure failure = lockout ? lockout->OnFailure(from, context.now) : AdminLoginFailure{};
    if (failure.bLockedOut) {
        const AdminLockoutSettings& settings = lockout->Settings();
        const uint32_t seconds = settings.uLockoutMs / 1000u;
        const bool refuseConnections = settings.bRefuseConnections && context.server.GetConnectionGuard();
        Output("Admin logins from %s are refused for %u seconds after %d failed logins%s.", address, seconds,
               failure.nFailures, refuseConnections ? "; so are its new connections" : "");
        if (refuseConnections)
            context.server.GetConnectionGuard()->RefuseConnections(from, failure.uLockedUntil);
    }
    FailLogin(context, address, failure.bLockedOut);
}

void HandleAdminKick(HandlerContext& context)
{
    int target = 0;
    const CPlayer* admin = context.player;
    if (!admin->m_bAdmin || !ReadTarget(context.in, target))
        return;
    if (const CPlayer* victim = context.server.GetPlayerPool()->GetLive(target))
        Output("Admin '%s' (%d) kicked player '%s' (%d).", admin->m_szName, context.slot, victim->m_szName, target);
    // Also for an empty slot: a connection there that has not joined goes.
    context.server.Kick(target, false);
}

void HandleAdminBan(HandlerContext& context)
{
    int target = 0;
    if (!context.player->m_bAdmin || !ReadTarget(context.in, target))
        return;
    // The banned player's leaving line is the record; no line of its own.
    context.server.Ban(target);
}
