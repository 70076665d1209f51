// Per-voice statistics, raw voice dumps and the ring staleness check: the
// diagnostics that look at what each voice fetch produced. All silent unless
// their switch is set.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"

MLOG_MODULE("[APU] ");
MLOG_MODULE_NAMED(mlog_vstat, "[APU-VSTAT] ");
MLOG_MODULE_NAMED(mlog_ring, "[APU-RING] ");

enum : uint32_t {
    DIAG_UNREAD = 0xFFFFFFFFu,
    DIAG_DUMP_NONE = 0xFFFFFFFEu,
    DIAG_DUMP_ALL = 0xFFFFFFFDu,
    DIAG_DUMP_FRAMES_MAX = 32, // frames of one fetch written to a dump
    DIAG_REPORT_FRAMES = 1500, // voice-processor frames in one second
    RING_BLOCK = 1024,
    RING_BLOCKS_MAX = 1024, // the per-block tables' size
    RING_MIN_BYTES = 2048,
    RING_STALE_LINES = 200,
    DIAG_NAME_MAX = 520,
};
static const uint64_t FNV_PRIME = 0x100000001B3ull;

struct VoiceStat {
    uint32_t frames;
    double sum_sq;
    uint32_t sign_changes;
    float last_left;
    float rate, ea;
    uint32_t vol[2], bin[2];
    uint32_t address;
    const char* kind;
    uint32_t format;
    FILE* dump;
    bool dump_failed;
    bool seen;
};

struct RingTracker {
    uint32_t base, size, blocks, fpb;
    int32_t block;
    uint32_t frames_in_block;
    uint64_t hash;
    bool nonzero, refills;
    uint64_t mem_hash[RING_BLOCKS_MAX];
    uint64_t played_hash[RING_BLOCKS_MAX];
    uint8_t mem_known[RING_BLOCKS_MAX], played_known[RING_BLOCKS_MAX];
    uint32_t entries, stale, stale_total, laps, lead_min;
    uint64_t lead_sum, lead_count;
};

static uint32_t s_trace = DIAG_UNREAD;
static uint32_t s_dump = DIAG_UNREAD;
static uint32_t s_ring_on = DIAG_UNREAD;
static char s_dump_name[DIAG_NAME_MAX];
static FILE* s_dump_one;
static VoiceStat s_stat[APU_MAX_VOICES];
static RingTracker* s_ring[APU_MAX_VOICES];
static uint32_t s_ring_stale_lines;
static uint32_t s_vp_frames, s_reports;

static void diag_voice_init(void)
{
    if (s_trace != DIAG_UNREAD)
        return;
    s_trace = apu_switch_trace() ? 1 : 0;
    s_ring_on = switch_flag(SW_APU_RING) ? 1 : 0;
    s_dump = DIAG_DUMP_NONE;
    char v[32], name[DIAG_NAME_MAX];
    const bool named = switch_text(SW_APU_VOICE_DUMP_FILE, name, sizeof name) && name[0];
    if (!switch_text(SW_APU_VOICE_DUMP, v, sizeof v) || !v[0])
        return;
    if (std::strcmp(v, "all") == 0) {
        s_dump = DIAG_DUMP_ALL;
        std::snprintf(s_dump_name, sizeof s_dump_name, "%s", named ? name : "voice_dump");
        LOG_INFO("voice dump: every voice -> %s.<voice>.raw", s_dump_name);
        return;
    }
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    if (end == v || n < 0 || n >= (long)APU_MAX_VOICES)
        return;
    s_dump = (uint32_t)n;
    std::snprintf(s_dump_name, sizeof s_dump_name, "%s", named ? name : "voice_dump.raw");
    s_dump_one = std::fopen(s_dump_name, "wb");
    LOG_INFO("voice dump: voice %d -> %s", (int)n, s_dump_one ? s_dump_name : "(open failed)");
}

