// The title's shared empty routines: every guest address whose whole code is
// a bare return runs one body that only returns, and the routines that only
// return 0 run one that sets eax to 0.
#pragma once

#include "runtime/core/dispatch.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/stages.h"

#define TITLE_STUB_FUNCTIONS(FN)         \
    FN(guest_ret_stub_1368D, CDECL, 0)   \
    FN(sys_return_zero, CDECL, 0)        \
    FN(guest_ret_stub, CDECL, 0)         \
    FN(sys_return_zero_99F0F, CDECL, 0)  \
    FN(sys_return_zero_281B4A, CDECL, 0) \
    FN(sys_return_zero_2A6029, CDECL, 0)
TITLE_STUB_FUNCTIONS(GUEST_DECLARE)
extern const GuestFunctionList title_core_stub_functions;
