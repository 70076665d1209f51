// The import-table rewrite, the kernel data block and the section exports.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/guest_range.h"
#include "tests/kit/test_guest.h"

enum : guest_addr {
    K = 0x740000, // kernel data block of an image below 0x700000
    TABLE = 0x36B7C0,
    RET = 0x00123456,
};

static TestGuest* g_guest;

class KernelData : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_CMDLINE", nullptr);
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        kernel_thunk_reset_for_test();
        kernel_data_reset_for_test();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
        // The copy exports check their ranges against the test guest's windows.
        static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
        guest_range_use_layout(&layout);
        // The words in front of a table may be imports too; keep them clear.
        guest_fill(TABLE - 64, 0, 64);
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        kernel_data_reset_for_test();
        g_guest = nullptr;
        guest_range_use_layout(nullptr);
        guest_range_reports_reset();
    }

    void put_table(std::initializer_list<uint32_t> words, guest_addr at = TABLE)
    {
        g.write_table32(at, words);
        kernel_thunk_table_set(at, (uint32_t)words.size());
    }

    TestGuest g;
};

TEST_F(KernelData, table_location)
{
    guest_addr a = 0;
    uint32_t n = 0;
    kernel_thunk_table_get(&a, &n);
    EXPECT_EQ(a, 0x36B7C0u);
    EXPECT_EQ(n, 378u);

    kernel_thunk_table_set(0, 5); // ignored
    kernel_thunk_table_get(&a, &n);
    EXPECT_EQ(a, 0x36B7C0u);
    EXPECT_EQ(n, 378u);

    kernel_thunk_table_set(0x20000, 0); // count kept
    kernel_thunk_table_get(&a, nullptr);
    kernel_thunk_table_get(nullptr, &n);
    EXPECT_EQ(a, 0x20000u);
    EXPECT_EQ(n, 378u);

    kernel_thunk_table_set(0x20000, 12);
    kernel_thunk_table_get(nullptr, &n);
    EXPECT_EQ(n, 12u);

    StderrCapture err;
    kernel_thunk_table_set(0x30000, 500);
    kernel_thunk_table_get(&a, &n);
    EXPECT_EQ(a, 0x30000u);
    EXPECT_EQ(n, 378u);
    EXPECT_EQ(err.take(), "  Kernel thunk bridge: XBE declares 500 thunk slots, clamping to 378\n");
}

TEST_F(KernelData, imports_become_data_addresses_and_thunk_addresses)
{
    put_table({0x8000009C, 0x80000076, 0x80000170, 0x80000165, 0x12345678});
    guest_st32(TABLE + 20, 0);
    StderrCapture err;
    kernel_thunk_table_resolve();
    const std::string out = err.take();

    EXPECT_EQ(guest_ld32(TABLE + 0), K + 0x20) << "ordinal 156, the tick count";
    EXPECT_EQ(guest_ld32(TABLE + 4), 0xFE000004u) << "ordinal 118";
    EXPECT_EQ(guest_ld32(TABLE + 8), 0xFE000008u) << "ordinal 368";
    EXPECT_EQ(guest_ld32(TABLE + 12), K + 0x500) << "ordinal 357, a variable";
    EXPECT_EQ(guest_ld32(TABLE + 16), 0x12345678u) << "a word without the top bit stays";

    const KernelThunkSlot* s1 = kernel_thunk_slot(1);
    EXPECT_EQ(s1->ordinal, 118u);
    EXPECT_EQ(s1->bridge, kernel_bridge_for_ordinal(118));
    EXPECT_EQ(s1->arg_bytes, 16u);
    const KernelThunkSlot* s2 = kernel_thunk_slot(2);
    EXPECT_EQ(s2->ordinal, 368u);
    EXPECT_EQ(s2->bridge, nullptr);
    EXPECT_EQ(s2->arg_bytes, 0u);
    EXPECT_EQ(s2->no_table_entry, 1);
    EXPECT_EQ(kernel_thunk_slot(0)->ordinal, 156u);
    EXPECT_EQ(kernel_thunk_slot(0)->bridge, nullptr);
    EXPECT_EQ(kernel_thunk_slot(4)->ordinal, 0u) << "not an import: the slot stays empty";

    EXPECT_NE(out.find("  Kernel thunk bridge: resolving 5 entries at 0x0036B7C0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  [KERNEL] unbridged function thunk: ordinal 368 (slot 2, VA 0xFE000008)\n"),
              std::string::npos);
    EXPECT_NE(out.find("  Kernel thunk bridge: 4/5 resolved (3 bridged, 1 stub)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Synthetic VA range: 0xFE000000-0xFE00000C\n"), std::string::npos) << out;
}

