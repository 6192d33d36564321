#pragma once
// RakNet traffic built by hand, for tests that must send what no RakNet peer
// would: datagrams with forged split-message fragments or ack ranges, and
// handshake requests from many source ports.
//
// CRawRakClient speaks RakNet's connection handshake itself over a plain UDP
// socket (open-connection request 1 and 2, then the reliable connection
// request and the new-incoming-connection message), so that once connected
// it can send any datagram from the connection's own address and port.
// CHandshakeFlood opens handshakes from many source ports and never finishes
// them. CPeerServer is a bare RakNet server peer that records what it
// delivers.
//
// The layouts follow RakNet 4.081 as we build it (datagram header without a
// timestamp, sliding-window congestion control). Every wait is bounded in
// real milliseconds; nothing asserts on how long anything took.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace RakNet {
class RakPeerInterface;
}

namespace craft {

// RakNet's reliabilities by value.
enum Reliability : int { UNRELIABLE = 0, UNRELIABLE_SEQUENCED = 1, RELIABLE = 2, RELIABLE_ORDERED = 3, RELIABLE_SEQUENCED = 4 };

// One message inside a datagram (RakNet's internal packet), as the sender
// writes it.
struct CraftedMessage {
    int reliability = RELIABLE;
    int64_t reliableNumber = -1;  // reliable kinds; -1: the client's next number
    uint32_t orderingIndex = 0;   // ordered and sequenced kinds
    uint32_t sequencingIndex = 0; // sequenced kinds
    uint8_t orderingChannel = 0;
    bool split = false;
    uint32_t splitCount = 0;
    uint16_t splitId = 0;
    uint32_t splitIndex = 0;
    std::vector<uint8_t> data;
    // Bits of data the header announces; 0 means data.size() * 8. The bytes
    // written are always (bits + 7) / 8, zero-padded if data is shorter.
    uint32_t bitLength = 0;
};

// One split fragment of a reliable message.
CraftedMessage Fragment(uint16_t splitId, uint32_t count, uint32_t index, std::vector<uint8_t> data,
                        uint32_t bitLength = 0);

std::vector<uint8_t> BuildDataDatagram(uint32_t datagramNumber, const std::vector<CraftedMessage>& messages);
// Ranges of datagram numbers (first, last), written as given.
std::vector<uint8_t> BuildNakDatagram(const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
std::vector<uint8_t> BuildAckDatagram(const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
// ID_OPEN_CONNECTION_REQUEST_2 as a RakNet client sends it, addressed to the
// server at 127.0.0.1:serverPort.
std::vector<uint8_t> BuildOpenConnectionRequest2(uint16_t serverPort, uint64_t guid, uint16_t mtu = 1492);

struct ParsedMessage {
    int reliability = 0;
    bool split = false;
    std::vector<uint8_t> data;
};
struct ParsedDatagram {
    bool ack = false;
    bool nak = false;
    uint32_t number = 0;
    std::vector<ParsedMessage> messages;
};
// False for anything that is not a connected-mode RakNet datagram.
bool ParseDatagram(const uint8_t* data, int length, ParsedDatagram& out);

// A UDP socket on loopback.
class CUdpSocket {
public:
    // Binds to bindAddress (an IPv4 text) and port (0: any free port).
    explicit CUdpSocket(const char* bindAddress = "127.0.0.1", uint16_t port = 0);
    ~CUdpSocket();
    CUdpSocket(const CUdpSocket&) = delete;
    CUdpSocket& operator=(const CUdpSocket&) = delete;

    bool IsOpen() const { return m_nFd >= 0; }
    uint16_t LocalPort() const { return m_usPort; }
    // To 127.0.0.1:port.
    bool SendTo(uint16_t port, const std::vector<uint8_t>& bytes);
    // One datagram, waiting at most timeoutMs; -1 when none came.
    int Receive(uint8_t* buffer, int capacity, int timeoutMs);

private:
    int m_nFd = -1;
    uint16_t m_usPort = 0;
};

// ID_OPEN_CONNECTION_REQUEST_2 from `count` source ports of one address: a
// handshake opened from each port and never finished.
class CHandshakeFlood {
public:
    CHandshakeFlood(const char* address, int count, uint16_t serverPort);
    // False when the address could not be bound (or a socket not opened).
    bool Sent() const { return m_bSent; }
    uint16_t Port(int i) const { return m_sockets[size_t(i)]->LocalPort(); }
    // How many ports the server has answered, waiting until at least
    // `atLeast` have been or timeoutMs has passed. An answered port has a
    // connection slot.
    int Answered(int atLeast, int timeoutMs);

private:
    std::vector<std::unique_ptr<CUdpSocket>> m_sockets;
    int m_nAnswered = 0;
    bool m_bSent = false;
};

// A RakNet client written out by hand.
class CRawRakClient {
public:
    explicit CRawRakClient(const char* bindAddress = "127.0.0.1");

    // The whole handshake with the server at 127.0.0.1:port; true once the
    // server accepted the connection request and the new-incoming-connection
    // message is sent. The password bytes as the server expects them.
    bool Connect(uint16_t serverPort, const std::vector<uint8_t>& password, int timeoutMs = 3000);
    // The two halves of Connect, for a handshake that takes its time: the
    // offline part (true once the server gave this client a connection
    // slot), then the connection request and the new-incoming-connection
    // message.
    bool OpenHandshake(uint16_t serverPort, int timeoutMs = 3000);
    bool FinishHandshake(const std::vector<uint8_t>& password, int timeoutMs = 3000);

    // One data datagram with these messages, numbered in sequence; reliable
    // messages without a number get the next ones.
    void SendMessages(std::vector<CraftedMessage> messages);
    // A datagram exactly as given (an ack or NAK, typically).
    void SendDatagram(const std::vector<uint8_t>& bytes);
    // Receives for up to timeoutMs, acknowledging the server's data
    // datagrams; whole messages go to the inbox.
    void Pump(int timeoutMs);
    // Waits (pumping) for a message whose first byte is `id`.
    bool WaitFor(uint8_t id, int timeoutMs, std::vector<uint8_t>* out = nullptr);

    uint16_t LocalPort() const { return m_socket.LocalPort(); }
    uint64_t Guid() const { return m_ullGuid; }

private:
    bool ReceiveOffline(uint8_t id, std::vector<uint8_t>& out, int timeoutMs);
    void HandleDatagram(const uint8_t* data, int length);

    CUdpSocket m_socket;
    uint16_t m_usServerPort = 0;
    uint64_t m_ullGuid;
    uint32_t m_uNextDatagram = 0;
    uint32_t m_uNextReliable = 0;
    std::deque<std::vector<uint8_t>> m_inbox;
};

// A bare RakNet server peer on 127.0.0.1 for 100 connections, with what it
// has delivered so far. Its password is the game server's empty one: a single
// NUL byte.
class CPeerServer {
public:
    struct Event {
        uint8_t id;
        uint16_t port;  // the sender's source port
        std::vector<uint8_t> data;
    };

    explicit CPeerServer(const std::vector<uint8_t>& password = {0});
    ~CPeerServer();
    CPeerServer(const CPeerServer&) = delete;
    CPeerServer& operator=(const CPeerServer&) = delete;

    bool Started() const { return m_bStarted; }
    uint16_t Port() const { return m_usPort; }
    RakNet::RakPeerInterface* Peer() const { return m_pPeer; }

    // Takes what the peer has delivered.
    void Pump();
    // Pumps until the predicate over the events so far holds; false after
    // timeoutMs. `between` runs on every pass.
    bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& predicate, int timeoutMs,
                   const std::function<void()>& between = nullptr);
    // Pumps until an event with this identifier arrived from this port.
    bool WaitFor(uint8_t id, uint16_t port, int timeoutMs, const std::function<void()>& between = nullptr);
    bool Has(uint8_t id, uint16_t port) const;
    const std::vector<Event>& Events() const { return m_events; }

    // Sends a reliable message to the connection from 127.0.0.1:port.
    bool SendTo(uint16_t port, const std::vector<uint8_t>& data);

    // Leaves the peer running and never destroys it: for a test that found
    // RakNet's update thread stuck, where a shutdown would wait forever.
    void Abandon() { m_pPeer = nullptr; }

private:
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    bool m_bStarted = false;
    uint16_t m_usPort = 0;
    std::vector<Event> m_events;
};

// Sleeps about a millisecond of real time (RakNet's threads deliver
// meanwhile).
void PauseBriefly();

}  // namespace craft
