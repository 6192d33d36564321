#pragma once
// Custom vehicle models: archives in the store's "vehicles/" folder named
//   v<model 6400..6499>_t<type 0..2>_p<passengers 0..8>_<anything>.7z
// make their model ids valid for vehicles, with the entry type given. The
// table is filled once at start-up; clients learn the models from the store.
#include <cstdint>

#include "content/file_list.h"

constexpr int CUSTOM_MODEL_FIRST = 6400;
constexpr int CUSTOM_MODEL_COUNT = 100;

struct CustomVehicleModel {
    bool m_bLoaded = false;
    int32_t m_nModelId = 0;
    char m_szFile[64] = {};  // the store path, at most 63 characters
    int32_t m_nType = 0;
    int32_t m_nPassengers = 0;
};

struct CustomModelName {
    int model = 0, type = 0, passengers = 0;
};
// The grammar above applied to a bare file name (not the extension).
bool ParseVehicleModelFileName(const char* fileName, CustomModelName& out);

class CCustomVehicleModels {
public:
    CCustomVehicleModels();

    // Clears the table and loads every archive under "vehicles/", logging
    // the invalid and the duplicate ones.
    void LoadCustomModels(const CNetFileList& storeList, const StoreLog& log);

    // True for 6400 to 6499 when that entry is loaded.
    bool IsCustomModel(int model) const;
    // The entry's type; -1 unless IsCustomModel(model).
    int GetCustomModelType(int model) const;
    // Null unless IsCustomModel(model).
    const CustomVehicleModel* Find(int model) const;

private:
    CustomVehicleModel m_aModels[CUSTOM_MODEL_COUNT];
};
