/*
 * Collects records of the main loop's inputs and digests of what it sent in a memory buffer, and
 * writes them to disk from a second thread. The On... methods append to m_pending; BeginPass
 * closes the previous pass and now and then hands the buffer to the queue. WriterLoop joins the
 * queued chunks into one block, compressed when zlib is built in, and starts a new part once the
 * current one is large enough. Close drains the queue before it closes the file, and a fatal
 * signal sends the buffered rest out through WriteOnCrash.
 */
#include "journal/journal.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "journal/journal_format.h"
#include "journal/redact.h"
#include "platform/output.h"
#include "shared/message_ids.h"

#ifdef TAZU_HAVE_ZLIB
#include <zlib.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAZU_JOURNAL_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TAZU_JOURNAL_SANITIZER 1
#endif
#ifdef TAZU_JOURNAL_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// The signals after which the buffered records are still written.
constexpr int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int FATAL_SIGNAL_COUNT = sizeof(FATAL_SIGNALS) / sizeof(FATAL_SIGNALS[0]);

// The journal to save on a crash, or null. Whoever exchanges it for null does the writing, so a
// second fatal signal during that work does not start it again.
std::atomic<CJournal*> g_pCrashJournal{nullptr};
struct sigaction g_aPreviousActions[FATAL_SIGNAL_COUNT];

void OnFatalSignal(int signal)
{
    if (CJournal* journal = g_pCrashJournal.exchange(nullptr))
        journal->WriteOnCrash();
    // Puts the earlier action back before raising the signal again, so the process ends, or an
    // earlier handler runs, as it would have without the journal. The signal is blocked while this
    // handler runs, so the raised one arrives on return.
    for (int i = 0; i < FATAL_SIGNAL_COUNT; ++i)
        if (FATAL_SIGNALS[i] == signal)
            sigaction(signal, &g_aPreviousActions[i], nullptr);
    raise(signal);
}

#ifdef TAZU_JOURNAL_SANITIZER
// The sanitizer keeps SIGSEGV to itself; it calls this before it ends the
// process instead.
void OnSanitizerDeath()
{
    if (CJournal* journal = g_pCrashJournal.exchange(nullptr))
        journal->WriteOnCrash();
}
#endif

void InstallCrashHandler(CJournal* journal)
{
    g_pCrashJournal.store(journal);
#ifdef TAZU_JOURNAL_SANITIZER
    __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int i = 0; i < FATAL_SIGNAL_COUNT; ++i)
        sigaction(FATAL_SIGNALS[i], &action, &g_aPreviousActions[i]);
}

// Restores the earlier actions if this journal is still the registered one; otherwise the handlers
// are left as they are.
void RemoveCrashHandler(CJournal* journal)
{
    CJournal* expected = journal;
    if (g_pCrashJournal.compare_exchange_strong(expected, nullptr))
        for (int i = 0; i < FATAL_SIGNAL_COUNT; ++i)
            sigaction(FATAL_SIGNALS[i], &g_aPreviousActions[i], nullptr);
}

// Carries on after a short write or an interrupted one. False means that some of the data may
// already be in the file.
bool WriteAll(int fd, const char* data, size_t length)
{
    while (length > 0) {
        const ssize_t wrote = write(fd, data, length);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        data += wrote;
        length -= size_t(wrote);
    }
    return true;
}

// Layout: the kind, the length before compression, the stored length, then the bytes. Both lengths
// are equal for a stored block.
std::string BlockBytes(uint8_t kind, size_t rawLength, const std::string& stored)
{
    std::string block;
    block.reserve(JOURNAL_BLOCK_HEADER_SIZE + stored.size());
    block += char(kind);
    PutU32(block, uint32_t(rawLength));
    PutU32(block, uint32_t(stored.size()));
    block += stored;
    return block;
}

}  // namespace

CJournal::~CJournal()
{
    Close();
}

