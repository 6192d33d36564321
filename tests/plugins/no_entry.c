/* A test plugin without the entry point: a library, but not a plugin. */
#include "tazu_plugin.h"

TAZU_EXPORT uint32_t TAZU_CALL SomethingElse(void);

uint32_t TAZU_CALL SomethingElse(void)
{
    return 1;
}
