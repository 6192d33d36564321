/*
 * Takes one simulated player through connecting, joining, an optional store download, class choice
 * and spawning, then sends timed reports whose relayed copies let the other bots measure latency
 * and loss. Step drains the peer's packets and passes game messages to Handle, whose cases move
 * m_state on; whatever is due goes out after the draining. Start must come before Step, which does
 * nothing while the state is Idle or Left. Reports carry their send time and number in fields that
 * HandleRelay unpacks and CountRelay adds up, so both sides must keep the same packing and share
 * one clock.
 */
#include "bots/bot.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "FileListTransfer.h"
#include "FileListTransferCBInterface.h"
#include "MessageIdentifiers.h"
#include "RakPeerInterface.h"
#include "shared/message_ids.h"

namespace {

constexpr float PI = 3.14159265f;
constexpr float IN_VIEW_CENTRE_X = 100.0f, IN_VIEW_CENTRE_Y = 100.0f, GROUND_Z = 10.0f;
constexpr float IN_VIEW_RADIUS = 30.0f;    // everybody within 60 m of everybody
constexpr float SPREAD_SPACING = 400.0f;   // beyond the streaming distance
constexpr float WALK_RADIUS = 4.0f;
constexpr float WALK_SPEED = 1.5f;         // metres per second
constexpr float DRIVE_RADIUS = 10.0f;
constexpr float DRIVE_SPEED = 8.0f;        // metres per second
constexpr float CAR_HEALTH = 1000.0f;
// The driver's door of an ordinary car: door code, door detail, seat kind.
constexpr uint8_t DRIVER_DOOR_CODE = 15, DRIVER_DOOR_DETAIL = 1, DRIVER_SEAT_KIND = 18;
constexpr char CAR_MESSAGE[] = "cars: vehicle ";
constexpr uint16_t CONNECT_ATTEMPTS = 20;  // half a second apart
constexpr int CHAT_TEXT_LIMIT = 100;

// The texts become keys of the refusals map, so bots turned away for the same reason add up in one
// entry.
const char* RefusalName(uint8_t id)
{
    switch (id) {
    case ID_CONNECTION_ATTEMPT_FAILED: return "no answer";
    case ID_NO_FREE_INCOMING_CONNECTIONS: return "server full";
    case ID_INVALID_PASSWORD: return "wrong password";
    case ID_CONNECTION_BANNED: return "banned";
    case ID_IP_RECENTLY_CONNECTED: return "address connected too recently";
    case ID_INCOMPATIBLE_PROTOCOL_VERSION: return "incompatible RakNet";
    case ID_ALREADY_CONNECTED: return "already connected";
    default: return "refused";
    }
}

// Where bot `index` of `count` lives: all within one small disc, or one per
// cell of a square grid centred on the map.
void HomeOf(int index, int count, bool spread, float& x, float& y)
{
    // The radius grows with the square root of the index, which gives each bot the same share of
    // the area. With 10 bots, bot 0 stands 30 * sqrt(0.05) = 6.7 m from the centre and bot 9
    // stands 30 * sqrt(0.95) = 29.2 m from it.
    if (!spread) {
        // A sunflower pattern fills the disc evenly.
        const float r = IN_VIEW_RADIUS * std::sqrt((index + 0.5f) / float(count > 0 ? count : 1));
        // About 137.5 degrees, the golden angle, which keeps successive bots from lining up in
        // spokes.
        const float a = float(index) * 2.39996f;
        x = IN_VIEW_CENTRE_X + r * std::cos(a);
        y = IN_VIEW_CENTRE_Y + r * std::sin(a);
        return;
    }
    // The smallest square that holds all bots. For 10 bots that is 4 columns and half = 600, so
    // bot 0 lives at (-600, -600) and bot 9, in column 1 of row 2, at (-200, 200).
    const int columns = int(std::ceil(std::sqrt(double(count > 0 ? count : 1))));
    const float half = SPREAD_SPACING * float(columns - 1) / 2.0f;
    x = float(index % columns) * SPREAD_SPACING - half;
    y = float(index / columns) * SPREAD_SPACING - half;
}

// Marks the bot's store set complete; RakNet deletes it afterwards.
class StoreReceiver final : public RakNet::FileListTransferCBInterface {
public:
    // Holds a reference to the bot's own flag, so the receiver must not be called after the bot is
    // gone.
    explicit StoreReceiver(bool& done) : m_done(done) {}
    // True lets RakNet free the file's data; the bot needs just the fact that the set arrived.
    bool OnFile(OnFileStruct*) override { return true; }
    void OnFileProgress(FileProgressStruct*) override {}
    bool OnDownloadComplete(DownloadCompleteStruct*) override
    {
        // Runs inside the peer's Receive call. Step looks at the flag after its packet loop and
        // moves on from there. Returning false tells RakNet that this receiver is finished.
        m_done = true;
        return false;
    }

private:
    bool& m_done;
};

}  // namespace

