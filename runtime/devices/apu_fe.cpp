// The APU front end: the methods the title's audio library writes into the
// method region edit voice records, voice lists and the HRTF table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

static int s_fe_lock = -1;
static uint64_t s_lock_time[APU_MAX_VOICES];

// Per guest thread current and antecedent voice (RECOMP_APU_FE_CTX).
struct ApuFeThreadCtx {
    uint32_t fecv, feav;
    uint8_t fecv_set, feav_set;
};
static thread_local ApuFeThreadCtx t_fe_ctx;

int apu_fe_lock_enabled(void)
{
    if (s_fe_lock < 0) {
        s_fe_lock = switch_flag(SW_APU_FE_LOCK) ? 1 : 0;
    }
    return s_fe_lock;
}

uint64_t apu_voice_lock_time(uint32_t voice) { return voice < APU_MAX_VOICES ? s_lock_time[voice] : 0; }

static uint32_t fe_current_voice(MCPXAPUState* s)
{
    if (apu_switch_fe_ctx() && t_fe_ctx.fecv_set)
        return t_fe_ctx.fecv;
    return s->regs[APU_REG_FECV];
}

static uint32_t fe_antecedent(MCPXAPUState* s)
{
    if (apu_switch_fe_ctx() && t_fe_ctx.feav_set)
        return t_fe_ctx.feav;
    return s->regs[APU_REG_FEAV];
}

void apu_spin_take(MCPXAPUState* s, uint32_t voice)
{
    for (;;) {
        uint32_t expected = 0;
        if (__atomic_compare_exchange_n(&s->voice_spin[voice], &expected, 1u, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED))
            return;
        apu_yield();
    }
}

void apu_spin_release(MCPXAPUState* s, uint32_t voice)
{
    __atomic_exchange_n(&s->voice_spin[voice], 0u, __ATOMIC_RELEASE);
}

uint32_t apu_method_voice(MCPXAPUState* s, uint32_t method, uint32_t arg)
{
    if (method == 0x128 || method == 0x140)
        return arg & 0xFFFF;
    const bool uses_fecv = (method >= 0x300 && method <= 0x320) || method == 0x35C ||
                           (method >= 0x360 && method <= 0x36C) || (method >= 0x374 && method <= 0x37C) ||
                           method == 0x3A0 || method == 0x3A4 || method == 0x3D8 || method == 0x3DC;
    if (uses_fecv && (method & 3) == 0)
        return fe_current_voice(s) & 0xFFFF;
    return APU_NO_VOICE + 1;
}

void apu_fe_method_locked(MCPXAPUState* s, uint32_t method, uint32_t arg)
{
    const uint32_t v = apu_fe_lock_enabled() ? apu_method_voice(s, method, arg) : APU_NO_VOICE + 1;
    if (v < APU_MAX_VOICES) {
        apu_spin_take(s, v);
        apu_fe_method(s, method, arg);
        apu_spin_release(s, v);
        return;
    }
    apu_fe_method(s, method, arg);
}

static uint32_t mask_shift(uint32_t mask) { return mask ? (uint32_t)__builtin_ctz(mask) : 0; }

uint32_t apu_voice_field_get(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask)
{
    return (apu_vword(s, voice, offset) & mask) >> mask_shift(mask);
}

void apu_voice_field_set(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value)
{
    const uint32_t w = apu_vword(s, voice, offset);
    apu_vword_set(s, voice, offset, ((value << mask_shift(mask)) & mask) | (w & ~mask));
}

void apu_voice_lock(MCPXAPUState* s, uint32_t voice, int flag)
{
    if (voice >= APU_MAX_VOICES)
        return;
    s_lock_time[voice] = flag ? apu_tick_ms() : 0;
    apu_spin_take(s, voice);
    s->voice_locked[voice] = (uint8_t)flag;
    apu_spin_release(s, voice);
    apu_wake_one(s);
}

