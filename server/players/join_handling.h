#pragma once
// IJoinHandling: the model handling rules a joining player is sent right
// after the weapon data. The vehicle room implements it; the server hands it
// to the player pool (CPlayerPool::SetJoinHandling). Without one, nothing is
// sent.
class IJoinHandling {
public:
    virtual ~IJoinHandling() = default;
    virtual void SendHandlingRules(int playerId) = 0;
};
