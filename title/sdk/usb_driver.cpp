#include "title/sdk/usb.h"

#include <cstdio>
#include <cstring>

#include "runtime/devices/ohci.h"
#include "runtime/devices/ohci_thread.h"
#include "title/sdk/sdk_common.h"

namespace {

enum : uint32_t {
    KERNEL_KE_CONNECT_INTERRUPT = 98,
    KERNEL_KE_INITIALIZE_INTERRUPT = 109,
    USB_VECTOR = 1,
    USB_IRQL = 16,
    INTERRUPT_LEVEL_SENSITIVE = 0,
    CONTIGUOUS_BIT = 0x80000000, // guest contiguous address = this | bus address
    PORT_SET_RESET = 1u << 4,
};

// The driver's block, by offset. The HCCA needs 256-byte alignment; the
// block is page-aligned.
constexpr uint32_t BLK_HCCA = 0x000;
constexpr uint32_t BLK_CTL_ED = 0x100;
constexpr uint32_t BLK_CTL_TD = 0x110; // four: SETUP, data or status, status, the tail
constexpr uint32_t BLK_SETUP = 0x150;
constexpr uint32_t BLK_CTL_DATA = 0x160;
constexpr uint32_t CTL_DATA_BYTES = 64;
constexpr uint32_t BLK_INTERRUPT = 0x1C0; // the kernel's interrupt object, 44 bytes
constexpr uint32_t BLK_PORTS = 0x200;
constexpr uint32_t PORT_BYTES = 0x100;
// Within a port's part: two EDs, two TDs per endpoint (the one in
// flight and the tail), a buffer per TD.
constexpr uint32_t PB_IN_ED = 0x00;
constexpr uint32_t PB_OUT_ED = 0x10;
constexpr uint32_t PB_IN_TD = 0x20;
constexpr uint32_t PB_OUT_TD = 0x40;
constexpr uint32_t PB_IN_BUF = 0x60;
constexpr uint32_t IN_BUF_BYTES = 32;
constexpr uint32_t PB_OUT_BUF = 0xA0;
constexpr uint32_t OUT_BUF_BYTES = 8;
constexpr uint32_t TD_BYTES = 16;
constexpr uint32_t CTL_TDS = 4;
static_assert(BLK_PORTS + USB_GAME_PORTS * PORT_BYTES <= USB_BLOCK_BYTES);
static_assert(BLK_CTL_DATA + CTL_DATA_BYTES <= BLK_INTERRUPT);
static_assert(PB_OUT_BUF + 2 * OUT_BUF_BYTES <= PORT_BYTES);

// Descriptor words (OpenHCI).
enum : uint32_t {
    ED_INFO = 0,
    ED_TAIL = 4,
    ED_HEAD = 8,
    ED_NEXT = 12,
    ED_SKIP = 1u << 14,
    ED_HALTED = 1u,
    TD_CONTROL = 0,
    TD_CBP = 4,
    TD_NEXT = 8,
    TD_BE = 12,
    TD_ROUNDING = 1u << 18,
    TD_PID_SETUP = 0u << 19,
    TD_PID_OUT = 1u << 19,
    TD_PID_IN = 2u << 19,
    TD_DATA0 = 2u << 24,
    TD_DATA1 = 3u << 24,
    TD_NOT_ACCESSED = 0xFu << 28,
    LINK_MASK = ~0xFu,
    DONE_QUEUE_LIMIT = 64,
};

// Requests and the identity checks of the enumeration.
enum : uint8_t {
    DESC_DEVICE = 1,
    DESC_CONFIGURATION = 2,
    XID_DESCRIPTOR = 0x42,
    XID_TYPE_GAME_CONTROLLER = 1,
    REPORT_LENGTH = 0x14,
};

enum class Phase : uint8_t {
    empty,
    waiting,
    enumerating,
    ready,
    failed
};

// The enumeration's control transfers, in order.
struct Setup {
    uint8_t type, request;
    uint16_t value, length;
    bool new_address; // sent to address 0
};
enum : uint32_t {
    STEP_DEVICE,
    STEP_ADDRESS,
    STEP_CONFIG,
    STEP_CONFIGURE,
    STEP_XID,
    STEPS
};
const Setup STEP_SETUP[STEPS] = {
    {0x80, 6, DESC_DEVICE << 8, 18, true},         // GET_DESCRIPTOR device
    {0x00, 5, 0, 0, true},                         // SET_ADDRESS port + 1
    {0x80, 6, DESC_CONFIGURATION << 8, 32, false}, // GET_DESCRIPTOR configuration
    {0x00, 9, 0, 0, false},                        // SET_CONFIGURATION (value from the descriptor)
    {0xC1, 6, XID_DESCRIPTOR << 8, 16, false},     // the vendor XID descriptor
};

struct Port {
    Phase phase;
    uint32_t connection;
    uint32_t step;
    uint8_t configuration;
    uint8_t subtype;
    uint8_t report[USB_REPORT_BYTES];
    uint32_t packet;
    bool has_report;
    uint32_t in_tail;  // offset of the IN endpoint's tail TD
    uint32_t out_tail; // offset of the OUT endpoint's tail TD
    bool out_busy;
    bool rumble_waiting;
    uint16_t left, right;
};

struct Driver {
    bool tried, started;
    OhciController* hc;
    guest_addr block;
    int ctl_port; // port whose control transfer is in flight, -1 none
    uint32_t ctl_last_td;
    uint32_t inserted, removed;
    uint32_t connections; // count of pads that became ready
    Port port[USB_GAME_PORTS];
};

Driver s_usb = {false, false, nullptr, 0, -1, 0, 0, 0, 0, {}};

guest_addr at(uint32_t offset) { return s_usb.block + offset; }
uint32_t bus(uint32_t offset) { return (s_usb.block + offset) & ~CONTIGUOUS_BIT; }
uint32_t port_offset(uint32_t p, uint32_t part) { return BLK_PORTS + p * PORT_BYTES + part; }

// The block offset of a bus address the controller handed back, or ~0 when
// it is not a TD of ours.
uint32_t td_offset(uint32_t bus_address)
{
    const uint32_t off = (bus_address | CONTIGUOUS_BIT) - s_usb.block;
    if (off >= USB_BLOCK_BYTES || (off & (TD_BYTES - 1)))
        return ~0u;
    return off;
}

uint32_t reg(uint32_t offset) { return ohci_reg_read(s_usb.hc, offset, 4); }
void reg_put(uint32_t offset, uint32_t value) { ohci_reg_write(s_usb.hc, offset, value, 4); }

void td_fill(uint32_t td, uint32_t control, uint32_t buffer, uint32_t length, uint32_t next)
{
    guest_st32(at(td + TD_CONTROL), control | TD_NOT_ACCESSED);
    guest_st32(at(td + TD_CBP), length ? bus(buffer) : 0);
    guest_st32(at(td + TD_NEXT), bus(next));
    guest_st32(at(td + TD_BE), length ? bus(buffer) + length - 1 : 0);
}

// Drops whatever the ED still holds and clears its halt: HeadP := TailP.
void ed_drain(uint32_t ed) { guest_st32(at(ed + ED_HEAD), guest_ld32(at(ed + ED_TAIL))); }

void ed_skip(uint32_t ed, bool skip)
{
    const uint32_t info = guest_ld32(at(ed + ED_INFO));
    guest_st32(at(ed + ED_INFO), skip ? info | ED_SKIP : info & ~ED_SKIP);
}

// ---- Control pipe ------------------------------------------------------------

void control_submit(int p)
{
    Port& port = s_usb.port[p];
    const Setup& s = STEP_SETUP[port.step];
    const uint16_t value = port.step == STEP_ADDRESS     ? uint16_t(p + 1)
                           : port.step == STEP_CONFIGURE ? port.configuration
                                                         : s.value;
    const uint8_t setup[8] = {s.type, s.request, uint8_t(value),    uint8_t(value >> 8),
                              0,      0,         uint8_t(s.length), uint8_t(s.length >> 8)};
    guest_write(at(BLK_SETUP), setup, sizeof setup);
    const uint32_t td0 = BLK_CTL_TD, td1 = td0 + TD_BYTES, td2 = td1 + TD_BYTES, tail = td2 + TD_BYTES;
    td_fill(td0, TD_PID_SETUP | TD_DATA0, BLK_SETUP, 8, td1);
    if (s.length) {
        guest_fill(at(BLK_CTL_DATA), 0, CTL_DATA_BYTES);
        td_fill(td1, TD_PID_IN | TD_ROUNDING | TD_DATA1, BLK_CTL_DATA, s.length, td2);
        td_fill(td2, TD_PID_OUT | TD_DATA1, 0, 0, tail);
        s_usb.ctl_last_td = td2;
    } else {
        td_fill(td1, TD_PID_IN | TD_DATA1, 0, 0, tail);
        s_usb.ctl_last_td = td1;
    }
    const uint32_t address = s.new_address ? 0 : uint32_t(p + 1);
    guest_st32(at(BLK_CTL_ED + ED_INFO), address | (8u << 16));
    guest_st32(at(BLK_CTL_ED + ED_TAIL), bus(tail));
    guest_st32(at(BLK_CTL_ED + ED_HEAD), bus(td0));
    s_usb.ctl_port = p;
    reg_put(OHCI_COMMAND_STATUS, OHCI_CMD_CLF);
}

void control_next(void)
{
    if (s_usb.ctl_port >= 0)
        return;
    for (int p = 0; p < int(USB_GAME_PORTS); ++p)
        if (s_usb.port[p].phase == Phase::waiting) {
            s_usb.port[p].phase = Phase::enumerating;
            s_usb.port[p].step = STEP_DEVICE;
            control_submit(p);
            return;
        }
}

// ---- Pad endpoints --------------------------------------------------------------

void in_queue(uint32_t p, uint32_t tail)
{
    // The old tail carries the next transfer; the TD just retired (or the
    // other one) becomes the tail.
    const uint32_t other = tail == port_offset(p, PB_IN_TD) ? tail + TD_BYTES : tail - TD_BYTES;
    const uint32_t buffer = port_offset(p, PB_IN_BUF) + (tail - port_offset(p, PB_IN_TD)) / TD_BYTES * IN_BUF_BYTES;
    td_fill(tail, TD_PID_IN | TD_ROUNDING, buffer, IN_BUF_BYTES, other);
    guest_st32(at(port_offset(p, PB_IN_ED) + ED_TAIL), bus(other));
    s_usb.port[p].in_tail = other;
}

void out_queue(uint32_t p)
{
    Port& port = s_usb.port[p];
    const uint32_t tail = port.out_tail;
    const uint32_t other = tail == port_offset(p, PB_OUT_TD) ? tail + TD_BYTES : tail - TD_BYTES;
    const uint32_t buffer = port_offset(p, PB_OUT_BUF) + (tail - port_offset(p, PB_OUT_TD)) / TD_BYTES * OUT_BUF_BYTES;
    const uint8_t report[6] = {
        0, 6, uint8_t(port.left), uint8_t(port.left >> 8), uint8_t(port.right), uint8_t(port.right >> 8)};
    guest_write(at(buffer), report, sizeof report);
    td_fill(tail, TD_PID_OUT, buffer, sizeof report, other);
    guest_st32(at(port_offset(p, PB_OUT_ED) + ED_TAIL), bus(other));
    port.out_tail = other;
    port.out_busy = true;
    port.rumble_waiting = false;
}

void endpoints_open(uint32_t p)
{
    const uint32_t address = p + 1;
    for (uint32_t ed : {port_offset(p, PB_IN_ED), port_offset(p, PB_OUT_ED)}) {
        const uint32_t endpoint = ed == port_offset(p, PB_IN_ED) ? 1 : 2;
        const uint32_t first = ed == port_offset(p, PB_IN_ED) ? port_offset(p, PB_IN_TD) : port_offset(p, PB_OUT_TD);
        guest_st32(at(ed + ED_INFO), address | endpoint << 7 | 32u << 16 | ED_SKIP);
        guest_st32(at(ed + ED_TAIL), bus(first));
        guest_st32(at(ed + ED_HEAD), bus(first));
    }
    Port& port = s_usb.port[p];
    port.in_tail = port_offset(p, PB_IN_TD);
    port.out_tail = port_offset(p, PB_OUT_TD);
    port.out_busy = port.rumble_waiting = false;
    in_queue(p, port.in_tail);
    ed_skip(port_offset(p, PB_IN_ED), false);
    ed_skip(port_offset(p, PB_OUT_ED), false);
}

void endpoints_close(uint32_t p)
{
    for (uint32_t ed : {port_offset(p, PB_IN_ED), port_offset(p, PB_OUT_ED)}) {
        ed_skip(ed, true);
        ed_drain(ed);
    }
}

// ---- Enumeration ------------------------------------------------------------

void port_fail(int p, const char* why)
{
    std::fprintf(stderr, "[SDK] input: the pad on game port %d %s (step %u); left out until plugged again\n", p, why,
                 s_usb.port[p].step);
    s_usb.port[p].phase = Phase::failed;
}

// The control transfer of the port's step has ended with condition code cc.
void control_done(uint32_t cc)
{
    const int p = s_usb.ctl_port;
    s_usb.ctl_port = -1;
    if (p < 0)
        return;
    Port& port = s_usb.port[p];
    if (port.phase != Phase::enumerating)
        return control_next();
    if (cc != 0) {
        ed_drain(BLK_CTL_ED);
        port_fail(p, "stalled a request");
        return control_next();
    }
    uint8_t data[CTL_DATA_BYTES];
    guest_read(data, at(BLK_CTL_DATA), sizeof data);
    bool ok = true;
    switch (port.step) {
    case STEP_DEVICE:
        ok = data[1] == DESC_DEVICE;
        break;
    case STEP_CONFIG:
        ok = data[1] == DESC_CONFIGURATION && data[5] != 0;
        port.configuration = data[5];
        break;
    case STEP_XID:
        ok = data[1] == XID_DESCRIPTOR && data[4] == XID_TYPE_GAME_CONTROLLER;
        port.subtype = data[5];
        break;
    default:
        break;
    }
    if (!ok) {
        port_fail(p, "is not a game pad");
        return control_next();
    }
    if (++port.step < STEPS) {
        control_submit(p);
        return;
    }
    endpoints_open(uint32_t(p));
    port.phase = Phase::ready;
    port.has_report = false;
    if (++s_usb.connections == 0)
        s_usb.connections = 1;
    port.connection = s_usb.connections;
    s_usb.inserted |= 1u << p;
    control_next();
}

void port_gone(uint32_t p)
{
    Port& port = s_usb.port[p];
    if (port.phase == Phase::ready) {
        endpoints_close(p);
        s_usb.removed |= 1u << p;
    }
    if (s_usb.ctl_port == int(p)) {
        ed_drain(BLK_CTL_ED);
        s_usb.ctl_port = -1;
    }
    port = Port{};
}

// The game port of a root-hub port: the runtime's pad k sits on the port
// it names for k, and game port k is pad k.
int game_port(uint32_t root_port)
{
    for (uint32_t k = 0; k < USB_GAME_PORTS; ++k)
        if (ohci_pad_port(k) == root_port)
            return int(k);
    return -1;
}

void ports_changed(void)
{
    uint32_t ndp = reg(OHCI_RH_DESCRIPTOR_A) & 0xFF;
    if (ndp > USB_GAME_PORTS)
        ndp = USB_GAME_PORTS;
    for (uint32_t r = 1; r <= ndp; ++r) {
        const uint32_t offset = OHCI_RH_PORT_STATUS + 4 * (r - 1);
        const uint32_t status = reg(offset);
        if (status & OHCI_PORT_PRSC)
            reg_put(offset, OHCI_PORT_PRSC);
        if (!(status & OHCI_PORT_CSC))
            continue;
        reg_put(offset, OHCI_PORT_CSC);
        const int p = game_port(r);
        if (p < 0)
            continue;
        // A connect while a pad was known is a new pad: the old one left.
        port_gone(uint32_t(p));
        if (!(status & OHCI_PORT_CCS))
            continue;
        reg_put(offset, PORT_SET_RESET);
        if (reg(offset) & OHCI_PORT_PRSC)
            reg_put(offset, OHCI_PORT_PRSC);
        s_usb.port[p].phase = Phase::waiting;
    }
    control_next();
}

// ---- Done queue ---------------------------------------------------------------------

void report_take(uint32_t p, uint32_t td, uint32_t cc)
{
    Port& port = s_usb.port[p];
    const uint32_t buffer = port_offset(p, PB_IN_BUF) + (td - port_offset(p, PB_IN_TD)) / TD_BYTES * IN_BUF_BYTES;
    const uint32_t cbp = guest_ld32(at(td + TD_CBP));
    const uint32_t received = cbp == 0 ? IN_BUF_BYTES : cbp - bus(buffer);
    uint8_t report[USB_REPORT_BYTES];
    guest_read(report, at(buffer), sizeof report);
    if (cc == 0 && received >= USB_REPORT_BYTES && report[0] == 0 && report[1] == REPORT_LENGTH) {
        if (!port.has_report || std::memcmp(report, port.report, sizeof report) != 0)
            ++port.packet;
        std::memcpy(port.report, report, sizeof report);
        port.has_report = true;
    }
    if (cc != 0)
        ed_drain(port_offset(p, PB_IN_ED));
    in_queue(p, port.in_tail);
}

void td_retired(uint32_t td)
{
    const uint32_t cc = guest_ld32(at(td + TD_CONTROL)) >> 28;
    if (td >= BLK_CTL_TD && td < BLK_CTL_TD + CTL_TDS * TD_BYTES) {
        if (cc != 0 || td == s_usb.ctl_last_td)
            control_done(cc);
        return;
    }
    if (td < BLK_PORTS)
        return;
    const uint32_t p = (td - BLK_PORTS) / PORT_BYTES;
    const uint32_t part = (td - BLK_PORTS) % PORT_BYTES;
    Port& port = s_usb.port[p];
    if (port.phase != Phase::ready)
        return;
    if (part == PB_IN_TD || part == PB_IN_TD + TD_BYTES) {
        report_take(p, td, cc);
    } else if (part == PB_OUT_TD || part == PB_OUT_TD + TD_BYTES) {
        if (cc != 0)
            ed_drain(port_offset(p, PB_OUT_ED));
        port.out_busy = false;
        if (port.rumble_waiting)
            out_queue(p);
    }
}

void done_queue(uint32_t head)
{
    // The controller links the queue newest first; retire oldest first.
    uint32_t tds[DONE_QUEUE_LIMIT];
    uint32_t n = 0;
    for (uint32_t b = head & LINK_MASK; b != 0 && n < DONE_QUEUE_LIMIT;) {
        const uint32_t td = td_offset(b);
        if (td == ~0u)
            break;
        tds[n++] = td;
        b = guest_ld32(at(td + TD_NEXT)) & LINK_MASK;
    }
    while (n > 0)
        td_retired(tds[--n]);
}

} // namespace

