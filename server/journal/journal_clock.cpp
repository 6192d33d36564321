/*
 * Hands each reading of the base clock to the caller while copying it to the session journal, and
 * on replay gives readings back from queues that Load fills for each pass. Until Attach or Detach
 * is called, readings wait in a bounded early list, and those beyond its limit go unrecorded.
 */
#include "journal/journal_clock.h"

#include "journal/journal.h"

uint32_t CJournalClock::Milliseconds()
{
    const uint32_t value = m_base.Milliseconds();
    if (m_pJournal)
        m_pJournal->OnClockMilliseconds(value);
    else if (m_bKeeping && m_early.size() < EARLY_LIMIT)
        m_early.push_back(Early{false, value});
    return value;
}

uint64_t CJournalClock::Microseconds()
{
    const uint64_t value = m_base.Microseconds();
    if (m_pJournal)
        m_pJournal->OnClockMicroseconds(value);
    else if (m_bKeeping && m_early.size() < EARLY_LIMIT)
        m_early.push_back(Early{true, value});
    return value;
}

void CJournalClock::Attach(CJournal* journal)
{
    m_pJournal = journal;
    // Both kinds share one list, so the journal receives them in the order they were read.
    if (journal)
        for (const Early& early : m_early) {
            if (early.micro)
                journal->OnClockMicroseconds(early.value);
            else
                journal->OnClockMilliseconds(uint32_t(early.value));
        }
    m_early.clear();
    m_bKeeping = false;
}

void CJournalClock::Detach()
{
    m_pJournal = nullptr;
    m_bKeeping = false;
    m_early.clear();
}

uint32_t CReplayClock::Milliseconds()
{
    if (m_ms.empty()) {
        ++m_uExtra;
        // This is 0 before the first recorded reading; later it may come from an earlier pass, as
        // Load leaves it alone.
        return m_uLastMs;
    }
    m_uLastMs = m_ms.front();
    m_ms.pop_front();
    return m_uLastMs;
}

uint64_t CReplayClock::Microseconds()
{
    if (m_us.empty()) {
        ++m_uExtra;
        return m_ullLastUs;
    }
    m_ullLastUs = m_us.front();
    m_us.pop_front();
    return m_ullLastUs;
}

void CReplayClock::Load(const std::vector<uint32_t>& ms, const std::vector<uint64_t>& us)
{
    m_ms.assign(ms.begin(), ms.end());
    m_us.assign(us.begin(), us.end());
    // The count restarts here, so ExtraReadings must be asked for before the next pass is loaded.
    m_uExtra = 0;
}
