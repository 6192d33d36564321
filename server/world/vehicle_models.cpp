/*
 * Answers which models exist and how they are entered, from fixed lists or, for the custom range,
 * from the registered table.
 */
#include "world/vehicle_models.h"

namespace {

// Not owned, so the object must outlive its registration here.
const ICustomVehicleModels* g_pCustomModels = nullptr;

bool IsCustomModel(int model) { return model >= CUSTOM_VEHICLE_MODEL_FIRST && model <= CUSTOM_VEHICLE_MODEL_LAST; }

}  // namespace

void SetCustomVehicleModels(const ICustomVehicleModels* models) { g_pCustomModels = models; }

bool IsValidVehicleModel(int model)
{
    if (IsCustomModel(model))
        return g_pCustomModels && g_pCustomModels->IsLoaded(model);
    // The range has three gaps: 165, 180 and 181.
    return model >= 130 && model <= 236 && model != 165 && model != 180 && model != 181;
}

int GetVehicleModelType(int model)
{
    // An unloaded custom model counts as a car, as do unlisted numbers below.
    if (IsCustomModel(model))
        return (g_pCustomModels && g_pCustomModels->IsLoaded(model)) ? g_pCustomModels->GetType(model) : VEHICLE_TYPE_CAR;
    switch (model) {
    case 136: case 160: case 176: case 182: case 183: case 184: case 190: case 202: case 203: case 214: case 223:
        return VEHICLE_TYPE_SINGLE;
    case 166: case 178: case 191: case 192: case 193: case 198:
        return VEHICLE_TYPE_BIKE;
    default:
        return VEHICLE_TYPE_CAR;
    }
}
