// The DMA walker: follows the command stream from its own GET to PUT the way
// the hardware does, through jumps, one level of calls and returns.
#include <cstdio>

#include "runtime/core/mlog.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("  [PB] ");

// Every position the walker reads is below PB_DMA_LIMIT: with the whole
// contiguous window present, each word read lies inside it.
static_assert((uint32_t)PB_DMA_LIMIT == (uint32_t)MEMLAYOUT_CONTIG_SIZE, "DMA positions span the contiguous window");

struct DmaPending {
    uint32_t remaining, method, subchannel, index;
    bool non_increasing;
};
struct PbHeaderRecord {
    uint32_t address, word;
};
struct PbFlowRecord {
    uint32_t from, word, to;
};

static uint32_t dma_pos = 0xFFFFFFFF;
static DmaPending dma_pending;
static uint32_t dma_return;
static uint32_t dma_last_get_written;
static PbHeaderRecord dma_headers[8];
static uint32_t dma_header_next;
static PbFlowRecord dma_flows[8];
static uint32_t dma_flow_next;
static uint32_t dma_bad_targets;

void pb_dma_reset(void)
{
    dma_pos = 0xFFFFFFFF;
    dma_pending = DmaPending{};
    dma_return = 0;
    dma_last_get_written = 0;
    dma_header_next = dma_flow_next = dma_bad_targets = 0;
}

uint32_t nv2a_pfifo_position(void) { return dma_pos; }

static uint32_t dma_word(uint32_t p) { return guest_ld32(p | PB_CONTIG_BASE); }

static void dma_flow(uint32_t from, uint32_t word, uint32_t to)
{
    dma_flows[dma_flow_next++ & 7] = PbFlowRecord{from, word, to};
    ++pb_shared()->stats.flows;
}

static void dma_write_get(uint32_t v)
{
    if (volatile uint32_t* get = nv2a_reg_ptr(NV2A_REG_DMA_GET))
        *get = v;
    dma_last_get_written = v;
}

// 1 when the target is bad (reported; the run then resyncs to PUT).
static int nv2a_pb_bad_target(uint32_t target, uint32_t word, uint32_t at, uint32_t put)
{
    if (target < PB_DMA_LIMIT)
        return 0;
    const uint32_t n = ++dma_bad_targets;
    ++pb_shared()->stats.bad_targets;
    if (n <= 16 || n % 100 == 0) {
        LOG_INFO("bad target #%u 0x%08X from word 0x%08X at 0x%08X (PUT 0x%08X); resync", n, target, word, at, put);
        if (n <= 4) {
            for (uint32_t i = 0; i < 8 && i < dma_header_next; ++i) {
                const PbHeaderRecord& h = dma_headers[(dma_header_next - 1 - i) & 7];
                LOG_INFO("  earlier header 0x%08X at 0x%08X", h.word, h.address);
            }
            for (uint32_t i = 0; i < 8 && i < dma_flow_next; ++i) {
                const PbFlowRecord& f = dma_flows[(dma_flow_next - 1 - i) & 7];
                LOG_INFO("  earlier flow 0x%08X at 0x%08X -> 0x%08X", f.word, f.from, f.to);
            }
        }
    }
    return 1;
}

// Consumes the pending method's data words up to PUT; returns the words read.
static uint32_t nv2a_pfifo_data_words(uint32_t put)
{
    uint32_t n = 0;
    while (dma_pending.remaining && dma_pos < PB_DMA_LIMIT && dma_pos != put) {
        const uint32_t param = dma_word(dma_pos);
        const uint32_t m = dma_pending.non_increasing ? dma_pending.method : dma_pending.method + 4 * dma_pending.index;
        nv2a_pb_inventory(dma_pending.subchannel, m);
        if (nv2a_pb_exec())
            nv2a_method_dispatch(dma_pending.subchannel, m, param);
        ++dma_pending.index;
        dma_pos = (dma_pos + 4) & 0x0FFFFFFC;
        --dma_pending.remaining;
        ++n;
    }
    return n;
}

