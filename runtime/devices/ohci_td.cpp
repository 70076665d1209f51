#include <cstdio>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/ohci_device.h"
#include "runtime/devices/ohci_internal.h"
#include "runtime/devices/pad.h"

MLOG_MODULE("");

namespace {

enum : uint32_t {
    ED_SKIP = 1u << 14,
    ED_HALTED = 1u << 0,
    ED_CARRY = 1u << 1,
    TD_ROUNDING = 1u << 18,
    TD_PID_SETUP = 0,
    TD_PID_OUT = 1,
    TD_PID_IN = 2,
    CC_NO_ERROR = 0,
    CC_STALL = 4,
    CC_DATA_UNDERRUN = 9,
    WALK_LIMIT = 63,
};

OhciTransferCounters s_counters;
struct TdState {
    uint32_t ed_lines, bad_link_lines, headp_lines, td_lines;
    int rumble_allowed = -1;
};
TdState s_td;

bool desc_ok(uint32_t bus) { return bus != 0 && ohci_dma_span(bus, 16) != nullptr; }

int rumble_allowed(void)
{
    if (s_td.rumble_allowed < 0) {
        s_td.rumble_allowed = switch_flag(SW_RUMBLE);
    }
    return s_td.rumble_allowed;
}

} // namespace

OhciTransferCounters* ohci_transfer_counters(void) { return &s_counters; }

void ohci_td_reset_for_test(void) { s_td = TdState{}; }

uint32_t ohci_process_td(OhciController* hc, uint32_t ed_info, uint32_t td)
{
    const int idx = int(hc->index);
    const int trace = ohci_model()->trace;
    const uint32_t w0 = ohci_dma_read32(td);
    const uint32_t cbp = ohci_dma_read32(td + 4);
    const uint32_t be = ohci_dma_read32(td + 12);
    const uint32_t dp = (w0 >> 19) & 3;
    const int32_t length = (cbp != 0 && be >= cbp) ? int32_t(be - cbp + 1) : 0;
    const uint32_t ep = (ed_info >> 7) & 15;
    const uint32_t fa = ed_info & 0x7F;
    int pad = -1;
    for (uint32_t k = 0; k < OHCI_MAX_PADS; ++k)
        if (pad_present(k) && pad_usb_address(k) == fa) {
            pad = int(k);
            break;
        }
    if (pad < 0)
        return CC_NO_ERROR;
    PadDeviceState* d = pad_device(uint32_t(pad));
    if (trace && s_td.td_lines < 80) {
        ++s_td.td_lines;
        LOG_INFO("  [OHCI%d] TD %08X dp=%u ep=%u cbp=%08X be=%08X len=%d", idx, td, dp, ep, cbp, be, length);
    }
    int32_t h = 0;
    if (dp == TD_PID_SETUP) {
        ++s_counters.setups;
        if (length >= 8) {
            const uint8_t* src = ohci_dma_span(cbp, 8);
            if (!src)
                return CC_NO_ERROR;
            std::memcpy(d->setup, src, 8);
            d->response_length = -1;
            d->bytes_sent = 0;
            d->setup_valid = 1;
            h = 8;
            if (trace)
                LOG_DEBUG("  [OHCI%d] SETUP %02X %02X value %04X index %04X len %u", idx, d->setup[0], d->setup[1],
                          d->setup[2] | (d->setup[3] << 8), d->setup[4] | (d->setup[5] << 8),
                          unsigned(d->setup[6] | (d->setup[7] << 8)));
        }
    } else if (dp == TD_PID_OUT || dp == 3) {
        const uint8_t* src = length > 5 ? ohci_dma_span(cbp, 6) : nullptr;
        const bool set_report = d->setup_valid && d->setup[0] == 0x21 && d->setup[1] == 0x09;
        if (src && (ep != 0 || set_report) && rumble_allowed() && src[0] == 0 && src[1] >= 6) {
            const uint16_t left = uint16_t(src[2] | (src[3] << 8));
            const uint16_t right = uint16_t(src[4] | (src[5] << 8));
            if (trace)
                LOG_DEBUG("  [OHCI%d] rumble pad %d left %u right %u (ep %u)", idx, pad, left, right, ep);
            pad_rumble_set(uint32_t(pad), left, right);
        }
        if (ep != 0) {
            ++s_counters.outn;
        } else {
            ++s_counters.out0;
            d->setup_valid = 0;
        }
        ohci_dma_write32(td + 4, 0);
        return CC_NO_ERROR;
    } else if (ep != 0) {
        ++s_counters.reports;
        uint8_t report[32];
        const int32_t n = int32_t(pad_report_build(uint32_t(pad), report, sizeof report));
        h = length < n ? length : n;
        uint8_t* dst = h > 0 ? ohci_dma_span(cbp, uint32_t(h)) : nullptr;
        if (dst)
            std::memcpy(dst, report, size_t(h));
    } else {
        if (!d->setup_valid)
            return CC_NO_ERROR;
        if (d->response_length == -1) {
            d->response_length = pad_control_request(uint32_t(pad), d->setup, d->response, sizeof d->response);
            if (d->response_length < 0) {
                LOG_INFO("  [OHCI%d] STALL: unhandled control request %02X %02X value %04X index %04X len %u", idx,
                         d->setup[0], d->setup[1], d->setup[2] | (d->setup[3] << 8), d->setup[4] | (d->setup[5] << 8),
                         unsigned(d->setup[6] | (d->setup[7] << 8)));
                d->setup_valid = 0;
                return CC_STALL;
            }
            d->bytes_sent = 0;
        }
        int32_t n = d->response_length - d->bytes_sent;
        if (length < n)
            n = length;
        h = n > 0 ? n : 0;
        uint8_t* dst = h > 0 ? ohci_dma_span(cbp, uint32_t(h)) : nullptr;
        if (dst)
            std::memcpy(dst, d->response + d->bytes_sent, size_t(h));
        d->bytes_sent += h;
        if (trace && n > 0)
            LOG_DEBUG("  [OHCI%d] IN ep0 %d bytes (%d/%d)", idx, h, d->bytes_sent, d->response_length);
    }
    ohci_dma_write32(td + 4, h < length ? cbp + uint32_t(h) : 0);
    if (dp == TD_PID_IN && h < length)
        return (w0 & TD_ROUNDING) ? CC_NO_ERROR : CC_DATA_UNDERRUN;
    return CC_NO_ERROR;
}

