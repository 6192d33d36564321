#pragma once
// The clocks of journalling and replay.
//
// CJournalClock stands between the server and its clock: every reading goes
// to the journal once one is attached. Until then it keeps the readings
// (construction reads the clock before the configuration says whether to
// journal), and Attach() writes them first; Detach() forgets them.
//
// CReplayClock gives back the readings of a recorded pass in order. When
// the replayed server reads more often than the recorded one did, it repeats
// the last value and counts the extra reading.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/clock.h"

class CJournal;

class CJournalClock final : public IClock {
public:
    explicit CJournalClock(IClock& base) : m_base(base) {}
    uint32_t Milliseconds() override;
    uint64_t Microseconds() override;
    void Attach(CJournal* journal);
    void Detach();

private:
    struct Early {
        bool micro;
        uint64_t value;
    };
    static constexpr size_t EARLY_LIMIT = 4096;
    IClock& m_base;
    CJournal* m_pJournal = nullptr;
    bool m_bKeeping = true;
    std::vector<Early> m_early;
};

class CReplayClock final : public IClock {
public:
    uint32_t Milliseconds() override;
    uint64_t Microseconds() override;
    // The next pass's readings (the previous pass's leftovers are dropped).
    void Load(const std::vector<uint32_t>& ms, const std::vector<uint64_t>& us);
    // Readings asked for beyond the recorded ones, and recorded ones left
    // unread, since Load.
    uint32_t ExtraReadings() const { return m_uExtra; }
    size_t UnreadReadings() const { return m_ms.size() + m_us.size(); }

private:
    std::deque<uint32_t> m_ms;
    std::deque<uint64_t> m_us;
    uint32_t m_uLastMs = 0;
    uint64_t m_ullLastUs = 0;
    uint32_t m_uExtra = 0;
};
