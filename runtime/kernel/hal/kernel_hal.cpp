#include "runtime/kernel/hal/kernel_hal.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridges_private.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("  [KERNEL] ");
MLOG_MODULE_NAMED(mlog_exit, "[EXIT] ");
MLOG_MODULE_NAMED(mlog_guest, "[GUEST] ");
MLOG_MODULE_NAMED(mlog_port, "  [PORT] ");
MLOG_MODULE_NAMED(mlog_av, "  [AV] ");

enum : uint32_t {
    HAL_PORT_LOG_MAX = 32,
    HAL_PORT_VBLANK = 0x80C0,
    HAL_PORT_OUT_FLAG = 0x10000,
    HAL_TEXT_MAX = 512,
    HAL_STACK_DUMP_MAX = 200,
    HAL_FMV_WAIT_MS = 60000,
    HAL_FMV_STEP_MS = 50,
    HAL_TSC_HZ = 733333333,
};

KernelHalSeams kernel_hal_seams = {};

struct KernelHalState {
    kernel_exit_hook_fn exit_hooks[KERNEL_EXIT_HOOK_SLOTS];
    uint32_t av_mode;
    uint32_t display_address;
    uint32_t display_pitch;
    int32_t cpuid_no_simd = -1;
    uint32_t port_log[HAL_PORT_LOG_MAX];
    int32_t port_count;
    int32_t port_toggle;
    uint64_t tsc_base;
    uint64_t tsc_frequency;
};
static KernelHalState s_hal;

void kernel_hal_seams_install(const KernelHalSeams* seams) { kernel_hal_seams = seams ? *seams : KernelHalSeams{}; }

void kernel_hal_reset_for_test()
{
    kernel_hal_seams = {};
    s_hal = KernelHalState{};
}

uint32_t kernel_hal_display_address() { return s_hal.display_address; }
uint32_t kernel_hal_display_pitch() { return s_hal.display_pitch; }
uint32_t kernel_hal_av_mode() { return s_hal.av_mode; }

// ---- exit hooks ----

void kernel_exit_hook_add(kernel_exit_hook_fn hook)
{
    if (!hook)
        return;
    for (kernel_exit_hook_fn h : s_hal.exit_hooks)
        if (h == hook)
            return;
    for (kernel_exit_hook_fn& h : s_hal.exit_hooks)
        if (!h) {
            h = hook;
            return;
        }
}

void kernel_exit_hooks_run(const char* reason)
{
    for (kernel_exit_hook_fn h : s_hal.exit_hooks)
        if (h)
            h(reason);
}

static void hal_exit(uint32_t code)
{
    std::fflush(stdout);
    std::fflush(stderr);
    if (kernel_services.process_exit)
        kernel_services.process_exit(code);
    else
        kernel_hal_host_exit(code);
}

// ---- typed exports ----

void xbox_AvSendTVEncoderOption(uint32_t option, uint32_t parameter, uint32_t* result)
{
    kernel_log(KLOG_DEBUG, "HAL", "AvSendTVEncoderOption: option=0x%02X param=0x%X", option, parameter);
    if (!result)
        return;
    uint32_t v = 0;
    switch (option) {
    case 1:
        v = s_hal.av_mode;
        break;
    case 2:
        s_hal.av_mode = parameter;
        break;
    case 6:
        v = 0x00400104;
        break;
    case 8:
        v = 4;
        break;
    case 9:
    case 14:
        v = 0x57;
        break;
    case 10:
    case 11:
    case 12:
    case 13:
        break;
    default:
        kernel_log(KLOG_WARN, "HAL", "AvSendTVEncoderOption: unknown option 0x%02X", option);
        break;
    }
    *result = v;
}

void xbox_AvSetDisplayMode(void* first, uint32_t step, uint32_t mode, uint32_t format, uint32_t pitch,
                           uint32_t framebuffer)
{
    (void)first;
    s_hal.av_mode = mode;
    kernel_log(KLOG_INFO, "HAL", "AvSetDisplayMode: step=%u mode=0x%X format=0x%X pitch=%u fb=0x%X", step, mode, format,
               pitch, framebuffer);
}

