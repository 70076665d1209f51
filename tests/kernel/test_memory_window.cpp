// The guest memory window: regions, aliases, device-page traps, the switches
// read while building, and the build/release life cycle.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/kernel/diag/kernel_watch.h"
#include "runtime/kernel/kernel_services.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/xbe_image.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

void set_env(const char* name, const char* value)
{
    std::string s = std::string(name) + "=" + (value ? value : "");
    _putenv(s.c_str()); // "NAME=" removes the variable
}

// Builds the window from the small synthetic image; the window is released
// when the object goes.
struct Window {
    std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    int ok = 0;
    std::string log;
    Window()
    {
        StderrCapture cap;
        ok = xbox_MemoryLayoutInit(image.data(), image.size());
        log = cap.take();
    }
    ~Window() { xbox_MemoryLayoutShutdown(); }
};

bool committed(guest_addr a)
{
    MEMORY_BASIC_INFORMATION mbi;
    return VirtualQuery(guest_ptr(a), &mbi, sizeof(mbi)) != 0 && mbi.State == MEM_COMMIT;
}

// Every window of the layout stands: RAM, its 28 mirrors, the contiguous
// window with its tiled alias and the three device apertures, and the log
// reports no window that failed.
void expect_every_window(const Window& w)
{
    ASSERT_EQ(w.ok, 1) << w.log;
    EXPECT_EQ(memlayout_mirrors_mapped(), (int)MEMLAYOUT_MIRROR_COUNT) << w.log;
    for (int n = 1; n <= (int)MEMLAYOUT_MIRROR_COUNT; n++)
        EXPECT_EQ(memlayout_mirror_host(n), guest_ptr((guest_addr)n * MEMLAYOUT_RAM_SIZE)) << "mirror " << n;
    for (guest_addr a : {MEMLAYOUT_CONTIG_BASE, MEMLAYOUT_NV2A_BASE, MEMLAYOUT_MCPX_BASE, MEMLAYOUT_FLASH_BASE})
        EXPECT_EQ(guest_window_contains(a), 1) << std::hex << a;
    EXPECT_TRUE(committed(MEMLAYOUT_TILED_BASE));
    EXPECT_TRUE(committed(MEMLAYOUT_TILED_BASE + MEMLAYOUT_CONTIG_SIZE - 4));
    EXPECT_NE(w.log.find("  RAM mirror: 28/28 views mapped (covers 1856 MB)"), std::string::npos) << w.log;
    EXPECT_NE(w.log.find("  Tiled aperture alias verified"), std::string::npos) << w.log;
    for (const char* failed : {"FAILED", "WARNING: contiguous", "WARNING: NV2A", "WARNING: MCPX", "WARNING: flash",
                               "WARNING: tiled", "WARNING: could not map"})
        EXPECT_EQ(w.log.find(failed), std::string::npos) << w.log;
}

// Through volatile pointers: the compiler cannot see that aliases, traps and
// device models change what an address holds.
template <typename T> T vld(guest_addr a) { return *(volatile T*)guest_ptr(a); }
template <typename T> void vst(guest_addr a, T v) { *(volatile T*)guest_ptr(a) = v; }

// One instruction of known encoding, so that a fake device model can emulate
// it: mov eax, [rcx] (8B 01) and mov [rcx], edx (89 11).
uint32_t __attribute__((noinline)) load32_rcx(void* p)
{
    uint32_t v;
    asm volatile("movl (%%rcx), %%eax" : "=a"(v) : "c"(p) : "memory");
    return v;
}

void __attribute__((noinline)) store32_rcx(void* p, uint32_t v)
{
    asm volatile("movl %%edx, (%%rcx)" : : "c"(p), "d"(v) : "memory");
}

// What a fake device model saw, and the value its register reads return.
struct DeviceLog {
    int calls = 0;
    uint32_t offset = 0;
    int is_write = -1;
    uint32_t written = 0;
    void* host = nullptr;
};
DeviceLog g_dev;
const uint32_t FAKE_REGISTER = 0x12345678;

