#pragma once
// What runs around the main loop when the server runs as a program: the
// operator console, the stall watchdog, the tick times of the last minute,
// log reopening on SIGUSR1 and what the service manager is told (ready,
// status with the player count, watchdog keep-alives, stopping).
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/console.h"
#include "core/stall_watchdog.h"
#include "core/tick_stats.h"
#include "platform/console_input.h"

class CServer;
class IClock;

class CServiceLoop {
public:
    // `clock` is read on the watchdog's thread as well: the system clock.
    CServiceLoop(CServer& server, IClock& clock);
    ~CServiceLoop();
    CServiceLoop(const CServiceLoop&) = delete;
    CServiceLoop& operator=(const CServiceLoop&) = delete;

    // Opens the console's sources, starts the watchdog and tells the
    // service manager the server is ready.
    void Start();
    // After every main-loop pass, with the clock's microseconds around it.
    void AfterTick(uint64_t startUs, uint64_t endUs);
    // The main loop has ended: the watchdog stops, the service manager
    // hears that the server is stopping.
    void Stop();

    CConsoleInput& Input() { return m_input; }
    CConsole& Console() { return m_console; }

private:
    void UpdateStatus();

    CServer& m_server;
    IClock& m_clock;
    CTickStats m_stats;
    CConsoleInput m_input;
    CConsole m_console;
    std::unique_ptr<CStallWatchdog> m_pWatchdog;
    uint64_t m_ullWatchdogIntervalUs = 0;
    uint64_t m_ullLastKeepAliveUs = 0;
    int m_nLastPlayerCount = -1;
    int m_nLastMaxPlayers = -1;
    bool m_bStarted = false;
    // Set by the watchdog's thread when a stall ends: the status text goes
    // back to the player count.
    std::atomic<bool> m_bStatusStale{false};
};
