#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/access_decoder.h"
#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_internal.h"

MLOG_MODULE("");
MLOG_MODULE_NAMED(mlog_ohciev, "  [OHCIEV] ");

static OhciController s_hc[2];
static OhciModel s_model;
static uint32_t s_trace_reads;
static uint32_t s_trace_writes;

enum : uint32_t {
    OHCI_TRACE_LINES = 600,
    OHCI_UNDECODED_LINES = 20
};

OhciController* ohci_controller(int index) { return &s_hc[index & 1]; }
OhciModel* ohci_model(void) { return &s_model; }

static int ohci_switch_int(SwitchInt id, int* out)
{
    int64_t v = 0;
    if (!switch_int_given(id, &v))
        return 0;
    *out = int(v);
    return 1;
}

void ohci_model_configure(void)
{
    s_model.trace = switch_flag(SW_USB_TRACE);
    int v = 0;
    s_model.active = (ohci_switch_int(SW_USB_HC, &v) && v == 1) ? 1 : 0;
    s_model.ndp = 4;
    s_model.pad_count = 1;
    s_model.follow_host = 1;
    if (ohci_switch_int(SW_USB_NDP, &v) && v >= 1 && v <= 4)
        s_model.ndp = v;
    if (ohci_switch_int(SW_USB_PADS, &v) && v >= 1 && v <= 4) {
        s_model.pad_count = v;
        s_model.follow_host = 0;
    } else if (s_model.follow_host) {
        s_model.ndp = 4;
    }
    if (s_model.ndp < s_model.pad_count)
        s_model.ndp = s_model.pad_count;
    s_trace_reads = 0;
    s_trace_writes = 0;
    for (uint32_t i = 0; i < 2; ++i) {
        OhciController& hc = s_hc[i];
        hc = OhciController{};
        hc.base = i == 0 ? OHCI_HC0_BASE : OHCI_HC1_BASE;
        hc.index = i;
        hc.regs[OHCI_REVISION / 4] = 0x10;
        hc.regs[OHCI_FM_INTERVAL / 4] = 0x27782EDF;
        hc.regs[OHCI_PERIODIC_START / 4] = 0x3E67;
        hc.regs[OHCI_LS_THRESHOLD / 4] = 0x628;
        hc.regs[OHCI_RH_DESCRIPTOR_A / 4] = uint32_t(s_model.ndp) | 0x200;
        for (int p = 0; p < s_model.ndp; ++p)
            hc.regs[OHCI_RH_PORT_STATUS / 4 + p] = OHCI_PORT_PPS;
    }
}

int ohci_page_trapped(uint32_t guest_address)
{
    if (!s_model.enabled)
        return 0;
    for (const OhciController& hc : s_hc)
        if (guest_address - hc.base < OHCI_PAGE_SIZE)
            return 1;
    return 0;
}

int ohci_mmio_route(struct _CONTEXT* ctx, uint32_t guest_address)
{
    if (!s_model.enabled)
        return 0;
    for (OhciController& hc : s_hc) {
        const uint32_t offset = guest_address - hc.base;
        if (offset >= OHCI_PAGE_SIZE)
            continue;
        if (mmio_decode_access(ctx, offset, &hc, ohci_mmio_read, ohci_mmio_write))
            return 1;
        if (hc.undecoded++ < OHCI_UNDECODED_LINES) {
            uint8_t b[6];
            ohci_context_code(ctx, b);
            LOG_INFO("  [OHCI%d] undecoded access at +0x%03X: %02X %02X %02X %02X %02X %02X", int(hc.index), offset,
                     b[0], b[1], b[2], b[3], b[4], b[5]);
        }
        return 0;
    }
    return 0;
}

int ohci_mmio_access(struct _CONTEXT* ctx, uint32_t guest_address) { return ohci_mmio_route(ctx, guest_address); }

uint64_t ohci_mmio_read(void* controller, uint32_t offset, uint32_t size)
{
    auto* hc = static_cast<OhciController*>(controller);
    if (size == 8) {
        const uint64_t high = ohci_reg_read(hc, offset + 4, 4);
        const uint64_t low = ohci_reg_read(hc, offset, 4);
        return (high << 32) | low;
    }
    return ohci_reg_read(hc, offset, size);
}

