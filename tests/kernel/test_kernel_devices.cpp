// Device objects, request packets, device control answers and the small
// exports served beside them.
#include <gtest/gtest.h>

#include <windows.h>
#include <winioctl.h>

#include <string>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/io/kernel_devices.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/objects/kernel_handles.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "tests/kit/test_guest.h"

static TestGuest* g_guest;
static guest_addr fake_alloc(uint32_t size, uint32_t align) { return g_guest->alloc(size, align); }

class KernelDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_guest = &g;
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", "0");
        kernel_thunk_reset_for_test();
        kernel_exports_reset_for_test();
        KernelSeams seams = {};
        seams.guest_alloc = fake_alloc;
        kernel_seams_install(&seams);
        kernel_handles_reset_for_test();
        core_services = CoreServices{.kernel_lookup = kernel_thunk_lookup};
    }
    void TearDown() override
    {
        kernel_handles_reset_for_test();
        kernel_seams_install(nullptr);
        kernel_thunk_reset_for_test();
        kernel_timers_reset_for_test();
        SetEnvironmentVariableA("RECOMP_KERNEL_LOG_BUDGET", nullptr);
        g_guest = nullptr;
    }
    uint32_t call_ordinal(uint32_t ordinal, std::initializer_list<uint32_t> args)
    {
        kernel_thunk_slot_fill(ordinal - 1, ordinal);
        return guest_call_indirect(kernel_thunk_address(ordinal - 1), GUEST_CONV_STDCALL, args);
    }
    TestGuest g;
};

TEST_F(KernelDevices, irp_and_device_records)
{
    // The allocator hands out dirty memory: the records must be zeroed.
    guest_fill(TEST_GUEST_HEAP, 0x5A, 0x1000);
    const guest_addr irp = call_ordinal(59, {2, 0});
    ASSERT_NE(irp, 0u);
    for (uint32_t i = 0; i < 104; i++)
        ASSERT_EQ(guest_ld8(irp + i), 0) << i;

    static const struct {
        uint32_t extension;
    } cases[] = {{0}, {16}};
    for (const auto& c : cases) {
        const guest_addr out = g.alloc(4);
        guest_fill(TEST_GUEST_HEAP + 0x2000, 0x5A, 0x1000);
        EXPECT_EQ(call_ordinal(65, {0x1234, c.extension, 0, 0x2D, 0, out}), 0u);
        const guest_addr d = guest_ld32(out);
        ASSERT_NE(d, 0u);
        EXPECT_EQ(guest_ld16(d + 2), 56);
        EXPECT_EQ(guest_ld32(d + 4), 1u);
        EXPECT_EQ(guest_ld32(d + 8), 0x1234u);
        EXPECT_EQ(guest_ld32(d + 24), c.extension ? d + 56 : 0u);
        EXPECT_EQ(guest_ld8(d + 28), 0x2D);
        EXPECT_EQ(guest_ld8(d + 29), 1);
        for (uint32_t i = 56; i < 56 + c.extension; i++)
            EXPECT_EQ(guest_ld8(d + i), 0) << i;
    }
    EXPECT_EQ(call_ordinal(65, {0, 0, 0, 0, 0, 0}), 0xC000000Du);
}

TEST_F(KernelDevices, device_control_answers)
{
    const guest_addr out = g.alloc(64), block = g.alloc(8);
    static const struct {
        uint32_t code, length, status, information;
    } cases[] = {
        {0x70000, 23, 0xC0000023u, 0}, {0x70000, 24, 0, 24},           {0x74004, 31, 0xC0000023u, 0},
        {0x74004, 32, 0, 32},          {0x2D0000, 64, 0xC00000BBu, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_ordinal(196, {0x48000005u, 0, 0, 0, block, c.code, 0, 0, out, c.length}), c.status)
            << std::hex << c.code << " " << c.length;
        EXPECT_EQ(guest_ld32(block), c.status);
        EXPECT_EQ(guest_ld32(block + 4), c.information);
    }
    EXPECT_EQ(call_ordinal(196, {1, 0, 0, 0, block, 0x70000, 0, 0, out, 24}), 0u);
    EXPECT_EQ(guest_ld64(out), 1216u);
    EXPECT_EQ(guest_ld32(out + 8), 11u);
    EXPECT_EQ(guest_ld32(out + 12), 255u);
    EXPECT_EQ(guest_ld32(out + 16), 63u);
    EXPECT_EQ(guest_ld32(out + 20), 512u);

    // The DVD device answers everything with zeroes.
    guest_fill(out, 0x77, 64);
    EXPECT_EQ(call_ordinal(196, {0xDECD0001u, 0, 0, 0, block, 0x12345, 4, 0, out, 20}), 0u);
    EXPECT_EQ(guest_ld32(block + 4), 20u);
    EXPECT_EQ(guest_ld32(out + 16), 0u);
    EXPECT_EQ(guest_ld8(out + 20), 0x77);
}

