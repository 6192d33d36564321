#pragma once
// The names the server knows on its command line and in its configuration
// files, each with a one-line description: the usage text and the "did you
// mean" hints for typos are made from these lists.
#include <cstddef>

struct ConfigName {
    const char* name;
    const char* value;  // what follows the name ("" for a switch)
    const char* help;
};

extern const ConfigName g_aConfigKeys[];
extern const size_t g_nConfigKeyCount;
extern const ConfigName g_aCommandLineOptions[];
extern const size_t g_nCommandLineOptionCount;

// The version line of --version.
extern const char* const TAZU_VERSION_LINE;

// The known name within two edits of `word` (letters compared ignoring case),
// the nearest one first in list order; null when there is none.
const char* SimilarName(const char* word, const ConfigName* names, size_t count);

// Prints the usage text: every option and every configuration key, one line
// each.
void PrintUsage(const char* program);
