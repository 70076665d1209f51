// The vertical blank. The NV2A register window is plain guest memory, so the
// blank is made here: the timer thread paces a deadline of 1/rate seconds,
// sets the PCRTC and PMC interrupt status bits, delivers the GPU interrupt
// (vector 3) through the interrupt gate, and an acknowledge thread clears the
// status bits after the routine ran. Software method 5 of the push buffer
// signals the event the graphics library keeps in the interrupt's context.
#pragma once

#include <cstdint>
#include <cstdio>

#include "runtime/core/guest_mem.h"

enum : guest_addr {
    NV2A_PMC_INTR = 0xFD000100,
    NV2A_PMC_INTR_EN = 0xFD000140,
    NV2A_PCRTC_INTR = 0xFD600100,
    NV2A_PCRTC_INTR_EN = 0xFD600140,
};
enum : uint32_t {
    NV2A_PMC_PCRTC_BIT = 1u << 24,
    NV2A_PCRTC_VBLANK_BIT = 1u,
    VBLANK_GPU_VECTOR = 3,
    VBLANK_STATS_TICKS = 600,
    SWM_EVENT_OFFSET = 0x1A4,
    SWM_RING = 64,
};

int nv2a_vblank_tick(int64_t now_ns, int64_t* next_ns);
void nv2a_vblank_deliver();
void nv2a_vblank_tick_mode_round();
int vblank_mode();
uint32_t vblank_set_rate(uint32_t hz);
uint64_t vblank_count();
int vblank_ack_active();
int nv2a_swmethod_event(uint32_t method);
void swmethod_report(FILE* stream);
void swmethod_ring_add(uint32_t event, uint32_t source, uint32_t previous);

struct VblankStats {
    long held, declined, give_ups, late_acks, deliveries, swm_signals, swm_no_interrupt, swm_no_event;
    long swm_hits[32];
};
VblankStats vblank_stats();

// Stops the acknowledge thread and forgets all state. For tests.
void vblank_reset_for_test();

// Host side.
int vblank_ack_thread_start();
void vblank_ack_wake();
// Asks the acknowledge thread to end and waits up to timeout_ms; 1 when it
// ended (or never ran).
int vblank_ack_thread_stop(uint32_t timeout_ms);
void vblank_ack_stop_for_test();
