// HAL, AV and system exports; the exit paths run with a stand-in for the
// process exit, so the test process survives them.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/sched/kernel_vblank.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static std::vector<std::string> g_events;

class KernelHal : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_hal_reset_for_test();
        g_events.clear();
        kernel_services =
            KernelServices{.process_exit = [](uint32_t code) { g_events.push_back("exit " + std::to_string(code)); }};
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        kernel_log_set_level(KLOG_TRACE);
    }
    void TearDown() override
    {
        kernel_hal_reset_for_test();
        kernel_services = KernelServices{};
        core_services = CoreServices{};
        kernel_thunk_reset_for_test();
        kernel_log_set_level(KLOG_INFO);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        SetEnvironmentVariableA("RECOMP_CPUID_NO_SIMD", nullptr);
    }
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }
    TestGuest g;
};

TEST_F(KernelHal, encoder_options)
{
    uint32_t r = 99;
    xbox_AvSendTVEncoderOption(2, 7, &r);
    EXPECT_EQ(r, 0u);
    xbox_AvSendTVEncoderOption(1, 0, &r);
    EXPECT_EQ(r, 7u);
    static const uint32_t table[][2] = {{6, 0x00400104}, {8, 4}, {9, 0x57}, {14, 0x57}, {10, 0}, {13, 0}};
    for (const auto& t : table) {
        r = 99;
        xbox_AvSendTVEncoderOption(t[0], 0, &r);
        EXPECT_EQ(r, t[1]) << t[0];
    }
    StderrCapture err;
    const guest_addr out = g.alloc(4);
    g.write32(out, 5);
    EXPECT_EQ(call_ordinal(2, {0, 5, 0, out}), 0u);
    EXPECT_EQ(guest_ld32(out), 0u);
    EXPECT_EQ(count_occurrences(err.take(), " WARN  [HAL   ] AvSendTVEncoderOption: unknown option 0x05\n"), 1);
    xbox_AvSendTVEncoderOption(2, 9, nullptr);
    EXPECT_EQ(kernel_hal_av_mode(), 7u) << "no result pointer: nothing more";
}

static std::vector<uint32_t> g_surface;
TEST_F(KernelHal, display_mode_records_the_surface)
{
    kernel_services.present_set_display_surface = [](guest_addr fb, uint32_t pitch) { g_surface = {fb, pitch}; };
    kernel_services.present_window_start = [] { g_events.push_back("window"); };
    static const uint32_t cases[][2] = {{0x00A00000, 0x80A00000}, {0x80A00000, 0x80A00000}, {0, 0}};
    StderrCapture err;
    for (const auto& c : cases) {
        EXPECT_EQ(call_ordinal(3, {0, 1, 0x44, 0x12, 2560, c[0]}), 0u);
        EXPECT_EQ(kernel_hal_display_address(), c[1]);
        EXPECT_EQ(kernel_hal_display_pitch(), 2560u);
        EXPECT_EQ(g_surface, (std::vector<uint32_t>{c[1], 2560}));
    }
    EXPECT_EQ(kernel_hal_av_mode(), 0x44u);
    EXPECT_EQ(g_events.size(), 3u);
    const std::string out = err.take();
    EXPECT_EQ(
        count_occurrences(out, "  [AV] SetDisplayMode mode=0x00000044 format=0x00000012 pitch=2560 fb=0x00A00000\n"),
        1);
    EXPECT_EQ(count_occurrences(out, "AvSetDisplayMode: step=1 mode=0x44 format=0x12 pitch=2560 fb=0xA00000\n"), 1);
}

TEST_F(KernelHal, smbus_and_pci)
{
    static const struct {
        uint32_t device, command, value;
    } cases[] = {{0x20, 3, 0x60}, {0x20, 1, 0x50}, {0x120, 0x104, 4}, {0x20, 16, 50}, {0x20, 17, 0}, {0x20, 99, 0},
                 {0x98, 0, 35},   {0x98, 1, 40},   {0x98, 7, 30},     {0xD4, 1, 0},   {0x42, 1, 0}};
    const guest_addr out = g.alloc(4);
    for (const auto& c : cases) {
        g.write32(out, 0xFFFF);
        EXPECT_EQ(call_ordinal(45, {c.device, c.command, 0, out}), 0u);
        EXPECT_EQ(guest_ld32(out), c.value) << std::hex << c.device << " " << c.command;
    }
    StderrCapture err;
    EXPECT_EQ(call_ordinal(45, {0x20, 3, 0, 0}), KSTATUS_INVALID_PARAMETER);
    EXPECT_EQ(err.take(), "") << "no log line for a null out pointer";
    EXPECT_EQ(call_ordinal(50, {0x20, 3, 0, 5}), 0u);

    const guest_addr buf = g.alloc(16);
    guest_fill(buf, 0x77, 16);
    call_ordinal(46, {0, 1, 0, buf, 8, 1});
    EXPECT_EQ(guest_ld8(buf), 0x77) << "a write changes nothing";
    call_ordinal(46, {0, 1, 0, buf, 8, 0});
    EXPECT_EQ(guest_ld64(buf), 0u);
    EXPECT_EQ(guest_ld8(buf + 8), 0x77);
}

