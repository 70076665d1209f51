// Flip pacing: a frame that asked for presentation interval n is held at its
// FLIP_STALL until n vertical blanks have passed since the previous one, so
// the title's waits on GET and the cache-flush bit see the flip pending. A
// hold never outlives 100 ms or a stopped blank clock. Also the frame trace.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/nv2a_pacing.h"
#include "runtime/gpu/pushbuf_walk.h"
#include "runtime/kernel/sched/kernel_timers.h"
#include "runtime/kernel/sched/kernel_vblank.h"

MLOG_MODULE("[FTRACE] ");
MLOG_MODULE_NAMED(mlog_gpu, "  [GPU] ");
MLOG_MODULE_NAMED(mlog_gpu_0, "[GPU] ");

enum : int64_t {
    FP_STALE_NS = 100000000
}; // 100 ms
enum {
    FP_TRACE_PATH_MAX = 1024
}; // the frame trace's trigger file

static uint64_t fp_kernel_count(void) { return vblank_count(); }
static int64_t fp_kernel_time(void) { return host_time_ns(); }

static uint64_t (*fp_count)(void) = fp_kernel_count;
static int64_t (*fp_time)(void) = fp_kernel_time;
struct PacingState {
    int mode = -1;
    FlipPacing pacing;
    // The last blank count seen and when, by the hold check and by the flip.
    uint64_t hold_seen_count;
    uint64_t flip_seen_count;
    int64_t hold_seen_ns;
    int64_t flip_seen_ns;
    int trace_state; // 0 idle, 2 recording, 3 recorded
};
static PacingState s_pacing;

const FlipPacing* nv2a_flip_pacing(void) { return &s_pacing.pacing; }

int gpu_flip_pacing_mode(void)
{
    if (s_pacing.mode < 0) {
        char v[32];
        const bool set = switch_text(SW_FLIP_PACING, v, sizeof v);
        s_pacing.mode = !v[0] || std::strcmp(v, "0") == 0 ? 0 : std::strcmp(v, "edge") == 0 ? 2 : 1;
        if (set)
            MLOG(mlog_gpu, MLOG_INFO, "flip pacing %s (RECOMP_FLIP_PACING=%s)",
                 s_pacing.mode == 0   ? "off"
                 : s_pacing.mode == 2 ? "edge"
                                      : "on",
                 v);
        s_pacing.pacing.edge = s_pacing.mode == 2;
    }
    return s_pacing.mode;
}

int nv2a_pacing_nop(uint32_t parameter)
{
    if (!gpu_flip_pacing_mode())
        return 0;
    if ((parameter & 0x1F) == 1) {
        s_pacing.pacing.marker_given = 1;
        s_pacing.pacing.marker_interval = (parameter >> 5) & 7;
        s_pacing.pacing.marker_immediate = (parameter >> 8) & 1;
    }
    return 1;
}

static bool fp_watch(uint64_t* seen, int64_t* seen_ns, uint64_t count, int64_t now)
{
    if (count != *seen) {
        *seen = count;
        *seen_ns = now;
    }
    return *seen_ns && now - *seen_ns < FP_STALE_NS;
}

int nv2a_flip_clock_advancing(void)
{
    return fp_watch(&s_pacing.flip_seen_count, &s_pacing.flip_seen_ns, fp_count(), fp_time());
}

static void fp_release(int64_t now)
{
    s_pacing.pacing.base = s_pacing.pacing.target;
    s_pacing.pacing.hold_active = 0;
    if (now > s_pacing.pacing.hold_start_ns)
        s_pacing.pacing.held_ns += now - s_pacing.pacing.hold_start_ns;
}

