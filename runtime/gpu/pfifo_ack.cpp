#include <atomic>

#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/kernel/sched/kernel_vblank.h"

static const PfifoAckEntry pfifo_ack_table[6] = {
    {NV2A_REG_PFB_WBC, 0x00010000},    {NV2A_REG_PMC_INTR, 0xFFFFFFFF},    {NV2A_REG_PBUS_INTR, 0xFFFFFFFF},
    {NV2A_REG_PFIFO_INTR, 0xFFFFFFFF}, {NV2A_REG_PGRAPH_INTR, 0xFFFFFFFF}, {NV2A_REG_PCRTC_INTR, 0xFFFFFFFF},
};
static const PfifoAckEntry pfifo_status_table[2] = {
    {NV2A_REG_PFIFO_RUNOUT, 0x10},
    {NV2A_REG_PFIFO_CACHE1_STATUS, 0x10},
};

void nv2a_ack_pass(int hold)
{
    const bool vblank_owned = vblank_ack_active() != 0;
    for (const PfifoAckEntry& e : pfifo_ack_table) {
        if (hold && e.reg == NV2A_REG_PFB_WBC)
            continue;
        uint32_t mask = e.mask;
        // The vertical-blank acknowledge thread owns the blank's bits.
        if (vblank_owned && e.reg == NV2A_REG_PMC_INTR)
            mask &= ~NV2A_PMC_PCRTC_BIT;
        if (vblank_owned && e.reg == NV2A_REG_PCRTC_INTR)
            mask &= ~NV2A_PCRTC_VBLANK_BIT;
        volatile uint32_t* r = nv2a_reg_ptr(e.reg);
        if (!r || !(*r & mask))
            continue;
        // Atomic, so a bit the guest or the blank sets meanwhile survives.
        std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(r)).fetch_and(~mask);
    }
}

void nv2a_status_pass(void)
{
    for (const PfifoAckEntry& e : pfifo_status_table) {
        volatile uint32_t* r = nv2a_reg_ptr(e.reg);
        if (r && !(*r & e.mask))
            std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(r)).fetch_or(e.mask);
    }
}