static void hook_a(const char* reason) { g_events.push_back(std::string("a ") + reason); }
static void hook_b(const char* reason) { g_events.push_back(std::string("b ") + reason); }
static void hook_c(const char* reason) { g_events.push_back(std::string("c ") + reason); }
static void hook_d(const char* reason) { g_events.push_back(std::string("d ") + reason); }
static void hook_e(const char* reason) { g_events.push_back(std::string("e ") + reason); }

TEST_F(KernelHal, exit_paths_run_the_hooks_then_exit_0)
{
    kernel_exit_hook_add(hook_a);
    kernel_exit_hook_add(hook_a);
    kernel_exit_hook_add(nullptr);
    kernel_exit_hook_add(hook_b);
    StderrCapture err;
    call_ordinal(49, {2});
    EXPECT_EQ(g_events, (std::vector<std::string>{"a HalReturnToFirmware", "b HalReturnToFirmware", "exit 0"}));
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[EXIT] HalReturnToFirmware routine=2\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] HalReturnToFirmware: routine=2 - title is exiting\n"), 1);
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] exit requested, guest esp="), 1);
    EXPECT_GT(count_occurrences(out, "    GS "), 0);

    g_events.clear();
    kernel_exit_hook_add(hook_c);
    kernel_exit_hook_add(hook_d);
    kernel_exit_hook_add(hook_e); // a fifth is dropped
    call_ordinal(360, {});
    EXPECT_EQ(g_events, (std::vector<std::string>{"a HalInitiateShutdown", "b HalInitiateShutdown",
                                                  "c HalInitiateShutdown", "d HalInitiateShutdown", "exit 0"}));
    EXPECT_EQ(count_occurrences(err.take(), "[EXIT] HalInitiateShutdown\n"), 1);
}

static int g_fmv_polls;
TEST_F(KernelHal, firmware_return_waits_for_the_video)
{
    kernel_services.fmv_active = [] { return ++g_fmv_polls < 4 ? 1 : 0; };
    kernel_services.sleep_ms = [](uint32_t) {};
    const KernelHalSeams s = {
        .path_missing_files_summary = [](const char* r) { g_events.push_back(std::string("missing ") + r); }};
    kernel_hal_seams_install(&s);
    g_fmv_polls = 0;
    StderrCapture err;
    call_ordinal(49, {0});
    EXPECT_EQ(count_occurrences(err.take(), "  [KERNEL] waited 100ms for the video to finish\n"), 1);
    EXPECT_EQ(g_events, (std::vector<std::string>{"missing firmware", "exit 0"}));
}

TEST_F(KernelHal, bug_checks_report_and_return)
{
    StderrCapture err;
    EXPECT_EQ(call_ordinal(95, {0xDEAD}), 0u);
    EXPECT_EQ(call_ordinal(96, {0xBEEF, 1, 2, 3, 4}), 0u);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] *** KeBugCheck: code=0x0000DEAD ***\n"), 1);
    EXPECT_EQ(
        count_occurrences(
            out, "  [KERNEL] *** KeBugCheckEx: code=0x0000BEEF (0x00000001, 0x00000002, 0x00000003, 0x00000004) ***\n"),
        1);
    EXPECT_TRUE(g_events.empty()) << "the process goes on";
}

TEST_F(KernelHal, register_interlocked_and_small_exports)
{
    const guest_addr w = g.alloc(4);
    struct Case {
        uint32_t ordinal, start, eax_in, edx_in, eax, after;
    } cases[] = {
        {51, 5, 5, 9, 5, 9}, {51, 5, 4, 9, 5, 5}, {52, 5, 0, 0, 4, 4},
        {53, 5, 0, 0, 6, 6}, {54, 5, 0, 8, 5, 8}, {55, 5, 0, 3, 5, 8},
    };
    for (const Case& c : cases) {
        g.write32(w, c.start);
        kernel_thunk_slot_fill(c.ordinal - 1, c.ordinal);
        GuestCpuState* cpu = guest_cpu();
        cpu->ecx = w;
        cpu->eax = c.eax_in;
        cpu->edx = c.edx_in;
        const uint32_t esp0 = cpu->esp;
        ASSERT_TRUE(guest_icall(kernel_thunk_address(c.ordinal - 1), 0x1234));
        EXPECT_EQ(cpu->esp, esp0);
        EXPECT_EQ(cpu->eax, c.eax) << c.ordinal;
        EXPECT_EQ(guest_ld32(w), c.after) << c.ordinal;
        cpu->ecx = 0;
        cpu->eax = 7;
        ASSERT_TRUE(guest_icall(kernel_thunk_address(c.ordinal - 1), 0x1234));
        EXPECT_EQ(cpu->eax, 0u) << c.ordinal;
    }
    const guest_addr a = g.alloc(8);
    g.write32(a, 1);
    g.write32(a + 4, 1);
    EXPECT_EQ(call_ordinal(9, {a, a + 4}), 0u);
    EXPECT_EQ(guest_ld32(a), 16u);
    EXPECT_EQ(guest_ld32(a + 4), 0u);
    EXPECT_EQ(call_ordinal(358, {}), 0u);
    EXPECT_EQ(call_ordinal(6, {1}), 0u);
}

