// The front-end and voice state log (RECOMP_APU_STATELOG): pauses, methods
// that use a current voice set by another thread, methods on looping voices,
// and what the voice processor sees of looping, paused and locked voices.
// Times are millisecond ticks.
#include <atomic>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE_NAMED(mlog_st, "[APU-ST] ");
MLOG_MODULE_NAMED(mlog_fe, "[APU-FE] ");
MLOG_MODULE_NAMED(mlog_loopw, "[APU-LOOPW] ");
MLOG_MODULE_NAMED(mlog_pos, "[APU-POS] ");

enum : uint32_t {
    ST_UNREAD = 2,
    ST_INTERLEAVE_FIRST = 80,
    ST_INTERLEAVE_EVERY = 500,
    ST_POS_MS = 2000,
    ST_LOCKED_MS = 1000,
    ST_INACTIVE_MS = 1000,
};

static uint32_t st_on = ST_UNREAD;
static std::atomic<uint32_t> st_next_thread{0};
static thread_local uint32_t st_thread;
static uint32_t st_fecv_thread, st_feav_thread;
static uint32_t st_interleaves;
static uint8_t st_paused_known[APU_MAX_VOICES], st_paused[APU_MAX_VOICES];
static uint64_t st_pos_ms[APU_MAX_VOICES];
static uint64_t st_lock_reported[APU_MAX_VOICES]; // the lock start already reported
static uint64_t st_inactive_ms;

int apu_diag_statelog_on(void)
{
    if (st_on == ST_UNREAD)
        st_on = switch_flag(SW_APU_STATELOG) ? 1 : 0;
    return (int)st_on;
}

// A small number per host thread, in the order threads first reach the log.
static uint32_t st_thread_id(void)
{
    if (!st_thread)
        st_thread = ++st_next_thread;
    return st_thread;
}

static bool st_loops(MCPXAPUState* s, uint32_t v) { return (apu_vword(s, v, APU_V_FORMAT) & APU_FMT_LOOP) != 0; }

static void st_interleave(MCPXAPUState* s, uint32_t method, uint32_t arg, const char* what, uint32_t setter)
{
    ++st_interleaves;
    if (st_interleaves > ST_INTERLEAVE_FIRST && st_interleaves % ST_INTERLEAVE_EVERY != 0)
        return;
    MLOG(mlog_fe, MLOG_INFO,
         "t=%llu interleave #%u: thread %lu method %04X arg %08X uses %s set by thread %lu (FECV %u FEAV %08X)",
         (unsigned long long)apu_tick_ms(), st_interleaves, (unsigned long)st_thread_id(), method, arg, what,
         (unsigned long)setter, s->regs[APU_REG_FECV] & 0xFFFF, s->regs[APU_REG_FEAV]);
}

void apu_diag_fe_method(MCPXAPUState* s, uint32_t method, uint32_t arg)
{
    if (!apu_diag_statelog_on())
        return;
    const uint32_t me = st_thread_id();
    const uint64_t t = apu_tick_ms();
    switch (method) {
    case 0x2F8:
        st_fecv_thread = me;
        return;
    case 0x120:
        st_feav_thread = me;
        return;
    case 0x140:
        if ((arg & 0xFFFF) < APU_MAX_VOICES)
            MLOG(mlog_st, MLOG_INFO, "t=%llu FE PAUSE v=%u -> %u", (unsigned long long)t, arg & 0xFFFF,
                 (arg >> 18) & 1);
        break;
    case 0x124:
        if (st_feav_thread && st_feav_thread != me)
            st_interleave(s, method, arg, "FEAV", st_feav_thread);
        break;
    case 0x128:
        if ((arg & 0xFFFF) < APU_MAX_VOICES && st_loops(s, arg & 0xFFFF))
            MLOG(mlog_st, MLOG_INFO, "t=%llu OFF looping v=%u fmt %08X", (unsigned long long)t, arg & 0xFFFF,
                 apu_vword(s, arg & 0xFFFF, APU_V_FORMAT));
        break;
    default:
        break;
    }
    const uint32_t v = apu_method_voice(s, method, arg);
    if (v >= APU_MAX_VOICES)
        return;
    if (method != 0x128 && method != 0x140 && st_fecv_thread && st_fecv_thread != me)
        st_interleave(s, method, arg, "FECV", st_fecv_thread);
    const bool quiet = method == 0x2FC || method == 0x360 || method == 0x364 || method == 0x368 || method == 0x37C;
    if (!quiet && st_loops(s, v))
        MLOG(mlog_loopw, MLOG_INFO, "t=%llu thread %lu method %04X arg %08X on looping v=%d (active %u)",
             (unsigned long long)t, (unsigned long)me, method, arg, (int)v,
             (apu_vword(s, v, APU_V_STATE) & APU_STATE_ACTIVE) ? 1u : 0u);
}

