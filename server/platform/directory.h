#pragma once
// Lists one directory level. Entries come sorted by name (byte order) so that
// the same folder always yields the same order; "." and ".." are never
// reported. Nothing here throws.
#include <cstdint>
#include <functional>
#include <string>

struct DirectoryEntry {
    std::string strName;   // the entry's name, without the directory
    std::string strPath;   // directory + "/" + name
    bool bDirectory;       // a directory (or a link to one)
    bool bRegularFile;     // a regular file (or a link to one)
    uint64_t ullSize;      // bytes for regular files, else 0
};

// Calls `callback` for every entry of `path`. False when the directory cannot
// be opened or read (nothing, or what was read before the error, has been
// reported then).
bool ListDirectory(const std::string& path, const std::function<void(const DirectoryEntry&)>& callback);
