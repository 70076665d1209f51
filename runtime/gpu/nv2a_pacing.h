// Flip pacing (holding the push-buffer thread until the vertical blank the
// frame asked for) and the one-frame method trace.
#pragma once

#include <cstdint>

// Method 0x0100 with pacing on: notes a presentation-interval marker; 1 when
// the method is finished (pacing on), 0 when it goes on.
int nv2a_pacing_nop(uint32_t parameter);
// At FLIP_INCREMENT_WRITE: steps the trigger-file state of the frame trace.
void nv2a_frame_trace_step(uint32_t flips);
// At the start of FLIP_STALL: watches the vertical-blank clock; 1 while it
// advances.
int nv2a_flip_clock_advancing(void);
// At the end of FLIP_STALL: paces the flip.
void nv2a_flip_stall_pace(int clock_advancing);
// Pacing a flip seen at blank count v and time t (ns); allowed is 0 inside a
// push-buffer call or with a stopped clock.
void nv2a_flip_pace(uint64_t v, int64_t t, int allowed);

struct FlipPacing {
    uint32_t edge, marker_given, marker_interval, marker_immediate, primed;
    uint64_t base, target, hold_start_count;
    uint32_t hold_active;
    int64_t hold_start_ns;
    uint32_t holds, hold_timeouts, clock_stops, no_marker, per_interval[4];
    int64_t held_ns;
};
const FlipPacing* nv2a_flip_pacing(void);

// The blank count and clock the pacing reads (the kernel's by default).
void nv2a_pacing_clock_for_test(uint64_t (*count)(void), int64_t (*time_ns)(void));
void nv2a_pacing_reset_for_test(void);
