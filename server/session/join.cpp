#include "session/join.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "net/message_sink.h"
#include "session/server_access.h"
#include "net/network.h"
#include "platform/output.h"
#include "players/player_pool.h"
#include "plugins/plugin_manager.h"
#include "session/connections.h"
#include "shared/address.h"
#include "shared/join.h"
#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

// A text field as the player's buffers hold it: everything before the first
// NUL, at most capacity - 1 characters.
void CopyField(char* out, size_t capacity, const std::string& text)
{
    size_t length = strnlen(text.c_str(), text.size());
    if (length > capacity - 1)
        length = capacity - 1;
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

// 176 with the code, the operator's line, then the connection goes.
void RefuseJoin(IServer& server, int slot, uint8_t code, const char* format, ...) __attribute__((format(printf, 4, 5)));
void RefuseJoin(IServer& server, int slot, uint8_t code, const char* format, ...)
{
    BitWriter out;
    out.WriteU8(MSG_JOIN_REFUSED);
    out.WriteU8(code);
    server.GetSink().SendToPlayer(slot, out, HIGH_PRIO, REL_RELIABLE);
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
    server.Kick(slot, false);
}

// A length byte, capped, followed by that many bytes (empty when the
// message is too short for them).
std::string ReadCappedText(BitReader& in, uint8_t cap)
{
    uint8_t length = in.ReadU8();
    if (length > cap)
        length = cap;
    return in.ReadText(length);
}

}  // namespace

void HandleJoinRequest(HandlerContext& context)
{
    IServer& server = context.server;
    const int slot = context.slot;
    BitReader& in = context.in;
    const uint32_t magic = in.ReadU32();
    const uint32_t version = in.ReadU32();

    if (slot >= MAX_PLAYERS) {
        RefuseJoin(server, slot, JOIN_REFUSED_SLOT, "Kicking connecting player at ID %d, ID is out of range.", slot);
        return;
    }
    if (version / 10 > SERVER_VERSION / 10) {
        RefuseJoin(server, slot, JOIN_REFUSED_NEW_VERSION,
                   "Kicking connecting player at ID %d, version is %d (current %d), using newer version.", slot,
                   static_cast<int>(version), static_cast<int>(SERVER_VERSION));
        return;
    }
    if (version / 10 < SERVER_VERSION / 10) {
        RefuseJoin(server, slot, JOIN_REFUSED_OLD_VERSION,
                   "Kicking connecting player at ID %d, version is %d (current %d), using older version.", slot,
                   static_cast<int>(version), static_cast<int>(SERVER_VERSION));
        return;
    }
    if (magic != JOIN_MAGIC_CODE) {
        RefuseJoin(server, slot, JOIN_REFUSED_MAGIC, "Kicking connecting player at ID %d, wrong magic code.", slot);
        return;
    }

    const uint8_t nameLength = in.ReadU8();
    if (nameLength > JOIN_NAME_MAX) {
        RefuseJoin(server, slot, JOIN_REFUSED_BAD_NAME, "Kicking connecting player at ID %d, nickname too long.", slot);
        return;
    }
    // One byte more than a name may hold, so that a plugin that fills the
    // whole 24-byte buffer still leaves it terminated.
    char name[JOIN_NAME_MAX + 1];
    CopyField(name, sizeof name, in.ReadText(nameLength));
    CPlayerPool* pool = server.GetPlayerPool();
    if (!pool || !CPlayerPool::ValidateName(name)) {
        RefuseJoin(server, slot, JOIN_REFUSED_BAD_NAME, "Kicking connecting player at ID %d, invalid nickname.", slot);
        return;
    }
    if (!pool->IsNameFree(name)) {
        RefuseJoin(server, slot, JOIN_REFUSED_NAME_TAKEN, "Kicking connecting player at ID %d, name already in use.", slot);
        return;
    }

    char password[JOIN_PASSWORD_MAX + 1];
    CopyField(password, sizeof password, ReadCappedText(in, JOIN_PASSWORD_MAX));
    char uid[JOIN_UID_MAX + 1] = "";
    char uid2[JOIN_UID_MAX + 1] = "";
    if (in.ReadBit()) {
        CopyField(uid, sizeof uid, ReadCappedText(in, JOIN_UID_MAX));
        if (in.ReadBit())
            CopyField(uid2, sizeof uid2, ReadCappedText(in, JOIN_UID_MAX));
    }
    if (uid[0] == '\0') {
        RefuseJoin(server, slot, JOIN_REFUSED_NO_UID, "Kicking connecting player at ID %d, no unique id (v1).", slot);
        return;
    }
    if (uid2[0] == '\0') {
        RefuseJoin(server, slot, JOIN_REFUSED_NO_UID, "Kicking connecting player at ID %d, no unique id (v2).", slot);
        return;
    }

    char address[24];
    FormatIPv4(server.GetNetwork() ? server.GetNetwork()->GetPlayerAddress(slot) : 0, address, sizeof address);

    const bool admitted = PluginManager().OnConnectionRequest(name, JOIN_NAME_MAX, password, address);
    name[JOIN_NAME_MAX] = '\0';
    if (!admitted) {
        RefuseJoin(server, slot, JOIN_REFUSED_BY_PLUGIN, "Kicking connecting player at ID %d, user '%s' login failed.", slot,
                   name);
        return;
    }
    // A plugin may have dropped the connection while it was asked; a player
    // made for it now would never hear of its leaving.
    if (server.GetConnectionState(slot) != CONNECTION_CONNECTED)
        return;

    if (!pool->Add(slot, name, uid, uid2, context.now)) {
        // A plugin that kicked the new player inside OnPlayerConnect has
        // already closed the connection; that is no failure to report.
        if (server.GetConnectionState(slot) != CONNECTION_CONNECTED)
            return;
        RefuseJoin(server, slot, JOIN_REFUSED_SLOT, "Kicking connecting player at ID %d, unknown error.", slot);
        return;
    }
    server.SetConnectionState(slot, CONNECTION_JOINED);
}
