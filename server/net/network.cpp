#include "net/network.h"

#include <cstring>
#include <thread>

#include "FileListTransfer.h"
#include "IncrementalReadInterface.h"
#include "MessageIdentifiers.h"
#include "RakNetSocket2.h"
#include "RakPeer.h"
#include "RakPeerInterface.h"
#include "net/journal_hooks.h"

namespace {

// Two-byte identifiers start with 0x85 + id / 256, so 134 to 144 for 256 to
// 3071; those byte values never begin a one-byte game identifier.
constexpr uint8_t EXTENDED_ID_FIRST = 134;
constexpr uint8_t EXTENDED_ID_LAST = 144;
constexpr int EXTENDED_ID_BASE = 0x85;
constexpr int MAX_WIRE_ID = 3071;

// ID_TIMESTAMP and its 4-byte time come before the identifier.
constexpr unsigned int TIMESTAMP_PREFIX_BYTES = 5;
// RakNet shifts sizeof(RakNet::Time) bytes after ID_TIMESTAMP into local
// time as it hands a packet out; any wider and it would rewrite the
// identifier too (see cmake/RakNet.cmake).
static_assert(sizeof(RakNet::Time) == TIMESTAMP_PREFIX_BYTES - 1, "RakNet must be built with 32-bit RakNet::Time");

// Identifiers only the server itself raises; from the network they are
// dropped.
constexpr int INTERNAL_IDS[] = {145, 146, 256};

constexpr unsigned int SHUTDOWN_BLOCK_MS = 100;
constexpr int NUMBER_OF_CHANNELS = 32;  // RakNet's ordering streams

CNetwork* g_pNetwork = nullptr;

// The raw-datagram hook is a plain function pointer; it finds its endpoint by
// the peer that owns the receiving socket, which a Berkeley socket keeps in
// its bind parameters (RakNetSocket2::GetEventHandler() is null on them).
// Entries are written on the main thread before a peer starts and cleared
// after it has stopped its threads; the receive threads only read them.
struct HookEntry {
    std::atomic<const RakNet::RNS2EventHandler*> pPeer{nullptr};
    std::atomic<CNetwork*> pNetwork{nullptr};
};
constexpr int MAX_HOOKED_PEERS = 16;
HookEntry g_aHookEntries[MAX_HOOKED_PEERS];

// The peer is the event handler its sockets allocate receive buffers from;
// a consumed buffer goes back there.
RakNet::RNS2EventHandler* EventHandlerOf(RakNet::RakPeerInterface* peer)
{
    // GetInstance() always makes a RakPeer.
    return static_cast<RakNet::RNS2EventHandler*>(static_cast<RakNet::RakPeer*>(peer));
}

bool RegisterHook(const RakNet::RNS2EventHandler* peer, CNetwork* network)
{
    for (auto& entry : g_aHookEntries) {
        CNetwork* expected = nullptr;
        if (entry.pNetwork.compare_exchange_strong(expected, network)) {
            entry.pPeer.store(peer);
            return true;
        }
    }
    return false;
}

void UnregisterHooks(const CNetwork* network)
{
    for (auto& entry : g_aHookEntries) {
        if (entry.pNetwork.load() == network) {
            entry.pPeer.store(nullptr);
            entry.pNetwork.store(nullptr);
        }
    }
}

// The endpoint whose peer owns the socket, or null; *peer is that peer.
CNetwork* FindHook(RakNet::RakNetSocket2* socket, RakNet::RNS2EventHandler** peer)
{
    if (!socket || !socket->IsBerkleySocket())
        return nullptr;
    const RakNet::RNS2_BerkleyBindParameters* binding = static_cast<RakNet::RNS2_Berkley*>(socket)->GetBindings();
    RakNet::RNS2EventHandler* owner = binding ? binding->eventHandler : nullptr;
    if (!owner)
        return nullptr;
    for (auto& entry : g_aHookEntries) {
        if (entry.pPeer.load() == owner) {
            *peer = owner;
            return entry.pNetwork.load();
        }
    }
    return nullptr;
}

// Answers on the socket that received the datagram, without RakNet framing.
class CSocketReply final : public IRawReply {
public:
    explicit CSocketReply(RakNet::RNS2RecvStruct* s) : m_pRecv(s) {}
    void Send(const uint8_t* data, int length) override
    {
        if (!data || length <= 0 || !m_pRecv->socket)
            return;
        RakNet::RNS2_SendParameters params;
        params.data = const_cast<char*>(reinterpret_cast<const char*>(data));
        params.length = length;
        params.systemAddress = m_pRecv->systemAddress;
        m_pRecv->socket->Send(&params, __FILE__, __LINE__);
    }

private:
    RakNet::RNS2RecvStruct* m_pRecv;
};

bool ValidSendParameters(int priority, int reliability, int channel)
{
    return priority >= IMMEDIATE_PRIORITY && priority < NUMBER_OF_PRIORITIES && reliability >= UNRELIABLE &&
           reliability < NUMBER_OF_RELIABILITIES && channel >= 0 && channel < NUMBER_OF_CHANNELS;
}

// The address of the connection at an index; UNASSIGNED_SYSTEM_ADDRESS when
// there is no peer, the index is out of range or nobody holds it.
RakNet::SystemAddress AddressAt(RakNet::RakPeerInterface* peer, int playerId)
{
    if (!peer || playerId < 0 || playerId >= CNetwork::MAX_CONNECTIONS)
        return RakNet::UNASSIGNED_SYSTEM_ADDRESS;
    return peer->GetSystemAddressFromIndex(static_cast<unsigned int>(playerId));
}

// The writer's bytes to `target`, or with `broadcast` to everyone but it.
void SendBytes(RakNet::RakPeerInterface* peer, const BitWriter& data, int priority, int reliability, int channel,
               const RakNet::SystemAddress& target, bool broadcast)
{
    peer->Send(reinterpret_cast<const char*>(data.Data()), static_cast<int>(data.ByteCount()),
               static_cast<PacketPriority>(priority), static_cast<PacketReliability>(reliability),
               static_cast<char>(channel), target, broadcast);
}

}  // namespace

