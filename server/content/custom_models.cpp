#include "content/custom_models.h"

#include <cstring>

#include "content/store_archives.h"

namespace {

const ArchiveLines kModelLines = {
    "[VEHICLEMODELS] No custom vehicle models to load.",
    "[VEHICLEMODELS] Filename '%s' not in valid format for REZ vehicle file.",
    "[VEHICLEMODELS] Error loading '%s' as REZ vehicle model - slot already in use.",
};

}  // namespace

bool ParseVehicleModelFileName(const char* fileName, CustomModelName& out)
{
    static const NameField fields[ARCHIVE_NAME_FIELDS] = {
        {"v", CUSTOM_MODEL_FIRST, CUSTOM_MODEL_FIRST + CUSTOM_MODEL_COUNT - 1}, {"_t", 0, 2}, {"_p", 0, 8}};
    int values[ARCHIVE_NAME_FIELDS];
    if (!ParseArchiveName(fileName, fields, values))
        return false;
    out = CustomModelName{values[0], values[1], values[2]};
    return true;
}

CCustomVehicleModels::CCustomVehicleModels()
{
    for (int i = 0; i < CUSTOM_MODEL_COUNT; ++i)
        m_aModels[i].m_nModelId = CUSTOM_MODEL_FIRST + i;
}

void CCustomVehicleModels::LoadCustomModels(const CNetFileList& storeList, const StoreLog& log)
{
    *this = CCustomVehicleModels();
    LoadStoreArchives(storeList, "vehicles/", kModelLines, log, [&](const std::string& path, const char* name) {
        CustomModelName parsed;
        if (!ParseVehicleModelFileName(name, parsed))
            return ArchiveResult::InvalidName;
        CustomVehicleModel& entry = m_aModels[parsed.model - CUSTOM_MODEL_FIRST];
        if (entry.m_bLoaded)
            return ArchiveResult::SlotInUse;
        entry.m_bLoaded = true;
        std::strncpy(entry.m_szFile, path.c_str(), sizeof entry.m_szFile - 1);
        entry.m_nType = parsed.type;
        entry.m_nPassengers = parsed.passengers;
        return ArchiveResult::Loaded;
    });
}

const CustomVehicleModel* CCustomVehicleModels::Find(int model) const
{
    if (model < CUSTOM_MODEL_FIRST || model >= CUSTOM_MODEL_FIRST + CUSTOM_MODEL_COUNT)
        return nullptr;
    const CustomVehicleModel& entry = m_aModels[model - CUSTOM_MODEL_FIRST];
    return entry.m_bLoaded ? &entry : nullptr;
}

bool CCustomVehicleModels::IsCustomModel(int model) const
{
    return Find(model) != nullptr;
}

int CCustomVehicleModels::GetCustomModelType(int model) const
{
    const CustomVehicleModel* entry = Find(model);
    return entry ? entry->m_nType : -1;
}
