// Frame end: flip indices, FLIP_STALL handing the frame to the back end and
// presenter, the no-operation that carries software methods, and the
// semaphore release. Pacing and the frame trace live in nv2a_pacing.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/overlay.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_backend.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_fence.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_pacing.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/pgraph.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("[FTRACE] ");
MLOG_MODULE_NAMED(mlog_fence, "[FENCE] ");
MLOG_MODULE_NAMED(mlog_gpu, "  [GPU] ");

enum {
    FLIP_DUMP_NAME_MAX = 520
}; // the flip-dump trigger file's name

struct FlipState {
    uint32_t sem_address;
    uint32_t fence_log_lines;
    int dumps;
    uint32_t verbose_lines;
};
static FlipState s_flip;

int nv2a_flip_dumps_on(void) { return s_flip.dumps; }
uint32_t nv2a_semaphore_known(void) { return s_flip.sem_address; }

int nv2a_semaphore_release(uint32_t parameter)
{
    if (nv2a_fence_exec_switch() && !s_flip.sem_address)
        s_flip.sem_address = nv2a_semaphore_address();
    if (switch_flag(SW_FENCE_LOG) && s_flip.fence_log_lines < 40) {
        ++s_flip.fence_log_lines;
        MLOG(mlog_fence, MLOG_INFO, "semaphore release param=%08X sem_va=%08X", parameter, s_flip.sem_address);
    }
    if (!s_flip.sem_address)
        return 0;
    guest_st32(s_flip.sem_address, parameter);
    return 1;
}

static void flip_stall(PgraphState* g)
{
    const GpuServices* s = &gpu_services;
    const int advancing = nv2a_flip_clock_advancing();
    PresentedSurface* ps = nv2a_presented_surface();
    const bool recorded = ps && ps->offset;
    if (nv2a_frame_trace_recording())
        LOG_TRACE("FLIP_STALL presenting %08X (color now %08X)", recorded ? ps->offset : 0, g->colour_offset);
    g->flip_read = g->flip_write;
    const uint32_t draws = s->draw_count ? s->draw_count() : 0;
    if (s->present_frame_published)
        s->present_frame_published(draws - g->draws_at_last_flip);
    g->draws_at_last_flip = draws;
    // The surface the draws chose this frame, else the colour surface.
    const uint32_t shown = recorded ? ps->offset : g->colour_offset;
    const uint32_t shown_pitch = recorded ? ps->pitch : g->colour_pitch;
    if (s->present_displayed_surface)
        s->present_displayed_surface(shown ? nv2a_gpu_to_guest_address(shown) : 0);
    const GpuBackendOps* ops = nv2a_backend();
    if (ops && ops->flip)
        ops->flip(ops);
    if (g->colour_pitch && shown) {
        const guest_addr a = nv2a_gpu_to_guest_address(shown);
        if (s->present_set_display_surface)
            s->present_set_display_surface(a, shown_pitch, g->aa_scale_y > 1.5f ? 2 : 1);
        if (s->present_slot_fill)
            s->present_slot_fill(a, shown_pitch);
    }
    // Without a back end no frame end runs: the settings overlay pauses the
    // title here instead, once the frame is in the window's slot.
    if (!ops || !ops->flip)
        overlay_wait_closed();
    char dump[FLIP_DUMP_NAME_MAX];
    s_flip.dumps = 0;
    if (switch_text(SW_FB_DUMP_FLIPS, dump, sizeof dump)) {
        FILE* f = std::strcmp(dump, "1") == 0 ? nullptr : std::fopen(dump, "rb");
        s_flip.dumps = std::strcmp(dump, "1") == 0 || f;
        if (f)
            std::fclose(f);
    }
    if (s_flip.dumps)
        nv2a_framebuffer_dump();
    nv2a_presented_new_frame();
    if (switch_flag(SW_PB_EXEC_VERBOSE) && s_flip.verbose_lines < 8) {
        ++s_flip.verbose_lines;
        MLOG(mlog_gpu, MLOG_INFO, "flip %u: read=%u write=%u", g->flips, g->flip_read, g->flip_write);
    }
    nv2a_flip_stall_pace(advancing);
}

int nv2a_flip_method(uint32_t method, uint32_t parameter)
{
    PgraphState* g = nv2a_pgraph();
    if (!g)
        return 0;
    switch (method) {
    case 0x0100:
        // Software methods first; with pacing off the rest goes on.
        if (parameter && nv2a_swmethod_event(parameter) == 1)
            return 1;
        return nv2a_pacing_nop(parameter);
    case 0x0120:
        g->flip_read = parameter;
        if (nv2a_frame_trace_recording())
            LOG_TRACE("P_READ %u", parameter);
        return 1;
    case 0x0124:
        g->flip_write = parameter;
        if (nv2a_frame_trace_recording())
            LOG_TRACE("P_WRITE %u", parameter);
        return 1;
    case 0x0128:
        g->flip_modulo = parameter;
        return 1;
    case 0x012C:
        g->flip_write = g->flip_modulo ? (g->flip_write + 1) % g->flip_modulo : g->flip_write + 1;
        ++g->flips;
        nv2a_frame_trace_step(g->flips);
        return 1;
    case 0x0130:
        flip_stall(g);
        return 1;
    default:
        return 0;
    }
}

void nv2a_flip_reset_for_test(void)
{
    s_flip = FlipState{};
    nv2a_pacing_reset_for_test();
}
