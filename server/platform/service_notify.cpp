/*
 * Forwards readiness, status, stopping and keep-alive states to the service manager through
 * sd_notify, or compiles to stubs when TAZU_HAVE_SYSTEMD is undefined, so callers need no
 * conditional code of their own.
 */
#include "platform/service_notify.h"

#include <string>

#ifdef TAZU_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#ifdef TAZU_HAVE_SYSTEMD

bool ServiceNotifyBuiltIn()
{
    return true;
}

void NotifyServiceReady()
{
    sd_notify(0, "READY=1");
}

void NotifyServiceStatus(const char* text)
{
    // A null text sends a bare "STATUS=".
    const std::string message = std::string("STATUS=") + (text ? text : "");
    sd_notify(0, message.c_str());
}

void NotifyServiceStopping()
{
    sd_notify(0, "STOPPING=1");
}

void NotifyServiceWatchdog()
{
    sd_notify(0, "WATCHDOG=1");
}

uint64_t ServiceWatchdogIntervalUs()
{
    uint64_t interval = 0;
    // Zero means no watchdog and negative an error; both become 0.
    return sd_watchdog_enabled(0, &interval) > 0 ? interval : 0;
}

#else

bool ServiceNotifyBuiltIn()
{
    return false;
}

void NotifyServiceReady() {}
void NotifyServiceStatus(const char*) {}
void NotifyServiceStopping() {}
void NotifyServiceWatchdog() {}
uint64_t ServiceWatchdogIntervalUs()
{
    return 0;
}

#endif