void ohci_mmio_write(void* controller, uint32_t offset, uint64_t value, uint32_t size)
{
    auto* hc = static_cast<OhciController*>(controller);
    if (size == 8) {
        ohci_reg_write(hc, offset, uint32_t(value), 4);
        ohci_reg_write(hc, offset + 4, uint32_t(value >> 32), 4);
        return;
    }
    ohci_reg_write(hc, offset, uint32_t(value), size);
}

uint32_t ohci_reg_read(OhciController* hc, uint32_t offset, uint32_t size)
{
    const uint32_t count = ++hc->reads;
    const uint32_t word = offset & ~3u;
    uint32_t v = 0;
    if (word == OHCI_FM_REMAINING)
        v = (count * 977) & 0x3FFF;
    else if (word == OHCI_FM_NUMBER)
        v = (count >> 3) & 0xFFFF;
    else if (word <= 0x60)
        v = hc->regs[word / 4];
    if (size == 1 || size == 2) {
        v >>= (offset & 3) * 8;
        v &= size == 1 ? 0xFFu : 0xFFFFu;
    }
    if (s_model.trace && s_trace_reads < OHCI_TRACE_LINES) {
        ++s_trace_reads;
        LOG_INFO("  [OHCI%d] read  +0x%02X = %08X", int(hc->index), offset, v);
    }
    return v;
}

static void ohci_port_write(OhciController* hc, uint32_t word, uint32_t v)
{
    uint32_t& port = hc->regs[word / 4];
    uint32_t kept = port & ~(v & 0xFFFF0000u);
    if (v & (1u << 0))
        kept &= ~OHCI_PORT_PES;
    if ((v & (1u << 1)) && (kept & OHCI_PORT_CCS))
        kept |= OHCI_PORT_PES;
    if (v & (1u << 8))
        kept |= OHCI_PORT_PPS;
    if (v & (1u << 9))
        kept &= ~OHCI_PORT_PPS;
    if (v & (1u << 4)) {
        if (kept & OHCI_PORT_CCS)
            kept |= OHCI_PORT_PES;
        kept |= OHCI_PORT_PRSC;
        hc->regs[OHCI_INTERRUPT_STATUS / 4] |= OHCI_INT_RHSC;
    }
    port = kept;
}

void ohci_reg_write(OhciController* hc, uint32_t offset, uint32_t value, uint32_t size)
{
    ++hc->writes;
    const uint32_t word = offset & ~3u;
    if (word > 0x60)
        return;
    if (s_model.trace && s_trace_writes < OHCI_TRACE_LINES) {
        ++s_trace_writes;
        LOG_INFO("  [OHCI%d] write +0x%02X = %08X", int(hc->index), offset, value);
    }
    uint32_t* const r = hc->regs;
    // Stored registers merge a 1- or 2-byte write into its byte lanes.
    uint32_t merged = value;
    if (size == 1 || size == 2) {
        const uint32_t shift = (offset & 3) * 8;
        const uint32_t mask = (size == 1 ? 0xFFu : 0xFFFFu) << shift;
        merged = ((value << shift) & mask) | (r[word / 4] & ~mask);
    }
    switch (word) {
    case OHCI_REVISION:
    case OHCI_FM_REMAINING:
    case OHCI_FM_NUMBER:
        break;
    case OHCI_COMMAND_STATUS: {
        uint32_t cmd = r[word / 4] | value;
        if (cmd & OHCI_CMD_HCR) {
            cmd &= ~OHCI_CMD_HCR;
            r[OHCI_CONTROL / 4] &= ~OHCI_CTL_HCFS_MASK;
            r[OHCI_INTERRUPT_STATUS / 4] = 0;
            r[OHCI_INTERRUPT_ENABLE / 4] = 0;
        }
        r[word / 4] = cmd;
        break;
    }
    case OHCI_INTERRUPT_STATUS: {
        if ((value & OHCI_INT_WDH) && (r[word / 4] & OHCI_INT_WDH)) {
            const uint32_t hcca = r[OHCI_HCCA / 4];
            if (hcca)
                ohci_dma_write32(hcca + OHCI_HCCA_DONE_HEAD, 0);
            r[OHCI_DONE_HEAD / 4] = 0;
        }
        r[word / 4] &= ~value;
        ++hc->acks;
        break;
    }
    case OHCI_INTERRUPT_ENABLE:
        r[word / 4] |= value;
        break;
    case OHCI_INTERRUPT_DISABLE:
        r[OHCI_INTERRUPT_ENABLE / 4] &= ~value;
        break;
    case OHCI_RH_DESCRIPTOR_A:
        r[word / 4] = (merged & ~0xFFu) | (r[word / 4] & 0xFFu);
        break;
    case 0x54:
    case 0x58:
    case 0x5C:
    case 0x60:
        ohci_port_write(hc, word, value);
        break;
    default:
        r[word / 4] = merged;
        break;
    }
}