int emulate(CONTEXT* ctx, uint32_t off, int is_write)
{
    const uint16_t op = *(const uint16_t*)ctx->Rip;
    if (op != 0x018B && op != 0x1189)
        return 0;
    g_dev.calls++;
    g_dev.offset = off;
    g_dev.is_write = is_write;
    if (op == 0x1189)
        g_dev.written = (uint32_t)ctx->Rdx;
    else
        ctx->Rax = FAKE_REGISTER;
    ctx->Rip += 2;
    return 1;
}

int fake_apu(CONTEXT* ctx, void* host, uint32_t off, int is_write)
{
    g_dev.host = host;
    return emulate(ctx, off, is_write);
}

int fake_ohci_page(uint32_t off) { return off >= MEMLAYOUT_USB0_PAGE && off < MEMLAYOUT_USB0_PAGE + 0x1000; }
int fake_ohci(CONTEXT* ctx, uint32_t off) { return emulate(ctx, off, -1); }

// The crash handler's first step, as the tests' own vectored handler.
LONG WINAPI route_handler(EXCEPTION_POINTERS* ep)
{
    return memlayout_mmio_trap_route(ep) ? EXCEPTION_CONTINUE_EXECUTION : EXCEPTION_CONTINUE_SEARCH;
}

struct RouteHandler {
    void* h = AddVectoredExceptionHandler(1, route_handler);
    ~RouteHandler() { RemoveVectoredExceptionHandler(h); }
};

} // namespace

TEST(memory_window, builds_regions_and_publishes_the_base)
{
    Window w;
    ASSERT_EQ(w.ok, 1) << w.log;
    EXPECT_NE(guest_memory_base(), nullptr);
    EXPECT_EQ(guest_ram_view(), guest_memory_base());
    EXPECT_EQ(guest_base, guest_memory_base());
    EXPECT_EQ(guest_ram_size(), (size_t)MEMLAYOUT_RAM_SIZE);
    EXPECT_NE(w.log.find("xbox_MemoryLayoutInit: complete"), std::string::npos) << w.log;
    EXPECT_NE(w.log.find("guest window reservation: " + std::string(memlayout_strategy())), std::string::npos);
    // Apertures exist and start zeroed; the fake kernel header points at 0x80.
    EXPECT_EQ(guest_ld32(MEMLAYOUT_NV2A_BASE + 0x400), 0u);
    EXPECT_EQ(guest_ld32(MEMLAYOUT_FLASH_BASE + MEMLAYOUT_FLASH_SIZE - 4), 0u);
    EXPECT_EQ(guest_ld32(MEMLAYOUT_KERNEL_HEADER), 0u);
    EXPECT_EQ(guest_ld32(MEMLAYOUT_KERNEL_HEADER + 0x3C), 0x80u);
    expect_every_window(w);
}

// The host keeps areas of its own in the range the mirrors need, and the
// base must be one where every window is free: build after build, each
// window is there.
TEST(memory_window, every_window_is_mapped_on_every_build)
{
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        Window w;
        expect_every_window(w);
        char want[96];
        std::snprintf(want, sizeof want, ", base %p", (void*)guest_memory_base());
        EXPECT_NE(w.log.find(want), std::string::npos) << w.log;
    }
}

TEST(memory_window, mirrors_and_tiled_aperture_alias)
{
    Window w;
    ASSERT_EQ(w.ok, 1) << w.log;
    ASSERT_NE(memlayout_mirror_host(1), nullptr);
    vst<uint32_t>(0x04000123, (uint32_t)0xCAFEF00D);
    EXPECT_EQ(vld<uint32_t>(0x00000123), 0xCAFEF00Du);
    for (int n = 2; n <= (int)MEMLAYOUT_MIRROR_COUNT; n++)
        if (memlayout_mirror_host(n))
            EXPECT_EQ(vld<uint32_t>((guest_addr)n * MEMLAYOUT_RAM_SIZE + 0x123), 0xCAFEF00Du) << "mirror " << n;
    if (memlayout_mirror_host(28))
        EXPECT_EQ(vld<uint32_t>(0x70000123), 0xCAFEF00Du);

    vst<uint32_t>(0xF0001000, (uint32_t)0x0BADC0DE);
    EXPECT_EQ(vld<uint32_t>(0x80001000), 0x0BADC0DEu);
    vst<uint32_t>(0x83FFFFFC, (uint32_t)0x11223344);
    EXPECT_EQ(vld<uint32_t>(0xF3FFFFFC), 0x11223344u);
    EXPECT_NE(w.log.find("Tiled aperture alias verified"), std::string::npos);
}

