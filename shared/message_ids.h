/*
 * Gives each message a plain integer constant and declares a catalogue that turns a number back
 * into a name. The two lists overlap over most of their range, so a number means nothing until the
 * direction is known: code that handles incoming messages compares with the first list, and code
 * that sends compares with the second. FindMessage and MessageName take the direction for the same
 * reason. The values are the wire protocol itself, so server and clients must agree on them and
 * renumbering one breaks the other side.
 */
#pragma once
// Every game message identifier, both directions. The same number names a
// different message in each direction (147 is on-foot sync from a client and
// its relay to the others), so each direction has its own constants.
//
// Identifiers of 256 and above travel as two bytes (see CNetwork's
// WriteMessageId); everything else is one byte.
#include <cstddef>

// Client to server.
constexpr int MSG_CONNECTION_CLOSED = 145;
constexpr int MSG_CONNECTION_OPENED = 146;
// This and the next four numbers, 147 to 151, are the same in both directions, so a relayed sync
// message keeps the number it arrived with.
constexpr int MSG_ONFOOT_SYNC = 147;
constexpr int MSG_AIM_SYNC = 148;
constexpr int MSG_DRIVER_SYNC = 149;
constexpr int MSG_PASSENGER_SYNC = 150;
constexpr int MSG_UNOCCUPIED_VEHICLE_SYNC = 151;
// Its first field is JOIN_MAGIC_CODE, and the server admits no other value. A refusal goes back as
// 176, while 152 from the server is MSG_PLAYER_JOINED.
constexpr int MSG_JOIN_REQUEST = 152;
constexpr int MSG_QUIT = 153;
constexpr int MSG_CLIENT_TEXT = 154;
constexpr int MSG_TYPING_BEGIN = 155;
constexpr int MSG_TYPING_END = 156;
constexpr int MSG_PLAYER_LIST_REQUEST = 157;
constexpr int MSG_ADMIN_LOGIN = 158;
constexpr int MSG_ADMIN_KICK = 159;
constexpr int MSG_ADMIN_BAN = 160;
// A chat message changes its number on the way: it comes in as 161 and goes out as MSG_CHAT_LINE,
// 205. Sending 161 to a client would be read as MSG_PLAYER_ALPHA.
constexpr int MSG_CHAT = 161;
constexpr int MSG_PRIVATE_MESSAGE = 162;
constexpr int MSG_COMMAND = 163;
constexpr int MSG_CLASS_CYCLE = 164;
constexpr int MSG_SPAWN_REQUEST = 165;
constexpr int MSG_SPAWN = 166;
constexpr int MSG_DEATH = 167;
constexpr int MSG_PLAYER_ACTION_A = 168;
constexpr int MSG_PLAYER_ACTION_B = 169;
// From here to 174 the numbers collide with the world messages in the other direction: 170 sent by
// the server is MSG_WORLD_SETTINGS.
constexpr int MSG_VEHICLE_ENTRY_REQUEST = 170;
constexpr int MSG_VEHICLE_ENTRY_DONE = 171;
// Unlike actions A and B, which are relayed under their own numbers 168 and 169, this one goes out
// as 164, because 172 from the server is MSG_EFFECT_SETTINGS.
constexpr int MSG_PLAYER_ACTION_C = 172;
constexpr int MSG_SHOT_REPORT = 173;
constexpr int MSG_PROJECTILE_LAUNCH = 174;
constexpr int MSG_PROJECTILE_EXPLODE = 175;
constexpr int MSG_WEAPON_REMOVED_REPORT = 176;
constexpr int MSG_PICKUP_CLAIM = 177;
constexpr int MSG_VEHICLE_WRECKED = 178;
constexpr int MSG_VEHICLE_STATUS_BIT_08 = 179;
constexpr int MSG_VEHICLE_RADIO = 180;
constexpr int MSG_OBJECT_SHOT = 181;
constexpr int MSG_OBJECT_TOUCHED = 182;
constexpr int MSG_KEY_BIND = 183;
constexpr int MSG_DOWNLOAD_REQUEST = 184;
constexpr int MSG_CLIENT_VALUE = 185;
constexpr int MSG_CHECKPOINT_CROSSING = 186;
// The client list steps from 186 to 188; 187 is defined only for the server's direction, as
// MSG_PLAYER_SPEED_ADD.
constexpr int MSG_CLIENT_SCRIPT_DATA = 188;
constexpr int MSG_VEHICLE_STATUS_BIT_10 = 189;
// Needs the two-byte form: stored in a uint8_t, 256 would become 0. Keep identifiers in an int
// until they are written.
constexpr int MSG_DOWNLOAD_FINISHED = 256;

