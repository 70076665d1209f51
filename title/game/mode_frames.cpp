#include "title/game/mode_frames.h"

#include "runtime/core/insn_helpers.h"
#include "runtime/core/mlog.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"
#include "title/game/fade_screen.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[TITLE] ");

namespace {

guest_addr pad_slot(uint32_t s) { return FRAMES_PAD_SLOTS + FRAMES_SLOT_SIZE * s; }

void lists_and_pass()
{
    guest_call_cdecl(gfn::object_list_run, {6});
    guest_call_cdecl(gfn::object_list_run, {13});
}

void sound_cursor() { guest_call_cdecl(gfn::sound_play_system, {FRAMES_SOUND_CURSOR}); }

void derive(uint32_t s)
{
    const uint16_t w = guest_ld16(pad_slot(s) + FRAMES_SLOT_HELD);
    uint16_t acc = 0;
    for (uint32_t i = 0; i < FRAMES_BUTTONS; i++)
        guest_st16(FRAMES_MASKED + 16 * s + 2 * i, (uint16_t)(w & guest_ld16(FRAMES_BUTTON_MASKS + 2 * i)));
    for (uint32_t i = 0; i < FRAMES_BUTTONS; i++)
        if (guest_ld16(FRAMES_MASKED + 16 * s + 2 * i) != 0)
            acc |= guest_ld16(FRAMES_ACTIONS + 2 * (uint32_t)guest_ld16(FRAMES_BUTTON_MAP + 16 * s + 2 * i));
    const guest_addr b = fighter_record_at(s) + FRAMES_FR_PAD_ACTIONS;
    const uint16_t old = guest_ld16(b + FRAMES_PA_CURRENT);
    const uint16_t now = (uint16_t)((w & FRAMES_PAD_PASS_THROUGH) | acc);
    guest_st16(b + FRAMES_PA_PREVIOUS, old);
    guest_st16(b + FRAMES_PA_CURRENT, now);
    guest_st16(b + FRAMES_PA_PRESSED, (uint16_t)(now & ~old));
    guest_st16(b + FRAMES_PA_RELEASED, (uint16_t)(old & ~now));
}

void copy_block(guest_addr from, guest_addr to)
{
    for (uint32_t i = 0; i < FRAMES_PA_SIZE; i++)
        guest_st8(to + i, guest_ld8(from + i));
}

} // namespace

void mode_table_call(guest_addr table, uint32_t count, int32_t index)
{
    if (index < 0 || (uint32_t)index >= count) {
        LOG_WARN("routine table 0x%08X: index %d outside its %u entries", table, index, count);
        return;
    }
    guest_call_indirect(guest_ld32(table + 4 * (uint32_t)index), GUEST_CONV_CDECL);
}

uint32_t mode_pad_bits(uint32_t mask, uint32_t kind)
{
    uint32_t r = 0;
    for (uint32_t s = 0; s < 2; s++) {
        if (!(mask & (1u << s)))
            continue;
        if (kind != 0)
            r |= guest_ld32(pad_slot(s) + FRAMES_SLOT_HELD);
        else
            r |= guest_ld32(pad_slot(s) + FRAMES_SLOT_PRESSED) |
                 (guest_ld32(pad_slot(s) + FRAMES_SLOT_REPEAT) & FRAMES_PAD_DIRECTIONS);
    }
    return r;
}

GUEST_FUNCTION(mode_run_substate_e)
{
    const guest_addr gs = game_state();
    if (guest_ld8(gs + MODE_GS_LAYOUT_ONLY) != 0) {
        guest_call_cdecl(gfn::scene_layout_callbacks_add);
        if ((int8_t)guest_ld8(gs + MODE_GS_JOIN_PASS) <= 1)
            guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_SCREEN});
        guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_B});
        return;
    }
    mode_table_call(FRAMES_TABLE_E, 3, (int8_t)guest_ld8(gs + MODE_GS_SUB_STATE));
    lists_and_pass();
    guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_SCREEN});
}

GUEST_FUNCTION(mode_run_substate_a)
{
    mode_table_call(FRAMES_TABLE_A, 3, (int8_t)guest_ld8(mode_gs(MODE_GS_SUB_STATE)));
    lists_and_pass();
    guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_SCREEN});
}

GUEST_FUNCTION(mode_run_substate_b)
{
    mode_table_call(FRAMES_TABLE_B, 4, (int8_t)guest_ld8(mode_gs(MODE_GS_SUB_STEP)));
    lists_and_pass();
    if (guest_ld8(mode_gs(MODE_GS_LOCAL_7)) == 0)
        guest_call_cdecl(gfn::frame_callback_add, {DRAW_PASS_SCREEN_B});
}

GUEST_FUNCTION(hud_start_match_set)
{
    for (guest_addr a : {HUD_PHASE_A, HUD_PHASE_B, HUD_PHASE_C, HUD_PHASE_D})
        guest_st16(a, 0);
    guest_call_cdecl(gfn::hud_fighter_plates_spawn);
    guest_call_cdecl(gfn::hud_fighter_elements_spawn);
    guest_call_cdecl(gfn::hud_side_pair_spawn_checked);
    guest_call_cdecl(gfn::hud_timer_digits_spawn);
    guest_call_cdecl(gfn::hud_fixed_objects_spawn);
}

GUEST_FUNCTION(hud_phase_counters_step)
{
    static const struct {
        guest_addr word;
        uint16_t step;
    } PHASES[] = {{HUD_PHASE_A, 4096}, {HUD_PHASE_B, 2048}, {HUD_PHASE_C, 1024}, {HUD_PHASE_D, 512}};
    for (const auto& p : PHASES)
        guest_st16(p.word, (uint16_t)(guest_ld16(p.word) + p.step));
}

