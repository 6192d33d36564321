#include "core/config.h"

void ApplyCommandLine(ServerConfig&, int, const char* const*) {}
void ReadConfigFiles(ServerConfig&) {}
bool ReadConfigFile(ServerConfig&, const char*) { return false; }
void ParseConfigLine(ServerConfig&, const char*) {}
void AppendNameSuffix(ServerConfig&) {}
