#include "session/admin.h"

#include <cstring>
#include <string>

#include "platform/server_config.h"
#include "session/server_access.h"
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
    if (adminPassword[0] != '\0' && SamePassword(adminPassword, offered.c_str())) {
        player->m_bAdmin = true;
        player->m_byFailedAdminLogins = 0;
        Output("Player '%s' (ID %d) from %s logged in as an admin.", player->m_szName, context.slot, address);
        SendColouredText(context.server.GetSink(), context.slot, ADMIN_LOGIN_OK_COLOUR, "*> Logged in as an admin. <*");
        return;
    }
    // A failure leaves an earlier login valid, but a password cannot be
    // guessed over the network without limit.
    const int failures = ++player->m_byFailedAdminLogins;
    Output("Player '%s' (ID %d) from %s failed to log in as an admin (%d of %d).", player->m_szName, context.slot,
           address, failures, ADMIN_LOGIN_ATTEMPTS);
    SendColouredText(context.server.GetSink(), context.slot, ADMIN_LOGIN_FAILED_COLOUR,
                     "*> Failed to log in as an admin. <*");
    if (failures >= ADMIN_LOGIN_ATTEMPTS) {
        Output("Kicking player '%s' (ID %d) from %s after %d failed admin logins.", player->m_szName, context.slot,
               address, ADMIN_LOGIN_ATTEMPTS);
        context.server.Kick(context.slot, false);
    }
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
