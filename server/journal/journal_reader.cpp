/*
 * Turns the part files of a session journal back into passes. NextPass drives the work:
 * ParseRecord takes one record at a time from m_data, and ReadMore appends the next block's bytes,
 * inflated if need be, when the buffer is used up or a record runs past its end. A next-part
 * record makes ParseRecord open the following file, so the caller sees one run of passes across
 * the parts. Open must have succeeded before NextPass is called.
 */
#include "journal/journal_reader.h"

#include <cstring>

#include "journal/journal_format.h"

#ifdef TAZU_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

// Length fields are checked against these limits, 1 MiB and 256 MiB, before a buffer of that size
// is allocated; a damaged field could otherwise ask for almost 4 GiB.
constexpr uint32_t MAX_HEADER_BYTES = 1u << 20;
constexpr uint32_t MAX_BLOCK_BYTES = 256u << 20;

bool ReadU32(FILE* file, uint32_t& value)
{
    uint8_t b[4];
    if (std::fread(b, 1, 4, file) != 4)
        return false;
    // Built byte by byte so that the host's byte order does not matter: the bytes 10 27 00 00 give
    // 0x2710, which is 10000.
    value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

}  // namespace

CJournalReader::~CJournalReader()
{
    if (m_pFile)
        std::fclose(m_pFile);
#ifdef TAZU_HAVE_ZLIB
    if (m_pStream) {
        inflateEnd(static_cast<z_stream*>(m_pStream));
        delete static_cast<z_stream*>(m_pStream);
    }
#endif
}

bool CJournalReader::Open(const std::string& path)
{
    m_szPath = path;
    return OpenPart(path, true);
}

bool CJournalReader::OpenPart(const std::string& path, bool first)
{
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = std::fopen(path.c_str(), "rb");
    if (!m_pFile) {
        m_szError = "cannot open " + path;
        return false;
    }
    char magic[4];
    uint32_t headerLength = 0;
    if (std::fread(magic, 1, 4, m_pFile) != 4 || std::memcmp(magic, JOURNAL_MAGIC, 4) != 0 ||
        !ReadU32(m_pFile, headerLength) || headerLength > MAX_HEADER_BYTES) {
        m_szError = path + " is no session journal";
        return false;
    }
    std::string header(headerLength, '\0');
    if (std::fread(&header[0], 1, headerLength, m_pFile) != headerLength) {
        m_szError = path + ": the header is cut short";
        return false;
    }
    // Later parts have a header too, but it is read only to reach the first block behind it.
    if (first) {
        size_t at = 0;
        while (at < header.size()) {
            size_t end = header.find('\n', at);
            if (end == std::string::npos)
                end = header.size();
            const std::string line = header.substr(at, end - at);
            const size_t space = line.find(' ');
            // The split is at the first space, so a value may contain spaces: "build a b" gives
            // the key "build" and the value "a b". A line without a space becomes a key with an
            // empty value.
            m_header.emplace_back(line.substr(0, space), space == std::string::npos ? "" : line.substr(space + 1));
            at = end + 1;
        }
    }
    // Counted only once the header has been read in full; ParseRecord derives the next part's file
    // name from this number.
    ++m_nPart;
#ifdef TAZU_HAVE_ZLIB
    if (!m_pStream) {
        auto* stream = new z_stream();
        inflateInit(stream);
        m_pStream = stream;
    } else {
        // Each part has a deflate stream of its own, so the inflate state starts afresh here,
        // while m_data, m_nPos and m_ullLastUs carry over from the part before.
        inflateReset(static_cast<z_stream*>(m_pStream));
    }
#endif
    m_bNoMoreData = false;
    return true;
}

std::string CJournalReader::HeaderValue(const std::string& key) const
{
    for (const auto& line : m_header)
        if (line.first == key)
            return line.second;
    return std::string();
}

bool CJournalReader::ReadMore()
{
    if (!m_pFile || m_bNoMoreData)
        return false;
    uint8_t head[JOURNAL_BLOCK_HEADER_SIZE];
    // A short read sets no error text, here or for the block's bytes below, so a journal that
    // simply stops is told apart from a damaged one.
    if (std::fread(head, 1, sizeof head, m_pFile) != sizeof head) {
        m_bNoMoreData = true;
        return false;
    }
    const uint8_t kind = head[0];
    const uint32_t raw = uint32_t(head[1]) | uint32_t(head[2]) << 8 | uint32_t(head[3]) << 16 | uint32_t(head[4]) << 24;
    const uint32_t stored = uint32_t(head[5]) | uint32_t(head[6]) << 8 | uint32_t(head[7]) << 16 | uint32_t(head[8]) << 24;
    if (raw > MAX_BLOCK_BYTES || stored > MAX_BLOCK_BYTES) {
        m_szError = "a block of the journal is damaged";
        m_bNoMoreData = true;
        return false;
    }
    std::string bytes(stored, '\0');
    if (stored && std::fread(&bytes[0], 1, stored, m_pFile) != stored) {
        m_bNoMoreData = true;  // cut short: the process died while writing it
        return false;
    }
    // Drop what was parsed already.
    m_data.erase(0, m_nPos);
    // A record may straddle two blocks, so its unparsed start stays in front of the new bytes:
    // with 10 bytes held and m_nPos at 7, 3 remain, and a block of 100 raw bytes makes 103.
    m_nPos = 0;
    if (kind == JOURNAL_BLOCK_STORED) {
        m_data += bytes;
        return true;
    }
#ifdef TAZU_HAVE_ZLIB
    if (kind == JOURNAL_BLOCK_DEFLATE) {
        auto* stream = static_cast<z_stream*>(m_pStream);
        const size_t start = m_data.size();
        m_data.resize(start + raw);
        stream->next_in = reinterpret_cast<Bytef*>(&bytes[0]);
        stream->avail_in = uInt(bytes.size());
        stream->next_out = reinterpret_cast<Bytef*>(&m_data[start]);
        stream->avail_out = uInt(raw);
        const int status = inflate(stream, Z_SYNC_FLUSH);
        // The block must fill its raw length exactly. Z_BUF_ERROR only says that no further
        // progress was possible, so the space left over decides whether the block was short.
        if ((status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) || stream->avail_out != 0) {
            m_data.resize(start);
            m_szError = "a compressed block of the journal is damaged";
            m_bNoMoreData = true;
            return false;
        }
        return true;
    }
    m_szError = "the journal is compressed, and this build has no zlib";
#else
    m_szError = "a block of the journal is of an unknown kind";
#endif
    m_bNoMoreData = true;
    return false;
}

