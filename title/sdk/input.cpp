// The input library's game-pad calls the title makes, over the USB driver
// (usb.h): device masks and changes, open and close, capabilities, state
// and rumble. Handles name a port and the open that made them, so a handle
// of a pad that has gone (or of an earlier open) is refused without a fault.
#include "title/sdk/input.h"

#include <cstdint>

#include "title/sdk/sdk_common.h"
#include "title/sdk/usb.h"

namespace {

enum : uint32_t {
    HANDLE_PORT_BITS = 2,
    HANDLE_PORT_MASK = (1u << HANDLE_PORT_BITS) - 1,
};

// The open handle of each port (0: none), the pad connection it was opened
// on, and the count that makes the next handle.
uint32_t s_handles[USB_GAME_PORTS];
uint32_t s_connections[USB_GAME_PORTS];
uint32_t s_opens;

// The port of a live handle, or -1: a handle outlives neither its close nor
// its pad (a pad plugged in again needs a new open).
int handle_port(uint32_t handle)
{
    if (handle == 0)
        return -1;
    const uint32_t port = handle & HANDLE_PORT_MASK;
    if (s_handles[port] != handle || s_connections[port] != usb_pad_connection(port))
        return -1;
    return int(port);
}

} // namespace

GUEST_FUNCTION(sdk_input_init) { usb_driver_start(); }

GUEST_FUNCTION(sdk_input_get_devices)
{
    const guest_addr type = guest_arg32(0);
    uint32_t mask = 0;
    if (type == INPUT_GAMEPAD_TYPE) {
        SdkLockGuard lock(SDK_LOCK_INPUT);
        mask = usb_ready_mask();
        // The answer covers what happened so far: changes start again from here.
        uint32_t inserted = 0, removed = 0;
        usb_changes_take(&inserted, &removed);
    }
    guest_cpu()->eax = mask;
}

GUEST_FUNCTION(sdk_input_get_device_changes)
{
    const guest_addr type = guest_arg32(0);
    const guest_addr inserted_out = guest_arg32(1);
    const guest_addr removed_out = guest_arg32(2);
    uint32_t inserted = 0, removed = 0;
    if (type == INPUT_GAMEPAD_TYPE)
        usb_changes_take(&inserted, &removed);
    guest_st32(inserted_out, inserted);
    guest_st32(removed_out, removed);
    guest_cpu()->eax = (inserted | removed) != 0 ? 1 : 0;
}

GUEST_FUNCTION(sdk_input_open)
{
    const guest_addr type = guest_arg32(0);
    const uint32_t port = guest_arg32(1);
    uint32_t handle = 0;
    SdkLockGuard lock(SDK_LOCK_INPUT);
    const uint32_t connection = type == INPUT_GAMEPAD_TYPE && port < USB_GAME_PORTS ? usb_pad_connection(port) : 0;
    if (connection != 0) {
        // Never 0: the count starts at 1 and skips 0 when it wraps.
        if (++s_opens > (~0u >> HANDLE_PORT_BITS))
            s_opens = 1;
        handle = s_opens << HANDLE_PORT_BITS | port;
        s_handles[port] = handle;
        s_connections[port] = connection;
    }
    guest_cpu()->eax = handle;
}

GUEST_FUNCTION(sdk_input_close)
{
    const uint32_t handle = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_INPUT);
    const int port = handle_port(handle);
    if (port >= 0)
        s_handles[port] = 0;
}

// Capabilities of an open pad: its subtype, the rest zero. The title asks
// with handle 0 when its open failed: refused, nothing written.
static uint32_t input_capabilities(uint32_t handle, guest_addr block)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    const int port = handle_port(handle);
    if (port < 0)
        return INPUT_ERROR_NOT_CONNECTED;
    for (uint32_t i = 0; i < INPUT_CAPABILITIES_BYTES; ++i)
        guest_st8(block + i, 0);
    guest_st8(block + INPUT_CAPS_SUBTYPE, usb_pad_subtype(uint32_t(port)));
    return 0;
}

static uint32_t input_state(uint32_t handle, guest_addr block)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    const int port = handle_port(handle);
    uint8_t report[USB_REPORT_BYTES];
    uint32_t packet = 0;
    if (port < 0 || !usb_report_get(uint32_t(port), report, &packet))
        return INPUT_ERROR_NOT_CONNECTED;
    guest_st32(block + INPUT_STATE_PACKET, packet);
    // Buttons, analog buttons and sticks exactly as the report carries them.
    for (uint32_t i = INPUT_REPORT_STATE_FIRST; i < USB_REPORT_BYTES; ++i)
        guest_st8(block + INPUT_STATE_PAD + (i - INPUT_REPORT_STATE_FIRST), report[i]);
    return 0;
}

// The title passes whatever handle its frame copy holds, checked or not.
static uint32_t input_rumble(uint32_t handle, guest_addr block)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    const int port = handle_port(handle);
    if (port < 0)
        return INPUT_ERROR_NOT_CONNECTED;
    // The motor words are taken now: the title rewrites the block every
    // frame, long before a transfer that read it later would run.
    const uint16_t left = guest_ld16(block + INPUT_FEEDBACK_LEFT);
    const uint16_t right = guest_ld16(block + INPUT_FEEDBACK_RIGHT);
    return usb_rumble_send(uint32_t(port), left, right) ? INPUT_IO_PENDING : INPUT_ERROR_NOT_CONNECTED;
}

GUEST_FUNCTION(sdk_input_get_capabilities)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr block = guest_arg32(1);
    guest_cpu()->eax = input_capabilities(handle, block);
}

GUEST_FUNCTION(sdk_input_get_state)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr block = guest_arg32(1);
    guest_cpu()->eax = input_state(handle, block);
}

GUEST_FUNCTION(sdk_input_set_state)
{
    const uint32_t handle = guest_arg32(0);
    const guest_addr block = guest_arg32(1);
    guest_cpu()->eax = input_rumble(handle, block);
}

void input_reset_for_test(void)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    for (uint32_t p = 0; p < USB_GAME_PORTS; ++p)
        s_handles[p] = s_connections[p] = 0;
    s_opens = 0;
    usb_driver_reset_for_test();
}

GUEST_FUNCTION(input_usb_isr)
{
    // (interrupt object, context): one controller, one object, nothing to tell apart.
    guest_cpu()->eax = uint32_t(usb_interrupt());
}

GUEST_MODULE_LIST(title_sdk_input_functions, "title/sdk/input", SDK_PLAN_INPUT);
