#pragma once
// The vehicle code asks about custom models through ICustomVehicleModels;
// this answers from the content's table of loaded models.
#include "content/custom_models.h"
#include "world/vehicle_models.h"

class CCustomModelLookup final : public ICustomVehicleModels {
public:
    explicit CCustomModelLookup(const CCustomVehicleModels& models) : m_models(models) {}
    bool IsLoaded(int model) const override { return m_models.IsCustomModel(model); }
    int GetType(int model) const override { return m_models.GetCustomModelType(model); }

private:
    const CCustomVehicleModels& m_models;
};
