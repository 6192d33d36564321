#pragma once
// IRefCounter: the base of every pooled entity. Deletion is requested at once
// (the entity turns inert) but carried out only when nobody holds it any
// more, so a plugin may delete the very entity a callback is about.
#include <cassert>
#include <cstdint>

class IRefCounter {
public:
    virtual ~IRefCounter() = default;

    void Lock() { ++m_nLockCounter; }
    // True when this call destroyed the entity; the caller must not touch it
    // again.
    bool Unlock()
    {
        assert(m_nLockCounter > 0 && "m_nLockCounter > 0");
        --m_nLockCounter;
        if (m_nLockCounter == 0 && m_bPendingDelete && !m_bDeleted) {
            m_bDeleted = true;
            delete this;
            return true;
        }
        return false;
    }
    bool IsPendingDelete() const { return m_bPendingDelete; }

    int32_t m_nLockCounter = 0;
    bool m_bPendingDelete = false;
    bool m_bDeleted = false;
};
