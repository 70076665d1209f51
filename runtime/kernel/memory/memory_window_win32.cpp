// Building and releasing the guest memory window with the host's file
// mappings and virtual memory, and the two device-page traps.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/guest_cpu.h"
#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/memory/memory_window_hooks.h"
#include "runtime/kernel/memory/xbe_image.h"

MLOG_MODULE("");

// Placeholder flags of the newer virtual-memory calls (not in every SDK).
enum : DWORD {
    ZEPH_MEM_PRESERVE_PLACEHOLDER = 0x00000002,
    ZEPH_MEM_REPLACE_PLACEHOLDER = 0x00004000,
    ZEPH_MEM_RESERVE_PLACEHOLDER = 0x00040000,
};

typedef PVOID(WINAPI* VirtualAlloc2Fn)(HANDLE, PVOID, SIZE_T, ULONG, ULONG, void*, ULONG);
typedef PVOID(WINAPI* MapViewOfFile3Fn)(HANDLE, HANDLE, PVOID, ULONG64, SIZE_T, ULONG, ULONG, void*, ULONG);

static const uint64_t WINDOW_SIZE = 0x100000000ull;
static const uint32_t PAGE = 0x1000;
static const uint32_t AC97_CHANNELS = 8;
static const uint32_t AC97_CHANNEL_CONTROL = 0x10B; // + 16 x channel
static const uint32_t AC97_RESET_BIT = 0x02;
static const uint32_t TRAP_FLAG = 0x100;
static const uint32_t KERNEL_HEADER_OWN_SIZE = 0x10000;
static const int BASE_PROBES = 8;                // free 4 GB ranges tried after the fixed list
static const uint64_t WINDOW_GUARD = 0x10000;    // past 4 GB: a 4-byte access at 0xFFFFFFFD ends here
static const int GAP_MAX = 96;                   // free ranges of the window reserved after the layout
static const size_t MEMORY_WATCH_TEXT_MAX = 256; // an address or a short chain of them

struct MemlayoutWin {
    uint8_t* base; // guest base; kept after shutdown
    HANDLE ram_section;
    uint8_t* ram_view;
    size_t ram_size;
    uint8_t* mirrors[MEMLAYOUT_MIRROR_COUNT];
    int mirrors_mapped;
    HANDLE contig_section;
    uint8_t* contig;
    int contig_is_view;
    uint8_t* tiled;
    uint8_t* nv2a;
    uint8_t* mcpx;
    uint8_t* flash;
    uint8_t* kernel_header_own;
    uint8_t* held_base;
    size_t held_size;
    const char* strategy;
    int apu_trapped;
    int pb_trace;
    int pb_exec;
    uint8_t* volatile ac97_page;
    void* ac97_handler;
    VirtualAlloc2Fn va2;
    MapViewOfFile3Fn mvf3;
};

static MemlayoutWin s_win;

// Every host range inside the window that no guest window uses, reserved
// with no access once the layout stands, so that a wild guest address faults
// instead of reaching memory the host handed to something else.
struct WindowGaps {
    uint8_t* p[GAP_MAX];
    int count;
};
static WindowGaps s_gaps;

// ---- Accessors ------------------------------------------------------------

uint8_t* guest_memory_base(void) { return s_win.base; }
uint8_t* guest_ram_view(void) { return s_win.ram_view; }
size_t guest_ram_size(void) { return s_win.ram_size; }
const char* memlayout_strategy(void) { return s_win.strategy ? s_win.strategy : ""; }
uint8_t* memlayout_mcpx_host(void) { return s_win.mcpx; }
int memlayout_apu_trapped(void) { return s_win.apu_trapped; }
int memlayout_pb_trace(void) { return s_win.pb_trace; }
int memlayout_pb_exec(void) { return s_win.pb_exec; }
int memlayout_mirrors_mapped(void) { return s_win.mirrors_mapped; }
uint8_t* memlayout_mirror_host(int n)
{
    return n >= 1 && n <= (int)MEMLAYOUT_MIRROR_COUNT ? s_win.mirrors[n - 1] : nullptr;
}
int memlayout_ac97_trap_armed(void) { return s_win.ac97_page != nullptr; }

static bool range_holds(uint64_t a, uint64_t lo, uint64_t size) { return a >= lo && a + 4 <= lo + size; }

