#pragma once
// The server's content: the store list, the custom weapon and vehicle model
// tables filled from it, and the queue of finished downloads. Built once at
// start-up; while it lives its weapon table answers the process-wide weapon
// queries (the vehicle code is handed the model table by core).
#include <memory>
#include <string>

#include "content/custom_models.h"
#include "content/custom_weapons.h"
#include "content/downloads.h"
#include "content/file_list.h"

class CServerContent {
public:
    CServerContent() = default;
    ~CServerContent();  // the queries stop answering from these tables
    CServerContent(const CServerContent&) = delete;
    CServerContent& operator=(const CServerContent&) = delete;

    // Scans the store at `root`, then loads the custom weapons and the
    // custom vehicle models from it, and installs the weapon table. Only
    // the first call does anything.
    void Load(const std::string& root, const StoreLog& log);

    const CServerFileList* GetStoreList() const { return m_pStore.get(); }
    const CCustomWeapons& GetWeapons() const { return m_weapons; }
    const CCustomVehicleModels& GetModels() const { return m_models; }
    // The file-list transfer's progress callback (registered on the endpoint
    // before it starts; must outlive it).
    CDownloadCompletions& GetCompletions() { return m_completions; }

private:
    std::unique_ptr<CServerFileList> m_pStore;
    CCustomWeapons m_weapons;
    CCustomVehicleModels m_models;
    CDownloadCompletions m_completions;
};
