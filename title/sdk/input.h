// The input library's stand-ins: the eight game-pad calls the title makes
// by address, and the USB interrupt routine of its driver.
#pragma once

#include <cstdint>

#include "runtime/core/dispatch.h"
#include "title/sdk/sdk_plan.h"

SDK_PLAN_INPUT(GUEST_DECLARE)

enum : uint32_t {
    // The library's game-pad type record: callers are told apart by its address.
    INPUT_GAMEPAD_TYPE = 0x2C0174,
    INPUT_ERROR_NOT_CONNECTED = 1167,
    INPUT_IO_PENDING = 997, // set state: the report is on its way
    // Capabilities block (26 bytes): the device subtype first, the rest zero.
    INPUT_CAPABILITIES_BYTES = 26,
    INPUT_CAPS_SUBTYPE = 0,
    // State block (22 bytes): packet number, then report bytes 2-19.
    INPUT_STATE_BYTES = 22,
    INPUT_STATE_PACKET = 0,
    INPUT_STATE_PAD = 4,
    INPUT_REPORT_STATE_FIRST = 2,
    // Feedback block (70 bytes): the library's 66-byte header, then the motors.
    INPUT_FEEDBACK_BYTES = 70,
    INPUT_FEEDBACK_LEFT = 0x42,
    INPUT_FEEDBACK_RIGHT = 0x44,
};

// Forgets the handles and the driver (tests).
void input_reset_for_test(void);
