#pragma once
// CNetwork: the game server's one RakNet peer on the configured UDP port.
// It turns received packets into calls of registered message handlers, writes
// message identifiers, and sends bit streams to one player, all but one, or
// everyone. A player identifier is RakNet's connection index, 0 to 99.
#include <atomic>
#include <cstdint>

#include "shared/wire.h"

class IJournalRecorder;
class INetworkReplay;

namespace RakNet {
class RakPeerInterface;
class FileListTransfer;
class FileList;
class FileListProgress;
class IncrementalReadInterface;
struct RNS2RecvStruct;
}  // namespace RakNet

// RakNet's priorities and reliabilities, by their values.
enum : int { IMMEDIATE_PRIO = 0, HIGH_PRIO = 1, MEDIUM_PRIO = 2, LOW_PRIO = 3 };
enum : int { REL_UNRELIABLE = 0, REL_UNRELIABLE_SEQUENCED = 1, REL_RELIABLE = 2, REL_RELIABLE_ORDERED = 3, REL_RELIABLE_SEQUENCED = 4 };

// (player identifier or -1, received identifier, payload, payload length)
using MessageHandler = void (*)(int playerId, int receivedId, const uint8_t* payload, int length);

// A reader over a handler's payload; a length below 1 reads nothing.
inline BitReader PayloadReader(const uint8_t* payload, int length)
{
    return BitReader(payload, length > 0 ? static_cast<size_t>(length) : 0);
}

// A raw datagram of the game socket, offered before RakNet sees it.
struct RawDatagram {
    const uint8_t* data;
    int length;
    uint32_t address;  // IPv4 as stored in a socket address (first octet lowest)
    uint16_t port;     // host order
};
class IRawReply;
// Returns true when it consumed the datagram (RakNet then never sees it).
// Runs on RakNet's receive thread, so it must be thread-safe against the main
// thread. `reply` sends a raw datagram back to the sender on the same socket;
// it is valid only during the call.
class IRawDatagramHandler {
public:
    virtual ~IRawDatagramHandler() = default;
    virtual bool OnRawDatagram(const RawDatagram& datagram, IRawReply& reply) = 0;
};
class IRawReply {
public:
    virtual ~IRawReply() = default;
    // One UDP datagram of exactly these bytes to the sender, without any
    // RakNet framing.
    virtual void Send(const uint8_t* data, int length) = 0;
};

// The raw handlers are asked in slot order until one consumes the datagram.
enum RawSlot : int {
    RAW_SLOT_GUARD = 0,  // limits unfinished handshakes per address
    RAW_SLOT_QUERY = 1,  // server-browser queries
    RAW_SLOT_COUNT = 2,
};

class CNetwork {
public:
    static constexpr int MAX_CONNECTIONS = 100;
    static constexpr int FIRST_HANDLED_ID = 145;
    static constexpr int HANDLER_COUNT = 200;  // identifiers 145 to 344
    static constexpr int LAST_HANDLED_ID = FIRST_HANDLED_ID + HANDLER_COUNT - 1;
    static constexpr unsigned int FILE_CHUNK_SIZE = 1048576;
    static constexpr int FILE_LIST_CHANNEL = 1;

    CNetwork();
    ~CNetwork();  // calls Shutdown
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    // Starts the peer for 100 connections on one socket (the port, and the
    // bind host unless it is empty). False when RakNet does not start, when
    // the bind host cannot be a host address, or when already started.
    bool Start(int maxPlayers, int port, const char* password, const char* bindHost);
    // Disconnection notices with a 100 ms block, then the peer and the file
    // transfer plugin are destroyed. Safe to call more than once.
    void Shutdown();
    // Takes every queued packet and dispatches it. Called once per tick.
    void ProcessPackets();

    // Identifiers 145 to 344 only; a later registration replaces an earlier
    // one, and a null handler removes it.
    bool RegisterHandler(int id, MessageHandler handler);
    void DispatchMessage(int id, int playerId, int receivedId, const uint8_t* payload, int length);

    // One byte below 256, else two: 0x85 + id / 256, then id % 256. Writes
    // nothing unless an endpoint exists (the process-wide one), nor for an
    // identifier outside 0..3071, which the two-byte form cannot carry.
    static void WriteMessageId(BitWriter& out, int id);

