#pragma once
// The two emulated USB host controllers (OpenHCI register model), their
// trapped register pages, bus-address access to guest memory and the
// diagnostic event ring.
#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _CONTEXT;

enum : uint32_t {
    OHCI_HC0_BASE = 0xFED00000,
    OHCI_HC1_BASE = 0xFED08000,
    OHCI_PAGE_SIZE = 0x1000,
    OHCI_REG_WORDS = 25, // offsets 0x00-0x60
};

// Register offsets.
enum : uint32_t {
    OHCI_REVISION = 0x00,
    OHCI_CONTROL = 0x04,
    OHCI_COMMAND_STATUS = 0x08,
    OHCI_INTERRUPT_STATUS = 0x0C,
    OHCI_INTERRUPT_ENABLE = 0x10,
    OHCI_INTERRUPT_DISABLE = 0x14,
    OHCI_HCCA = 0x18,
    OHCI_PERIOD_CURRENT_ED = 0x1C,
    OHCI_CONTROL_HEAD_ED = 0x20,
    OHCI_CONTROL_CURRENT_ED = 0x24,
    OHCI_BULK_HEAD_ED = 0x28,
    OHCI_BULK_CURRENT_ED = 0x2C,
    OHCI_DONE_HEAD = 0x30,
    OHCI_FM_INTERVAL = 0x34,
    OHCI_FM_REMAINING = 0x38,
    OHCI_FM_NUMBER = 0x3C,
    OHCI_PERIODIC_START = 0x40,
    OHCI_LS_THRESHOLD = 0x44,
    OHCI_RH_DESCRIPTOR_A = 0x48,
    OHCI_RH_DESCRIPTOR_B = 0x4C,
    OHCI_RH_STATUS = 0x50,
    OHCI_RH_PORT_STATUS = 0x54, // ports 1-4 at 0x54, 0x58, 0x5C, 0x60
};

// Register bits the model acts on.
enum : uint32_t {
    OHCI_CTL_PLE = 1u << 2,
    OHCI_CTL_CLE = 1u << 4,
    OHCI_CTL_BLE = 1u << 5,
    OHCI_CTL_HCFS_MASK = 3u << 6,
    OHCI_CTL_HCFS_OPERATIONAL = 0x80,
    OHCI_CMD_HCR = 1u << 0,
    OHCI_CMD_CLF = 1u << 1,
    OHCI_CMD_BLF = 1u << 2,
    OHCI_INT_WDH = 1u << 1,
    OHCI_INT_SF = 1u << 2,
    OHCI_INT_RHSC = 1u << 6,
    OHCI_INT_MIE = 1u << 31,
    OHCI_PORT_CCS = 1u << 0,
    OHCI_PORT_PES = 1u << 1,
    OHCI_PORT_PPS = 1u << 8,
    OHCI_PORT_CSC = 1u << 16,
    OHCI_PORT_PRSC = 1u << 20,
    OHCI_HCCA_FRAME_NUMBER = 0x80,
    OHCI_HCCA_DONE_HEAD = 0x84,
};

struct OhciController {
    uint32_t base;
    uint32_t regs[OHCI_REG_WORDS];
    uint32_t reads;
    uint32_t writes;
    uint32_t undecoded;
    uint32_t index;
    uint8_t periodic_slot_printed;
    uint8_t periodic_list_printed;
    uint32_t acks; // guest writes to HcInterruptStatus
};

struct OhciModel {
    int enabled;
    int trace;
    int active;      // controller that carries the pads
    int ndp;         // root-hub ports, 1-4
    int pad_count;   // 1-4
    int follow_host; // pads follow the host's connected pads
};

OhciController* ohci_controller(int index);
OhciModel* ohci_model(void);
// Reads the switches into the model and fills both controllers with their
// start values; ohci_init's first steps, callable from tests.
void ohci_model_configure(void);

void ohci_init(void);
int ohci_page_trapped(uint32_t guest_address);
int ohci_mmio_route(struct _CONTEXT* ctx, uint32_t guest_address);
uint64_t ohci_mmio_read(void* controller, uint32_t offset, uint32_t size);
void ohci_mmio_write(void* controller, uint32_t offset, uint64_t value, uint32_t size);
uint32_t ohci_reg_read(OhciController* hc, uint32_t offset, uint32_t size);
void ohci_reg_write(OhciController* hc, uint32_t offset, uint32_t value, uint32_t size);

// Register words as the controller thread sees them (aligned 32-bit).
inline uint32_t ohci_reg(const OhciController* hc, uint32_t offset) { return hc->regs[offset / 4]; }
inline void ohci_reg_set(OhciController* hc, uint32_t offset, uint32_t value) { hc->regs[offset / 4] = value; }

// Guest memory by bus address, as the driver writes it into descriptors.
guest_addr ohci_dma_translate(uint32_t bus);
uint8_t* ohci_dma_span(uint32_t bus, uint32_t length);
uint32_t ohci_dma_read32(uint32_t bus);
void ohci_dma_write32(uint32_t bus, uint32_t value);

enum {
    OHCI_EV_TD_RUN = 1,
    OHCI_EV_TD_DONE = 2,
    OHCI_EV_DONE_QUEUE = 3,
    OHCI_EV_ISR_ENTER = 4,
    OHCI_EV_ISR_RETURN = 5,
};
void ohci_event_log(uint32_t kind, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3 = 0, uint32_t v4 = 0,
                    uint32_t v5 = 0);
void ohci_event_dump(void);
// The names the trap route and the crash report use.
int ohci_mmio_access(struct _CONTEXT* ctx, uint32_t guest_address);
void ohci_event_history_dump(void);