uint32_t xbox_HalReadSMBusValue(uint32_t device, uint32_t command, uint32_t word_flag, uint32_t* out)
{
    if (!out)
        return KSTATUS_INVALID_PARAMETER;
    const uint32_t dev = device & 0xFF, cmd = command & 0xFF;
    uint32_t v = 0;
    if (dev == 0x20) {
        switch (cmd) {
        case 1:
            v = 0x50;
            break;
        case 3:
            v = 0x60;
            break;
        case 4:
            v = 4;
            break;
        case 9:
            v = 40;
            break;
        case 10:
            v = 35;
            break;
        case 16:
            v = 50;
            break;
        case 14:
        case 17:
            break;
        default:
            kernel_log(KLOG_DEBUG, "HAL", "HalReadSMBusValue: SMC unknown cmd=0x%02X", cmd);
            break;
        }
    } else if (dev == 0x98) {
        v = command == 0 ? 35 : command == 1 ? 40 : 30;
    } else if (dev != 0xD4) {
        kernel_log(KLOG_DEBUG, "HAL", "HalReadSMBusValue: unknown slave=0x%02X cmd=0x%02X", dev, cmd);
    }
    *out = v;
    kernel_log(KLOG_TRACE, "HAL", "HalReadSMBusValue: slave=0x%02X cmd=0x%02X word=%d -> 0x%X", dev, cmd,
               (int)word_flag, v);
    return KSTATUS_SUCCESS;
}

uint32_t xbox_HalWriteSMBusValue(uint32_t device, uint32_t command, uint32_t word_flag, uint32_t value)
{
    kernel_log(KLOG_TRACE, "HAL", "HalWriteSMBusValue: slave=0x%02X cmd=0x%02X word=%d val=0x%X (ignored)",
               device & 0xFF, command & 0xFF, (int)word_flag, value);
    return KSTATUS_SUCCESS;
}

void xbox_HalReadWritePCISpace(uint32_t bus, uint32_t slot, uint32_t reg, void* buffer, uint32_t length, uint32_t write)
{
    if (!write && buffer)
        std::memset(buffer, 0, length);
    kernel_log(KLOG_TRACE, "HAL", "HalReadWritePCISpace: bus=%u slot=%u reg=0x%X len=%u %s (stubbed)", bus, slot, reg,
               length, write ? "WRITE" : "READ");
}

void xbox_HalReturnToFirmware(uint32_t routine)
{
    kernel_log(KLOG_INFO, "HAL", "HalReturnToFirmware: routine=%u (exiting)", routine);
    MLOG(mlog_exit, MLOG_INFO, "HalReturnToFirmware routine=%u", routine);
    kernel_exit_hooks_run("HalReturnToFirmware");
    hal_exit(0);
}

void xbox_HalInitiateShutdown()
{
    kernel_log(KLOG_INFO, "HAL", "HalInitiateShutdown (exiting)");
    MLOG(mlog_exit, MLOG_INFO, "HalInitiateShutdown");
    kernel_exit_hooks_run("HalInitiateShutdown");
    hal_exit(0);
}

uint32_t xbox_NtSetSystemTime(const uint64_t* new_time, uint64_t* previous_time)
{
    (void)new_time;
    if (previous_time)
        *previous_time = kernel_hal_host_system_time();
    kernel_log(KLOG_WARN, "HAL", "NtSetSystemTime: ignored (not setting system clock)");
    return KSTATUS_SUCCESS;
}

void xbox_KeBugCheck(uint32_t code)
{
    LOG_INFO("*** KeBugCheck: code=0x%08X ***", code);
    std::fflush(stderr);
}

void xbox_KeBugCheckEx(uint32_t code, uint32_t p1, uint32_t p2, uint32_t p3, uint32_t p4)
{
    LOG_INFO("*** KeBugCheckEx: code=0x%08X (0x%08X, 0x%08X, 0x%08X, 0x%08X) ***", code, p1, p2, p3, p4);
    std::fflush(stderr);
}

// ---- helpers for translated code ----