TEST_F(KernelHal, instruction_helpers)
{
    GuestCpuidResult r;
    guest_cpuid(0, 0, &r);
    EXPECT_EQ(r.eax, 2u);
    EXPECT_EQ(r.ebx, 0x756E6547u);
    guest_cpuid(1, 0, &r);
    EXPECT_EQ(r.edx, 0x0383F9FFu);
    guest_cpuid(7, 0, &r);
    EXPECT_EQ(r.eax, 0x03020101u);
    static const struct {
        const char* value;
        uint32_t edx;
    } simd[] = {{"0", 0x0383F9FF}, {"1", 0x0003F9FF}, {"", 0x0383F9FF}};
    for (const auto& c : simd) {
        kernel_hal_reset_for_test();
        SetEnvironmentVariableA("RECOMP_CPUID_NO_SIMD", c.value);
        guest_cpuid(1, 0, &r);
        EXPECT_EQ(r.edx, c.edx) << c.value;
    }

    EXPECT_EQ(guest_port_in(0x80C0, 1), 0x20u);
    EXPECT_EQ(guest_port_in(0x80C0, 1), 0u);
    EXPECT_EQ(guest_port_in(0x80C0, 1), 0x20u);
    // Once blanks are counted the port follows the count's parity: three
    // paced blanks (no interrupt connected) give an odd count.
    SetEnvironmentVariableA("RECOMP_VBLANK", "paced");
    vblank_reset_for_test();
    int64_t next = 0;
    for (int64_t k = 0; k < 3; k++)
        ASSERT_EQ(nv2a_vblank_tick(1000000000LL + k * 1000000000LL / 60, &next), 1);
    EXPECT_EQ(guest_port_in(0x80C0, 1), 0x20u);
    EXPECT_EQ(guest_port_in(0x80C0, 1), 0x20u) << "the count, not the toggle";
    SetEnvironmentVariableA("RECOMP_VBLANK", nullptr);
    vblank_reset_for_test();

    StderrCapture err;
    EXPECT_EQ(guest_port_in(0x61, 2), 0u);
    EXPECT_EQ(guest_port_in(0x61, 2), 0u);
    guest_port_out(0x61, 5, 1);
    guest_port_out(0x61, 6, 1);
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "  [PORT] inw 0x0061 -> 0 (not modelled)\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "  [PORT] outb 0x0061 = 0x5 (ignored)\n"), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[PORT]"), 2);

    const guest_addr str = g.alloc(8), text = g.alloc(16);
    g.write_string(text, "hello\n");
    g.write16(str, 5);
    g.write32(str + 4, text);
    guest_debug_service(1, str);
    g.write16(str, 6);
    guest_debug_service(1, str);
    guest_debug_service(3, 0x10);
    EXPECT_EQ(err.take(), "[GUEST] hello\n[GUEST] hello\n[GUEST] DebugService 3 (arg 0x00000010), ignored\n");

    // Text that runs past the end of RAM is not printed, and says so once.
    static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
    guest_range_use_layout(&layout);
    guest_range_reports_reset();
    g.write16(str, 64);
    g.write32(str + 4, TEST_GUEST_RAM_SIZE - 8);
    guest_debug_service(1, str);
    guest_debug_service(1, str);
    const std::string refused = err.take();
    EXPECT_EQ(count_occurrences(refused, "debug print text"), 1) << refused;
    EXPECT_EQ(count_occurrences(refused, "[GUEST]"), 0) << refused;
    g.write32(str + 4, text);
    g.write16(str, 5);
    guest_debug_service(1, str);
    EXPECT_EQ(err.take(), "[GUEST] hello\n");
    guest_range_use_layout(nullptr);
    guest_range_reports_reset();

    const uint64_t t0 = guest_rdtsc();
    Sleep(20);
    const uint64_t t1 = guest_rdtsc();
    EXPECT_LT(t0, 733333333u / 100) << "starts near 0";
    EXPECT_GT(t1, 733333333ull * 15 / 1000) << "about 733 MHz";
    EXPECT_EQ(return_zero(), 0u);
}
