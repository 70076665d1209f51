#include "runtime/gpu/pushbuf_walk.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/module_state.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/kernel/memory/memory_window.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("[PB] ");
MLOG_MODULE_NAMED(mlog_trunc, "[TRUNC] ");
MLOG_MODULE_NAMED(mlog_pb, "  [PB] ");

struct PbPending {
    uint32_t remaining, done, method, subchannel;
    bool non_increasing;
};

struct PbWalkState {
    StateAtomic<int> enabled_cached{-1};
    StateAtomic<int> exec_cached{-1};
    StateAtomic<int> scan_cached{-1};
    StateAtomic<int> dma_cached{-1};
    StateAtomic<int> trunc_cached{-1};
    PbWalkerShared shared;
    guest_addr last_jump;
    PbPending pending;
    StateAtomic<uint32_t> frame_truncations;
    uint32_t trunc_lines;
    int inv_count;
    bool inv_full_said;
};
static PbWalkState s_pb;

static int pb_switch(std::atomic<int>& cache, SwitchFlag id)
{
    int v = cache.load(std::memory_order_relaxed);
    if (v < 0) {
        v = switch_flag(id) ? 1 : 0;
        cache.store(v, std::memory_order_relaxed);
    }
    return v;
}

int nv2a_pb_exec(void) { return pb_switch(s_pb.exec_cached, SW_PB_EXEC); }
static int pb_scan(void) { return pb_switch(s_pb.scan_cached, SW_PB_SCAN); }

int nv2a_pb_enabled(void)
{
    int v = s_pb.enabled_cached.load(std::memory_order_relaxed);
    if (v < 0) {
        v = (nv2a_pb_exec() || pb_scan()) ? 1 : 0;
        s_pb.enabled_cached.store(v, std::memory_order_relaxed);
    }
    return v;
}

int nv2a_pb_dma_mode(void)
{
    int v = s_pb.dma_cached.load(std::memory_order_relaxed);
    if (v < 0) {
        char s[8];
        v = (switch_text(SW_PB_WALK, s, sizeof s) && std::strcmp(s, "dma") == 0) ? 1 : 0;
        s_pb.dma_cached.store(v, std::memory_order_relaxed);
    }
    return v;
}

PbWordKind pb_word_kind(uint32_t w)
{
    if ((w & 3) == 1)
        return PB_WORD_JUMP;
    if ((w & 0xE0000003) == 0x20000000)
        return PB_WORD_OLD_JUMP;
    if ((w & 3) == 0 && (w >> 16) == 2)
        return PB_WORD_RETURN;
    if ((w & 3) == 2)
        return PB_WORD_CALL;
    if ((w & 0x00030003) != 0)
        return PB_WORD_UNRECOGNISED;
    return PB_WORD_METHOD;
}

// ---- Walker state ------------------------------------------------------------

static std::atomic<uint64_t> pb_vblank_mark_value;

PbWalkerShared* pb_shared(void) { return &s_pb.shared; }
int nv2a_pb_in_call(void) { return s_pb.shared.in_call; }
guest_addr nv2a_pb_last_jump_target(void) { return s_pb.last_jump; }
PbStats nv2a_pb_stats(void) { return s_pb.shared.stats; }
void nv2a_pb_vblank_mark(void) { pb_vblank_mark_value.store(vblank_count(), std::memory_order_relaxed); }
uint64_t nv2a_pb_vblank_marked(void) { return pb_vblank_mark_value.load(std::memory_order_relaxed); }
uint32_t nv2a_pb_take_frame_truncations(void) { return s_pb.frame_truncations.exchange(0); }

// One data word: inventory, then the executor when dispatch is on.
static void pb_data_word(uint32_t subchannel, uint32_t method, uint32_t parameter)
{
    nv2a_pb_inventory(subchannel, method);
    if (nv2a_pb_exec())
        nv2a_method_dispatch(subchannel, method, parameter);
}

// Cuts [a, *end) to the part inside the contiguous window: PUT, jump and
// call targets come from the title and may point anywhere in 256 MB. A start
// outside the window is reported once and skipped (false). A range end past
// the window is cut there; it is reported when it came from PUT (tail), not
// when it is only the 4 MB reach of a call or jump. The range is then a
// whole number of words, so every read lies inside it.
static bool pb_bound(guest_addr a, guest_addr* end, const char* what, bool tail)
{
    static const uint64_t CONTIG_END = (uint64_t)MEMLAYOUT_CONTIG_BASE + MEMLAYOUT_CONTIG_SIZE;
    if (a >= *end)
        return false;
    if (!guest_range_ok(a, 4, GUEST_WIN_CONTIG)) {
        guest_range_report("[GPU]", what, a, (uint64_t)*end - a);
        return false;
    }
    if (*end > CONTIG_END) {
        if (tail)
            guest_range_report("[GPU]", "push-buffer range end", (guest_addr)CONTIG_END, *end - CONTIG_END);
        *end = (guest_addr)CONTIG_END;
    }
    // Whole words only, so that no read passes the cut end.
    *end = a + ((*end - a) & ~3u);
    return *end > a;
}