// Options, statistics and live counters are kept by reference and must outlive the bot. The
// sequence table has one slot per bot of the run, which is also the limit for sender numbers taken
// from relays.
CBot::CBot(int index, const BotOptions& options, CLoadStats& stats, LiveCounters& live)
    : m_nIndex(index), m_options(options), m_stats(stats), m_live(live), m_lastSeqFrom(size_t(options.bots), 0)
{
    HomeOf(index, options.bots, options.spread, m_fHomeX, m_fHomeY);
}

CBot::~CBot()
{
    // Shutdown(0) does not wait for queued messages, so a leave notice from Stop needs some time
    // before the bot is destroyed. The plugin is detached while the peer still exists, and both
    // are released afterwards.
    if (m_pPeer) {
        m_pPeer->Shutdown(0);
        if (m_pTransfer)
            m_pPeer->DetachPlugin(m_pTransfer);
        RakNet::RakPeerInterface::DestroyInstance(m_pPeer);
    }
    if (m_pTransfer)
        RakNet::FileListTransfer::DestroyInstance(m_pTransfer);
}

void CBot::Start(uint64_t nowUs)
{
    // Zero point for the join time and for the angle on the circle. Connecting and any download
    // therefore count towards the join time.
    m_ullStartUs = nowUs;
    m_pPeer = RakNet::RakPeerInterface::GetInstance();
    // Port 0 lets the system pick a free local port, so many bots can run in one process.
    RakNet::SocketDescriptor socket(0, nullptr);
    if (m_pPeer->Startup(1, &socket, 1) != RakNet::RAKNET_STARTED) {
        Refuse("client could not start");
        return;
    }
    const std::string& password = m_options.password;
    // The server's password with its terminating NUL, as the server expects.
    if (m_pPeer->Connect(m_options.host.c_str(), m_options.port, password.c_str(), int(password.size() + 1), nullptr,
                         0, CONNECT_ATTEMPTS, 500) != RakNet::CONNECTION_ATTEMPT_STARTED) {
        // Covers just an attempt that could not begin. A server that does not answer shows up
        // later in Step as a failed connection attempt.
        Refuse("could not connect");
        return;
    }
    m_state = State::Connecting;
}

void CBot::Stop()
{
    if (!m_pPeer)
        return;
    // Refused, Disconnected and Idle bots send no notice. Whatever the state was, it ends as Left,
    // which makes Step return before it reads or counts anything.
    if (m_state != State::Refused && m_state != State::Disconnected && m_state != State::Idle)
        m_pPeer->CloseConnection(m_pPeer->GetSystemAddressFromIndex(0), true);
    m_state = State::Left;
}

void CBot::Refuse(const std::string& reason)
{
    // The first reason wins. When the server refuses the join and then drops the connection, the
    // drop arrives here second and is not counted again.
    if (m_state == State::Refused || m_state == State::Disconnected)
        return;
    m_state = State::Refused;
    ++m_stats.refusals[reason];
    ++m_live.refused;
}

// Priority and reliability are plain ints because the header only forward-declares RakNet classes.
// The message goes out as a broadcast, which reaches just the server, since the peer was started
// with room for one connection.
void CBot::SendGame(int id, const BitWriter& payload, int priority, int reliability)
{
    const std::vector<uint8_t> bytes = FrameMessage(id, payload);
    m_pPeer->Send(reinterpret_cast<const char*>(bytes.data()), int(bytes.size()), PacketPriority(priority),
                  PacketReliability(reliability), 0, RakNet::UNASSIGNED_SYSTEM_ADDRESS, true);
}

