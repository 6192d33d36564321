/*
 * Takes a set store pointer as the sign that loading has begun: Load then returns early, and only
 * then does the destructor uninstall the weapon table.
 */
#include "content/server_content.h"

CServerContent::~CServerContent()
{
    if (m_pStore)
        InstallCustomWeapons(nullptr);
}

void CServerContent::Load(const std::string& root, const StoreLog& log)
{
    if (m_pStore)
        return;
    m_pStore = std::make_unique<CServerFileList>(root, log);
    m_weapons.LoadCustomWeapons(*m_pStore, log);
    InstallCustomWeapons(&m_weapons);
    m_models.LoadCustomModels(*m_pStore, log);
}
