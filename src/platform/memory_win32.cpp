// Memory for the game tables (Win32): from the C library (large pages need a
// privilege a door does not have).
#include <cstdlib>

#include "platform/platform.h"

void* plat_table_alloc(std::size_t bytes) { return std::calloc(1, bytes ? bytes : 1); }

void plat_table_free(void* p, std::size_t) { std::free(p); }
