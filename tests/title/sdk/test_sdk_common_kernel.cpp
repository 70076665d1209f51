// The common layer over the kernel replacement, on a real memory window with
// a synthetic title image: kernel exports through their thunk slots, the
// contiguous and pool allocations, and the per-library locks.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/sdk_common.h"

class SdkKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
    }
    void TearDown() override { window_.release(); }

    // Slots that hold an ordinal.
    static std::vector<uint32_t> slots_of(uint32_t ordinal)
    {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < KERNEL_THUNK_SLOTS; i++)
            if (kernel_thunk_slot(i)->ordinal == ordinal)
                out.push_back(i);
        return out;
    }

    KernelWindow window_;
};

TEST_F(SdkKernel, exports_run_through_the_title_import_slot_or_a_slot_of_their_own)
{
    GuestCpuState* c = guest_cpu();
    // The title imports the pool allocator in slot 5; the pool free is not imported.
    kernel_thunk_slot_fill(5, SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG);
    const uint32_t esp = c->esp;
    const uint64_t allocs = kernel_calls_for_ordinal(SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG);
    const guest_addr block = sdk_heap_alloc(64, false);
    EXPECT_NE(block, 0u);
    EXPECT_EQ(c->esp, esp);
    EXPECT_EQ(kernel_calls_for_ordinal(SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG), allocs + 1);
    EXPECT_EQ(slots_of(SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG), (std::vector<uint32_t>{5}));

    sdk_heap_free(block);
    sdk_heap_free(block + 0); // a second free of the same block must not add a slot
    EXPECT_EQ(slots_of(SDK_KERNEL_EX_FREE_POOL), (std::vector<uint32_t>{KERNEL_THUNK_SLOTS - 1}));
    EXPECT_EQ(c->esp, esp);
    EXPECT_EQ(kernel_calls_for_ordinal(SDK_KERNEL_EX_FREE_POOL), 2u);

    // After the slots are emptied (a new image), the helper finds a slot again.
    kernel_thunk_reset_for_test();
    EXPECT_NE(sdk_heap_alloc(16, false), 0u);
    EXPECT_EQ(slots_of(SDK_KERNEL_EX_ALLOCATE_POOL_WITH_TAG).size(), 1u);
}

TEST_F(SdkKernel, argument_counts_variables_and_bad_ordinals)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    static const struct {
        uint32_t ordinal;
        std::vector<uint32_t> args;
        bool warns;
        const char* why;
    } cases[] = {
        {12, {1}, false, "one word, as the export takes"},
        {12, {1, 2, 3}, true, "more words than the export takes"},
        {13, {}, true, "fewer words than the export takes"},
        {13, {}, false, "reported once per ordinal"},
        {156, {}, true, "a variable"},
        {0, {}, true, "no ordinal 0"},
        {379, {}, true, "past the last ordinal"},
    };
    for (const auto& k : cases) {
        StderrCapture err;
        c->eax = 0x1234;
        const auto call = [&](auto... w) { return sdk_kernel_call(k.ordinal, {w...}); };
        switch (k.args.size()) {
        case 0:
            call();
            break;
        case 1:
            call(k.args[0]);
            break;
        default:
            call(k.args[0], k.args[1], k.args[2]);
            break;
        }
        const std::string text = err.take();
        EXPECT_EQ(text.find("[SDK] kernel export") != std::string::npos, k.warns) << k.why << ": " << text;
        EXPECT_EQ(c->esp, esp) << k.why;
    }
    EXPECT_EQ(sdk_kernel_variable(156), kernel_data_block() + KDATA_TICK_COUNT);
    EXPECT_EQ(sdk_kernel_variable(SDK_KERNEL_EX_FREE_POOL), 0u);
}

