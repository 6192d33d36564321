#pragma once
// The content digest of a store file: RakNet's SHA-1 over the whole file,
// fed in fixed-size pieces so that memory use does not grow with the file.
#include <array>
#include <cstdint>
#include <string>

using FileDigest = std::array<uint8_t, 20>;

// Files of this size or more are never offered: the file-list transfer
// carries sizes and offsets in 32 bits.
constexpr uint64_t STORE_FILE_SIZE_LIMIT = uint64_t(1) << 32;

enum class DigestResult {
    Ok,
    Unreadable,  // could not be opened or read, or changed size while read
    TooLarge,    // STORE_FILE_SIZE_LIMIT bytes or more
};

// Digest and size of the file at `path`. `expectedSize` is what the
// directory listing reported; a file that is larger is refused before it is
// read, and one whose length read differs from it is Unreadable (it changed
// during the scan).
DigestResult DigestFile(const std::string& path, uint64_t expectedSize, FileDigest& digest, uint32_t& size);

// The digest of bytes in memory (the same function, for tests and tools).
FileDigest DigestBytes(const void* data, size_t length);