TEST_F(KernelDevices, partition_information_reports_the_file_size)
{
    char tmp[MAX_PATH], name[MAX_PATH];
    GetTempPathA(sizeof tmp, tmp);
    GetTempFileNameA(tmp, "kdv", 0, name);
    HANDLE h = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD got = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &got, nullptr);
    LARGE_INTEGER size;
    size.QuadPart = 786432000;
    ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
    const uint32_t gh = kernel_handle_table_add(h, 1);
    const guest_addr out = g.alloc(32), block = g.alloc(8);
    EXPECT_EQ(call_ordinal(196, {gh, 0, 0, 0, block, 0x74004, 0, 0, out, 32}), 0u);
    EXPECT_EQ(guest_ld64(out + 8), 786432000u);
    EXPECT_EQ(guest_ld32(out + 20), 1u);
    EXPECT_EQ(guest_ld32(out + 24), 0x00010106u) << "type 6, boot, recognized, no rewrite";
    kernel_handle_close(gh);
    DeleteFileA(name);
}

TEST_F(KernelDevices, fixed_answers)
{
    const guest_addr block = g.alloc(8), word = g.alloc(4);
    static const struct {
        uint32_t ordinal;
        std::initializer_list<uint32_t> args;
        uint32_t eax;
    } cases[] = {
        {74, {0, 0}, 0xC0000010u},
        {75, {0, 0, 0, 0, 0}, 0xC000000Du},
        {76, {0, 0, 0, 0, 0}, 0xC000000Du},
        {89, {}, 1},
        {252, {0}, 1},
        {253, {0, 0}, 0},
        {81, {0, 0}, 0},
        {346, {0, 0}, 0},
        {359, {0}, 0},
        {79, {0, 0, 0, 0, 0}, 0},
        {85, {0, 0, 0, 0, 0}, 0},
        {213, {0, 0, 0, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        guest_cpu()->eax = 0xABCD;
        EXPECT_EQ(call_ordinal(c.ordinal, c.args), c.eax) << c.ordinal;
    }
    guest_cpu()->eax = 0xABCD;
    EXPECT_EQ(call_ordinal(78, {0, 0}), 0xABCDu) << "returns nothing";

    g.write_table32(block, {7, 7});
    EXPECT_EQ(call_ordinal(62, {3, 0, 0, 16, 0, 0, block}), 0u);
    EXPECT_EQ(guest_ld32(block), 0u);
    g.write_table32(block, {7, 7});
    EXPECT_EQ(call_ordinal(61, {0, 0, 0, 0, 0, 0, 0, 0, block}), 0u);
    EXPECT_EQ(guest_ld32(block + 4), 0u);
    g.write32(word, 9);
    EXPECT_EQ(call_ordinal(84, {0, 0, 0, 0, 0, 0, word, 0}), 0u);
    EXPECT_EQ(guest_ld32(word), 0u);

    const guest_addr packet = g.alloc(32);
    guest_fill(packet, 0x66, 32);
    EXPECT_EQ(call_ordinal(73, {packet, 0x10010, 0}), 0u);
    EXPECT_EQ(guest_ld8(packet + 15), 0);
    EXPECT_EQ(guest_ld8(packet + 16), 0x66) << "low 16 bits of the size";

    const guest_addr prev = g.alloc(8);
    EXPECT_EQ(call_ordinal(228, {0, prev}), 0u);
    EXPECT_GT(guest_ld64(prev), 0x01D0000000000000ull) << "a current file time";
}

TEST_F(KernelDevices, dpc_removal)
{
    const guest_addr dpc = g.alloc(32), other = g.alloc(32);
    EXPECT_EQ(call_ordinal(137, {dpc}), 0u) << "not queued";
    EXPECT_EQ(call_ordinal(137, {0}), 0u);
    ASSERT_EQ(kernel_dpc_queue(other, 1, 2), 1);
    ASSERT_EQ(kernel_dpc_queue(dpc, 1, 2), 1);
    EXPECT_EQ(call_ordinal(137, {dpc}), 1u);
    EXPECT_EQ(guest_ld8(dpc + 2), 0);
    EXPECT_EQ(guest_ld8(other + 2), 1) << "others stay queued";
    EXPECT_EQ(kernel_dpc_pending(), 1) << "the removed slot is skipped";
}

TEST_F(KernelDevices, protect_guest_pages)
{
    const guest_addr base = g.alloc(4), size = g.alloc(4), old = g.alloc(4);
    g.write32(base, TEST_GUEST_HEAP + 0x10000);
    g.write32(size, 0x1000);
    EXPECT_EQ(call_ordinal(204, {base, size, PAGE_READONLY, old}), 0u);
    EXPECT_EQ(guest_ld32(old), (uint32_t)PAGE_READWRITE);
    EXPECT_EQ(call_ordinal(204, {base, size, PAGE_READWRITE, old}), 0u);
    EXPECT_EQ(guest_ld32(old), (uint32_t)PAGE_READONLY);
    g.write32(base, 0xFFFFF000u);
    g.write32(size, 0x2000);
    EXPECT_EQ(call_ordinal(204, {base, size, PAGE_READWRITE, old}), 0xC0000005u) << "past the guest window";
}