bool usb_driver_start(void)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    if (s_usb.tried)
        return s_usb.started;
    s_usb.tried = true;
    s_usb.block = sdk_contiguous_alloc(USB_BLOCK_BYTES, 0x1000);
    // Bus address 0 means "none" to the controller: a block at physical 0
    // stays allocated, unused, and the next one serves.
    if (s_usb.block && bus(0) == 0)
        s_usb.block = sdk_contiguous_alloc(USB_BLOCK_BYTES, 0x1000);
    if (!s_usb.block) {
        std::fprintf(stderr, "[SDK] input: no contiguous memory for the USB driver; no pads\n");
        return false;
    }
    s_usb.hc = ohci_controller(ohci_model()->active);
    // Every endpoint of the pads hangs in interrupt slot 0, skipped until its
    // pad is configured: IN 0, OUT 0, IN 1, ... The controller walks all 32
    // slots every pass, so one slot serves them all.
    for (uint32_t p = 0; p < USB_GAME_PORTS; ++p) {
        const uint32_t in = port_offset(p, PB_IN_ED), out = port_offset(p, PB_OUT_ED);
        guest_st32(at(in + ED_INFO), ED_SKIP);
        guest_st32(at(out + ED_INFO), ED_SKIP);
        guest_st32(at(in + ED_NEXT), bus(out));
        guest_st32(at(out + ED_NEXT), p + 1 < USB_GAME_PORTS ? bus(port_offset(p + 1, PB_IN_ED)) : 0);
    }
    guest_st32(at(BLK_HCCA), bus(port_offset(0, PB_IN_ED)));
    guest_st32(at(BLK_CTL_ED + ED_INFO), ED_SKIP);
    const guest_addr object = at(BLK_INTERRUPT);
    sdk_kernel_call(KERNEL_KE_INITIALIZE_INTERRUPT,
                    {object, gfn::input_usb_isr.addr, 0, USB_VECTOR, USB_IRQL, INTERRUPT_LEVEL_SENSITIVE, 0});
    if (sdk_kernel_call(KERNEL_KE_CONNECT_INTERRUPT, {object}) == 0) {
        std::fprintf(stderr, "[SDK] input: the USB interrupt cannot be connected; no pads\n");
        return false;
    }
    reg_put(OHCI_COMMAND_STATUS, OHCI_CMD_HCR);
    reg_put(OHCI_HCCA, bus(BLK_HCCA));
    reg_put(OHCI_CONTROL_HEAD_ED, bus(BLK_CTL_ED));
    reg_put(OHCI_INTERRUPT_ENABLE, OHCI_INT_MIE | OHCI_INT_WDH | OHCI_INT_RHSC);
    reg_put(OHCI_CONTROL, OHCI_CTL_PLE | OHCI_CTL_CLE | OHCI_CTL_HCFS_OPERATIONAL);
    s_usb.started = true;
    return true;
}

