#pragma once
// The one-byte stop flag: 0 keep running, 1 stop requested. Set by the signal
// handler and by the plugin function that stops the server; the main loop
// reads it before every tick.
void RequestStop();
bool IsStopRequested();
void ClearStopRequest();  // a new in-process server (tests) starts running
