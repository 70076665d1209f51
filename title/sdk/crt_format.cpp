// The sprintf family of the title's C runtime over guest arguments. None of
// the title's calls passes a buffer size, so the bound comes from where the
// text goes: each fixed buffer the title formats into is known by address,
// and anything else gets the largest buffer any caller hands over.
#include <cstring>

#include "runtime/kernel/rtl/kernel_format.h"
#include "title/sdk/crt.h"

struct CrtFixedBuffers {
    guest_addr first;
    uint32_t count;  // buffers in a row
    uint32_t stride; // bytes from one to the next
    uint32_t bytes;  // bytes of each
};

static const CrtFixedBuffers CRT_FIXED_BUFFERS[] = {
    {CRT_MEDIA_FILE_MESSAGE, 1, CRT_MESSAGE_BYTES, CRT_MESSAGE_BYTES},
    {CRT_AUDIO_MESSAGE, 1, CRT_MESSAGE_BYTES, CRT_MESSAGE_BYTES},
    {CRT_TEXT_QUEUE + CRT_TEXT_ENTRY_TEXT, CRT_TEXT_QUEUE_ENTRIES, CRT_TEXT_ENTRY_BYTES, CRT_TEXT_ENTRY_TEXT_BYTES},
    {CRT_TEXT_QUEUE2 + CRT_TEXT_ENTRY_TEXT, CRT_TEXT_QUEUE2_ENTRIES, CRT_TEXT_ENTRY_BYTES, CRT_TEXT_ENTRY_TEXT_BYTES},
};

uint32_t crt_format_bound(guest_addr dst)
{
    for (const CrtFixedBuffers& b : CRT_FIXED_BUFFERS) {
        const uint32_t offset = dst - b.first; // wraps far out of range below first
        if (offset >= b.count * b.stride)
            continue;
        const uint32_t within = offset % b.stride;
        if (within < b.bytes)
            return b.bytes - within;
    }
    return CRT_FORMAT_DEFAULT_BOUND;
}

uint32_t crt_format(guest_addr dst, guest_addr format, guest_addr cursor)
{
    // The format text is title data: read a bounded copy, byte by byte so
    // that an address near the top of guest memory wraps like the console's.
    char text[CRT_FORMAT_FORMAT_MAX];
    uint32_t n = 0;
    while (n + 1 < sizeof text) {
        const char ch = (char)guest_ld8(format + n);
        if (!ch)
            break;
        text[n++] = ch;
    }
    text[n] = 0;
    char out[CRT_FORMAT_DEFAULT_BOUND];
    const uint32_t bound = crt_format_bound(dst);
    const uint32_t count = kernel_format_guest_args(out, bound, text, cursor);
    for (uint32_t i = 0; i <= count; i++)
        guest_st8(dst + i, (uint8_t)out[i]);
    return count;
}

// ---- Guest entries ----------------------------------------------------------------------

#define TITLE_SDK_CRT_FORMAT_FUNCTIONS(FN) \
    FN(guest_crt_sprintf, CDECL, 2)        \
    FN(guest_crt_sprintf_b, CDECL, 2)      \
    FN(guest_crt_vsprintf, CDECL, 3)       \
    FN(guest_crt_snprintf, CDECL, 3)

// (buffer, format, ...): the values follow the format on the stack.
static void crt_format_stack_values()
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr format = guest_arg32(1);
    const guest_addr values = guest_arg_slot(guest_cpu()->esp, 2);
    guest_cpu()->eax = crt_format(dst, format, values);
}

// (buffer, format, address of the first value).
static void crt_format_value_list()
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr format = guest_arg32(1);
    const guest_addr values = guest_arg32(2);
    guest_cpu()->eax = crt_format(dst, format, values);
}

GUEST_FUNCTION(guest_crt_sprintf) { crt_format_stack_values(); }

GUEST_FUNCTION(guest_crt_sprintf_b) { crt_format_stack_values(); }

GUEST_FUNCTION(guest_crt_vsprintf) { crt_format_value_list(); }

// The title's "snprintf" gets no size either: a value list like vsprintf.
GUEST_FUNCTION(guest_crt_snprintf) { crt_format_value_list(); }

GUEST_MODULE_LIST(title_sdk_crt_format_functions, "title/sdk/crt_format", TITLE_SDK_CRT_FORMAT_FUNCTIONS);