bool CJournal::Open(const JournalSettings& settings)
{
    if (IsOpen())
        return false;
    m_settings = settings;
    // Makes just the last folder of the path; one that already exists is fine.
    if (mkdir(m_settings.directory.c_str(), 0700) != 0 && errno != EEXIST) {
        Output("Journal: cannot create the folder %s (%s).", m_settings.directory.c_str(), std::strerror(errno));
        return false;
    }
    m_nPart = 0;
    if (!OpenPart(true))
        return false;
    m_pending.clear();
    m_ullPass = 0;
    m_bStopping = false;
#ifdef TAZU_HAVE_ZLIB
    auto* stream = new z_stream();
    if (deflateInit(stream, 1) != Z_OK) {
        delete stream;
        close(m_nFd);
        m_nFd = -1;
        return false;
    }
    m_pStream = stream;
#endif
    // The thread starts once the file and the compressor are ready, since it uses both without
    // further checks. The crash handler comes last, when there is a complete journal to save.
    m_writer = std::thread(&CJournal::WriterLoop, this);
    InstallCrashHandler(this);
    return true;
}

// Runs on the opening thread for the first part and on the writer's for later ones, where report
// is false and nothing is printed. A session "a" gives a.tzj, then a.2.tzj, a.3.tzj.
bool CJournal::OpenPart(bool report)
{
    ++m_nPart;
    std::string path = m_settings.directory + "/" + m_settings.session;
    if (m_nPart > 1)
        path += "." + std::to_string(m_nPart);
    path += ".tzj";
    // O_EXCL makes an existing file an error, so an earlier journal of the same name is not
    // overwritten or continued.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (report)
            Output("Journal: cannot create %s (%s).", path.c_str(), std::strerror(errno));
        return false;
    }
    const std::string header = m_settings.header + "part " + std::to_string(m_nPart) + "\n";
    std::string start(JOURNAL_MAGIC, sizeof JOURNAL_MAGIC);
    PutU32(start, uint32_t(header.size()));
    start += header;
    if (!WriteAll(fd, start.data(), start.size())) {
        close(fd);
        return false;
    }
    if (m_nPart == 1)
        m_szPath = path;
    if (m_nFd >= 0)
        close(m_nFd);
    // Replaced once the new part has its complete header; after a failure the old descriptor stays
    // in use.
    m_nFd = fd;
    m_ullPartBytes = start.size();
    m_ullWritten += start.size();
    return true;
}

void CJournal::Close()
{
    if (!IsOpen())
        return;
    RemoveCrashHandler(this);
    // The digests still held go in before JR_END, so that the end mark is the last record.
    AppendSent();
    m_pending += char(JR_END);
    HandOver();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex so that the writer cannot test the flag, miss the change and then
        // sleep through the notification.
        m_bStopping = true;
    }
    m_wake.notify_one();
    // The writer empties the queue before it returns. The compressor and the descriptor are in its
    // hands until then, so they are released after the join.
    if (m_writer.joinable())
        m_writer.join();
#ifdef TAZU_HAVE_ZLIB
    if (m_pStream) {
        deflateEnd(static_cast<z_stream*>(m_pStream));
        delete static_cast<z_stream*>(m_pStream);
        m_pStream = nullptr;
    }
#endif
    close(m_nFd);
    m_nFd = -1;
}

void CJournal::BeginPass()
{
    if (!m_bWriteErrorTold && m_nWriteError.load() != 0) {
        m_bWriteErrorTold = true;
        Output("Journal: writing %s failed (%s); what follows is missing from it.", m_szPath.c_str(),
               std::strerror(m_nWriteError.load()));
    }
    AppendSent();
    // The hand-over comes before the new pass mark, so a chunk ends between two passes. With
    // passesPerHandOver at 10 every tenth call hands over, or an earlier one if the buffer has
    // reached HAND_OVER_BYTES.
    if (++m_uPassesHeld >= m_settings.passesPerHandOver || m_pending.size() >= HAND_OVER_BYTES) {
        HandOver();
        m_uPassesHeld = 0;
    }
    ++m_ullPass;
    m_pending += char(JR_PASS);
    PutVarint(m_pending, m_ullPass);
}

