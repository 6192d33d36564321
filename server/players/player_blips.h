#pragma once
// IPlayerBlips: the coordinate blips a player is shown, which belong to a
// higher room. A world change hides the blips of the player's old worlds
// before it is stored and shows those of the new ones after. Wired into the
// player pool by the server (CPlayerPool::SetBlips); without it, nothing.
class CPlayer;

class IPlayerBlips {
public:
    virtual ~IPlayerBlips() = default;
    virtual void HideWorldBlips(CPlayer& player) = 0;  // 226 for each blip visible to the player
    virtual void ShowWorldBlips(CPlayer& player) = 0;  // 225 for each
};
