#include "support/files.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>
#include <vector>

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string PatternBytes(size_t size, unsigned seed)
{
    std::string data(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (char& c : data) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 23);
    }
    return data;
}

TempDir::TempDir(const std::string& prefix)
{
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()))
        m_strPath = buffer.data();
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (Ok())
        std::filesystem::remove_all(m_strPath, ec);
}

void TempDir::Write(const std::string& name, const std::string& content) const
{
    std::ofstream(m_strPath + "/" + name, std::ios::binary) << content;
}

ScopedWorkDir::ScopedWorkDir(const std::string& prefix) : TempDir(prefix)
{
    char cwd[4096];
    if (!TempDir::Ok() || !getcwd(cwd, sizeof cwd))
        return;
    m_strPrevious = cwd;
    m_bEntered = m_bInside = chdir(Path().c_str()) == 0;
}

ScopedWorkDir::~ScopedWorkDir()
{
    Restore();
}

bool ScopedWorkDir::Restore()
{
    if (!m_bInside)
        return true;
    m_bInside = false;
    return chdir(m_strPrevious.c_str()) == 0;
}
