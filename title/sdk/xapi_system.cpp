// The system library's small services: the per-thread last error, time,
// memory, strings, formatting, debug output, the audio setting and the
// dashboard launch.
#include <cstdio>

#include "runtime/kernel/rtl/kernel_format.h"
#include "title/sdk/sdk_common.h"
#include "title/sdk/xapi.h"
#include "title/sdk/xapi_internal.h"

#define TITLE_SDK_XAPI_SYSTEM_FUNCTIONS(FN)              \
    FN(sdk_xapi_get_last_error, STDCALL, 0)              \
    FN(sdk_xapi_save_get_last_error, STDCALL, 0)         \
    FN(sdk_xapi_get_tick_count, STDCALL, 0)              \
    FN(sdk_xapi_query_performance_counter, STDCALL, 1)   \
    FN(sdk_xapi_query_performance_frequency, STDCALL, 1) \
    FN(sdk_xapi_get_system_time, STDCALL, 1)             \
    FN(sdk_xapi_file_time_to_local, STDCALL, 2)          \
    FN(sdk_xapi_file_time_to_system_time, STDCALL, 2)    \
    FN(sdk_xapi_physical_alloc, STDCALL, 4)              \
    FN(sdk_xapi_physical_free, STDCALL, 1)               \
    FN(sdk_xapi_local_alloc, STDCALL, 2)                 \
    FN(sdk_xapi_local_free, STDCALL, 1)                  \
    FN(sdk_xapi_heap_create, STDCALL, 3)                 \
    FN(sdk_xapi_heap_alloc, STDCALL, 3)                  \
    FN(sdk_xapi_string_length, STDCALL, 1)               \
    FN(sdk_xapi_copy_string, STDCALL, 2)                 \
    FN(sdk_xapi_string_copy, STDCALL, 2)                 \
    FN(sdk_xapi_string_append, STDCALL, 2)               \
    FN(sdk_xapi_lstrcmpi, STDCALL, 2)                    \
    FN(sdk_xapi_mul_div, STDCALL, 3)                     \
    FN(sdk_xapi_format_message, CDECL, 2)                \
    FN(sdk_xapi_debug_print, STDCALL, 1)                 \
    FN(sdk_xapi_get_audio_setting, STDCALL, 0)           \
    FN(sdk_xapi_launch_dashboard, STDCALL, 2)

// ---- Last error ----------------------------------------------------------------------

static thread_local uint32_t xapi_error;

uint32_t xapi_last_error() { return xapi_error; }
void xapi_set_last_error(uint32_t error) { xapi_error = error; }

void xapi_set_error_from_status(uint32_t status) { xapi_error = sdk_kernel_call(XAPI_K_RTL_STATUS_TO_ERROR, {status}); }

GUEST_FUNCTION(sdk_xapi_get_last_error) { guest_cpu()->eax = xapi_error; }
GUEST_FUNCTION(sdk_xapi_save_get_last_error) { guest_cpu()->eax = xapi_error; }

// ---- Time ------------------------------------------------------------------------------

enum : uint64_t {
    XAPI_TICKS_PER_MS = 10000,
    XAPI_TICKS_PER_DAY = 864000000000ull,
    XAPI_NV_TIME_ZONE_BIAS = 0, // minutes, universal = local + bias
    XAPI_NV_AUDIO = 9,
};

GUEST_FUNCTION(sdk_xapi_get_tick_count)
{
    const guest_addr tick = sdk_kernel_variable(XAPI_K_KE_TICK_COUNT);
    guest_cpu()->eax = tick ? guest_ld32(tick) : 0;
}