static bool diag_dumped(uint32_t voice) { return s_dump == DIAG_DUMP_ALL || s_dump == voice; }

static FILE* diag_dump_file(uint32_t voice)
{
    VoiceStat& st = s_stat[voice];
    if (s_dump == voice)
        return s_dump_one;
    if (!st.dump && !st.dump_failed) {
        char name[DIAG_NAME_MAX + 16];
        std::snprintf(name, sizeof name, "%s.%u.raw", s_dump_name, voice);
        st.dump = std::fopen(name, "wb");
        st.dump_failed = st.dump == nullptr; // not retried
    }
    return st.dump;
}

static uint32_t diag_frame_bytes(uint32_t fmt)
{
    const uint32_t container = (fmt >> 30) & 3;
    const uint32_t cbytes = container == 0 ? 1 : (container == 1 ? 2 : 4);
    return cbytes * (((fmt >> 16) & 31) + 1);
}

// ---- Ring staleness ---------------------------------------------------------------

uint64_t apu_ring_hash(MCPXAPUState* s, uint32_t base, uint32_t offset, uint32_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull;
    uint32_t a = base + offset;
    while (length) {
        const uint32_t in_page = 4096 - (a & 0xFFF);
        const uint32_t n = length < in_page ? length : in_page;
        const uint32_t phys = apu_phys_ld32(s->regs[APU_REG_SGE_TABLE] + (a >> 12) * 8) + (a & 0xFFF);
        const uint8_t* p = apu_phys_range(phys, n, "ring block");
        if (!p)
            break; // a page outside memory ends the hash
        uint32_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            h = (h ^ w) * FNV_PRIME;
            h ^= h >> 29;
        }
        for (; i < n; ++i)
            h = (h ^ p[i]) * FNV_PRIME;
        a += n, length -= n;
    }
    return h;
}

static RingTracker* ring_tracker(uint32_t voice, uint32_t base, uint32_t size, uint32_t frame_bytes)
{
    RingTracker* t = s_ring[voice];
    if (!t) {
        t = new (std::nothrow) RingTracker();
        if (!t)
            return nullptr;
        s_ring[voice] = t;
        t->base = ~0u;
    }
    if (t->base != base || t->size != size) {
        const uint32_t total = t->stale_total;
        *t = RingTracker();
        t->base = base, t->size = size, t->stale_total = total;
        // A buffer above 1 MiB is tracked over its first 1,024 blocks only.
        const uint32_t blocks = size / RING_BLOCK;
        t->blocks = blocks < RING_BLOCKS_MAX ? blocks : RING_BLOCKS_MAX;
        t->fpb = RING_BLOCK / frame_bytes;
        t->block = -1;
        t->lead_min = ~0u;
    }
    return t;
}

static void ring_enter(MCPXAPUState* s, uint32_t voice, RingTracker* t, uint32_t block)
{
    if (t->block >= 0 && t->frames_in_block >= t->fpb) {
        const uint32_t prev = (uint32_t)t->block;
        if (t->played_known[prev]) {
            if (t->played_hash[prev] != t->hash) {
                t->refills = true;
            } else if (t->refills && t->nonzero) {
                ++t->stale, ++t->stale_total;
                if (s_ring_stale_lines < RING_STALE_LINES) {
                    ++s_ring_stale_lines;
                    MLOG(mlog_ring, MLOG_INFO, "stale v=%u blk=%u/%u lap=%u ms=%llu", voice, prev, t->blocks, t->laps,
                         (unsigned long long)apu_tick_ms());
                }
            }
        }
        t->played_hash[prev] = t->hash;
        t->played_known[prev] = 1;
    }
    if (t->block >= 0 && block < (uint32_t)t->block)
        ++t->laps;
    const uint64_t mem = apu_ring_hash(s, t->base, block * RING_BLOCK, RING_BLOCK);
    t->mem_hash[block] = mem;
    t->mem_known[block] = 1;
    if (t->refills) {
        // Lead: how far ahead of the player the title has already written.
        uint32_t ahead = 0;
        for (uint32_t b = block + 1; b < t->blocks; ++b) {
            if (t->mem_known[b] && apu_ring_hash(s, t->base, b * RING_BLOCK, RING_BLOCK) != t->mem_hash[b])
                ++ahead;
        }
        const uint32_t lead = ahead * t->fpb;
        t->lead_min = lead < t->lead_min ? lead : t->lead_min;
        t->lead_sum += lead, ++t->lead_count;
    }
    ++t->entries;
    t->block = (int32_t)block;
    t->frames_in_block = 0;
    t->hash = 0;
    t->nonzero = false;
}

