/*
 * Plays the client's part in choosing a class, spawning and dying. The plain senders hand one
 * message to the client and return without waiting. SelectClassAndSpawn chains three of them,
 * waits for the server's answers in between, and takes its final verdict from the server's own
 * player object rather than from a message.
 */
#include "support/spawn_client.h"

#include "core/server.h"
#include "players/player_pool.h"
#include "shared/message_ids.h"
#include "support/server_fixture.h"
#include "support/test_client.h"

void SendClassCycle(TestClient& client, uint8_t direction)
{
    BitWriter out;
    out.WriteU8(direction);
    client.Send(MSG_CLASS_CYCLE, out);
}

void SendSpawnRequest(TestClient& client)
{
    client.Send(MSG_SPAWN_REQUEST);
}

void SendSpawned(TestClient& client)
{
    client.Send(MSG_SPAWN);
}

void SendDeath(TestClient& client, uint8_t reason, uint8_t killerSlot, uint8_t bodyPart)
{
    BitWriter out;
    out.WriteU8(reason);
    out.WriteU8(killerSlot);
    out.WriteU8(bodyPart);
    client.Send(MSG_DEATH, out);
}

bool SelectClassAndSpawn(ServerFixture& fixture, TestClient& client)
{
    SendClassCycle(client, 0);
    if (!fixture.WaitFor(client, MSG_REQUEST_HANDLED))
        return false;
    SendSpawnRequest(client);
    if (!fixture.WaitFor(client, MSG_SPAWN_ACCEPTED) || !fixture.WaitFor(client, MSG_REQUEST_HANDLED))
        return false;
    SendSpawned(client);
    // The spawn report is followed by polling, not by a reply. The pool and the player are looked
    // up afresh on each check, and a null in either place counts as not spawned yet.
    return fixture.TickUntil([&] {
        CPlayerPool* pool = fixture.Server().GetPlayerPool();
        const CPlayer* player = pool ? pool->Get(client.Index()) : nullptr;
        return player && player->m_bSpawned && !player->m_bSpawnPending;
    });
}