static void xapi_counter(uint32_t ordinal)
{
    const guest_addr out = guest_arg32(0);
    const uint32_t low = sdk_kernel_call(ordinal, {});
    const uint32_t high = guest_cpu()->edx;
    if (out)
        guest_st64(out, (uint64_t)high << 32 | low);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(sdk_xapi_query_performance_counter) { xapi_counter(XAPI_K_KE_QUERY_PERF_COUNTER); }
GUEST_FUNCTION(sdk_xapi_query_performance_frequency) { xapi_counter(XAPI_K_KE_QUERY_PERF_FREQUENCY); }

static bool xapi_leap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool xapi_file_time_to_system_time(uint64_t file_time, XapiSystemTime* out)
{
    // The console refuses times with the top bit set (past year 30827).
    if (file_time >> 63)
        return false;
    uint64_t days = file_time / XAPI_TICKS_PER_DAY;
    const uint64_t rest = file_time % XAPI_TICKS_PER_DAY;
    out->day_of_week = (uint16_t)((days + 1) % 7); // 1601-01-01 was a Monday
    uint32_t year = 1601;
    // 400-year cycles of 146097 days, then years.
    year += 400 * (uint32_t)(days / 146097);
    days %= 146097;
    while (days >= (xapi_leap(year) ? 366u : 365u)) {
        days -= xapi_leap(year) ? 366 : 365;
        year++;
    }
    static const uint8_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint32_t month = 0;
    for (;; month++) {
        const uint32_t n = month_days[month] + (month == 1 && xapi_leap(year) ? 1 : 0);
        if (days < n)
            break;
        days -= n;
    }
    const uint64_t ms = rest / XAPI_TICKS_PER_MS;
    out->year = (uint16_t)year;
    out->month = (uint16_t)(month + 1);
    out->day = (uint16_t)(days + 1);
    out->hour = (uint16_t)(ms / 3600000);
    out->minute = (uint16_t)(ms / 60000 % 60);
    out->second = (uint16_t)(ms / 1000 % 60);
    out->milliseconds = (uint16_t)(ms % 1000);
    return true;
}

uint64_t xapi_file_time_to_local(uint64_t file_time)
{
    XapiScratch s(16);
    const uint32_t status =
        sdk_kernel_call(XAPI_K_EX_QUERY_NV_SETTING, {XAPI_NV_TIME_ZONE_BIAS, s.at(0), s.at(4), 4, s.at(8)});
    const int32_t bias = xapi_status_ok(status) ? (int32_t)guest_ld32(s.at(4)) : 0;
    return file_time - (uint64_t)((int64_t)bias * 60 * 10000000);
}

static void xapi_put_system_time(guest_addr out, const XapiSystemTime& t) { guest_write(out, &t, sizeof t); }

GUEST_FUNCTION(sdk_xapi_get_system_time)
{
    const guest_addr out = guest_arg32(0);
    uint64_t now;
    {
        XapiScratch s(8);
        sdk_kernel_call(XAPI_K_KE_QUERY_SYSTEM_TIME, {s.at(0)});
        now = guest_ld64(s.at(0));
    }
    XapiSystemTime t{};
    if (out && xapi_file_time_to_system_time(xapi_file_time_to_local(now), &t))
        xapi_put_system_time(out, t);
}

GUEST_FUNCTION(sdk_xapi_file_time_to_local)
{
    const guest_addr in = guest_arg32(0), out = guest_arg32(1);
    if (!in || !out) {
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
        guest_cpu()->eax = 0;
        return;
    }
    guest_st64(out, xapi_file_time_to_local(guest_ld64(in)));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(sdk_xapi_file_time_to_system_time)
{
    const guest_addr in = guest_arg32(0), out = guest_arg32(1);
    XapiSystemTime t{};
    const bool ok = in && out && xapi_file_time_to_system_time(guest_ld64(in), &t);
    if (ok)
        xapi_put_system_time(out, t);
    else
        xapi_set_last_error(XAPI_ERROR_INVALID_PARAMETER);
    guest_cpu()->eax = ok;
}

// ---- Memory --------------------------------------------------------------------------------

enum : uint32_t {
    XAPI_LOCAL_ZERO = 0x40,
    XAPI_HEAP_ZERO = 0x08,
    XAPI_HEAP_HANDLE_BYTES = 16,
};

GUEST_FUNCTION(sdk_xapi_physical_alloc)
{
    const uint32_t size = guest_arg32(0), highest = guest_arg32(1), align = guest_arg32(2), protect = guest_arg32(3);
    guest_cpu()->eax = size ? sdk_kernel_call(SDK_KERNEL_MM_ALLOCATE_CONTIGUOUS_EX,
                                              {size, 0, highest, align ? align : 0x1000, protect})
                            : 0;
}

GUEST_FUNCTION(sdk_xapi_physical_free)
{
    const guest_addr block = guest_arg32(0);
    sdk_contiguous_free(block);
}

GUEST_FUNCTION(sdk_xapi_local_alloc)
{
    const uint32_t flags = guest_arg32(0), size = guest_arg32(1);
    const guest_addr block = sdk_heap_alloc(size ? size : 1, (flags & XAPI_LOCAL_ZERO) != 0);
    if (!block)
        xapi_set_last_error(XAPI_ERROR_NOT_ENOUGH_MEMORY);
    guest_cpu()->eax = block;
}

GUEST_FUNCTION(sdk_xapi_local_free)
{
    const guest_addr block = guest_arg32(0);
    sdk_heap_free(block);
    guest_cpu()->eax = 0;
}

// Every heap the title makes is the kernel's pool; the handle only has to be
// a distinct non-zero word.
GUEST_FUNCTION(sdk_xapi_heap_create)
{
    const guest_addr heap = sdk_heap_alloc(XAPI_HEAP_HANDLE_BYTES, true);
    if (!heap)
        xapi_set_last_error(XAPI_ERROR_NOT_ENOUGH_MEMORY);
    guest_cpu()->eax = heap;
}

GUEST_FUNCTION(sdk_xapi_heap_alloc)
{
    const uint32_t heap = guest_arg32(0), flags = guest_arg32(1), size = guest_arg32(2);
    const guest_addr block = heap ? sdk_heap_alloc(size ? size : 1, (flags & XAPI_HEAP_ZERO) != 0) : 0;
    guest_cpu()->eax = block;
}

// ---- Strings ----------------------------------------------------------------------------------

enum : uint32_t {
    XAPI_STRING_WALK_MAX = 0x10000, // longest string walked; a longer one is cut there
    XAPI_FORMAT_MAX = 1024,         // the library's formatter stores at most this, zero included
    XAPI_MESSAGE_BYTES = 256,
};
// The media block's two message buffers (256 bytes each).
static const guest_addr xapi_message_buffers[] = {0x6780C0, 0x677FC0};

static uint32_t xapi_strlen(guest_addr s)
{
    if (!s)
        return 0;
    uint32_t n = 0;
    while (n < XAPI_STRING_WALK_MAX && guest_ld8(s + n) != 0)
        n++;
    return n;
}

static void xapi_strcpy(guest_addr dst, guest_addr src)
{
    const uint32_t n = xapi_strlen(src);
    guest_copy(dst, src, n);
    guest_st8(dst + n, 0);
}

GUEST_FUNCTION(sdk_xapi_string_length) { guest_cpu()->eax = xapi_strlen(guest_arg32(0)); }

GUEST_FUNCTION(sdk_xapi_copy_string)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    if (dst)
        xapi_strcpy(dst, src);
    guest_cpu()->eax = dst;
}

GUEST_FUNCTION(sdk_xapi_string_copy)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    if (dst)
        xapi_strcpy(dst, src);
    guest_cpu()->eax = dst;
}