uint32_t ohci_process_list(OhciController* hc, uint32_t first_ed, uint32_t* done_head)
{
    const int idx = int(hc->index);
    uint32_t retired = 0;
    uint32_t ed = first_ed;
    for (int n = 0; n < int(WALK_LIMIT) && desc_ok(ed); ++n) {
        const uint32_t info = ohci_dma_read32(ed);
        const uint32_t tail = ohci_dma_read32(ed + 4) & ~0xFu;
        uint32_t head = ohci_dma_read32(ed + 8);
        if (ohci_model()->trace && s_td.ed_lines < 60) {
            ++s_td.ed_lines;
            LOG_INFO("  [OHCI%d] ED %08X info=%08X head=%08X tail=%08X next=%08X", idx, ed, info, head, tail,
                     ohci_dma_read32(ed + 12));
        }
        if (!(info & ED_SKIP) && !(head & ED_HALTED)) {
            for (int t = 0; t < int(WALK_LIMIT) && (head & ~0xFu) != tail; ++t) {
                const uint32_t td = head & ~0xFu;
                if (!desc_ok(td))
                    break;
                const uint32_t next_td = ohci_dma_read32(td + 8) & ~0xFu;
                const uint32_t info_now = ohci_dma_read32(ed);
                if (info_now & ED_SKIP)
                    break;
                if (next_td != 0 && !desc_ok(next_td)) {
                    if (s_td.bad_link_lines < 8) {
                        ++s_td.bad_link_lines;
                        LOG_INFO("  [OHCI%d] BAD link: ED %08X head %08X td %08X next %08X", idx, ed, head, td,
                                 next_td);
                    }
                    break;
                }
                ohci_event_log(OHCI_EV_TD_RUN, ed, head, tail, td, next_td, ohci_dma_read32(td));
                const uint32_t cc = ohci_process_td(hc, info_now, td);
                ohci_event_log(OHCI_EV_TD_DONE, td, cc, *done_head, ohci_dma_read32(td + 8), ohci_dma_read32(td + 0x14),
                               0);
                const uint32_t new_head = next_td | (head & ED_CARRY) | (cc ? ED_HALTED : 0);
                uint32_t* headp = reinterpret_cast<uint32_t*>(ohci_dma_span(ed + 8, 4));
                uint32_t expected = head;
                if (!headp || !__atomic_compare_exchange_n(headp, &expected, new_head, false, __ATOMIC_SEQ_CST,
                                                           __ATOMIC_SEQ_CST)) {
                    if (s_td.headp_lines < 8) {
                        ++s_td.headp_lines;
                        LOG_INFO("  [OHCI%d] ED %08X HeadP changed under the walk (%08X -> %08X); the driver's edit "
                                 "stands, TD %08X not retired",
                                 idx, ed, head, expected, td);
                    }
                    break;
                }
                ohci_dma_write32(td, (ohci_dma_read32(td) & 0x0FFFFFFFu) | (cc << 28));
                ohci_dma_write32(td + 8, *done_head);
                *done_head = td;
                ++retired;
                head = new_head;
                if (cc != 0 || (new_head & ~0xFu) == tail)
                    break;
            }
        }
        ed = ohci_dma_read32(ed + 12) & ~0xFu;
    }
    return retired;
}
