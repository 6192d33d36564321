#pragma once
// Many RakNet clients driven from one thread, for the hostile-client tests:
// they connect at once (each from an address and port of its own on
// loopback), send whatever they are told, and are all pumped in one loop by
// the caller, who ticks the server in between. TestClient connects one at a
// time and waits; these never wait by themselves.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/server_fixture.h"
#include "support/test_client.h"

namespace RakNet {
class RakPeerInterface;
}

class CFleetClient {
public:
    enum class State { Idle, Connecting, Connected, Refused, Failed, Closed };

    // `bindAddress` is a loopback address (127.x.y.z) for the client's socket.
    explicit CFleetClient(const std::string& bindAddress = "127.0.0.1");
    ~CFleetClient();  // stops the peer without a notice
    CFleetClient(const CFleetClient&) = delete;
    CFleetClient& operator=(const CFleetClient&) = delete;

    // Starts a connection attempt to 127.0.0.1:port with the server's empty
    // password; false if RakNet would not even start it.
    bool Connect(uint16_t port);
    // A game message (identifier with the one/two-byte rule, then the
    // payload), reliable and ordered on channel 0.
    void Send(int id, const std::vector<uint8_t>& payload);
    // A disconnection notice, ordered after everything sent before it.
    void Close();
    // Forgets the connection on this side at once, without a notice (the
    // server may have closed it silently already), so that the client can
    // connect again once Reusable() says so.
    void Drop();
    bool Reusable() const;
    // Takes what RakNet delivered: connection verdicts change the state,
    // game messages go to the inbox.
    void Pump();

    // Removes and returns the first message with this identifier, if any.
    bool Take(int id, ReceivedMessage* out = nullptr);

    State GetState() const { return m_state; }
    // RakNet's refusal (ID_NO_FREE_INCOMING_CONNECTIONS and the like) when
    // Refused or Failed.
    int RefusalId() const { return m_nRefusalId; }
    uint64_t Guid() const;
    bool Started() const { return m_pPeer != nullptr; }
    // This side's view of the client, for failure messages: its state and
    // RakNet's state of the connection to the server ("connected, RakNet
    // disconnecting").
    std::string Describe() const;
    // Stops the peer's threads without a notice (thread-safe per client).
    void Stop();

private:
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    uint16_t m_usServerPort = 0;
    State m_state = State::Idle;
    int m_nRefusalId = 0;
    std::deque<ReceivedMessage> m_inbox;
};

const char* ToString(CFleetClient::State state);

// Stops every client's peer, many at a time: RakNet takes tens of
// milliseconds to stop one, which adds up over a crowd. (The peers are
// destroyed afterwards one by one, as RakNet's construction and destruction
// share counters that are not thread-safe.)
void StopFleet(std::vector<std::unique_ptr<CFleetClient>>& fleet);

// Pumps every client of the fleet and ticks the server (with a 1 ms pause
// between passes) until `done` holds; false if it still does not once
// `timeout` of real time has passed, however many passes that took.
bool DriveFleet(ServerFixture& fixture, std::vector<std::unique_ptr<CFleetClient>>& fleet,
                const std::function<bool()>& done, std::chrono::milliseconds timeout = ServerFixture::WAIT_TIMEOUT);

// "127.0.1.1", "127.0.1.2", ... : a distinct loopback address per client, so
// that per-address limits do not stand in for what is being tested.
std::string LoopbackAddress(int n);
