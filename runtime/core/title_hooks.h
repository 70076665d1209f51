// Host functions that a handful of translated title routines call at fixed
// points: a sleeping wait in place of the idle thread's busy wait, the
// push-buffer kick-off of the graphics library (a faster path behind a
// switch, and an optional wait for kicks that carry a flip), a guard on the
// input library's request cancel, and trace lines for diagnosis.
//
// Every hook works on the calling thread's guest registers and on guest
// memory. The trace switches are read on first use and cached.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Guest addresses the hooks are attached to or call. They are the title's
// (title/title_addresses.h), handed over by start-up before the title runs;
// all 0 until then.
struct TitleHookAddresses {
    guest_addr idle_routine;
    guest_addr idle_ready_flag; // the idle thread spins until non-zero
    guest_addr idle_rounds;     // the spin's round counter
    guest_addr kick_routine;
    guest_addr kick_device_var; // the graphics library's device pointer
    guest_addr kick_nohw_fifo;  // the no-hardware path's FIFO user area
    guest_addr kick_nohw_put;
    guest_addr kick_pending;
    guest_addr kick_retire; // called while the pending word is non-zero
    guest_addr kick_retire_ret;
};
void title_hooks_set_addresses(const TitleHookAddresses* addresses);
const TitleHookAddresses& title_hook_addresses();

// Offsets into the graphics library's device object and FIFO user area.
enum : uint32_t {
    HOOK_DEV_PUT = 0x0,
    HOOK_DEV_FLAGS = 0x8,
    HOOK_DEV_LIMIT = 0x2C,
    HOOK_DEV_LIMIT_PTR = 0x30,
    HOOK_DEV_PUT_NEXT = 0x3C,
    HOOK_DEV_ALT_PUT = 0x358,
    HOOK_DEV_FIFO = 0x17BC,
    HOOK_DEV_REGS = 0x17C0,
    HOOK_DEV_197C = 0x197C,
    HOOK_DEV_1FD8 = 0x1FD8,
    HOOK_DEV_2010 = 0x2010,
    HOOK_FIFO_PUT = 0x40,
    HOOK_FIFO_GET = 0x44,
    HOOK_NV2A_FLUSH_REG = 0x100410, // bit 16: flush in progress
    HOOK_CANCEL_FLAGS_OFFSET = 34,
};

enum : uint32_t {
    HOOK_DEV_FLAG_ALT_PUT = 1u << 2,
    HOOK_DEV_FLAG_NO_HW = 1u << 13,
    HOOK_FLUSH_BIT = 1u << 16,
    HOOK_CANCEL_COMPLETED = 0x08,             // request flags byte: already completed
    HOOK_CANCEL_NOT_PENDING_ESI = 0x40020000, // esi on the "not pending" exit
};

// ---- Hooks ------------------------------------------------------------------

// Replaces the idle routine: sleeps until the ready flag is set,
// then runs the translated routine (which then takes its exit path at once).
void hook_idle_loop();

// At the entry of the kick-off routine. Returns 1 when it performed
// the whole kick-off, with the routine's return address already popped (the
// routine then returns at once); else 0 after waking the push-buffer thread.
int hook_flip_pacing();
// The kick-off itself, on the fast path; the device object is guest ecx.
void hook_kick_flush_wait();
// After the kick-off has written the new PUT: with RECOMP_FLIP_DRAIN=1, waits
// (at most 250 ms) for the push-buffer thread to reach a PUT whose new
// commands contain a flip.
void hook_flip_drain(guest_addr fifo_user_area, uint32_t new_put);

// The input library's request cancel 0x2C4F12.
void hook_xp_cancel_request(guest_addr request, uint8_t flags);
int hook_cancel_guard();
void hook_cancel_done(guest_addr request);

// Trace hooks (RECOMP_OBJ_SPAWNLOG, RECOMP_FRAME_TRACE, RECOMP_RAM_DUMP).
void hook_anim_spawn(int flag);
void hook_object_list_insert(int flag);
void hook_object_trace();
void hook_vertex_upload_trace();
void hook_sprite_ram_dump();
void hook_tile_cache_trace(uint32_t result);

// ---- Diagnostics and tests --------------------------------------------------

long hook_xp_cancel_count();
long hook_cancel_done_count();
// Flip-drain statistics: frames drained, total wait (us) and time-outs.
void hook_flip_drain_stats(uint32_t* frames, uint64_t* wait_us, uint32_t* timeouts);
// Forgets every cached switch, counter and trace state. For tests.
void title_hooks_reset_for_test();

// ---- Host side (title_hooks_win32.cpp) ----------------------------------------

void title_hooks_host_sleep(uint32_t ms);
void title_hooks_host_yield();
uint32_t title_hooks_host_ticks_ms();
uint64_t title_hooks_host_now_us();
int title_hooks_host_file_exists(const char* path);
// Writes n bytes of guest memory from a to a new file; 0 when it cannot.
int title_hooks_host_dump(const char* path, guest_addr a, uint32_t n);
