#pragma once
// What custom vehicle models and custom weapons share: the walk over the
// ".7z" archives of one store folder, and the reading of the numbers in
// their file names.
#include <string>

#include "content/file_list.h"

enum class ArchiveResult {
    Loaded,
    InvalidName,  // the file name does not follow the folder's grammar
    SlotInUse,    // an earlier archive took the id
};

struct ArchiveLines {
    const char* pszNone;           // no path at all under the folder
    const char* pszInvalidFormat;  // printf format with one %s, the store path
    const char* pszInUseFormat;    // the same
};

// Every store path under `folder` (case-insensitive), in ascending byte
// order; paths not ending in ".7z" (any case) are passed over silently, the
// others handed to `load` with their file name (the part after the last '/'
// or '\'), and its verdict logged.
template <class TLoad>
void LoadStoreArchives(const CNetFileList& list, const char* folder, const ArchiveLines& lines, const StoreLog& log,
                       TLoad&& load);

// One "letter(s), number" part of an archive's file name.
struct NameField {
    const char* pszLiteral;
    long nMinimum, nMaximum;
};
constexpr int ARCHIVE_NAME_FIELDS = 3;
// The three fields in order, then '_' (whatever follows is free). Each
// number is read as the C library reads one (leading white space, an
// optional sign; it ends at the first non-digit); a missing digit or a
// number outside its range fails.
bool ParseArchiveName(const char* fileName, const NameField (&fields)[ARCHIVE_NAME_FIELDS],
                      int (&values)[ARCHIVE_NAME_FIELDS]);

// The file name of a store path.
const char* StoreFileName(const std::string& path);
bool EndsWithArchiveExtension(const std::string& path);
void LogArchiveLine(const StoreLog& log, const char* format, const std::string& path);

template <class TLoad>
void LoadStoreArchives(const CNetFileList& list, const char* folder, const ArchiveLines& lines, const StoreLog& log,
                       TLoad&& load)
{
    std::vector<std::string> paths;
    list.FindStorePathsByPrefix(folder, paths);
    if (paths.empty()) {
        if (log)
            log(lines.pszNone);
        return;
    }
    for (const std::string& path : paths) {
        if (!EndsWithArchiveExtension(path))
            continue;
        switch (load(path, StoreFileName(path))) {
        case ArchiveResult::Loaded:
            break;
        case ArchiveResult::InvalidName:
            LogArchiveLine(log, lines.pszInvalidFormat, path);
            break;
        case ArchiveResult::SlotInUse:
            LogArchiveLine(log, lines.pszInUseFormat, path);
            break;
        }
    }
}
