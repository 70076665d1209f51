// Frame end: the flip methods, the software-method no-operation, the
// semaphore release and the optional flip pacing.
#pragma once

#include <cstdint>

// 1 while the push-buffer thread must hold (flip pacing); checked every cycle.
int nv2a_flip_hold_active(void);
// 0 off, 1 on, 2 edge (RECOMP_FLIP_PACING, read once).
int gpu_flip_pacing_mode(void);
// Handles the frame-end methods of subchannel 0 (0x0100, 0x0120-0x0130);
// 1 when the method was consumed.
int nv2a_flip_method(uint32_t method, uint32_t parameter);
// Semaphore release 0x1D70; 1 when consumed.
int nv2a_semaphore_release(uint32_t parameter);
// The semaphore address known so far (0 until known).
uint32_t nv2a_semaphore_known(void);
// The frame trace is recording.
int nv2a_frame_trace_recording(void);
// Prints the flip-hold line and zeroes its counters (pacing on).
void nv2a_flip_hold_report(void);
// Flip dumps are on (RECOMP_FB_DUMP_FLIPS at the last flip).
int nv2a_flip_dumps_on(void);
void nv2a_flip_reset_for_test(void);