// Server to client.
constexpr int MSG_ONFOOT_SYNC_RELAY = 147;
constexpr int MSG_AIM_SYNC_RELAY = 148;
constexpr int MSG_DRIVER_SYNC_RELAY = 149;
constexpr int MSG_PASSENGER_SYNC_RELAY = 150;
constexpr int MSG_UNOCCUPIED_VEHICLE_RELAY = 151;
constexpr int MSG_PLAYER_JOINED = 152;
// The reason that goes with a departure is a DisconnectReason value, for example 2 for a kicked
// player.
constexpr int MSG_PLAYER_LEFT = 153;
constexpr int MSG_PLAYER_NAME = 154;
constexpr int MSG_PLAYER_DEATH = 155;
constexpr int MSG_PLAYER_STREAM_IN = 156;
constexpr int MSG_PLAYER_STREAM_OUT = 157;
constexpr int MSG_PLAYER_SKIN = 158;
constexpr int MSG_PLAYER_TEAM = 159;
constexpr int MSG_PLAYER_COLOUR = 160;
constexpr int MSG_PLAYER_ALPHA = 161;
constexpr int MSG_VEHICLE_ENTRY_ACCEPTED = 162;
constexpr int MSG_VEHICLE_ENTRY_REFUSED = 163;
constexpr int MSG_PLAYER_ACTION_C_RELAY = 164;
constexpr int MSG_PLAYER_SCORE = 165;
constexpr int MSG_PLAYER_OPTIONS_RELAY = 166;
constexpr int MSG_PLAYER_ANIMATION = 167;
constexpr int MSG_PLAYER_ACTION_A_RELAY = 168;
constexpr int MSG_PLAYER_ACTION_B_RELAY = 169;
// 170 to 173 are the messages that SendWorldState gives a joining player. This one is also
// broadcast when a bit of the option word changes.
constexpr int MSG_WORLD_SETTINGS = 170;
// Sent at once when the weather, hour, minute or time rate is set, and periodically by the world's
// Tick.
constexpr int MSG_WORLD_TIME = 171;
constexpr int MSG_EFFECT_SETTINGS = 172;
constexpr int MSG_SERVER_TIME = 173;
// Goes to everyone when the server name is set at run time; SendWorldState does not include it.
constexpr int MSG_SERVER_NAME = 174;
constexpr int MSG_SERVER_INFO = 175;
// Carries a single byte, one of the JoinRefusal codes.
constexpr int MSG_JOIN_REFUSED = 176;
constexpr int MSG_PLAYER_SPECTATE = 177;
constexpr int MSG_REQUEST_HANDLED = 178;
constexpr int MSG_KICKED = 179;
constexpr int MSG_PLAYER_HEALTH = 180;
constexpr int MSG_PLAYER_ARMOUR = 181;
constexpr int MSG_SPAWN_ACCEPTED = 182;
constexpr int MSG_FORCE_CLASS_SELECTION = 183;
constexpr int MSG_PLAYER_MONEY = 184;
constexpr int MSG_PLAYER_POSITION = 185;
constexpr int MSG_PLAYER_SPEED = 186;
constexpr int MSG_PLAYER_SPEED_ADD = 187;
constexpr int MSG_PLAYER_HEADING = 188;
constexpr int MSG_PLAYER_CODE = 189;
constexpr int MSG_PLAYER_WEAPONS_CLEARED = 190;
constexpr int MSG_PLAYER_WEAPON_SLOT = 191;
constexpr int MSG_PLAYER_WEAPON_GIVEN = 192;
constexpr int MSG_PLAYER_WEAPON_REMOVED = 193;
constexpr int MSG_PLAYER_OPTIONS = 194;
constexpr int MSG_PLAYER_CAMERA = 195;
constexpr int MSG_PLAYER_CAMERA_RESTORE = 196;
constexpr int MSG_PLAYER_LIST = 197;
constexpr int MSG_FAR_PLAYERS = 198;
constexpr int MSG_SHOT_RELAY = 199;
constexpr int MSG_PROJECTILE_RELAY = 200;
constexpr int MSG_EXPLOSION = 201;
constexpr int MSG_SOUND = 202;
constexpr int MSG_CLIENT_MESSAGE = 203;
constexpr int MSG_GAME_MESSAGE = 204;
constexpr int MSG_CHAT_LINE = 205;
constexpr int MSG_PRIVATE_MESSAGE_LINE = 206;
constexpr int MSG_SERVER_SCRIPT_DATA = 207;
constexpr int MSG_OBJECT_CREATE = 208;
constexpr int MSG_OBJECT_DESTROY = 209;
constexpr int MSG_OBJECT_ALPHA = 210;
constexpr int MSG_OBJECT_REPORT_FLAGS = 211;
constexpr int MSG_OBJECT_ROTATE_TO = 212;
constexpr int MSG_OBJECT_MOVE_TO = 213;
constexpr int MSG_OBJECT_ROTATION = 214;
constexpr int MSG_OBJECT_POSITION = 215;
constexpr int MSG_PICKUP_CREATE = 216;
constexpr int MSG_PICKUP_DESTROY = 217;
constexpr int MSG_PICKUP_ALPHA = 218;
constexpr int MSG_PICKUP_POSITION = 219;
constexpr int MSG_PICKUP_REFRESH = 220;
constexpr int MSG_WORLD_KEY_LIST = 221;
constexpr int MSG_HANDLING_RULES = 222;
constexpr int MSG_KEY_BINDS = 223;
constexpr int MSG_WEAPON_DATA = 224;
constexpr int MSG_BLIP_CREATE = 225;
constexpr int MSG_BLIP_DESTROY = 226;
constexpr int MSG_RADIO_STREAM = 227;
constexpr int MSG_CHECKPOINT_CREATE = 228;
constexpr int MSG_CHECKPOINT_DESTROY = 229;
constexpr int MSG_CHECKPOINT_UPDATE = 230;
constexpr int MSG_CHECKPOINT_COLOUR = 231;
// 232 is skipped: the checkpoint messages end at 231 and the vehicle messages start here.
constexpr int MSG_VEHICLE_CREATE = 233;
constexpr int MSG_VEHICLE_DESTROY = 234;
constexpr int MSG_VEHICLE_POSITION = 235;
constexpr int MSG_VEHICLE_ROTATION = 236;
constexpr int MSG_VEHICLE_COLOURS = 237;
constexpr int MSG_VEHICLE_SPEED = 238;
constexpr int MSG_VEHICLE_SPEED_ADD = 239;
constexpr int MSG_VEHICLE_SPEED_ADD_RELATIVE = 240;
constexpr int MSG_VEHICLE_TURN_SPEED = 241;
constexpr int MSG_VEHICLE_TURN_SPEED_ADD = 242;
constexpr int MSG_VEHICLE_TURN_SPEED_ADD_RELATIVE = 243;
constexpr int MSG_VEHICLE_HEALTH = 244;
constexpr int MSG_VEHICLE_DAMAGE = 245;
constexpr int MSG_VEHICLE_STATUS = 246;
constexpr int MSG_VEHICLE_SYNC_RELEASE = 247;
constexpr int MSG_VEHICLE_SYNC_ASSIGN = 248;
constexpr int MSG_VEHICLE_WRECK = 249;
constexpr int MSG_VEHICLE_RADIO_STATE = 250;
constexpr int MSG_PLAYER_REDIRECT = 251;

// Half of the key of a catalogue entry; the other half is the identifier.
enum MessageDirection : int {
    MSG_DIR_CLIENT_TO_SERVER = 0,
    MSG_DIR_SERVER_TO_CLIENT = 1,
};

// One row of the catalogue. The pair of nId and eDirection identifies it, since nId alone can
// match two rows: 152 is a join request one way and a joined player the other.
struct MessageInfo {
    int nId;
    // A bare pointer that the row does not own, so the text must live as long as the row; string
    // literals do.
    const char* szName;
    MessageDirection eDirection;
};

// The whole catalogue, client-to-server messages first, each direction in
// ascending identifier order.
extern const MessageInfo g_aMessageCatalogue[];
// Code that walks the catalogue needs this value, because the array is declared without a bound
// and sizeof cannot be applied to it here.
extern const size_t g_nMessageCatalogueSize;

// The catalogue entry for an identifier in one direction, or null.
const MessageInfo* FindMessage(int id, MessageDirection direction);
// Its name, or null when the direction has no message with that identifier.
const char* MessageName(int id, MessageDirection direction);
