// The input library over the real USB controller model: a memory window with a
// synthetic image, the kernel's interrupt and contiguous exports, the
// controller's passes run here on a test clock (4 ms each), and host pads
// injected into the pad model. A small poller makes the title's per-frame
// calls (changes, open on insertion, close on removal, state).
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/core/guest_cpu.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_device.h"
#include "runtime/devices/ohci_thread.h"
#include "runtime/kernel/callpath/kernel_bridge_seams.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_thunks.h"
#include "runtime/kernel/memory/kernel_contig.h"
#include "runtime/kernel/memory/kernel_heap.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_interrupts.h"
#include "tests/devices/pad_test_support.h"
#include "tests/kit/test_guest.h"
#include "tests/kit/kernel_window.h"
#include "tests/kit/xbe_builder.h"
#include "title/sdk/input.h"
#include "title/sdk/usb.h"
#include "title/title_addresses.h"

extern const GuestFunctionList title_sdk_input_functions;

namespace {

constexpr uint32_t PASS_MS = 4;
constexpr uint32_t FRAME_PASSES = 4; // the poller runs every 16 ms
const PadHostState AT_REST{};

// What the title's per-frame poll does with the library, for four ports.
struct Poller {
    guest_addr state = 0; // four 22-byte state blocks
    uint32_t handle[USB_GAME_PORTS] = {};
    uint32_t inserted_seen = 0, removed_seen = 0;

    uint32_t call(GuestEntry f, std::initializer_list<uint32_t> args) { return guest_call_stdcall(f, args); }
    void poll(guest_addr masks)
    {
        call(gfn::sdk_input_get_device_changes, {INPUT_GAMEPAD_TYPE, masks, masks + 4});
        const uint32_t inserted = guest_ld32(masks), removed = guest_ld32(masks + 4);
        inserted_seen |= inserted;
        removed_seen |= removed;
        for (uint32_t p = 0; p < USB_GAME_PORTS; ++p) {
            if (removed >> p & 1) {
                if (handle[p])
                    call(gfn::sdk_input_close, {handle[p]});
                handle[p] = 0;
            }
            if (inserted >> p & 1)
                handle[p] = call(gfn::sdk_input_open, {INPUT_GAMEPAD_TYPE, p, 0, 0});
            if (handle[p])
                call(gfn::sdk_input_get_state, {handle[p], state + INPUT_STATE_BYTES * p});
        }
    }
    std::vector<uint8_t> pad(uint32_t p) const
    {
        std::vector<uint8_t> out(INPUT_STATE_BYTES - INPUT_STATE_PAD);
        guest_read(out.data(), state + INPUT_STATE_BYTES * p + INPUT_STATE_PAD, out.size());
        return out;
    }
    uint32_t packet(uint32_t p) const { return guest_ld32(state + INPUT_STATE_BYTES * p + INPUT_STATE_PACKET); }
};

// Report bytes 2-19 the pad model builds for a host pad: what the title must read.
std::vector<uint8_t> model_report(uint32_t pad)
{
    uint8_t report[PAD_REPORT_SIZE];
    EXPECT_EQ(pad_report_fill(pad, report, sizeof report), PAD_REPORT_SIZE);
    return std::vector<uint8_t>(report + 2, report + PAD_REPORT_SIZE);
}

class InputUsb : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string log = window_.place();
        ASSERT_TRUE(window_.placed()) << log;
        StderrCapture err;
        title_addresses_install();
        ASSERT_EQ(dispatch_table_build(&title_sdk_input_functions, 1), DISPATCH_OK);
        pad_test_clean();
        for (const char* n : {"RECOMP_USB_TRACE", "RECOMP_USB_NDP", "RECOMP_USB_PADS", "RECOMP_USB_PORT",
                              "RECOMP_USB_WAIT_S", "RECOMP_HC_FIXED_TICK"})
            pad_test_env(n, nullptr);
        pad_test_env("RECOMP_HC_FIXED_TICK", "1");
        ohci_model_configure();
        ohci_device_reset_for_test();
        ohci_thread_reset_for_test();
        irq_reset_for_test();
        input_reset_for_test();
        hc_ = ohci_controller(0);
        {
            const GuestCpuState saved = *guest_cpu();
            ohci_thread_begin();
            *guest_cpu() = saved;
        }
        err.take();
        poller_.state = guest_alloc(4 * INPUT_STATE_BYTES, 16);
        masks_ = guest_alloc(8, 16);
        feedback_ = guest_alloc(INPUT_FEEDBACK_BYTES, 16);
        ASSERT_NE(poller_.state, 0u);
    }
    void TearDown() override
    {
        input_reset_for_test();
        irq_reset_for_test();
        pad_test_clean();
        pad_set_clock_for_test(nullptr);
        ohci_device_reset_for_test();
        window_.release();
    }

    // One controller pass; the interrupt routine runs on this thread on a
    // worker stack, as it would on the controller's thread.
    int pass()
    {
        g_pad_test_now += PASS_MS;
        const GuestCpuState saved = *guest_cpu();
        const int ended = ohci_thread_pass();
        *guest_cpu() = saved;
        return ended;
    }
    // Frames of the title: four passes, then the poll. Returns the frames run
    // until done() held (limit + 1 when it never did).
    template <typename F> uint32_t frames_until(uint32_t limit, F done)
    {
        for (uint32_t f = 1; f <= limit; ++f) {
            for (uint32_t i = 0; i < FRAME_PASSES; ++i)
                EXPECT_EQ(pass(), 0);
            poller_.poll(masks_);
            if (done())
                return f;
        }
        return limit + 1;
    }
    // Passes alone (the title polls nothing); the count until done() held.
    template <typename F> uint32_t passes_until(uint32_t limit, F done)
    {
        for (uint32_t i = 1; i <= limit; ++i) {
            EXPECT_EQ(pass(), 0);
            if (done())
                return i;
        }
        return limit + 1;
    }
    uint32_t start()
    {
        guest_call_stdcall(gfn::sdk_input_init, {0, 0});
        return guest_call_stdcall(gfn::sdk_input_get_devices, {INPUT_GAMEPAD_TYPE});
    }
    // Starts the library and waits (at most 200 ms) for the pad on port 0.
    uint32_t bring_up()
    {
        EXPECT_EQ(start(), 0u) << "enumeration takes a few passes";
        return frames_until(200 / (PASS_MS * FRAME_PASSES), [&] { return poller_.handle[0] != 0; });
    }
    uint32_t status() const { return ohci_reg(hc_, OHCI_INTERRUPT_STATUS); }

    KernelWindow window_;
    OhciController* hc_ = nullptr;
    Poller poller_;
    guest_addr masks_ = 0, feedback_ = 0;
};