void guest_debug_service(uint32_t service, uint32_t argument)
{
    if (service == 1) {
        const uint32_t length = argument ? guest_ld16(argument + GSTRING_LENGTH) : 0;
        const guest_addr text = argument ? guest_ld32(argument + GSTRING_BUFFER) : 0;
        if (argument && text && length && guest_range_windows_known() && !guest_range_ok(text, length, GUEST_WIN_ANY)) {
            guest_range_report("[KERNEL]", "debug print text", text, length);
        } else if (argument && text && length) {
            const uint32_t shown = guest_ld8(text + length - 1) == '\n' ? length - 1 : length;
            MLOG(mlog_guest, MLOG_INFO, "%.*s", (int)shown, (const char*)guest_ptr(text));
        }
    } else {
        MLOG(mlog_guest, MLOG_WARN, "DebugService %u (arg 0x%08X), ignored", service, argument);
    }
    std::fflush(stderr);
}

void guest_cpuid(uint32_t leaf, uint32_t subleaf, GuestCpuidResult* out)
{
    (void)subleaf;
    if (s_hal.cpuid_no_simd < 0) {
        s_hal.cpuid_no_simd = switch_flag(SW_CPUID_NO_SIMD);
    }
    *out = {};
    if (leaf == 0) {
        out->eax = 2;
        out->ebx = 0x756E6547;
        out->edx = 0x49656E69;
        out->ecx = 0x6C65746E;
    } else if (leaf == 1) {
        out->eax = 0x683;
        out->edx = s_hal.cpuid_no_simd ? 0x0003F9FF : 0x0383F9FF;
    } else {
        out->eax = 0x03020101;
        out->edx = 0x0C040800;
    }
}

static char hal_size_letter(int size) { return size == 1 ? 'b' : size == 2 ? 'w' : 'd'; }

// 1 the first time a port is seen (while the log has room).
static int hal_port_first(uint32_t key)
{
    for (int32_t i = 0; i < s_hal.port_count; i++)
        if (s_hal.port_log[i] == key)
            return 0;
    if (s_hal.port_count >= (int32_t)HAL_PORT_LOG_MAX)
        return 0;
    s_hal.port_log[s_hal.port_count++] = key;
    return 1;
}

uint32_t guest_port_in(uint16_t port, int size)
{
    if (port == HAL_PORT_VBLANK) {
        const uint32_t vb = (uint32_t)vblank_count();
        if (vb)
            return (vb & 1) << 5;
        const int32_t n = __atomic_fetch_add(&s_hal.port_toggle, 1, __ATOMIC_RELAXED);
        return (n & 1) ? 0 : 0x20;
    }
    if (hal_port_first(port)) {
        MLOG(mlog_port, MLOG_WARN, "in%c 0x%04X -> 0 (not modelled)", hal_size_letter(size), port);
        std::fflush(stderr);
    }
    return 0;
}

void guest_port_out(uint16_t port, uint32_t value, int size)
{
    if (hal_port_first(port + HAL_PORT_OUT_FLAG)) {
        MLOG(mlog_port, MLOG_WARN, "out%c 0x%04X = 0x%X (ignored)", hal_size_letter(size), port, value);
        std::fflush(stderr);
    }
}

uint64_t guest_rdtsc()
{
    uint64_t now = 0, frequency = 0;
    kernel_hal_host_counter(&now, &frequency);
    if (s_hal.tsc_frequency == 0) {
        s_hal.tsc_frequency = frequency ? frequency : 1;
        s_hal.tsc_base = now;
    }
    const uint64_t elapsed = now - s_hal.tsc_base;
    return (elapsed / s_hal.tsc_frequency) * HAL_TSC_HZ +
           ((elapsed % s_hal.tsc_frequency) * HAL_TSC_HZ) / s_hal.tsc_frequency;
}

uint32_t return_zero() { return 0; }

// ---- bridges ----

static uint8_t* hal_view(guest_addr a) { return a ? guest_ptr(a) : nullptr; }

void kernel_bridge_AvSendTVEncoderOption()
{
    const guest_addr out = bridge_arg32(3);
    uint32_t v = out ? guest_ld32(out) : 0;
    xbox_AvSendTVEncoderOption(bridge_arg32(1), bridge_arg32(2), out ? &v : nullptr);
    if (out)
        guest_st32(out, v);
    kernel_result(0);
}

