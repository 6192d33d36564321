#pragma once
// SHA-256 of bytes or of a file (read in pieces), and the lower-case hex
// form of a digest. Used where a file's identity must be checked later:
// the plugins and scripts a session ran with.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

using Sha256Digest = std::array<uint8_t, 32>;

class CSha256 {
public:
    CSha256();
    void Update(const void* data, size_t length);
    Sha256Digest Finish();

private:
    void Block(const uint8_t* block);

    uint32_t m_auState[8];
    uint8_t m_abyBuffer[64];
    size_t m_nBuffered = 0;
    uint64_t m_ullLength = 0;
};

Sha256Digest Sha256(const void* data, size_t length);
// False when the file cannot be read.
bool Sha256File(const std::string& path, Sha256Digest& digest);
std::string HexText(const uint8_t* data, size_t length);