int guest_window_contains(guest_addr a)
{
    // RAM counts from 0x10000 for a RAM size; its last 64 KB lie in the first
    // mirror and count only while that mirror is mapped.
    if (s_win.ram_view) {
        const uint64_t ram_end = s_win.ram_size + (s_win.mirrors[0] ? 0x10000u : 0u);
        if (range_holds(a, 0x10000, ram_end - 0x10000))
            return 1;
    }
    if (s_win.contig && range_holds(a, MEMLAYOUT_CONTIG_BASE, MEMLAYOUT_CONTIG_SIZE))
        return 1;
    if (s_win.nv2a && range_holds(a, MEMLAYOUT_NV2A_BASE, MEMLAYOUT_NV2A_SIZE))
        return 1;
    if (s_win.mcpx && range_holds(a, MEMLAYOUT_MCPX_BASE, MEMLAYOUT_MCPX_SIZE))
        return 1;
    if (s_win.flash && range_holds(a, MEMLAYOUT_FLASH_BASE, MEMLAYOUT_FLASH_SIZE))
        return 1;
    return 0;
}

// ---- Placing memory at fixed guest addresses ------------------------------

static bool in_held(const uint8_t* p, size_t size)
{
    return s_win.held_base && p >= s_win.held_base && (uint64_t)(p - s_win.held_base) + size <= s_win.held_size;
}

// Splits [p, p + size) off the placeholder it lies in.
static bool split_placeholder(uint8_t* p, size_t size)
{
    return VirtualFree(p, size, MEM_RELEASE | ZEPH_MEM_PRESERVE_PLACEHOLDER) != 0;
}

// Outside a held placeholder reservation nothing of the 4 GB is reserved as
// one piece, and the host hands out its lowest free range to any allocation
// (a thread stack, a heap segment): something made while the window is built
// would land in a mirror or an upper window, and areas the host keeps for
// itself may already lie there. So a base is taken only when every window of
// the layout is free there, and each window stays reserved from that moment
// until its own memory is placed.
enum {
    HOLD_MIRROR_FIRST = 0, // one per mirror, 1..28
    HOLD_CONTIG = MEMLAYOUT_MIRROR_COUNT,
    HOLD_TILED,
    HOLD_NV2A,
    HOLD_MCPX,
    HOLD_FLASH,
    HOLD_COUNT,
};

struct WindowHold {
    uint8_t* p;
    size_t size;
};
static WindowHold s_hold[HOLD_COUNT];

// Guest range of hold i.
static void hold_range(int i, guest_addr* ga, uint32_t* size)
{
    static const struct {
        guest_addr ga;
        uint32_t size;
    } upper[] = {
        {MEMLAYOUT_CONTIG_BASE, MEMLAYOUT_CONTIG_SIZE}, {MEMLAYOUT_TILED_BASE, MEMLAYOUT_CONTIG_SIZE},
        {MEMLAYOUT_NV2A_BASE, MEMLAYOUT_NV2A_SIZE},     {MEMLAYOUT_MCPX_BASE, MEMLAYOUT_MCPX_SIZE},
        {MEMLAYOUT_FLASH_BASE, MEMLAYOUT_FLASH_SIZE},
    };
    if (i < HOLD_CONTIG) {
        *ga = (guest_addr)((i + 1) * MEMLAYOUT_RAM_SIZE);
        *size = MEMLAYOUT_RAM_SIZE;
    } else {
        *ga = upper[i - HOLD_CONTIG].ga;
        *size = upper[i - HOLD_CONTIG].size;
    }
}

// Lets go of the holds that overlap [p, p + size), or of all with null.
static void release_hold(const uint8_t* p, size_t size)
{
    for (WindowHold& h : s_hold) {
        if (h.p && (!p || (p < h.p + h.size && h.p < p + size))) {
            VirtualFree(h.p, 0, MEM_RELEASE);
            h.p = nullptr;
        }
    }
}

// Reserves every window of the layout above base. With all_or_nothing, the
// first range that cannot be had releases the others and names it in *taken;
// otherwise whatever can be held is. Returns the number of ranges held.
static int hold_windows(uint8_t* base, bool all_or_nothing, guest_addr* taken)
{
    int held = 0;
    for (int i = 0; i < HOLD_COUNT; i++) {
        guest_addr ga = 0;
        uint32_t size = 0;
        hold_range(i, &ga, &size);
        uint8_t* want = base + ga;
        uint8_t* p = (uint8_t*)VirtualAlloc(want, size, MEM_RESERVE, PAGE_NOACCESS);
        if (p && p != want) {
            VirtualFree(p, 0, MEM_RELEASE);
            p = nullptr;
        }
        s_hold[i] = WindowHold{p, size};
        if (p) {
            held++;
        } else if (all_or_nothing) {
            release_hold(nullptr, 0);
            if (taken)
                *taken = ga;
            return 0;
        }
    }
    return held;
}

