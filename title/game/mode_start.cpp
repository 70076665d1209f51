#include "title/game/mode_start.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

void steps_clear(guest_addr gs, guest_addr from)
{
    for (guest_addr f = from; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    for (guest_addr f = MODE_GS_TIMER; f <= MODE_GS_COUNT_C; f += 2)
        guest_st16(gs + f, 0);
}

void fade_out() { guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 1}); }

void record_fresh(guest_addr r, uint8_t k)
{
    for (uint32_t i = 0; i < FIGHTER_RECORD_SIZE; i += 4)
        guest_st32(r + i, 0);
    guest_st8(r + START_FR_NUMBER, k);
    guest_call_cdecl(gfn::match_init_fighter_extra, {r});
}

// The loop from its head or its test; the numbers run in bl and the record
// in esi, as the routine keeps them.
void records_loop(bool from_head)
{
    GuestCpuState* c = guest_cpu();
    for (;;) {
        if (from_head) {
            record_fresh(c->esi, (uint8_t)c->ebx);
            c->esi += FIGHTER_RECORD_SIZE;
            c->ebx = (c->ebx & ~0xFFu) | ((c->ebx + 1) & 0xFF);
        }
        from_head = true;
        if ((c->ebx & 0xFF) >= FIGHTER_RECORD_COUNT)
            return;
    }
}

void human_flags(uint8_t mask)
{
    if (mask & 1)
        guest_st8(fighter_record_at(0) + START_FR_HUMAN, 1);
    if (mask & 2)
        guest_st8(fighter_record_at(1) + START_FR_HUMAN, 1);
    guest_st8(fighter_record_at(0) + START_FR_SIDE_BIT, 1);
    guest_st8(fighter_record_at(1) + START_FR_SIDE_BIT, 2);
}

void records_and_flags(uint8_t mask)
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        record_fresh(fighter_record_at(k), (uint8_t)k);
    human_flags(mask);
}

// The play kind's flags; false when the switch sent control elsewhere.
bool mode_switch(guest_addr gs)
{
    auto set = [gs](guest_addr f, uint8_t v) { guest_st8(gs + f, v); };
    const JumpOutcome r = jump_table_run(START_MODE_SWITCH, START_KINDS, guest_ld8(gs + MODE_GS_PLAY_KIND),
                                         {
                                             {START_CASE_BLOCK_WRITE, [] { guest_call_cdecl(gfn::mode_block_write); }},
                                             {START_CASE_TWO_PLAYER,
                                              [&] {
                                                  set(MODE_GS_TWO_PLAYER, 1);
                                                  set(MODE_GS_PLAY_FLAG, 1);
                                              }},
                                             {START_CASE_SINGLE_TIMED,
                                              [&] {
                                                  set(MODE_GS_JOIN_PROMPT, 0xFF);
                                                  set(MODE_GS_TIME_OPTION, 3);
                                                  set(MODE_GS_TOGGLE_PRESET, 1);
                                                  guest_st8(MODE_JOIN_ALLOWED, 0);
                                                  guest_call_cdecl(gfn::mode_flag_dispatch);
                                              }},
                                             {START_CASE_TWO_PLAYER_TIMED,
                                              [&] {
                                                  set(MODE_GS_TWO_PLAYER, 1);
                                                  set(MODE_GS_OPTION_4F, 1);
                                                  set(MODE_GS_TIME_OPTION, 2);
                                                  set(MODE_GS_PLAY_FLAG, 1);
                                                  set(MODE_GS_TOGGLE_PRESET, 1);
                                                  guest_call_cdecl(gfn::mode_flag_dispatch);
                                              }},
                                             {START_CASE_CHALLENGE,
                                              [&] {
                                                  set(MODE_GS_CONTINUE, 0);
                                                  set(MODE_GS_JOIN_PROMPT, 0xFF);
                                                  set(MODE_GS_OPTION_4F, 1);
                                                  set(MODE_GS_TIME_OPTION, 2);
                                                  set(MODE_GS_PLAY_FLAG, 1);
                                                  set(MODE_GS_TOGGLE_PRESET, 1);
                                                  guest_call_cdecl(gfn::mode_flag_dispatch);
                                              }},
                                             {START_CASE_NONE, [] {}},
                                         });
    return r.kind != JUMP_DISPATCHED;
}

} // namespace

