// Runtime-library exports: memory, 64-bit arithmetic, time, reports,
// exception raising and unwinding, formatting.
#include "runtime/kernel/rtl/kernel_rtl.h"

#include <cstdio>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/rtl/kernel_format.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "runtime/kernel/sched/kernel_cpulock.h"

MLOG_MODULE("  [KERNEL] ");

enum : uint32_t {
    RTL_RAISE_REPORTS = 10,
    RTL_FORMAT_DEFAULT_CAPACITY = 65536,
    RTL_STATUS_UNWIND = 0xC0000027,
    RTL_FLAG_UNWINDING = 2,
    RTL_FLAG_EXIT_UNWIND = 4,
};

static int32_t rtl_raise_count;

void kernel_rtl_reset_for_test() { rtl_raise_count = 0; }

int32_t kernel_rtl_raise_count() { return rtl_raise_count; }

// ---- memory ----

uint32_t kernel_rtl_compare_memory(guest_addr a, guest_addr b, uint32_t length)
{
    if (!a || !b)
        return 0;
    uint32_t i = 0;
    while (i < length && guest_ld8(a + i) == guest_ld8(b + i))
        i++;
    return i;
}

uint32_t kernel_rtl_compare_memory_ulong(guest_addr a, uint32_t length, uint32_t pattern)
{
    if (!a)
        return 0;
    for (uint32_t i = 0; i < length / 4; i++)
        if (guest_ld32(a + 4 * i) != pattern)
            return 4 * i;
    return length & ~3u;
}

void kernel_rtl_fill_memory(guest_addr a, uint32_t length, uint8_t value)
{
    if (a && length)
        guest_fill(a, value, length);
}

void kernel_rtl_fill_memory_ulong(guest_addr a, uint32_t length, uint32_t pattern)
{
    if (!a)
        return;
    for (uint32_t i = 0; i < length / 4; i++)
        guest_st32(a + 4 * i, pattern);
}

void kernel_rtl_move_memory(guest_addr dst, guest_addr src, uint32_t length)
{
    if (dst && src && length)
        guest_copy(dst, src, length);
}

void kernel_rtl_zero_memory(guest_addr a, uint32_t length)
{
    if (a && length)
        guest_fill(a, 0, length);
}

// ---- arithmetic ----

uint64_t kernel_rtl_multiply64(uint64_t multiplicand, uint32_t multiplier) { return multiplicand * multiplier; }

uint64_t kernel_rtl_divide64(uint64_t dividend, uint32_t divisor, uint32_t* remainder)
{
    if (divisor == 0) {
        if (remainder)
            *remainder = 0;
        return 0;
    }
    if (remainder)
        *remainder = (uint32_t)(dividend % divisor);
    return dividend / divisor;
}

// ---- time ----

uint32_t kernel_rtl_time_fields_to_time(guest_addr fields, guest_addr time_out)
{
    if (!fields || !time_out)
        return 0;
    int16_t f[8];
    guest_read(f, fields, sizeof f);
    uint64_t t = 0;
    if (!kernel_rtl_host_fields_to_time(f, &t))
        return 0;
    guest_st64(time_out, t);
    return 1;
}

void kernel_rtl_time_to_time_fields(guest_addr time, guest_addr fields_out)
{
    if (!time || !fields_out)
        return;
    int16_t f[8] = {};
    if (!kernel_rtl_host_time_to_fields(guest_ld64(time), f))
        for (int16_t& v : f)
            v = 0;
    guest_write(fields_out, f, sizeof f);
}

// ---- reports ----

// Copies a guest text for a report line; "?" for a null address.
static const char* rtl_text(guest_addr a, char* buf, size_t cap)
{
    if (!a)
        return "?";
    size_t n = 0;
    while (n + 1 < cap && guest_ld8(a + (uint32_t)n) != 0) {
        buf[n] = (char)guest_ld8(a + (uint32_t)n);
        n++;
    }
    buf[n] = 0;
    return buf;
}

void xbox_RtlAssert(guest_addr expression, guest_addr file, uint32_t line)
{
    char e[256], f[256];
    kernel_log(KLOG_ERROR, "RTL", "RtlAssert: %s:%u %s", rtl_text(file, f, sizeof f), line,
               rtl_text(expression, e, sizeof e));
}

void xbox_RtlRip(guest_addr text1, guest_addr text2, guest_addr text3)
{
    char a[256], b[256], c[256];
    kernel_log(KLOG_ERROR, "RTL", "RtlRip: %s - %s: %s", rtl_text(text1, a, sizeof a), rtl_text(text2, b, sizeof b),
               rtl_text(text3, c, sizeof c));
}

