// Plugin functions: explosions and sounds (slots 50 and 51), the world key
// list (52 to 54) and whether a player is streamed in for another (87).
// See function_table.h for how a slot is added.
//
// Before the server object (and its streamer) exists every slot reports
// RequestFailed and changes nothing.
#include <cstdint>

#include "session/server_access.h"
#include "players/player_pool.h"
#include "plugins/entity_funcs.h"
#include "plugins/function_table.h"
#include "streaming/streamer.h"
#include "streaming/world_effects.h"

namespace {

// Lets plugins set off explosions and sounds, edit the world key list and ask whether one player
// is streamed in for another. Arguments are checked and cut to the widths the streaming code
// takes, then most calls run a small action through WithStreamer, which supplies the streamer or
// reports RequestFailed. The streamed-in query fetches the streamer itself because it returns a
// value instead of a code. FillStreamingSlots puts the functions in the plugin table.
constexpr uint32_t LAST_EXPLOSION_TYPE = 11;
// Sound numbers are accepted in two separate ranges, 0 to 9941 and 50000 to 99999; PlaySound
// refuses the gap between them.
constexpr uint32_t LAST_GAME_SOUND = 9941;
constexpr uint32_t FIRST_EXTRA_SOUND = 50000;
constexpr uint32_t LAST_EXTRA_SOUND = 99999;

CStreamer* Streamer()
{
    // Null covers two cases, no server and a server whose streamer is not there yet, so callers
    // need a single test.
    return g_pServer ? g_pServer->GetStreamer() : nullptr;
}

CPlayer* FindPlayer(int32_t playerId)
{
    return FindIn(g_pServer ? g_pServer->GetPlayerPool() : nullptr, playerId);
}

// Runs the action on the streamer and reports Ok, or RequestFailed when
// there is no server yet.
template <class TAct>
int32_t WithStreamer(TAct&& act)
{
    // The action runs before this returns and is not kept, so the lambdas below may capture their
    // caller's locals by reference.
    CStreamer* streamer = Streamer();
    if (!streamer)
        return FuncResult(RequestFailed);
    act(*streamer);
    return FuncResult(Ok);
}

// Wraps instead of clamping: 65537 becomes 1 and -1 becomes 65535. This differs from ClampToWord
// in the settings functions.
uint16_t Low16(int32_t value)
{
    return static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFFu);
}

int32_t TAZU_CALL CreateExplosion(int32_t world, int32_t type, float x, float y, float z, int32_t responsiblePlayerId,
                                  uint8_t flag)
{
    // Read unsigned, so -1 fails as well as 12. This check and the player lookup come before the
    // streamer check, and their codes take precedence.
    if (static_cast<uint32_t>(type) > LAST_EXPLOSION_TYPE)
        return FuncResult(OutOfRange);
    Explosion explosion;
    // -1 means that nobody is responsible; the creator key then stays as Explosion sets it up. Any
    // other id must belong to a player.
    if (responsiblePlayerId != -1) {
        const CPlayer* responsible = FindPlayer(responsiblePlayerId);
        if (!responsible)
            return FuncResult(NotFound);
        // The explosion carries the player's key, not the id the plugin passed in.
        explosion.uCreatorKey = responsible->GetKey();
    }
    explosion.byType = static_cast<uint8_t>(type);
    explosion.vecPosition = Vector3(x, y, z);
    explosion.byFlag = flag;
    // The leading :: picks the global function that takes a streamer, not the slot function of the
    // same name.
    return WithStreamer([&](CStreamer& streamer) { ::CreateExplosion(streamer, Low16(world), explosion); });
}

int32_t TAZU_CALL PlaySound(int32_t world, int32_t soundId, float x, float y, float z)
{
    const uint32_t sound = static_cast<uint32_t>(soundId);
    // 9941 and 50000 pass, 9942 and 49999 do not. A negative number becomes a huge unsigned one
    // and fails the last test.
    if (sound > LAST_GAME_SOUND && (sound < FIRST_EXTRA_SOUND || sound > LAST_EXTRA_SOUND))
        return FuncResult(OutOfRange);
    return WithStreamer(
        [&](CStreamer& streamer) { ::PlaySound(streamer, Low16(world), static_cast<uint16_t>(sound), Vector3(x, y, z)); });
}

int32_t TAZU_CALL AddWorldKey(int32_t a, int32_t b, int32_t c, int32_t d)
{
    // Each of the four numbers is cut to 16 bits on its own. Ok says only that there was a
    // streamer to receive the key.
    return WithStreamer([&](CStreamer& streamer) { streamer.AddWorldKey(Low16(a), Low16(b), Low16(c), Low16(d)); });
}

int32_t TAZU_CALL RemoveWorldKey(int32_t a, int32_t b, int32_t c, int32_t d)
{
    // Cuts the numbers just as AddWorldKey does, so the arguments that added a key also name it
    // here.
    return WithStreamer([&](CStreamer& streamer) { streamer.RemoveWorldKey(Low16(a), Low16(b), Low16(c), Low16(d)); });
}

int32_t TAZU_CALL ClearWorldKeys(void)
{
    return WithStreamer([](CStreamer& streamer) { streamer.ClearWorldKeys(); });
}

uint8_t TAZU_CALL IsPlayerStreamedForPlayer(int32_t playerId, int32_t viewerId)
{
    CStreamer* streamer = Streamer();
    // One code covers a missing player, a missing viewer and a missing streamer, so this slot
    // answers NotFound where the others answer RequestFailed.
    if (!FindPlayer(playerId) || !FindPlayer(viewerId) || !streamer)
        return FuncValue<uint8_t>(0, NotFound);
    // The viewer goes first and the player being looked at last, the reverse of the slot's own
    // order. Swapping them would ask the opposite question.
    return FuncValue<uint8_t>(streamer->IsStreamedIn(viewerId, EntityKind::Player, playerId) ? 1 : 0, Ok);
}

}  // namespace

void FillStreamingSlots(PluginFuncs& funcs)
{
    // The global CreateExplosion and PlaySound are visible here too; the type of the slot selects
    // the overload with the plugin signature.
    funcs.CreateExplosion = CreateExplosion;
    funcs.PlaySound = PlaySound;
    funcs.AddWorldKey = AddWorldKey;
    funcs.RemoveWorldKey = RemoveWorldKey;
    funcs.ClearWorldKeys = ClearWorldKeys;
    funcs.IsPlayerStreamedForPlayer = IsPlayerStreamedForPlayer;
}