// ---- Guest memory by bus address ---------------------------------------------

guest_addr ohci_dma_translate(uint32_t p)
{
    if (p >= 1 && p <= 0x3FFFFFF) {
        const uint8_t* heap = heap_page_map();
        if (heap && heap[p >> 12])
            return p;
        if (contig_block_remaining(0x80000000u + p) != 0)
            return 0x80000000u + p;
    }
    if (p != 0) {
        guest_addr low = 0, high = 0;
        ohci_title_image_range(&low, &high);
        const bool in_image = p >= low && p < high;
        if (!in_image && p < contig_high_water())
            return 0x80000000u + p;
    }
    return p;
}

static int ohci_range_valid(guest_addr t, uint32_t n)
{
    const uint64_t ram = ohci_ram_size();
    if (t == 0 || ram == 0)
        return 0;
    const uint64_t end = uint64_t(t) + n;
    if (t >= 0x80000000u)
        return end <= 0x84000000u;
    return end <= ram;
}

uint8_t* ohci_dma_span(uint32_t bus, uint32_t length)
{
    const guest_addr t = ohci_dma_translate(bus);
    if (!ohci_range_valid(t, length))
        return nullptr;
    return guest_ptr(t);
}

uint32_t ohci_dma_read32(uint32_t bus)
{
    const guest_addr t = ohci_dma_translate(bus);
    return ohci_range_valid(t, 4) ? guest_ld32(t) : 0;
}

void ohci_dma_write32(uint32_t bus, uint32_t value)
{
    const guest_addr t = ohci_dma_translate(bus);
    if (ohci_range_valid(t, 4))
        guest_st32(t, value);
}

// ---- Event ring ----------------------------------------------------------------

struct OhciEvent {
    uint32_t tick;
    uint32_t kind;
    uint32_t v[6];
};
static OhciEvent s_events[64];
static std::atomic<uint32_t> s_event_counter;

void ohci_event_log(uint32_t kind, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, uint32_t v5)
{
    const uint32_t n = s_event_counter.fetch_add(1);
    OhciEvent& e = s_events[n & 63];
    e.tick = ohci_tick_ms();
    e.kind = kind;
    e.v[0] = v0;
    e.v[1] = v1;
    e.v[2] = v2;
    e.v[3] = v3;
    e.v[4] = v4;
    e.v[5] = v5;
}

void ohci_event_dump(void)
{
    MLOG(mlog_ohciev, MLOG_INFO, "last events (tid-less), oldest first:");
    const uint32_t next = s_event_counter.load();
    for (uint32_t i = 0; i < 64; ++i) {
        const OhciEvent& e = s_events[(next + i) & 63];
        if (e.tick == 0)
            continue;
        MLOG(mlog_ohciev, MLOG_INFO, "t=%u k=%u %08X %08X %08X %08X %08X %08X", e.tick, e.kind, e.v[0], e.v[1], e.v[2],
             e.v[3], e.v[4], e.v[5]);
    }
    fflush(stderr);
}

void ohci_event_history_dump(void) { ohci_event_dump(); }
