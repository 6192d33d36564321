// Queries answered on another thread while the main thread keeps renaming the
// server and changing the player list: every reply must show one published
// state whole, never a mix of two. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/config.h"
#include "net/query.h"
#include "platform/clock.h"

namespace {

constexpr int QUERIES = 20000;
constexpr int PUBLICATIONS = 3000;

// Wraps at MAX_PLAYERS + 1 so that both a full and an empty list come up: with 100 slots, round
// 100 has 100 players and round 101 has none.
int PlayersOf(int round) { return round % (QuerySnapshot::MAX_PLAYERS + 1); }

// Derives each field it sets from the round number, so a reply can be checked against itself
// without knowing which round was current. Round 205 is odd and has a password, 205 % 101 = 3
// players named "205.0" to "205.2", and a maximum of 1 + 5 = 6.
std::shared_ptr<const QuerySnapshot> Round(int round)
{
    ServerConfig config;
    snprintf(config.szServerName, sizeof config.szServerName, "Round %d", round);
    snprintf(config.szGameMode, sizeof config.szGameMode, "Mode %d", round);
    snprintf(config.szPassword, sizeof config.szPassword, "%s", round % 2 ? "pw" : "");
    config.nMaxPlayers = 1 + round % 100;
    auto snapshot = std::make_shared<QuerySnapshot>();
    snapshot->SetSettings(config);
    for (int slot = 0; slot < PlayersOf(round); ++slot)
        snapshot->AddPlayer(slot, (std::to_string(round) + "." + std::to_string(slot)).c_str());
    return snapshot;
}

class CReader {
public:
    CReader(const uint8_t* data, int length) : m_p(data), m_n(length) {}
    bool Take(void* out, int n)
    {
        // Comparing n with the bytes left avoids the overflow that m_at + n could give for a huge
        // length.
        if (n < 0 || n > m_n - m_at)
            return false;
        memcpy(out, m_p + m_at, static_cast<size_t>(n));
        m_at += n;
        return true;
    }
    uint32_t Little(int n)
    {
        // Zeroed so that shorter fields widen correctly: the bytes 2C 01 read with n = 2 give 300.
        // n must not exceed 4, the size of b.
        uint8_t b[4] = {};
        if (!Take(b, n))
            m_bad = true;
        return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t(b[3]) << 24);
    }
    std::string Text(int n)
    {
        // The length comes from the reply, so it is checked before anything is allocated; one that
        // does not fit gives an empty text, which RoundOf turns into -2.
        std::string s(n > 0 && n <= m_n - m_at ? static_cast<size_t>(n) : 0, '\0');
        if (!Take(&s[0], static_cast<int>(s.size())))
            m_bad = true;
        return s;
    }
    bool AtEnd() const { return !m_bad && m_at == m_n; }

private:
    const uint8_t* m_p;
    int m_n;
    int m_at = 0;
    bool m_bad = false;
};

int RoundOf(const std::string& text, const char* prefix)
{
    int round = -1;
    std::string format = std::string(prefix) + "%d";
    return sscanf(text.c_str(), format.c_str(), &round) == 1 ? round : -2;
}

// Checks one reply; returns an empty string when it is one whole state.
class CCheckingReply final : public IRawReply {
public:
    // Runs on the receiver thread; the test reads the members after joining it, so they need no
    // lock.
    void Send(const uint8_t* data, int length) override
    {
        ++m_nReplies;
        if (length < 11 || memcmp(data, "TZ04", 4) != 0) {
            Fail("bad header");
            return;
        }
        CReader r(data + 11, length - 11);
        if (data[10] == 'i') {
            char version[12];
            r.Take(version, 12);
            const uint32_t password = r.Little(1);
            const uint32_t players = r.Little(2);
            const uint32_t maxPlayers = r.Little(2);
            const int round = RoundOf(r.Text(static_cast<int>(r.Little(4))), "Round ");
            const int modeRound = RoundOf(r.Text(static_cast<int>(r.Little(4))), "Mode ");
            // The map name is the same in every round and proves nothing; it is read to move the
            // cursor on, or AtEnd would fail.
            r.Text(static_cast<int>(r.Little(4)));
            if (!r.AtEnd() || round < 0 || modeRound != round || players != uint32_t(PlayersOf(round)) ||
                maxPlayers != uint32_t(1 + round % 100) || password != uint32_t(round % 2))
                Fail("mixed info reply");
        } else {
            const uint32_t count = r.Little(2);
            int round = -1;
            for (uint32_t i = 0; i < count; ++i) {
                const std::string name = r.Text(static_cast<int>(r.Little(1)));
                int nameRound = -1, slot = -1;
                // Round fills the slots from 0 without gaps, so entry i must carry slot i. The
                // first name sets the round that the others must share.
                if (sscanf(name.c_str(), "%d.%d", &nameRound, &slot) != 2 || slot != int(i) ||
                    (round >= 0 && nameRound != round))
                    Fail("mixed client list");
                round = nameRound;
            }
            // An empty list has no name that tells its round, so a count of 0 passes as it is.
            if (!r.AtEnd() || (count > 0 && count != uint32_t(PlayersOf(round))))
                Fail("client list count does not match");
        }
    }
    void Fail(const char* what)
    {
        if (m_failure.empty())
            m_failure = what;
    }
    int m_nReplies = 0;
    std::string m_failure;
};

}  // namespace

TEST(QueryConcurrency, RepliesShowOneWholeStateWhileTheMainThreadChangesIt)
{
    CQueryHandler handler(SystemClock(), QueryRateSettings());
    // Published before the thread starts, because a handler without a snapshot leaves queries
    // unanswered and the reply count would fall short.
    handler.Publish(Round(0));

    std::atomic<bool> started{false};
    CCheckingReply reply;
    std::thread receiver([&] {
        const uint8_t info[11] = {'T', 'A', 'Z', 'U', 1, 2, 3, 4, 5, 6, 'i'};
        const uint8_t clients[11] = {'T', 'A', 'Z', 'U', 1, 2, 3, 4, 5, 6, 'c'};
        started = true;
        for (int i = 0; i < QUERIES; ++i) {
            const uint8_t* request = (i % 2) ? clients : info;
            // The source is loopback, which the rate limit exempts; otherwise most of the 20000
            // queries could go unanswered.
            handler.OnRawDatagram(RawDatagram{request, 11, 0x0100007F, 40000}, reply);
        }
    });

    // Waits until the receiver runs, so that the publications do not all happen before its first
    // query.
    while (!started)
        std::this_thread::yield();
    for (int round = 1; round <= PUBLICATIONS; ++round)
        handler.Publish(Round(round));
    receiver.join();

    EXPECT_EQ(reply.m_nReplies, QUERIES);
    EXPECT_EQ(reply.m_failure, "");
}
