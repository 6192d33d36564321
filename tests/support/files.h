#pragma once
// Files and directories for tests that work on disk.
#include <cstddef>
#include <string>

// The whole content of a file, byte for byte; empty if it cannot be read.
std::string ReadFile(const std::string& path);
// `size` bytes of a fixed pseudo-random sequence (another seed, another one),
// for files whose every byte must arrive.
std::string PatternBytes(size_t size, unsigned seed);

// A fresh directory /tmp/PREFIX-XXXXXX, removed with everything in it when
// the object goes. Path() is empty if it could not be made.
class TempDir {
public:
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool Ok() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    // Writes a file relative to the directory.
    void Write(const std::string& name, const std::string& content) const;

private:
    std::string m_strPath;
};

// A TempDir that is the working directory while the object lives. Ok() is
// false unless both the directory and the change into it worked.
class ScopedWorkDir : public TempDir {
public:
    explicit ScopedWorkDir(const std::string& prefix);
    ~ScopedWorkDir();

    bool Ok() const { return m_bEntered; }
    // Goes back to the previous working directory now (the destructor does
    // it otherwise); false if that failed.
    bool Restore();

private:
    std::string m_strPrevious;
    bool m_bEntered = false;  // the change into the directory worked
    bool m_bInside = false;   // and has not been undone yet
};