void CBot::Step(uint64_t nowUs, bool measuring)
{
    if (!m_pPeer || m_state == State::Idle || m_state == State::Left)
        return;
    // Drains the queue before anything is sent. Each packet must reach DeallocatePacket at the end
    // of the loop, so the cases leave with break and not with return.
    for (RakNet::Packet* packet = m_pPeer->Receive(); packet; packet = m_pPeer->Receive()) {
        const uint8_t first = packet->length ? packet->data[0] : 0xFF;
        switch (first) {
        case ID_CONNECTION_REQUEST_ACCEPTED:
            if (m_state == State::Connecting) {
                JoinRequest request;
                request.magic = m_options.magic;
                request.name = "bot" + std::to_string(m_nIndex);
                request.password = m_options.password;
                char uid[48];
                // Gives each bot its own 40-digit id: bot 0 gets 39 zeros and a 1, bot 9 ends in
                // 0a. The buffer has room for the digits and the terminating NUL.
                std::snprintf(uid, sizeof uid, "%040x", unsigned(m_nIndex) + 1u);
                request.uid = uid;
                SendGame(MSG_JOIN_REQUEST, EncodeJoinRequest(request), HIGH_PRIORITY, RELIABLE_ORDERED);
                m_state = State::Joining;
            }
            break;
        case ID_DISCONNECTION_NOTIFICATION:
        case ID_CONNECTION_LOST:
            // Losing the connection counts as a disconnect only once the bot was running. Before
            // that it is a failed join, and Refuse ignores it if the bot was already refused.
            if (m_state == State::Running) {
                m_state = State::Disconnected;
                ++m_stats.disconnects;
                ++m_live.disconnected;
            } else {
                Refuse(first == ID_CONNECTION_LOST ? "connection lost while joining" : "dropped while joining");
            }
            break;
        case ID_CONNECTION_ATTEMPT_FAILED:
        case ID_NO_FREE_INCOMING_CONNECTIONS:
        case ID_INVALID_PASSWORD:
        case ID_CONNECTION_BANNED:
        case ID_IP_RECENTLY_CONNECTED:
        case ID_INCOMPATIBLE_PROTOCOL_VERSION:
        case ID_ALREADY_CONNECTED:
            Refuse(RefusalName(first));
            break;
        default: {
            ReceivedMessage message;
            // Ids below ID_USER_PACKET_ENUM belong to RakNet itself, so those not handled above
            // are dropped.
            if (first >= ID_USER_PACKET_ENUM && DecodeMessage(packet->data, packet->length, message))
                Handle(message, nowUs, measuring);
            break;
        }
        }
        m_pPeer->DeallocatePacket(packet);
    }
    if (m_state == State::Downloading && m_bDownloaded)
        ChooseClass();
    if (m_state != State::Running)
        return;
    if (nowUs >= m_ullNextReportUs)
        SendReport(nowUs, measuring);
    if (m_options.chatSeconds > 0 && nowUs >= m_ullNextChatUs) {
        SendChat(measuring);
        // Spread the bots' chat over the interval.
        m_ullNextChatUs = nowUs + uint64_t(m_options.chatSeconds * 1e6 * (0.5 + double((m_nIndex * 37) % 100) / 100.0));
    }
}

