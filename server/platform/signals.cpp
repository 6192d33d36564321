#include "platform/signals.h"

#include <signal.h>

#include <initializer_list>

#include "platform/stop_flag.h"

namespace {
// Runs in signal context: a lock-free byte store and nothing else.
void OnStopSignal(int)
{
    RequestStop();
}
}  // namespace

bool InstallStopSignalHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Restart interrupted system calls; the loop's 5 ms sleep resumes on its
    // own and sees the flag before the next tick.
    action.sa_flags = SA_RESTART;
    bool ok = true;
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        ok = (sigaction(signalNumber, &action, nullptr) == 0) && ok;
    return ok;
}