uint32_t xbox_RtlNtStatusToDosError(uint32_t status)
{
    static const uint32_t table[][2] = {
        {0, 0},
        {0x104, 0},
        {0x102, 1460},
        {0x103, 997},
        {0x80000005, 234},
        {0x80000006, 18},
        {0xC0000008, 6},
        {0xC000000D, 87},
        {0xC0000011, 38},
        {0xC0000017, 8},
        {0xC0000018, 487},
        {0xC0000022, 5},
        {0xC0000023, 122},
        {0xC0000034, 2},
        {0xC0000035, 183},
        {0xC000003A, 3},
        {0xC00000BB, 50},
    };
    for (const auto& row : table)
        if (row[0] == status)
            return row[1];
    return 317;
}

void xbox_RtlRaiseException(guest_addr record)
{
    const uint32_t code = record ? guest_ld32(record + RTL_EXCEPTION_CODE) : 0;
    const int32_t n = ++rtl_raise_count;
    if (n <= (int32_t)RTL_RAISE_REPORTS) {
        LOG_INFO("RtlRaiseException: record=0x%08X code=0x%08X (#%d)", record, code, n);
        std::fflush(stderr);
    }
    // Floating-point exception codes: the host's sticky status would fault
    // the next host floating-point operation that checks it.
    if (code >= 0xC0000090 && code <= 0xC0000096)
        kernel_rtl_host_clear_fp_status();
}

void xbox_RtlRaiseStatus(uint32_t status)
{
    LOG_INFO("RtlRaiseStatus: 0x%08X (swallowed)", status);
    std::fflush(stderr);
}

// ---- unwinding ----

static guest_host_fn rtl_resolve_handler(guest_addr h)
{
    if (guest_host_fn f = dispatch_lookup(h))
        return f;
    if (guest_host_fn f = dispatch_fixed_target(h))
        return f;
    return dispatch_kernel_lookup(h); // records the slot for a thunk address
}

void xbox_RtlUnwind(guest_addr target_frame, guest_addr target_address, guest_addr record, uint32_t return_value)
{
    (void)target_address;
    (void)return_value;
    GuestCpuState* cpu = guest_cpu();
    bool temporary = false;
    if (record == 0) {
        cpu->esp -= RTL_EXCEPTION_TEMP_SIZE;
        guest_fill(cpu->esp, 0, RTL_EXCEPTION_TEMP_SIZE);
        guest_st32(cpu->esp + RTL_EXCEPTION_CODE, RTL_STATUS_UNWIND);
        record = cpu->esp;
        temporary = true;
    }
    guest_st32(record + RTL_EXCEPTION_FLAGS,
               guest_ld32(record + RTL_EXCEPTION_FLAGS) |
                   (target_frame ? RTL_FLAG_UNWINDING : RTL_FLAG_UNWINDING | RTL_FLAG_EXIT_UNWIND));

    const XbeLayout* layout = xbe_layout();
    const guest_addr low = layout->stack_base;
    const guest_addr high = layout->stack_base + layout->stack_size - 16;
    const guest_addr head = cpu->fs_base;
    guest_addr previous = 0;
    for (uint32_t walked = 0; walked < RTL_UNWIND_MAX_RECORDS; walked++) {
        const guest_addr r = guest_ld32(head);
        if (r == 0 || r == 0xFFFFFFFF || r == target_frame || (r & 3) != 0 || r < low || r >= high ||
            layout->stack_size < 16 || (walked > 0 && r <= previous))
            break;
        previous = r;
        guest_st32(head, guest_ld32(r + RTL_REGISTRATION_NEXT)); // unlinked before its handler runs
        const guest_addr h = guest_ld32(r + RTL_REGISTRATION_HANDLER);
        guest_host_fn fn = h ? rtl_resolve_handler(h) : nullptr;
        if (!fn)
            continue;
        const uint32_t args[5] = {0, record, r, 0, 0};
        cpu->esp -= 20;
        for (uint32_t k = 0; k < 5; k++)
            guest_st32(cpu->esp + 4 * k, args[k]);
        // The handler is guest code: it runs holding the guest CPU lock, as
        // every other callback from inside a kernel call does.
        const int taken = cpu_lock_callback_enter();
        fn();
        cpu_lock_callback_exit(taken);
        cpu->esp += 16; // the handler removed its return address
    }
    if (target_frame != 0 && target_frame != 0xFFFFFFFF)
        guest_st32(head, target_frame);
    if (temporary)
        cpu->esp += RTL_EXCEPTION_TEMP_SIZE;
}

