#pragma once
// Decoders for the messages of the world's entities and tables: pickups,
// objects, checkpoints, key binds, coordinate blips and radio streams (each
// payload after its identifier). Like the others in server_messages.h, each
// returns true only when the payload holds exactly its fields.
#include <cstdint>
#include <string>
#include <vector>

#include "shared/vector.h"

struct PickupCreateMsg {  // 216
    uint32_t key = 0;
    uint16_t model = 0;
    int32_t quantity = 0;
    Vector3 position;
    uint8_t alpha = 0;
};
struct PickupKeyMsg {  // 217 (destroy) and 220 (refresh: the new key)
    uint32_t key = 0;
};
struct PickupAlphaMsg {  // 218
    uint32_t key = 0;
    uint8_t alpha = 0;
};
struct PickupPositionMsg {  // 219
    uint32_t key = 0;
    Vector3 position;
};

struct ObjectCreateMsg {  // 208
    uint16_t id = 0;
    uint16_t model = 0;
    uint8_t alpha = 0;
    Vector3 position;
    Quaternion rotation;
    uint8_t reportFlags = 0;
    uint8_t motionFlags = 0;  // bit 0 moving, bit 1 rotating
    int32_t moveLeft = 0;
    Vector3 moveTarget;
    int32_t rotateLeft = 0;
    Quaternion rotateTarget;
};
struct ObjectIdMsg {  // 209
    uint16_t id = 0;
};
struct ObjectAlphaMsg {  // 210
    uint16_t id = 0;
    uint8_t alpha = 0;
    uint16_t duration = 0;
};
struct ObjectReportFlagsMsg {  // 211
    uint16_t id = 0;
    uint8_t flags = 0;
};
struct ObjectRotateToMsg {  // 212
    uint16_t id = 0;
    uint16_t duration = 0;
    Quaternion from;
    Quaternion to;
};
struct ObjectMoveToMsg {  // 213
    uint16_t id = 0;
    uint16_t duration = 0;
    Vector3 from;
    Vector3 to;
};
struct ObjectRotationMsg {  // 214
    uint16_t id = 0;
    Quaternion rotation;
};
struct ObjectPositionMsg {  // 215
    uint16_t id = 0;
    Vector3 position;
};

struct CheckpointCreateMsg {  // 228
    uint16_t id = 0;
    uint8_t sphere = 0;
    Vector3 position;
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
    float radius = 0.0f;
};
struct CheckpointIdMsg {  // 229
    uint16_t id = 0;
};
struct CheckpointUpdateMsg {  // 230, in one of two lengths
    uint16_t id = 0;
    bool isPosition = false;  // 14 bytes: x, y, z; 6 bytes: the radius
    Vector3 position;
    float radius = 0.0f;
};
struct CheckpointColourMsg {  // 231
    uint16_t id = 0;
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};

struct KeyBindsMsgEntry {
    uint8_t id = 0;
    uint8_t onRelease = 0;
    uint8_t keys[3] = {};
};
struct KeyBindsMsg {  // 223
    bool allRemoved = false;  // the single byte 255
    std::vector<KeyBindsMsgEntry> binds;
};
struct BlipCreateMsg {  // 225
    uint8_t index = 0;
    Vector3 position;
    uint8_t scale = 0;
    uint32_t colour = 0;
    uint8_t sprite = 0;
};
struct BlipDestroyMsg {  // 226
    uint8_t index = 0;
};
struct RadioStreamMsg {  // 227
    uint8_t station = 0;
    std::string url;
    std::string name;
    bool flag = false;
};

bool Decode(const std::vector<uint8_t>& payload, PickupCreateMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PickupKeyMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PickupAlphaMsg& out);
bool Decode(const std::vector<uint8_t>& payload, PickupPositionMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectCreateMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectIdMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectAlphaMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectReportFlagsMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectRotateToMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectMoveToMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectRotationMsg& out);
bool Decode(const std::vector<uint8_t>& payload, ObjectPositionMsg& out);
bool Decode(const std::vector<uint8_t>& payload, CheckpointCreateMsg& out);
bool Decode(const std::vector<uint8_t>& payload, CheckpointIdMsg& out);
bool Decode(const std::vector<uint8_t>& payload, CheckpointUpdateMsg& out);
bool Decode(const std::vector<uint8_t>& payload, CheckpointColourMsg& out);
bool Decode(const std::vector<uint8_t>& payload, KeyBindsMsg& out);
bool Decode(const std::vector<uint8_t>& payload, BlipCreateMsg& out);
bool Decode(const std::vector<uint8_t>& payload, BlipDestroyMsg& out);
bool Decode(const std::vector<uint8_t>& payload, RadioStreamMsg& out);

// Whether the payload decodes as the world message the identifier names;
// false as well for an identifier that is not a world message.
bool DecodeWorldMessage(int id, const std::vector<uint8_t>& payload);