// The cases that advance the join check the current state first, so a repeated or untimely answer
// changes nothing. A case may also set the next report time to now, and Step then sends in the
// same call.
void CBot::Handle(const ReceivedMessage& message, uint64_t nowUs, bool measuring)
{
    BitReader in = message.Reader();
    switch (message.id) {
    case MSG_SERVER_INFO:
        if (m_state == State::Joining) {
            if (!m_options.storeDigests.empty())
                RequestStore();
            // RequestStore changes the state to Downloading when files were asked for. If the
            // state is still Joining there is nothing to wait for, and the bot goes on at once.
            if (m_state == State::Joining)
                ChooseClass();
        }
        break;
    case MSG_JOIN_REFUSED: {
        const uint8_t reason = in.ReadU8();
        Refuse("join refused (reason " + std::to_string(reason) + ")");
        break;
    }
    case MSG_REQUEST_HANDLED:
        if (m_state == State::ChoosingClass) {
            SendGame(MSG_SPAWN_REQUEST, BitWriter(), HIGH_PRIORITY, RELIABLE_ORDERED);
            m_state = State::Spawning;
        }
        break;
    case MSG_SPAWN_ACCEPTED:
        if (m_state == State::Spawning) {
            SendGame(MSG_SPAWN, BitWriter(), HIGH_PRIORITY, RELIABLE_ORDERED);
            m_state = State::Running;
            // Microseconds to milliseconds. The time is the one the caller passed to Step, so the
            // figure is as fine as the interval between calls.
            m_stats.joinMs.push_back(double(nowUs - m_ullStartUs) / 1000.0);
            ++m_live.joined;
            m_ullNextReportUs = nowUs;
            // Staggers the first chat line over one interval: with 10 seconds, bot 3 starts after
            // 1.1 s, as 3 * 37 % 100 = 11.
            m_ullNextChatUs = nowUs + uint64_t(m_options.chatSeconds * 1e6 * double((m_nIndex * 37) % 100) / 100.0);
        }
        break;
    // Changes the server applies to us: acknowledge them in the next report,
    // and report the health and armour it set.
    case MSG_PLAYER_HEALTH:
    case MSG_PLAYER_ARMOUR: {
        const uint32_t seq = in.ReadU32();
        const uint8_t value = in.ReadU8();
        (message.id == MSG_PLAYER_HEALTH ? m_byHealth : m_byArmour) = value;
        // Reports acknowledge a single number, the highest seen, so an older change must not pull
        // it back.
        if (seq > m_uAckedSet)
            m_uAckedSet = seq;
        break;
    }
    case MSG_PLAYER_WEAPONS_CLEARED:
    case MSG_PLAYER_WEAPON_GIVEN:
    case MSG_PLAYER_WEAPON_REMOVED: {
        const uint32_t seq = in.ReadU32();
        if (seq > m_uAckedSet)
            m_uAckedSet = seq;
        break;
    }
    case MSG_ONFOOT_SYNC_RELAY:
    case MSG_AIM_SYNC_RELAY:
    case MSG_DRIVER_SYNC_RELAY: HandleRelay(message, nowUs, measuring); break;
    case MSG_CLIENT_MESSAGE: HandleCarMessage(message); break;
    case MSG_VEHICLE_ENTRY_ACCEPTED:
    case MSG_VEHICLE_ENTRY_REFUSED: {
        in.ReadU32();  // the entering player's key
        // Entries are announced for other cars too; the car's number tells whether this one is
        // ours. The check also drops a second answer once the bot is driving.
        if (m_usCar == 0 || m_bDriving || in.ReadU16() != m_usCar)
            break;  // someone else's entry
        if (message.id == MSG_VEHICLE_ENTRY_REFUSED) {
            // Three bytes stand before the code and must be read to reach it.
            in.ReadU8();
            in.ReadU8();
            in.ReadU8();
            Refuse("car entry refused (code " + std::to_string(in.ReadU8()) + ")");
            break;
        }
        SendGame(MSG_VEHICLE_ENTRY_DONE, BitWriter(), HIGH_PRIORITY, RELIABLE_ORDERED);
        m_bDriving = true;
        m_ullNextReportUs = nowUs;
        break;
    }
    case MSG_CHAT_LINE:
        if (measuring)
            ++m_stats.chatReceived;
        break;
    default: break;
    }
}

// Waits for the one message that names the bot's car. Setting m_usCar closes this path, so a later
// message cannot start a second entry request.
void CBot::HandleCarMessage(const ReceivedMessage& message)
{
    if (m_options.mode != BotMode::Drive || m_state != State::Running || m_usCar != 0)
        return;
    BitReader in = message.Reader();
    in.ReadU32();  // colour
    const uint32_t length = in.ReadU32();
    std::string text;
    // The length comes from the message, so copying stops at 64 characters, which is plenty for
    // the prefix and a number.
    for (uint32_t i = 0; i < length && i < 64; ++i)
        text += char(in.ReadU8());
    const size_t prefix = sizeof CAR_MESSAGE - 1;
    if (text.compare(0, prefix, CAR_MESSAGE) != 0)
        return;
    // Text without digits gives 0, which is turned down below because 0 in m_usCar means no car
    // yet.
    const long car = std::strtol(text.c_str() + prefix, nullptr, 10);
    if (car <= 0 || car > 0xFFFF)
        return;
    m_usCar = uint16_t(car);
    BitWriter request;
    request.WriteU16(m_usCar);
    request.WriteU8(DRIVER_DOOR_CODE);
    request.WriteU8(DRIVER_DOOR_DETAIL);
    request.WriteU8(DRIVER_SEAT_KIND);
    SendGame(MSG_VEHICLE_ENTRY_REQUEST, request, HIGH_PRIORITY, RELIABLE_ORDERED);
}