CNetwork::CNetwork()
{
    g_pNetwork = this;
}

CNetwork::~CNetwork()
{
    Shutdown();
    if (g_pNetwork == this)
        g_pNetwork = nullptr;
}

CNetwork* CNetwork::Get()
{
    return g_pNetwork;
}

bool CNetwork::Start(int maxPlayers, int port, const char* password, const char* bindHost)
{
    if (m_pPeer)
        return false;

    // RakNet copies the host into a 32-byte field without a bound; nothing
    // that long is a host address.
    RakNet::SocketDescriptor socket(static_cast<unsigned short>(port), nullptr);
    if (bindHost && bindHost[0]) {
        if (std::strlen(bindHost) >= sizeof socket.hostAddress)
            return false;
        std::strcpy(socket.hostAddress, bindHost);
    }

    m_pPeer = RakNet::RakPeerInterface::GetInstance();
    if (!m_pPeer)
        return false;
    // In place before the socket can receive anything.
    RegisterHook(EventHandlerOf(m_pPeer), this);
    m_pPeer->SetIncomingDatagramEventHandler(&CNetwork::OnIncomingDatagram);

    std::memset(m_auConnectionsOpened, 0, sizeof m_auConnectionsOpened);

    if (m_pPeer->Startup(MAX_CONNECTIONS, &socket, 1) != RakNet::RAKNET_STARTED) {
        m_pPeer->Shutdown(0);
        UnregisterHooks(this);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        m_pPeer = nullptr;
        return false;
    }

    // Asking RakNet goes through its update thread each time; the port does
    // not change while the peer runs.
    m_usBoundPort = m_pPeer->GetMyBoundAddress(0).GetPort();
    SetMaxIncoming(maxPlayers);
    m_pPeer->SetOccasionalPing(true);
    SetPassword(password);

    m_pFileTransfer = RakNet::FileListTransfer::GetInstance();
    m_pIncrementalReader = new RakNet::IncrementalReadInterface();
    m_pPeer->AttachPlugin(m_pFileTransfer);
    if (m_pFileListProgress)
        m_pFileTransfer->AddCallback(m_pFileListProgress);
    m_pFileTransfer->StartIncrementalReadThreads(1);

    m_bServerMode = true;
    return true;
}

void CNetwork::Shutdown()
{
    if (m_pPeer) {
        m_pPeer->Shutdown(SHUTDOWN_BLOCK_MS, 0, LOW_PRIORITY);
        // The receive threads have stopped: the hook cannot run any more.
        UnregisterHooks(this);
        if (m_pFileTransfer)
            m_pPeer->DetachPlugin(m_pFileTransfer);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
        m_pPeer = nullptr;
    }
    if (m_pFileTransfer) {
        RakNet::FileListTransfer::DestroyInstance(m_pFileTransfer);
        m_pFileTransfer = nullptr;
    }
    delete m_pIncrementalReader;
    m_pIncrementalReader = nullptr;
    m_bServerMode = false;
}

