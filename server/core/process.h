#pragma once
// The process's start-up, main loop and shutdown, in their fixed order.
// Returns the exit code: 0 after an orderly stop, 1 on a fatal start-up error.
int RunServerProcess(int argc, char** argv);
