#include "runtime/gpu/nv2a_flip.h"

int nv2a_flip_hold_active(void) { return 0; }
int gpu_flip_pacing_mode(void) { return 0; }
int nv2a_flip_method(uint32_t, uint32_t) { return 0; }
int nv2a_semaphore_release(uint32_t) { return 0; }
uint32_t nv2a_semaphore_known(void) { return 0; }
int nv2a_frame_trace_recording(void) { return 0; }
void nv2a_flip_hold_report(void) {}
int nv2a_flip_dumps_on(void) { return 0; }
void nv2a_flip_reset_for_test(void) {}