// A view of section at guest address ga; null on failure (error in
// GetLastError).
static uint8_t* place_view(HANDLE section, guest_addr ga, size_t size)
{
    uint8_t* want = s_win.base + ga;
    release_hold(want, size);
    if (in_held(want, size)) {
        if (!split_placeholder(want, size))
            return nullptr;
        return (uint8_t*)s_win.mvf3(section, GetCurrentProcess(), want, 0, size, ZEPH_MEM_REPLACE_PLACEHOLDER,
                                    PAGE_READWRITE, nullptr, 0);
    }
    return (uint8_t*)MapViewOfFileEx(section, FILE_MAP_ALL_ACCESS, 0, 0, size, want);
}

// Private committed read/write memory at guest address ga.
static uint8_t* place_commit(guest_addr ga, size_t size)
{
    uint8_t* want = s_win.base + ga;
    release_hold(want, size);
    if (in_held(want, size)) {
        if (!split_placeholder(want, size))
            return nullptr;
        void* r = s_win.va2(GetCurrentProcess(), want, size, MEM_RESERVE | ZEPH_MEM_REPLACE_PLACEHOLDER, PAGE_NOACCESS,
                            nullptr, 0);
        if (!r)
            return nullptr;
        return (uint8_t*)VirtualAlloc(want, size, MEM_COMMIT, PAGE_READWRITE);
    }
    return (uint8_t*)VirtualAlloc(want, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

// Walks the held reservation; for each reserved region calls fn.
template <typename F> static void walk_held(F fn)
{
    uint8_t* p = s_win.held_base;
    uint8_t* const end = s_win.held_base + s_win.held_size;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (VirtualQuery(p, &mbi, sizeof(mbi)) == 0 || mbi.RegionSize == 0)
            break;
        uint8_t* next = (uint8_t*)mbi.BaseAddress + mbi.RegionSize;
        if (mbi.State == MEM_RESERVE && mbi.Type == MEM_PRIVATE)
            fn((uint8_t*)mbi.BaseAddress, (size_t)(std::min(next, end) - (uint8_t*)mbi.BaseAddress));
        p = next;
    }
}

// ---- The RAM view at the guest base ----------------------------------------

// The RAM view at want with every other window of the layout held above it;
// null when the view cannot be made there or a window is taken (the view is
// then unmapped again).
static uint8_t* map_base_holding_all(void* want)
{
    uint8_t* v = (uint8_t*)MapViewOfFileEx(s_win.ram_section, FILE_MAP_ALL_ACCESS, 0, 0, s_win.ram_size, want);
    if (!v)
        return nullptr;
    guest_addr taken = 0;
    if (hold_windows(v, true, &taken))
        return v;
    LOG_INFO("xbox_MemoryLayoutInit: base %p passed over: guest 0x%08X is taken on the host", (void*)v,
             (unsigned)taken);
    UnmapViewOfFile(v);
    return nullptr;
}

// Reserves a free 4 GB anywhere, releases it and maps the RAM view at its
// start. Another allocation may take part of the range in between; then
// nothing is kept and the caller tries again.
static uint8_t* probe_free_window(void)
{
    void* q = VirtualAlloc(nullptr, (SIZE_T)WINDOW_SIZE, MEM_RESERVE, PAGE_NOACCESS);
    if (!q)
        return nullptr;
    VirtualFree(q, 0, MEM_RELEASE);
    uint8_t* v = map_base_holding_all(q);
    if (v)
        s_win.strategy = "probed free window (every window held until mapped)";
    return v;
}

static uint8_t* place_with_placeholder(void)
{
    HMODULE kb = GetModuleHandleA("kernelbase.dll");
    if (!kb)
        kb = LoadLibraryA("kernelbase.dll");
    s_win.va2 = kb ? (VirtualAlloc2Fn)(void*)GetProcAddress(kb, "VirtualAlloc2") : nullptr;
    s_win.mvf3 = kb ? (MapViewOfFile3Fn)(void*)GetProcAddress(kb, "MapViewOfFile3") : nullptr;
    if (!s_win.va2 || !s_win.mvf3) {
        LOG_WARN("xbox_MemoryLayoutInit: VirtualAlloc2/MapViewOfFile3 not found in kernelbase.dll; "
                 "falling back to an unreserved 4 GB window");
        return probe_free_window();
    }
    uint64_t size = ((uint64_t)(MEMLAYOUT_MIRROR_COUNT + 1) * s_win.ram_size + 0xFFFF) & ~0xFFFFull;
    if (size < WINDOW_SIZE)
        size = WINDOW_SIZE;
    uint8_t* p = (uint8_t*)s_win.va2(GetCurrentProcess(), nullptr, (SIZE_T)size,
                                     MEM_RESERVE | ZEPH_MEM_RESERVE_PLACEHOLDER, PAGE_NOACCESS, nullptr, 0);
    if (!p) {
        LOG_ERROR("xbox_MemoryLayoutInit: VirtualAlloc2 placeholder reservation of %zu MB failed (error %lu); "
                  "falling back",
                  (size_t)(size >> 20), (unsigned long)GetLastError());
        return probe_free_window();
    }
    uint8_t* v = nullptr;
    if (split_placeholder(p, s_win.ram_size))
        v = (uint8_t*)s_win.mvf3(s_win.ram_section, GetCurrentProcess(), p, 0, s_win.ram_size,
                                 ZEPH_MEM_REPLACE_PLACEHOLDER, PAGE_READWRITE, nullptr, 0);
    if (v == p) {
        s_win.held_base = p;
        s_win.held_size = (size_t)size;
        s_win.strategy = "placeholder (VirtualAlloc2 + MapViewOfFile3)";
        return v;
    }
    LOG_ERROR("xbox_MemoryLayoutInit: placeholder reservation at %p could not take the RAM view (error %lu); "
              "falling back",
              (void*)p, (unsigned long)GetLastError());
    if (v)
        UnmapViewOfFile(v);
    VirtualFree(p, 0, MEM_RELEASE);
    if ((uint64_t)s_win.ram_size < size)
        VirtualFree(p + s_win.ram_size, 0, MEM_RELEASE);
    return probe_free_window();
}

static uint8_t* place_fixed_base(void)
{
    static const uintptr_t candidates[] = {0x10000, 0x800000, 0x1000000, 0x2000000, 0x10000000};
    for (uintptr_t c : candidates) {
        if (uint8_t* v = map_base_holding_all((void*)c)) {
            s_win.strategy = "fixed base list (every window held until mapped)";
            return v;
        }
    }
    // Then anywhere the host has 4 GB free.
    for (int attempt = 0; attempt < BASE_PROBES; attempt++)
        if (uint8_t* v = probe_free_window())
            return v;
    // Last, a base where not every window is free: the taken ones stay absent
    // and say so in their WARNING lines.
    uint8_t* v = (uint8_t*)MapViewOfFileEx(s_win.ram_section, FILE_MAP_ALL_ACCESS, 0, 0, s_win.ram_size, nullptr);
    if (v) {
        hold_windows(v, false, nullptr);
        s_win.strategy = "host-chosen base (not every window free)";
    }
    return v;
}

// ---- The windows above RAM -----------------------------------------------------

static void map_contiguous(void)
{
    s_win.contig_section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, MEMLAYOUT_CONTIG_SIZE, nullptr);
    if (s_win.contig_section)
        s_win.contig = place_view(s_win.contig_section, MEMLAYOUT_CONTIG_BASE, MEMLAYOUT_CONTIG_SIZE);
    s_win.contig_is_view = s_win.contig != nullptr;
    if (!s_win.contig)
        s_win.contig = place_commit(MEMLAYOUT_CONTIG_BASE, MEMLAYOUT_CONTIG_SIZE);
    if (s_win.contig) {
        LOG_INFO("  Contiguous window: %u MB at Xbox VA 0x%08X", MEMLAYOUT_CONTIG_SIZE >> 20,
                 (unsigned)MEMLAYOUT_CONTIG_BASE);
        return;
    }
    const DWORD err = GetLastError();
    uint8_t* host = s_win.base + MEMLAYOUT_CONTIG_BASE;
    LOG_WARN("  WARNING: contiguous window at 0x%08X (native %p) failed (error %lu); pinned physical allocations "
             "will fault",
             (unsigned)MEMLAYOUT_CONTIG_BASE, (void*)host, (unsigned long)err);
    MEMORY_BASIC_INFORMATION mbi;
    if (VirtualQuery(host, &mbi, sizeof(mbi)) != 0)
        LOG_INFO("    occupant: base %p alloc-base %p size 0x%zx state 0x%lx type 0x%lx", mbi.BaseAddress,
                 mbi.AllocationBase, (size_t)mbi.RegionSize, (unsigned long)mbi.State, (unsigned long)mbi.Type);
}