void CJournal::AppendSent()
{
    const std::vector<SentChain>& chains = m_sent.Chains();
    if (chains.empty())
        return;
    m_pending += char(JR_SENT);
    PutVarint(m_pending, chains.size());
    for (const SentChain& chain : chains) {
        m_pending += char(chain.target);
        // Shifted by one so that player -1 is stored as 0 in an unsigned byte.
        m_pending += char(uint8_t(chain.player + 1));
        PutVarint(m_pending, uint64_t(chain.id));
        PutVarint(m_pending, chain.count);
        PutU32(m_pending, chain.digest);
    }
    m_sent.Clear();
}

void CJournal::HandOver()
{
    if (m_pending.empty())
        return;
    std::string chunk;
    chunk.swap(m_pending);
    // The swap leaves an empty string, so the old capacity is reserved again to spare the next
    // passes the repeated growth.
    m_pending.reserve(chunk.capacity());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(chunk));
        ++m_ullHanded;
    }
    m_wake.notify_one();
}

void CJournal::OnClockMilliseconds(uint32_t value)
{
    m_pending += char(JR_CLOCK_MS);
    PutU32(m_pending, value);
}

void CJournal::OnClockMicroseconds(uint64_t value)
{
    m_pending += char(JR_CLOCK_US);
    // Stores the step from the last reading, which is a small number: 1000 then 1250 gives 250. A
    // clock that goes back, 1250 then 1200, gives -50, which is why it is signed.
    PutZigzag(m_pending, int64_t(value - m_ullLastUs));
    m_ullLastUs = value;
}

// Join requests and admin logins are replaced by their redacted form before anything is appended,
// so the original payload does not enter the buffer. A null payload or a length of zero or less is
// recorded as size 0.
void CJournal::OnMessage(int playerId, int id, int receivedId, const uint8_t* payload, int length)
{
    std::string redacted;
    if (id == MSG_JOIN_REQUEST)
        redacted = RedactJoinRequest(payload, length, m_settings.serverPassword);
    else if (id == MSG_ADMIN_LOGIN)
        redacted = RedactAdminLogin(payload, length, m_settings.adminPassword);
    if (id == MSG_JOIN_REQUEST || id == MSG_ADMIN_LOGIN) {
        payload = reinterpret_cast<const uint8_t*>(redacted.data());
        length = int(redacted.size());
    }
    m_pending += char(JR_MESSAGE);
    PutVarint(m_pending, uint64_t(playerId + 1));
    PutVarint(m_pending, uint64_t(id));
    PutVarint(m_pending, uint64_t(receivedId));
    const size_t size = payload && length > 0 ? size_t(length) : 0;
    PutVarint(m_pending, size);
    m_pending.append(reinterpret_cast<const char*>(payload), size);
}

void CJournal::OnConnectionAddress(int playerId, uint32_t address, uint16_t port)
{
    m_pending += char(JR_ADDRESS);
    PutVarint(m_pending, uint64_t(playerId));
    // The first three octets (the first octet is the lowest byte).
    PutU32(m_pending, m_settings.maskAddresses ? address & 0x00FFFFFFu : address);
    // Low byte first: port 0x1234 is stored as 0x34, 0x12.
    m_pending += char(uint8_t(port));
    m_pending += char(uint8_t(port >> 8));
}

void CJournal::OnValue(JournalValue kind, int64_t value)
{
    m_pending += char(JR_VALUE);
    m_pending += char(kind);
    PutZigzag(m_pending, value);
}

void CJournal::OnSent(SendTarget target, int playerId, const BitWriter& message, int priority, int reliability)
{
    m_sent.Add(target, playerId, message, priority, reliability);
}

