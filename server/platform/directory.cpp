/*
 * Reads the whole directory into a list, sorts it by name and only then calls back, so no callback
 * runs while the directory is still being read.
 */
#include "platform/directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

bool ListDirectory(const std::string& path, const std::function<void(const DirectoryEntry&)>& callback)
{
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec)
        return false;

    std::vector<DirectoryEntry> entries;
    bool ok = true;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        DirectoryEntry entry{};
        entry.strName = it->path().filename().string();
        // No second slash is added: "/srv" and "/srv/" both give "/srv/a".
        entry.strPath = path.empty() || path.back() == '/' ? path + entry.strName : path + "/" + entry.strName;
        std::error_code statusError;
        // An entry whose type cannot be read is still listed, as neither kind; a dangling link
        // ends up that way too.
        entry.bDirectory = it->is_directory(statusError);
        entry.bRegularFile = it->is_regular_file(statusError);
        if (entry.bRegularFile) {
            std::error_code sizeError;
            const auto size = it->file_size(sizeError);
            entry.ullSize = sizeError ? 0 : uint64_t(size);
        }
        entries.push_back(std::move(entry));
    }
    // A failed increment leaves its error in ec; the entries read before it are still sorted and
    // reported.
    if (ec)
        ok = false;

    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.strName < b.strName; });
    if (callback) {
        for (const auto& entry : entries)
            callback(entry);
    }
    return ok;
}