static void map_nv2a(void)
{
    s_win.nv2a = place_commit(MEMLAYOUT_NV2A_BASE, MEMLAYOUT_NV2A_SIZE);
    s_win.pb_trace = switch_flag(SW_NV2A_TRACE);
    s_win.pb_exec = s_win.pb_trace || switch_flag(SW_PB_SCAN) || switch_flag(SW_PB_EXEC);
    if (s_win.nv2a)
        LOG_INFO("  NV2A register aperture: %u MB at Xbox VA 0x%08X (zeroed, no register semantics)",
                 MEMLAYOUT_NV2A_SIZE >> 20, (unsigned)MEMLAYOUT_NV2A_BASE);
    else
        LOG_WARN("  WARNING: NV2A aperture at 0x%08X failed (error %lu); D3D register access will fault",
                 (unsigned)MEMLAYOUT_NV2A_BASE, (unsigned long)GetLastError());
}

static void arm_ac97_trap(void)
{
    uint8_t* page = s_win.base + MEMLAYOUT_AC97_PAGE;
    if (!s_win.ac97_handler)
        s_win.ac97_handler = AddVectoredExceptionHandler(1, (PVECTORED_EXCEPTION_HANDLER)memlayout_ac97_write_trap);
    DWORD old = 0;
    if (s_win.ac97_handler && VirtualProtect(page, PAGE, PAGE_READONLY, &old)) {
        s_win.ac97_page = page;
        LOG_INFO("  AC97: bus-master writes trapped at 0x%08X (channel reset completes on write)",
                 (unsigned)MEMLAYOUT_AC97_PAGE);
        return;
    }
    if (s_win.ac97_handler)
        RemoveVectoredExceptionHandler(s_win.ac97_handler);
    s_win.ac97_handler = nullptr;
    s_win.ac97_page = nullptr;
    LOG_ERROR("  AC97: could not arm the bus-master write trap; a channel reset will spin");
}

