#pragma once
// The two seams through which a session journal sees the server and through
// which a replay stands in for the network.
//
// IJournalRecorder is told, on the main thread, everything that comes into
// the game from outside (messages handed to the handlers, the address of a
// new connection, pings and ban answers read from the network library, the
// operator's console lines) and everything the server sends through its
// message sink. Clock readings reach it through the journal's own clock.
//
// INetworkReplay replaces the network library during a replay: the endpoint
// asks it for the pass's messages instead of receiving packets, and for the
// addresses, pings and ban answers the recorded session saw.
#include <cstdint>

#include "shared/wire.h"

class CNetwork;

enum class JournalValue : uint8_t { Ping = 1, Banned = 2 };

// How a message was addressed, for the digest of what the server sent.
enum class SendTarget : uint8_t { Player = 0, AllExcept = 1, All = 2 };

class IJournalRecorder {
public:
    virtual ~IJournalRecorder() = default;
    // A message dispatched to the handlers: the handler identifier (145 and
    // 146 for connection events), the identifier as received, its payload.
    virtual void OnMessage(int playerId, int id, int receivedId, const uint8_t* payload, int length) = 0;
    // Where a new connection comes from (before its 146 is dispatched).
    virtual void OnConnectionAddress(int playerId, uint32_t address, uint16_t port) = 0;
    virtual void OnValue(JournalValue kind, int64_t value) = 0;
    virtual void OnSent(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability) = 0;
    // A line the operator typed at the server's console.
    virtual void OnConsoleLine(const char* text) = 0;
};

class INetworkReplay {
public:
    virtual ~INetworkReplay() = default;
    // Dispatches the current pass's recorded messages through the endpoint.
    virtual void DeliverPass(CNetwork& network) = 0;
    virtual uint32_t PlayerAddress(int playerId) = 0;
    virtual int PlayerPing(int playerId) = 0;
    virtual bool IsBanned(const char* address) = 0;
};