TEST_F(KernelData, two_entry_table)
{
    put_table({0x8000009C, 0x80000076, 0});
    kernel_thunk_table_set(TABLE, 2);
    StderrCapture err;
    kernel_thunk_table_resolve();
    const std::string out = err.take();
    EXPECT_EQ(guest_ld32(TABLE), K + 0x20);
    EXPECT_EQ(guest_ld32(TABLE + 4), 0xFE000004u);
    EXPECT_EQ(guest_ld32(TABLE + 8), 0u);
    EXPECT_NE(out.find("  Kernel thunk bridge: 2/2 resolved (2 bridged, 0 stub)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Synthetic VA range: 0xFE000000-0xFE000004\n"), std::string::npos) << out;
}

TEST_F(KernelData, imports_in_front_of_the_table_take_the_slots_after_it)
{
    put_table({0x80000001, 0x80000002, 0x80000003, 0x80000004, 0x80000005});
    g.write32(TABLE - 8, 0x80000076);  // slot 5 + 2
    g.write32(TABLE - 4, 0x00000076);  // no top bit: skipped
    g.write32(TABLE - 64, 0x8000014B); // slot 5 + 16
    StderrCapture err;
    kernel_thunk_table_resolve();
    const std::string out = err.take();
    EXPECT_EQ(guest_ld32(TABLE - 8), 0xFE00001Cu);
    EXPECT_EQ(guest_ld32(TABLE - 4), 0x76u);
    EXPECT_EQ(guest_ld32(TABLE - 64), 0xFE000054u);
    EXPECT_EQ(kernel_thunk_slot(7)->ordinal, 118u);
    EXPECT_EQ(kernel_thunk_slot(21)->ordinal, 331u);
    EXPECT_EQ(kernel_thunk_slot(5)->ordinal, 0u) << "the slot numbered by the count stays unused";
    EXPECT_EQ(kernel_thunk_slot(6)->ordinal, 0u);
    char want[96];
    snprintf(want, sizeof want, "  [KERNEL] extra thunk at 0x%08X: ordinal 118 (slot 7)\n", TABLE - 8);
    EXPECT_NE(out.find(want), std::string::npos) << out;

    // A table of 370 leaves room for extra slots 371-377 only.
    kernel_thunk_reset_for_test();
    guest_fill(TABLE - 64, 0, 64);
    for (uint32_t j = 1; j <= 16; j++)
        g.write32(TABLE - 4 * j, 0x80000076);
    std::vector<uint32_t> words(370, 0x80000001);
    for (uint32_t i = 0; i < 370; i++)
        g.write32(TABLE + 4 * i, words[i]);
    kernel_thunk_table_set(TABLE, 370);
    kernel_thunk_table_resolve();
    EXPECT_EQ(guest_ld32(TABLE - 28), kernel_thunk_address(377));
    EXPECT_EQ(guest_ld32(TABLE - 32), 0x80000076u) << "slot 378 does not exist";
    EXPECT_NE(err.take().find("  Kernel thunk bridge: 377/370 resolved"), std::string::npos);
}

