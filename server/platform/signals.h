#pragma once
// Stop signals. SIGINT (Ctrl+C), SIGTERM (service managers, kill) and SIGHUP
// (the terminal went away) only set the server's stop flag; the main loop
// finishes its tick and shuts down in order.

// Installs the handler with sigaction; false if any of the three could not
// be installed.
bool InstallStopSignalHandlers();

// SIGUSR1 asks for the log file to be reopened (log rotation: move the file
// away, then send the signal). The handler only sets a flag; the main loop
// takes it with TakeLogReopenRequest() and reopens between ticks.
bool InstallLogReopenSignalHandler();
bool TakeLogReopenRequest();
void RequestLogReopen();
