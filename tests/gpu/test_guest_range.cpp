// The checked-range helper over the placed memory window and over a test
// guest's own layout: whole ranges inside one present window pass, anything
// touching a gap, a missing window or the top of the 4 GB is refused; a
// refusal is reported once per kind.
#include "runtime/kernel/memory/guest_range.h"
#include "tests/gpu/gpu_test_util.h"

class GuestRange : public PlacedWindow {
protected:
    void TearDown() override
    {
        guest_range_reports_reset();
        PlacedWindow::TearDown();
    }
};

TEST_F(GuestRange, whole_range_inside_one_window)
{
    ASSERT_TRUE(guest_window_contains(MEMLAYOUT_CONTIG_BASE));
    ASSERT_TRUE(guest_window_contains(MEMLAYOUT_NV2A_BASE));
    static const struct {
        guest_addr a;
        uint64_t n;
        GuestWindowSet allowed;
        bool ok;
    } cases[] = {
        {0x00010000, 4, GUEST_WIN_RAM, true},
        {0x0000FFFC, 4, GUEST_WIN_RAM, false}, // null guard below 64 KB
        {0x0000FFFC, 8, GUEST_WIN_ANY, false}, // straddles into RAM
        {0x03FFFFFC, 4, GUEST_WIN_RAM, true},
        {0x03FFFF00, 0x10200, GUEST_WIN_ANY, false}, // past RAM and any mirror spill
        {0x80000000, 4, GUEST_WIN_CONTIG, true},
        {0x83FFFFFC, 4, GUEST_WIN_MEMORY, true},
        {0x83FFFFFD, 4, GUEST_WIN_MEMORY, false},
        {0x83FFFF00, 0x200, GUEST_WIN_ANY, false}, // PUT 0x03FFFF00..0x04000100
        {0x80000000, 4, GUEST_WIN_RAM, false},     // window not allowed
        {0x8FFFFFF0, 4, GUEST_WIN_ANY, false},     // a call target outside every window
        {0x83FFFFFF, 0, GUEST_WIN_CONTIG, true},
        {0x84000000, 0, GUEST_WIN_ANY, false},
        {0xFD000000, 4, GUEST_WIN_NV2A, true},
        {0xFD000000, 4, GUEST_WIN_MEMORY, false},
        {0xFDFFFFFC, 8, GUEST_WIN_ANY, false}, // NV2A into the thunk range
        {0xFFFFFFFC, 8, GUEST_WIN_ANY, false}, // would wrap to 0x4
        {0xFFFFFFFF, UINT64_MAX, GUEST_WIN_ANY, false},
        {0x00010000, 0x100000000ull, GUEST_WIN_ANY, false},
        {0x20000000, 4, GUEST_WIN_ANY, false},
    };
    for (const auto& c : cases) {
        uint8_t* p = guest_range_host(c.a, c.n, c.allowed);
        EXPECT_EQ(p != nullptr, c.ok) << std::hex << c.a << " +" << c.n;
        if (p)
            EXPECT_EQ(p, guest_memory_base() + c.a);
    }
}

TEST_F(GuestRange, ram_end_follows_mirror_one)
{
    // The last 64 KB of the RAM range are host memory only while mirror 1 is
    // mapped there.
    const bool spill = memlayout_mirror_host(1) != nullptr;
    EXPECT_EQ(guest_range_ok(0x03FFFFF0, 0x20, GUEST_WIN_RAM), spill);
    EXPECT_EQ(guest_range_ok(0x0400FFFC, 4, GUEST_WIN_RAM), spill);
    EXPECT_FALSE(guest_range_ok(0x0400FFFD, 4, GUEST_WIN_RAM));
}

TEST_F(GuestRange, refusals_reported_once_per_kind)
{
    StderrCapture err;
    EXPECT_EQ(guest_range_report("[GPU]", "push-buffer word", 0x8FFFFFF0, 4), 1);
    EXPECT_EQ(guest_range_report("[GPU]", "push-buffer word", 0x84000000, 4), 0);
    EXPECT_EQ(guest_range_report("[APU]", "push-buffer word", 0x84000000, 4), 1);
    EXPECT_EQ(guest_range_report("[GPU]", "REPORT write", 0x84000000, 16), 1);
    const std::string log = err.take();
    EXPECT_EQ(count_occurrences(log, "[GPU] push-buffer word at 0x8FFFFFF0 (+0x4) lies outside guest memory: skipped"),
              1)
        << log;
    EXPECT_EQ(count_occurrences(log, "0x84000000"), 2) << log;
    guest_range_reports_reset();
    EXPECT_EQ(guest_range_report("[GPU]", "push-buffer word", 0x8FFFFFF0, 4), 1);
    (void)err.take();
}

TEST(GuestRangeLayout, test_guest_layout_replaces_the_window)
{
    // A test guest with RAM only: the contiguous window counts as absent even
    // where the host happens to have memory.
    const GuestRangeLayout ram_only = {GUEST_WIN_RAM, MEMLAYOUT_RAM_SIZE};
    guest_range_use_layout(&ram_only);
    EXPECT_TRUE(guest_range_ok(0x03FFFFFC, 4, GUEST_WIN_ANY));
    EXPECT_FALSE(guest_range_ok(0x03FFFFFD, 4, GUEST_WIN_ANY));
    EXPECT_FALSE(guest_range_ok(0x80000000, 4, GUEST_WIN_ANY));
    const GuestRangeLayout with_contig = {GUEST_WIN_MEMORY, MEMLAYOUT_RAM_SIZE};
    guest_range_use_layout(&with_contig);
    EXPECT_TRUE(guest_range_ok(0x80000000, 4, GUEST_WIN_ANY));
    guest_range_use_layout(nullptr);
    EXPECT_FALSE(guest_range_ok(0x80000000, 4, GUEST_WIN_ANY)); // no memory window placed here
}
