#include "platform/dynlib.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {
// dlerror() hands its text out only once; keep it for DynLibErrorText().
thread_local std::string t_strLastError;

void TakeLoaderError(int* errorNumber, int savedErrno)
{
    const char* text = dlerror();
    t_strLastError = text ? text : "";
    if (errorNumber)
        *errorNumber = savedErrno;
}
}  // namespace

void* DynLibOpen(const char* path, int* errorNumber)
{
    dlerror();
    errno = 0;
    // RTLD_LOCAL: plugins do not see each other's symbols, just as they would
    // not with separately loaded libraries elsewhere; they talk through the
    // server's tables only.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        int number = errno;
        // The loader seldom leaves errno set; ask the file system why, and
        // call a file that is there but cannot be loaded an exec format
        // error (a wrong architecture, a missing dependency).
        if (number == 0)
            number = access(path, R_OK) != 0 ? errno : ENOEXEC;
        TakeLoaderError(errorNumber, number);
    }
    return library;
}

void* DynLibSymbol(void* library, const char* name, int* errorNumber)
{
    dlerror();
    errno = 0;
    void* address = dlsym(library, name);
    if (!address)
        TakeLoaderError(errorNumber, errno);
    return address;
}

void DynLibClose(void* library)
{
    if (library)
        dlclose(library);
}

const char* DynLibErrorText()
{
    return t_strLastError.c_str();
}
