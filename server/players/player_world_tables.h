#pragma once
// IPlayerWorldTables: the server-wide tables of the world room (coordinate
// blips, key binds, radio streams) as players need them. The world room
// implements it; the server hands it to the player pool
// (CPlayerPool::SetWorldTables). Without one nothing is sent.
class CPlayer;

class IPlayerWorldTables {
public:
    virtual ~IPlayerWorldTables() = default;
    // Join: the blips of the player's worlds, the key binds, the radio
    // streams (each only what exists).
    virtual void SendJoinTables(CPlayer& joining) = 0;
    // A world change hides the blips of the player's old worlds before it
    // is stored (226 for each) and shows those of the new ones after (225).
    virtual void HideWorldBlips(CPlayer& /*player*/) {}
    virtual void ShowWorldBlips(CPlayer& /*player*/) {}
    // The player has left (its disconnect callback is done): whatever of the
    // world belonged to it goes.
    virtual void OnPlayerLeft(int /*slot*/) {}
};
