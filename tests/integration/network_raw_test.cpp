// The raw-datagram hook: handlers see the game socket's datagrams before
// RakNet does, in slot order; a consumed datagram never reaches RakNet and
// its receive buffer goes back to RakNet; replies are sent unframed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "net/network.h"
#include "support/server_fixture.h"

namespace {

// A plain UDP socket on loopback.
class UdpSocket {
public:
    UdpSocket()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        timeval tv{0, 200 * 1000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~UdpSocket() { close(m_fd); }
    void SendTo(uint16_t port, const std::string& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // One datagram, or empty after the receive time-out.
    std::string Receive()
    {
        char buffer[2048];
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    uint16_t LocalPort() const
    {
        sockaddr_in self{};
        socklen_t length = sizeof self;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&self), &length);
        return ntohs(self.sin_port);
    }

private:
    int m_fd;
};

// Consumes datagrams that start with its prefix and answers "ACK:" + rest.
class PrefixHandler : public IRawDatagramHandler {
public:
    explicit PrefixHandler(std::string prefix, bool reply = true) : m_prefix(std::move(prefix)), m_bReply(reply) {}
    bool OnRawDatagram(const RawDatagram& d, IRawReply& reply) override
    {
        ++m_nSeen;
        m_uLastAddress = d.address;
        m_usLastPort = d.port;
        // No allocation on this path: under AddressSanitizer freed blocks
        // sit in quarantine and would look like a leak in the memory test.
        if (static_cast<size_t>(d.length) < m_prefix.size() || std::memcmp(d.data, m_prefix.data(), m_prefix.size()) != 0)
            return false;
        ++m_nConsumed;
        if (m_bReply) {
            const std::string text(reinterpret_cast<const char*>(d.data), static_cast<size_t>(d.length));
            const std::string answer = "ACK:" + text.substr(m_prefix.size());
            reply.Send(reinterpret_cast<const uint8_t*>(answer.data()), static_cast<int>(answer.size()));
        }
        return true;
    }
    std::atomic<int> m_nSeen{0};
    std::atomic<int> m_nConsumed{0};
    std::atomic<uint32_t> m_uLastAddress{0};
    std::atomic<uint16_t> m_usLastPort{0};

private:
    std::string m_prefix;
    bool m_bReply;
};

// Real-time bounded wait for a counter driven by RakNet's receive thread
// (generous: on a busy machine that thread may wait long for a core).
bool WaitForCount(const std::atomic<int>& counter, int target, int timeoutMs = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (counter.load() < target) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Installs a handler for the scope of a test; removing it waits for any
// call in progress, so the handler may then go.
class ScopedRawHandler {
public:
    ScopedRawHandler(CNetwork& network, int slot, IRawDatagramHandler* handler)
        : m_network(network), m_nSlot(slot)
    {
        m_network.SetRawDatagramHandler(slot, handler);
    }
    ~ScopedRawHandler() { m_network.SetRawDatagramHandler(m_nSlot, nullptr); }

private:
    CNetwork& m_network;
    int m_nSlot;
};

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::stol(line.substr(6));
    return -1;
}

class NetworkRaw : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_server.Started()); }
    ServerFixture m_server;
};

TEST_F(NetworkRaw, HandlersAreAskedInSlotOrderAndRepliesAreUnframed)
{
    PrefixHandler guard("GRD");
    PrefixHandler query("QRY");
    ScopedRawHandler querySlot(m_server.Network(), RAW_SLOT_QUERY, &query);
    ScopedRawHandler guardSlot(m_server.Network(), RAW_SLOT_GUARD, &guard);
    m_server.Network().SetRawDatagramHandler(RAW_SLOT_COUNT, &guard);  // no such slot: ignored
    m_server.Network().SetRawDatagramHandler(-1, &guard);

    UdpSocket udp;
    udp.SendTo(m_server.Port(), "GRDone");
    EXPECT_EQ(udp.Receive(), "ACK:one");  // exactly the bytes given, no RakNet header
    EXPECT_EQ(guard.m_nConsumed.load(), 1);
    EXPECT_EQ(query.m_nSeen.load(), 0);  // consumed before its turn
    EXPECT_EQ(guard.m_uLastAddress.load(), 0x0100007Fu);
    EXPECT_EQ(guard.m_usLastPort.load(), udp.LocalPort());

    udp.SendTo(m_server.Port(), "QRYtwo");
    EXPECT_EQ(udp.Receive(), "ACK:two");
    EXPECT_EQ(guard.m_nSeen.load(), 2);
    EXPECT_EQ(query.m_nConsumed.load(), 1);

    // What nobody consumes is RakNet's: a game client still gets in, and
    // every one of its datagrams passed both handlers first.
    const int seenBefore = query.m_nSeen.load();
    EXPECT_NE(m_server.ConnectClient(), nullptr);
    EXPECT_GT(query.m_nSeen.load(), seenBefore);
    EXPECT_EQ(query.m_nConsumed.load(), 1);
}

