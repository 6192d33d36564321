/*
 * Reads archive names with a cursor that moves past one literal and number at a time, and supplies
 * the name, extension and logging helpers that LoadStoreArchives uses.
 */
#include "content/store_archives.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// On failure neither p nor value changes; on success p stands at the first character after the
// number, where the next field must begin.
bool ReadNameField(const char*& p, const char* literal, long minimum, long maximum, long& value)
{
    const size_t literalLength = std::strlen(literal);
    if (std::strncmp(p, literal, literalLength) != 0)
        return false;
    const char* number = p + literalLength;
    // strtol reads "no number" as 0, which would make "_t_p1" type 0.
    const char* digits = number;
    while (std::isspace(static_cast<unsigned char>(*digits)))
        ++digits;
    if (*digits == '+' || *digits == '-')
        ++digits;
    if (!std::isdigit(static_cast<unsigned char>(*digits)))
        return false;
    char* end = nullptr;
    // strtol never clears errno, so an old ERANGE would reject a good number.
    errno = 0;
    const long parsed = std::strtol(number, &end, 10);
    if (errno == ERANGE || parsed < minimum || parsed > maximum)
        return false;
    value = parsed;
    p = end;
    return true;
}

}  // namespace

// With literals a, b and c and wide enough ranges, a1b20c3_x.7z yields 1, 20 and 3; a failure in a
// later field leaves the earlier values written.
bool ParseArchiveName(const char* fileName, const NameField (&fields)[ARCHIVE_NAME_FIELDS],
                      int (&values)[ARCHIVE_NAME_FIELDS])
{
    const char* p = fileName;
    for (int i = 0; i < ARCHIVE_NAME_FIELDS; ++i) {
        long value = 0;
        if (!ReadNameField(p, fields[i].pszLiteral, fields[i].nMinimum, fields[i].nMaximum, value))
            return false;
        values[i] = static_cast<int>(value);
    }
    return *p == '_';
}

// The result points into path's own buffer, so it holds only while path lives unchanged.
const char* StoreFileName(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

bool EndsWithArchiveExtension(const std::string& path)
{
    if (path.size() < 3)
        return false;
    const char* tail = path.c_str() + path.size() - 3;
    return tail[0] == '.' && tail[1] == '7' && (tail[2] == 'z' || tail[2] == 'Z');
}

void LogArchiveLine(const StoreLog& log, const char* format, const std::string& path)
{
    if (!log)
        return;
    char line[512];
    std::snprintf(line, sizeof line, format, path.c_str());
    log(line);
}
