// One cycle of the push-buffer thread: acknowledge, fences, probes, walk new
// command words, publish GET, and the diagnostic lines.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_regs.h"
#include "runtime/gpu/pfifo.h"
#include "runtime/gpu/pfifo_host.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/memory_window.h"

MLOG_MODULE("  [NV2A] ");
MLOG_MODULE_NAMED(mlog_fb, "  [FB] ");
MLOG_MODULE_NAMED(mlog_wrap, "[WRAP] ");

enum : uint32_t {
    PFIFO_PROBES_MAX = 8,
    PFIFO_RESCAN_MS = 2000,
    PFIFO_TAIL_BYTES = 0x80000,
    PFIFO_WRAP_LINES = 600,
    PFIFO_MCPX_CLOCK = 0x20010,
};

struct PfifoThreadState {
    uint32_t last_put, lowest_put, highest_put, last_walk_ms, last_get_written;
    uint32_t last_pcrtc, fb_watch_ms, fb_sum, report_ms, wrap_lines;
    bool fb_sum_valid, report_started;
};

struct PfifoHold {
    guest_addr address;
    uint32_t value;
};

struct PfifoState {
    PfifoThreadState thread = {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0, 0, 0, false, false};
    int dsp_count;
    int hold_count;
    StateAtomic<uint32_t> walks;
    StateAtomic<uint64_t> walk_ticks;
    StateAtomic<int> ack_lag{-1};
    StateAtomic<int> report_period{-1};
    StateAtomic<int> wraplog{-1};
};
static PfifoState s_pf;
static guest_addr pf_dsp_ack[PFIFO_PROBES_MAX];
static PfifoHold pf_holds[PFIFO_PROBES_MAX];

void nv2a_pfifo_walk_stats(uint32_t* walks, uint64_t* ticks)
{
    *walks = s_pf.walks.load();
    *ticks = s_pf.walk_ticks.load();
}

static int pf_env_number(std::atomic<int>& cache, SwitchInt id)
{
    int v = cache.load(std::memory_order_relaxed);
    if (v < 0) {
        v = (int)switch_int(id);
        if (v < 0)
            v = 0;
        cache.store(v, std::memory_order_relaxed);
    }
    return v;
}

// Probe lists, parsed at start.
void pfifo_parse_probes(void)
{
    s_pf.dsp_count = s_pf.hold_count = 0;
    char text[192];
    if (switch_text(SW_DSP_ACK, text, 128)) {
        const char* p = text;
        while (*p && s_pf.dsp_count < (int)PFIFO_PROBES_MAX) {
            char* end = nullptr;
            const unsigned long a = std::strtoul(p, &end, 0);
            if (end == p)
                break;
            pf_dsp_ack[s_pf.dsp_count++] = (guest_addr)a;
            p = *end == ',' ? end + 1 : end;
        }
        if (s_pf.dsp_count)
            MLOG(mlog_untagged, MLOG_INFO, "  DSP ack: %d command word(s) will be completed immediately",
                 s_pf.dsp_count);
    }
    if (switch_text(SW_POKE, text, sizeof text)) {
        const char* p = text;
        while (*p && s_pf.hold_count < (int)PFIFO_PROBES_MAX) {
            char* end = nullptr;
            const unsigned long a = std::strtoul(p, &end, 0);
            if (end == p)
                break;
            uint32_t v = 0;
            if (*end == ':') {
                const char* q = end + 1;
                v = (uint32_t)std::strtoul(q, &end, 0);
            }
            pf_holds[s_pf.hold_count++] = PfifoHold{(guest_addr)a, v};
            p = *end == ',' ? end + 1 : end;
        }
        if (s_pf.hold_count)
            MLOG(mlog_untagged, MLOG_INFO, "  POKE: holding %d guest global(s) -- bring-up probe, not a fix",
                 s_pf.hold_count);
    }
}

static void pfifo_probes(void)
{
    for (int i = 0; i < s_pf.dsp_count; ++i)
        if (nv2a_guest_word_ok(pf_dsp_ack[i], 0x4000) && guest_ld32(pf_dsp_ack[i]) != 0)
            guest_st32(pf_dsp_ack[i], 0);
    for (int i = 0; i < s_pf.hold_count; ++i)
        if (nv2a_guest_word_ok(pf_holds[i].address, 0x4000) && guest_ld32(pf_holds[i].address) != pf_holds[i].value)
            guest_st32(pf_holds[i].address, pf_holds[i].value);
}