TEST_F(NetworkRaw, RemovedHandlerIsNeverCalledAfterwards)
{
    PrefixHandler guard("X");
    PrefixHandler witness("never");
    ScopedRawHandler witnessSlot(m_server.Network(), RAW_SLOT_QUERY, &witness);
    auto guardSlot = std::make_unique<ScopedRawHandler>(m_server.Network(), RAW_SLOT_GUARD, &guard);

    const uint16_t port = m_server.Port();
    std::atomic<bool> stop{false};
    std::thread flood([&] {
        UdpSocket udp;
        for (int i = 0; i < 20000 && !stop.load(); ++i)
            udp.SendTo(port, "Xflood");
    });
    const bool flowing = WaitForCount(guard.m_nConsumed, 50);
    guardSlot.reset();  // while datagrams still arrive
    const int seenAtRemoval = guard.m_nSeen.load();
    stop.store(true);
    flood.join();
    ASSERT_TRUE(flowing);

    // Once the witness has seen fresh datagrams, they went past the empty
    // guard slot.
    const int witnessBefore = witness.m_nSeen.load();
    UdpSocket udp;
    for (int i = 0; i < 5; ++i)
        udp.SendTo(m_server.Port(), "Xafter");
    ASSERT_TRUE(WaitForCount(witness.m_nSeen, witnessBefore + 5));
    EXPECT_EQ(guard.m_nSeen.load(), seenAtRemoval);
}

TEST_F(NetworkRaw, ConsumedDatagramsHandTheirBuffersBack)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer quarantines freed memory instead of reusing it, so
    // resident memory grows here whatever the code does; the plain 64-bit
    // and 32-bit builds measure it.
    GTEST_SKIP() << "resident memory is not meaningful under AddressSanitizer";
#endif
    PrefixHandler guard("LEAK", false);
    ScopedRawHandler guardSlot(m_server.Network(), RAW_SLOT_GUARD, &guard);
    UdpSocket udp;
    const uint16_t port = m_server.Port();
    const std::string datagram = "LEAK" + std::string(1000, 'x');

    // Paced in batches, each waited for until it stops making progress (for
    // a stretch of real time, since on a busy machine the receive thread can
    // wait long for a core), so that a busy machine dropping loopback
    // datagrams only costs more sends.
    constexpr auto IDLE_LIMIT = std::chrono::milliseconds(50);
    auto consume = [&](int wanted) {
        const int start = guard.m_nConsumed.load();
        for (int sent = 0; sent < wanted * 3 && guard.m_nConsumed.load() - start < wanted; sent += 500) {
            for (int i = 0; i < 500; ++i)
                udp.SendTo(port, datagram);
            int last = guard.m_nConsumed.load();
            auto progressed = std::chrono::steady_clock::now();
            while (last - start < sent + 500 && std::chrono::steady_clock::now() - progressed < IDLE_LIMIT) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const int now = guard.m_nConsumed.load();
                if (now != last)
                    progressed = std::chrono::steady_clock::now();
                last = now;
            }
        }
        return guard.m_nConsumed.load() - start;
    };

    consume(2000);  // warm-up: RakNet's buffer pool reaches its size
    const long before = ResidentKilobytes();
    const int consumed = consume(20000);
    const long after = ResidentKilobytes();
    ASSERT_GT(before, 0);
    ASSERT_GE(consumed, 20000) << "too few datagrams arrived for the measure to mean anything";
    // Each receive buffer is about 1.5 KB: a leak would be some 30 MB here.
    EXPECT_LT(after - before, 8 * 1024) << "resident memory grew from " << before << " kB to " << after << " kB";
}

}  // namespace