// The table's location and count come from the image: whatever they say,
// only words of the image's part of RAM are read or rewritten, and only up
// to the table's zero word. The window past RAM is reserved no-access here,
// so a word written there ends the test.
TEST_F(KernelData, tables_reaching_past_ram_are_cut_at_its_end)
{
    static const struct {
        const char* what;
        guest_addr table;
        uint32_t count;
        std::vector<uint32_t> words;                 // at the table, all inside RAM
        std::vector<std::pair<guest_addr, uint32_t>> // after the rewrite
            expect;
        const char* says;
    } cases[] = {
        {"two words before the end of RAM",
         0x03FFFFF8,
         378,
         {0x80000002, 0x80000076},
         {{0x03FFFFF8, 0xFE000000}, {0x03FFFFFC, 0xFE000004}},
         "  WARNING: kernel import table at 0x03FFFFF8: 378 entries would run past the end of RAM (0x04000000); "
         "only 2 are read\n  Kernel thunk bridge: resolving 2 entries at 0x03FFFFF8\n"},
        {"the last word of RAM, a variable",
         0x03FFFFFC,
         378,
         {0x8000009C},
         {{0x03FFFFFC, K + 0x20}},
         "only 1 are read"},
        {"at the end of RAM, imports in front stay",
         0x04000000,
         5,
         {},
         {{0x03FFFFFC, 0x80000002}},
         "  WARNING: kernel import table at 0x04000000: 5 entries would run past the end of RAM (0x04000000); only "
         "0 are read\n"},
        {"at the top of the address space", 0xFFFFFFF0, 378, {}, {}, "only 0 are read"},
        {"below the image", 0x00000010, 2, {}, {{0x00000010, 0x80000002}}, "only 0 are read"},
        {"imports in front only from the image's start",
         0x00010008,
         2,
         {0x80000002, 0x80000076},
         {{0x00010008, 0xFE000000}, {0x00010004, 0xFE00000C}, {0x00010000, 0xFE000010}, {0x0000FFFC, 0x80000002}},
         "  [KERNEL] extra thunk at 0x00010000: ordinal 2 (slot 4)\n"},
        {"a zero word ends the table",
         0x00020000,
         378,
         {0x80000002, 0, 0x80000076},
         {{0x00020000, 0xFE000000}, {0x00020008, 0x80000076}},
         "  Kernel thunk bridge: resolving 1 entries at 0x00020000\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kernel_thunk_reset_for_test();
        // Words around the table that look like imports, so that any word
        // the rewrite should not touch shows it.
        guest_fill(0, 0, 0x20);
        guest_fill(0xFF00, 0, 0x200);
        guest_fill(0x20000, 0, 0x10);
        guest_fill(0x03FFFF00, 0, 0x100);
        for (guest_addr a : {0x00000010u, 0x0000FFFCu, 0x00010000u, 0x00010004u, 0x03FFFFF0u, 0x03FFFFF4u, 0x03FFFFFCu})
            guest_st32(a, 0x80000002);
        for (size_t i = 0; i < c.words.size(); i++)
            guest_st32(c.table + 4 * (uint32_t)i, c.words[i]);
        kernel_thunk_table_set(c.table, c.count);
        StderrCapture err;
        kernel_thunk_table_resolve();
        const std::string out = err.take();
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        for (const auto& e : c.expect)
            EXPECT_EQ(guest_ld32(e.first), e.second) << std::hex << e.first;
        EXPECT_EQ(guest_ld32(K + 0x40), K + 0x40) << "the data block is still filled";
    }
}

TEST_F(KernelData, call_through_a_rewritten_import_reaches_its_bridge)
{
    put_table({0x80000149, 0x8000014B}); // 329 copy bytes, 331 copy dwords
    kernel_thunk_table_resolve();
    const guest_addr src = g.alloc(32), dst = g.alloc(32);
    g.write_table32(src, {1, 2, 3, 4});

    GuestCpuState* c = guest_cpu();
    const uint32_t esp0 = c->esp;
    guest_push32(2);   // count
    guest_push32(dst); // destination
    guest_push32(src); // source
    c->eax = 0xFFFFFFFF;
    EXPECT_TRUE(guest_icall(guest_ld32(TABLE + 4), RET));
    EXPECT_EQ(c->esp, esp0) << "as after the console's ret 12";
    EXPECT_EQ(c->eax, 0u);
    EXPECT_EQ(guest_ld32(dst), 1u);
    EXPECT_EQ(guest_ld32(dst + 4), 2u);
    EXPECT_EQ(guest_ld32(dst + 8), 0u);
    EXPECT_EQ(kernel_thunk_saved_return(), RET);
}

TEST_F(KernelData, data_block_golden_bytes)
{
    // Bytes the block does not define keep what was there before.
    guest_fill(K, 0xEE, 0x700);
    const uint32_t before = GetTickCount();
    StderrCapture err;
    kernel_data_exports_init();
    const uint32_t after = GetTickCount();
    EXPECT_EQ(err.take(), "  Kernel data exports: initialized at Xbox VA 0x00740000\n");

    std::vector<uint8_t> want(0x700, 0xEE);
    const auto put = [&](uint32_t off, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes)
            want[off++] = b;
    };
    const auto put32 = [&](uint32_t off, uint32_t v) {
        put(off, {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)});
    };
    const auto zero = [&](uint32_t off, uint32_t n) {
        for (uint32_t i = 0; i < n; i++)
            want[off + i] = 0;
    };
    put(0x000, {0, 0, 0, 0, 0xA1, 0xB1});       // hardware record, +6 and +7 untouched
    put(0x010, {1, 0, 0, 0, 0xD9, 0x16, 0, 0}); // 1.0.5849.0
    put32(0x030, 0);                            // no launch data
    put32(0x040, 0x740040);
    put32(0x050, 0x740050);
    put(0x060, {26, 0, 27, 0, 0xB0, 0x04, 0x74, 0x00}); // image name
    put32(0x070, 0);
    put32(0x080, 0);
    put32(0x090, 0x740090);
    put32(0x0A0, 0x7400A0);
    put32(0x0B0, 0x7400B0);
    put32(0x0C0, 0x7400C0);
    put32(0x0D0, 10000);
    put32(0x0E0, 0);
    zero(0x100, 16);
    zero(0x110, 16);
    zero(0x120, 16);
    zero(0x130, 256);
    zero(0x300, 284);
    put(0x420, {22, 0, 23, 0, 0x30, 0x04, 0x74, 0x00});
    const char model[] = "VURAVOVARA VIRTUAL HDD";
    for (uint32_t i = 0; i < sizeof model; i++)
        want[0x430 + i] = (uint8_t)model[i];
    put(0x460, {12, 0, 13, 0, 0x70, 0x04, 0x74, 0x00});
    const char serial[] = "XR0000000000";
    for (uint32_t i = 0; i < sizeof serial; i++)
        want[0x470 + i] = (uint8_t)serial[i];
    put32(0x4A0, 3);
    const char name[] = "\\Device\\CdRom0\\default.xbe";
    for (uint32_t i = 0; i < sizeof name; i++)
        want[0x4B0 + i] = (uint8_t)name[i];
    zero(0x500, 512);
    put32(0x528, 0x740528);
    put32(0x52C, 0x740528);

    const uint32_t tick = guest_ld32(K + 0x20);
    EXPECT_GE(tick, before);
    EXPECT_LE(tick, after);
    put32(0x020, tick);
    want[0x024] = want[0x025] = want[0x026] = want[0x027] = 0xEE;

    std::vector<uint8_t> got(0x700);
    guest_read(got.data(), K, got.size());
    for (size_t i = 0; i < got.size(); i++)
        EXPECT_EQ(got[i], want[i]) << "byte at K + 0x" << std::hex << i;
}

