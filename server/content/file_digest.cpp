#include "content/file_digest.h"

#include <cstdio>
#include <memory>

#include "DR_SHA1.h"

namespace {

constexpr size_t DIGEST_CHUNK_BYTES = 256 * 1024;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

FileDigest Finish(CSHA1& sha)
{
    sha.Final();
    FileDigest digest{};
    sha.GetHash(digest.data());
    return digest;
}

}  // namespace

DigestResult DigestFile(const std::string& path, uint64_t expectedSize, FileDigest& digest, uint32_t& size)
{
    if (expectedSize >= STORE_FILE_SIZE_LIMIT)
        return DigestResult::TooLarge;
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file)
        return DigestResult::Unreadable;

    std::unique_ptr<unsigned char[]> buffer(new unsigned char[DIGEST_CHUNK_BYTES]);
    CSHA1 sha;
    uint64_t total = 0;
    for (;;) {
        const size_t got = std::fread(buffer.get(), 1, DIGEST_CHUNK_BYTES, file.get());
        if (got > 0) {
            total += got;
            // Grown past what was listed: the size the clients were to be
            // told is wrong already.
            if (total > expectedSize)
                return DigestResult::Unreadable;
            sha.Update(buffer.get(), static_cast<UINT_32>(got));
        }
        if (got < DIGEST_CHUNK_BYTES)
            break;
    }
    if (std::ferror(file.get()) || total != expectedSize)
        return DigestResult::Unreadable;
    digest = Finish(sha);
    size = static_cast<uint32_t>(total);
    return DigestResult::Ok;
}

FileDigest DigestBytes(const void* data, size_t length)
{
    CSHA1 sha;
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Update takes 32-bit lengths.
    while (length > 0) {
        const size_t piece = length < DIGEST_CHUNK_BYTES ? length : DIGEST_CHUNK_BYTES;
        sha.Update(bytes, static_cast<UINT_32>(piece));
        bytes += piece;
        length -= piece;
    }
    return Finish(sha);
}
