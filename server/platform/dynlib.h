#pragma once
// Loading shared libraries at run time (the plugins). A thin layer over the
// system's dynamic loader so the plugin loader reads the same on every
// platform.
//
// Error numbers: the loader reports failures as text, not as numbers. The
// number these functions give back is errno as the failed call left it; when
// it left none, DynLibOpen gives the file system's reason (ENOENT for a
// missing file, EACCES for an unreadable one) or ENOEXEC for a file that is
// there but cannot be loaded, and DynLibSymbol gives 0. The loader's text
// comes from DynLibErrorText().

// Loads the library at path (a path with a slash is taken relative to the
// working directory, never searched for). Null on failure, with *errorNumber
// set when errorNumber is not null.
void* DynLibOpen(const char* path, int* errorNumber);

// The address of an exported symbol, or null (with *errorNumber set).
void* DynLibSymbol(void* library, const char* name, int* errorNumber);

// Releases a library that DynLibOpen returned.
void DynLibClose(void* library);

// The loader's description of the last failure of the calling thread (empty
// when there is none); valid until the next call into this layer.
const char* DynLibErrorText();