void kernel_bridge_AvSetDisplayMode()
{
    const uint32_t first = bridge_arg32(0), step = bridge_arg32(1), mode = bridge_arg32(2), format = bridge_arg32(3),
                   pitch = bridge_arg32(4), framebuffer = bridge_arg32(5);
    MLOG(mlog_av, MLOG_INFO, "SetDisplayMode mode=0x%08X format=0x%08X pitch=%u fb=0x%08X", mode, format, pitch,
         framebuffer);
    std::fflush(stderr);
    // A physical address names its contiguous-window alias.
    const uint32_t fb = framebuffer >= 1 && framebuffer <= 0x3FFFFFF ? 0x80000000u + framebuffer : framebuffer;
    if (kernel_services.present_set_display_surface)
        kernel_services.present_set_display_surface(fb, pitch);
    if (kernel_services.present_window_start)
        kernel_services.present_window_start();
    s_hal.display_address = fb;
    s_hal.display_pitch = pitch;
    xbox_AvSetDisplayMode(hal_view(first), step, mode, format, pitch, framebuffer);
    kernel_result(0);
}

static uint32_t kernel_saved_value;

uint32_t kernel_saved_value_get() { return kernel_saved_value; }
void kernel_saved_value_set(uint32_t value) { kernel_saved_value = value; }

void kernel_debug_break()
{
    kernel_log(KLOG_WARN, "HAL", "DbgBreakPoint called by title");
    if (kernel_host_debugger_present())
        kernel_host_debug_break();
}

void kernel_bridge_saved_value_get() { kernel_result(kernel_saved_value_get()); }

void kernel_bridge_saved_value_set()
{
    kernel_saved_value_set(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_DbgBreakPoint()
{
    kernel_debug_break();
    kernel_result(0);
}

void kernel_bridge_hal_debugger_break()
{
    if (kernel_host_debugger_present())
        kernel_host_debug_break();
    kernel_result(0);
}

void kernel_bridge_hal_text_output()
{
    const guest_addr text = bridge_arg32(0);
    if (text && kernel_call_within_budget()) {
        uint32_t n = 0;
        while (n < HAL_TEXT_MAX && guest_ld8(text + n) != 0)
            n++;
        MLOG(mlog_untagged, MLOG_INFO, "%.*s", (int)n, (const char*)guest_ptr(text));
        std::fflush(stderr);
    }
    kernel_result(0);
}

void kernel_bridge_hal_9()
{
    if (const guest_addr a = bridge_arg32(0))
        guest_st32(a, 16);
    if (const guest_addr b = bridge_arg32(1))
        guest_st32(b, 0);
    kernel_result(0);
}

void kernel_bridge_HalReadSMBusValue()
{
    const guest_addr out = bridge_arg32(3);
    uint32_t v = 0;
    const uint32_t status =
        xbox_HalReadSMBusValue(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), out ? &v : nullptr);
    if (out && status == KSTATUS_SUCCESS)
        guest_st32(out, v);
    kernel_result(status);
}

void kernel_bridge_HalReadWritePCISpace()
{
    xbox_HalReadWritePCISpace(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), hal_view(bridge_arg32(3)),
                              bridge_arg32(4), bridge_arg32(5));
    kernel_result(0);
}

void kernel_bridge_HalWriteSMBusValue()
{
    kernel_result(xbox_HalWriteSMBusValue(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3)));
}

