#include "title/core/loads.h"

#include <cstdio>

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/layout.h"
#include "title/gfx/gfx_setup.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"

TITLE_CALLEE(gfx_render_target_main);

namespace {

// Input slots and pad flags as the blocking load's pad check reads them.
constexpr guest_addr SLOT0 = 0x600940;
constexpr guest_addr SLOT1 = 0x600958;
constexpr guest_addr SLOT_PRESSED = 0x04;  // u16
constexpr guest_addr SLOT_PAD = 0x14;      // u32
constexpr guest_addr PAD_FLAGS = 0x600A00; // 4 bytes per pad: +0 usable
constexpr guest_addr PAD_STATES_POINTER = 0x5C9A08;
constexpr uint32_t PAD_STATE_BYTES = 0x88;
constexpr uint32_t PAD_STATE_HELD = 0x08;
constexpr uint32_t ERROR_FRAME_ESCAPE = 0x8010; // a pad holding one of these ends the error frames
constexpr uint16_t SLOT_START = 0x8000;
constexpr uint8_t NO_PAD = 0xFF;

void report(const char* what, uint32_t a, uint32_t b)
{
    std::fprintf(stderr, "[TITLE] loads: %s (%u, %u)\n", what, a, b);
}

struct Ring {
    guest_addr read, write, pending;
    uint32_t length;
};

Ring load_ring(guest_addr q) { return {q + LQ_READ, q + LQ_WRITE, q + LQ_PENDING, REQ_LOAD_LENGTH}; }
const Ring HOLD_RING{REQ_HOLD_QUEUE + HQ_READ, REQ_HOLD_QUEUE + HQ_WRITE, REQ_HOLD_QUEUE + HQ_PENDING, REQ_HOLD_LENGTH};
const Ring COPY_RING{REQ_COPY_QUEUE + CQ_READ, REQ_COPY_QUEUE + CQ_WRITE, REQ_COPY_QUEUE + CQ_PENDING, REQ_COPY_LENGTH};

bool ring_empty(const Ring& r) { return guest_ld8(r.read) == guest_ld8(r.write); }

// The index bytes are guest memory: kept inside the ring whatever they hold.
uint32_t ring_index(guest_addr a, uint32_t length) { return guest_ld8(a) % length; }

// Room for one more entry: a full turn of the write index would make the
// queue look empty and lose every entry in it, so the last slot stays free.
bool ring_push(const Ring& r, uint32_t* slot)
{
    const uint32_t w = ring_index(r.write, r.length);
    if ((w + 1) % r.length == ring_index(r.read, r.length))
        return false;
    *slot = w;
    guest_st8(r.pending, (uint8_t)(guest_ld8(r.pending) + 1));
    guest_st8(r.write, (uint8_t)((w + 1) % r.length));
    return true;
}

void ring_pop(const Ring& r)
{
    guest_st8(r.pending, (uint8_t)(guest_ld8(r.pending) - 1));
    guest_st8(r.read, (uint8_t)((ring_index(r.read, r.length) + 1) % r.length));
}

guest_addr queue_entries(guest_addr q) { return q == REQ_QUEUE_A ? REQ_QUEUE_A_ENTRIES : REQ_QUEUE_B_ENTRIES; }

void handle_release(guest_addr q)
{
    const uint32_t h = guest_ld32(q + LQ_HANDLE);
    if (h == 0)
        return;
    guest_call_cdecl(gfn::media_load_destroy, {h});
    // A stale word would let a later release destroy whatever handle the
    // media code hands out next under the same value.
    guest_st32(q + LQ_HANDLE, 0);
}

void zero(guest_addr a, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        guest_st8(a + i, 0);
}

// Copies as the title does: whole words, then the last 0-3 bytes, forward.
void copy_forward(guest_addr dst, guest_addr src, uint32_t n)
{
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4)
        guest_st32(dst + i, guest_ld32(src + i));
    for (; i < n; i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

} // namespace

// ---- Queues -------------------------------------------------------------------------------

void request_tables_init()
{
    const guest_addr p = guest_ld32(REQ_FIGHTER_POOL);
    const guest_addr s = guest_ld32(REQ_SCENE_BASE);
    static const uint32_t buffer[REQ_SLOTS] = {0, 0x3F0000, 0x150000, 0x540000, 0x2A0000, 0x690000};
    // Second files: a side's first two members keep theirs in another
    // member's tail or in the scene buffer (is_scene).
    static const struct {
        uint32_t offset;
        bool scene;
    } one[REQ_SLOTS] = {{0x141000, false}, {0x67000, true},   {0x291000, false},
                        {0x7C0000, false}, {0x3E1000, false}, {0x7D1000, false}},
      two[REQ_SLOTS] = {{0x67000, true},   {0x531000, false}, {0x3D0000, false},
                        {0x681000, false}, {0x3E1000, false}, {0x7D1000, false}};
    for (uint32_t k = 0; k < REQ_SLOTS; k++) {
        guest_st32(REQ_SLOT_BUFFER + 4 * k, p + buffer[k]);
        guest_st32(REQ_SLOT_TAIL + 4 * k, p + buffer[k] + 0x141000);
        guest_st32(REQ_SECOND_FILE_ONE + 4 * k, (one[k].scene ? s : p) + one[k].offset);
        guest_st32(REQ_SECOND_FILE_TWO + 4 * k, (two[k].scene ? s : p) + two[k].offset);
        guest_st32(REQ_SCENE_BASES + 4 * k, s);
    }
}

void request_copy_unit_set(uint32_t n) { guest_st32(REQ_COPY_UNIT, n == 0 ? REQ_COPY_UNIT_DEFAULT : n); }

void request_queues_init()
{
    zero(REQ_QUEUE_A, LQ_SIZE);
    zero(REQ_HOLD_QUEUE, HQ_SIZE);
    zero(REQ_COPY_QUEUE, CQ_SIZE);
    guest_st32(REQ_WORD_FC0, 0);
    guest_st32(REQ_WORD_F94, 0);
    zero(REQ_QUEUE_A_ENTRIES, REQ_ENTRY_SIZE * REQ_LOAD_LENGTH);
    zero(REQ_HOLD_ENTRIES, REQ_ENTRY_SIZE * REQ_HOLD_LENGTH);
    zero(REQ_COPY_JOBS, CJ_SIZE * REQ_COPY_LENGTH);
}

void request_queues_reset()
{
    zero(REQ_QUEUE_B, LQ_SIZE);
    zero(REQ_QUEUE_B_ENTRIES, REQ_ENTRY_SIZE * REQ_LOAD_LENGTH);
}

void request_system_init()
{
    request_copy_unit_set(0);
    request_queues_init();
    request_queues_reset();
    guest_call_cdecl(gfn::fighter_side_indices_init, {0});
    guest_call_cdecl(gfn::fighter_side_indices_init, {1});
}

bool request_queue_push(uint16_t kind, uint16_t id, uint32_t param)
{
    uint32_t slot;
    if (!ring_push(load_ring(REQ_QUEUE_A), &slot)) {
        report("load queue full, request refused", kind, id);
        return false;
    }
    const guest_addr e = REQ_QUEUE_A_ENTRIES + REQ_ENTRY_SIZE * slot;
    guest_st16(e + 0, kind);
    guest_st16(e + 2, id);
    guest_st32(e + 4, param);
    return true;
}

bool request_queue_push_alt(guest_addr record)
{
    const int8_t character = (int8_t)guest_ld8(record + FIGHTER_CHARACTER);
    const uint8_t slot = guest_ld8(record + FIGHTER_BUFFER_SLOT);
    return request_queue_push(REQ_FILE_TABLE_CHARACTERS, (uint16_t)(character + REQ_CHARACTER_ID_BASE),
                              guest_ld32(REQ_AREA_TABLE + 4 * slot));
}

bool request_copy_push(guest_addr source, guest_addr destination, uint32_t size)
{
    uint32_t slot;
    if (!ring_push(COPY_RING, &slot)) {
        report("copy queue full, copy refused", source, destination);
        return false;
    }
    const guest_addr j = REQ_COPY_JOBS + CJ_SIZE * slot;
    guest_st32(j + CJ_SOURCE, source);
    guest_st32(j + CJ_DEST, destination);
    guest_st32(j + CJ_BYTES, size);
    return true;
}

void request_reset_unless_busy()
{
    if (guest_ld8(game_state() + GS_SIDE_MARKER) != 0)
        return;
    guest_st8(REQ_RELOAD_MASK, 0);
    guest_st8(REQ_KEEP_MASK, 0);
    handle_release(REQ_QUEUE_B);
    request_queues_reset();
}

GUEST_FUNCTION(request_queues_idle)
{
    const bool idle = ring_empty(load_ring(REQ_QUEUE_A)) && ring_empty(load_ring(REQ_QUEUE_B)) &&
                      ring_empty(HOLD_RING) && ring_empty(COPY_RING);
    guest_cpu()->eax = idle ? 1 : 0;
}

GUEST_FUNCTION(request_handles_release)
{
    handle_release(REQ_QUEUE_A);
    handle_release(REQ_QUEUE_B);
    request_queues_init();
    request_queues_reset();
}

GUEST_FUNCTION(request_flag_set)
{
    const uint8_t mask = (uint8_t)guest_arg32(0);
    guest_st8(REQ_KEEP_MASK, mask);
}

GUEST_FUNCTION(fighter_side_indices_init)
{
    const uint32_t side = guest_arg32(0);
    // Unsigned: a negative side names no record.
    for (uint32_t k = side; k < FIGHTER_RECORD_COUNT; k += 2)
        guest_st8(fighter_record_at(k) + FIGHTER_BUFFER_SLOT, (uint8_t)k);
}

// ---- The pump ------------------------------------------------------------------------------

uint32_t request_hold_step(guest_addr q)
{
    switch (guest_ld8(q + HQ_STATE)) {
    case 0: {
        if (ring_empty(HOLD_RING))
            return 0;
        const guest_addr e = REQ_HOLD_ENTRIES + REQ_ENTRY_SIZE * ring_index(q + HQ_READ, REQ_HOLD_LENGTH);
        guest_st32(q + HQ_ID, guest_ld16(e + 2));
        guest_st32(q + HQ_PARAM, guest_ld32(e + 4));
        guest_st8(q + HQ_KIND, guest_ld8(e));
        guest_st8(q + HQ_STATE, 2);
        return 1;
    }
    case 1:
        guest_st8(q + HQ_STATE, 2);
        return 1;
    case 2:
        ring_pop(HOLD_RING);
        guest_st8(q + HQ_STATE, 0);
        return 1;
    default:
        return 1;
    }
}

namespace {

uint32_t load_take(guest_addr q)
{
    const Ring ring = load_ring(q);
    if (ring_empty(ring))
        return 0;
    guest_st8(q + LQ_STATE, 1);
    const guest_addr e = queue_entries(q) + REQ_ENTRY_SIZE * ring_index(ring.read, REQ_LOAD_LENGTH);
    const uint8_t kind = guest_ld8(e);
    const uint16_t id = guest_ld16(e + 2);
    const uint32_t param = guest_ld32(e + 4);
    guest_st8(q + LQ_KIND, kind);
    guest_st32(q + LQ_DEST, param);
    guest_st32(q + LQ_ID, id);
    if (kind < REQ_KIND_COPY)
        return 2; // go on to open it
    // A copy job: slot buffer to slot buffer. Slots past the table name no
    // buffer; such a job is dropped rather than copied between stray words.
    if (id < REQ_SLOTS && param < REQ_SLOTS)
        request_copy_push(guest_ld32(REQ_SLOT_BUFFER + 4 * id), guest_ld32(REQ_SLOT_BUFFER + 4 * param),
                          REQ_SLOT_BYTES);
    else
        report("copy request between unknown slots dropped", id, param);
    guest_st8(q + LQ_STATE, 0);
    guest_st32(q + LQ_FRAMES, 0);
    ring_pop(ring);
    return 0;
}

uint32_t load_open(guest_addr q)
{
    if (guest_call_cdecl(gfn::menu_stream_release) == 0)
        return 1;
    const uint8_t kind = guest_ld8(q + LQ_KIND);
    const uint32_t id = guest_ld32(q + LQ_ID);
    const uint32_t h = kind == 0 ? guest_call_cdecl(gfn::media_load_open, {guest_ld32(REQ_NAME_TABLE + 4 * id), 0})
                                 : guest_call_cdecl(gfn::media_load_open_file, {kind, id});
    guest_st32(q + LQ_HANDLE, h);
    if (h == 0) {
        guest_st8(q + LQ_STATE, 3);
        return 1;
    }
    const uint32_t length = guest_call_cdecl(gfn::media_load_info_get, {h});
    guest_call_cdecl(gfn::media_load_start_checked, {h, length, guest_ld32(q + LQ_DEST)});
    guest_st32(q + LQ_FRAMES, 0);
    guest_st8(q + LQ_STATE, 2);
    return 1;
}

uint32_t load_read(guest_addr q)
{
    guest_st32(q + LQ_FRAMES, guest_ld32(q + LQ_FRAMES) + 1);
    const uint32_t status = guest_call_cdecl(gfn::media_load_status, {guest_ld32(q + LQ_HANDLE)});
    if (status != MEDIA_STATUS_READING) {
        handle_release(q);
        if (status == MEDIA_STATUS_DONE) {
            ring_pop(load_ring(q));
            guest_st32(q + LQ_DONE_WORD, 0);
            guest_st8(q + LQ_STATE, 0);
            guest_st32(q + LQ_FRAMES, 0);
        } else {
            // Failed, or a status the media code does not name: the handle is
            // gone, so the entry is retried from the open (only a failure
            // raises the load-error flag).
            guest_st32(q + LQ_FRAMES, 0);
            guest_st8(q + LQ_STATE, 3);
            if (status == MEDIA_STATUS_FAILED)
                guest_st32(REQ_LOAD_ERROR, 1);
            return 1;
        }
    }
    if (guest_ld32(q + LQ_FRAMES) >= REQ_READ_LIMIT) {
        guest_st8(q + LQ_STATE, 3);
        guest_st32(q + LQ_FRAMES, 0);
        handle_release(q);
    }
    return 1;
}

} // namespace

uint32_t request_load_run(guest_addr q)
{
    switch (guest_ld8(q + LQ_STATE)) {
    case 0:
        if (load_take(q) != 2)
            return 0;
        return load_open(q);
    case 1:
        return load_open(q);
    case 2:
        return load_read(q);
    case 3:
        guest_st8(q + LQ_STATE, 0);
        return 0;
    default:
        return 0;
    }
}

uint32_t request_copy_step(guest_addr q)
{
    if (guest_ld8(REQ_COPY_BLOCKED) != 0)
        return 0;
    const uint8_t state = guest_ld8(q + CQ_STATE);
    if (state == 0) {
        if (ring_empty(COPY_RING))
            return 0;
        guest_st8(q + CQ_STATE, 1);
        const guest_addr j = REQ_COPY_JOBS + CJ_SIZE * ring_index(COPY_RING.read, REQ_COPY_LENGTH);
        guest_st32(q + CQ_DEST, guest_ld32(j + CJ_DEST));
        guest_st32(q + CQ_SOURCE, guest_ld32(j + CJ_SOURCE));
        guest_st32(q + CQ_LEFT, guest_ld32(j + CJ_BYTES));
        guest_st32(q + CQ_COPIED, 0);
    } else if (state != 1) {
        return 0;
    }
    guest_st32(REQ_COPY_BUDGET, REQ_COPY_BUDGET_BYTES);
    const uint32_t unit = guest_ld32(REQ_COPY_UNIT);
    // A unit of 0 (never set) copies nothing, as a unit above the budget does.
    const uint32_t chunks = unit == 0 ? 0 : REQ_COPY_BUDGET_BYTES / unit;
    if (chunks == 0)
        return 0;
    uint32_t n = chunks * REQ_COPY_CHUNK;
    const uint32_t left = guest_ld32(q + CQ_LEFT);
    if (left > n) {
        guest_st32(q + CQ_LEFT, left - n);
    } else {
        n = left;
        ring_pop(COPY_RING);
        guest_st32(q + CQ_LEFT, 0);
        guest_st8(q + CQ_STATE, 0);
    }
    guest_st32(q + CQ_COPIED, guest_ld32(q + CQ_COPIED) + n);
    const guest_addr src = guest_ld32(q + CQ_SOURCE);
    const guest_addr dst = guest_ld32(q + CQ_DEST);
    copy_forward(dst, src, n);
    guest_st32(q + CQ_SOURCE, src + n);
    guest_st32(q + CQ_DEST, dst + n);
    return 1;
}

void request_pump()
{
    if (guest_ld32(REQ_TRACE) != 0)
        debug_text_line(0); // the progress lines start at the top again
    if (request_hold_step(REQ_HOLD_QUEUE) != 0)
        return;
    if (request_load_run(REQ_QUEUE_A) != 0)
        return;
    if (request_load_run(REQ_QUEUE_B) == 0 && ring_empty(load_ring(REQ_QUEUE_A)) && ring_empty(HOLD_RING) &&
        ring_empty(load_ring(REQ_QUEUE_B)))
        request_copy_step(REQ_COPY_QUEUE);
}

// ---- The blocking load ---------------------------------------------------------------------

namespace {

bool error_frame_escape()
{
    const guest_addr states = guest_ld32(PAD_STATES_POINTER);
    for (uint32_t k = 0; k < 4; k++)
        if (guest_ld32(states + PAD_STATE_BYTES * k + PAD_STATE_HELD) & ERROR_FRAME_ESCAPE)
            return true;
    return false;
}

void error_frame()
{
    guest_call_cdecl(gfn::gfx_pad_map_update);
    title_callee_call(callee_gfx_render_target_main, GUEST_CONV_CDECL, {});
    guest_call_cdecl(gfn::menu_layout_draw_main);
    guest_call_cdecl(gfx_return_true);
    guest_call_cdecl(gfx_frame_d3d_call, {guest_ld32(REQ_SCREEN_X), guest_ld32(REQ_SCREEN_Y)});
    guest_call_cdecl(gfx_present, {0});
    guest_call_cdecl(gfx_frame_d3d_call, {0, 0});
}

// One try: open, read, poll. True when the file arrived.
bool load_try(uint32_t index, guest_addr destination, uint32_t table, bool* reported)
{
    while (guest_call_cdecl(gfn::menu_stream_release) == 0)
        guest_call_cdecl(gfn::media_wait_frame);
    const uint32_t h = guest_call_cdecl(gfn::media_load_open_file, {table, index});
    if (h == 0) {
        // Retrying at once would spin without a frame; say so once, then
        // try again each frame.
        if (!*reported)
            report("a file cannot be opened; retrying every frame", table, index);
        *reported = true;
        guest_call_cdecl(gfn::media_wait_frame);
        return false;
    }
    const uint32_t length = guest_call_cdecl(gfn::media_load_info_get, {h});
    guest_call_cdecl(gfn::media_load_start_checked, {h, length, destination});
    uint32_t status = MEDIA_STATUS_READING;
    for (uint32_t polls = 1;; polls++) {
        status = guest_call_cdecl(gfn::media_load_status, {h});
        if (status == MEDIA_STATUS_FAILED) {
            if (!*reported)
                report("a file cannot be read; retrying", table, index);
            *reported = true;
            error_frame();
            if (error_frame_escape())
                break;
        }
        guest_call_cdecl(gfn::media_wait_frame);
        if (status != MEDIA_STATUS_READING)
            break;
        if (polls == REQ_READ_LIMIT) {
            guest_call_cdecl(gfn::media_load_destroy, {h});
            guest_call_cdecl(gfn::media_wait_frame);
            return false;
        }
    }
    guest_call_cdecl(gfn::media_load_destroy, {h});
    return status == MEDIA_STATUS_DONE;
}

uint32_t slot_pad(guest_addr slot) { return guest_ld32(slot + SLOT_PAD); }
// Slots hold pads 0-3; another index has no flags to read and does not hold
// the game.
bool pad_usable(uint32_t pad) { return pad >= 4 || guest_ld8(PAD_FLAGS + 4 * pad) == 1; }

// After a load in a match: a side whose pad went away waits for its start
// button before the game goes on.
void pads_check()
{
    guest_call_cdecl(gfn::input_pads_refresh);
    const uint8_t side0 = guest_ld8(REQ_SIDE_PADS);
    const uint8_t side1 = guest_ld8(REQ_SIDE_PADS + 1);
    const uint8_t waiting = guest_ld8(REQ_WAITING_SIDE);
    if (waiting != 0) {
        const guest_addr slot = waiting != 1 && side1 != NO_PAD ? SLOT1 : SLOT0;
        do {
            guest_call_cdecl(gfn::pause_frame);
        } while ((guest_ld16(slot + SLOT_PRESSED) & SLOT_START) == 0);
        guest_st8(REQ_WAITING_SIDE, 0);
        guest_st8(REQ_FADE_HOLD, 0);
        guest_st32(REQ_PAUSE_COUNT, 0);
        guest_st32(REQ_FADE_ACTIVE, 1);
    }
    bool side0_paused = false;
    if (side0 != NO_PAD && !pad_usable(slot_pad(SLOT0))) {
        guest_st8(REQ_WAITING_SIDE, 1);
        guest_st8(REQ_FADE_HOLD, (uint8_t)(guest_ld8(REQ_FADE_HOLD) + 1));
        guest_st32(REQ_PAUSE_COUNT, guest_ld32(REQ_PAUSE_COUNT) + 1);
        guest_st32(REQ_FADE_ACTIVE, 0);
        side0_paused = true;
    }
    if (side1 != NO_PAD && !side0_paused && !pad_usable(slot_pad(SLOT1))) {
        guest_st8(REQ_WAITING_SIDE, 2);
        guest_st8(REQ_FADE_HOLD, (uint8_t)(guest_ld8(REQ_FADE_HOLD) + 2));
        guest_st32(REQ_PAUSE_COUNT, guest_ld32(REQ_PAUSE_COUNT) + 1);
        guest_st32(REQ_FADE_ACTIVE, 0);
    }
}

void load_wait(uint32_t index, guest_addr destination, uint32_t table)
{
    bool reported = false;
    while (!load_try(index, destination, table, &reported)) {
    }
    // Start-up loads run before the game-state block exists.
    if (guest_ld32(REQ_STARTED) == 1 && game_state() != 0 && guest_ld8(game_state() + GS_MODE) == 2)
        pads_check();
}

} // namespace

GUEST_FUNCTION(request_load_wait)
{
    const uint32_t index = guest_arg32(0);
    const guest_addr destination = guest_arg32(1);
    const uint32_t table = guest_arg32(2);
    // Callers keep a value in ecx across the load.
    const uint32_t ecx = guest_cpu()->ecx;
    load_wait(index, destination, table);
    guest_cpu()->ecx = ecx;
}

void request_load_wait_table2(uint32_t index, guest_addr destination)
{
    guest_call_cdecl(gfn::request_load_wait, {index, destination, REQ_FILE_TABLE_CHARACTERS});
}

void system_load_table2(uint32_t index, guest_addr destination)
{
    guest_call_cdecl(gfn::request_load_wait, {index, destination, REQ_FILE_TABLE_CHARACTERS});
}

GUEST_MODULE_LIST(title_core_loads_functions, "title/core/loads", TITLE_LOADS_FUNCTIONS);