GUEST_FUNCTION(sdk_xapi_string_append)
{
    const guest_addr dst = guest_arg32(0), src = guest_arg32(1);
    if (dst)
        xapi_strcpy(dst + xapi_strlen(dst), src);
    guest_cpu()->eax = dst;
}

GUEST_FUNCTION(sdk_xapi_lstrcmpi)
{
    const guest_addr a = guest_arg32(0), b = guest_arg32(1);
    int32_t r = 0;
    for (uint32_t i = 0; i < XAPI_STRING_WALK_MAX; i++) {
        int ca = a ? guest_ld8(a + i) : 0, cb = b ? guest_ld8(b + i) : 0;
        if (ca >= 'A' && ca <= 'Z')
            ca += 'a' - 'A';
        if (cb >= 'A' && cb <= 'Z')
            cb += 'a' - 'A';
        if (ca != cb) {
            r = ca < cb ? -1 : 1;
            break;
        }
        if (ca == 0)
            break;
    }
    guest_cpu()->eax = (uint32_t)r;
}

int32_t xapi_mul_div(int32_t a, int32_t b, int32_t c)
{
    if (c == 0)
        return -1;
    const uint64_t ua = a < 0 ? 0 - (uint64_t)(int64_t)a : (uint64_t)a;
    const uint64_t ub = b < 0 ? 0 - (uint64_t)(int64_t)b : (uint64_t)b;
    const uint64_t uc = c < 0 ? 0 - (uint64_t)(int64_t)c : (uint64_t)c;
    // |a||b| < 2^62, so adding |c|/2 cannot overflow.
    const uint64_t q = (ua * ub + uc / 2) / uc;
    const bool negative = (a < 0) != (b < 0) != (c < 0);
    if (negative ? q > 0x80000000ull : q > 0x7FFFFFFFull)
        return -1;
    return negative ? (int32_t)(0 - q) : (int32_t)q;
}