void CNetwork::ProcessPackets()
{
    if (m_pReplay && !m_pPeer) {
        m_pReplay->DeliverPass(*this);
        return;
    }
    RakNet::RakPeerInterface* peer = m_pPeer;
    if (!peer)
        return;

    for (RakNet::Packet* packet = peer->Receive(); packet; packet = peer->Receive()) {
        const uint8_t* data = packet->data;
        const unsigned int length = packet->length;
        if (m_bCountTraffic) {
            ++m_traffic.messagesIn;
            m_traffic.bytesIn += length;
        }
        unsigned int offset = 0;
        bool valid = length > 0;
        if (valid && data[0] == ID_TIMESTAMP) {
            valid = length >= TIMESTAMP_PREFIX_BYTES + 1;
            offset = TIMESTAMP_PREFIX_BYTES;
        }
        int id = 0;
        if (valid) {
            const uint8_t first = data[offset++];
            id = first;
            if (first >= EXTENDED_ID_FIRST && first <= EXTENDED_ID_LAST) {
                if (offset < length)
                    id = (first - (EXTENDED_ID_BASE)) * 256 + data[offset++];
                else
                    valid = false;
            }
        }

        if (valid) {
            const int receivedId = id;
            int playerId = peer->GetIndexFromSystemAddress(packet->systemAddress);
            int mappedId = id;
            if (id == ID_NEW_INCOMING_CONNECTION) {
                mappedId = FIRST_HANDLED_ID + 1;  // 146
                if (playerId >= 0 && playerId < MAX_CONNECTIONS)
                    ++m_auConnectionsOpened[playerId];
            } else if (id == ID_DISCONNECTION_NOTIFICATION || id == ID_CONNECTION_LOST) {
                mappedId = FIRST_HANDLED_ID;  // 145
                // RakNet frees the connection's entry as it queues these, so
                // a lookup by address finds nothing by now; the index the
                // connection had travels in the packet. (The slot cannot have
                // been handed on yet from our point of view: a new
                // connection's notice is queued after this one.)
                if (playerId < 0 && packet->systemAddress.systemIndex < MAX_CONNECTIONS)
                    playerId = packet->systemAddress.systemIndex;
            } else {
                for (int internalId : INTERNAL_IDS)
                    if (id == internalId)
                        valid = false;
            }
            if (valid)
                DispatchMessage(mappedId, playerId, receivedId, data + offset, static_cast<int>(length - offset));
        }

        if (m_pPeer != peer)
            return;  // a handler shut the endpoint down; the packet went with the peer
        peer->DeallocatePacket(packet);
    }
}

bool CNetwork::RegisterHandler(int id, MessageHandler handler)
{
    if (id < FIRST_HANDLED_ID || id > LAST_HANDLED_ID)
        return false;
    m_aHandlers[id - FIRST_HANDLED_ID] = handler;
    return true;
}

