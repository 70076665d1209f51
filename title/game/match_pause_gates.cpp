#include "title/game/match_pause_gates.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/unassigned.h"
#include "title/game/fight_frame.h"
#include "title/game/match_start.h"
#include "title/game/screen_flow.h"

namespace {

bool pad_usable(guest_addr slot_pad) { return guest_ld8(PAD_STATUS + 4 * guest_ld32(slot_pad)) == 1; }

void pause_start(uint32_t owner, bool stops_fade)
{
    guest_st8(PAD_PAUSE_OWNER, (uint8_t)owner);
    guest_lock_add8(PAD_PAUSE_FREEZE, (uint8_t)owner);
    guest_st32(PAD_PAUSE_EVENTS, guest_ld32(PAD_PAUSE_EVENTS) + 1);
    if (stops_fade)
        guest_st32((FADE_BLOCK_ADDR + FADE_ACTIVE), 0);
}

// The gate: true when the body runs this frame.
bool gate(bool fade_too)
{
    const uint8_t owner = guest_ld8(PAD_PAUSE_OWNER);
    const bool first = guest_ld8(PLAYER_FIRST) != PLAYER_NONE;
    const bool second = guest_ld8(PLAYER_SECOND) != PLAYER_NONE;
    if (owner == 0) {
        bool started = false;
        if (first && !pad_usable(SLOT0_PAD)) {
            pause_start(1, fade_too);
            started = true;
        }
        if (second && !started && !pad_usable(SLOT1_PAD))
            pause_start(2, fade_too);
        return true;
    }
    guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_A});
    guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_B});
    const guest_addr word = !second || owner == 1 ? SLOT0_PRESSED : SLOT1_PRESSED;
    if (guest_ld16(word) & RESUME_BUTTON) {
        guest_st8(PAD_PAUSE_OWNER, 0);
        guest_st8(PAD_PAUSE_FREEZE, 0);
        guest_st32(PAD_PAUSE_EVENTS, 0);
        if (fade_too)
            guest_st32((FADE_BLOCK_ADDR + FADE_ACTIVE), 1);
    }
    return false;
}

bool reproducible() { return screen_gs_ld8(GS_PLAY_KIND) == PLAY_KIND_REPRODUCIBLE; }

} // namespace

GUEST_FUNCTION(pad_pause_gate_draw)
{
    if (reproducible() || gate(false))
        guest_call_cdecl(gfn::scene_draw_passes_start);
}

GUEST_FUNCTION(pad_pause_gate_select)
{
    if (!reproducible() && !gate(false))
        return;
    if (screen_gs_ld8(GS_SELECT_DONE) == 0 && screen_gs_ld8(GS_NO_STATS) == 0) {
        guest_call_cdecl(gfn::select_body_run);
        return;
    }
    guest_lock_add8(game_state() + GS_SUB_STEP, 1);
    for (guest_addr off = 4; off <= 7; off++)
        screen_gs_st8(off, 0);
    screen_gs_st8(GS_SELECT_DONE, 0);
    screen_gs_st8(GS_ROUND_SCENE, 1);
}

GUEST_FUNCTION(pad_pause_gate_substate)
{
    if (reproducible() || gate(false))
        guest_call_cdecl(gfn::mode_run_substate_e);
}

GUEST_FUNCTION(pad_pause_gate_steps)
{
    const bool ungated = reproducible() || screen_gs_ld8(GS_SUB_STATE) == GATE_STEPS_UNGATED;
    if (!ungated && !gate(true))
        return;
    const int32_t i = screen_gs_lds8(GS_SUB_STATE);
    guest_call_indirect(guest_ld32(GATE_STEP_TABLE + 4 * (uint32_t)i), GUEST_CONV_CDECL, {});
}

GUEST_MODULE_LIST(title_game_match_pause_gates_functions, "title/game/match_pause_gates",
                  TITLE_MATCH_PAUSE_GATES_FUNCTIONS);
