#pragma once
// The process's start-up, main loop and shutdown, in their fixed order.
// Returns the exit code: 0 after an orderly stop, 1 on a fatal start-up error.
int RunServerProcess(int argc, char** argv);

class CServer;
class CServiceLoop;
// The main loop: while no stop has been requested, one tick and then a 5 ms
// pause. The flag is tested before every tick, so a stop requested during a
// tick (by a signal, a plugin or the console) ends the loop right after that
// tick. The service loop, if any, runs after every tick (console commands,
// watchdog, log reopening, service notifications).
void RunMainLoop(CServer& server, CServiceLoop* service = nullptr);
