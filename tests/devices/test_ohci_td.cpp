// Descriptor walk and the emulated pad device, on descriptors placed in the
// contiguous window of a real guest memory window.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_device.h"
#include "runtime/devices/pad.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/xbe_builder.h"

namespace {

constexpr uint32_t PID_SETUP = 0u << 19, PID_OUT = 1u << 19, PID_IN = 2u << 19, ROUND = 1u << 18;

class OhciTd : public ::testing::Test {
protected:
    std::vector<uint8_t> image = xbe_build(xbe_spec_small());
    guest_addr arena = 0; // guest address of 64 KB of descriptors and buffers
    uint32_t next = 0;
    OhciController* hc = nullptr;

    void SetUp() override
    {
        {
            StderrCapture cap;
            ASSERT_EQ(xbox_MemoryLayoutInit(image.data(), image.size()), 1);
            // Heap pages whose physical address was handed out: their bus
            // address is their guest address (the contiguous window is not
            // always mappable under Wine).
            arena = guest_alloc(0x10000, 0x1000);
            for (uint32_t off = 0; off < 0x10000; off += 0x1000)
                heap_mark_page(arena + off);
            cap.take();
        }
        pad_test_clean();
        pad_test_env("RECOMP_USB_TRACE", nullptr);
        ohci_model_configure();
        ohci_device_reset_for_test();
        pad_set_present(0, 1);
        hc = ohci_controller(0);
    }
    void TearDown() override
    {
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
        ohci_device_reset_for_test();
        StderrCapture cap;
        xbox_MemoryLayoutShutdown();
    }
    // Bus address of n fresh zeroed bytes, 16-aligned.
    uint32_t take(uint32_t n)
    {
        const uint32_t bus = arena + next;
        next += (n + 15) & ~15u;
        return bus;
    }
    static guest_addr g(uint32_t bus) { return ohci_dma_translate(bus); }
    uint32_t td(uint32_t control, uint32_t buffer, uint32_t length, uint32_t next_td = 0)
    {
        const uint32_t t = take(16);
        guest_st32(g(t), control);
        guest_st32(g(t) + 4, length ? buffer : 0);
        guest_st32(g(t) + 8, next_td);
        guest_st32(g(t) + 12, length ? buffer + length - 1 : 0);
        return t;
    }
    uint32_t ed(uint32_t info, uint32_t head, uint32_t tail, uint32_t next_ed = 0)
    {
        const uint32_t e = take(16);
        guest_st32(g(e), info);
        guest_st32(g(e) + 4, tail);
        guest_st32(g(e) + 8, head);
        guest_st32(g(e) + 12, next_ed);
        return e;
    }
    uint32_t setup_packet(std::initializer_list<uint8_t> bytes)
    {
        const uint32_t b = take(8);
        int i = 0;
        for (uint8_t v : bytes)
            guest_st8(g(b) + i++, v);
        return b;
    }
    uint32_t cc(uint32_t t) { return guest_ld32(g(t)) >> 28; }
};

TEST_F(OhciTd, ControlTransferGetDescriptors)
{
    // Device descriptor into a 64-byte IN: 18 bytes, short packet.
    const uint32_t s = setup_packet({0x80, 6, 0, 1, 0, 0, 64, 0});
    const uint32_t buf = take(64);
    const uint32_t setup_td = td(PID_SETUP, s, 8);
    EXPECT_EQ(ohci_process_td(hc, 0, setup_td), 0u);
    const uint32_t in_td = td(PID_IN, buf, 64);
    EXPECT_EQ(ohci_process_td(hc, 0, in_td), 9u);
    EXPECT_EQ(guest_ld32(g(in_td) + 4), buf + 18);
    const uint8_t device[18] = {0x12, 0x01, 0x10, 0x01, 0, 0, 0, 0x08, 0x5E, 0x04, 0x89, 0x02, 0x21, 0x01, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(guest_ptr(g(buf)), device, 18), 0);
    EXPECT_EQ(ohci_process_td(hc, 0, td(PID_SETUP, s, 8)), 0u);
    EXPECT_EQ(ohci_process_td(hc, 0, td(PID_IN | ROUND, buf, 64)), 0u);

    // Configuration with wLength 9: the first 9 bytes; another IN sends none.
    const uint32_t s9 = setup_packet({0x80, 6, 0, 2, 0, 0, 9, 0});
    ohci_process_td(hc, 0, td(PID_SETUP, s9, 8));
    const uint32_t buf2 = take(64);
    const uint32_t in9 = td(PID_IN, buf2, 9);
    EXPECT_EQ(ohci_process_td(hc, 0, in9), 0u);
    EXPECT_EQ(guest_ld32(g(in9) + 4), 0u);
    const uint8_t config9[9] = {0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32};
    EXPECT_EQ(std::memcmp(guest_ptr(g(buf2)), config9, 9), 0);
    const uint32_t again = td(PID_IN, buf2, 8);
    EXPECT_EQ(ohci_process_td(hc, 0, again), 9u);
    EXPECT_EQ(guest_ld32(g(again) + 4), buf2);
    EXPECT_EQ(ohci_transfer_counters()->setups, 3u);
}

TEST_F(OhciTd, ControlRequestTable)
{
    struct Case {
        std::vector<uint8_t> setup;
        int length;
        std::vector<uint8_t> head; // first response bytes
    } cases[] = {
        {{0x80, 0, 0, 0, 0, 0, 2, 0}, 2, {0, 0}},
        {{0xC1, 6, 0, 0x42, 0, 0, 16, 0}, 16, {0x10, 0x42, 0x00, 0x01, 0x01, 0x02, 0x14, 0x06}},
        {{0xC1, 1, 0, 1, 0, 0, 20, 0}, 20, {0x00, 0x14, 0xFF, 0x00, 0xFF}},
        {{0xC1, 1, 0, 2, 0, 0, 6, 0}, 6, {0x00, 0x06, 0xFF, 0xFF}},
        {{0xA1, 1, 0, 1, 0, 0, 20, 0}, 20, {0x00, 0x14, 0x00}},
        {{0x41, 0x77, 0, 0, 0, 0, 0, 0}, 0, {}},
        {{0x80, 6, 0, 3, 0, 0, 4, 0}, -1, {}},
        {{0x00, 9, 1, 0, 0, 0, 0, 0}, 0, {}},
        {{0x80, 8, 0, 0, 0, 0, 1, 0}, 1, {1}},
        {{0x60, 0, 0, 0, 0, 0, 0, 0}, -1, {}},
    };
    for (const Case& c : cases) {
        uint8_t out[64] = {};
        EXPECT_EQ(pad_control_request(0, c.setup.data(), out, sizeof out), c.length) << int(c.setup[1]);
        if (!c.head.empty())
            EXPECT_EQ(std::memcmp(out, c.head.data(), c.head.size()), 0) << int(c.setup[1]);
    }
    EXPECT_TRUE(pad_configured(0));
}

TEST_F(OhciTd, StringDescriptorStallsAndHaltsTheEndpoint)
{
    const uint32_t s = setup_packet({0x80, 6, 0, 3, 0, 0, 4, 0});
    const uint32_t tail = take(16);
    const uint32_t in_td = td(PID_IN, take(8), 4, tail);
    const uint32_t setup_td = td(PID_SETUP, s, 8, in_td);
    const uint32_t e = ed(0, setup_td, tail);
    uint32_t done = 0;
    StderrCapture cap;
    EXPECT_EQ(ohci_process_list(hc, e, &done), 2u);
    EXPECT_NE(cap.take().find("  [OHCI0] STALL: unhandled control request 80 06 value 0300 index 0000 len 4\n"),
              std::string::npos);
    EXPECT_EQ(cc(in_td), 4u);
    EXPECT_EQ(guest_ld32(g(e) + 8), tail | 1u);
    EXPECT_EQ(done, in_td);
    EXPECT_EQ(guest_ld32(g(in_td) + 8), setup_td);
    // Halted: the next walk passes the endpoint over.
    EXPECT_EQ(ohci_process_list(hc, e, &done), 0u);
}

TEST_F(OhciTd, SetAddressTakesEffectAtTheStatusStage)
{
    const uint32_t s = setup_packet({0x00, 5, 5, 0, 0, 0, 0, 0});
    ohci_process_td(hc, 0, td(PID_SETUP, s, 8));
    EXPECT_EQ(pad_usb_address(0), 0);
    // A SETUP for address 5 does not reach the pad yet.
    const uint32_t other = setup_packet({0x80, 0, 0, 0, 0, 0, 2, 0});
    ohci_process_td(hc, 5, td(PID_SETUP, other, 8));
    EXPECT_EQ(pad_device(0)->setup[1], 5);
    ohci_process_td(hc, 0, td(PID_IN, 0, 0)); // status stage
    EXPECT_EQ(pad_usb_address(0), 5);
    const uint32_t before = ohci_transfer_counters()->setups;
    ohci_process_td(hc, 0, td(PID_SETUP, other, 8));
    EXPECT_EQ(ohci_transfer_counters()->setups, before);
    ohci_process_td(hc, 5, td(PID_SETUP, other, 8));
    EXPECT_EQ(ohci_transfer_counters()->setups, before + 1);
    // A function address no present pad has: retired with no data.
    const uint32_t buf = take(16);
    const uint32_t nobody = td(PID_IN, buf, 16);
    EXPECT_EQ(ohci_process_td(hc, 9 | (1u << 7), nobody), 0u);
    EXPECT_EQ(guest_ld32(g(nobody) + 4), buf);
}

TEST_F(OhciTd, InterruptInReportAndRumbleOut)
{
    const uint32_t buf = take(32);
    const uint32_t in_td = td(PID_IN | ROUND, buf, 32);
    EXPECT_EQ(ohci_process_td(hc, 1u << 7, in_td), 0u);
    EXPECT_EQ(guest_ld8(g(buf) + 1), 0x14);
    EXPECT_EQ(guest_ld32(g(in_td) + 4), buf + 20);
    EXPECT_EQ(ohci_transfer_counters()->reports, 1u);

    const uint32_t rumble = take(8);
    for (int i = 0; i < 6; ++i)
        guest_st8(g(rumble) + i, std::array<uint8_t, 6>{0x00, 0x06, 0x00, 0x80, 0xFF, 0xFF}[i]);
    for (const char* allowed : {"1", "0"}) {
        pad_test_env("RECOMP_RUMBLE", allowed);
        pad_test_env("RECOMP_USB_TRACE", "1");
        ohci_model_configure();
        ohci_device_reset_for_test();
        pad_set_present(0, 1);
        const uint32_t out_td = td(PID_OUT, rumble, 6);
        StderrCapture cap;
        EXPECT_EQ(ohci_process_td(hc, 2u << 7, out_td), 0u);
        const std::string log = cap.take();
        EXPECT_EQ(log.find("  [OHCI0] rumble pad 0 left 32768 right 65535 (ep 2)\n") != std::string::npos,
                  allowed[0] == '1')
            << log;
        EXPECT_EQ(guest_ld32(g(out_td) + 4), 0u);
        EXPECT_EQ(ohci_transfer_counters()->outn, 1u);
    }
    pad_test_env("RECOMP_USB_TRACE", nullptr);
    pad_test_env("RECOMP_RUMBLE", nullptr);
    ohci_model_configure();
}

// Two TDs on one endpoint: both retired, done queue newest first, carry kept.
TEST_F(OhciTd, ListWalkRetiresAndChainsTheDoneQueue)
{
    const uint32_t tail = take(16);
    const uint32_t t2 = td(PID_IN | ROUND, take(32), 32, tail);
    const uint32_t t1 = td(PID_IN | ROUND, take(32), 32, t2);
    const uint32_t e = ed(1u << 7, t1 | 2u, tail);
    const uint32_t skipped = ed((1u << 7) | (1u << 14), t1, tail, 0);
    guest_st32(g(e) + 12, skipped);
    uint32_t done = 0x1230;
    EXPECT_EQ(ohci_process_list(hc, e, &done), 2u);
    EXPECT_EQ(done, t2);
    EXPECT_EQ(guest_ld32(g(t2) + 8), t1);
    EXPECT_EQ(guest_ld32(g(t1) + 8), 0x1230u);
    EXPECT_EQ(guest_ld32(g(e) + 8), tail | 2u);
    EXPECT_EQ(cc(t1), 0u);
}

guest_addr g_headp_word;
uint32_t g_driver_value;
uint32_t edit_headp_lookup(uint32_t, uint32_t, uint32_t fallback)
{
    if (g_headp_word)
        guest_st32(g_headp_word, g_driver_value);
    g_headp_word = 0;
    return fallback;
}

TEST_F(OhciTd, DriverEditOfHeadPWins)
{
    const uint32_t tail = take(16);
    const uint32_t other = take(16);
    const uint32_t t1 = td(PID_IN | ROUND, take(32), 32, tail);
    const uint32_t e = ed(1u << 7, t1, tail);
    // The report build reads the key bindings: edit HeadP from there, as a
    // driver on another thread would while the transfer runs.
    pad_test_env("RECOMP_KEYBOARD", "1");
    keys_set_lookup(edit_headp_lookup);
    g_headp_word = g(e) + 8;
    g_driver_value = other;
    uint32_t done = 0;
    StderrCapture cap;
    EXPECT_EQ(ohci_process_list(hc, e, &done), 0u);
    EXPECT_NE(cap.take().find("HeadP changed under the walk"), std::string::npos);
    EXPECT_EQ(guest_ld32(g(e) + 8), other);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(guest_ld32(g(t1) + 8), tail);
}

TEST_F(OhciTd, BrokenLinksEndTheWalk)
{
    const uint32_t t1 = td(PID_IN | ROUND, take(32), 32, 0x7FFFFF00);
    const uint32_t e = ed(1u << 7, t1, take(16));
    uint32_t done = 0;
    StderrCapture cap;
    EXPECT_EQ(ohci_process_list(hc, e, &done), 0u);
    EXPECT_NE(cap.take().find("BAD link"), std::string::npos);
    EXPECT_EQ(ohci_process_list(hc, 0, &done), 0u);
}

} // namespace
