#include "title/core/title_core_functions.h"

// The guest functions of the title's platform layer, main loop and object
// system that are built so far (none yet).
const GuestFunctionList title_core_functions = {"title/core", nullptr, 0};