TEST(memory_window, window_contains)
{
    {
        Window w;
        ASSERT_EQ(w.ok, 1);
        static const struct {
            guest_addr a;
            int in;
        } cases[] = {
            {0x0000FFFF, 0}, {0x00010000, 1}, {0x03FFFFFC, 1}, {0x7FFFFFFC, 0}, {0x80000000, 1}, {0x83FFFFFC, 1},
            {0x83FFFFFD, 0}, {0xF0000000, 0}, {0xFD000000, 1}, {0xFDFFFFFC, 1}, {0xFE000000, 0}, {0xFE800000, 1},
            {0xFEFFFFFC, 1}, {0xFF000000, 1}, {0xFF0FFFFC, 1}, {0xFF0FFFFD, 0}, {0xFF100000, 0}, {0xFFFFFFFE, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(guest_window_contains(c.a), c.in) << std::hex << c.a;
        // RAM counts up to 0x10000 + RAM size while the first mirror is there.
        EXPECT_EQ(guest_window_contains(0x0400FFFC), memlayout_mirror_host(1) ? 1 : 0);
        EXPECT_EQ(guest_window_contains(0x0400FFFD), 0);
    }
    EXPECT_EQ(guest_window_contains(0x00010000), 0);
    EXPECT_EQ(guest_window_contains(0xFD000000), 0);
}

TEST(memory_window, second_init_refuses_and_rebuild_works)
{
    const std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
        guest_st32(0x20000, 0x5A5A5A5A);
        {
            StderrCapture cap;
            EXPECT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 0);
            EXPECT_NE(cap.take().find("xbox_MemoryLayoutInit: already initialized"), std::string::npos);
        }
        EXPECT_EQ(guest_ld32(0x20000), 0x5A5A5A5Au); // the standing layout is untouched
        StderrCapture cap;
        xbox_MemoryLayoutShutdown();
        EXPECT_NE(cap.take().find("xbox_MemoryLayoutShutdown: released"), std::string::npos);
        EXPECT_EQ(guest_ram_view(), nullptr);
        EXPECT_EQ(guest_ram_size(), 0u);
    }
}

// A base where any window is already taken on the host is passed over: the
// title would fault at its first access there, or the host would hand the
// range to something else.
TEST(memory_window, a_base_with_a_taken_window_is_passed_over)
{
    static const guest_addr taken[] = {
        0x04000000,              // mirror 1
        0x6C010000,              // inside mirror 27
        0x70000000 + 0x03FF0000, // the last 64 KB of mirror 28
        MEMLAYOUT_CONTIG_BASE + 0x10000,
        MEMLAYOUT_TILED_BASE,
        MEMLAYOUT_NV2A_BASE + 0x00FF0000,
        MEMLAYOUT_MCPX_BASE,
        MEMLAYOUT_FLASH_BASE,
    };
    for (guest_addr ga : taken) {
        SCOPED_TRACE(::testing::Message() << std::hex << ga);
        uint8_t* first = nullptr;
        {
            Window w;
            ASSERT_EQ(w.ok, 1) << w.log;
            first = guest_memory_base();
        }
        void* blocker = VirtualAlloc(first + ga, 0x10000, MEM_RESERVE, PAGE_NOACCESS);
        ASSERT_EQ(blocker, (void*)(first + ga));
        {
            Window w;
            EXPECT_NE(guest_memory_base(), first);
            expect_every_window(w);
            vst<uint32_t>(ga, 0xC0DE);
            EXPECT_EQ(vld<uint32_t>(ga), 0xC0DEu);
        }
        VirtualFree(blocker, 0, MEM_RELEASE);
    }
}