TEST_F(InputUsb, pad_arrives_within_200_ms_and_its_buttons_and_sticks_reach_the_state_block)
{
    PadHostState host{};
    host.buttons = 0x1000 | 0x0001; // A and d-pad up
    host.thumb_lx = 20000;
    host.thumb_ry = -30000;
    host.right_trigger = 200;
    pad_host_override(0, &host);
    const uint32_t frames = bring_up();
    EXPECT_LE(frames * FRAME_PASSES * PASS_MS, 200u) << "insertion seen by the poll";
    ASSERT_EQ(poller_.inserted_seen, 1u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_devices, {INPUT_GAMEPAD_TYPE}), 1u);
    EXPECT_TRUE(pad_configured(0));
    EXPECT_EQ(pad_usb_address(0), 1u);

    // The first report may still be in flight: one more frame.
    frames_until(1, [] { return true; });
    const std::vector<uint8_t> expected = model_report(0);
    EXPECT_NE(expected, std::vector<uint8_t>(18, 0)) << "the injected state shows in the report";
    EXPECT_EQ(poller_.pad(0), expected);
    const uint32_t packet = poller_.packet(0);

    // A new state reaches the block within a frame, with a new packet number.
    host.buttons = 0x0020; // BACK
    host.thumb_lx = -12000;
    pad_host_override(0, &host);
    frames_until(2, [] { return false; });
    EXPECT_EQ(poller_.pad(0), model_report(0));
    EXPECT_GT(poller_.packet(0), packet);

    // Capabilities of the open handle: the subtype of the pad's XID descriptor.
    const guest_addr caps = guest_alloc(INPUT_CAPABILITIES_BYTES, 16);
    guest_fill(caps, 0xEE, INPUT_CAPABILITIES_BYTES);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_capabilities, {poller_.handle[0], caps}), 0u);
    EXPECT_EQ(guest_ld8(caps + INPUT_CAPS_SUBTYPE), 2u);
    EXPECT_EQ(guest_ld8(caps + INPUT_CAPABILITIES_BYTES - 1), 0u);
}