void CNetwork::DispatchMessage(int id, int playerId, int receivedId, const uint8_t* payload, int length)
{
    if (id < FIRST_HANDLED_ID || id > LAST_HANDLED_ID)
        return;
    MessageHandler handler = m_aHandlers[id - FIRST_HANDLED_ID];
    if (m_pRecorder) {
        if (id == FIRST_HANDLED_ID + 1 && m_pPeer) {
            const RakNet::SystemAddress address = AddressAt(m_pPeer, playerId);
            if (address != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
                m_pRecorder->OnConnectionAddress(playerId, address.address.addr4.sin_addr.s_addr, address.GetPort());
        }
        m_pRecorder->OnMessage(playerId, id, receivedId, payload, length);
    }
    if (handler)
        handler(playerId, receivedId, payload, length);
}

void CNetwork::WriteMessageId(BitWriter& out, int id)
{
    if (!Get() || id < 0 || id > MAX_WIRE_ID)
        return;
    if (id < 256) {
        out.WriteU8(static_cast<uint8_t>(id));
    } else {
        out.WriteU8(static_cast<uint8_t>(EXTENDED_ID_BASE + id / 256));
        out.WriteU8(static_cast<uint8_t>(id % 256));
    }
}

void CNetwork::SendToPlayer(int playerId, const BitWriter& data, int priority, int reliability, int channel)
{
    if (!m_pPeer || data.ByteCount() == 0 || !ValidSendParameters(priority, reliability, channel))
        return;
    if (playerId == -1) {
        if (m_bCountTraffic)
            CountSent(data, m_pPeer->NumberOfConnections());
        SendBytes(m_pPeer, data, priority, reliability, channel, RakNet::UNASSIGNED_SYSTEM_ADDRESS, true);
        return;
    }
    const RakNet::SystemAddress target = AddressAt(m_pPeer, playerId);
    if (target != RakNet::UNASSIGNED_SYSTEM_ADDRESS) {
        CountSent(data, 1);
        SendBytes(m_pPeer, data, priority, reliability, channel, target, false);
    }
}

void CNetwork::SendToAllExcept(int playerId, const BitWriter& data, int priority, int reliability, int channel)
{
    if (!m_pPeer || data.ByteCount() == 0 || !ValidSendParameters(priority, reliability, channel))
        return;
    // An index nobody holds excludes nobody.
    const RakNet::SystemAddress excluded = AddressAt(m_pPeer, playerId);
    if (m_bCountTraffic) {
        const uint64_t connections = m_pPeer->NumberOfConnections();
        CountSent(data,
                  excluded != RakNet::UNASSIGNED_SYSTEM_ADDRESS && connections > 0 ? connections - 1 : connections);
    }
    SendBytes(m_pPeer, data, priority, reliability, channel, excluded, true);
}

void CNetwork::SendToPlayers(const int* playerIds, int count, const BitWriter& data, int priority, int reliability,
                             int channel)
{
    if (!m_pPeer || !playerIds || count <= 0 || data.ByteCount() == 0 ||
        !ValidSendParameters(priority, reliability, channel))
        return;
    RakNet::SystemAddress targets[MAX_CONNECTIONS];
    unsigned found = 0;
    for (int i = 0; i < count && found < MAX_CONNECTIONS; ++i) {
        const RakNet::SystemAddress target = AddressAt(m_pPeer, playerIds[i]);
        if (target != RakNet::UNASSIGNED_SYSTEM_ADDRESS)
            targets[found++] = target;
    }
    if (found == 0)
        return;
    CountSent(data, found);
    m_pPeer->SendToSystems(reinterpret_cast<const char*>(data.Data()), static_cast<int>(data.ByteCount()),
                           static_cast<PacketPriority>(priority), static_cast<PacketReliability>(reliability),
                           static_cast<char>(channel), targets, found);
}

void CNetwork::HoldSends()
{
    if (m_pPeer)
        m_pPeer->HoldSends();
}

void CNetwork::ReleaseSends()
{
    if (m_pPeer)
        m_pPeer->ReleaseSends();
}

void CNetwork::SendToAll(const BitWriter& data, int priority, int reliability, int channel)
{
    if (!m_pPeer || data.ByteCount() == 0 || !ValidSendParameters(priority, reliability, channel))
        return;
    if (m_bCountTraffic)
        CountSent(data, m_pPeer->NumberOfConnections());
    SendBytes(m_pPeer, data, priority, reliability, channel, RakNet::UNASSIGNED_SYSTEM_ADDRESS, true);
}

void CNetwork::CountSent(const BitWriter& data, uint64_t recipients)
{
    if (!m_bCountTraffic)
        return;
    m_traffic.messagesOut += recipients;
    m_traffic.bytesOut += recipients * data.ByteCount();
}

void CNetwork::CloseConnection(int playerId, bool silent)
{
    const RakNet::SystemAddress target = AddressAt(m_pPeer, playerId);
    if (target == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        return;
    m_pPeer->CloseConnection(target, !silent, 0, IMMEDIATE_PRIORITY);
}

uint32_t CNetwork::GetPlayerAddress(int playerId) const
{
    if (m_pReplay && !m_pPeer)
        return m_pReplay->PlayerAddress(playerId);
    const RakNet::SystemAddress address = AddressAt(m_pPeer, playerId);
    if (address == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        return 0;
    return address.address.addr4.sin_addr.s_addr;
}

int CNetwork::GetPlayerPing(int playerId) const
{
    if (m_pReplay && !m_pPeer)
        return m_pReplay->PlayerPing(playerId);
    const RakNet::SystemAddress address = AddressAt(m_pPeer, playerId);
    const int ping = address == RakNet::UNASSIGNED_SYSTEM_ADDRESS ? -1 : m_pPeer->GetLastPing(address);
    if (m_pRecorder)
        m_pRecorder->OnValue(JournalValue::Ping, ping);
    return ping;
}

int CNetwork::GetMaxIncoming() const
{
    return m_pPeer ? static_cast<int>(m_pPeer->GetMaximumIncomingConnections()) : 0;
}

void CNetwork::SetMaxIncoming(int n)
{
    if (m_pPeer)
        m_pPeer->SetMaximumIncomingConnections(static_cast<unsigned short>(n));
}

void CNetwork::SetPassword(const char* text)
{
    if (!m_pPeer)
        return;
    if (!text)
        text = "";
    m_pPeer->SetIncomingPassword(text, static_cast<int>(std::strlen(text) + 1));
}

void CNetwork::BanAddress(const char* address)
{
    if (m_pPeer && address && address[0])
        m_pPeer->AddToBanList(address, 0);
}

bool CNetwork::IsBanned(const char* address) const
{
    if (m_pReplay && !m_pPeer)
        return m_pReplay->IsBanned(address);
    const bool banned = m_pPeer && address && address[0] && m_pPeer->IsBanned(address);
    if (m_pRecorder)
        m_pRecorder->OnValue(JournalValue::Banned, banned ? 1 : 0);
    return banned;
}

void CNetwork::UnbanAddress(const char* address)
{
    if (m_pPeer && address && address[0])
        m_pPeer->RemoveFromBanList(address);
}

void CNetwork::SendFileList(uint16_t setId, int playerId, RakNet::FileList* files)
{
    if (!m_pFileTransfer || !files)
        return;
    const RakNet::SystemAddress target = AddressAt(m_pPeer, playerId);
    if (target == RakNet::UNASSIGNED_SYSTEM_ADDRESS)
        return;
    m_pFileTransfer->Send(files, m_pPeer, target, setId, HIGH_PRIORITY, static_cast<char>(FILE_LIST_CHANNEL),
                          m_pIncrementalReader, FILE_CHUNK_SIZE);
}

uint64_t CNetwork::GetGuid() const
{
    return m_pPeer ? m_pPeer->GetMyGUID().g : 0;
}

uint16_t CNetwork::GetBoundPort() const
{
    return m_pPeer ? m_usBoundPort : 0;
}

uint32_t CNetwork::GetConnectionsOpened(int playerId) const
{
    if (playerId < 0 || playerId >= MAX_CONNECTIONS)
        return 0;
    return m_auConnectionsOpened[playerId];
}

void CNetwork::SetRawDatagramHandler(int slot, IRawDatagramHandler* handler)
{
    if (slot < 0 || slot >= RAW_SLOT_COUNT)
        return;
    m_apRawHandlers[slot].store(handler);
    // A datagram being offered right now may still be using the old handler;
    // wait for it so the caller may destroy that one.
    while (m_nRawCallsInFlight.load() != 0)
        std::this_thread::yield();
}

void CNetwork::SetFileListProgress(RakNet::FileListProgress* progress)
{
    if (m_pFileTransfer) {
        if (m_pFileListProgress)
            m_pFileTransfer->RemoveCallback(m_pFileListProgress);
        if (progress)
            m_pFileTransfer->AddCallback(progress);
    }
    m_pFileListProgress = progress;
}

bool CNetwork::OfferRawDatagram(RakNet::RNS2RecvStruct* s)
{
    if (s->bytesRead <= 0)
        return false;
    RawDatagram datagram;
    datagram.data = reinterpret_cast<const uint8_t*>(s->data);
    datagram.length = s->bytesRead;
    datagram.address = s->systemAddress.address.addr4.sin_addr.s_addr;
    datagram.port = s->systemAddress.GetPort();
    CSocketReply reply(s);

    bool consumed = false;
    ++m_nRawCallsInFlight;
    for (int slot = 0; slot < RAW_SLOT_COUNT && !consumed; ++slot) {
        IRawDatagramHandler* handler = m_apRawHandlers[slot].load();
        if (handler)
            consumed = handler->OnRawDatagram(datagram, reply);
    }
    --m_nRawCallsInFlight;
    return consumed;
}

// RakNet's receive thread. Returning false keeps the datagram from RakNet,
// which then also leaves the receive buffer to us.
bool CNetwork::OnIncomingDatagram(RakNet::RNS2RecvStruct* s)
{
    if (!s)
        return true;
    RakNet::RNS2EventHandler* peer = nullptr;
    CNetwork* network = FindHook(s->socket, &peer);
    if (!network || !network->OfferRawDatagram(s))
        return true;
    peer->DeallocRNS2RecvStruct(s, __FILE__, __LINE__);
    return false;
}