uint32_t usb_ready_mask(void)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    uint32_t mask = 0;
    for (uint32_t p = 0; p < USB_GAME_PORTS; ++p)
        if (s_usb.port[p].phase == Phase::ready)
            mask |= 1u << p;
    return mask;
}

void usb_changes_take(uint32_t* inserted, uint32_t* removed)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    *inserted = s_usb.inserted;
    *removed = s_usb.removed;
    s_usb.inserted = s_usb.removed = 0;
}

bool usb_report_get(uint32_t port, uint8_t report[USB_REPORT_BYTES], uint32_t* packet)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    if (port >= USB_GAME_PORTS || s_usb.port[port].phase != Phase::ready)
        return false;
    const Port& p = s_usb.port[port];
    if (p.has_report) {
        std::memcpy(report, p.report, USB_REPORT_BYTES);
    } else {
        // At rest until the first report arrives.
        std::memset(report, 0, USB_REPORT_BYTES);
        report[1] = REPORT_LENGTH;
    }
    *packet = p.packet;
    return true;
}

uint32_t usb_pad_connection(uint32_t port)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    return port < USB_GAME_PORTS && s_usb.port[port].phase == Phase::ready ? s_usb.port[port].connection : 0;
}

uint8_t usb_pad_subtype(uint32_t port)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    return port < USB_GAME_PORTS && s_usb.port[port].phase == Phase::ready ? s_usb.port[port].subtype : 0;
}