TEST(memory_window, placeholder_switch_falls_back_and_the_window_stands)
{
    set_env("RECOMP_WIN_PLACEHOLDER", "1");
    {
        Window w;
        ASSERT_EQ(w.ok, 1) << w.log;
        const std::string strategy = memlayout_strategy();
        EXPECT_TRUE(strategy == "placeholder (VirtualAlloc2 + MapViewOfFile3)" ||
                    strategy == "probed free window (every window held until mapped)" ||
                    strategy == "fixed base list (every window held until mapped)")
            << strategy;
        EXPECT_EQ(memlayout_mirrors_mapped(), (int)MEMLAYOUT_MIRROR_COUNT) << w.log;
        if (strategy != "placeholder (VirtualAlloc2 + MapViewOfFile3)")
            EXPECT_NE(w.log.find("falling back"), std::string::npos) << w.log;
        guest_st32(0xF0000010, 7);
        EXPECT_EQ(guest_ld32(0x80000010), 7u);
    }
    set_env("RECOMP_WIN_PLACEHOLDER", nullptr);
}

TEST(memory_window, switches_read_while_building)
{
    set_env("RECOMP_TRAP_NULL", "1");
    set_env("RECOMP_PB_SCAN", "1");
    {
        Window w;
        ASSERT_EQ(w.ok, 1);
        MEMORY_BASIC_INFORMATION mbi;
        ASSERT_NE(VirtualQuery(guest_ptr(0), &mbi, sizeof(mbi)), 0u);
        EXPECT_EQ(mbi.Protect, (DWORD)PAGE_NOACCESS);
        EXPECT_NE(w.log.find("guest page 0 is PAGE_NOACCESS"), std::string::npos);
        EXPECT_EQ(guest_ld32(XBE_MAIN_TIB), 0xFFFFFFFFu); // the TIB page stays usable
        EXPECT_EQ(memlayout_pb_trace(), 0);
        EXPECT_EQ(memlayout_pb_exec(), 1);
    }
    set_env("RECOMP_TRAP_NULL", nullptr);
    set_env("RECOMP_PB_SCAN", nullptr);
    set_env("RECOMP_NV2A_TRACE", "1");
    {
        Window w;
        ASSERT_EQ(w.ok, 1);
        EXPECT_EQ(memlayout_pb_trace(), 1);
        EXPECT_EQ(memlayout_pb_exec(), 1);
        EXPECT_EQ(memlayout_apu_trapped(), 0); // RECOMP_AC97_READY unset
        EXPECT_EQ(memlayout_ac97_trap_armed(), 0);
        guest_st32(MEMLAYOUT_MCPX_BASE, 1); // plain memory without the switch
        EXPECT_EQ(guest_ld32(MEMLAYOUT_AC97_CODEC_STATUS), 0u);
    }
    set_env("RECOMP_NV2A_TRACE", nullptr);
}

TEST(memory_window, ac97_bus_master_write_completes_the_reset)
{
    set_env("RECOMP_AC97_READY", "1");
    {
        Window w;
        ASSERT_EQ(w.ok, 1) << w.log;
        ASSERT_EQ(memlayout_ac97_trap_armed(), 1) << w.log;
        EXPECT_EQ(vld<uint32_t>(MEMLAYOUT_AC97_CODEC_STATUS) & 0x100u, 0x100u);
        EXPECT_NE(w.log.find("AC97: codec reported ready"), std::string::npos);

        // A read never faults; a write to the channel control byte sets the
        // reset bit, which reads back clear once the instruction completed.
        EXPECT_EQ(vld<uint8_t>(0xFEC0010B), 0u);
        vst<uint8_t>(0xFEC0010B, (uint8_t)0x03);
        EXPECT_EQ(vld<uint8_t>(0xFEC0010B), 0x01u);
        vst<uint8_t>(0xFEC0011B, (uint8_t)0x02);
        EXPECT_EQ(vld<uint8_t>(0xFEC0011B), 0x00u);
        vst<uint32_t>(0xFEC00010, (uint32_t)0xDEADBEEF); // other registers keep what was written
        EXPECT_EQ(vld<uint32_t>(0xFEC00010), 0xDEADBEEFu);
        EXPECT_EQ(guest_cpu()->single_step, 0u);

        // The page is read-only again after each write.
        MEMORY_BASIC_INFORMATION mbi;
        ASSERT_NE(VirtualQuery(guest_ptr(MEMLAYOUT_AC97_PAGE), &mbi, sizeof(mbi)), 0u);
        EXPECT_EQ(mbi.Protect, (DWORD)PAGE_READONLY);
    }
    set_env("RECOMP_AC97_READY", nullptr);
}