void CBot::HandleRelay(const ReceivedMessage& message, uint64_t nowUs, bool measuring)
{
    if (message.id == MSG_AIM_SYNC_RELAY) {
        AimRelayMsg relay;
        // Puts the send time together from its two parts: 244 and 576 give 244 * 4096 + 576 =
        // 1000000 microseconds.
        if (Decode(message.payload, relay))
            CountRelay(int(relay.onFoot.fHeading),
                       (uint64_t(relay.aim.vecAimDirection.x) << 12) | uint64_t(relay.aim.vecAimDirection.y),
                       uint32_t(relay.aim.vecAimDirection.z), nowUs, measuring);
        return;
    }
    DriverRelayMsg relay;
    if (message.id != MSG_DRIVER_SYNC_RELAY || !Decode(message.payload, relay))
        return;
    const int sender = int(relay.driver.usKeys);
    if (sender >= int(m_lastSeqFrom.size()))
        return;
    // The word carries the sequence's low 16 bits: take the nearest value
    // to the last one seen.
    const uint32_t last = m_lastSeqFrom[size_t(sender)];
    // The signed 16-bit difference finds the full number across a wrap. With last = 70000 (low
    // bits 4464), a word of 4466 gives 70002 and 4463 gives 69999. This holds while the two are
    // less than 32768 apart.
    const uint32_t seq = last + uint32_t(int16_t(uint16_t(relay.vehicle.usAuxWord - uint16_t(last))));
    CountRelay(sender, (uint64_t(relay.vehicle.afAuxPair[0]) << 12) | uint64_t(relay.vehicle.afAuxPair[1]), seq, nowUs,
               measuring);
}

void CBot::CountRelay(int sender, uint64_t sentUs, uint32_t seq, uint64_t nowUs, bool measuring)
{
    // Sender numbers come out of a message and index the table, so they are checked here. The
    // bot's own number is left out.
    if (sender < 0 || sender >= int(m_lastSeqFrom.size()) || sender == m_nIndex)
        return;
    ++m_live.relays;
    uint32_t& last = m_lastSeqFrom[size_t(sender)];
    if (measuring) {
        ++m_stats.relays;
        // The sender may have been stepped with a slightly later time than this bot; the check
        // keeps the unsigned subtraction from wrapping to a huge latency.
        m_stats.latency.Add(nowUs >= sentUs ? nowUs - sentUs : 0);
        // From 10 to 13 counts two missing reports. A zero means nothing was heard from this
        // sender yet, so its first relay opens no gap.
        if (last != 0 && seq > last + 1)
            m_stats.gaps += seq - last - 1;
        else if (last != 0 && seq <= last)
            ++m_stats.late;
    }
    // Kept up to date outside the measured window too, so that the window does not open with a
    // false gap.
    if (seq > last)
        last = seq;
}

void CBot::SendReport(uint64_t nowUs, bool measuring)
{
    // At 20 Hz the interval is 50000 us. A report due at 1000000 and sent at 1010000 leaves the
    // next one at 1050000; sent at 1070000, the next is due at 1120000.
    const uint64_t intervalUs = uint64_t(1e6 / m_options.rateHz);
    // Keep the rate even when a pass came late, without bunching reports up.
    m_ullNextReportUs = m_ullNextReportUs + intervalUs > nowUs ? m_ullNextReportUs + intervalUs : nowUs + intervalUs;
    if (m_options.mode == BotMode::Drive) {
        if (!m_bDriving)
            return;  // nothing to report until the car is ours
        // Numbered only when a report really goes out, since receivers read a skipped number as a
        // loss.
        ++m_uSeq;
        SendDriverReport(nowUs);
    } else {
        ++m_uSeq;
        SendOnFootReport(nowUs);
    }
    ++m_live.sent;
    if (measuring)
        ++m_stats.sent;
}

void CBot::SendDriverReport(uint64_t nowUs)
{
    // 8 / 10 = 0.8 radians per second, a lap in about 7.9 s. The bot number shifts the angle so
    // the bots are not all at the same point of their circles.
    const float w = DRIVE_SPEED / DRIVE_RADIUS;
    const float a = w * float(double(nowUs - m_ullStartUs) / 1e6) + float(m_nIndex);
    DriverRecord driver;
    driver.usKeys = uint16_t(m_nIndex);
    driver.usVehicle = m_usCar;
    driver.byHealth = m_byHealth;
    driver.byArmour = m_byArmour;
    VehicleStateRecord car;
    car.vecPosition = Vector3{m_fHomeX + DRIVE_RADIUS * std::cos(a), m_fHomeY + DRIVE_RADIUS * std::sin(a), GROUND_Z};
    car.vecSpeed = Vector3{-DRIVE_SPEED * std::sin(a) / 50.0f, DRIVE_SPEED * std::cos(a) / 50.0f, 0.0f};
    // A turn by the angle a about the vertical axis; a quaternion takes half the angle.
    car.quatRotation = Quaternion{0.0f, 0.0f, std::sin(a / 2.0f), std::cos(a / 2.0f)};
    car.fHealth = CAR_HEALTH;
    car.afAuxPair[0] = float(nowUs >> 12);
    car.afAuxPair[1] = float(nowUs & 0xFFF);
    car.usAuxWord = uint16_t(m_uSeq);
    SendGame(MSG_DRIVER_SYNC, EncodeDriverSync(m_uAckedSet, driver, car), HIGH_PRIORITY, UNRELIABLE_SEQUENCED);
}

