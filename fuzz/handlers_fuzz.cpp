// Client message handlers, fed through the endpoint's dispatch as the
// network would feed them, one family of identifiers per target (the list
// comes from fuzz/CMakeLists.txt).
//
// An input is a sequence of messages, each:
//   selector  1 byte: which identifier of the family (modulo its size)
//   flags     1 byte: bits 0-1 the sender (0 the joined player, 1 the
//             connection that has not joined, 2 a slot nobody holds, 3 no
//             connection index at all, -1); bit 2 makes the joined player an
//             administrator first; bit 3 marks a 145 as a lost connection
//             rather than a notice, and for any other identifier spawns the
//             joined player first; bits 4-7 move the clock on by that many
//             quarter seconds before the tick that follows the message
//   length    2 bytes, big-endian (cut to what the input still holds)
//   payload   that many bytes
// The server is reset before every input (fuzz_server.h), so an input
// replays the same way on its own.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/server.h"
#include "fuzz_server.h"
#include "MessageIdentifiers.h"
#include "session/handler_table.h"
#include "net/network.h"
#include "platform/clock.h"
#include "players/player_pool.h"

namespace {

#if defined(TAZU_FUZZ_ANY_ID)
// Every identifier a packet can carry up to the last one the endpoint
// handles, those below the handled range included (they must be ignored).
constexpr int ID_COUNT = CNetwork::LAST_HANDLED_ID + 1;
int IdAt(int index)
{
    return index;
}
#else
constexpr int FAMILY_IDS[] = {TAZU_FUZZ_IDS};
constexpr int ID_COUNT = sizeof FAMILY_IDS / sizeof FAMILY_IDS[0];
int IdAt(int index)
{
    return FAMILY_IDS[index];
}
#endif

int SelectId(fuzz::CInput& in)
{
#if defined(TAZU_FUZZ_ANY_ID)
    // Two bytes: the whole range is larger than one.
    return IdAt(in.U16() % ID_COUNT);
#else
    return IdAt(in.U8() % ID_COUNT);
#endif
}

int SenderOf(uint8_t flags)
{
    switch (flags & 3) {
    case 0: return fuzz::JOINED_SLOT;
    case 1: return fuzz::CONNECTED_SLOT;
    case 2: return fuzz::EMPTY_SLOT;
    default: return -1;
    }
}

// The identifier as it arrived, before the endpoint mapped it.
int ReceivedIdOf(int id, uint8_t flags)
{
    if (id == CNetwork::FIRST_HANDLED_ID)  // 145
        return (flags & 8) ? ID_CONNECTION_LOST : ID_DISCONNECTION_NOTIFICATION;
    if (id == CNetwork::FIRST_HANDLED_ID + 1)  // 146
        return ID_NEW_INCOMING_CONNECTION;
    return id;
}

int CountHandled()
{
    int handled = 0;
    for (int i = 0; i < ID_COUNT; ++i)
        for (size_t e = 0; e < g_nMessageHandlerCount; ++e)
            if (g_aMessageHandlers[e].nId == IdAt(i) && g_aMessageHandlers[e].pfnHandler)
                ++handled;
    return handled;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The runner asks how many of the family's identifiers have a handler;
    // a family without any has nothing to fuzz yet.
    if (std::getenv("TAZU_FUZZ_PROBE")) {
        std::printf("%d\n", CountHandled());
        std::exit(0);
    }
    fuzz::SilenceOutput();
    fuzz::Server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ResetServer();
    CServer& server = fuzz::Server();
    CNetwork* network = server.GetNetwork();
    fuzz::CInput in(data, size);

    // Bounded by the input: every message takes at least its header.
    for (int n = 0; !in.Empty() && n < 64; ++n) {
        const int id = SelectId(in);
        const uint8_t flags = in.U8();
        size_t length = 0;
        const uint8_t* bytes = in.Take(in.U16(), length);
        const fuzz::CExactBuffer payload(bytes, length);

        if (CPlayer* player = server.GetPlayerPool()->Get(fuzz::JOINED_SLOT)) {
            if (flags & 4)
                player->m_bAdmin = true;
            if ((flags & 8) && id != CNetwork::FIRST_HANDLED_ID)
                fuzz::SpawnJoinedPlayer(*player);
        }
        network->DispatchMessage(id, SenderOf(flags), ReceivedIdOf(id, flags), payload.Data(),
                                 static_cast<int>(payload.Length()));

        fuzz::Clock().Advance(uint32_t(flags >> 4) * 250);
        server.Tick();
        // Whatever a client reports, the stored position is inside the world.
        if (const CPlayer* player = server.GetPlayerPool()->Get(fuzz::JOINED_SLOT))
            FUZZ_CHECK(SanitisePosition(player->m_vecPosition) == player->m_vecPosition);
    }
    return 0;
}
