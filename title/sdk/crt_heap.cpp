// The title's C runtime heap: malloc, free, operator new and operator delete
// over the kernel's pool, so that every one of them can release the blocks
// of the others (the title deletes script blocks it got from new's routine,
// and frees what malloc gave).
#include "title/sdk/crt.h"
#include "title/sdk/sdk_common.h"

guest_addr crt_malloc(uint32_t size)
{
    if (size > CRT_ALLOC_MAX)
        return 0;
    // The runtime gives a zero-byte request a block of its own too.
    return sdk_heap_alloc(size ? size : 1, false);
}

void crt_free(guest_addr block) { sdk_heap_free(block); }

// ---- Guest entries ----------------------------------------------------------------------

#define TITLE_SDK_CRT_HEAP_FUNCTIONS(FN) \
    FN(guest_crt_malloc, CDECL, 1)       \
    FN(guest_crt_new, CDECL, 1)          \
    FN(guest_crt_free, CDECL, 1)         \
    FN(guest_crt_delete, CDECL, 1)

GUEST_FUNCTION(guest_crt_malloc)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = crt_malloc(size);
}

GUEST_FUNCTION(guest_crt_new)
{
    const uint32_t size = guest_arg32(0);
    guest_cpu()->eax = crt_malloc(size);
}

GUEST_FUNCTION(guest_crt_free)
{
    const guest_addr block = guest_arg32(0);
    crt_free(block);
}

GUEST_FUNCTION(guest_crt_delete)
{
    const guest_addr block = guest_arg32(0);
    crt_free(block);
}

GUEST_MODULE_LIST(title_sdk_crt_heap_functions, "title/sdk/crt_heap", TITLE_SDK_CRT_HEAP_FUNCTIONS);