static guest_addr fake_alloc(uint32_t size, uint32_t align)
{
    guest_addr a = g_guest->alloc(size, align);
    guest_fill(a, 0x5A, size); // the bridge must clear it
    return a;
}

TEST_F(KernelData, launch_data_page_from_the_command_line)
{
    KernelSeams s = {};
    s.guest_alloc = fake_alloc;
    kernel_seams_install(&s);

    // Unset: no page.
    kernel_data_exports_init();
    EXPECT_EQ(guest_ld32(K + 0x30), 0u);

    std::string line(4000, 'x');
    for (size_t i = 0; i < line.size(); i++)
        line[i] = (char)('a' + i % 26);
    SetEnvironmentVariableA("RECOMP_CMDLINE", line.c_str());
    StderrCapture err;
    kernel_data_exports_init();
    const guest_addr page = guest_ld32(K + 0x30);
    ASSERT_NE(page, 0u);
    EXPECT_EQ(page % 4096, 0u);
    EXPECT_EQ(guest_ld32(page), 3u);
    EXPECT_EQ(guest_ld32(page + 4), 0x45410091u);
    EXPECT_EQ(guest_ld8(page + 8), 0) << "zero-filled";
    std::string got((const char*)guest_ptr(page + 0x400));
    EXPECT_EQ(got, line.substr(0, 3071));
    char want[64];
    snprintf(want, sizeof want, "  Launch data: type 3 at 0x%08X, command line abc", page);
    EXPECT_NE(err.take().find(want), std::string::npos);

    // Without an allocator there is no page either.
    kernel_seams_install(nullptr);
    kernel_data_exports_init();
    EXPECT_EQ(guest_ld32(K + 0x30), 0u);
}

TEST_F(KernelData, section_reference_counts)
{
    const guest_addr header = g.alloc(56);
    put_table({0x80000147, 0x80000148}); // 327, 328
    kernel_thunk_table_resolve();
    const guest_addr load = guest_ld32(TABLE), unload = guest_ld32(TABLE + 4);

    static const struct {
        bool load;
        uint32_t count_before, count_after;
    } cases[] = {{true, 0, 1}, {true, 1, 2}, {false, 2, 1}, {false, 1, 0}, {false, 0, 0}};
    for (const auto& c : cases) {
        guest_st32(header + 24, c.count_before);
        StderrCapture err;
        EXPECT_EQ(guest_call_indirect(c.load ? load : unload, GUEST_CONV_STDCALL, {header}), 0u);
        EXPECT_EQ(guest_ld32(header + 24), c.count_after);
        char want[80];
        snprintf(want, sizeof want, "  [XBE] Xe%sSection(0x%08X) refcount=%u\n", c.load ? "Load" : "Unload", header,
                 c.count_after);
        EXPECT_NE(err.take().find(want), std::string::npos);
    }
    EXPECT_EQ(guest_call_indirect(load, GUEST_CONV_STDCALL, {0}), 0xC000000Du);
    EXPECT_EQ(guest_call_indirect(unload, GUEST_CONV_STDCALL, {0}), 0xC000000Du);
}
