#pragma once
// Collects the operator lines the server prints while a test runs.
#include <mutex>
#include <string>
#include <vector>

class OutputCapture {
public:
    OutputCapture();
    ~OutputCapture();
    std::vector<std::string> Lines() const;
    // Lines that went (or did not go) to the log routine.
    std::vector<std::string> LogLines() const;
    bool Contains(const std::string& line) const;       // an exact line
    bool ContainsPart(const std::string& part) const;   // any line containing it
    int Count(const std::string& line) const;
    int CountPart(const std::string& part) const;      // lines containing it
    void Clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, bool>> m_lines;
};