void nv2a_flip_pace(uint64_t v, int64_t t, int allowed)
{
    if (s_pacing.pacing.hold_active) {
        s_pacing.pacing.base = s_pacing.pacing.target;
        s_pacing.pacing.hold_active = 0;
    }
    uint32_t interval = 1, immediate = 0;
    if (s_pacing.pacing.marker_given) {
        interval = s_pacing.pacing.marker_interval;
        immediate = s_pacing.pacing.marker_immediate;
        if (interval == 0 && !immediate)
            interval = 1;
    } else {
        ++s_pacing.pacing.no_marker;
    }
    s_pacing.pacing.marker_given = 0;
    ++s_pacing.pacing.per_interval[interval < 3 ? interval : 3];
    if (interval == 0 || !s_pacing.pacing.primed || !allowed) {
        s_pacing.pacing.primed = 1;
        s_pacing.pacing.base = v;
        return;
    }
    s_pacing.pacing.target = s_pacing.pacing.base + interval;
    if (s_pacing.pacing.edge && !immediate && (int64_t)(v - s_pacing.pacing.target) >= 0)
        s_pacing.pacing.target = v + 1;
    if ((int64_t)(v - s_pacing.pacing.target) < 0) {
        ++s_pacing.pacing.holds;
        s_pacing.pacing.hold_active = 1;
        s_pacing.pacing.hold_start_count = v;
        s_pacing.pacing.hold_start_ns = t;
    } else {
        s_pacing.pacing.base = v;
    }
}

void nv2a_flip_stall_pace(int clock_advancing)
{
    if (!gpu_flip_pacing_mode())
        return;
    nv2a_flip_pace(nv2a_pb_vblank_marked(), fp_time(), clock_advancing && !nv2a_pb_in_call());
}

int nv2a_flip_hold_active(void)
{
    if (!s_pacing.pacing.hold_active)
        return 0;
    const int64_t now = fp_time();
    const uint64_t v = fp_count();
    const bool advancing = fp_watch(&s_pacing.hold_seen_count, &s_pacing.hold_seen_ns, v, now);
    if ((int64_t)(v - s_pacing.pacing.target) >= 0) {
        fp_release(now);
        return 0;
    }
    if (!advancing) {
        ++s_pacing.pacing.clock_stops;
    } else if (now - s_pacing.pacing.hold_start_ns < FP_STALE_NS) {
        return 1;
    } else if (v == s_pacing.pacing.hold_start_count) {
        ++s_pacing.pacing.clock_stops;
    } else {
        ++s_pacing.pacing.hold_timeouts;
    }
    fp_release(now);
    return 0;
}

void nv2a_flip_hold_report(void)
{
    MLOG(mlog_gpu_0, MLOG_INFO,
         "flip hold: holds %u held_ms %.1f hold_timeouts %u clock_stops %u iv0 %u iv1 %u iv2 %u iv3 %u nonop %u "
         "counters_owned %u",
         s_pacing.pacing.holds, (double)s_pacing.pacing.held_ns / 1e6, s_pacing.pacing.hold_timeouts,
         s_pacing.pacing.clock_stops, s_pacing.pacing.per_interval[0], s_pacing.pacing.per_interval[1],
         s_pacing.pacing.per_interval[2], s_pacing.pacing.per_interval[3], s_pacing.pacing.no_marker, 0u);
    s_pacing.pacing.holds = s_pacing.pacing.hold_timeouts = s_pacing.pacing.clock_stops = s_pacing.pacing.no_marker = 0;
    s_pacing.pacing.per_interval[0] = s_pacing.pacing.per_interval[1] = s_pacing.pacing.per_interval[2] =
        s_pacing.pacing.per_interval[3] = 0;
    s_pacing.pacing.held_ns = 0;
}

int nv2a_frame_trace_recording(void) { return s_pacing.trace_state == 2; }

void nv2a_frame_trace_step(uint32_t flips)
{
    char path[FP_TRACE_PATH_MAX];
    if (!switch_text(SW_FRAME_TRACE, path, sizeof path))
        return;
    FILE* f = std::fopen(path, "rb");
    const bool present = f != nullptr;
    if (f)
        std::fclose(f);
    if (s_pacing.trace_state == 3) {
        if (!present)
            s_pacing.trace_state = 0;
    } else if (s_pacing.trace_state == 2) {
        s_pacing.trace_state = 3;
        LOG_TRACE("end of frame");
    } else if (present) {
        s_pacing.trace_state = 2;
        LOG_TRACE("frame begins (flip %u)", flips);
    }
}

void nv2a_pacing_clock_for_test(uint64_t (*count)(void), int64_t (*time_ns)(void))
{
    fp_count = count ? count : fp_kernel_count;
    fp_time = time_ns ? time_ns : fp_kernel_time;
}

void nv2a_pacing_reset_for_test(void) { s_pacing = PacingState{}; }