TEST_F(InputUsb, rumble_reaches_the_pad_with_the_motor_words_of_the_call)
{
    pad_host_override(0, &AT_REST);
    ASSERT_LE(bring_up(), 200u / 16);
    ohci_model()->trace = 1;
    StderrCapture err;
    guest_st16(feedback_ + INPUT_FEEDBACK_LEFT, 0x8000);
    guest_st16(feedback_ + INPUT_FEEDBACK_RIGHT, 0xFFFF);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_set_state, {poller_.handle[0], feedback_}), INPUT_IO_PENDING);
    // The title's next frame copy overwrites the block before the transfer runs.
    guest_st16(feedback_ + INPUT_FEEDBACK_LEFT, 0);
    guest_st16(feedback_ + INPUT_FEEDBACK_RIGHT, 0);
    // Two calls in one frame: the second follows the first.
    guest_st16(feedback_ + INPUT_FEEDBACK_LEFT, 0x1234);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_set_state, {poller_.handle[0], feedback_}), INPUT_IO_PENDING);
    guest_st16(feedback_ + INPUT_FEEDBACK_LEFT, 0);
    frames_until(2, [] { return false; });
    ohci_model()->trace = 0;
    const std::string log = err.take();
    const size_t first = log.find("  [OHCI0] rumble pad 0 left 32768 right 65535 (ep 2)\n");
    const size_t second = log.find("  [OHCI0] rumble pad 0 left 4660 right 0 (ep 2)\n");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_EQ(count_occurrences(log, "] rumble pad"), 2);
}

TEST_F(InputUsb, second_pad_comes_and_goes_and_its_old_handle_is_refused_without_a_fault)
{
    PadHostState host{};
    pad_host_override(0, &host);
    ASSERT_LE(bring_up(), 200u / 16);
    host.buttons = 0x0002;
    pad_host_override(1, &host);
    // The model attaches it after 50 counted passes; enumeration follows.
    EXPECT_LE(frames_until(30, [&] { return poller_.handle[1] != 0; }), 30u);
    EXPECT_EQ(poller_.inserted_seen, 3u);
    EXPECT_EQ(pad_usb_address(1), 2u);
    frames_until(1, [] { return true; });
    EXPECT_EQ(poller_.pad(1), model_report(1));
    const uint32_t old = poller_.handle[1];

    // Unplugged: the model lets 1.5 s pass before the pad leaves.
    pad_host_override(1, nullptr);
    EXPECT_LE(frames_until(110, [&] { return poller_.removed_seen != 0; }), 110u);
    EXPECT_EQ(poller_.removed_seen, 2u);
    EXPECT_EQ(poller_.handle[1], 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_devices, {INPUT_GAMEPAD_TYPE}), 1u);

    // The handle the title may still hold: every call refuses it and writes nothing.
    const guest_addr block = guest_alloc(INPUT_FEEDBACK_BYTES, 16);
    guest_fill(block, 0xEE, INPUT_FEEDBACK_BYTES);
    const struct {
        GuestEntry entry;
        uint32_t handle;
    } refused[] = {
        {gfn::sdk_input_get_state, old},
        {gfn::sdk_input_set_state, old},
        {gfn::sdk_input_get_capabilities, old},
        {gfn::sdk_input_get_capabilities, 0},
        {gfn::sdk_input_set_state, 0},
        {gfn::sdk_input_set_state, 0xCDCDCDCD},
        {gfn::sdk_input_get_state, poller_.handle[0] + 4}, // port 0's number, an open that never was
    };
    for (const auto& r : refused)
        EXPECT_EQ(guest_call_stdcall(r.entry, {r.handle, block}), INPUT_ERROR_NOT_CONNECTED)
            << std::hex << r.entry.addr << " handle " << r.handle;
    std::vector<uint8_t> after(INPUT_FEEDBACK_BYTES);
    guest_read(after.data(), block, after.size());
    EXPECT_EQ(after, std::vector<uint8_t>(INPUT_FEEDBACK_BYTES, 0xEE));
    guest_call_stdcall(gfn::sdk_input_close, {old}); // closing it again changes nothing
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_state, {poller_.handle[0], block}), 0u);

    // A handle the title never closed, because it polled nothing while the
    // pad left and came back, does not serve the new pad.
    pad_host_override(1, &host);
    EXPECT_LE(frames_until(30, [&] { return poller_.handle[1] != 0; }), 30u);
    const uint32_t held = poller_.handle[1];
    pad_host_override(1, nullptr);
    EXPECT_LE(passes_until(500, [] { return (usb_ready_mask() & 2) == 0; }), 500u);
    pad_host_override(1, &host);
    EXPECT_LE(passes_until(200, [] { return (usb_ready_mask() & 2) != 0; }), 200u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_state, {held, block}), INPUT_ERROR_NOT_CONNECTED);
    const uint32_t fresh = guest_call_stdcall(gfn::sdk_input_open, {INPUT_GAMEPAD_TYPE, 1, 0, 0});
    EXPECT_NE(fresh, 0u);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_state, {fresh, block}), 0u);
}

