#pragma once
// CJournal: the session journal. It records, per main-loop pass, what came
// into the game (clock readings, messages, connection addresses, pings and
// ban answers, console lines) and a digest of what the server sent, so that
// tazu-replay can run the session again. The main thread appends records
// to a buffer and hands it on every few passes; a writer thread compresses and
// writes it, and starts a new part file when one reaches its size limit.
// A crash of the process still writes what the main thread had buffered.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "journal/sent_digest.h"
#include "net/journal_hooks.h"

struct JournalSettings {
    std::string directory = "journal";
    std::string session;          // file name without ".tzj"
    std::string header;           // "key value" lines (journal_format.h)
    uint64_t partBytes = 64ull << 20;
    bool maskAddresses = true;    // keep only the /24 of each address
    // The main thread hands its records to the writer every this many
    // passes, or sooner once it holds HAND_OVER_BYTES (what it holds when
    // the process dies is written by the crash handler).
    uint32_t passesPerHandOver = 16;
    // The passwords offers are compared with, read as each offer is
    // recorded (plugins may change them while the server runs).
    const char* serverPassword = "";
    const char* adminPassword = "";
};

class CJournal final : public IJournalRecorder {
public:
    CJournal() = default;
    ~CJournal() override;  // Close()
    CJournal(const CJournal&) = delete;
    CJournal& operator=(const CJournal&) = delete;

    // Creates the folder and the first part; false (with nothing running)
    // when the file cannot be made.
    bool Open(const JournalSettings& settings);
    // Writes the last pass's digest and the end, and waits for the writer.
    void Close();
    bool IsOpen() const { return m_nFd >= 0; }
    // The first part's path.
    const std::string& Path() const { return m_szPath; }

    // A new main-loop pass begins; the one before it is complete.
    void BeginPass();
    uint64_t Pass() const { return m_ullPass; }

    void OnClockMilliseconds(uint32_t value);
    void OnClockMicroseconds(uint64_t value);

    void OnMessage(int playerId, int id, int receivedId, const uint8_t* payload, int length) override;
    void OnConnectionAddress(int playerId, uint32_t address, uint16_t port) override;
    void OnValue(JournalValue kind, int64_t value) override;
    void OnSent(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability) override;
    void OnConsoleLine(const char* text) override;

    // Bytes written to disk so far (all parts, headers included).
    uint64_t BytesWritten() const { return m_ullWritten.load(); }

    // Called from the fatal-signal handler: writes what is buffered.
    void WriteOnCrash();

private:
    void AppendSent();
    void HandOver();
    void WriterLoop();
    // The next part file; `report` names a failure on the console (the
    // writer thread leaves that to the main thread).
    bool OpenPart(bool report);
    void WriteBlock(uint8_t kind, const std::string& raw, const std::string& stored);

    JournalSettings m_settings;
    std::string m_szPath;
    int m_nFd = -1;
    int m_nPart = 0;
    uint64_t m_ullPartBytes = 0;

    static constexpr size_t HAND_OVER_BYTES = 64 * 1024;

    // Main thread.
    std::string m_pending;
    uint32_t m_uPassesHeld = 0;
    uint64_t m_ullPass = 0;
    uint64_t m_ullLastUs = 0;
    CSentDigest m_sent;

    // Handed from the main thread to the writer.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::string> m_queue;
    bool m_bStopping = false;
    std::atomic<uint64_t> m_ullHanded{0};
    std::atomic<uint64_t> m_ullDone{0};
    std::atomic<uint64_t> m_ullWritten{0};
    // The writer's first failure (errno), told once by the main thread.
    std::atomic<int> m_nWriteError{0};
    bool m_bWriteErrorTold = false;
    std::thread m_writer;
    void* m_pStream = nullptr;  // the writer's deflate state (zlib builds)
};