GUEST_FUNCTION(mode_start_on_confirm)
{
    const uint16_t w = (uint16_t)guest_ld32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED);
    const guest_addr gs = game_state();
    if (!(w & 0x8040)) {
        if (w & 0x22) {
            guest_st8(START_CANCEL_BYTE, 0);
            guest_st8(gs + MODE_GS_STEP, 2);
            guest_call_cdecl(gfn::sound_play_system, {3});
            fade_out();
        }
        return;
    }
    guest_lock_add8(gs + MODE_GS_SUB_MODE, 1);
    steps_clear(gs, MODE_GS_STEP);
    guest_st8(gs + MODE_GS_PLAYER_MASK, 0);
    guest_call_cdecl(gfn::mode_block_write);
    guest_call_cdecl(gfn::mode_option_block_clear);
    if (!mode_switch(gs))
        return;
    guest_st8(gs + MODE_GS_LAST_KIND, guest_ld8(gs + MODE_GS_PLAY_KIND));
    const uint8_t mask = guest_ld8(gs + MODE_GS_TWO_PLAYER) != 0 ? 3 : 1;
    guest_st8(gs + MODE_GS_PLAYER_MASK, mask);
    guest_st8(gs + MODE_GS_JOINED, mask);
    guest_st32(gs + MODE_GS_PLAY_TYPE, START_PLAY_TYPE);
    records_and_flags(mask);
    guest_call_cdecl(gfn::sound_play_system, {2});
    fade_out();
}

// The rest of the start from the record loop: the mask is in +0x18. The
// routine's epilogue gives ebx and esi back as its caller had them, which
// here are the values the entry found.
static void start_tail(bool from_head)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t ebx = c->ebx, esi = c->esi;
    records_loop(from_head);
    c->ebx = ebx;
    c->esi = esi;
    human_flags(guest_ld8(mode_gs(MODE_GS_PLAYER_MASK)));
    guest_call_cdecl(gfn::sound_play_system, {2});
    fade_out();
}

GUEST_FUNCTION(mode_start_records_head) { start_tail(true); }
GUEST_FUNCTION(mode_start_records_test) { start_tail(false); }

GUEST_FUNCTION(mode_start_after_fade)
{
    if (guest_call_cdecl(gfn::fade_remaining) != 0)
        return;
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_MODE, 2);
    steps_clear(gs, MODE_GS_SUB_MODE);
    guest_st32(gs + MODE_GS_PLAY_TYPE, START_PLAY_TYPE);
    records_and_flags(guest_ld8(gs + MODE_GS_PLAYER_MASK));
    guest_call_cdecl(gfn::sound_music_stream_stop);
}

GUEST_FUNCTION(mode_step_restart)
{
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_STEP, 0);
    guest_st8(gs + MODE_GS_SUB_STEP, 0);
    fade_out();
}

GUEST_FUNCTION(mode_step_restart_on_confirm)
{
    if (guest_call_cdecl(gfn::input_confirm_pressed, {0, 1}) == 0)
        return;
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_STEP, 0);
    guest_st8(gs + MODE_GS_SUB_STEP, 0);
    fade_out();
}

GUEST_FUNCTION(mode_panel_screen_begin)
{
    if (guest_call_cdecl(gfn::fade_remaining) != 0) {
        guest_st8(MODE_PAD_CLAIMING, 0);
        return;
    }
    guest_call_cdecl(gfn::fade_start, {0xFF000000, 10, 0});
    guest_call_cdecl(gfn::object_list_free_all, {13});
    guest_call_cdecl(gfn::object_list_free_all, {15});
    const guest_addr gs = game_state();
    guest_st8(gs + MODE_GS_SUB_MODE, 1);
    for (guest_addr f = MODE_GS_STEP; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    guest_call_cdecl(gfn::screen_panel_set_spawn);
    guest_call_cdecl(gfn::screen_panel_pair_spawn, {0});
    guest_st8(MODE_PAD_CLAIMING, 0);
}

GUEST_MODULE_LIST(title_game_mode_start_functions, "title/game/mode_start", TITLE_MODE_START_FUNCTIONS);
GUEST_MODULE_LIST(title_game_mode_start_entries, "title/game/mode_start", TITLE_MODE_START_ENTRIES);
