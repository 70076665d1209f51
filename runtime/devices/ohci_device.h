#pragma once
// The emulated game pads on the active controller's root hub, and the
// descriptor walk that runs their transfers.
#include <cstdint>

#include "runtime/devices/ohci.h"

enum : uint32_t {
    OHCI_MAX_PADS = 4
};

struct PadDeviceState {
    uint8_t address;
    uint8_t configuration;
    uint8_t setup[8];
    int setup_valid;
    int32_t response_length; // -1: not built for the last SETUP yet
    int32_t bytes_sent;
    uint8_t response[64];
};

struct OhciTransferCounters {
    uint32_t reports;
    uint32_t setups;
    uint32_t out0;
    uint32_t outn;
};

// Present flags (attached to a root-hub port) and the device states.
int pad_present(uint32_t pad);
void pad_set_present(uint32_t pad, int present);
PadDeviceState* pad_device(uint32_t pad);
uint8_t pad_usb_address(uint32_t pad);
int pad_configured(uint32_t pad);
// Address and configuration 0, no SETUP pending, no response, nothing sent.
void pad_device_reset(uint32_t pad);
int pad_control_request(uint32_t pad, const uint8_t setup[8], uint8_t* buffer, uint32_t buffer_length);
OhciTransferCounters* ohci_transfer_counters(void);

uint32_t ohci_process_list(OhciController* hc, uint32_t first_ed, uint32_t* done_head);
uint32_t ohci_process_td(OhciController* hc, uint32_t ed_info, uint32_t td);
// Forgets pads, counters and trace limits (tests).
void ohci_device_reset_for_test(void);
void ohci_td_reset_for_test(void);