static void pfifo_fb_watch(uint32_t now_ms)
{
    const guest_addr fb = kernel_hal_display_address();
    const uint32_t pitch = kernel_hal_display_pitch();
    if (!fb || !pitch || (s_pf.thread.fb_watch_ms && now_ms - s_pf.thread.fb_watch_ms < 1000))
        return;
    s_pf.thread.fb_watch_ms = now_ms;
    const uint64_t bytes = 480ull * pitch;
    if (!guest_range_ok(fb, bytes, GUEST_WIN_MEMORY))
        return;
    uint32_t sum = 0, nonzero = 0;
    const uint32_t words = (uint32_t)(bytes / 4);
    for (uint32_t i = 0; i < words; ++i) {
        const uint32_t w = guest_ld32(fb + 4 * i);
        sum = sum * 33 + w;
        nonzero += w != 0;
    }
    MLOG(mlog_fb, MLOG_INFO, "0x%08X sum=%08X nonzero=%u/%u %s", fb, sum, nonzero, words,
         s_pf.thread.fb_sum_valid && s_pf.thread.fb_sum == sum ? "same" : "CHANGED");
    s_pf.thread.fb_sum = sum;
    s_pf.thread.fb_sum_valid = true;
}

static guest_addr pf_guest(uint32_t x) { return (x & 0x0FFFFFFF) | MEMLAYOUT_CONTIG_BASE; }

static void pfifo_wrap_line(uint32_t put)
{
    int on = s_pf.wraplog.load(std::memory_order_relaxed);
    if (on < 0) {
        on = switch_flag(SW_PB_WRAPLOG) ? 1 : 0;
        s_pf.wraplog.store(on, std::memory_order_relaxed);
    }
    if (!on)
        return;
    if (s_pf.thread.wrap_lines >= PFIFO_WRAP_LINES)
        return;
    ++s_pf.thread.wrap_lines;
    // The highest PUT may be the very end of the contiguous window (or a
    // stray value past it): a word outside the window prints as dashes.
    const guest_addr hi = pf_guest(s_pf.thread.highest_put) & ~3u;
    char words[6][9];
    for (int i = 0; i < 6; ++i) {
        const guest_addr a = hi - 8 + 4u * (uint32_t)i;
        if (guest_range_ok(a, 4, GUEST_WIN_CONTIG))
            std::snprintf(words[i], sizeof words[i], "%08X", guest_ld32(a));
        else
            std::memcpy(words[i], "--------", 9);
    }
    MLOG(mlog_wrap, MLOG_INFO,
         "last_put=%08X put_hi=%08X put_lo=%08X put=%08X words@put_hi-8: %s %s | @hi: %s %s %s %s",
         s_pf.thread.last_put, s_pf.thread.highest_put, s_pf.thread.lowest_put, put, words[0], words[1], words[2],
         words[3], words[4], words[5]);
}

static void pfifo_walk_range_mode(uint32_t put)
{
    if (s_pf.thread.lowest_put == 0 || s_pf.thread.lowest_put > put)
        s_pf.thread.lowest_put = put;
    if (s_pf.thread.highest_put < put)
        s_pf.thread.highest_put = put;
    const uint32_t l = s_pf.thread.last_put;
    if (l == 0)
        return; // the first PUT ever seen is only remembered
    if (put > l) {
        nv2a_pb_walk_range(pf_guest(l), pf_guest(put));
    } else if (put < l) {
        pfifo_wrap_line(put);
        uint32_t tail_end = s_pf.thread.lowest_put + PFIFO_TAIL_BYTES > s_pf.thread.highest_put
                                ? s_pf.thread.lowest_put + PFIFO_TAIL_BYTES
                                : s_pf.thread.highest_put;
        // The tail guess (lowest PUT + 512 KB) stops at the end of contiguous
        // memory; a PUT past it is the walker's to report.
        if (tail_end > MEMLAYOUT_CONTIG_SIZE && s_pf.thread.highest_put <= MEMLAYOUT_CONTIG_SIZE)
            tail_end = MEMLAYOUT_CONTIG_SIZE;
        nv2a_pb_walk_range(pf_guest(l), pf_guest(tail_end));
        const guest_addr jt = nv2a_pb_last_jump_target();
        const uint32_t s = (jt != 0 && (jt & 0x0FFFFFFF) < put) ? (jt & 0x0FFFFFFF) : s_pf.thread.lowest_put;
        if (put > s)
            nv2a_pb_walk_range(pf_guest(s), pf_guest(put));
    }
}

