// Guest critical sections. Guest threads are host threads, so every guest
// critical-section record is backed by a host recursive lock, kept in a
// 4096-slot open-addressing shadow table keyed by the record's host address.
// The guest record's bytes are never touched. RECOMP_CS_MODE=single makes
// every guest section share one lock; RECOMP_CS_TRACE_CRT and RECOMP_CS_WATCH
// trace takes and drops.
#pragma once

#include <cstdint>

enum : uint32_t {
    CS_TABLE_SIZE = 4096,
    CS_KEY_FREE = 0,
    CS_KEY_RECLAIMED = 1,
    CS_CONTENTION_REPORTS = 16,
};

// A host lock standing for a guest section (a table slot or the single lock).
struct CsSlot;

// Host lock of a record (host address; 0 gives null). With create, a missing
// shadow is inserted; with count_user, the slot's users count goes up by 1.
CsSlot* cs_shadow_lookup(uint64_t host_address, int create, int count_user);
void cs_enter(uint64_t host_address);
int cs_try_enter(uint64_t host_address);
void cs_leave(uint64_t host_address);
void cs_record_holder(CsSlot* slot);

// What tests look at: a slot's words by host address (0 when no shadow).
struct CsSlotView {
    uint32_t holder_return;
    uint32_t holder_id;
    int32_t depth;
    int32_t users;
};
int cs_slot_view(uint64_t host_address, CsSlotView* out);
int64_t cs_reclaimed_total();

// Deletes every lock and forgets the table, counters and switches. For tests
// (no thread may hold a section).
void kernel_critsec_reset_for_test();