void apu_diag_state_vp_frame(MCPXAPUState* s)
{
    if (!apu_diag_statelog_on())
        return;
    const uint64_t t = apu_tick_ms();
    bool inactive_reported = false;
    for (uint32_t list = 0; list < 3; list++) {
        uint32_t cur = s->regs[APU_REG_LIST_2D_TOP + list * 0xC] & 0xFFFF;
        for (uint32_t n = 0; n < APU_MAX_VOICES && cur < APU_MAX_VOICES; n++) {
            const uint32_t v = cur;
            cur = apu_vword(s, v, APU_V_LINK) & 0xFFFF;
            const uint32_t state = apu_vword(s, v, APU_V_STATE);
            const bool loops = st_loops(s, v);
            if (!(state & APU_STATE_ACTIVE)) {
                if (loops && !inactive_reported && t - st_inactive_ms >= ST_INACTIVE_MS) {
                    inactive_reported = true;
                    MLOG(mlog_st, MLOG_INFO, "t=%llu VP looping v=%u in list but INACTIVE (idle trap)",
                         (unsigned long long)t, v);
                }
                continue;
            }
            const uint8_t paused = (state & APU_STATE_PAUSED) ? 1 : 0;
            if (st_paused_known[v] && paused != st_paused[v])
                MLOG(mlog_st, MLOG_INFO, "t=%llu VP v=%u paused %u -> %u (state %08X fmt %08X cbo %u)",
                     (unsigned long long)t, v, st_paused[v], paused, state, apu_vword(s, v, APU_V_FORMAT),
                     apu_vword(s, v, APU_V_CUR_OFFSET) & 0xFFFFFF);
            st_paused_known[v] = 1, st_paused[v] = paused;
            if (loops && (st_pos_ms[v] == 0 || t - st_pos_ms[v] >= ST_POS_MS)) {
                st_pos_ms[v] = t ? t : 1;
                MLOG(mlog_pos, MLOG_INFO, "t=%llu v=%u cbo %u lbo %u ebo %u locked %d", (unsigned long long)t, v,
                     apu_vword(s, v, APU_V_CUR_OFFSET) & 0xFFFFFF, apu_vword(s, v, APU_V_LOOP_OFFSET) & 0xFFFFFF,
                     apu_vword(s, v, APU_V_END_OFFSET) & 0xFFFFFF, s->voice_locked[v] ? 1 : 0);
            }
            const uint64_t since = apu_voice_lock_time(v);
            if (s->voice_locked[v] && since && t - since > ST_LOCKED_MS && st_lock_reported[v] != since) {
                st_lock_reported[v] = since;
                MLOG(mlog_st, MLOG_INFO, "t=%llu v=%u LOCKED for %llu ms", (unsigned long long)t, v,
                     (unsigned long long)(t - since));
            }
        }
    }
    if (inactive_reported)
        st_inactive_ms = t;
}

void apu_diag_state_reset_for_test(void)
{
    st_on = ST_UNREAD;
    st_fecv_thread = st_feav_thread = st_interleaves = 0;
    for (uint32_t v = 0; v < APU_MAX_VOICES; ++v)
        st_paused_known[v] = st_paused[v] = 0, st_pos_ms[v] = st_lock_reported[v] = 0;
    st_inactive_ms = 0;
}
