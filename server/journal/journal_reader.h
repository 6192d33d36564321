#pragma once
// Reads a session journal pass by pass, following its part files.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "journal/sent_digest.h"

struct JournalEvent {
    uint8_t type = 0;        // JR_MESSAGE, JR_ADDRESS, JR_VALUE or JR_CONSOLE
    int slot = -1;           // MESSAGE, ADDRESS
    int id = 0;              // MESSAGE: handler identifier
    int receivedId = 0;      // MESSAGE
    std::string bytes;       // MESSAGE payload, CONSOLE text
    uint32_t address = 0;    // ADDRESS
    uint16_t port = 0;       // ADDRESS
    uint8_t valueKind = 0;   // VALUE
    int64_t value = 0;       // VALUE
};


struct JournalPass {
    uint64_t number = 0;
    std::vector<uint32_t> ms;
    std::vector<uint64_t> us;
    std::vector<JournalEvent> events;
    std::vector<SentChain> sent;  // sorted as the journal wrote them
    bool complete = false;        // the journal goes on after it (its digest is known)
};

class CJournalReader {
public:
    CJournalReader() = default;
    ~CJournalReader();
    CJournalReader(const CJournalReader&) = delete;
    CJournalReader& operator=(const CJournalReader&) = delete;

    // Opens the first part and reads its header; false with Error() set.
    bool Open(const std::string& path);
    const std::string& Error() const { return m_szError; }
    // The header's "key value" lines, in order.
    const std::vector<std::pair<std::string, std::string>>& Header() const { return m_header; }
    // The first value of a key, or "".
    std::string HeaderValue(const std::string& key) const;

    // The next pass; false at the end (Error() tells a damaged file from
    // the end of the session). The first pass returned is pass 0.
    bool NextPass(JournalPass& pass);
    // True once the session's end record was read.
    bool Ended() const { return m_bEnded; }

private:
    bool OpenPart(const std::string& path, bool first);
    bool ReadMore();
    bool ParseRecord(JournalPass& pass, bool& passDone);

    std::string m_szPath;
    std::string m_szError;
    FILE* m_pFile = nullptr;
    int m_nPart = 0;
    std::vector<std::pair<std::string, std::string>> m_header;
    std::string m_data;
    size_t m_nPos = 0;
    uint64_t m_ullLastUs = 0;
    uint64_t m_ullNextPass = 0;
    bool m_bHaveNextPass = true;   // pass 0 begins without a marker
    bool m_bEnded = false;
    bool m_bNoMoreData = false;
    void* m_pStream = nullptr;
};
