#pragma once
// A network endpoint with the connection guard in its raw slot, on
// 127.0.0.1 and a free port, for tests and measurements of the handshake
// budget. A connection that opens ends its handshake, as the server's
// connection-opened handler does.
#include <atomic>
#include <chrono>
#include <cstdint>

#include "net/connection_guard.h"
#include "net/network.h"
#include "platform/clock.h"
#include "support/raknet_craft.h"

constexpr int GUARDED_WAIT_MS = 5000;

// A manual clock the receive thread may read while the test moves it.
class CSharedManualClock final : public IClock {
public:
    uint32_t Milliseconds() override { return m_uMs.load(); }
    uint64_t Microseconds() override { return uint64_t(m_uMs.load()) * 1000; }
    void Advance(uint32_t ms) { m_uMs += ms; }

private:
    std::atomic<uint32_t> m_uMs{1000};
};

// The endpoint with the guard in its slot; a connection that opens ends its
// handshake, as the server's connection-opened handler does.
class GuardedEndpoint {
public:
    explicit GuardedEndpoint(int budget, IClock* clock = nullptr, bool install = true)
        : m_guard(clock ? *clock : m_clock, budget)
    {
        if (install)
            m_network.SetRawDatagramHandler(RAW_SLOT_GUARD, &m_guard);
        m_bStarted = m_network.Start(CNetwork::MAX_CONNECTIONS, 0, "", "127.0.0.1");
        s_pActive = this;
        m_network.RegisterHandler(146, &GuardedEndpoint::OnOpened);
    }
    ~GuardedEndpoint()
    {
        m_network.Shutdown();
        s_pActive = nullptr;
    }

    bool Started() const { return m_bStarted; }
    uint16_t Port() const { return m_network.GetBoundPort(); }
    CConnectionGuard& Guard() { return m_guard; }
    int Opened() const { return m_nOpened.load(); }
    void Pump() { m_network.ProcessPackets(); }

    // Pumps until the predicate holds; false after timeoutMs.
    template <class Predicate>
    bool PumpUntil(Predicate predicate, int timeoutMs = GUARDED_WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!predicate()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            Pump();
            craft::PauseBriefly();
        }
        return true;
    }

private:
    static void OnOpened(int playerId, int, const uint8_t*, int)
    {
        s_pActive->m_guard.OnConnectionOpened(s_pActive->m_network, playerId);
        ++s_pActive->m_nOpened;
    }

    static GuardedEndpoint* s_pActive;
    CSharedManualClock m_clock;
    CConnectionGuard m_guard;
    CNetwork m_network;  // after the guard: its receive thread ends first
    std::atomic<int> m_nOpened{0};
    bool m_bStarted = false;
};
