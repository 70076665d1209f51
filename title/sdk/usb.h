// The input library's USB host driver over the active OpenHCI controller:
// root-hub changes, enumeration of the game pads over the control pipe, the
// pads' interrupt IN reports and their rumble OUT reports. Its interrupt
// routine runs on the controller's thread (or at the interrupt gate holder's
// safe point); every entry takes the input lock.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

enum : uint32_t {
    USB_GAME_PORTS = 4,
    USB_REPORT_BYTES = 20,
    USB_BLOCK_BYTES = 0x600, // the driver's contiguous block: HCCA, descriptors, buffers
};

// Starts the driver once: its contiguous block, the interrupt object on the
// USB vector, and the controller reset and made operational with the
// control and periodic lists. false when memory or the interrupt cannot be
// had (reported once); later calls return the first call's answer.
bool usb_driver_start(void);

// Game ports whose pad is enumerated and configured.
uint32_t usb_ready_mask(void);
// Ports whose pad became ready or went away since the last call (both can be
// set for one port); the masks start again from 0.
void usb_changes_take(uint32_t* inserted, uint32_t* removed);
// The pad's latest 20-byte input report and its packet number (it grows when
// the report changes). false when the port has no ready pad.
bool usb_report_get(uint32_t port, uint8_t report[USB_REPORT_BYTES], uint32_t* packet);
// Which connection of the port the ready pad is: a number other than 0 that
// changes each time a pad becomes ready there; 0 when the port has none.
uint32_t usb_pad_connection(uint32_t port);
// The device subtype its XID descriptor gave (0 when not ready).
uint8_t usb_pad_subtype(uint32_t port);
// Queues the 6-byte rumble report 00 06 L R on the pad's OUT endpoint. When
// one is still in flight the newest values follow it. false when not ready.
bool usb_rumble_send(uint32_t port, uint16_t left, uint16_t right);

// The interrupt routine's work: takes and acknowledges every status bit it
// sees, retires the done queue, follows root-hub changes. 1 when there was
// status to take (the interrupt was ours), else 0.
int usb_interrupt(void);

// The driver's block (0 before start) and a fresh state (tests).
guest_addr usb_driver_block(void);
void usb_driver_reset_for_test(void);
