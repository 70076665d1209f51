#include "runtime/gpu/nv2a_flip.h"

int nv2a_flip_hold_active(void) { return 0; }
