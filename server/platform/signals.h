#pragma once
// Stop signals. SIGINT (Ctrl+C), SIGTERM (service managers, kill) and SIGHUP
// (the terminal went away) only set the server's stop flag; the main loop
// finishes its tick and shuts down in order.

// Installs the handler with sigaction; false if any of the three could not
// be installed.
bool InstallStopSignalHandlers();