// Walks [a, end); returns the words consumed (of followed calls too).
static uint32_t pb_walk(guest_addr a, guest_addr end, bool in_call, uint32_t* jumps, uint32_t* unrecognised)
{
    uint32_t consumed = 0;
    if (!pb_bound(a, &end, in_call ? "push-buffer call target" : "push-buffer range", !in_call))
        return 0;
    if (!in_call) {
        while (s_pb.pending.remaining && a < end) {
            const uint32_t m =
                s_pb.pending.non_increasing ? s_pb.pending.method : s_pb.pending.method + 4 * s_pb.pending.done;
            pb_data_word(s_pb.pending.subchannel, m, guest_ld32(a));
            a += 4;
            ++consumed;
            ++s_pb.pending.done;
            --s_pb.pending.remaining;
        }
        if (s_pb.pending.remaining)
            return consumed;
    }
    while (a < end && consumed < PB_WALK_MAX_WORDS) {
        const uint32_t w = guest_ld32(a);
        ++consumed;
        a += 4;
        switch (pb_word_kind(w)) {
        case PB_WORD_JUMP:
        case PB_WORD_OLD_JUMP: {
            ++*jumps;
            const uint32_t raw = pb_word_kind(w) == PB_WORD_JUMP ? (w & 0xFFFFFFFC) : (w & 0x1FFFFFFC);
            const guest_addr target = (raw & 0x0FFFFFFC) | PB_CONTIG_BASE;
            if (!in_call) {
                s_pb.last_jump = target;
                return consumed;
            }
            a = target;
            end = target + PB_RANGE_MAX_BYTES;
            if (!pb_bound(a, &end, "push-buffer jump target", false))
                return consumed;
            break;
        }
        case PB_WORD_RETURN:
            if (in_call)
                return consumed;
            break;
        case PB_WORD_CALL:
            if (in_call)
                break; // calls do not nest
            {
                ++s_pb.shared.stats.calls;
                const guest_addr target = (w & 0x0FFFFFFC) | PB_CONTIG_BASE;
                s_pb.shared.in_call = 1;
                consumed += pb_walk(target, target + PB_RANGE_MAX_BYTES, true, jumps, unrecognised);
                s_pb.shared.in_call = 0;
            }
            break;
        case PB_WORD_UNRECOGNISED:
            ++*unrecognised;
            break;
        case PB_WORD_METHOD: {
            const uint32_t method = pb_method_of(w), sub = pb_subchannel_of(w), count = pb_count_of(w);
            const bool ni = pb_non_increasing(w);
            for (uint32_t i = 0; i < count; ++i) {
                if (a >= end) {
                    if (!in_call)
                        s_pb.pending = PbPending{count - i, i, method, sub, ni};
                    ++s_pb.shared.stats.truncated;
                    s_pb.frame_truncations.fetch_add(1, std::memory_order_relaxed);
                    if (pb_switch(s_pb.trunc_cached, SW_PB_TRUNC) && s_pb.trunc_lines < 600) {
                        ++s_pb.trunc_lines;
                        MLOG(mlog_trunc, MLOG_INFO, "method 0x%04X count %u done %u va=%08X end=%08X incall=%d", method,
                             count, i, a, end, in_call ? 1 : 0);
                    }
                    return consumed;
                }
                pb_data_word(sub, ni ? method : method + 4 * i, guest_ld32(a));
                a += 4;
                ++consumed;
            }
            break;
        }
        }
    }
    return consumed;
}

void nv2a_pb_walk_range(guest_addr start, guest_addr end)
{
    if (!nv2a_pb_enabled() || start >= end)
        return;
    if (nv2a_pb_exec())
        nv2a_pb_vblank_mark();
    s_pb.last_jump = 0;
    uint32_t jumps = 0, unrecognised = 0;
    const guest_addr stop = (uint64_t)end > (uint64_t)start + PB_RANGE_MAX_BYTES ? start + PB_RANGE_MAX_BYTES : end;
    const uint32_t words = pb_walk(start, stop, false, &jumps, &unrecognised);
    s_pb.shared.stats.words += words;
    s_pb.shared.stats.jumps += jumps;
    s_pb.shared.stats.unrecognised += unrecognised;
    ++s_pb.shared.stats.segments;
}

void nv2a_pfifo_drop_range_pending(void) { s_pb.pending = PbPending{}; }

// ---- Inventory ---------------------------------------------------------------

struct MethodInventoryEntry {
    uint32_t method, subchannel, count;
};
static MethodInventoryEntry pb_inv[PB_INVENTORY_MAX];
static uint16_t pb_inv_index[16384];

static uint32_t pb_inv_slot(uint32_t subchannel, uint32_t method)
{
    return ((subchannel & 7) << 11) | ((method >> 2) & 0x7FF);
}

