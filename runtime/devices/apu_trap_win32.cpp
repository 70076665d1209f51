// Trapped guest accesses to the APU window: the faulting instruction is
// emulated by the access decoder against the register callbacks.
#include <windows.h>

#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/devices/access_decoder.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE("[APU] ");

static volatile long s_decode_failures;

int apu_mmio_trap(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_addr_value, int is_write)
{
    (void)host_addr;
    MCPXAPUState* s = apu_state();
    if (!s)
        return 0;
    const uint32_t offset = guest_addr_value - APU_MMIO_BASE;
    const int ok = mmio_decode_access(ctx, offset, s, apu_mmio_read_cb, apu_mmio_write_cb);
    if (!ok) {
        if (InterlockedIncrement(&s_decode_failures) <= 20) {
            const uint8_t* rip = (const uint8_t*)(uintptr_t)ctx->Rip;
            LOG_INFO("MMIO decode fail at RIP=%p offset=0x%X: %02X %02X %02X %02X %02X %02X", (void*)rip, offset,
                     rip[0], rip[1], rip[2], rip[3], rip[4], rip[5]);
            std::fflush(stderr);
        }
    }
    apu_diag_mmio_access(s, offset, is_write, ok);
    return ok;
}