void apu_voice_notify(MCPXAPUState* s, uint32_t voice, uint32_t list, uint8_t status)
{
    uint8_t* p = apu_phys_range(s->regs[APU_REG_NOTIFIER] + voice * 64 + 32 + list * 16, 16, "notifier");
    if (p) {
        p[15] = status;
        p[14] = 1;
    }
    __atomic_fetch_or(&s->regs[APU_REG_ISTS], APU_ISTS_NOTIFY, __ATOMIC_SEQ_CST);
    s->irq_update = 1;
}

void apu_voice_off(MCPXAPUState* s, uint32_t voice)
{
    apu_voice_field_set(s, voice, APU_V_STATE, APU_STATE_ACTIVE, 0);
    uint32_t list = 0;
    if (apu_vword(s, voice, APU_V_FORMAT) & APU_FMT_STREAM)
        list = s->streams[voice].current_list;
    apu_voice_notify(s, voice, list, 1);
}

// Envelope counters on voice on: delay and hold load their times.
static uint32_t env_counter_for_state(MCPXAPUState* s, uint32_t v, uint32_t st, uint32_t off_a, uint32_t off_b,
                                      uint32_t old)
{
    if (st == 1)
        return ((apu_vword(s, v, off_a) >> 12) & 0xFFF) * 16;
    if (st == 2)
        return 0;
    if (st == 3)
        return ((apu_vword(s, v, off_b) >> 12) & 0xFFF) * 16;
    return old;
}

static void fe_voice_on(MCPXAPUState* s, uint32_t arg)
{
    const uint32_t v = arg & 0xFFFF;
    if (v >= APU_MAX_VOICES)
        return;
    const bool lock_here = !s->voice_locked[v];
    if (lock_here)
        apu_voice_lock(s, v, 1);
    const uint32_t feav = fe_antecedent(s);
    const uint32_t list = (feav >> 16) & 3;
    if (list) {
        const uint32_t top = APU_REG_LIST_2D_TOP + (list - 1) * 0xC;
        apu_voice_field_set(s, v, APU_V_LINK, 0xFFFF, s->regs[top] & 0xFFFF);
        s->regs[top] = v;
    } else {
        const uint32_t a = feav & 0xFFFF;
        apu_voice_field_set(s, v, APU_V_LINK, 0xFFFF, apu_voice_field_get(s, a, APU_V_LINK, 0xFFFF));
        apu_voice_field_set(s, a, APU_V_LINK, 0xFFFF, v);
    }
    apu_voice_field_set(s, v, APU_V_CUR_OFFSET, 0xFFFFFF, 0);
    s->streams[v].current_list = 0;
    s->streams[v].current_segment = 0;

    const uint32_t amp_state = arg >> 28;
    const uint32_t mod_state = (arg >> 24) & 15;
    const uint32_t counters = apu_vword(s, v, APU_V_ENV_COUNTERS);
    const uint32_t amp_c = env_counter_for_state(s, v, amp_state, APU_V_AMP_ENV_A, APU_V_AMP_ENV_B, counters & 0xFFFF);
    const uint32_t mod_c = env_counter_for_state(s, v, mod_state, APU_V_MOD_ENV_A, APU_V_MOD_ENV_B, counters >> 16);
    apu_vword_set(s, v, APU_V_ENV_COUNTERS, (amp_c & 0xFFFF) | ((mod_c & 0xFFFF) << 16));
    apu_voice_field_set(s, v, APU_V_STATE, 0xF0000000u, amp_state);
    apu_voice_field_set(s, v, APU_V_STATE, 0x0F000000u, mod_state);

    ApuVoiceHostState* h = &s->voice_host[v];
    std::memset(h->filter, 0, sizeof h->filter);
    h->gains_valid = 0;
    h->hrtf.write_pos = 0;
    std::memset(h->hrtf.ear[0].line, 0, sizeof h->hrtf.ear[0].line);
    std::memset(h->hrtf.ear[1].line, 0, sizeof h->hrtf.ear[1].line);
    h->fraction = 0;
    h->primed = 0;

    apu_voice_field_set(s, v, APU_V_STATE, APU_STATE_ACTIVE, 1);
    if (lock_here)
        apu_voice_lock(s, v, 0);
}

