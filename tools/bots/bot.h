#pragma once
// One headless client of the load tool: a RakNet peer that connects, joins
// under its own name, selects the current class, spawns and then sends an
// aim report at a fixed rate while it walks a small circle or stands, and
// now and then chats. Nothing blocks: Step() pumps the peer and sends what
// is due, so one thread drives many bots.
//
// Relay latency comes from the aim direction of the aim report, which the
// server stores and relays unchanged: x and y carry the send time in
// microseconds since the run began (high and low part, each exact in a
// float), z the bot's report sequence number. The heading carries the
// sender's bot number, so a receiver knows whose relay it has.
//
// In drive mode the bot waits after spawning for the car a plugin made for
// it (examples/cars: a client message "cars: vehicle N"), asks to enter it
// through the driver's door, confirms the entry once it has begun and then
// drives a circle, sending driver reports. There the send time travels in
// the vehicle's two client-only floats and the sequence in its client-only
// word, which the server stores and relays unchanged, and the bot number in
// the driver's keys.
//
// When the server has a store (`storeDigests`), the bot answers the join
// with a download request: for every file when it was told to download
// (SetDownload), for none otherwise, and goes on to spawn once the set has
// arrived, or at once.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "bots/load_stats.h"
#include "client/client_protocol.h"

namespace RakNet {
class FileListTransfer;
class RakPeerInterface;
}

enum class BotMode { Walk, Stand, Drive };

struct BotOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 8192;
    std::string password;
    uint32_t magic = JOIN_MAGIC_CODE;
    int bots = 10;
    double rateHz = 20.0;
    BotMode mode = BotMode::Walk;
    bool spread = false;        // homes 400 m apart instead of all within 30 m
    double chatSeconds = 0.0;   // 0: no chat
    std::vector<std::array<uint8_t, 20>> storeDigests;  // the server's store, empty: none
};

class CBot {
public:
    enum class State { Idle, Connecting, Joining, Downloading, ChoosingClass, Spawning, Running, Refused, Disconnected, Left };

    CBot(int index, const BotOptions& options, CLoadStats& stats, LiveCounters& live);
    ~CBot();
    CBot(const CBot&) = delete;
    CBot& operator=(const CBot&) = delete;

    void Start(uint64_t nowUs);
    // Pumps the peer and sends what is due. `measuring`: count what is sent
    // and received in the statistics.
    void Step(uint64_t nowUs, bool measuring);
    // Leaves with a disconnection notice; nothing counts afterwards.
    void Stop();
    // Before Start: fetch the whole store after joining.
    void SetDownload(bool download) { m_bDownload = download; }
    // The store set arrived complete.
    bool Downloaded() const { return m_bDownloaded; }

    State GetState() const { return m_state; }
    bool Settled() const { return m_state == State::Running || m_state == State::Refused || m_state == State::Disconnected; }

private:
    void Refuse(const std::string& reason);
    void Handle(const ReceivedMessage& message, uint64_t nowUs, bool measuring);
    void HandleRelay(const ReceivedMessage& message, uint64_t nowUs, bool measuring);
    void SendGame(int id, const BitWriter& payload, int priority, int reliability);
    void HandleCarMessage(const ReceivedMessage& message);
    void CountRelay(int sender, uint64_t sentUs, uint32_t seq, uint64_t nowUs, bool measuring);
    void SendReport(uint64_t nowUs, bool measuring);
    void SendDriverReport(uint64_t nowUs);
    void SendOnFootReport(uint64_t nowUs);
    void SendChat(bool measuring);
    void RequestStore();
    void ChooseClass();

    const int m_nIndex;
    const BotOptions& m_options;
    CLoadStats& m_stats;
    LiveCounters& m_live;
    RakNet::RakPeerInterface* m_pPeer = nullptr;
    State m_state = State::Idle;
    uint64_t m_ullStartUs = 0;
    uint64_t m_ullNextReportUs = 0;
    uint64_t m_ullNextChatUs = 0;
    uint32_t m_uSeq = 0;          // last report number sent
    uint32_t m_uAckedSet = 0;     // newest change the server applied to us
    uint8_t m_byHealth = 100;
    uint8_t m_byArmour = 0;
    float m_fHomeX = 0.0f, m_fHomeY = 0.0f;
    uint16_t m_usCar = 0;      // drive mode: the car asked for, 0 = none yet
    bool m_bDriving = false;   // its entry has begun
    std::vector<uint32_t> m_lastSeqFrom;  // per sender bot, 0 = none yet
    bool m_bDownload = false;
    bool m_bDownloaded = false;
    RakNet::FileListTransfer* m_pTransfer = nullptr;
};
