#pragma once
// The pages of the web admin, compiled into the plugin from assets/.
#include <cstddef>
#include <string>

namespace tazu_web {

struct Asset {
    const char* name;
    const char* mime;
    const unsigned char* data;
    size_t size;
};

// The asset of that exact file name, or null.
const Asset* FindAsset(const std::string& name);

}  // namespace tazu_web