    // The writer's (bits + 7) / 8 bytes. SendToPlayer(-1, ...) broadcasts to
    // every connected system. Sends with an unknown priority, reliability or
    // channel are dropped rather than handed to RakNet.
    void SendToPlayer(int playerId, const BitWriter& data, int priority, int reliability, int channel);
    void SendToAllExcept(int playerId, const BitWriter& data, int priority, int reliability, int channel);
    void SendToAll(const BitWriter& data, int priority, int reliability, int channel);
    // The writer's bytes to each listed player that is connected, handed to
    // RakNet once for all of them; -1 and unknown identifiers are skipped.
    void SendToPlayers(const int* playerIds, int count, const BitWriter& data, int priority, int reliability,
                       int channel);
    // From HoldSends() to ReleaseSends() RakNet's thread leaves the sends
    // waiting (it still receives), so that one tick's messages to each
    // player go out together, in as few datagrams as they fill, at its next
    // cycle after the release.
    void HoldSends();
    void ReleaseSends();
    // Immediate priority on channel 0, with a disconnection notice unless
    // silent.
    void CloseConnection(int playerId, bool silent);

    // 0 when nobody is connected at that index.
    uint32_t GetPlayerAddress(int playerId) const;
    // -1 when nobody is connected at that index.
    int GetPlayerPing(int playerId) const;
    int GetMaxIncoming() const;
    void SetMaxIncoming(int n);
    // The text's bytes including its terminating NUL (a null text is "").
    void SetPassword(const char* text);
    void BanAddress(const char* address);  // permanent
    void UnbanAddress(const char* address);
    // Whether the ban list refuses the address (wildcards included).
    bool IsBanned(const char* address) const;
    void SendFileList(uint16_t setId, int playerId, RakNet::FileList* files);

    // The port the socket is bound to (useful when started on port 0); 0
    // before Start.
    uint16_t GetBoundPort() const;
    // The peer's RakNet GUID; 0 before Start.
    uint64_t GetGuid() const;
    bool IsServerMode() const { return m_bServerMode; }
    RakNet::RakPeerInterface* GetPeer() const { return m_pPeer; }
    RakNet::FileListTransfer* GetFileTransfer() const { return m_pFileTransfer; }

    // How many connections have opened (ID_NEW_INCOMING_CONNECTION taken by
    // ProcessPackets) at a connection index since Start; lets test harnesses
    // wait for a connection deterministically.
    uint32_t GetConnectionsOpened(int playerId) const;

    // What the endpoint has carried since it was created, counted as the
    // messages and their bytes handed to and taken from RakNet (RakNet's
    // own framing, acknowledgements and file transfers not included). A
    // message to several players counts once per player it goes to.
    struct Traffic {
        uint64_t bytesIn = 0;
        uint64_t bytesOut = 0;
        uint64_t messagesIn = 0;
        uint64_t messagesOut = 0;
    };
    const Traffic& GetTraffic() const { return m_traffic; }
    // Off, nothing is counted and the totals stay where they are: a
    // broadcast then skips asking RakNet how many players it reaches (a
    // walk over every connection into two fresh lists). On by default.
    void SetCountTraffic(bool on) { m_bCountTraffic = on; }

    // Installs (or, with null, removes) the handler of a raw slot. May be
    // called at any time; when it returns, the receive thread no longer uses
    // the previous handler, so that one may then be destroyed. Must not be
    // called from inside a raw handler.
    void SetRawDatagramHandler(int slot, IRawDatagramHandler* handler);
    // The file-list progress object of store downloads (may be null).
    void SetFileListProgress(RakNet::FileListProgress* progress);

    // The process-wide endpoint (the most recently created one still alive),
    // or null.
    static CNetwork* Get();

    // The session journal hears every dispatched message, new connection's
    // address, ping and ban answer (journal_hooks.h); null stops it.
    void SetRecorder(IJournalRecorder* recorder) { m_pRecorder = recorder; }
    // A replay stands in for the network library: ProcessPackets takes its
    // messages, and addresses, pings and ban answers come from it. Only on
    // an endpoint that was never started.
    void SetReplay(INetworkReplay* replay) { m_pReplay = replay; }

private:
    static bool OnIncomingDatagram(RakNet::RNS2RecvStruct* s);
    bool OfferRawDatagram(RakNet::RNS2RecvStruct* s);
    void CountSent(const BitWriter& data, uint64_t recipients);

    bool m_bServerMode = false;
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    RakNet::FileListTransfer* m_pFileTransfer = nullptr;
    RakNet::FileListProgress* m_pFileListProgress = nullptr;
    RakNet::IncrementalReadInterface* m_pIncrementalReader = nullptr;
    uint16_t m_usBoundPort = 0;
    MessageHandler m_aHandlers[HANDLER_COUNT] = {};
    uint32_t m_auConnectionsOpened[MAX_CONNECTIONS] = {};
    IJournalRecorder* m_pRecorder = nullptr;
    INetworkReplay* m_pReplay = nullptr;
    Traffic m_traffic;  // main thread only
    bool m_bCountTraffic = true;

    // Read on RakNet's receive thread.
    std::atomic<IRawDatagramHandler*> m_apRawHandlers[RAW_SLOT_COUNT] = {};
    std::atomic<int> m_nRawCallsInFlight{0};
};
