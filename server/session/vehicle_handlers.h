#pragma once
// The client messages about vehicles (151, 170, 171, 178, 179, 180, 189);
// the work is the vehicle room's (world/vehicle_requests.h).
#include "session/handler_context.h"

void HandleUnoccupiedVehicleSync(HandlerContext& context);
void HandleVehicleEntryRequest(HandlerContext& context);
void HandleVehicleEntryDone(HandlerContext& context);
void HandleVehicleWrecked(HandlerContext& context);
void HandleVehicleStatusBit08(HandlerContext& context);
void HandleVehicleRadio(HandlerContext& context);
void HandleVehicleStatusBit10(HandlerContext& context);
