#pragma once
// Telling the service manager how the server is doing (systemd's notify
// protocol, Type=notify): ready, a status text, the watchdog keep-alive and
// stopping. Outside a service (no NOTIFY_SOCKET) every call does nothing; a
// build without libsystemd has only the do-nothing calls.
#include <cstdint>

// Whether this build can tell a service manager anything.
bool ServiceNotifyBuiltIn();

void NotifyServiceReady();
void NotifyServiceStatus(const char* text);
void NotifyServiceStopping();
// The keep-alive, to be sent more often than the interval below.
void NotifyServiceWatchdog();
// Microseconds within which the service manager wants a keep-alive (its
// WatchdogSec=); 0 when it wants none.
uint64_t ServiceWatchdogIntervalUs();
