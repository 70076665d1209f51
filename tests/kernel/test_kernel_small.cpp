// Small exports and the helpers that all bridges share.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "tests/kit/test_guest.h"
#include "tests/kernel/kernel_test_util.h"

static TestGuest* g_guest;

class KernelSmall : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        // The test guest has RAM and the contiguous window only.
        static const GuestRangeLayout layout = {GUEST_WIN_MEMORY, TEST_GUEST_RAM_SIZE};
        guest_range_use_layout(&layout);
        guest_range_reports_reset();
        kernel_seams_install(nullptr);
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        guest_range_use_layout(nullptr);
        guest_range_reports_reset();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }

    // Calls an export by ordinal through a thunk address, stdcall.
    static uint32_t call_ordinal(uint32_t ordinal, const std::vector<uint32_t>& args)
    {
        return kernel_test_call_ordinal(ordinal, args);
    }

    TestGuest g;
};

TEST_F(KernelSmall, fills_of_guest_objects)
{
    const guest_addr obj = g.alloc(64);
    guest_fill(obj, 0x77, 64);
    EXPECT_EQ(call_ordinal(105, {obj, 1, 2, 3, 4, 5}), 0u);
    EXPECT_EQ(guest_ld32(obj + 20), 0u);
    EXPECT_EQ(guest_ld8(obj + 24), 0x77) << "24 bytes only";

    guest_fill(obj, 0x77, 64);
    EXPECT_EQ(call_ordinal(106, {obj}), 0u);
    EXPECT_EQ(guest_ld32(obj + 12), 0u);
    EXPECT_EQ(guest_ld8(obj + 16), 0x77) << "16 bytes only";

    guest_fill(obj, 0x77, 64);
    EXPECT_EQ(call_ordinal(111, {obj, 0xABCD1234}), obj);
    EXPECT_EQ(guest_ld32(obj + 0), 0x01000000u) << "bytes 0-2 zero, byte 3 one";
    EXPECT_EQ(guest_ld32(obj + 4), 0u);
    EXPECT_EQ(guest_ld32(obj + 8), 0u);
    EXPECT_EQ(guest_ld32(obj + 12), 0xABCD1234u);
    for (uint32_t off = 16; off < 32; off += 4)
        EXPECT_EQ(guest_ld32(obj + off), 0u) << off;
    EXPECT_EQ(guest_ld8(obj + 32), 0x77);

    // Object 0: nothing written, 0 returned.
    guest_cpu()->eax = 9;
    EXPECT_EQ(call_ordinal(111, {0, 5}), 0u);
    EXPECT_EQ(call_ordinal(105, {0, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(call_ordinal(106, {0}), 0u);
}

TEST_F(KernelSmall, fixed_answers)
{
    static const struct {
        uint32_t ordinal;
        int nargs;
        uint32_t eax;
    } cases[] = {{118, 4, 1}, {139, 1, 0}, {142, 1, 0}, {343, 1, 0}, {12, 1, 0},  {10, 2, 0},
                 {7, 3, 0},   {333, 3, 0}, {347, 3, 0}, {348, 5, 0}, {349, 7, 0}, {350, 2, 0}};
    for (const auto& c : cases) {
        std::vector<uint32_t> args(c.nargs, 0x1000);
        guest_cpu()->eax = 0x5555;
        kernel_thunk_slot_fill(c.ordinal - 1, c.ordinal);
        const uint32_t esp0 = guest_cpu()->esp;
        for (int i = c.nargs - 1; i >= 0; i--)
            guest_push32(args[i]);
        ASSERT_TRUE(guest_icall(kernel_thunk_address(c.ordinal - 1), 0x1234));
        EXPECT_EQ(guest_cpu()->esp, esp0) << "ordinal " << c.ordinal << " removes its arguments";
        EXPECT_EQ(guest_cpu()->eax, c.eax) << "ordinal " << c.ordinal;
    }
}

TEST_F(KernelSmall, guest_copies)
{
    static const struct {
        uint32_t ordinal;
        uint32_t count;
        uint32_t bytes;
    } cases[] = {{329, 5, 5}, {330, 3, 6}, {331, 3, 12}, {331, 0, 0}};
    const guest_addr src = g.alloc(64), dst = g.alloc(64);
    for (uint32_t i = 0; i < 64; i++)
        g.write8(src + i, (uint8_t)(i + 1));
    for (const auto& c : cases) {
        guest_fill(dst, 0, 64);
        EXPECT_EQ(call_ordinal(c.ordinal, {src, dst, c.count}), 0u);
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(guest_ld8(dst + i), i < c.bytes ? i + 1 : 0)
                << c.ordinal << " count " << c.count << " byte " << i;
    }
    // A zero address on either side copies nothing.
    guest_fill(dst, 0, 64);
    EXPECT_EQ(call_ordinal(331, {src, 0, 3}), 0u);
    EXPECT_EQ(call_ordinal(331, {0, dst, 3}), 0u);
    EXPECT_EQ(guest_ld32(dst), 0u);
}

// Ranges that leave guest memory are skipped whole, with one line per export;
// their neighbours that end exactly at a window's end are copied.
TEST_F(KernelSmall, guest_copies_stay_in_guest_memory)
{
    const guest_addr src = g.alloc(64);
    for (uint32_t i = 0; i < 64; i++)
        g.write8(src + i, (uint8_t)(0x40 + i));
    const guest_addr ram_tail = TEST_GUEST_RAM_SIZE - 16;
    const guest_addr contig_tail = TEST_GUEST_CONTIGUOUS + TEST_GUEST_RAM_SIZE - 16;
    static const struct {
        uint32_t ordinal;
        guest_addr source, destination; // 1: src, 2: ram_tail, 3: contig_tail, else as given
        uint32_t count;
        bool copied;
    } cases[] = {
        {329, 1, 2, 16, true},           {329, 1, 2, 17, false}, // one byte past the end of RAM
        {330, 1, 2, 0x7FFFFFF8, false},                          // 4 GB of words
        {331, 1, 2, 0x40000001, false},                          // count x 4 wraps to 4 in 32 bits
        {331, 1, 2, 0xFFFFFFFF, false},  {331, 1, 3, 4, true},   {330, 1, 3, 9, false}, // past the contiguous window
        {329, 0xFFFFFFF0, 2, 16, false}, // source wraps the address space
        {329, 0x00000800, 2, 16, false}, // page 0
        {329, 0x0000FFF0, 2, 16, false}, // the null guard below 0x10000
        {329, 0x40000000, 2, 16, false}, // between RAM and the contiguous window
        {329, 0x03FFFFF8, 2, 16, false}, // source runs past the end of RAM
        {329, 1, 0xFFFFFFF8, 16, false}, // destination wraps
    };
    StderrCapture err;
    for (const auto& c : cases) {
        const guest_addr from = c.source == 1 ? src : c.source;
        const guest_addr to = c.destination == 2 ? ram_tail : c.destination == 3 ? contig_tail : c.destination;
        guest_fill(ram_tail, 0, 16);
        guest_fill(contig_tail, 0, 16);
        EXPECT_EQ(call_ordinal(c.ordinal, {from, to, c.count}), 0u);
        const guest_addr seen = c.destination == 3 ? contig_tail : ram_tail;
        EXPECT_EQ(guest_ld8(seen), c.copied ? 0x40 : 0) << c.ordinal << " " << std::hex << from << " " << to;
        EXPECT_EQ(guest_ld8(seen + 15), c.copied ? 0x4F : 0) << c.ordinal << " " << std::hex << from << " " << to;
    }
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "[KERNEL] byte copy at "), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[KERNEL] word copy at "), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[KERNEL] dword copy at "), 1) << out;
    EXPECT_EQ(count_occurrences(out, "[KERNEL] byte copy at 0x03FFFFF0 (+0x11) lies outside guest memory: skipped\n"),
              1)
        << out;

    // The object exports skip an object that does not fit in guest memory.
    EXPECT_EQ(call_ordinal(105, {ram_tail + 8, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(call_ordinal(106, {0xFFFFFFF8}), 0u);
    guest_fill(ram_tail, 0x77, 16);
    EXPECT_EQ(call_ordinal(111, {ram_tail, 5}), ram_tail) << "the address comes back as it went in";
    EXPECT_EQ(guest_ld32(ram_tail + 12), 0x77777777u) << "32 bytes do not fit";
    EXPECT_EQ(call_ordinal(106, {ram_tail}), 0u);
    EXPECT_EQ(guest_ld32(ram_tail + 12), 0u) << "16 bytes do";
    const std::string out2 = err.take();
    EXPECT_EQ(count_occurrences(out2, "[KERNEL] object clear at "), 1) << out2;
    EXPECT_EQ(count_occurrences(out2, "[KERNEL] object init at "), 1) << out2;
}

static guest_addr g_fail_allocs;
static guest_addr counted_alloc(uint32_t size, uint32_t align)
{
    if (g_fail_allocs) {
        g_fail_allocs--;
        return 0;
    }
    const guest_addr a = g_guest->alloc(size, align);
    guest_fill(a, 0x5A, size);
    return a;
}

TEST_F(KernelSmall, ordinal_321_hands_out_one_block)
{
    EXPECT_EQ(call_ordinal(321, {}), 0u) << "no heap yet";
    KernelSeams s = {};
    s.guest_alloc = counted_alloc;
    kernel_seams_install(&s);
    g_fail_allocs = 1;
    EXPECT_EQ(call_ordinal(321, {}), 0u) << "a failed allocation returns 0";
    const uint32_t first = call_ordinal(321, {});
    ASSERT_NE(first, 0u) << "and is retried";
    EXPECT_EQ(first % 16, 0u);
    EXPECT_EQ(guest_ld32(first), 0u);
    EXPECT_EQ(guest_ld32(first + 12), 0u);
    EXPECT_EQ(call_ordinal(321, {}), first);
}

TEST_F(KernelSmall, saved_value_and_debug_break)
{
    EXPECT_EQ(call_ordinal(1, {}), 0u);
    EXPECT_EQ(call_ordinal(4, {0x00ABC000}), 0u);
    EXPECT_EQ(call_ordinal(1, {}), 0x00ABC000u);
    EXPECT_EQ(kernel_saved_value_get(), 0x00ABC000u);
    kernel_saved_value_set(0);

    StderrCapture err;
    EXPECT_EQ(call_ordinal(5, {}), 0u);
    EXPECT_EQ(count_occurrences(err.take(), " WARN  [HAL   ] DbgBreakPoint called by title\n"), 1);
}

static std::vector<uint32_t> g_hmac_seen;
TEST_F(KernelSmall, hmac_gets_host_views)
{
    KernelSeams s = {};
    s.hmac = [](const uint8_t* key, uint32_t key_len, const uint8_t* d1, uint32_t l1, const uint8_t* d2, uint32_t l2,
                uint8_t* out) {
        g_hmac_seen = {(uint32_t)(key - guest_base),         key_len, d1 ? (uint32_t)(d1 - guest_base) : 0, l1,
                       d2 ? (uint32_t)(d2 - guest_base) : 0, l2};
        for (int i = 0; i < 20; i++)
            out[i] = (uint8_t)i;
    };
    kernel_seams_install(&s);
    const guest_addr key = g.alloc(16), data = g.alloc(16), out = g.alloc(32);
    EXPECT_EQ(call_ordinal(340, {key, 16, data, 8, 0, 0, out}), 0u);
    EXPECT_EQ(g_hmac_seen, (std::vector<uint32_t>{key, 16, data, 8, 0, 0}));
    EXPECT_EQ(guest_ld8(out + 19), 19);
}

TEST_F(KernelSmall, range_checks)
{
    static const struct {
        guest_addr address;
        uint32_t length;
        int valid;  // guest_range_valid
        int usable; // kernel_check_guest_buffer
    } cases[] = {
        {0, 0, 0, 1}, // length 0: usable anywhere, still not a valid range
        {0xFFF, 1, 0, 0},
        {0x1000, 1, 1, 1},
        {0x3FFFFFF, 1, 1, 1},
        {0x3FFFFFF, 2, 0, 0},       // past the end of RAM
        {0x80001000, 0x1000, 1, 1}, // 4 KB into the contiguous window
        {0x83FFF000, 0x2000, 0, 0}, // runs off its end
        {0x83FFFFFF, 1, 1, 1},
        {0x83FFFFFF, 2, 0, 0},
        {0x40000000, 4, 0, 0},          // between RAM and the window
        {0xFFFFFFFF, 0xFFFFFFFF, 0, 0}, // no 32-bit wrap
    };
    StderrCapture err;
    for (const auto& c : cases) {
        EXPECT_EQ(guest_range_valid(c.address, c.length), c.valid) << std::hex << c.address << " " << c.length;
        EXPECT_EQ(kernel_check_guest_buffer(c.address, c.length, "RangeTable"), c.usable)
            << std::hex << c.address << " " << c.length;
    }
    const std::string out = err.take();
    EXPECT_EQ(count_occurrences(out, "RangeTable: "), 1) << "one report per export name";
    EXPECT_EQ(count_occurrences(out, "  [KERNEL] RangeTable: buffer 0x00000FFF length 1 is not mapped guest memory; "
                                     "returning STATUS_ACCESS_VIOLATION\n"),
              1)
        << out;

    // Sixteen names are remembered; later new names are reported every time.
    static const char* names[] = {"N1", "N2",  "N3",  "N4",  "N5",  "N6",  "N7", "N8",
                                  "N9", "N10", "N11", "N12", "N13", "N14", "N15"};
    for (const char* n : names) {
        kernel_check_guest_buffer(0, 1, n);
        kernel_check_guest_buffer(0, 1, n);
    }
    kernel_check_guest_buffer(0, 1, "Late");
    kernel_check_guest_buffer(0, 1, "Late");
    const std::string out2 = err.take();
    EXPECT_EQ(count_occurrences(out2, "N15: buffer"), 1);
    EXPECT_EQ(count_occurrences(out2, "Late: buffer"), 2);
}

TEST_F(KernelSmall, object_attributes)
{
    kernel_handles_reset_for_test();
    ASSERT_EQ(kernel_handle_table_add((void*)(uintptr_t)0x5550, 1), 0x48000001u) << "the table's first entry";

    const guest_addr attrs = g.alloc(16), str = g.alloc(8), text = g.alloc(64);
    g.write_string(text, "\\??\\D:\\media\\title.bin");
    g.write32(attrs + 4, str);
    g.write32(attrs + 8, 0x40);
    g.write32(str + 4, text);

    static const struct {
        uint32_t root;
        uintptr_t host_root;
        uint16_t length, max_length;
        const char* name; // null: empty name {0, 1, null}
    } cases[] = {
        {0, 0, 12, 20, "\\??\\D:\\media"},
        {0xFFFFFFFD, 0, 23, 23, "\\??\\D:\\media\\title.bin"},
        {0x48000001, 0x5550, 0, 10, ""},           // length 0 is a name of no characters
        {0x48000006, 0, 21, 20, nullptr},          // length above maximum: no name, root still converted
        {0x48000000, 0, 3, 3, "\\??"},             // index 0 is not an entry
        {0x48004000, 0, 3, 3, "\\??"},             // index 16384 neither
        {0xFFFFFFFE, (uintptr_t)-2, 3, 3, "\\??"}, // pseudo handles are sign-extended
        {0x00001234, 0x1234, 3, 3, "\\??"},        // anything else is taken as it is
    };
    for (const auto& c : cases) {
        g.write32(attrs, c.root);
        g.write16(str, c.length);
        g.write16(str + 2, c.max_length);
        KernelObjectAttributes out = {};
        KernelString name = {9, 9, nullptr};
        kernel_object_attributes_from_guest(attrs, &out, &name);
        EXPECT_EQ((uintptr_t)out.root, c.host_root) << std::hex << c.root;
        EXPECT_EQ(out.name, &name);
        EXPECT_EQ(out.attributes, 0u);
        if (c.name) {
            ASSERT_NE(name.buffer, nullptr);
            EXPECT_STREQ(name.buffer, c.name);
            EXPECT_EQ(name.length, strlen(c.name));
            EXPECT_EQ(name.max_length, strlen(c.name) + 1);
        } else {
            EXPECT_EQ(name.length, 0);
            EXPECT_EQ(name.max_length, 1);
            EXPECT_EQ(name.buffer, nullptr);
        }
    }

    // An embedded zero ends the name; a buffer in page 0 gives no name.
    g.write32(attrs, 0);
    g.write16(str, 8);
    g.write16(str + 2, 8);
    g.write8(text + 4, 0);
    KernelObjectAttributes out = {};
    KernelString name = {};
    kernel_object_attributes_from_guest(attrs, &out, &name);
    EXPECT_STREQ(name.buffer, "\\??\\");
    EXPECT_EQ(name.length, 4);
    g.write32(str + 4, 0x800);
    kernel_object_attributes_from_guest(attrs, &out, &name);
    EXPECT_EQ(name.buffer, nullptr);

    // No attributes at all.
    out.root = (void*)1;
    kernel_object_attributes_from_guest(0, &out, &name);
    EXPECT_EQ(out.root, nullptr);
    EXPECT_EQ(out.name, &name);
    EXPECT_EQ(name.length, 0);
    EXPECT_EQ(name.max_length, 1);
    kernel_handles_reset_for_test(); // drops the entry without closing 0x5550
}

static std::vector<uint32_t> g_apc;
TEST_F(KernelSmall, io_completion_sets_the_event_and_runs_the_routine)
{
    KernelSeams s = {};
    s.apc_call = [](guest_addr routine, uint32_t context, uint32_t argument) { g_apc = {routine, context, argument}; };
    kernel_seams_install(&s);
    HANDLE ev = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    ASSERT_LT((uintptr_t)ev, 0xFFFFFFF0u);
    kernel_io_complete((uint32_t)(uintptr_t)ev, 0x11040, 0x22, 0x33);
    EXPECT_EQ(WaitForSingleObject(ev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(g_apc, (std::vector<uint32_t>{0x11040, 0x22, 0x33}));
    CloseHandle(ev);

    g_apc.clear();
    kernel_io_complete(0, 0, 1, 2);
    EXPECT_TRUE(g_apc.empty());
    EXPECT_EQ(kernel_completion_queue_tls.count, 0u) << "nothing is deferred";
}

TEST_F(KernelSmall, wide_string_bytes)
{
    const guest_addr a = g.alloc(0x20000);
    const char16_t text[] = u"D:\\x";
    g.write_bytes(a, text, sizeof text);
    EXPECT_EQ(guest_wstr_bytes(a), 8u);
    EXPECT_EQ(guest_wstr_bytes(a + 8), 0u);
    guest_fill(a, 0x41, 0x20000);
    EXPECT_EQ(guest_wstr_bytes(a), 0xFFFEu) << "capped";
}

TEST_F(KernelSmall, dispatch_level_without_the_irql_service)
{
    EXPECT_EQ(irql_at_dispatch_or_above(), 0);
    KernelSeams s = {};
    s.irql_at_dispatch_or_above = [] { return 1; };
    kernel_seams_install(&s);
    EXPECT_EQ(irql_at_dispatch_or_above(), 1);
}