TEST_F(SdkKernel, contiguous_blocks_are_aligned_zeroed_and_reused)
{
    static const struct {
        uint32_t size, align;
        bool ok;
    } cases[] = {
        {0x1000, 0, true},                                                       // a page by default
        {100, 0x80, true},                                                       // the graphics library's vertex data
        {0x20000, 0x10000, true},    {0, 0x1000, false}, {0x1000, 0x300, false}, // not a power of two
        {0xFFFFF000, 0x1000, false},
    };
    for (const auto& k : cases) {
        const guest_addr a = sdk_contiguous_alloc(k.size, k.align);
        EXPECT_EQ(a != 0, k.ok) << k.size << " / " << k.align;
        if (!a)
            continue;
        EXPECT_GE(a, (guest_addr)CONTIG_BASE);
        EXPECT_EQ(a % (k.align ? k.align : 0x1000), 0u);
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < k.size; i += 4)
            nonzero += guest_ld32(a + i) != 0;
        EXPECT_EQ(nonzero, 0u);
        guest_fill(a, 0xAB, k.size);
        sdk_contiguous_free(a);
        // The freed pages come back, zeroed again.
        const guest_addr b = sdk_contiguous_alloc(k.size, k.align);
        EXPECT_EQ(b, a);
        EXPECT_EQ(guest_ld32(b), 0u);
        sdk_contiguous_free(b);
    }
    sdk_contiguous_free(0);
}

TEST_F(SdkKernel, pool_blocks_are_zeroed_when_asked)
{
    const guest_addr a = sdk_heap_alloc(256, false);
    ASSERT_NE(a, 0u);
    guest_fill(a, 0xAB, 256);
    sdk_heap_free(a);
    const guest_addr b = sdk_heap_alloc(256, true);
    ASSERT_NE(b, 0u);
    uint32_t nonzero = 0;
    for (uint32_t i = 0; i < 256; i++)
        nonzero += guest_ld8(b + i) != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(sdk_heap_alloc(0, true), 0u);
    EXPECT_EQ(sdk_heap_alloc(0xFFFFFFF0, true), 0u);
    sdk_heap_free(b);
    sdk_heap_free(0);
}

// ---- Locks ------------------------------------------------------------------------

namespace {

std::atomic<int> g_released, g_retaken;
std::atomic<uint32_t> g_release_ordinal;
int count_release(uint32_t ordinal)
{
    g_release_ordinal = ordinal;
    g_released++;
    return 1;
}
void count_retake() { g_retaken++; }

} // namespace

TEST(sdk_locks, a_waiter_gives_up_the_guest_cpu_and_libraries_do_not_block_each_other)
{
    KernelSeams seams = {};
    seams.cpu_lock_release_at_kernel_call = count_release;
    seams.cpu_lock_retake = count_retake;
    kernel_seams_install(&seams);
    g_released = 0;
    g_retaken = 0;

    // Uncontended and recursive: no hand-over.
    sdk_lock(SDK_LOCK_SOUND);
    sdk_lock(SDK_LOCK_SOUND);
    EXPECT_EQ(g_released.load(), 0);

    std::atomic<int> stage{0};
    std::atomic<bool> other_library_free{false};
    std::thread t([&] {
        {
            SdkLockGuard input(SDK_LOCK_INPUT); // another library's lock is free
            other_library_free = true;
        }
        stage = 1;
        SdkLockGuard sound(SDK_LOCK_SOUND); // waits for the main thread
        stage = 2;
    });
    while (stage.load() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(other_library_free.load());
    EXPECT_EQ(stage.load(), 1) << "the sound lock was taken while held";
    sdk_unlock(SDK_LOCK_SOUND);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(stage.load(), 1) << "released once of twice";
    sdk_unlock(SDK_LOCK_SOUND);
    t.join();
    EXPECT_EQ(stage.load(), 2);
    EXPECT_EQ(g_released.load(), 1);
    EXPECT_EQ(g_retaken.load(), 1);
    EXPECT_EQ(g_release_ordinal.load(), (uint32_t)SDK_KERNEL_NT_YIELD_EXECUTION) << "a full hand-over";
    kernel_seams_install(nullptr);
}
