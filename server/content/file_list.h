#pragma once
// The store list: every file under the store directory, identified by the
// SHA-1 digest of its content. Files with equal content share one slot, each
// path under which the content was found is an instance of it, and a name
// index maps the lower-case form of every path to its slot.
//
// The list is filled once at start-up and never changes afterwards.
// Directory entries are visited in ascending byte order of their names, so
// that a scan is reproducible; symbolic links to directories are not
// followed (a link loop cannot hang start-up); files that cannot be offered
// faithfully (4 GiB or larger, or a store path over 127 characters) are left
// out with a console line.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/file_digest.h"

// Store paths are at most this long (one byte of the join message carries
// the length, and clients keep the path in 128 bytes).
constexpr size_t STORE_PATH_MAX = 127;
// The join message's file count is one byte.
constexpr size_t STORE_ANNOUNCE_MAX = 255;

// Where the scan's console lines go (the server's output routine).
using StoreLog = std::function<void(const std::string& line)>;

class CNetFileSlotInstance {
public:
    explicit CNetFileSlotInstance(const std::string& path) : m_strPath(path) {}
    virtual ~CNetFileSlotInstance() = default;
    // Relative to the root, '/' between levels, the case as found on disk.
    const std::string& GetPath() const { return m_strPath; }

private:
    std::string m_strPath;
};

class CNetFileSlot {
public:
    explicit CNetFileSlot(const FileDigest& digest) : m_digest(digest) {}
    virtual ~CNetFileSlot() = default;
    // Slots answering true are destroyed after all the others.
    virtual bool IsDeferred() const { return false; }

    const FileDigest& GetDigest() const { return m_digest; }
    uint32_t GetSize() const { return m_uSize; }
    void SetSize(uint32_t size) { m_uSize = size; }
    std::vector<std::unique_ptr<CNetFileSlotInstance>>& Instances() { return m_instances; }
    const std::vector<std::unique_ptr<CNetFileSlotInstance>>& Instances() const { return m_instances; }

private:
    FileDigest m_digest;
    uint32_t m_uSize = 0;
    std::vector<std::unique_ptr<CNetFileSlotInstance>> m_instances;  // scan order
};

struct StoreFilePair {
    FileDigest digest;
    std::string path;  // on-disk case
};

class CNetFileList {
public:
    // The root as given, every trailing '/' and '\' removed.
    explicit CNetFileList(const std::string& root, StoreLog log = nullptr);
    virtual ~CNetFileList();
    CNetFileList(const CNetFileList&) = delete;
    CNetFileList& operator=(const CNetFileList&) = delete;

    const std::string& GetRoot() const { return m_strRoot; }
    bool IsScanned() const { return m_bScanned; }

    // Walks the root once (a second call does nothing). A missing or
    // unreadable root yields an empty list without a message.
    void Scan();
    // One scanned file; content already in a slot only adds an instance.
    void AddFile(const FileDigest& digest, const std::string& path, uint32_t size);
    // Fills the name index; with removeDuplicates a path whose lower-case
    // form is already indexed is dropped (the survivor is the first in
    // digest order), and a slot left without instances goes with it.
    void BuildNameIndex(bool removeDuplicates);

    // Every indexed lower-case path beginning with `prefix` (compared without
    // regard to ASCII case), in ascending byte order.
    void FindByPrefix(const std::string& prefix, std::vector<std::string>& paths) const;
    // The same files by their on-disk paths, in ascending byte order of
    // those paths. The loaders of custom models and weapons read file names
    // from these, since their grammar tells letter case apart.
    void FindStorePathsByPrefix(const std::string& prefix, std::vector<std::string>& paths) const;
    // One pair per instance of every slot: slots in digest order, instances
    // in scan order.
    void ListAll(std::vector<StoreFilePair>& pairs) const;
    // For a known digest: "root/first path" into the buffer, the first
    // instance's path and the slot's size. False for an unknown digest, a
    // slot without instances, or a full path that does not fit the buffer
    // (a cut path would name another file).
    bool Resolve(const FileDigest& digest, char* pathBuffer, size_t bufferSize, std::string* path,
                 uint32_t* size) const;

    size_t GetSlotCount() const { return m_slots.size(); }
    size_t GetPairCount() const;
    const CNetFileSlot* FindSlot(const FileDigest& digest) const;

protected:
    virtual std::unique_ptr<CNetFileSlot> CreateSlot(const FileDigest& digest);
    virtual std::unique_ptr<CNetFileSlotInstance> CreateInstance(const std::string& path);
    virtual void OnDuplicatePath(const std::string& path) { (void)path; }

    void Log(const std::string& line) const;

private:
    void ScanDirectory(const std::string& directory, const std::string& prefix);
    void ScanFile(const std::string& fullPath, const std::string& storePath, uint64_t size);

    std::string m_strRoot;
    StoreLog m_log;
    bool m_bScanned = false;
    std::map<FileDigest, std::unique_ptr<CNetFileSlot>> m_slots;  // memcmp order
    std::map<std::string, CNetFileSlot*> m_nameIndex;
};

// The server's store list: scanned and indexed (duplicates removed) on
// construction. When more pairs exist than one join message can announce,
// one console line says how many are left out.
class CServerFileList : public CNetFileList {
public:
    explicit CServerFileList(const std::string& root, StoreLog log = nullptr);
};

// Lower-case copy (ASCII letters only).
std::string StoreLowerCase(const std::string& text);