// ---- formatting ----

uint32_t kernel_rtl_format(guest_addr dst, uint64_t capacity, guest_addr format, guest_addr cursor)
{
    if (!dst || !format || !cursor)
        return 0;
    return kernel_format_guest_args((char*)guest_ptr(dst), capacity, (const char*)guest_ptr(format), cursor);
}

// ---- bridges ----

void kernel_bridge_RtlAssert()
{
    xbox_RtlAssert(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_rtl_265()
{
    kernel_rtl_zero_memory(bridge_arg32(0), 716);
    kernel_result(0);
}

void kernel_bridge_rtl_268()
{
    kernel_result(kernel_rtl_compare_memory(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}
void kernel_bridge_rtl_269()
{
    kernel_result(kernel_rtl_compare_memory_ulong(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2)));
}

void kernel_bridge_rtl_281()
{
    const uint64_t r = kernel_rtl_multiply64((uint64_t)bridge_arg32(1) << 32 | bridge_arg32(0), bridge_arg32(2));
    guest_cpu()->edx = (uint32_t)(r >> 32);
    kernel_result((uint32_t)r);
}

void kernel_bridge_rtl_divide64()
{
    uint32_t remainder = 0;
    const uint64_t q =
        kernel_rtl_divide64((uint64_t)bridge_arg32(1) << 32 | bridge_arg32(0), bridge_arg32(2), &remainder);
    if (const guest_addr out = bridge_arg32(3))
        guest_st32(out, remainder);
    guest_cpu()->edx = (uint32_t)(q >> 32);
    kernel_result((uint32_t)q);
}

void kernel_bridge_rtl_284()
{
    kernel_rtl_fill_memory(bridge_arg32(0), bridge_arg32(1), (uint8_t)bridge_arg32(2));
    kernel_result(0);
}

// With no address the console leaves eax as it was.
void kernel_bridge_rtl_285()
{
    const guest_addr a = bridge_arg32(0);
    kernel_rtl_fill_memory_ulong(a, bridge_arg32(1), bridge_arg32(2));
    if (a)
        kernel_result(0);
}

void kernel_bridge_rtl_288()
{
    if (const guest_addr a = bridge_arg32(0))
        guest_st32(a, 0);
    if (const guest_addr b = bridge_arg32(1))
        guest_st32(b, 0);
    kernel_result(0);
}

void kernel_bridge_rtl_298()
{
    kernel_rtl_move_memory(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}

void kernel_bridge_rtl_320()
{
    kernel_rtl_zero_memory(bridge_arg32(0), bridge_arg32(1));
    kernel_result(0);
}

void kernel_bridge_RtlNtStatusToDosError() { kernel_result(xbox_RtlNtStatusToDosError(bridge_arg32(0))); }

void kernel_bridge_RtlRaiseException()
{
    xbox_RtlRaiseException(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_RtlRaiseStatus()
{
    xbox_RtlRaiseStatus(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_rtl_304() { kernel_result(kernel_rtl_time_fields_to_time(bridge_arg32(0), bridge_arg32(1))); }

void kernel_bridge_rtl_305()
{
    kernel_rtl_time_to_time_fields(bridge_arg32(0), bridge_arg32(1));
    kernel_result(0);
}

void kernel_bridge_rtl_307() { kernel_result(__builtin_bswap32(bridge_arg32(0))); }
void kernel_bridge_rtl_318() { kernel_result(__builtin_bswap16((uint16_t)bridge_arg32(0))); }

// Guest eax stays as it was: the return-value argument is not used.
void kernel_bridge_RtlUnwind() { xbox_RtlUnwind(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3)); }

void kernel_bridge_RtlRip()
{
    xbox_RtlRip(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2));
    kernel_result(0);
}

// Variadic: the arguments follow the format on the stack.
void kernel_bridge_rtl_361()
{
    const guest_addr esp = guest_cpu()->esp;
    kernel_result(kernel_rtl_format(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), esp + 12));
}

void kernel_bridge_rtl_362()
{
    const guest_addr esp = guest_cpu()->esp;
    kernel_result(kernel_rtl_format(bridge_arg32(0), RTL_FORMAT_DEFAULT_CAPACITY, bridge_arg32(1), esp + 8));
}

void kernel_bridge_rtl_363()
{
    kernel_result(kernel_rtl_format(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3)));
}
void kernel_bridge_rtl_364()
{
    kernel_result(kernel_rtl_format(bridge_arg32(0), RTL_FORMAT_DEFAULT_CAPACITY, bridge_arg32(1), bridge_arg32(2)));
}