void CJournal::OnConsoleLine(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    m_pending += char(JR_CONSOLE);
    PutVarint(m_pending, length);
    m_pending.append(text ? text : "", length);
}

void CJournal::WriteBlock(uint8_t kind, const std::string& raw, const std::string& stored)
{
    const std::string block = BlockBytes(kind, raw.size(), stored);
    if (WriteAll(m_nFd, block.data(), block.size())) {
        m_ullPartBytes += block.size();
        m_ullWritten += block.size();
    } else if (m_nWriteError.load() == 0) {
        // The first error is kept for BeginPass to report once; later ones do not replace it. EIO
        // stands in when errno is 0, because 0 here means no error.
        m_nWriteError = errno != 0 ? errno : EIO;
    }
}

void CJournal::WriterLoop()
{
    // Named, so that an owner (or a measurement) can tell its share of CPU.
    pthread_setname_np(pthread_self(), "tazu-journal");
    for (;;) {
        std::string chunk;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
            // Empty after the wait means stopping, so the thread ends with nothing left unwritten
            // in the queue.
            if (m_queue.empty())
                return;
            // Everything queued goes into one block.
            chunk = std::move(m_queue.front());
            m_queue.pop_front();
            size_t taken = 1;
            while (!m_queue.empty()) {
                chunk += m_queue.front();
                m_queue.pop_front();
                ++taken;
            }
            // Compression and disk writes run without the mutex, so a hand-over does not wait for
            // them.
            lock.unlock();
            // Tested before this chunk is written, so a part may pass partBytes: at a limit of
            // 1000, a part at 990 takes the next chunk whole, and the one after that closes it.
            const bool rotate = m_ullPartBytes >= m_settings.partBytes;
            if (rotate)
                chunk += char(JR_NEXT_PART);
#ifdef TAZU_HAVE_ZLIB
            auto* stream = static_cast<z_stream*>(m_pStream);
            std::string out;
            out.resize(deflateBound(stream, uLong(chunk.size())) + 64);
            stream->next_in = reinterpret_cast<Bytef*>(chunk.data());
            stream->avail_in = uInt(chunk.size());
            stream->next_out = reinterpret_cast<Bytef*>(out.data());
            stream->avail_out = uInt(out.size());
            // A sync flush makes everything so far readable while later blocks still build on it.
            // Finishing ends the stream, and the reset below lets the next part be decompressed
            // without this one.
            deflate(stream, rotate ? Z_FINISH : Z_SYNC_FLUSH);
            out.resize(out.size() - stream->avail_out);
            WriteBlock(JOURNAL_BLOCK_DEFLATE, chunk, out);
            if (rotate)
                deflateReset(stream);
#else
            WriteBlock(JOURNAL_BLOCK_STORED, chunk, chunk);
#endif
            // A part that cannot be made is told by the main thread.
            if (rotate && !OpenPart(false) && m_nWriteError.load() == 0)
                m_nWriteError = errno != 0 ? errno : EIO;
            // Counted after the write, since WriteOnCrash takes equal counts to mean that the
            // writer has finished with the file.
            m_ullDone += taken;
        }
    }
}

void CJournal::WriteOnCrash()
{
    // The writer finishes what it was given, for up to two seconds.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The wait has a limit because the crash may have happened on the writer thread itself, which
    // would then never catch up.
    while (m_ullDone.load() != m_ullHanded.load() && std::chrono::steady_clock::now() < until)
        usleep(1000);
    if (m_pending.empty() || m_nFd < 0)
        return;
    std::string block;
    // Stored uncompressed, because the compressor's state belongs to the writer.
    block += char(JOURNAL_BLOCK_STORED);
    PutU32(block, uint32_t(m_pending.size()));
    PutU32(block, uint32_t(m_pending.size()));
    WriteAll(m_nFd, block.data(), block.size());
    WriteAll(m_nFd, m_pending.data(), m_pending.size());
    m_pending.clear();
}
