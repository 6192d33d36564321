#include "support/player_state_messages.h"

#include "shared/message_ids.h"
#include "shared/wire.h"

namespace {

struct Layout {
    int id;
    const char* fields;
};

constexpr Layout LAYOUTS[] = {
    {MSG_PLAYER_DEATH, "dbbb"},         // key, reason, killer slot, body part
    {MSG_PLAYER_SKIN, "bb"},            // slot, skin
    {MSG_PLAYER_TEAM, "bb"},            // slot, team
    {MSG_PLAYER_COLOUR, "bd"},          // slot, colour
    {MSG_PLAYER_ALPHA, "bbw"},          // slot, alpha, fade time
    {MSG_PLAYER_SCORE, "dd"},           // key, score
    {MSG_PLAYER_OPTIONS_RELAY, "bw"},   // slot, relayed option bits
    {MSG_PLAYER_ANIMATION, "dbb"},      // key, group, animation
    {MSG_PLAYER_SPECTATE, "d"},         // target key or 0xFFFFFFFF
    {MSG_REQUEST_HANDLED, ""},
    {MSG_PLAYER_HEALTH, "db"},          // sequence, health
    {MSG_PLAYER_ARMOUR, "db"},          // sequence, armour
    {MSG_SPAWN_ACCEPTED, ""},
    {MSG_FORCE_CLASS_SELECTION, ""},
    {MSG_PLAYER_MONEY, "d"},
    {MSG_PLAYER_POSITION, "v"},
    {MSG_PLAYER_SPEED, "v"},
    {MSG_PLAYER_SPEED_ADD, "v"},
    {MSG_PLAYER_HEADING, "f"},
    {MSG_PLAYER_CODE, "b"},
    {MSG_PLAYER_WEAPONS_CLEARED, "d"},  // sequence
    {MSG_PLAYER_WEAPON_SLOT, "b"},
    {MSG_PLAYER_WEAPON_GIVEN, "dbwb"},  // sequence, weapon, ammunition, armed
    {MSG_PLAYER_WEAPON_REMOVED, "db"},  // sequence, weapon
    {MSG_PLAYER_CAMERA, "vv"},          // position, look-at
    {MSG_PLAYER_CAMERA_RESTORE, ""},
    {MSG_PLAYER_REDIRECT, "swsss"},     // address, port, three texts
};

}  // namespace

const char* PlayerMessageLayout(int id)
{
    for (const Layout& layout : LAYOUTS) {
        if (layout.id == id)
            return layout.fields;
    }
    return nullptr;
}

std::optional<PlayerMsgFields> DecodePlayerMessage(int id, const std::vector<uint8_t>& payload)
{
    const char* layout = PlayerMessageLayout(id);
    if (!layout)
        return std::nullopt;
    BitReader in(payload);
    PlayerMsgFields fields;
    for (const char* kind = layout; *kind; ++kind) {
        PlayerMsgField field;
        size_t bits = 0;
        switch (*kind) {
        case 'b': bits = 8; break;
        case 'w': bits = 16; break;
        case 'd': bits = 32; break;
        case 'f': bits = 32; break;
        case 'v': bits = 96; break;
        case 's': bits = 8; break;
        default: return std::nullopt;
        }
        if (in.BitsLeft() < bits)
            return std::nullopt;
        switch (*kind) {
        case 'b': field.u = in.ReadU8(); break;
        case 'w': field.u = in.ReadU16(); break;
        case 'd': field.u = in.ReadU32(); break;
        case 'f': field.f = in.ReadFloat(); break;
        case 'v': field.v = in.ReadVector3(); break;
        case 's': {
            const uint8_t length = in.ReadU8();
            if (in.BitsLeft() < size_t(length) * 8)
                return std::nullopt;
            field.s = in.ReadText(length);
            break;
        }
        }
        fields.push_back(field);
    }
    // Whatever is left is the padding of the last byte.
    if (in.BitsLeft() >= 8)
        return std::nullopt;
    return fields;
}