TEST(memory_window, trapped_apu_and_usb_pages_reach_the_device_models)
{
    set_env("RECOMP_AC97_READY", "1");
    kernel_services =
        KernelServices{.apu_access = fake_apu, .ohci_page_trapped = fake_ohci_page, .ohci_access = fake_ohci};
    {
        Window w;
        ASSERT_EQ(w.ok, 1);
        ASSERT_EQ(memlayout_apu_trapped(), 1);
        RouteHandler rh;

        g_dev = DeviceLog{};
        EXPECT_EQ(load32_rcx(guest_ptr(0xFE820010)), FAKE_REGISTER);
        EXPECT_EQ(g_dev.calls, 1);
        EXPECT_EQ(g_dev.offset, 0xFE820010u);
        EXPECT_EQ(g_dev.is_write, 0);
        EXPECT_EQ(g_dev.host, (void*)guest_ptr(0xFE820010));

        g_dev = DeviceLog{};
        store32_rcx(guest_ptr(0xFE800100), 0x600D);
        EXPECT_EQ(g_dev.offset, 0xFE800100u);
        EXPECT_EQ(g_dev.is_write, 1);
        EXPECT_EQ(g_dev.written, 0x600Du);

        // The APU's DSP memory above the trapped registers is plain memory.
        guest_st32(0xFE830000, 9);
        EXPECT_EQ(guest_ld32(0xFE830000), 9u);

        // The USB model makes its pages no-access when it starts.
        DWORD old;
        ASSERT_TRUE(VirtualProtect(guest_ptr(MEMLAYOUT_USB0_PAGE), 0x1000, PAGE_NOACCESS, &old));
        g_dev = DeviceLog{};
        EXPECT_EQ(load32_rcx(guest_ptr(MEMLAYOUT_USB0_PAGE + 0x48)), FAKE_REGISTER);
        EXPECT_EQ(g_dev.calls, 1);
        EXPECT_EQ(g_dev.offset, MEMLAYOUT_USB0_PAGE + 0x48);
    }
    kernel_services = KernelServices{};
    set_env("RECOMP_AC97_READY", nullptr);
}

TEST(memory_window, trap_route_declines_what_it_cannot_emulate)
{
    Window w;
    ASSERT_EQ(w.ok, 1);
    CONTEXT ctx = {};
    EXCEPTION_RECORD er = {};
    EXCEPTION_POINTERS ep = {&er, &ctx};
    er.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    er.NumberParameters = 2;
    static const struct {
        DWORD code;
        uintptr_t addr;
    } cases[] = {
        {EXCEPTION_ACCESS_VIOLATION, (uintptr_t)0x1000},                       // below the window
        {EXCEPTION_ACCESS_VIOLATION, (uintptr_t)(MEMLAYOUT_MCPX_BASE + 0x10)}, // APU, no model
        {EXCEPTION_ACCESS_VIOLATION, (uintptr_t)MEMLAYOUT_USB0_PAGE},          // USB, no model
        {EXCEPTION_ILLEGAL_INSTRUCTION, (uintptr_t)(MEMLAYOUT_MCPX_BASE + 0x10)},
    };
    for (const auto& c : cases) {
        er.ExceptionCode = c.code;
        er.ExceptionInformation[0] = 0;
        er.ExceptionInformation[1] = c.addr < 0x10000 ? c.addr : (uintptr_t)guest_ptr((guest_addr)c.addr);
        EXPECT_EQ(memlayout_mmio_trap_route(&ep), 0) << std::hex << c.addr;
    }
    er.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
    er.ExceptionInformation[1] = (uintptr_t)guest_memory_base() + 0x100000000ull; // just above the window
    EXPECT_EQ(memlayout_mmio_trap_route(&ep), 0);
    EXPECT_EQ(memlayout_mmio_trap_route(nullptr), 0);
    EXPECT_EQ(memlayout_ac97_write_trap(&ep), EXCEPTION_CONTINUE_SEARCH); // trap not armed
}

