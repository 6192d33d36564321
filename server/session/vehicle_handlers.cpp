/*
 * Passes the vehicle messages on to the vehicle world's request functions, together with the
 * sender's slot. While the server has no vehicle pool, a message is dropped without being read.
 */
#include "session/vehicle_handlers.h"

#include "session/server_access.h"
#include "world/vehicle.h"
#include "world/vehicle_requests.h"

void HandleUnoccupiedVehicleSync(HandlerContext& context)
{
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleUnoccupiedReport(*pool, context.slot, context.in, context.server.IsInitialised());
}

void HandleVehicleEntryRequest(HandlerContext& context)
{
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleEntryRequest(*pool, context.slot, context.in);
}

void HandleVehicleEntryDone(HandlerContext& context)
{
    // Nothing is read from the message here; the sender's slot alone goes on.
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleEntryDone(*pool, context.slot);
}

void HandleVehicleWrecked(HandlerContext& context)
{
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleWreckReport(*pool, context.slot, context.in);
}

void HandleVehicleStatusBit08(HandlerContext& context)
{
    // Shares HandleStatusBitReport with HandleVehicleStatusBit10; the last argument is the one
    // difference between the two calls.
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleStatusBitReport(*pool, context.slot, context.in, VEHICLE_STATUS_OPTION_5);
}

void HandleVehicleRadio(HandlerContext& context)
{
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleRadioRequest(*pool, context.slot, context.in);
}

void HandleVehicleStatusBit10(HandlerContext& context)
{
    if (CVehiclePool* pool = context.server.GetVehiclePool())
        HandleStatusBitReport(*pool, context.slot, context.in, VEHICLE_STATUS_CLIENT_10);
}
