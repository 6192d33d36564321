#pragma once
// A game client for tests: a RakNet peer that connects to a server on
// loopback, sends game messages (identifier with the one/two-byte rule,
// optionally behind a timestamp) and collects what the server sends.
//
// Every wait is bounded by a timeout in real milliseconds and pumps the
// peer while it waits; nothing here asserts on how long anything took.
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "client/client_protocol.h"
#include "shared/wire.h"

namespace RakNet {
class RakPeerInterface;
}

enum class ConnectResult {
    Connected,
    InvalidPassword,   // ID_INVALID_PASSWORD
    AttemptFailed,     // ID_CONNECTION_ATTEMPT_FAILED (nobody answered)
    NoFreeConnections, // ID_NO_FREE_INCOMING_CONNECTIONS
    Banned,            // ID_CONNECTION_BANNED
    Refused,           // any other refusal RakNet reports
    TimedOut,          // nothing came back within the timeout
    StartFailed,       // the client's own peer could not start or connect
};
const char* ToString(ConnectResult result);


class TestClient {
public:
    // Generous, as a wait ends as soon as its condition holds: on a machine
    // whose cores are all busy, RakNet's threads may wait long for a core.
    static constexpr int DEFAULT_TIMEOUT_MS = 30000;
    // RakNet's values, so tests need no RakNet header.
    enum Reliability : int { UNRELIABLE = 0, UNRELIABLE_SEQUENCED = 1, RELIABLE = 2, RELIABLE_ORDERED = 3 };

    TestClient();
    ~TestClient();  // disconnects cleanly if still connected
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    // The loopback address the client's socket binds to (127.0.0.1 unless
    // set), so that a test can have clients from several addresses. Takes
    // effect when the peer starts, at the first connect.
    void SetLocalAddress(const std::string& address) { m_szLocalAddress = address; }

    // Connects to 127.0.0.1:port, presenting the password with its
    // terminating NUL as the server expects.
    ConnectResult Connect(uint16_t port, const std::string& password = "", int timeoutMs = DEFAULT_TIMEOUT_MS);
    // The same with exactly these password bytes.
    ConnectResult ConnectWithPasswordBytes(uint16_t port, const void* password, int length,
                                           int timeoutMs = DEFAULT_TIMEOUT_MS);

    // A game message: identifier, then the payload's bits.
    void Send(int id, const BitWriter& payload = BitWriter(), int reliability = RELIABLE_ORDERED,
              bool withTimestamp = false, uint32_t timestamp = 0);
    // Exactly these bytes as one RakNet message.
    void SendRaw(const std::vector<uint8_t>& bytes, int reliability = RELIABLE_ORDERED);

    // Takes everything RakNet has delivered into the inbox.
    void Pump();
    // The first message with this identifier (removed from the inbox), or
    // nothing once the timeout has passed. `between` runs on every pass
    // (a server tick, typically) so one thread can drive both sides.
    std::optional<ReceivedMessage> WaitFor(int id, int timeoutMs = DEFAULT_TIMEOUT_MS,
                                           const std::function<void()>& between = nullptr);
    // Removes and returns the first message with this identifier already
    // received, without waiting.
    std::optional<ReceivedMessage> Take(int id);
    // Pumps and returns (and removes) everything received so far.
    std::vector<ReceivedMessage> Drain();
    int Count(int id);  // pumps, then counts in the inbox without removing

    // Sends a disconnection notice and waits (bounded) until RakNet has
    // closed the connection.
    void Disconnect(int timeoutMs = 2000);
    // Drops the connection without telling the server and stops the peer,
    // so that the server only finds out by its time-out.
    void Vanish();
    // True once the server has closed the connection (notice or loss),
    // waiting at most the timeout.
    bool WaitForDisconnect(int timeoutMs = DEFAULT_TIMEOUT_MS, const std::function<void()>& between = nullptr);

    bool IsConnected() const { return m_bConnected; }
    bool WasDisconnected() const { return m_bDisconnected; }
    // How the server ended the connection: ID_DISCONNECTION_NOTIFICATION or
    // ID_CONNECTION_LOST; 0 while connected.
    int DisconnectReason() const { return m_nDisconnectId; }
    uint16_t LocalPort() const;
    uint64_t Guid() const;
    RakNet::RakPeerInterface* Peer() const { return m_pPeer; }

    // The connection index the server gave this client (set by the server
    // fixture; -1 when unknown).
    int Index() const { return m_nIndex; }
    void SetIndex(int index) { m_nIndex = index; }

private:
    bool StartPeer();
    void HandleStateMessage(const ReceivedMessage& message);

    RakNet::RakPeerInterface* m_pPeer = nullptr;
    std::deque<ReceivedMessage> m_inbox;
    uint16_t m_usServerPort = 0;
    uint16_t m_usLocalPort = 0;
    std::string m_szLocalAddress = "127.0.0.1";
    bool m_bConnected = false;
    bool m_bDisconnected = false;
    int m_nDisconnectId = 0;
    int m_nIndex = -1;
};
