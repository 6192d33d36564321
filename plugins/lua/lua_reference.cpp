// tazu-lua-reference: writes the Lua names of every server function and
// callback, with their Lua arguments and results, as Markdown, from the
// same slot lists the bindings are expanded from. Run by the build; the
// rules for reading a C parameter list match lua_marshal.h and
// lua_callbacks.cpp. The tables of values (weapons, body parts, vehicle
// models, ...) are asked of the server's own code, so they say what the
// server does.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "players/announce.h"
#include "tazu_plugin.h"
#include "world/vehicle_models.h"
#include "world/world_settings.h"

namespace {

struct Slot {
    int slot;
    const char* result;
    const char* name;
    const char* params;
};

#define TAZU_LUA_REFERENCE_SLOT_(slot, result, name, params) {slot, #result, #name, #params},
const Slot FUNCTIONS[] = {TAZU_FUNCS(TAZU_LUA_REFERENCE_SLOT_)};
const Slot CALLBACKS[] = {TAZU_CALLBACKS(TAZU_LUA_REFERENCE_SLOT_)};
#undef TAZU_LUA_REFERENCE_SLOT_

struct CParam {
    std::string type;
    std::string name;
};

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::vector<CParam> Split(std::string params)
{
    params = params.substr(1, params.size() - 2);  // the parentheses
    std::vector<CParam> out;
    size_t start = 0;
    while (start <= params.size()) {
        size_t end = params.find(',', start);
        if (end == std::string::npos)
            end = params.size();
        const std::string item = Trim(params.substr(start, end - start));
        start = end + 1;
        if (item.empty() || item == "void")
            continue;
        if (item == "...") {
            out.push_back({"...", "..."});
            continue;
        }
        const size_t cut = item.find_last_of(" *");
        out.push_back({Trim(item.substr(0, cut + 1)), item.substr(cut + 1)});
    }
    return out;
}

bool IsPointer(const std::string& type) { return !type.empty() && type.back() == '*'; }

std::string LuaType(const std::string& type)
{
    if (type == "uint8_t" || type == "uint8_t*")
        return "boolean";
    if (type == "float" || type == "double" || type == "float*" || type == "double*")
        return "number";
    if (type == "const void*")
        return "lightuserdata";
    if (type == "const char*" || type == "char*" || type == "const uint8_t*")
        return "string";
    if (type == "ServerSettings*" || type == "PluginInfo*" || type == "const char**" || type == "const uint64_t*")
        return "table";
    return "integer";
}

std::string Join(const std::vector<std::string>& items)
{
    std::string out;
    for (const auto& item : items)
        out += (out.empty() ? "" : ", ") + item;
    return out;
}

void WriteFunction(std::ostream& out, const Slot& slot)
{
    const std::vector<CParam> params = Split(slot.params);
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    for (size_t i = 0; i < params.size(); ++i) {
        const CParam& p = params[i];
        const bool afterPointer = i > 0 && IsPointer(params[i - 1].type);
        if (p.type == "size_t" && afterPointer)
            continue;
        if (p.type == "...") {
            inputs.back() = "text, ...";
        } else if (p.type == "char*" || (IsPointer(p.type) && p.type.compare(0, 6, "const ") != 0)) {
            outputs.push_back(p.name + ": " + LuaType(p.type));
        } else {
            inputs.push_back(p.name);
        }
    }
    const std::string result = slot.result;
    std::string results;
    if (outputs.empty())
        results = result == "void" ? "nothing" : LuaType(result);
    else if (result == "int32_t")
        results = Join(outputs) + " (nil on failure)";
    else
        results = LuaType(result) + ", " + Join(outputs);
    out << "| " << slot.slot << " | `tazu." << slot.name << "(" << Join(inputs) << ")` | " << results << " |\n";
}

void WriteCallback(std::ostream& out, const Slot& slot)
{
    const std::vector<CParam> params = Split(slot.params);
    std::vector<std::string> args;
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].type == "size_t" && i > 0 && IsPointer(params[i - 1].type))
            continue;
        args.push_back(params[i].name);
    }
    const std::string result = slot.result;
    const std::string name = slot.name;
    std::string answer = result == "void" ? "not used" : "false refuses";
    if (name == "OnServerInitialise")
        answer = "false refuses: the server exits with status 1";
    else if (name == "OnPlayerRequestClass")
        answer = "not used";
    else if (name == "OnPlayerCommand")
        answer = "true claims the command: later scripts are not asked";
    for (const auto& p : params) {
        if (p.type == "char*")
            answer += "; a string becomes the new " + p.name;
    }
    out << "| " << slot.slot << " | `function " << slot.name << "(" << Join(args) << ")` | " << answer << " |\n";
}

