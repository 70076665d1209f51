#include "fuzz/support/fuzz_expect.h"
#include "fuzz/support/fuzz_pushbuf.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz/support/fuzz_guest_window.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/sched/kernel_vblank.h"

static volatile uint32_t s_dma_get;
static uint32_t s_put;

uint32_t fuzz_pushbuf_put(uint32_t word)
{
    s_put = (word & 0x40000000u) ? (word & 0x0FFFFFFF) : (s_put + (word & 0xFFFC)) & 0x0FFFFFFF;
    return s_put;
}

volatile uint32_t* nv2a_reg_ptr(uint32_t offset) { return offset == NV2A_REG_DMA_GET ? &s_dma_get : nullptr; }
void nv2a_ack_pass(int) {}
uint64_t vblank_count() { return 0; }
void nv2a_gpu_report(void) {}

void nv2a_method_dispatch(uint32_t subchannel, uint32_t method, uint32_t)
{
    // Incrementing methods may count past 0x1FFC; the executor masks them.
    fuzz_expect(subchannel <= 7 && (method & 3) == 0, "method 0x%X on subchannel %u", method, subchannel);
}

bool fuzz_pushbuf_setup(const uint8_t* data, size_t size, std::vector<uint32_t>* puts)
{
    static bool once = [] {
        setenv("RECOMP_PB_EXEC", "1", 1);
        fuzz_guest_window_init();
        return true;
    }();
    (void)once;
    if (size < 5)
        return false;
    uint32_t at;
    std::memcpy(&at, data, 4);
    at &= FUZZ_RAM_SIZE - 4;
    const size_t n = data[4];
    if (size < 5 + 4 * n)
        return false;
    puts->resize(n);
    if (n)
        std::memcpy(puts->data(), data + 5, 4 * n);
    const uint8_t* bytes = data + 5 + 4 * n;
    size_t len = size - 5 - 4 * n;
    if (len > FUZZ_RAM_SIZE - at)
        len = FUZZ_RAM_SIZE - at;

    s_put = at;
    fuzz_guest_window_clear();
    guest_write(FUZZ_CONTIG_BASE + at, bytes, len);
    nv2a_pb_reset_for_test();
    s_dma_get = 0;
    return true;
}
