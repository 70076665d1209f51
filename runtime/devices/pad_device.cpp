#include <cstring>

#include "runtime/devices/ohci_device.h"
#include "runtime/devices/pad.h"

static int s_present[OHCI_MAX_PADS];
static PadDeviceState s_dev[OHCI_MAX_PADS];

static const uint8_t DEVICE_DESCRIPTOR[18] = {0x12, 0x01, 0x10, 0x01, 0x00, 0x00, 0x00, 0x08, 0x5E,
                                              0x04, 0x89, 0x02, 0x21, 0x01, 0x00, 0x00, 0x00, 0x01};
static const uint8_t CONFIG_DESCRIPTOR[32] = {
    0x09, 0x02, 0x20, 0x00, 0x01, 0x01, 0x00, 0x80, 0x32, // configuration
    0x09, 0x04, 0x00, 0x00, 0x02, 0x58, 0x42, 0x00, 0x00, // interface
    0x07, 0x05, 0x81, 0x03, 0x20, 0x00, 0x04,             // interrupt IN
    0x07, 0x05, 0x02, 0x03, 0x20, 0x00, 0x04,             // interrupt OUT
};
static const uint8_t XID_DESCRIPTOR[16] = {0x10, 0x42, 0x00, 0x01, 0x01, 0x02, 0x14, 0x06,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static const uint8_t INPUT_CAPS[20] = {0x00, 0x14, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
static const uint8_t OUTPUT_CAPS[6] = {0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF};

int pad_present(uint32_t pad) { return pad < OHCI_MAX_PADS && s_present[pad]; }
void pad_set_present(uint32_t pad, int present)
{
    if (pad < OHCI_MAX_PADS)
        s_present[pad] = present ? 1 : 0;
}
PadDeviceState* pad_device(uint32_t pad) { return &s_dev[pad & 3]; }
uint8_t pad_usb_address(uint32_t pad) { return s_dev[pad & 3].address; }
int pad_configured(uint32_t pad) { return s_dev[pad & 3].configuration != 0; }

void pad_device_reset(uint32_t pad)
{
    PadDeviceState& d = s_dev[pad & 3];
    d.address = 0;
    d.configuration = 0;
    d.setup_valid = 0;
    d.response_length = -1;
    d.bytes_sent = 0;
}

void ohci_device_reset_for_test(void)
{
    for (uint32_t k = 0; k < OHCI_MAX_PADS; ++k) {
        s_present[k] = 0;
        s_dev[k] = PadDeviceState{};
        pad_device_reset(k);
    }
    *ohci_transfer_counters() = OhciTransferCounters{};
    ohci_td_reset_for_test();
}

static int respond(const uint8_t* data, uint32_t data_length, uint32_t wlength, uint8_t* buffer, uint32_t capacity)
{
    uint32_t n = data_length;
    if (wlength < n)
        n = wlength;
    if (capacity < n)
        n = capacity;
    std::memcpy(buffer, data, n);
    return int(n);
}

int pad_control_request(uint32_t pad, const uint8_t setup[8], uint8_t* buffer, uint32_t capacity)
{
    const uint8_t type = setup[0];
    const uint8_t request = setup[1];
    const uint16_t value = uint16_t(setup[2] | (setup[3] << 8));
    const uint16_t length = uint16_t(setup[6] | (setup[7] << 8));
    const bool to_host = type & 0x80;
    const uint8_t value_high = uint8_t(value >> 8);
    PadDeviceState& d = s_dev[pad & 3];
    switch ((type >> 5) & 3) {
    case 0: // standard
        switch (request) {
        case 0:
            if (to_host && capacity >= 2) {
                const uint8_t status[2] = {0, 0};
                return respond(status, 2, length, buffer, capacity);
            }
            return -1;
        case 1:
        case 3:
        case 11:
            return 0;
        case 5:
            d.address = uint8_t(value & 0x7F);
            return 0;
        case 6:
            if (value_high == 1)
                return respond(DEVICE_DESCRIPTOR, sizeof DEVICE_DESCRIPTOR, length, buffer, capacity);
            if (value_high == 2)
                return respond(CONFIG_DESCRIPTOR, sizeof CONFIG_DESCRIPTOR, length, buffer, capacity);
            return -1;
        case 8:
            if (to_host && capacity >= 1)
                return respond(&d.configuration, 1, length, buffer, capacity);
            return -1;
        case 9:
            d.configuration = uint8_t(value & 0xFF);
            return 0;
        default:
            return -1;
        }
    case 1: // class
        if (request == 1 && to_host) {
            uint8_t report[32];
            const uint32_t n = pad_report_build(pad, report, sizeof report);
            return respond(report, n, length, buffer, capacity);
        }
        return -1;
    case 2: // vendor
        if (!to_host)
            return 0;
        if (request == 6 && value_high == 0x42)
            return respond(XID_DESCRIPTOR, sizeof XID_DESCRIPTOR, length, buffer, capacity);
        if (request == 1 && value_high == 1)
            return respond(INPUT_CAPS, sizeof INPUT_CAPS, length, buffer, capacity);
        if (request == 1 && value_high == 2)
            return respond(OUTPUT_CAPS, sizeof OUTPUT_CAPS, length, buffer, capacity);
        return -1;
    default:
        return -1;
    }
}