namespace {
int g_pfifo_starts, g_pfifo_stops;
uint32_t g_pfifo_timeout;
std::string g_watch;
// What the push-buffer thread would find when it starts and when it is
// stopped.
int g_mirrors_at_start;
bool g_tiled_at_start, g_windows_at_stop;
int pfifo_start()
{
    g_mirrors_at_start = memlayout_mirrors_mapped();
    g_tiled_at_start = committed(MEMLAYOUT_TILED_BASE);
    return ++g_pfifo_starts;
}
void pfifo_stop(uint32_t ms)
{
    g_pfifo_stops++;
    g_pfifo_timeout = ms;
    g_windows_at_stop = guest_ram_view() != nullptr && committed(MEMLAYOUT_NV2A_BASE) &&
                        committed(MEMLAYOUT_MCPX_BASE + 0x40000) && memlayout_mirrors_mapped() == 28;
}
} // namespace

TEST(memory_window, push_buffer_thread_and_watch_hooks)
{
    kernel_services = KernelServices{.pfifo_start = pfifo_start, .pfifo_stop = pfifo_stop};
    set_env("RECOMP_WATCH", "0x740000");
    {
        Window w;
        ASSERT_EQ(w.ok, 1);
        EXPECT_EQ(g_pfifo_starts, 1);
        EXPECT_EQ(g_pfifo_stops, 0);
        EXPECT_TRUE(watch_armed()) << "the window arms the watch with the switch's text";
        EXPECT_EQ(watch_address(), 0x740000u);
        watch_reset_for_test();
        EXPECT_EQ(g_mirrors_at_start, (int)MEMLAYOUT_MIRROR_COUNT) << "mirrors are mapped before the thread starts";
        EXPECT_TRUE(g_tiled_at_start);
    }
    EXPECT_EQ(g_pfifo_stops, 1);
    EXPECT_EQ(g_pfifo_timeout, 1000u);
    EXPECT_TRUE(g_windows_at_stop) << "the thread stops before the windows are released";
    set_env("RECOMP_WATCH", nullptr);
    kernel_services = KernelServices{};
}

// Once the layout stands, no host range of the window (and the guard past
// 4 GB) is free: a wild guest address faults instead of reaching memory the
// host handed out.
TEST(memory_window, no_free_host_range_is_left_inside_the_window)
{
    Window w;
    ASSERT_TRUE(w.ok) << w.log;
    EXPECT_NE(w.log.find("Window gaps:"), std::string::npos) << w.log;
    uint8_t* p = guest_memory_base();
    uint8_t* const end = p + 0x100000000ull + 0x10000;
    int free_ranges = 0;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mbi;
        ASSERT_NE(VirtualQuery(p, &mbi, sizeof(mbi)), 0u);
        uint8_t* next = (uint8_t*)mbi.BaseAddress + mbi.RegionSize;
        if (mbi.State == MEM_FREE && next - p >= 0x10000) {
            ADD_FAILURE() << "free host range at guest 0x" << std::hex << (uint64_t)(p - guest_memory_base()) << " ("
                          << std::dec << (next - p) << " bytes)";
            free_ranges++;
        }
        p = next;
    }
    EXPECT_EQ(free_ranges, 0);
}