static void fe_voice_release(MCPXAPUState* s, uint32_t arg)
{
    const uint32_t v = arg & 0xFFFF;
    if (v >= APU_MAX_VOICES)
        return;
    const bool lock_here = !s->voice_locked[v];
    if (lock_here)
        apu_voice_lock(s, v, 1);
    const uint32_t amp_c = (apu_vword(s, v, APU_V_AMP_RELEASE) & 0xFFF) * 16;
    const uint32_t mod_c = (apu_vword(s, v, APU_V_MOD_RELEASE) & 0xFFF) * 16;
    apu_vword_set(s, v, APU_V_ENV_COUNTERS, (amp_c & 0xFFFF) | ((mod_c & 0xFFFF) << 16));
    apu_voice_field_set(s, v, APU_V_STATE, 0xF0000000u, 6);
    apu_voice_field_set(s, v, APU_V_STATE, 0x0F000000u, 6);
    if (lock_here)
        apu_voice_lock(s, v, 0);
}

static void fe_stream_list(MCPXAPUState* s, uint32_t v, int list, uint32_t arg)
{
    if (v >= APU_MAX_VOICES)
        return;
    s->streams[v].base[list] = arg >> 8;
    s->streams[v].count[list] = (uint8_t)(arg & 0xFF);
}

static void fe_hrtf_taps(MCPXAPUState* s, uint32_t method, uint32_t arg)
{
    HrtfEntry* e = &s->hrtf[s->current_hrtf_entry % APU_HRTF_ENTRIES];
    const float unit = 1.0f / 128.0f;
    if (method == 0x43C) {
        e->left[30] = (float)(int8_t)(arg & 0xFF) * unit;
        e->right[30] = (float)(int8_t)((arg >> 8) & 0xFF) * unit;
        e->delay = (float)(int16_t)(arg >> 16) / 512.0f;
        return;
    }
    const uint32_t k = ((method - 0x400) >> 2) * 2;
    e->left[k] = (float)(int8_t)(arg & 0xFF) * unit;
    e->right[k] = (float)(int8_t)((arg >> 8) & 0xFF) * unit;
    e->left[k + 1] = (float)(int8_t)((arg >> 16) & 0xFF) * unit;
    e->right[k + 1] = (float)(int8_t)((arg >> 24) & 0xFF) * unit;
}

