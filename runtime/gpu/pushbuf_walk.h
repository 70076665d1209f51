// The push-buffer walkers: the range walker (default) walks guest address
// ranges between successive PUT values and stops at a top-level jump; the DMA
// walker (RECOMP_PB_WALK=dma) follows the stream from its own GET to PUT
// through jumps, calls and returns. Both hand every data word to the method
// executor and count (subchannel, method) pairs. Push-buffer thread only.
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Push-buffer command words.
enum : uint32_t {
    PB_RANGE_MAX_BYTES = 0x400000, // one range, and a call's reach
    PB_WALK_MAX_WORDS = 0x100000,  // words of one range walk
    PB_DMA_MAX_WORDS = 4194304,    // words of one DMA run
    PB_DMA_MAX_UNRECOGNISED = 64,  // in a row before the DMA walker gives up
    PB_DMA_LIMIT = 0x4000000,      // physical offsets stay below 64 MB
    PB_INVENTORY_MAX = 4096,
    PB_CONTIG_BASE = 0x80000000,
};

enum PbWordKind {
    PB_WORD_JUMP,
    PB_WORD_OLD_JUMP,
    PB_WORD_RETURN,
    PB_WORD_CALL,
    PB_WORD_UNRECOGNISED,
    PB_WORD_METHOD
};

// Classifies one word, tested in the hardware's order.
PbWordKind pb_word_kind(uint32_t w);
inline uint32_t pb_method_of(uint32_t w) { return w & 0x1FFC; }
inline uint32_t pb_subchannel_of(uint32_t w) { return (w >> 13) & 7; }
inline uint32_t pb_count_of(uint32_t w) { return (w >> 18) & 0x7FF; }
inline bool pb_non_increasing(uint32_t w) { return (w & 0xE0000000) == 0x40000000; }

// Switches, read once: RECOMP_PB_EXEC or RECOMP_PB_SCAN; RECOMP_PB_WALK=dma;
// RECOMP_PB_EXEC alone (dispatch).
int nv2a_pb_enabled(void);
int nv2a_pb_dma_mode(void);
int nv2a_pb_exec(void);

// Range walker over guest addresses [start, end).
void nv2a_pb_walk_range(guest_addr start, guest_addr end);
// The last top-level jump target the range walker met (0 = none).
guest_addr nv2a_pb_last_jump_target(void);

// DMA walker: run to PUT; resynchronise to a GET the guest wrote.
void nv2a_pfifo_run(uint32_t put);
void nv2a_pfifo_resync(uint32_t get);
uint32_t nv2a_pfifo_position(void);

int nv2a_pb_in_call(void);
void nv2a_pb_vblank_mark(void);
uint64_t nv2a_pb_vblank_marked(void);
void nv2a_pb_report(void);
void nv2a_pb_inventory(uint32_t subchannel, uint32_t method);
// Count of an inventory pair (0 when absent), and the number of rows.
uint32_t nv2a_pb_inventory_count(uint32_t subchannel, uint32_t method);
int nv2a_pb_inventory_rows(void);
// Report name of a method ("" when none).
const char* nv2a_method_name(uint32_t method);

struct PbStats {
    uint32_t segments, words, jumps, calls, unrecognised, truncated, bad_targets, flows;
};
PbStats nv2a_pb_stats(void);

// Per-frame truncation counter (read and reset by the frame-hash line).
uint32_t nv2a_pb_take_frame_truncations(void);

// Forgets walker state, statistics, inventory and cached switches. For tests.
void nv2a_pb_reset_for_test(void);

// Shared between the two walkers (pushbuf_walk.cpp).
struct PbWalkerShared {
    int in_call;
    PbStats stats;
};
PbWalkerShared* pb_shared(void);
void pb_dma_reset(void);
// Drops the range walker's pending method (resync).
void nv2a_pfifo_drop_range_pending(void);
