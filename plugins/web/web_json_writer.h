#pragma once
// A JSON writer for the state, which goes out five times a second to every
// watcher: it appends straight to one string, with no tree in between.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace tazu_web {

class JsonWriter {
public:
    explicit JsonWriter(std::string& out) : m_out(out) {}

    void Begin() { Separate(); m_out += '{'; m_first = true; }
    void End() { m_out += '}'; m_first = false; }
    void BeginArray() { Separate(); m_out += '['; m_first = true; }
    void EndArray() { m_out += ']'; m_first = false; }
    void Key(const char* name)
    {
        Separate();
        m_out += '"';
        m_out += name;
        m_out += "\":";
        m_first = true;  // the value follows without a comma
    }
    void Int(int64_t value)
    {
        Separate();
        char text[24];
        auto result = std::to_chars(text, text + sizeof text, value);
        m_out.append(text, result.ptr);
    }
    // A number to two decimals; not-a-number and infinities become 0.
    void Number(double value)
    {
        Separate();
        if (!std::isfinite(value))
            value = 0.0;
        char text[48];
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
        m_out.append(text, result.ptr);
    }
    void Bool(bool value)
    {
        Separate();
        m_out += value ? "true" : "false";
    }
    // Text as a JSON string: quotes, backslashes and control characters
    // escaped, and bytes that are no UTF-8 replaced by U+FFFD.
    void String(const char* text);
    void String(const std::string& text) { String(text.c_str()); }

    template <typename T>
    void Field(const char* name, const T& value)
    {
        Key(name);
        Put(value);
    }

private:
    void Put(int value) { Int(value); }
    void Put(int64_t value) { Int(value); }
    void Put(uint64_t value) { Int(static_cast<int64_t>(value)); }
    void Put(double value) { Number(value); }
    void Put(float value) { Number(value); }
    void Put(bool value) { Bool(value); }
    void Put(const char* value) { String(value); }
    void Put(const std::string& value) { String(value); }

    void Separate()
    {
        if (!m_first)
            m_out += ',';
        m_first = false;
    }

    std::string& m_out;
    bool m_first = true;
};

}  // namespace tazu_web