static void map_mcpx(void)
{
    s_win.mcpx = place_commit(MEMLAYOUT_MCPX_BASE, MEMLAYOUT_MCPX_SIZE);
    if (!s_win.mcpx) {
        LOG_WARN("  WARNING: MCPX aperture at 0x%08X failed (error %lu); USB/audio register access will fault",
                 (unsigned)MEMLAYOUT_MCPX_BASE, (unsigned long)GetLastError());
        return;
    }
    if (switch_flag(SW_AC97_READY)) {
        DWORD old = 0;
        if (VirtualProtect(s_win.mcpx, MEMLAYOUT_APU_TRAP_END - MEMLAYOUT_MCPX_BASE, PAGE_NOACCESS, &old))
            s_win.apu_trapped = 1;
        if (s_win.apu_trapped)
            LOG_INFO("  APU: 0x%08X..0x%08X trapped for MMIO (GP/EP DSP memory left as RAM)",
                     (unsigned)MEMLAYOUT_MCPX_BASE, (unsigned)MEMLAYOUT_APU_TRAP_END);
        guest_st32(MEMLAYOUT_AC97_CODEC_STATUS, guest_ld32(MEMLAYOUT_AC97_CODEC_STATUS) | 0x100u);
        arm_ac97_trap();
        LOG_INFO("  AC97: codec reported ready at 0x%08X (DirectSound will initialise)",
                 (unsigned)MEMLAYOUT_AC97_CODEC_STATUS);
    }
    LOG_INFO("  MCPX device aperture: %u MB at Xbox VA 0x%08X (APU/AC97/USB/NIC, zeroed)", MEMLAYOUT_MCPX_SIZE >> 20,
             (unsigned)MEMLAYOUT_MCPX_BASE);
}

static void map_flash(void)
{
    s_win.flash = place_commit(MEMLAYOUT_FLASH_BASE, MEMLAYOUT_FLASH_SIZE);
    if (s_win.flash)
        LOG_INFO("  Flash ROM aperture: %u MB at Xbox VA 0x%08X (zeroed, not a real BIOS image)",
                 MEMLAYOUT_FLASH_SIZE >> 20, (unsigned)MEMLAYOUT_FLASH_BASE);
    else
        LOG_WARN("  WARNING: flash aperture at 0x%08X failed (error %lu); a title reading flash will fault",
                 (unsigned)MEMLAYOUT_FLASH_BASE, (unsigned long)GetLastError());
}

// The title's kernel-version probe reads the PE header offset at +0x3C.
static void place_kernel_header(void)
{
    uint8_t* host = nullptr;
    if (s_win.contig)
        host = s_win.base + MEMLAYOUT_KERNEL_HEADER;
    else
        host = s_win.kernel_header_own = place_commit(MEMLAYOUT_KERNEL_HEADER, KERNEL_HEADER_OWN_SIZE);
    if (!host) {
        LOG_WARN("  WARNING: could not map Xbox kernel VA 0x%08X", (unsigned)MEMLAYOUT_KERNEL_HEADER);
        return;
    }
    guest_fill(MEMLAYOUT_KERNEL_HEADER, 0, PAGE);
    guest_st32(MEMLAYOUT_KERNEL_HEADER + 0x3C, 0x80);
    LOG_INFO("  Kernel: fake PE header at Xbox VA 0x%08X (native %p)", (unsigned)MEMLAYOUT_KERNEL_HEADER, (void*)host);
}

