/* Forced into every RakNet source file: the library's own diagnostic prints
   (such as "Unknown bind__() error -1") would reach the server's console
   around the operator's lines; the server reports every failure itself. */
#define RAKNET_DEBUG_PRINTF(...) ((void)0)