int nv2a_pfifo_cycle(void)
{
    volatile uint32_t* put_reg = nv2a_reg_ptr(NV2A_REG_DMA_PUT);
    volatile uint32_t* get_reg = nv2a_reg_ptr(NV2A_REG_DMA_GET);
    if (!put_reg || !get_reg)
        return 0;
    const int hold = nv2a_flip_hold_active();
    nv2a_ack_pass(hold);
    nv2a_status_pass();
    nv2a_fence_exec(0);
    const int lag = pf_env_number(s_pf.ack_lag, SW_ACK_LAG_MS);
    if (lag > 0)
        pfifo_host_sleep((uint32_t)lag);
    pfifo_probes();
    const bool walk_flag = memlayout_pb_exec() != 0;
    const uint32_t now_ms = pfifo_host_ms();
    if (walk_flag)
        pfifo_fb_watch(now_ms);

    const uint32_t put = *put_reg;
    int walked = 0;
    if (!hold && (put != s_pf.thread.last_put || now_ms - s_pf.thread.last_walk_ms > PFIFO_RESCAN_MS)) {
        const uint64_t t0 = pfifo_host_counter();
        if (nv2a_pb_dma_mode()) {
            const uint32_t get = *get_reg;
            if (s_pf.thread.last_get_written == 0xFFFFFFFF || s_pf.thread.last_get_written != get)
                nv2a_pfifo_resync(get);
            if (put != s_pf.thread.last_put)
                nv2a_pfifo_run(put);
        } else {
            pfifo_walk_range_mode(put);
        }
        int period = pf_env_number(s_pf.report_period, SW_PB_REPORT_MS);
        if (period < 100)
            period = 100;
        if (walk_flag) {
            if (!s_pf.thread.report_started) {
                s_pf.thread.report_started = true;
                s_pf.thread.report_ms = now_ms;
            } else if (now_ms - s_pf.thread.report_ms >= (uint32_t)period) {
                s_pf.thread.report_ms = now_ms;
                nv2a_pb_report();
            }
        }
        *get_reg = put;
        s_pf.thread.last_get_written = put;
        nv2a_fence_exec(1);
        s_pf.thread.last_put = put;
        s_pf.thread.last_walk_ms = now_ms;
        s_pf.walk_ticks.fetch_add(pfifo_host_counter() - t0);
        s_pf.walks.fetch_add(1);
        if (memlayout_pb_trace())
            LOG_DEBUG("DMA_PUT = 0x%08X  DMA_GET = 0x%08X%s", put, *get_reg, *get_reg != put ? "  (GPU behind)" : "");
        walked = 1;
    }
    if (walk_flag) {
        volatile uint32_t* start = nv2a_reg_ptr(NV2A_REG_PCRTC_START);
        if (start && *start != s_pf.thread.last_pcrtc) {
            s_pf.thread.last_pcrtc = *start;
            LOG_INFO("PCRTC_START = 0x%08X", s_pf.thread.last_pcrtc);
        }
    }
    if (!memlayout_apu_trapped())
        if (uint8_t* mcpx = memlayout_mcpx_host())
            std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(mcpx + PFIFO_MCPX_CLOCK)).fetch_add(1);
    const guest_addr kdata = kernel_data_block();
    if (kdata && nv2a_guest_word_ok(kdata + KDATA_TICK_COUNT, 0x4000))
        guest_st32(kdata + KDATA_TICK_COUNT, now_ms);
    if (*get_reg == *put_reg)
        nv2a_fence_exec(1);
    return walked;
}

uint32_t nv2a_pfifo_last_put(void) { return s_pf.thread.last_put; }

void nv2a_pfifo_reset_for_test(void) { s_pf = PfifoState{}; }
