#pragma once
// A process's CPU time and resident memory from /proc, and the programs a
// comparison starts and stops.
#include <cstdint>
#include <string>
#include <vector>

// User plus system time of the process so far, in seconds; -1 when unknown.
double ProcessCpuSeconds(int pid);
// Its resident set in KiB; -1 when unknown.
long ProcessResidentKiB(int pid);

// Starts `argv[0]` with these arguments in `directory`, its output going to
// `logPath`. Returns the process id, or -1.
int StartProgram(const std::vector<std::string>& argv, const std::string& directory, const std::string& logPath);
// Asks it to stop (SIGINT), waits up to `graceMs`, then kills it. True when
// it ended by itself.
bool StopProgram(int pid, int graceMs);
// The directory the running executable lives in.
std::string ExecutableDirectory();
// A UDP port on 127.0.0.1 that was free a moment ago; 0 when none was found.
uint16_t FreeUdpPort();
