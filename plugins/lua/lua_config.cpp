/*
 * Turns the text of lua.cfg into a LuaSettings value and finds script files on disk.
 * LoadLuaSettings reads the file whole, hands it to ParseLuaConfig and lists the folder only if no
 * scripts line was seen. Parsing never fails as a whole: a line it cannot use leaves its setting
 * unchanged and adds a warning for the caller to log. EditDistance serves the key suggestions here
 * and the callback name warnings elsewhere.
 */
#include "lua_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace tazu_lua {

namespace {

bool ReadNumber(const std::string& text, unsigned long long max, unsigned long long& out)
{
    // The digits-only test comes first because strtoull would accept a sign and wrap "-1" to a
    // huge value.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // reject a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0 || value == 0 || value > max)
        return false;
    out = value;
    return true;
}

bool SafeScriptName(const std::string& name)
{
    return !name.empty() && name.find('/') == std::string::npos && name.find('\\') == std::string::npos &&
           name.find("..") == std::string::npos;
}

// Listed and trusted names both pass through here, so "admin" and "admin.lua" give the same
// "scripts/admin.lua", the form ListScripts("scripts") also produces.
std::string ScriptPath(std::string name)
{
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0)
        name += ".lua";
    return "scripts/" + name;
}

constexpr const char* KEYS[] = {"scripts", "memory", "instructions", "trusted", "watch"};

}  // namespace

size_t EditDistance(const std::string& a, const std::string& b)
{
    // One row of the distance table is kept and overwritten for each letter of a; "memry" against
    // "memory" ends at 1, for the one inserted letter.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            // The old row[j] is the diagonal neighbour of the next column, and was saved because
            // the line above overwrote it.
            diagonal = above;
        }
    }
    return row[b.size()];
}

LuaSettings ParseLuaConfig(const std::string& text)
{
    LuaSettings settings;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#')
            continue;
        std::vector<std::string> values;
        for (std::string word; words >> word && word[0] != '#';)
            values.push_back(word);
        // Only the warnings need this: word extraction already treats the carriage return as white
        // space.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::string where = "lua.cfg line " + std::to_string(number) + ": ";
        unsigned long long value = 0;
        if (key == "scripts" || key == "trusted") {
            // Set even if the line names no script or all its names are skipped, so such a line
            // loads nothing instead of the whole folder.
            settings.scriptsListed = settings.scriptsListed || key == "scripts";
            for (const auto& name : values) {
                if (!SafeScriptName(name))
                    settings.warnings.push_back(where + "script name '" + name + "' skipped (names stay in scripts/)");
                else if (key == "scripts")
                    settings.scripts.push_back(ScriptPath(name));
                else
                    settings.trusted.insert(ScriptPath(name));
            }
        } else if (key == "watch" && values.size() == 1 && (values[0] == "0" || values[0] == "1")) {
            settings.watch = values[0] == "1";
        } else if (key == "memory" && values.size() == 1 && ReadNumber(values[0], 4096, value)) {
            settings.memoryBytes = static_cast<size_t>(value) * 1024 * 1024;
        } else if (key == "instructions" && values.size() == 1 && ReadNumber(values[0], 0xFFFFFFFFull, value)) {
            settings.instructions = static_cast<uint32_t>(value);
        } else {
            const char* known = nullptr;
            // Only distances 0 to 2 give a suggestion, and a tie keeps the earlier key.
            size_t best = 3;
            for (const char* name : KEYS) {
                const size_t distance = EditDistance(key, name);
                if (distance < best) {
                    best = distance;
                    known = name;
                }
            }
            // A correct key with bad values has distance 0 and gets the plain warning; "Memory"
            // also has distance 0 but differs in case, so it gets the suggestion.
            if (known && key != known)
                settings.warnings.push_back(where + "'" + key + "' is no key and is ignored; did you mean '" + known + "'?");
            else
                settings.warnings.push_back(where + "'" + line + "' ignored");
        }
    }
    return settings;
}

std::vector<std::string> ListScripts(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    // readdir promises no order, so sorting keeps the load order the same between runs.
    std::sort(names.begin(), names.end());
    for (auto& name : names)
        name = folder + "/" + name;
    return names;
}

LuaSettings LoadLuaSettings()
{
    LuaSettings settings;
    std::ifstream file("lua.cfg", std::ios::binary);
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        settings = ParseLuaConfig(text.str());
    }
    if (!settings.scriptsListed)
        settings.scripts = ListScripts("scripts");
    return settings;
}

}  // namespace tazu_lua