void nv2a_pfifo_run(uint32_t put)
{
    if (!nv2a_pb_enabled())
        return;
    put &= 0x0FFFFFFC;
    if (!guest_range_ok(PB_CONTIG_BASE, PB_DMA_LIMIT, GUEST_WIN_CONTIG)) {
        guest_range_report("[GPU]", "push-buffer window", PB_CONTIG_BASE, PB_DMA_LIMIT);
        return;
    }
    if (dma_pos == 0xFFFFFFFF) {
        dma_pos = put;
        dma_pending = DmaPending{};
        return;
    }
    PbWalkerShared* sh = pb_shared();
    const bool exec = nv2a_pb_exec() != 0;
    uint32_t words = nv2a_pfifo_data_words(put), unrecognised = 0, jumps = 0, run_unrec = 0, since_ack = 0;
    bool stop = false;
    while (dma_pos != put) {
        if (exec) {
            volatile uint32_t* get = nv2a_reg_ptr(NV2A_REG_DMA_GET);
            if (get && *get != dma_last_get_written) {
                // The guest moved GET: follow it.
                const uint32_t old = dma_pos;
                sh->in_call = 0;
                dma_pending = DmaPending{};
                dma_pos = *get & 0x0FFFFFFC;
                dma_last_get_written = *get;
                dma_flow(old, 0xFFFFFFFF, dma_pos);
                continue;
            }
            dma_write_get(dma_pos);
            if (++since_ack >= 256) {
                since_ack = 0;
                nv2a_ack_pass(0);
            }
        }
        if (dma_pos >= PB_DMA_LIMIT) {
            stop = true;
            break;
        }
        const uint32_t at = dma_pos, w = dma_word(at);
        ++words;
        dma_headers[dma_header_next++ & 7] = PbHeaderRecord{at, w};
        if (words > PB_DMA_MAX_WORDS || run_unrec > PB_DMA_MAX_UNRECOGNISED) {
            stop = true;
            break;
        }
        dma_pos = at + 4;
        const PbWordKind kind = pb_word_kind(w);
        if (kind == PB_WORD_JUMP || kind == PB_WORD_OLD_JUMP) {
            const uint32_t target = kind == PB_WORD_JUMP ? (w & 0xFFFFFFFC) : (w & 0x1FFFFFFC);
            if (nv2a_pb_bad_target(target, w, at, put)) {
                stop = true;
                break;
            }
            dma_pos = target;
            dma_flow(at, w, target);
            ++jumps;
        } else if (kind == PB_WORD_CALL) {
            const uint32_t target = w & 0xFFFFFFFC;
            if (nv2a_pb_bad_target(target, w, at, put)) {
                stop = true;
                break;
            }
            if (sh->in_call) {
                sh->in_call = 0;
                stop = true;
                break;
            }
            ++sh->stats.calls;
            dma_return = at + 4;
            sh->in_call = 1;
            dma_pos = target;
            dma_flow(at, w, target);
        } else if (kind == PB_WORD_RETURN) {
            if (sh->in_call) {
                dma_pos = dma_return;
                sh->in_call = 0;
                dma_flow(at, w, dma_return);
            }
        } else if (kind == PB_WORD_UNRECOGNISED) {
            ++unrecognised;
            ++run_unrec;
        } else {
            dma_pending = DmaPending{pb_count_of(w), pb_method_of(w), pb_subchannel_of(w), 0, pb_non_increasing(w)};
            run_unrec = 0;
            words += nv2a_pfifo_data_words(put);
        }
    }
    if (stop) {
        dma_pending = DmaPending{};
        dma_pos = put;
    }
    if (exec)
        dma_write_get(dma_pos);
    sh->stats.words += words;
    sh->stats.unrecognised += unrecognised;
    sh->stats.jumps += jumps;
    ++sh->stats.segments;
}

void nv2a_pfifo_resync(uint32_t get)
{
    if (!nv2a_pb_enabled())
        return;
    nv2a_pfifo_drop_range_pending();
    pb_shared()->in_call = 0;
    dma_pending = DmaPending{};
    dma_last_get_written = get & 0x0FFFFFFC;
    const uint32_t old = dma_pos;
    dma_pos = get & 0x0FFFFFFC;
    dma_flow(old, 0xFFFFFFFF, dma_pos);
}
