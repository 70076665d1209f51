// Mixdown of the 32 mix bins into the stereo output ring, and the answers to
// the commands that the title's audio library leaves for the GP DSP (which
// is not executed here).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/devices/apu.h"
#include "runtime/devices/apu_diag.h"
#include "runtime/kernel/memory/guest_range.h"

MLOG_MODULE("[APU] ");

enum {
    APU_DSP_MAX_ADDRS = 8,
    APU_GP_DOORBELL = 0x810,
    APU_DSP_ACK_TEXT_MAX = 256
};

struct ApuDspSettings {
    int parsed;
    int count;
    uint32_t addrs[APU_DSP_MAX_ADDRS];
    uint32_t acks[APU_DSP_MAX_ADDRS];
    int auto_mode;
    uint32_t last_page;
    int gp_held;
    uint32_t auto_acks;
};
static ApuDspSettings s_dsp;

void apu_mixdown(MCPXAPUState* s, const float* mix)
{
    const int all = apu_switch_mixdown_all();
    int16_t* out = s->ring + (size_t)(s->frame_counter & 7) * APU_FRAME_SAMPLES * 2;
    for (int i = 0; i < (int)APU_FRAME_SAMPLES; i++) {
        float ch[2] = {0, 0};
        if (all) {
            for (int b = 0; b < (int)APU_MIX_BINS; b++)
                ch[b & 1] += mix[b * APU_FRAME_SAMPLES + i];
        } else {
            ch[0] = mix[i];
            ch[1] = mix[APU_FRAME_SAMPLES + i];
        }
        for (int c = 0; c < 2; c++) {
            float x = ch[c] < -1.0f ? -1.0f : (ch[c] > 1.0f ? 1.0f : ch[c]);
            out[2 * i + c] = (int16_t)(x * 32767.0f);
        }
    }
}

void apu_dsp_init(MCPXAPUState* s)
{
    (void)s;
    std::memset(&s_dsp, 0, sizeof s_dsp);
    LOG_INFO("DSP GP/EP initialized (STUBBED - passthrough mode)");
}

int apu_gp_held(void) { return s_dsp.gp_held; }

void apu_gp_reset_write(uint32_t value)
{
    const int held = (value & 3) != 3;
    if (held != s_dsp.gp_held && s_dsp.auto_mode)
        LOG_INFO("GPRST 0x%X: GP %s; DSP doorbell ack %s", value, held ? "held in reset" : "running",
                 held ? "paused" : "resumed");
    s_dsp.gp_held = held;
}

static void dsp_parse(void)
{
    s_dsp.parsed = 1;
    char v[APU_DSP_ACK_TEXT_MAX];
    if (!switch_text(SW_APU_DSP_ACK, v, sizeof v))
        std::snprintf(v, sizeof v, "auto");
    if (!std::strcmp(v, "0") || !std::strcmp(v, "off"))
        return;
    if (!std::strcmp(v, "auto")) {
        s_dsp.auto_mode = 1;
        LOG_INFO("DSP doorbell ack: auto (GP scratch page 0 + 0x%X, from GPSADDR)", (unsigned)APU_GP_DOORBELL);
        return;
    }
    const char* p = v;
    while (*p && s_dsp.count < APU_DSP_MAX_ADDRS) {
        char* end = nullptr;
        const unsigned long n = std::strtoul(p, &end, 0);
        if (end == p)
            break;
        if (n)
            s_dsp.addrs[s_dsp.count++] = (uint32_t)n;
        p = end;
        while (*p == ',' || *p == ' ')
            p++;
    }
    if (s_dsp.count)
        LOG_INFO("DSP doorbell ack: %d address(es), first 0x%08X", s_dsp.count, s_dsp.addrs[0]);
}

void apu_dsp_doorbell_ack(MCPXAPUState* s)
{
    if (!s_dsp.parsed)
        dsp_parse();
    if (!s->guest_base)
        return;
    const uint32_t gpsaddr = s->regs[APU_REG_GPSADDR];
    if (s_dsp.auto_mode && !s_dsp.gp_held && gpsaddr) {
        const uint32_t page = apu_phys_ld32(gpsaddr);
        if (page && (page & 0xFFF) == 0) {
            if (page != s_dsp.last_page) {
                LOG_INFO("DSP doorbell: GP scratch SGE table 0x%08X maps page 0x%08X (%s); doorbell at "
                         "physical 0x%08X",
                         gpsaddr, page, apu_phys_kind_name(page), page + APU_GP_DOORBELL);
                s_dsp.last_page = page;
            }
            const uint32_t cmd = apu_phys_ld32(page + APU_GP_DOORBELL);
            if (cmd) {
                if (s_dsp.auto_acks++ < 3)
                    LOG_INFO("DSP doorbell (auto): command 0x%08X acknowledged", cmd);
                apu_phys_st32(page + APU_GP_DOORBELL, 0);
            }
        }
    }
    for (int i = 0; i < s_dsp.count; i++) {
        // Listed addresses are the guest's own, not physical ones; they come
        // from the environment, so one outside guest memory (or on a device
        // page, which would fault on this thread) is skipped.
        if (!guest_range_ok(s_dsp.addrs[i], 4, GUEST_WIN_MEMORY))
            continue;
        uint8_t* p = s->guest_base + s_dsp.addrs[i];
        uint32_t cmd;
        std::memcpy(&cmd, p, 4);
        if (cmd) {
            if (s_dsp.acks[i]++ < 3)
                LOG_INFO("DSP doorbell 0x%08X: command 0x%08X acknowledged", s_dsp.addrs[i], cmd);
            const uint32_t zero = 0;
            std::memcpy(p, &zero, 4);
        }
    }
}