void apu_fe_method(MCPXAPUState* s, uint32_t method, uint32_t arg)
{
    apu_diag_fe_method(s, method, arg);
    s->regs[APU_REG_LAST_METHOD] = method;
    s->regs[APU_REG_LAST_ARG] = arg;
    const uint32_t v = fe_current_voice(s) & 0xFFFF;

    if (method >= 0x200 && method <= 0x27C && (method & 3) == 0) {
        s->submix_headroom[(method - 0x200) >> 2] = (uint8_t)(arg & 7);
        return;
    }
    if (method >= 0x400 && method <= 0x43C && (method & 3) == 0) {
        fe_hrtf_taps(s, method, arg);
        return;
    }
    if (method >= 0x600 && method <= 0x803) {
        apu_phys_st32(s->regs[APU_REG_SEGMENT_TABLE] + s->stream_segment_base * 8 + (method - 0x600), arg);
        return;
    }
    const bool voice_ok = v < APU_MAX_VOICES;
    switch (method) {
    case 0x120:
        s->regs[APU_REG_FEAV] = arg;
        t_fe_ctx.feav = arg;
        t_fe_ctx.feav_set = 1;
        break;
    case 0x124:
        fe_voice_on(s, arg);
        break;
    case 0x128:
        if ((arg & 0xFFFF) < APU_MAX_VOICES)
            apu_voice_off(s, arg & 0xFFFF);
        break;
    case 0x12C:
        fe_voice_release(s, arg);
        break;
    case 0x140:
        if ((arg & 0xFFFF) < APU_MAX_VOICES)
            apu_voice_field_set(s, arg & 0xFFFF, APU_V_STATE, APU_STATE_PAUSED, (arg >> 18) & 1);
        break;
    case 0x160:
        s->current_hrtf_entry = arg & 0xFFFF;
        break;
    case 0x190:
        s->stream_segment_base = arg;
        break;
    case 0x280:
        s->hrtf_headroom = (uint8_t)(arg & 7);
        break;
    case 0x2C0:
        for (int i = 0; i < 4; i++)
            s->hrtf_submix_bins[i] = (uint8_t)((arg >> (8 * i)) & 31);
        break;
    case 0x2F8:
        s->regs[APU_REG_FECV] = arg;
        t_fe_ctx.fecv = arg;
        t_fe_ctx.fecv_set = 1;
        break;
    case 0x2FC:
        if (voice_ok)
            apu_voice_lock(s, v, (int)(arg & 1));
        break;
    case 0x300:
    case 0x304:
    case 0x308:
    case 0x30C:
    case 0x310:
    case 0x314:
    case 0x318:
        if (voice_ok)
            apu_vword_set(s, v, method - 0x300, arg);
        break;
    case 0x31C:
        if (voice_ok) {
            apu_voice_field_set(s, v, APU_V_HRTF, 0xFFFF, arg & 0xFFFF);
            if (v < 64 && (arg & 0xFFFF) != 0xFFFF) {
                const HrtfEntry* e = &s->hrtf[(arg & 0xFFFF) % APU_HRTF_ENTRIES];
                apu_hrtf_set_target(&s->voice_host[v].hrtf, e, e->delay);
            }
        }
        break;
    case 0x320:
        fe_stream_list(s, v, 0, arg);
        break;
    case 0x35C:
        fe_stream_list(s, v, 1, arg);
        break;
    case 0x360:
    case 0x364:
    case 0x368:
    case 0x36C:
        if (voice_ok)
            apu_vword_set(s, v, APU_V_VOL_A + (method - 0x360), arg);
        break;
    case 0x374:
    case 0x378:
        if (voice_ok)
            apu_vword_set(s, v, APU_V_FILTER0 + (method - 0x374), arg);
        break;
    case 0x37C:
        if (voice_ok)
            apu_voice_field_set(s, v, APU_V_LINK, 0xFFFF0000u, arg >> 16);
        break;
    case 0x3A0:
        if (voice_ok)
            apu_voice_field_set(s, v, APU_V_BUFFER_BASE, 0xFFFFFF, arg);
        break;
    case 0x3A4:
        if (voice_ok)
            apu_voice_field_set(s, v, APU_V_LOOP_OFFSET, 0xFFFFFF, arg);
        break;
    case 0x3D8:
        if (voice_ok)
            apu_voice_field_set(s, v, APU_V_CUR_OFFSET, 0xFFFFFF, arg);
        break;
    case 0x3DC:
        if (voice_ok)
            apu_voice_field_set(s, v, APU_V_END_OFFSET, 0xFFFFFF, arg);
        break;
    case 0x804:
        s->input_sge_index = arg;
        break;
    case 0x808:
        apu_phys_st32(s->regs[APU_REG_SGE_TABLE] + s->input_sge_index * 8, arg & 0xFFFFF000u);
        break;
    case 0x1800:
        s->output_sge_index = arg;
        break;
    case 0x1808:
        apu_phys_st32(s->regs[APU_REG_SGE_TABLE] + s->output_sge_index * 8, arg & 0xFFFFF000u);
        break;
    case 0x8000:
        if (s->regs[APU_REG_FE_TRAP_FORCE] & 0x8000) {
            __atomic_fetch_or(&s->regs[APU_REG_FECTL], 0xFE0u, __ATOMIC_SEQ_CST);
            __atomic_fetch_or(&s->regs[APU_REG_ISTS], APU_ISTS_FETRAP, __ATOMIC_SEQ_CST);
            s->irq_update = 1;
            s->fe_traps++;
        }
        break;
    default:
        break;
    }
}
