#pragma once
// CNetwork: the game server's one RakNet peer on the configured UDP port.
// It turns received packets into calls of registered message handlers, writes
// message identifiers, and sends bit streams to one player, all but one, or
// everyone. A player identifier is RakNet's connection index, 0 to 99.
#include <cstdint>

#include "shared/wire.h"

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

// A raw datagram of the game socket, offered before RakNet sees it.
struct RawDatagram {
    const uint8_t* data;
    int length;
    uint32_t address;  // IPv4 as stored in a socket address (first octet lowest)
    uint16_t port;     // host order
};
// Returns true when it consumed the datagram (RakNet then never sees it).
// Runs on RakNet's receive thread. `reply` sends a raw datagram back to the
// sender on the same socket.
class IRawDatagramHandler {
public:
    virtual ~IRawDatagramHandler() = default;
    virtual bool OnRawDatagram(const RawDatagram& datagram, class IRawReply& reply) = 0;
};
class IRawReply {
public:
    virtual ~IRawReply() = default;
    virtual void Send(const uint8_t* data, int length) = 0;
};

class CNetwork {
public:
    static constexpr int MAX_CONNECTIONS = 100;
    static constexpr int FIRST_HANDLED_ID = 145;
    static constexpr int HANDLER_COUNT = 200;  // identifiers 145 to 344

    CNetwork();
    ~CNetwork();  // calls Shutdown
    CNetwork(const CNetwork&) = delete;
    CNetwork& operator=(const CNetwork&) = delete;

    bool Start(int maxPlayers, int port, const char* password, const char* bindHost);
    void Shutdown();
    void ProcessPackets();

    bool RegisterHandler(int id, MessageHandler handler);
    void DispatchMessage(int id, int playerId, int receivedId, const uint8_t* payload, int length);

    // Writes nothing unless an endpoint exists (the process-wide one).
    static void WriteMessageId(BitWriter& out, int id);

    void SendToPlayer(int playerId, const BitWriter& data, int priority, int reliability, int channel);
    void SendToAllExcept(int playerId, const BitWriter& data, int priority, int reliability, int channel);
    void SendToAll(const BitWriter& data, int priority, int reliability, int channel);
    void CloseConnection(int playerId, bool silent);

    uint32_t GetPlayerAddress(int playerId) const;
    int GetPlayerPing(int playerId) const;
    int GetMaxIncoming() const;
    void SetMaxIncoming(int n);
    void SetPassword(const char* text);
    void BanAddress(const char* address);
    void UnbanAddress(const char* address);
    void SendFileList(uint16_t setId, int playerId, RakNet::FileList* files);

    // The port the socket is bound to (useful when started on port 0).
    uint16_t GetBoundPort() const;
    bool IsServerMode() const { return m_bServerMode; }
    RakNet::RakPeerInterface* GetPeer() const { return m_pPeer; }
    RakNet::FileListTransfer* GetFileTransfer() const { return m_pFileTransfer; }

    // The query handler slot (and later handshake budget) on the raw hook.
    void SetRawDatagramHandler(IRawDatagramHandler* handler);
    // File-list progress object (store downloads); set before Start.
    void SetFileListProgress(RakNet::FileListProgress* progress);

    // The process-wide endpoint, or null.
    static CNetwork* Get();

private:
    static bool OnIncomingDatagram(RakNet::RNS2RecvStruct* s);

    bool m_bServerMode = false;
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    RakNet::FileListTransfer* m_pFileTransfer = nullptr;
    RakNet::FileListProgress* m_pFileListProgress = nullptr;
    RakNet::IncrementalReadInterface* m_pIncrementalReader = nullptr;
    MessageHandler m_aHandlers[HANDLER_COUNT] = {};
};