static void map_mirrors(void)
{
    for (int n = 1; n <= (int)MEMLAYOUT_MIRROR_COUNT; n++) {
        const guest_addr ga = (guest_addr)(n * s_win.ram_size);
        uint8_t* v = place_view(s_win.ram_section, ga, s_win.ram_size);
        if (!v) {
            LOG_ERROR("  Mirror %d: FAILED at %p (error %lu)", n, (void*)(s_win.base + ga),
                      (unsigned long)GetLastError());
            continue;
        }
        s_win.mirrors[n - 1] = v;
        s_win.mirrors_mapped++;
    }
    LOG_INFO("  RAM mirror: %d/%d views mapped (covers %d MB)", s_win.mirrors_mapped, (int)MEMLAYOUT_MIRROR_COUNT,
             (s_win.mirrors_mapped + 1) * 64);
}

// Frees the range above the mirrors for the extended virtual-memory tracker.
static void release_ext_vma_range(void)
{
    const uint64_t lo = (uint64_t)(MEMLAYOUT_MIRROR_COUNT + 1) * s_win.ram_size;
    const uint64_t hi = 0x7FFE0000ull;
    if (hi <= lo)
        return;
    // A held placeholder is given back first; otherwise the gap reservation
    // already left the range free. The tracker takes only what it finds free.
    if (s_win.held_base && in_held(s_win.base + lo, (size_t)(hi - lo)) &&
        split_placeholder(s_win.base + lo, (size_t)(hi - lo)))
        VirtualFree(s_win.base + lo, 0, MEM_RELEASE);
    memlayout_hook_ext_vma_start();
}

static void map_tiled(void)
{
    if (s_win.contig_section)
        s_win.tiled = place_view(s_win.contig_section, MEMLAYOUT_TILED_BASE, MEMLAYOUT_CONTIG_SIZE);
    if (!s_win.tiled) {
        LOG_WARN("  WARNING: tiled aperture at 0x%08X failed (error %lu); rendering writes will fault",
                 (unsigned)MEMLAYOUT_TILED_BASE, (unsigned long)GetLastError());
        return;
    }
    if (s_win.contig_is_view) {
        // Volatile: the compiler cannot know that the two addresses alias.
        const guest_addr c = MEMLAYOUT_CONTIG_BASE + PAGE, t = MEMLAYOUT_TILED_BASE + PAGE;
        volatile uint32_t* contig_word = (volatile uint32_t*)guest_ptr(c);
        volatile uint32_t* tiled_word = (volatile uint32_t*)guest_ptr(t);
        const uint32_t saved = *contig_word;
        *tiled_word = 0xA5C30F17u;
        const uint32_t seen = *contig_word;
        if (seen == 0xA5C30F17u)
            LOG_INFO("  Tiled aperture alias verified (tiled 0x%08X == contiguous 0x%08X)", (unsigned)t, (unsigned)c);
        else
            LOG_WARN("  WARNING: tiled aperture does NOT alias the contiguous window (wrote A5C30F17, read %08X) "
                     "-- the GPU will sample empty textures",
                     (unsigned)seen);
        *contig_word = saved;
    } else {
        LOG_WARN("  WARNING: tiled aperture alias not checked: contiguous window is not mapped");
    }
    LOG_INFO("  Tiled aperture: %u MB at Xbox VA 0x%08X (aliases the contiguous window)", MEMLAYOUT_CONTIG_SIZE >> 20,
             (unsigned)MEMLAYOUT_TILED_BASE);
}

// Reserves [lo, hi) without access, from its first 64 KB boundary (nothing
// smaller can be reserved); 0 when it could not be.
static int reserve_gap(uint8_t* lo, uint8_t* hi)
{
    lo = (uint8_t*)(((uintptr_t)lo + 0xFFFF) & ~(uintptr_t)0xFFFF);
    if (hi <= lo)
        return 1;
    if (s_gaps.count >= GAP_MAX)
        return 0;
    uint8_t* r = (uint8_t*)VirtualAlloc(lo, (SIZE_T)(hi - lo), MEM_RESERVE, PAGE_NOACCESS);
    if (r == lo) {
        s_gaps.p[s_gaps.count++] = r;
        return 1;
    }
    if (r)
        VirtualFree(r, 0, MEM_RELEASE);
    return 0;
}

// Reserves the free ranges of [base, base + 4 GB + guard), leaving the range
// of the extended tracker free when it runs.
static void reserve_gaps(void)
{
    uint8_t* skip_lo = nullptr;
    uint8_t* skip_hi = nullptr;
    if (switch_flag(SW_EXT_VMA)) {
        skip_lo = s_win.base + (uint64_t)(MEMLAYOUT_MIRROR_COUNT + 1) * s_win.ram_size;
        skip_hi = s_win.base + 0x7FFE0000ull;
    }
    uint8_t* p = s_win.base;
    uint8_t* const end = s_win.base + WINDOW_SIZE + WINDOW_GUARD;
    int missed = 0;
    while (p < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (VirtualQuery(p, &mbi, sizeof(mbi)) == 0 || mbi.RegionSize == 0)
            break;
        uint8_t* next = std::min((uint8_t*)mbi.BaseAddress + mbi.RegionSize, end);
        if (mbi.State == MEM_FREE) {
            if (skip_hi > skip_lo && p < skip_hi && skip_lo < next) {
                missed += !reserve_gap(p, std::min(next, skip_lo));
                missed += !reserve_gap(std::max(p, skip_hi), next);
            } else {
                missed += !reserve_gap(p, next);
            }
        }
        p = next;
    }
    LOG_INFO("  Window gaps: %d free ranges reserved without access, %d left free", s_gaps.count, missed);
}

