#include "core/process.h"

#include <exception>
#include <memory>
#include <unistd.h>

#include "core/config.h"
#include "core/config_keys.h"
#include "platform/output.h"
#include "core/server.h"
#include "core/service.h"
#include "platform/stop_flag.h"
#include "platform/clock.h"
#include "platform/signals.h"
#include "platform/sleep.h"
#include "plugins/plugin_manager.h"

namespace {

constexpr uint32_t LOOP_PAUSE_MS = 5;

// Plugins and everything they load run with the server's rights, so the
// server does not start as root unless the owner asks for it explicitly.
bool RefuseToRunAsRoot(int argc, const char* const* argv)
{
    if (geteuid() != 0)
        return false;
    if (HasCommandLineOption(argc, argv, "-allow-server-runas-root"))
        return false;
    Output("Refusing to run as root; pass -allow-server-runas-root to allow it.");
    return true;
}

// --help, -h and --version answer and end the process before anything is
// opened: no log line, no port.
bool AnswerInformationOption(int argc, const char* const* argv)
{
    if (HasCommandLineOption(argc, argv, "--help") || HasCommandLineOption(argc, argv, "-h")) {
        PrintUsage(argc > 0 && argv ? argv[0] : nullptr);
        return true;
    }
    if (HasCommandLineOption(argc, argv, "--version")) {
        Output("%s", TAZU_VERSION_LINE);
        return true;
    }
    return false;
}

int Run(int argc, char** argv)
{
    const char* const* args = argv;
    if (AnswerInformationOption(argc, args))
        return 0;

    // 1. The plugin manager (and with it the server function table) exists
    //    before anything can log.
    PluginManager();

    // 2. The log file.
    if (!OpenLogFile("server_log.txt"))
        Output("Failed to open server_log.txt in append mode.");

    // 3. Banner.
    Output("\n Corvana Multiplayer Server");
    Output(" -------------------------------");
    Output(" v0.4\n");

    if (RefuseToRunAsRoot(argc, args)) {
        CloseLogFile();
        return 1;
    }

    // 4. Stop signals, and SIGUSR1 for log rotation.
    if (!InstallStopSignalHandlers())
        Output("Warning: could not install the stop signal handlers.");
    if (!InstallLogReopenSignalHandler())
        Output("Warning: could not install the SIGUSR1 handler (log reopening).");

    // 5. The server object.
    auto server = std::make_unique<CServer>(SystemClock());
    if (!server->Construct(argc, args)) {
        server.reset();
        CloseLogFile();
        return 1;
    }

    // 6. Every plugin may still refuse; the first refusal ends start-up and
    //    no shutdown callback is raised.
    if (!PluginManager().OnServerInitialise()) {
        Output("One or more plugins failed to initialise, quitting.\n");
        server.reset();
        CloseLogFile();
        return 1;
    }

    // 7. The main loop, with the console, the stall watchdog and the service
    //    manager's notifications around it.
    CServiceLoop service(*server, SystemClock());
    service.Start();
    RunMainLoop(*server, &service);
    service.Stop();

    // 8.-10.
    PluginManager().OnServerShutdown();
    server.reset();
    CloseLogFile();
    return 0;
}

}  // namespace

void RunMainLoop(CServer& server, CServiceLoop* service)
{
    IClock& clock = server.GetClock();
    while (!IsStopRequested()) {
        const uint64_t start = clock.Microseconds();
        server.Tick();
        if (service)
            service->AfterTick(start, clock.Microseconds());
        SleepMilliseconds(LOOP_PAUSE_MS);
    }
}

int RunServerProcess(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        Output("Fatal error: %s", e.what());
    } catch (...) {
        Output("Fatal error.");
    }
    CloseLogFile();
    return 1;
}
