// The NV2A register window: plain guest memory at 0xFD000000 (16 MB). The
// guest reads and writes registers with ordinary loads and stores; the
// emulation touches the few it models directly in that memory.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Register offsets into the window that the push-buffer side models.
enum : uint32_t {
    NV2A_REG_PMC_INTR = 0x000100,
    NV2A_REG_PBUS_INTR = 0x001100,
    NV2A_REG_PFIFO_INTR = 0x002100,
    NV2A_REG_PFIFO_RUNOUT = 0x002400,
    NV2A_REG_PFIFO_CACHE1_STATUS = 0x003214,
    NV2A_REG_PFB_WBC = 0x100410,
    NV2A_REG_PGRAPH_INTR = 0x400100,
    NV2A_REG_PGRAPH_400B10 = 0x400B10,
    NV2A_REG_PCRTC_INTR = 0x600100,
    NV2A_REG_PCRTC_START = 0x600800,
    NV2A_REG_DMA_PUT = 0x800040,
    NV2A_REG_DMA_GET = 0x800044,

    NV2A_WINDOW_SIZE = 0x1000000,
};

// Host pointer to the 32-bit register at byte offset `offset`; null when the
// window does not exist or the word would pass the window's end.
volatile uint32_t* nv2a_reg_ptr(uint32_t offset);

// With RECOMP_PEEK set: one line of guest words ("  label: [addr]=word ...").
void nv2a_peek_dump(const char* label);