static void release_gaps(void)
{
    for (int i = 0; i < s_gaps.count; i++)
        VirtualFree(s_gaps.p[i], 0, MEM_RELEASE);
    s_gaps = WindowGaps{};
}

// ---- Build --------------------------------------------------------------------

int xbox_MemoryLayoutInit(const uint8_t* image, size_t image_size)
{
    if (s_win.ram_view) {
        LOG_INFO("xbox_MemoryLayoutInit: already initialized");
        return 0;
    }
    s_win.ram_size = MEMLAYOUT_RAM_SIZE;
    s_win.ram_section =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, (DWORD)s_win.ram_size, nullptr);
    if (!s_win.ram_section) {
        LOG_ERROR("xbox_MemoryLayoutInit: CreateFileMapping failed (error %lu)", (unsigned long)GetLastError());
        s_win.ram_size = 0;
        return 0;
    }

    uint8_t* view = nullptr;
    if (switch_flag(SW_WIN_PLACEHOLDER))
        view = place_with_placeholder();
    if (!view)
        view = place_fixed_base();
    if (!view) {
        LOG_ERROR("xbox_MemoryLayoutInit: failed to map base view (%zu KB)", s_win.ram_size / 1024);
        CloseHandle(s_win.ram_section);
        s_win.ram_section = nullptr;
        s_win.ram_size = 0;
        return 0;
    }
    s_win.ram_view = view;
    s_win.base = view;
    if (s_win.held_base)
        LOG_INFO("xbox_MemoryLayoutInit: guest window reservation: %s, base %p, %zu MB held", s_win.strategy,
                 (void*)view, s_win.held_size >> 20);
    else
        LOG_INFO("xbox_MemoryLayoutInit: guest window reservation: %s, base %p", s_win.strategy, (void*)view);

    if (switch_flag(SW_TRAP_NULL)) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        DWORD old = 0;
        if (si.dwPageSize > 0x4000)
            LOG_INFO("  RECOMP_TRAP_NULL: not available -- the host page is %ld bytes, so trapping guest page zero "
                     "would also trap the TIB at 0x%08X",
                     (long)si.dwPageSize, (unsigned)XBE_MAIN_TIB);
        else if (VirtualProtect(view, PAGE, PAGE_NOACCESS, &old))
            LOG_INFO("  guest page 0 is PAGE_NOACCESS (null dereferences fault)");
    }
    LOG_INFO("xbox_MemoryLayoutInit: mapped %zu KB at 0x%p (offset %+td from Xbox base)", s_win.ram_size / 1024,
             (void*)view, (ptrdiff_t)(view - s_win.base));

    // The image placement writes through the guest base: publish it now.
    guest_base = s_win.base;
    if (xbe_image_place(image, image_size, s_win.ram_size) != XBE_OK) {
        release_hold(nullptr, 0);
        return 0;
    }

    map_contiguous();
    map_nv2a();
    map_mcpx();
    map_flash();
    place_kernel_header();
    const XbeLayout* lay = xbe_layout();
    LOG_INFO("  Heap: %u MB at Xbox VA 0x%08X-0x%08X", (unsigned)((s_win.ram_size - lay->heap_start) >> 20),
             (unsigned)lay->heap_start, (unsigned)s_win.ram_size);
    map_mirrors();
    if (switch_flag(SW_EXT_VMA))
        release_ext_vma_range();
    map_tiled();
    if (s_win.held_base)
        walk_held([](uint8_t* p, size_t size) {
            s_win.va2(GetCurrentProcess(), p, size, MEM_RESERVE | ZEPH_MEM_REPLACE_PLACEHOLDER, PAGE_NOACCESS, nullptr,
                      0);
        });
    release_hold(nullptr, 0); // every window has its memory by now, or stays absent
    if (!s_win.held_base)
        reserve_gaps();
    // The push-buffer thread is the first thread the window starts: only
    // once every window is in place, so that neither its stack nor anything
    // it allocates can land where a window belongs.
    if (s_win.nv2a)
        memlayout_hook_pfifo_start();
    char watch[MEMORY_WATCH_TEXT_MAX];
    if (switch_text(SW_WATCH, watch, sizeof watch) && watch[0] != '\0')
        memlayout_hook_watch_arm(watch);
    LOG_INFO("xbox_MemoryLayoutInit: complete");
    return 1;
}