// One record from m_data into the pass; false when the data ends inside it
// (m_nPos is left before it).
bool CJournalReader::ParseRecord(JournalPass& pass, bool& passDone)
{
    CRecordReader in(reinterpret_cast<const uint8_t*>(m_data.data()) + m_nPos, m_data.size() - m_nPos);
    const uint8_t type = in.U8();
    JournalEvent event;
    event.type = type;
    // Held back until the whole record is known to be there: a record cut off by the end of the
    // data is parsed again from its start, and its difference must not be added twice.
    uint64_t newLastUs = m_ullLastUs;
    switch (type) {
    case JR_PASS:
        m_ullNextPass = in.Varint();
        m_bHaveNextPass = true;
        passDone = true;
        break;
    case JR_CLOCK_MS:
        pass.ms.push_back(in.U32());
        break;
    case JR_CLOCK_US:
        // Unsigned wrap-around makes negative differences work: after a reading of 1000, a stored
        // 5 decodes to -3 and gives 997.
        newLastUs = m_ullLastUs + uint64_t(in.Zigzag());
        break;
    case JR_MESSAGE: {
        event.slot = int(in.Varint()) - 1;
        event.id = int(in.Varint());
        event.receivedId = int(in.Varint());
        const size_t length = size_t(in.Varint());
        const uint8_t* bytes = in.Bytes(length);
        if (bytes)
            event.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        break;
    }
    case JR_ADDRESS:
        event.slot = int(in.Varint());
        event.address = in.U32();
        event.port = in.U8();
        // The low byte comes first, so 50 1F gives 0x1F50, port 8016. Two statements keep the two
        // reads in that order, which a single expression would not guarantee.
        event.port = uint16_t(event.port | in.U8() << 8);
        break;
    case JR_VALUE:
        event.valueKind = in.U8();
        event.value = in.Zigzag();
        break;
    case JR_CONSOLE: {
        const size_t length = size_t(in.Varint());
        const uint8_t* bytes = in.Bytes(length);
        if (bytes)
            event.bytes.assign(reinterpret_cast<const char*>(bytes), length);
        break;
    }
    case JR_SENT: {
        const size_t count = size_t(in.Varint());
        std::vector<SentChain> chains;
        for (size_t i = 0; i < count && !in.Failed(); ++i) {
            SentChain chain;
            chain.target = in.U8();
            chain.player = int(in.U8()) - 1;
            chain.id = int(in.Varint());
            chain.count = uint32_t(in.Varint());
            chain.digest = in.U32();
            chains.push_back(chain);
        }
        // This record precedes the PASS marker of the following pass, so the chains belong to the
        // pass being filled now.
        if (!in.Failed())
            pass.sent = std::move(chains);
        break;
    }
    case JR_NEXT_PART:
    case JR_END:
        break;
    default:
        m_szError = "unknown record " + std::to_string(type) + " in pass " + std::to_string(pass.number);
        m_bNoMoreData = true;
        return false;
    }
    if (in.Failed())
        return false;
    if (type == JR_CLOCK_US) {
        m_ullLastUs = newLastUs;
        pass.us.push_back(newLastUs);
    }
    if (type == JR_MESSAGE || type == JR_ADDRESS || type == JR_VALUE || type == JR_CONSOLE)
        pass.events.push_back(std::move(event));
    m_nPos += in.Position();
    if (type == JR_END) {
        m_bEnded = true;
        passDone = true;
    } else if (type == JR_NEXT_PART) {
        // With the first part at "journal/a.tzj" and m_nPart at 1, the next file is
        // "journal/a.2.tzj". The name is built from the first path each time, so the suffixes do
        // not pile up.
        const std::string base = m_szPath.substr(0, m_szPath.size() - 4);  // without ".tzj"
        if (!OpenPart(base + "." + std::to_string(m_nPart + 1) + ".tzj", false))
            m_bNoMoreData = true;
    }
    return true;
}

bool CJournalReader::NextPass(JournalPass& pass)
{
    pass = JournalPass();
    // A pass that was cut short leaves m_bHaveNextPass false, so it is returned once and the call
    // after it ends the run.
    if (m_bEnded || !m_bHaveNextPass)
        return false;
    pass.number = m_ullNextPass;
    m_bHaveNextPass = false;
    bool passDone = false;
    while (!passDone) {
        if (m_nPos >= m_data.size() || !ParseRecord(pass, passDone)) {
            if (!m_szError.empty() && m_bNoMoreData)
                break;
            if (!ReadMore())
                break;  // the data ends here: the pass is the last one, cut short
        }
    }
    pass.complete = passDone && (m_bHaveNextPass || m_bEnded);
    return true;
}
