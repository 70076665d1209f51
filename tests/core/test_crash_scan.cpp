// The pad-report scanner's line for idle reports planted in a test guest.
#include <gtest/gtest.h>

#include <string>

#include "runtime/core/crash.h"
#include "tests/kit/test_guest.h"

enum : uint32_t {
    SCAN_TEST_RAM = 0x900000
}; // the scanned RAM: less than the guest has

// An idle report at a with digital-button byte b; extra (when non-zero)
// spoils one of its zero bytes.
static void plant(TestGuest& g, guest_addr a, uint8_t b, uint32_t spoil_at = 0)
{
    g.write_bytes(a, {0x00, 0x14, b, 0x00});
    for (uint32_t i = 4; i < 20; i++)
        g.write8(a + i, 0);
    if (spoil_at)
        g.write8(a + spoil_at, 1);
}

static std::string scan_line(DiagScan* s)
{
    StderrCapture err;
    const int printed = diag_scan_pass(s, SCAN_TEST_RAM);
    const std::string text = err.take();
    EXPECT_EQ(printed, text.empty() ? 0 : 1) << text;
    return text;
}

TEST(pad_scan, counts_idle_reports_in_ram_and_the_contiguous_window)
{
    TestGuest g;
    DiagScan s;
    diag_scan_init(&s);
    EXPECT_EQ(scan_line(&s), "  [SCAN] 0 report copies:\n");
    EXPECT_EQ(scan_line(&s), "") << "unchanged memory prints nothing";

    plant(g, 0x800000, 0x00);
    plant(g, 0x800100, 0xF0);           // buttons in the high nibble: still idle
    plant(g, 0x800200, 0x01);           // a direction held: not idle
    plant(g, 0x800300, 0x00, 3);        // byte 3 set
    plant(g, 0x800400, 0x00, 19);       // the last zero byte set
    plant(g, SCAN_TEST_RAM - 20, 0x20); // ends exactly at the scanned end
    // Each RAM copy is seen again through the contiguous window.
    EXPECT_EQ(scan_line(&s), "  [SCAN] 6 report copies: 00800000:00 00800100:F0 008FFFEC:20 80800000:00 "
                             "80800100:F0 808FFFEC:20\n");
    EXPECT_EQ(scan_line(&s), "");

    g.write8(0x800002, 0x10); // a button changed: a new line
    EXPECT_EQ(scan_line(&s), "  [SCAN] 6 report copies: 00800000:10 00800100:F0 008FFFEC:20 80800000:10 "
                             "80800100:F0 808FFFEC:20\n");
    plant(g, 0x800000, 0x00, 4); // one gone, one moved: same count, new line
    plant(g, 0x800500, 0x10);
    EXPECT_EQ(scan_line(&s), "  [SCAN] 6 report copies: 00800100:F0 00800500:10 008FFFEC:20 80800100:F0 "
                             "80800500:10 808FFFEC:20\n");
}

TEST(pad_scan, lists_the_first_sixteen_and_counts_all)
{
    TestGuest g;
    DiagScan s;
    diag_scan_init(&s);
    for (uint32_t i = 0; i < 12; i++)
        plant(g, 0x800000 + 32 * i, 0x00);
    plant(g, SCAN_TEST_RAM - 10, 0x00); // runs past the scanned end: not counted
    const std::string line = scan_line(&s);
    EXPECT_EQ(line.rfind("  [SCAN] 24 report copies: 00800000:00 00800020:00", 0), 0u) << line;
    EXPECT_EQ(count_occurrences(line, ":00"), 16) << line;
    EXPECT_NE(line.find(" 80800060:00\n"), std::string::npos)
        << "the sixteenth is the fourth contiguous copy: " << line;

    diag_scan_init(&s);
    StderrCapture err;
    EXPECT_EQ(diag_scan_pass(&s, 0x10000), 0) << "no RAM above the low 64 KB: nothing to scan";
    EXPECT_EQ(err.take(), "");
}