// ---- Release --------------------------------------------------------------------

static void release(uint8_t*& p)
{
    if (p)
        VirtualFree(p, 0, MEM_RELEASE);
    p = nullptr;
}

static void unmap(uint8_t*& p)
{
    if (p)
        UnmapViewOfFile(p);
    p = nullptr;
}

static void close_handle(HANDLE& h)
{
    if (h)
        CloseHandle(h);
    h = nullptr;
}

void xbox_MemoryLayoutShutdown(void)
{
    // The push-buffer thread reads the windows: it stops before any goes.
    memlayout_hook_pfifo_stop(1000);
    release_hold(nullptr, 0);
    release_gaps();
    release(s_win.kernel_header_own);
    release(s_win.nv2a);
    for (uint8_t*& m : s_win.mirrors)
        unmap(m);
    s_win.mirrors_mapped = 0;
    unmap(s_win.ram_view);
    s_win.ram_size = 0;
    unmap(s_win.tiled);
    if (s_win.contig_is_view)
        unmap(s_win.contig);
    else
        release(s_win.contig);
    s_win.contig_is_view = 0;
    close_handle(s_win.contig_section);
    // The AC97 handler stays installed; without its page it passes every
    // event on.
    s_win.ac97_page = nullptr;
    s_win.apu_trapped = 0;
    release(s_win.mcpx);
    release(s_win.flash);
    close_handle(s_win.ram_section);
    memlayout_hook_ext_vma_stop();
    if (s_win.held_base)
        walk_held([](uint8_t* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); });
    s_win.held_base = nullptr;
    s_win.held_size = 0;
    LOG_INFO("xbox_MemoryLayoutShutdown: released");
}

// ---- Trapped device pages ----------------------------------------------------------

int memlayout_mmio_trap_route(struct _EXCEPTION_POINTERS* ep)
{
    if (!ep || !ep->ExceptionRecord || !ep->ContextRecord)
        return 0;
    const EXCEPTION_RECORD* er = ep->ExceptionRecord;
    if (er->ExceptionCode != EXCEPTION_ACCESS_VIOLATION || er->NumberParameters < 2 || !s_win.base)
        return 0;
    const uintptr_t addr = (uintptr_t)er->ExceptionInformation[1];
    const uintptr_t base = (uintptr_t)s_win.base;
    if (addr < base || addr - base >= WINDOW_SIZE)
        return 0;
    const uint32_t off = (uint32_t)(addr - base);
    const int is_write = er->ExceptionInformation[0] == 1;

    memlayout_hook_busy_enter();
    int ok = 0;
    if (off >= MEMLAYOUT_MCPX_BASE && off < MEMLAYOUT_APU_END)
        ok = memlayout_hook_apu_access(ep->ContextRecord, (void*)addr, off, is_write) != 0;
    else if (memlayout_hook_ohci_page_trapped(off))
        ok = memlayout_hook_ohci_access(ep->ContextRecord, off) != 0;
    memlayout_hook_busy_leave();
    return ok;
}

// Two steps: the faulting write opens the page and single-steps; after it,
// the channels' reset bits are cleared (the hardware's reset completes at
// once) and the page is closed again.
long memlayout_ac97_write_trap(struct _EXCEPTION_POINTERS* ep)
{
    uint8_t* const page = s_win.ac97_page;
    if (!page || !ep || !ep->ExceptionRecord || !ep->ContextRecord)
        return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD* er = ep->ExceptionRecord;
    GuestCpuState* cpu = guest_cpu();
    DWORD old = 0;
    if (er->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && er->NumberParameters >= 2 &&
        er->ExceptionInformation[0] == 1) {
        const uint8_t* addr = (const uint8_t*)er->ExceptionInformation[1];
        if (addr < page || addr >= page + PAGE)
            return EXCEPTION_CONTINUE_SEARCH;
        if (!VirtualProtect(page, PAGE, PAGE_READWRITE, &old))
            return EXCEPTION_CONTINUE_SEARCH;
        cpu->single_step = 1;
        ep->ContextRecord->EFlags |= TRAP_FLAG;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    if (er->ExceptionCode == EXCEPTION_SINGLE_STEP && cpu->single_step) {
        cpu->single_step = 0;
        for (uint32_t ch = 0; ch < AC97_CHANNELS; ch++)
            page[AC97_CHANNEL_CONTROL + 16 * ch] &= (uint8_t)~AC97_RESET_BIT;
        VirtualProtect(page, PAGE, PAGE_READONLY, &old);
        ep->ContextRecord->EFlags &= ~TRAP_FLAG;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}
