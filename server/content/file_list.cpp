#include "content/file_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/directory.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(text[i]);
        const unsigned char b = static_cast<unsigned char>(prefix[i]);
        if ((a >= 'A' && a <= 'Z' ? a + 32 : a) != (b >= 'A' && b <= 'Z' ? b + 32 : b))
            return false;
    }
    return true;
}

// The directory listing reports a link to a directory as a directory;
// following one could loop for ever.
bool IsSymbolicLink(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::symlink_status(path, ec).type() == std::filesystem::file_type::symlink;
}

}  // namespace

std::string StoreLowerCase(const std::string& text)
{
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return lower;
}

CNetFileList::CNetFileList(const std::string& root, StoreLog log) : m_strRoot(root), m_log(std::move(log))
{
    while (!m_strRoot.empty() && (m_strRoot.back() == '/' || m_strRoot.back() == '\\'))
        m_strRoot.pop_back();
}

CNetFileList::~CNetFileList()
{
    m_nameIndex.clear();
    for (auto it = m_slots.begin(); it != m_slots.end();) {
        if (it->second->IsDeferred())
            ++it;
        else
            it = m_slots.erase(it);
    }
    m_slots.clear();
}

void CNetFileList::Log(const std::string& line) const
{
    if (m_log)
        m_log(line);
}

void CNetFileList::Scan()
{
    if (m_bScanned)
        return;
    ScanDirectory(m_strRoot, std::string());
    m_bScanned = true;
}

void CNetFileList::ScanDirectory(const std::string& directory, const std::string& prefix)
{
    ListDirectory(directory, [&](const DirectoryEntry& entry) {
        const std::string storePath = prefix + entry.strName;
        if (entry.bDirectory) {
            if (IsSymbolicLink(entry.strPath))
                return;
            // Nothing under a folder whose own path leaves no room for a
            // file name can be offered, so the walk stops there (which also
            // bounds its depth).
            if (storePath.size() + 1 < STORE_PATH_MAX)
                ScanDirectory(entry.strPath, storePath + "/");
            else
                Log("[STORE] Skipping folder '" + storePath + "': store paths are limited to 127 characters.");
        } else if (entry.bRegularFile) {
            ScanFile(entry.strPath, storePath, entry.ullSize);
        }
    });
}

void CNetFileList::ScanFile(const std::string& fullPath, const std::string& storePath, uint64_t size)
{
    // Cut to 127 characters the path would name another file, or none.
    if (storePath.size() > STORE_PATH_MAX) {
        Log("[STORE] Skipping '" + storePath + "': store paths are limited to 127 characters.");
        return;
    }
    FileDigest digest{};
    uint32_t readSize = 0;
    switch (DigestFile(fullPath, size, digest, readSize)) {
    case DigestResult::Ok:
        AddFile(digest, storePath, readSize);
        break;
    case DigestResult::TooLarge:
        Log("[STORE] Skipping '" + storePath + "': files of 4 GiB or more cannot be transferred.");
        break;
    case DigestResult::Unreadable:
        break;  // silently, like any unreadable entry
    }
}

std::unique_ptr<CNetFileSlot> CNetFileList::CreateSlot(const FileDigest& digest)
{
    return std::make_unique<CNetFileSlot>(digest);
}

std::unique_ptr<CNetFileSlotInstance> CNetFileList::CreateInstance(const std::string& path)
{
    return std::make_unique<CNetFileSlotInstance>(path);
}

void CNetFileList::AddFile(const FileDigest& digest, const std::string& path, uint32_t size)
{
    auto it = m_slots.find(digest);
    if (it == m_slots.end()) {
        std::unique_ptr<CNetFileSlot> slot = CreateSlot(digest);
        if (!slot)
            return;
        slot->SetSize(size);
        it = m_slots.emplace(digest, std::move(slot)).first;
    }
    std::unique_ptr<CNetFileSlotInstance> instance = CreateInstance(path.substr(0, STORE_PATH_MAX));
    if (instance)
        it->second->Instances().push_back(std::move(instance));
}

void CNetFileList::BuildNameIndex(bool removeDuplicates)
{
    for (auto slotIt = m_slots.begin(); slotIt != m_slots.end();) {
        auto& instances = slotIt->second->Instances();
        for (auto instIt = instances.begin(); instIt != instances.end();) {
            const std::string key = StoreLowerCase((*instIt)->GetPath().substr(0, STORE_PATH_MAX));
            if (m_nameIndex.emplace(key, slotIt->second.get()).second || !removeDuplicates) {
                ++instIt;
                continue;
            }
            OnDuplicatePath((*instIt)->GetPath());
            instIt = instances.erase(instIt);
        }
        if (instances.empty() && removeDuplicates)
            slotIt = m_slots.erase(slotIt);
        else
            ++slotIt;
    }
}

void CNetFileList::FindByPrefix(const std::string& prefix, std::vector<std::string>& paths) const
{
    for (const auto& entry : m_nameIndex)
        if (StartsWithNoCase(entry.first, prefix))
            paths.push_back(entry.first);
}

void CNetFileList::FindStorePathsByPrefix(const std::string& prefix, std::vector<std::string>& paths) const
{
    const size_t first = paths.size();
    for (const auto& slot : m_slots)
        for (const auto& instance : slot.second->Instances())
            if (StartsWithNoCase(instance->GetPath(), prefix))
                paths.push_back(instance->GetPath());
    std::sort(paths.begin() + static_cast<std::ptrdiff_t>(first), paths.end());
}

void CNetFileList::ListAll(std::vector<StoreFilePair>& pairs) const
{
    for (const auto& slot : m_slots)
        for (const auto& instance : slot.second->Instances())
            pairs.push_back(StoreFilePair{slot.first, instance->GetPath()});
}

size_t CNetFileList::GetPairCount() const
{
    size_t count = 0;
    for (const auto& slot : m_slots)
        count += slot.second->Instances().size();
    return count;
}

const CNetFileSlot* CNetFileList::FindSlot(const FileDigest& digest) const
{
    const auto it = m_slots.find(digest);
    return it == m_slots.end() ? nullptr : it->second.get();
}

bool CNetFileList::Resolve(const FileDigest& digest, char* pathBuffer, size_t bufferSize, std::string* path,
                           uint32_t* size) const
{
    const CNetFileSlot* slot = FindSlot(digest);
    if (!slot || slot->Instances().empty() || !pathBuffer || bufferSize == 0)
        return false;
    const std::string& first = slot->Instances().front()->GetPath();
    const int written = std::snprintf(pathBuffer, bufferSize, "%s/%s", m_strRoot.c_str(), first.c_str());
    if (written < 0 || static_cast<size_t>(written) >= bufferSize) {
        pathBuffer[0] = '\0';
        return false;
    }
    if (path)
        *path = first;
    if (size)
        *size = slot->GetSize();
    return true;
}

CServerFileList::CServerFileList(const std::string& root, StoreLog log) : CNetFileList(root, std::move(log))
{
    Scan();
    BuildNameIndex(true);
    const size_t pairs = GetPairCount();
    if (pairs > STORE_ANNOUNCE_MAX) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "[STORE] %zu store files are not announced to joining players: at most %zu can be listed.",
                      pairs - STORE_ANNOUNCE_MAX, STORE_ANNOUNCE_MAX);
        Log(line);
    }
}