bool usb_rumble_send(uint32_t port, uint16_t left, uint16_t right)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    if (port >= USB_GAME_PORTS || s_usb.port[port].phase != Phase::ready)
        return false;
    Port& p = s_usb.port[port];
    p.left = left;
    p.right = right;
    p.rumble_waiting = true;
    if (!p.out_busy)
        out_queue(port);
    return true;
}

int usb_interrupt(void)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    if (!s_usb.started)
        return 0;
    const uint32_t status = reg(OHCI_INTERRUPT_STATUS);
    if (status == 0)
        return 0;
    // The done queue is retired before WDH is acknowledged (which clears the
    // done head): until then the controller leaves the schedule alone, so
    // the descriptors can be rewritten under it.
    if (status & OHCI_INT_WDH)
        done_queue(guest_ld32(at(BLK_HCCA + OHCI_HCCA_DONE_HEAD)));
    // Every bit seen is acknowledged, whether enabled or not: a status left
    // standing is delivered again each pass, and the controller gives up
    // after 200 such deliveries.
    reg_put(OHCI_INTERRUPT_STATUS, status);
    // Ports are read after the acknowledgement, so a change that comes later
    // raises the status again.
    if (status & OHCI_INT_RHSC)
        ports_changed();
    return 1;
}

guest_addr usb_driver_block(void) { return s_usb.block; }

void usb_driver_reset_for_test(void)
{
    SdkLockGuard lock(SDK_LOCK_INPUT);
    s_usb = Driver{false, false, nullptr, 0, -1, 0, 0, 0, 0, {}};
}