void CBot::SendOnFootReport(uint64_t nowUs)
{
    OnFootRecord onFoot;
    onFoot.vecPosition = Vector3{m_fHomeX, m_fHomeY, GROUND_Z};
    if (m_options.mode == BotMode::Walk) {
        const float w = WALK_SPEED / WALK_RADIUS;
        const float a = w * float(double(nowUs - m_ullStartUs) / 1e6) + float(m_nIndex);
        onFoot.vecPosition.x += WALK_RADIUS * std::cos(a);
        onFoot.vecPosition.y += WALK_RADIUS * std::sin(a);
        // Per tick of 1/50 s, as the game counts speed.
        onFoot.vecVelocity = Vector3{-WALK_SPEED * std::sin(a) / 50.0f, WALK_SPEED * std::cos(a) / 50.0f, 0.0f};
    }
    onFoot.fHeading = float(m_nIndex);
    onFoot.byHealth = m_byHealth;
    onFoot.byArmour = m_byArmour;
    AimRecord aim;
    aim.vecAimPosition = onFoot.vecPosition;
    // A float holds integers exactly up to 2^24, so the time is split at 12 bits and the number is
    // cut to 24. The high part stays exact for 2^36 us, about 19 hours.
    aim.vecAimDirection = Vector3{float(nowUs >> 12), float(nowUs & 0xFFF), float(m_uSeq & 0xFFFFFF)};
    SendGame(MSG_AIM_SYNC, EncodeAimSync(m_uAckedSet, onFoot, aim), HIGH_PRIORITY, UNRELIABLE_SEQUENCED);
}

void CBot::SendChat(bool measuring)
{
    std::string text = "bot" + std::to_string(m_nIndex) + " says hello " + std::to_string(m_uSeq);
    if (text.size() > size_t(CHAT_TEXT_LIMIT))
        text.resize(size_t(CHAT_TEXT_LIMIT));
    BitWriter out;
    out.WriteString16(text);
    SendGame(MSG_CHAT, out, HIGH_PRIORITY, RELIABLE);
    if (measuring)
        ++m_stats.chatSent;
}

void CBot::ChooseClass()
{
    BitWriter current;
    current.WriteU8(0);
    SendGame(MSG_CLASS_CYCLE, current, HIGH_PRIORITY, RELIABLE_ORDERED);
    m_state = State::ChoosingClass;
}

void CBot::RequestStore()
{
    BitWriter request;
    // An empty request still tells the server that no files are wanted. The state is left at
    // Joining, by which Handle knows it may go on.
    if (!m_bDownload) {
        request.WriteU8(0);
        request.WriteU16(0);
        SendGame(MSG_DOWNLOAD_REQUEST, request, HIGH_PRIORITY, RELIABLE_ORDERED);
        return;
    }
    m_pTransfer = RakNet::FileListTransfer::GetInstance();
    m_pPeer->AttachPlugin(m_pTransfer);
    // The set number returned here goes into the request, so the transfer must be set up before
    // the request is sent. The true hands the receiver over to RakNet for deletion.
    const uint16_t setId = m_pTransfer->SetupReceive(new StoreReceiver(m_bDownloaded), true,
                                                     m_pPeer->GetSystemAddressFromIndex(0));
    // The count travels in one byte, so at most 255 digests are asked for.
    const size_t count = m_options.storeDigests.size() < 255 ? m_options.storeDigests.size() : 255;
    request.WriteU8(uint8_t(count));
    request.WriteU16(setId);
    for (size_t i = 0; i < count; ++i)
        request.WriteBytes(m_options.storeDigests[i].data(), m_options.storeDigests[i].size());
    SendGame(MSG_DOWNLOAD_REQUEST, request, HIGH_PRIORITY, RELIABLE_ORDERED);
    m_state = State::Downloading;
}