static void ring_check(MCPXAPUState* s, uint32_t voice, const float* out, int produced, uint32_t first)
{
    const uint32_t fmt = apu_vword(s, voice, APU_V_FORMAT);
    if (!(fmt & APU_FMT_LOOP) || (fmt & APU_FMT_STREAM) || ((fmt >> 30) & 3) == 2)
        return;
    const uint32_t fb = diag_frame_bytes(fmt);
    const uint64_t end = apu_vword(s, voice, APU_V_END_OFFSET) & 0xFFFFFF;
    const uint64_t size = (end + 1) * fb;
    if (size < RING_MIN_BYTES || RING_BLOCK % fb != 0)
        return;
    RingTracker* t = ring_tracker(voice, apu_vword(s, voice, APU_V_BUFFER_BASE) & 0xFFFFFF, (uint32_t)size, fb);
    if (!t)
        return;
    const uint32_t loop = apu_vword(s, voice, APU_V_LOOP_OFFSET) & 0xFFFFFF;
    uint32_t offset = first;
    for (int i = 0; i < produced; ++i) {
        const uint32_t block = offset / t->fpb;
        if (block < t->blocks) {
            if ((int32_t)block != t->block)
                ring_enter(s, voice, t, block);
            uint64_t v;
            std::memcpy(&v, out + 2 * i, 8);
            t->hash = ((v << 32 | v >> 32) ^ t->hash) * FNV_PRIME;
            t->hash ^= t->hash >> 29;
            t->nonzero |= v != 0;
            ++t->frames_in_block;
        }
        offset = offset + 1 > end ? loop : offset + 1;
    }
}

// ---- Fetch and the once-a-second report ------------------------------------------------

void apu_diag_fetch(MCPXAPUState* s, uint32_t voice, const float* out, int produced, uint32_t first_offset)
{
    diag_voice_init();
    if (produced <= 0 || voice >= APU_MAX_VOICES)
        return;
    if (s_ring_on)
        ring_check(s, voice, out, produced, first_offset);
    const bool dumped = diag_dumped(voice);
    if (!s_trace && !dumped)
        return;
    VoiceStat& st = s_stat[voice];
    const uint32_t fmt = apu_vword(s, voice, APU_V_FORMAT);
    if (!st.seen) {
        st.seen = true;
        st.format = fmt;
        const bool stream = (fmt & APU_FMT_STREAM) != 0;
        st.address = stream ? s->streams[voice].base[0] : apu_vword(s, voice, APU_V_BUFFER_BASE) & 0xFFFFFF;
        st.kind = stream ? "stream" : "buffer";
    }
    const int16_t pitch = (int16_t)(apu_vword(s, voice, APU_V_LINK) >> 16);
    st.rate = std::exp2((float)pitch / 4096.0f);
    st.ea = (float)(apu_vword(s, voice, APU_V_CUR_OFFSET) >> 24) / 255.0f;
    const uint32_t va = apu_vword(s, voice, APU_V_VOL_A), bins = apu_vword(s, voice, APU_V_BINS);
    st.vol[0] = va & 0xFFF, st.vol[1] = va >> 12 & 0xFFF;
    st.bin[0] = bins & 0x1F, st.bin[1] = bins >> 5 & 0x1F;
    for (int i = 0; i < produced; ++i) {
        const float l = out[2 * i];
        st.sum_sq += (double)l * l;
        if ((l < 0) != (st.last_left < 0) && st.frames + i > 0)
            ++st.sign_changes;
        st.last_left = l;
    }
    st.frames += (uint32_t)produced;
    if (!dumped)
        return;
    FILE* f = diag_dump_file(voice);
    if (!f)
        return;
    int16_t pcm[2 * DIAG_DUMP_FRAMES_MAX];
    const int n = produced < (int)DIAG_DUMP_FRAMES_MAX ? produced : (int)DIAG_DUMP_FRAMES_MAX;
    for (int i = 0; i < 2 * n; ++i) {
        float v = out[i] * 32767.0f;
        v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
        pcm[i] = (int16_t)v;
    }
    std::fwrite(pcm, sizeof pcm[0], (size_t)(2 * n), f);
}

