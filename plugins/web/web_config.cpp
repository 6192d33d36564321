/*
 * Turns the text of web.cfg into a WebConfig and reports lines it cannot use instead of failing.
 * ParseWebConfig trims each line, splits it at the first space or tab and matches the key in lower
 * case; ReadNumber guards the numeric settings. Settings not named in the text are left untouched,
 * and a key given twice takes its last usable value.
 */
#include "web_config.h"

#include <cctype>
#include <cstdlib>
#include <sstream>

namespace tazu_web {
namespace {

std::string Trim(const std::string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

bool ReadNumber(const std::string& text, long minimum, long maximum, long& out)
{
    // strtol would read an empty text as 0 and stop on its closing zero byte, which would pass as
    // a number.
    if (text.empty())
        return false;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // Leftover text refuses '80x'; a number too large for long comes back as the largest long and
    // fails the range.
    if (*end != '\0' || value < minimum || value > maximum)
        return false;
    out = value;
    return true;
}

}  // namespace

void ParseWebConfig(const std::string& text, WebConfig& config, std::vector<std::string>& warnings)
{
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        line = Trim(line);
        // '#' counts only at the start of a line; further on it belongs to the value.
        if (line.empty() || line[0] == '#')
            continue;
        size_t space = line.find_first_of(" \t");
        std::string key = line.substr(0, space);
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = space == std::string::npos ? "" : Trim(line.substr(space));
        long n = 0;
        bool ok = true;
        // Each check runs before its assignment through &&, so a refused value leaves the setting
        // as it was; the comma makes the assignment yield true.
        if (key == "bind")
            ok = !value.empty() && (config.bind = value, true);
        else if (key == "port")
            ok = ReadNumber(value, 0, 65535, n) && (config.port = static_cast<int>(n), true);
        else if (key == "password_hash")
            config.passwordHash = value;
        else if (key == "public_map")
            ok = ReadNumber(value, 0, 1, n) && (config.publicMap = n == 1, true);
        else if (key == "metrics_token")
            config.metricsToken = value;
        else if (key == "session_idle_minutes")
            ok = ReadNumber(value, 1, 7 * 24 * 60, n) && (config.sessionIdleMs = static_cast<uint32_t>(n) * 60000u, true);
        else if (key == "max_connections")
            ok = ReadNumber(value, 1, 4096, n) && (config.maxConnections = static_cast<size_t>(n), true);
        else if (key == "max_connections_per_address")
            ok = ReadNumber(value, 1, 4096, n) && (config.maxConnectionsPerAddress = static_cast<size_t>(n), true);
        else {
            warnings.push_back("web.cfg line " + std::to_string(number) + ": unknown key '" + key + "'");
            continue;
        }
        if (!ok)
            warnings.push_back("web.cfg line " + std::to_string(number) + ": the value of '" + key +
                               "' was not as expected; the default stays");
    }
}

bool IsLoopbackAddress(const std::string& address)
{
    return address.rfind("127.", 0) == 0 || address == "::1" || address == "localhost";
}

}  // namespace tazu_web
