#pragma once
// The in-process server the handler fuzz targets feed: built once per
// process in a temporary working directory, with a manual clock, its network
// endpoint started on 127.0.0.1 port 0 and no plugins.
//
// Before every input the harness puts the server back into one known shape:
//   slot 0  a joined player ("Fuzzer"), through the player pool's Add
//   slot 1  a connection that has not joined yet
//   others  no connection, no player
// and forgets any bans an input made. None of these slots has a RakNet
// connection behind it, so whatever the handlers send goes nowhere.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class CServer;
class CManualClock;
class CPlayer;

// A property every input must keep: when it does not, the reason goes to
// standard error and the process aborts, so that libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                          \
    do {                                                                                          \
        if (!(cond)) {                                                                            \
            std::fprintf(stderr, "%s fuzz: check failed: %s (line %d)\n", TAZU_FUZZ_TARGET, #cond, \
                         __LINE__);                                                               \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

namespace fuzz {

constexpr int JOINED_SLOT = 0;
constexpr int CONNECTED_SLOT = 1;
constexpr int EMPTY_SLOT = 2;
constexpr const char* PLAYER_NAME = "Fuzzer";
constexpr const char* ADMIN_PASSWORD = "fuzzpass";

// Builds the server on the first call; aborts the process if it cannot
// (a fuzz target without its server would report nothing but noise).
CServer& Server();
CManualClock& Clock();

// The known shape described above.
void ResetServer();
// Puts the joined player into the world as a spawned player on foot.
void SpawnJoinedPlayer(CPlayer& player);

// Sends standard output to /dev/null unless TAZU_FUZZ_VERBOSE is set: every
// handler logs, and libFuzzer reports on standard error.
void SilenceOutput();

// A heap copy of exactly `length` bytes, so that AddressSanitizer reports a
// read one byte past a payload (a slice of the fuzzer's input would not).
class CExactBuffer {
public:
    CExactBuffer(const uint8_t* data, size_t length);
    ~CExactBuffer();
    CExactBuffer(const CExactBuffer&) = delete;
    CExactBuffer& operator=(const CExactBuffer&) = delete;
    const uint8_t* Data() const { return m_pData; }
    size_t Length() const { return m_nLength; }

private:
    uint8_t* m_pData;
    size_t m_nLength;
};

// Reads an input front to back; past its end every read yields 0.
class CInput {
public:
    CInput(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    bool Empty() const { return m_nPos >= m_nSize; }
    size_t Remaining() const { return m_nSize - m_nPos; }
    uint8_t U8() { return Empty() ? 0 : m_pData[m_nPos++]; }
    uint16_t U16()
    {
        const uint16_t hi = U8();
        return static_cast<uint16_t>((hi << 8) | U8());
    }
    // Up to `length` bytes (fewer at the end of the input).
    const uint8_t* Take(size_t length, size_t& taken)
    {
        taken = length < Remaining() ? length : Remaining();
        const uint8_t* p = m_pData + m_nPos;
        m_nPos += taken;
        return p;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

}  // namespace fuzz