void nv2a_pb_inventory(uint32_t subchannel, uint32_t method)
{
    uint16_t& slot = pb_inv_index[pb_inv_slot(subchannel, method)];
    if (slot) {
        ++pb_inv[slot - 1].count;
        return;
    }
    if (s_pb.inv_count >= (int)PB_INVENTORY_MAX) {
        if (!s_pb.inv_full_said) {
            s_pb.inv_full_said = true;
            LOG_INFO("method table full at %d -- inventory is truncated", (int)PB_INVENTORY_MAX);
        }
        return;
    }
    pb_inv[s_pb.inv_count] = MethodInventoryEntry{method, subchannel, 1};
    slot = (uint16_t)++s_pb.inv_count;
}

uint32_t nv2a_pb_inventory_count(uint32_t subchannel, uint32_t method)
{
    const uint16_t slot = pb_inv_index[pb_inv_slot(subchannel, method)];
    return slot ? pb_inv[slot - 1].count : 0;
}

int nv2a_pb_inventory_rows(void) { return s_pb.inv_count; }

static const struct {
    uint32_t method;
    const char* name;
} pb_method_names[] = {
    {0x0000, "SET_OBJECT"},
    {0x0100, "NO_OPERATION"},
    {0x0104, "SET_WARNING_ENABLE"},
    {0x0130, "SET_FLIP_READ"},
    {0x0200, "SET_SURFACE_CLIP_HORIZONTAL"},
    {0x0204, "SET_SURFACE_CLIP_VERTICAL"},
    {0x0208, "SET_SURFACE_FORMAT"},
    {0x020C, "SET_SURFACE_PITCH"},
    {0x0210, "SET_SURFACE_COLOR_OFFSET"},
    {0x0214, "SET_SURFACE_ZETA_OFFSET"},
    {0x0300, "SET_ALPHA_TEST_ENABLE"},
    {0x0304, "SET_BLEND_ENABLE"},
    {0x030C, "SET_DEPTH_TEST_ENABLE"},
    {0x0310, "SET_DITHER_ENABLE"},
    {0x0314, "SET_LIGHTING_ENABLE"},
    {0x033C, "SET_CULL_FACE_ENABLE"},
    {0x0340, "SET_DEPTH_MASK"},
    {0x0350, "SET_CLEAR_DEPTH_VALUE"},
    {0x1D8C, "SET_CLEAR_DEPTH"},
    {0x1D90, "SET_COLOR_CLEAR_VALUE"},
    {0x1D94, "CLEAR_SURFACE"},
    {0x1D6C, "SET_ZSTENCIL_CLEAR"},
    {0x0B80, "SET_TRANSFORM_PROGRAM"},
    {0x0B00, "SET_TRANSFORM_CONSTANT"},
    {0x1720, "SET_VERTEX_DATA_ARRAY_OFFSET"},
    {0x1760, "SET_VERTEX_DATA_ARRAY_FORMAT"},
    {0x17FC, "SET_BEGIN_END"},
    {0x1800, "ARRAY_ELEMENT16"},
    {0x1808, "ARRAY_ELEMENT32"},
    {0x1810, "DRAW_ARRAYS"},
    {0x1818, "INLINE_ARRAY"},
    {0x1B00, "SET_TEXTURE_OFFSET"},
    {0x1B04, "SET_TEXTURE_FORMAT"},
    {0x1B08, "SET_TEXTURE_ADDRESS"},
    {0x1B0C, "SET_TEXTURE_CONTROL0"},
    {0x1B14, "SET_TEXTURE_IMAGE_RECT"},
    {0x0FD8, "SET_COMBINER_*"},
};
static_assert(sizeof pb_method_names / sizeof pb_method_names[0] == 37);

const char* nv2a_method_name(uint32_t method)
{
    for (const auto& n : pb_method_names)
        if (n.method == method)
            return n.name;
    return "";
}

void nv2a_pb_report(void)
{
    if (nv2a_pb_exec()) {
        nv2a_gpu_report();
        LOG_INFO("%u pushbuffer calls followed", s_pb.shared.stats.calls);
    }
    if (s_pb.inv_count == 0 || !pb_scan())
        return;
    const PbStats& s = s_pb.shared.stats;
    LOG_INFO("%u segments, %u words, %u jumps, %u calls, %u unrecognised -- %d distinct (subchannel, method) pairs",
             s.segments, s.words, s.jumps, s.calls, s.unrecognised, s_pb.inv_count);
    for (int i = 0; i < s_pb.inv_count; ++i)
        MLOG(mlog_pb, MLOG_INFO, "  subch %u  method 0x%04X  x%-6u %s", pb_inv[i].subchannel, pb_inv[i].method,
             pb_inv[i].count, nv2a_method_name(pb_inv[i].method));
}

void nv2a_pb_reset_for_test(void)
{
    s_pb = PbWalkState{};
    std::memset(pb_inv_index, 0, sizeof pb_inv_index);
    pb_dma_reset();
}
