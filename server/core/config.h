#pragma once
// Settings from the command line and the configuration files. Defaults first,
// then the command line, then server.cfg, then the build's own file, then the
// server-name suffix.
#include "platform/server_config.h"


// The build's own second configuration file.
#if defined(__i386__)
constexpr const char* BUILD_CONFIG_FILE = "server32.cfg";
#else
constexpr const char* BUILD_CONFIG_FILE = "server64.cfg";
#endif

// Also warns, one line each, about arguments that look like options but are
// none (and are no option's value).
void ApplyCommandLine(ServerConfig& config, int argc, const char* const* argv);
// Whether an argument after the program name is exactly `option`.
bool HasCommandLineOption(int argc, const char* const* argv, const char* option);
// Reads server.cfg then the build's file from the working directory; a
// missing file is skipped silently.
void ReadConfigFiles(ServerConfig& config);
// Reads one file with the 512-byte line buffer; false when it cannot be opened.
bool ReadConfigFile(ServerConfig& config, const char* path);
// A first word within two edits of a known key gets a "did you mean" warning
// naming the file and line (when given); other unknown words are comments.
void ParseConfigLine(ServerConfig& config, const char* line, const char* file = nullptr, int lineNumber = 0);
