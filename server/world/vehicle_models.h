#pragma once
// Which vehicle models exist and how each is entered. The game's own models
// are fixed; custom models 6400 to 6499 exist only once the store has loaded
// them, and the content room answers for those through ICustomVehicleModels.
#include <cstdint>

constexpr int CUSTOM_VEHICLE_MODEL_FIRST = 6400;
constexpr int CUSTOM_VEHICLE_MODEL_LAST = 6499;

// Entry types: 0 cars and the like (doors and passenger seats), 1 bikes
// (driver and one passenger, no doors), 2 single-seat vehicles.
enum VehicleEntryType : int32_t { VEHICLE_TYPE_CAR = 0, VEHICLE_TYPE_BIKE = 1, VEHICLE_TYPE_SINGLE = 2 };

class ICustomVehicleModels {
public:
    virtual ~ICustomVehicleModels() = default;
    virtual bool IsLoaded(int model) const = 0;
    // The entry type given in the model's file name.
    virtual int GetType(int model) const = 0;
};

// The table the server asks about custom models; null (the default) means
// none is loaded. Not owned.
void SetCustomVehicleModels(const ICustomVehicleModels* models);

// 130 to 164, 166 to 179, 182 to 236, and the loaded custom models.
bool IsValidVehicleModel(int model);
// The entry type of a model (0 for models that are not valid).
int GetVehicleModelType(int model);