GUEST_FUNCTION(sdk_xapi_mul_div)
{
    const int32_t a = (int32_t)guest_arg32(0), b = (int32_t)guest_arg32(1), c = (int32_t)guest_arg32(2);
    guest_cpu()->eax = (uint32_t)xapi_mul_div(a, b, c);
}

// Formats into the caller's buffer. The library's formatter stores at most
// 1024 bytes; the media block's two message buffers hold 256.
GUEST_FUNCTION(sdk_xapi_format_message)
{
    const guest_addr dst = guest_arg32(0), format = guest_arg32(1);
    const guest_addr cursor = guest_cpu()->esp + 12;
    uint32_t bound = XAPI_FORMAT_MAX;
    for (const guest_addr m : xapi_message_buffers)
        if (dst >= m && dst < m + XAPI_MESSAGE_BYTES)
            bound = m + XAPI_MESSAGE_BYTES - dst;
    char text[XAPI_FORMAT_MAX];
    char fmt[XAPI_FORMAT_MAX];
    uint32_t n = 0;
    if (dst && xapi_read_string(format, fmt, sizeof fmt)) {
        n = kernel_format_guest_args(text, bound, fmt, cursor);
        guest_write(dst, text, n + 1);
    } else if (dst) {
        guest_st8(dst, 0);
    }
    guest_cpu()->eax = n;
}

GUEST_FUNCTION(sdk_xapi_debug_print)
{
    const guest_addr text = guest_arg32(0);
    if (!text)
        return;
    XapiScratch s(4);
    guest_write(s.at(0), "%s", 3);
    sdk_kernel_call(XAPI_K_HAL_TEXT_OUTPUT, {s.at(0), text});
}

// ---- Settings and launch ------------------------------------------------------------------------

GUEST_FUNCTION(sdk_xapi_get_audio_setting)
{
    XapiScratch s(16);
    const uint32_t status = sdk_kernel_call(XAPI_K_EX_QUERY_NV_SETTING, {XAPI_NV_AUDIO, s.at(0), s.at(4), 4, s.at(8)});
    guest_cpu()->eax = xapi_status_ok(status) ? guest_ld32(s.at(4)) : 0;
}

enum : uint32_t {
    XAPI_FIRMWARE_REBOOT = 2
};

// A null path asks for the dashboard: the process ends as at the console's
// return to firmware. Launching another image is refused.
GUEST_FUNCTION(sdk_xapi_launch_dashboard)
{
    const guest_addr path = guest_arg32(0);
    if (path == 0)
        sdk_kernel_call(XAPI_K_HAL_RETURN_TO_FIRMWARE, {XAPI_FIRMWARE_REBOOT});
    xapi_set_last_error(XAPI_ERROR_NOT_SUPPORTED);
    guest_cpu()->eax = XAPI_ERROR_NOT_SUPPORTED;
}

GUEST_MODULE_LIST(title_sdk_xapi_system_functions, "title/sdk/xapi_system", TITLE_SDK_XAPI_SYSTEM_FUNCTIONS);