TEST_F(InputUsb, idle_controller_keeps_running_for_10_s_of_passes)
{
    // 2500 passes of 4 ms on the test clock stand for 10 s: the controller's
    // stopping guard counts deliveries, not time, so the passes are what matter.
    pad_host_override(0, &AT_REST);
    ASSERT_LE(bring_up(), 200u / 16);
    StderrCapture err;
    const uint32_t acks = hc_->acks;
    uint32_t ended = 0;
    for (uint32_t i = 0; i < 2500; ++i) {
        ended |= uint32_t(pass());
        if (i % FRAME_PASSES == 0)
            poller_.poll(masks_);
    }
    EXPECT_EQ(ended, 0u);
    const std::string log = err.take();
    EXPECT_EQ(log.find("stopping"), std::string::npos) << log;
    EXPECT_GT(hc_->acks, acks + 2000) << "the routine took an interrupt nearly every pass";
    EXPECT_EQ(poller_.removed_seen, 0u);
    EXPECT_NE(poller_.handle[0], 0u);
}

TEST_F(InputUsb, interrupt_routine_acknowledges_every_bit_it_saw)
{
    ASSERT_EQ(start(), 0u);
    const guest_addr object = irq_connected_interrupt(1);
    ASSERT_NE(object, 0u);
    EXPECT_EQ(guest_ld32(object + IRQ_OBJ_ROUTINE), gfn::input_usb_isr.addr);
    // Bits the driver never enabled (start of frame, a reserved one) too.
    const uint32_t cases[] = {OHCI_INT_SF, OHCI_INT_SF | 0x20, OHCI_INT_WDH | OHCI_INT_SF, 0x7F};
    for (uint32_t bits : cases) {
        hc_->regs[OHCI_INTERRUPT_STATUS / 4] = bits;
        EXPECT_EQ(guest_call_stdcall(gfn::input_usb_isr, {object, 0}), 1u) << bits;
        EXPECT_EQ(status(), 0u) << bits;
    }
    EXPECT_EQ(guest_call_stdcall(gfn::input_usb_isr, {object, 0}), 0u) << "nothing to take: not ours";
}

TEST_F(InputUsb, other_device_types_and_bad_ports_get_nothing)
{
    pad_host_override(0, &AT_REST);
    ASSERT_LE(bring_up(), 200u / 16);
    const struct {
        uint32_t type, port;
    } opens[] = {{INPUT_GAMEPAD_TYPE + 4, 0},
                 {0, 0},
                 {INPUT_GAMEPAD_TYPE, 1},
                 {INPUT_GAMEPAD_TYPE, 4},
                 {INPUT_GAMEPAD_TYPE, 0xFFFFFFFF}};
    for (const auto& o : opens)
        EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_open, {o.type, o.port, 0, 0}), 0u) << o.type << " " << o.port;
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_devices, {INPUT_GAMEPAD_TYPE + 4}), 0u);
    guest_st32(masks_, 0xAAAA);
    guest_st32(masks_ + 4, 0xBBBB);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_device_changes, {0, masks_, masks_ + 4}), 0u);
    EXPECT_EQ(guest_ld32(masks_), 0u);
    EXPECT_EQ(guest_ld32(masks_ + 4), 0u);
    // The port's pad itself opens, and a second open retires the first handle.
    const uint32_t again = guest_call_stdcall(gfn::sdk_input_open, {INPUT_GAMEPAD_TYPE, 0, 0, 0});
    EXPECT_NE(again, 0u);
    EXPECT_NE(again, poller_.handle[0]);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_state, {poller_.handle[0], poller_.state}),
              INPUT_ERROR_NOT_CONNECTED);
    EXPECT_EQ(guest_call_stdcall(gfn::sdk_input_get_state, {again, poller_.state}), 0u);
}

} // namespace