// Runs of consecutive numbers for which `valid` holds, as "130 to 164, 166 to 179".
template <typename Valid>
std::string Ranges(int first, int last, Valid valid)
{
    std::string out;
    for (int i = first; i <= last; ++i) {
        if (!valid(i))
            continue;
        int end = i;
        while (end + 1 <= last && valid(end + 1))
            ++end;
        out += (out.empty() ? "" : ", ") + std::to_string(i) + (end > i ? " to " + std::to_string(end) : "");
        i = end;
    }
    return out;
}

void WriteValues(std::ostream& out)
{
    out << "\n## Values\n\n"
           "### Weapons and causes of death\n\n"
           "`OnPlayerDeath`'s `reason` (0 to 36 are also the weapon numbers of classes and of the weapon\n"
           "functions), with the words of the server's death lines; numbers it has no words for are left out:\n\n"
           "| number | in the death line |\n|---|---|\n";
    for (int reason = 0; reason < 71; ++reason) {
        const std::string name = reason == 70 ? "(committed suicide)" : DeathReasonName(reason);
        if (name != "unknown")
            out << "| " << reason << " | " << name << " |\n";
    }
    out << "\n### Body parts\n\n`OnPlayerDeath`'s `bodyPart`:\n\n| number | in the death line |\n|---|---|\n";
    for (int part = 0; part < 8; ++part)
        out << "| " << part << " | " << BodyPartName(part) << " |\n";
    out << "\n### Disconnect reasons\n\n`OnPlayerDisconnect`'s `reason`:\n\n"
           "| number | meaning | the server's line ends with |\n|---|---|---|\n";
    const char* const meanings[] = {"time-out (also at shutdown)", "quit", "kicked or banned", "crashed",
                                    "probable cheating"};
    for (int reason = 0; reason < 5; ++reason) {
        const std::string suffix = DisconnectSuffix(reason);
        out << "| " << reason << " | " << meanings[reason] << " | " << (suffix.empty() ? "(nothing)" : "`" + suffix + "`")
            << " |\n";
    }
    out << "\n### Server options\n\n`SetServerOption(option, on)` and `GetServerOption(option)`:\n\n"
           "| option | what it is | default |\n|---|---|---|\n";
    const char* const switches[] = {"join and leave announcements in chat", "death announcements in chat",
                                    "first value of each joining player's option bit 0x0100", "class selection"};
    for (int option = 0; option < SERVER_OPTION_COUNT; ++option) {
        const uint32_t bit = CWorldSettings::OptionBit(option);
        std::string what;
        if (bit) {
            char text[96];
            std::snprintf(text, sizeof text, "world flag 0x%X, sent to every player", bit);
            what = text;
            if (option == 6)
                what += "; while on, drivers' key bit 0x0200 is dropped";
            if (option == 7 || option == 8 || option == 3)
                what += "; also the value of handling rule " + std::to_string(option == 7 ? 31 : option == 8 ? 32 : 33);
        } else {
            what = switches[option - 15];
        }
        const bool on = bit ? (DEFAULT_OPTION_WORD & bit) != 0 : option != 17;
        out << "| " << option << " | " << what << " | " << (on ? "on" : "off") << " |\n";
    }
    out << "\n### Vehicle models\n\n`CreateVehicle` takes the models "
        << Ranges(0, CUSTOM_VEHICLE_MODEL_FIRST - 1, IsValidVehicleModel) << ", and the custom models "
        << CUSTOM_VEHICLE_MODEL_FIRST << " to " << CUSTOM_VEHICLE_MODEL_LAST
        << " that the store has loaded; for any other model it returns -1 and `tazu.last_error()` is\n"
           "`tazu.OutOfRange`.\n";
    out << "\n### Colours\n\n"
           "| where | format |\n|---|---|\n"
           "| `SendClientMessage` | RGBA, red in the top byte: `0xFF4040FF` is opaque red |\n"
           "| `SetPlayerColour`, `AddPlayerClass`, `GetPlayerColour` | RGB in the low three bytes: `0xFF4040` |\n"
           "| `CreateVehicle`, `SetVehicleColours` | two numbers of the game's vehicle palette |\n"
           "| `CreateCheckpoint`, `SetCheckpointColour` | red, green, blue, alpha, each 0 to 255 |\n"
           "| `CreateCoordBlip` | 32 bits handed to clients as they are |\n"
           "\nText colour markup: the server's own death lines colour each name with `[#RRGGBB]` before it\n"
           "and `[$FF]` after it (`*> [#FF4040]Killer[$FF] killed ...`); a script's text may do the same.\n"
           "\n### Game messages\n\n`SendGameMessage(playerId, type, text, ...)` passes `type` to the client as it is;\n"
           "the server gives no type a meaning.\n"
           "\n### Timers\n\n"
           "There are no timer functions: `OnServerFrame(elapsedSeconds)` runs at the end of every pass of the\n"
           "main loop (a few milliseconds apart) with the seconds since the previous pass. Add them up, or\n"
           "compare `tazu.GetTimeMilliseconds()` with a time you kept:\n\n"
           "```lua\nlocal nextRound = tazu.GetTimeMilliseconds() + 60000\n"
           "function OnServerFrame(elapsed)\n"
           "    if tazu.GetTimeMilliseconds() >= nextRound then\n"
           "        nextRound = nextRound + 60000\n"
           "        tazu.SendClientMessage(-1, 0xFFFFFFFF, \"A new round begins\")\n"
           "    end\nend\n```\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: tazu-lua-reference OUTPUT.md\n";
        return 2;
    }
    std::ofstream out(argv[1]);
    out << "# Lua names of the server functions and callbacks\n\n"
           "Generated by the build from the slot lists of `tazu_plugin.h`; do not edit.\n"
           "Each function's meaning, failure value and error codes are in its comment there.\n\n"
           "Arguments and results: numbers are Lua integers or floats, `uint8_t` values are booleans,\n"
           "text buffers and out-parameters come back as results. A function that returns its\n"
           "error code and has results gives nil when it fails: read `tazu.last_error()`, and\n"
           "compare with `tazu.Ok`, `tazu.NotFound`, `tazu.OutputTruncated`, `tazu.InputTooLong`,\n"
           "`tazu.OutOfRange`, `tazu.NullPointer`, `tazu.NoFreeSlot`, `tazu.NameRejected`,\n"
           "`tazu.RequestFailed`. Functions that take `text, ...` format with `string.format` when\n"
           "more arguments follow the text.\n\n"
           "## Functions (" << sizeof FUNCTIONS / sizeof FUNCTIONS[0] << ")\n\n"
           "| slot | Lua call | results |\n|---|---|---|\n";
    for (const auto& slot : FUNCTIONS)
        WriteFunction(out, slot);
    out << "\n## Callbacks (" << sizeof CALLBACKS / sizeof CALLBACKS[0] << ")\n\n"
           "Define a global function of the callback's name in a script. The answer of a yes/no\n"
           "callback is `false` to refuse (anything else, and an error, is no objection). A command\n"
           "that a script answers with `true` is its own: the scripts after it are not asked, so a\n"
           "script that answers commands it does not know (\"Unknown command\") should come last.\n\n"
           "| slot | Lua function | answer |\n|---|---|---|\n";
    for (const auto& slot : CALLBACKS)
        WriteCallback(out, slot);
    WriteValues(out);
    return out ? 0 : 1;
}
