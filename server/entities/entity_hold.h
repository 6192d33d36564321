#pragma once
// CEntityHold: keeps an entity alive for a scope, typically across a call
// into plugin code that may delete it. Deletion requested meanwhile is
// carried out when the hold ends; Release() ends it early and tells whether
// the entity is gone, after which the caller must not touch it again.
//
//     CEntityHold hold(player);
//     PluginManager().OnPlayerChat(player, ...);
//     if (player->IsPendingDelete()) return;   // still safe: the hold keeps it
//     ...
//     if (hold.Release()) return;               // destroyed here
#include "refcounter.h"

class CEntityHold {
public:
    // A null entity holds nothing (Release() then reports false).
    explicit CEntityHold(IRefCounter* entity) : m_pEntity(entity)
    {
        if (m_pEntity)
            m_pEntity->Lock();
    }
    ~CEntityHold() { Release(); }
    CEntityHold(const CEntityHold&) = delete;
    CEntityHold& operator=(const CEntityHold&) = delete;

    // Ends the hold; true when that destroyed the entity. A second call does
    // nothing and reports false.
    bool Release()
    {
        IRefCounter* entity = m_pEntity;
        m_pEntity = nullptr;
        return entity && entity->Unlock();
    }

private:
    IRefCounter* m_pEntity;
};