void kernel_bridge_HalReturnToFirmware()
{
    const uint32_t routine = bridge_arg32(0);
    const guest_addr block = kernel_data_block();
    const guest_addr p = block ? guest_ld32(block + KDATA_LAUNCH_DATA) : 0;
    if (p) {
        char path[64];
        uint32_t n = 0;
        while (n < 63 && guest_ld8(p + 8 + n) != 0) {
            path[n] = (char)guest_ld8(p + 8 + n);
            n++;
        }
        path[n] = 0;
        LOG_INFO("launch data page 0x%08X: type=%u titleid=0x%08X path='%s'", p, guest_ld32(p + KDATA_LAUNCH_TYPE),
                 guest_ld32(p + KDATA_LAUNCH_TITLE_ID), path);
        MlogLine line{};
        for (uint32_t i = 0; i < 8; i++)
            mlog_line_add(&line, " %08X", guest_ld32(p + KDATA_LAUNCH_CMDLINE + 4 * i));
        LOG_INFO("  launch data:%s", line.text);
    } else {
        LOG_INFO("no launch data page set");
    }
    const uint32_t esp = guest_cpu()->esp;
    LOG_INFO("exit requested, guest esp=0x%08X:", esp);
    for (uint32_t i = 0; i < HAL_STACK_DUMP_MAX; i++) {
        const uint64_t a = (uint64_t)esp + 4 * i;
        if (a < 0x10000 || a + 4 > 0x4000000)
            break;
        MLOG(mlog_untagged, MLOG_INFO, "    GS %08X %08X", (uint32_t)a, guest_ld32((uint32_t)a));
    }
    std::fflush(stderr);
    if (kernel_services.nv2a_peek_dump)
        kernel_services.nv2a_peek_dump("exit peek");
    LOG_INFO("HalReturnToFirmware: routine=%u - title is exiting", routine);
    std::fflush(stderr);
    if (kernel_hal_seams.path_missing_files_summary)
        kernel_hal_seams.path_missing_files_summary("firmware");
    if (kernel_services.fmv_active && kernel_services.fmv_active()) {
        int waited = 0;
        while (waited < (int)HAL_FMV_WAIT_MS && kernel_services.fmv_active()) {
            if (kernel_services.sleep_ms)
                kernel_services.sleep_ms(HAL_FMV_STEP_MS);
            else
                kernel_hal_host_sleep(HAL_FMV_STEP_MS);
            waited += HAL_FMV_STEP_MS;
        }
        LOG_INFO("waited %dms for the video to finish", waited);
    }
    xbox_HalReturnToFirmware(routine);
    kernel_result(0); // reached only when a test stands in for the exit
}

static uint32_t* hal_word(uint32_t a) { return (uint32_t*)guest_ptr(a); }

void kernel_bridge_hal_compare_exchange()
{
    GuestCpuState* c = guest_cpu();
    if (!c->ecx) {
        c->eax = 0;
        return;
    }
    uint32_t expected = c->eax;
    __atomic_compare_exchange_n(hal_word(c->ecx), &expected, c->edx, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    c->eax = expected;
}

void kernel_bridge_hal_decrement()
{
    GuestCpuState* c = guest_cpu();
    c->eax = c->ecx ? __atomic_sub_fetch(hal_word(c->ecx), 1, __ATOMIC_SEQ_CST) : 0;
}

void kernel_bridge_hal_increment()
{
    GuestCpuState* c = guest_cpu();
    c->eax = c->ecx ? __atomic_add_fetch(hal_word(c->ecx), 1, __ATOMIC_SEQ_CST) : 0;
}

void kernel_bridge_hal_exchange()
{
    GuestCpuState* c = guest_cpu();
    c->eax = c->ecx ? __atomic_exchange_n(hal_word(c->ecx), c->edx, __ATOMIC_SEQ_CST) : 0;
}

void kernel_bridge_hal_exchange_add()
{
    GuestCpuState* c = guest_cpu();
    c->eax = c->ecx ? __atomic_fetch_add(hal_word(c->ecx), c->edx, __ATOMIC_SEQ_CST) : 0;
}

void kernel_bridge_KeBugCheck()
{
    xbox_KeBugCheck(bridge_arg32(0));
    kernel_result(0);
}

void kernel_bridge_KeBugCheckEx()
{
    xbox_KeBugCheckEx(bridge_arg32(0), bridge_arg32(1), bridge_arg32(2), bridge_arg32(3), bridge_arg32(4));
    kernel_result(0);
}

void kernel_bridge_hal_358() { kernel_result(0); }

void kernel_bridge_HalInitiateShutdown()
{
    xbox_HalInitiateShutdown();
    kernel_result(0); // reached only when a test stands in for the exit
}
