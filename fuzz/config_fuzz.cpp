// The configuration reader: the input as one line for ParseConfigLine (up to
// its first NUL, as a C string ends), and the same bytes as a whole file for
// ReadConfigFile with its 512-byte line buffer. After either, every text
// setting must still be terminated inside its field and the numbers that the
// reader clamps must lie in their ranges.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/config.h"
#include "fuzz_server.h"

namespace {

template <size_t N>
bool Terminated(const char (&field)[N])
{
    return std::memchr(field, '\0', N) != nullptr;
}

void CheckConfig(const ServerConfig& c)
{
    FUZZ_CHECK(Terminated(c.szPassword) && Terminated(c.szServerName) && Terminated(c.szMapName));
    FUZZ_CHECK(Terminated(c.szGameMode) && Terminated(c.szAdminPassword) && Terminated(c.szPlugins));
    FUZZ_CHECK(Terminated(c.szBindHost) && Terminated(c.szVersion) && Terminated(c.szCmdLineBindHost));
    FUZZ_CHECK(Terminated(c.szNameSuffix));
    FUZZ_CHECK(c.nMaxPlayers >= 1 && c.nMaxPlayers <= c.nMaxPlayersCap);
}

std::string g_szPath;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::SilenceOutput();
    const char* tmp = std::getenv("TMPDIR");
    g_szPath = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/tazu-fuzz-config-" + std::to_string(getpid()) + ".cfg";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // As one line, in an exact-size copy with its terminator.
    {
        const std::string line(reinterpret_cast<const char*>(data), size);
        const fuzz::CExactBuffer copy(reinterpret_cast<const uint8_t*>(line.c_str()), size + 1);
        ServerConfig config;
        ParseConfigLine(config, reinterpret_cast<const char*>(copy.Data()));
        CheckConfig(config);
    }
    // As a file.
    {
        FILE* file = std::fopen(g_szPath.c_str(), "wb");
        if (!file)
            return 0;
        const bool written = std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (!written)
            return 0;
        ServerConfig config;
        FUZZ_CHECK(ReadConfigFile(config, g_szPath.c_str()));
        CheckConfig(config);
        std::remove(g_szPath.c_str());
    }
    return 0;
}
