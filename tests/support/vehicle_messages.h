#pragma once
// Decoding checks of the vehicle messages the server sends (151, 162, 163,
// 222, 233 to 250), for the recording sink: each message must be exactly as
// long as its layout.
#include <cstdint>
#include <optional>
#include <vector>

// Nothing when the id is not a vehicle message; otherwise whether the
// payload has the layout's length.
std::optional<bool> DecodeVehicleMessage(int id, const std::vector<uint8_t>& payload);
