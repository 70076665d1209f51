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

enum : int64_t { FP_STALE_NS = 100000000 }; // 100 ms
enum { FP_TRACE_PATH_MAX = 1024 };           // the frame trace's trigger file

static uint64_t fp_kernel_count(void) { return vblank_count(); }
static int64_t fp_kernel_time(void) { return host_time_ns(); }

static uint64_t (*fp_count)(void) = fp_kernel_count;
static int64_t (*fp_time)(void) = fp_kernel_time;
static int fp_mode = -1;
static FlipPacing fp;
// The last blank count seen and when, by the hold check and by the flip.
static uint64_t fp_hold_seen_count, fp_flip_seen_count;
static int64_t fp_hold_seen_ns, fp_flip_seen_ns;
static int fp_trace_state; // 0 idle, 2 recording, 3 recorded

const FlipPacing* nv2a_flip_pacing(void) { return &fp; }

int gpu_flip_pacing_mode(void)
{
    if (fp_mode < 0) {
        char v[32];
        const bool set = switch_text(SW_FLIP_PACING, v, sizeof v);
        fp_mode = !v[0] || std::strcmp(v, "0") == 0 ? 0 : std::strcmp(v, "edge") == 0 ? 2 : 1;
        if (set)
            MLOG(mlog_gpu, MLOG_INFO, "flip pacing %s (RECOMP_FLIP_PACING=%s)",
                 fp_mode == 0   ? "off"
                 : fp_mode == 2 ? "edge"
                                : "on",
                 v);
        fp.edge = fp_mode == 2;
    }
    return fp_mode;
}

int nv2a_pacing_nop(uint32_t parameter)
{
    if (!gpu_flip_pacing_mode())
        return 0;
    if ((parameter & 0x1F) == 1) {
        fp.marker_given = 1;
        fp.marker_interval = (parameter >> 5) & 7;
        fp.marker_immediate = (parameter >> 8) & 1;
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
    return fp_watch(&fp_flip_seen_count, &fp_flip_seen_ns, fp_count(), fp_time());
}

static void fp_release(int64_t now)
{
    fp.base = fp.target;
    fp.hold_active = 0;
    if (now > fp.hold_start_ns)
        fp.held_ns += now - fp.hold_start_ns;
}

void nv2a_flip_pace(uint64_t v, int64_t t, int allowed)
{
    if (fp.hold_active) {
        fp.base = fp.target;
        fp.hold_active = 0;
    }
    uint32_t interval = 1, immediate = 0;
    if (fp.marker_given) {
        interval = fp.marker_interval;
        immediate = fp.marker_immediate;
        if (interval == 0 && !immediate)
            interval = 1;
    } else {
        ++fp.no_marker;
    }
    fp.marker_given = 0;
    ++fp.per_interval[interval < 3 ? interval : 3];
    if (interval == 0 || !fp.primed || !allowed) {
        fp.primed = 1;
        fp.base = v;
        return;
    }
    fp.target = fp.base + interval;
    if (fp.edge && !immediate && (int64_t)(v - fp.target) >= 0)
        fp.target = v + 1;
    if ((int64_t)(v - fp.target) < 0) {
        ++fp.holds;
        fp.hold_active = 1;
        fp.hold_start_count = v;
        fp.hold_start_ns = t;
    } else {
        fp.base = v;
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
    if (!fp.hold_active)
        return 0;
    const int64_t now = fp_time();
    const uint64_t v = fp_count();
    const bool advancing = fp_watch(&fp_hold_seen_count, &fp_hold_seen_ns, v, now);
    if ((int64_t)(v - fp.target) >= 0) {
        fp_release(now);
        return 0;
    }
    if (!advancing) {
        ++fp.clock_stops;
    } else if (now - fp.hold_start_ns < FP_STALE_NS) {
        return 1;
    } else if (v == fp.hold_start_count) {
        ++fp.clock_stops;
    } else {
        ++fp.hold_timeouts;
    }
    fp_release(now);
    return 0;
}

void nv2a_flip_hold_report(void)
{
    MLOG(mlog_gpu_0, MLOG_INFO,
         "flip hold: holds %u held_ms %.1f hold_timeouts %u clock_stops %u iv0 %u iv1 %u iv2 %u iv3 %u nonop %u "
         "counters_owned %u",
         fp.holds, (double)fp.held_ns / 1e6, fp.hold_timeouts, fp.clock_stops, fp.per_interval[0], fp.per_interval[1],
         fp.per_interval[2], fp.per_interval[3], fp.no_marker, 0u);
    fp.holds = fp.hold_timeouts = fp.clock_stops = fp.no_marker = 0;
    fp.per_interval[0] = fp.per_interval[1] = fp.per_interval[2] = fp.per_interval[3] = 0;
    fp.held_ns = 0;
}

int nv2a_frame_trace_recording(void) { return fp_trace_state == 2; }

void nv2a_frame_trace_step(uint32_t flips)
{
    char path[FP_TRACE_PATH_MAX];
    if (!switch_text(SW_FRAME_TRACE, path, sizeof path))
        return;
    FILE* f = std::fopen(path, "rb");
    const bool present = f != nullptr;
    if (f)
        std::fclose(f);
    if (fp_trace_state == 3) {
        if (!present)
            fp_trace_state = 0;
    } else if (fp_trace_state == 2) {
        fp_trace_state = 3;
        LOG_TRACE("end of frame");
    } else if (present) {
        fp_trace_state = 2;
        LOG_TRACE("frame begins (flip %u)", flips);
    }
}

void nv2a_pacing_clock_for_test(uint64_t (*count)(void), int64_t (*time_ns)(void))
{
    fp_count = count ? count : fp_kernel_count;
    fp_time = time_ns ? time_ns : fp_kernel_time;
}

void nv2a_pacing_reset_for_test(void)
{
    fp_mode = -1;
    fp = FlipPacing{};
    fp_hold_seen_count = fp_flip_seen_count = 0;
    fp_hold_seen_ns = fp_flip_seen_ns = 0;
    fp_trace_state = 0;
}
