#include "support/output_capture.h"

#include <algorithm>

#include "platform/output.h"

OutputCapture::OutputCapture()
{
    SetOutputObserver([this](const std::string& line, bool toLog) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.emplace_back(line, toLog);
    });
}

OutputCapture::~OutputCapture()
{
    SetOutputObserver(nullptr);
}

std::vector<std::string> OutputCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& l : m_lines)
        out.push_back(l.first);
    return out;
}

std::vector<std::string> OutputCapture::LogLines() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> out;
    for (const auto& l : m_lines)
        if (l.second)
            out.push_back(l.first);
    return out;
}

bool OutputCapture::Contains(const std::string& line) const
{
    return Count(line) > 0;
}

bool OutputCapture::ContainsPart(const std::string& part) const
{
    return CountPart(part) > 0;
}

int OutputCapture::CountPart(const std::string& part) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                          [&](const auto& l) { return l.first.find(part) != std::string::npos; }));
}

int OutputCapture::Count(const std::string& line) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(),
                                          [&](const auto& l) { return l.first == line; }));
}

void OutputCapture::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
}