GUEST_FUNCTION(match_input_block_derive)
{
    const uint32_t s = guest_cpu()->edi;
    if (s > 1) {
        LOG_WARN("pad action block of side %u: there are two sides", s);
        return;
    }
    derive(s);
}

GUEST_FUNCTION(match_share_input_block)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t edi = c->edi;
    for (uint32_t s = 0; s < 2; s++) {
        c->edi = s;
        guest_call(gfn::match_input_block_derive, GUEST_CONV_REGISTER, {});
    }
    c->edi = edi;
    const guest_addr b0 = fighter_record_at(0) + FRAMES_FR_PAD_ACTIONS,
                     b1 = fighter_record_at(1) + FRAMES_FR_PAD_ACTIONS;
    copy_block(b0, fighter_record_at(2) + FRAMES_FR_PAD_ACTIONS);
    copy_block(b0, fighter_record_at(4) + FRAMES_FR_PAD_ACTIONS);
    copy_block(b0, FRAMES_SHARED_BLOCK_0);
    copy_block(b1, fighter_record_at(3) + FRAMES_FR_PAD_ACTIONS);
    copy_block(b1, fighter_record_at(5) + FRAMES_FR_PAD_ACTIONS);
    copy_block(b1, FRAMES_SHARED_BLOCK_1);
}

GUEST_FUNCTION(mode_handler_table_set)
{
    const uint32_t index = guest_arg32(0);
    const uint32_t routine = guest_arg32(1);
    guest_st32(FRAMES_ITEM_TABLE + 4 * index, routine);
}

// A tail jump: the routine finds the caller's arguments in place and its
// return is ours (so no return pop of our own); a word that is no code gets
// the runtime's report, the return address removed and eax 0.
void mode_handler_table_call(void)
{
    const uint32_t index = guest_arg32(0);
    dispatch_resolve(guest_ld32(FRAMES_ITEM_TABLE + 4 * index));
}

// Runs the play mode's handler (a tail jump, as above) unless a fade or the
// idle frame after it holds it, or the pad of slot 0 is gone (pause).
void mode_pause_gate(void)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr gs = game_state();
    if (guest_ld8(MODE_PAUSE_OWNER) == 0) {
        const uint32_t port = guest_ld32(pad_slot(0) + FRAMES_SLOT_PORT);
        if (guest_ld8(FRAMES_PAD_STATES + 4 * port) == 1) {
            if (guest_call_cdecl(gfn::fade_remaining) != 0) {
                guest_st32(FRAMES_DELAY, 0);
            } else if (guest_ld32(FRAMES_DELAY) == 0) {
                guest_st32(FRAMES_DELAY, 1);
            } else {
                const int32_t item = (int8_t)guest_ld8(gs + MODE_GS_PLAY_KIND);
                dispatch_resolve(guest_ld32(FRAMES_ITEM_TABLE + 4 * (uint32_t)item));
                return;
            }
        } else {
            guest_st8(MODE_FREEZE_COUNT, (uint8_t)(guest_ld8(MODE_FREEZE_COUNT) + 1));
            guest_st32(MODE_PAUSE_COUNT, guest_ld32(MODE_PAUSE_COUNT) + 1);
            guest_st32(FADE_BLOCK_ADDR + FADE_ACTIVE, 0);
            guest_st8(MODE_PAUSE_OWNER, 1);
        }
    } else {
        guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_A});
        guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_B});
        guest_st32(MODE_FRAME_SKIP, 1);
        if (guest_ld32(pad_slot(0) + FRAMES_SLOT_PRESSED) & FRAMES_PAD_RESUME) {
            guest_st8(MODE_PAUSE_OWNER, 0);
            guest_st8(MODE_FREEZE_COUNT, 0);
            guest_st32(MODE_PAUSE_COUNT, 0);
            guest_st32(MODE_FRAME_SKIP, 0);
            guest_st32(FADE_BLOCK_ADDR + FADE_ACTIVE, 1);
        }
    }
    c->esp += guest_return_bytes(GUEST_CONV_CDECL, 0);
}

GUEST_FUNCTION(mode_cursor_step)
{
    const uint32_t p = guest_arg32(0);
    int32_t v = (int32_t)guest_arg32(1);
    const int32_t last = (int32_t)guest_arg32(2);
    const uint32_t d = p & FRAMES_PAD_DIRECTIONS;
    if (d == FRAMES_PAD_UP) {
        if (--v < 0)
            v = last;
        sound_cursor();
    } else if (d == FRAMES_PAD_DOWN) {
        if (++v > last)
            v = 0;
        sound_cursor();
    }
    guest_cpu()->eax = (uint32_t)v;
}

GUEST_FUNCTION(mode_cursor_step_clamped)
{
    const uint32_t p = guest_arg32(0);
    const int32_t v = (int32_t)guest_arg32(1);
    const int32_t max = (int32_t)guest_arg32(2);
    const uint32_t d = p & FRAMES_PAD_DIRECTIONS;
    int32_t r = v;
    if (d == FRAMES_PAD_UP) {
        r = v - 1 < 0 ? 0 : v - 1;
        if (v - 1 >= 0)
            sound_cursor();
    } else if (d == FRAMES_PAD_DOWN) {
        r = v + 1 <= max ? v + 1 : max;
        if (v + 1 <= max)
            sound_cursor();
    }
    guest_cpu()->eax = (uint32_t)r;
}

GUEST_FUNCTION(mode_read_pads)
{
    const uint32_t mask = guest_arg32(0) & 0xFF;
    const uint32_t kind = guest_arg32(1);
    guest_cpu()->eax = mode_pad_bits(mask, kind);
}

GUEST_MODULE_LIST(title_game_mode_frames_functions, "title/game/mode_frames", TITLE_MODE_FRAMES_FUNCTIONS);
