#include "core/process.h"

#include "core/output.h"
#include "core/server.h"
#include "core/stop_flag.h"
#include "platform/clock.h"
#include "platform/sleep.h"

int RunServerProcess(int argc, char** argv)
{
    if (!OpenLogFile("server_log.txt"))
        Output("Failed to open server_log.txt in append mode.");
    Output("\n Corvana Multiplayer Server");
    Output(" -------------------------------");
    Output(" v0.4\n");

    int exitCode = 0;
    {
        CServer server(SystemClock());
        if (!server.Construct(argc, argv)) {
            CloseLogFile();
            return 1;
        }
        while (!IsStopRequested()) {
            server.Tick();
            SleepMilliseconds(5);
        }
    }
    CloseLogFile();
    return exitCode;
}