static void diag_report_second(void)
{
    ++s_reports;
    if (s_dump_one)
        std::fflush(s_dump_one);
    for (uint32_t v = 0; v < APU_MAX_VOICES; ++v) {
        VoiceStat& st = s_stat[v];
        if (st.dump)
            std::fflush(st.dump);
        if (!s_trace || !st.frames)
            continue;
        const uint32_t f = st.format;
        MLOG(mlog_vstat, MLOG_INFO,
             "t=%us v=%u fmt=%08X stream=%u st=%u ss=%u cs=%u spb=%u rate=%.3f ea=%.2f vol=%03X/%03X bin=%u/%u "
             "addr=%08X %s frames=%u rms=%.0f zcr=%.2f",
             s_reports, v, f, f >> 24 & 1, f >> 27 & 1, f >> 28 & 3, f >> 30 & 3, (f >> 16 & 31) + 1, st.rate, st.ea,
             st.vol[0], st.vol[1], st.bin[0], st.bin[1], st.address, st.kind ? st.kind : "?", st.frames,
             std::sqrt(st.sum_sq / st.frames) * 32768.0, (double)st.sign_changes / st.frames);
        st.frames = 0, st.sum_sq = 0, st.sign_changes = 0;
    }
    if (!s_ring_on)
        return;
    for (uint32_t v = 0; v < APU_MAX_VOICES; ++v) {
        RingTracker* t = s_ring[v];
        if (!t || !t->entries)
            continue;
        MLOG(mlog_ring, MLOG_INFO, "t=%us v=%u bytes=%u entries=%u stale=%u stale_total=%u lead_min=%u lead_avg=%llu",
             s_reports, v, t->size, t->entries, t->stale, t->stale_total, t->lead_min == ~0u ? 0 : t->lead_min,
             (unsigned long long)(t->lead_count ? t->lead_sum / t->lead_count : 0));
        t->entries = t->stale = 0;
        t->lead_min = ~0u, t->lead_sum = t->lead_count = 0;
    }
}

void apu_diag_voice_frame(void)
{
    diag_voice_init();
    if (!s_trace && s_dump == DIAG_DUMP_NONE && !s_ring_on)
        return;
    if (++s_vp_frames % DIAG_REPORT_FRAMES == 0)
        diag_report_second();
}

void apu_diag_voice_reset_for_test(void)
{
    if (s_dump_one)
        std::fclose(s_dump_one);
    s_dump_one = nullptr;
    for (uint32_t v = 0; v < APU_MAX_VOICES; ++v) {
        if (s_stat[v].dump)
            std::fclose(s_stat[v].dump);
        s_stat[v] = VoiceStat();
        delete s_ring[v];
        s_ring[v] = nullptr;
    }
    s_trace = s_dump = s_ring_on = DIAG_UNREAD;
    s_ring_stale_lines = s_vp_frames = s_reports = 0;
}
