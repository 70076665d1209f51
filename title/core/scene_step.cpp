#include "title/core/scene_step.h"

#include "runtime/core/dispatch.h"
#include "title/core/records.h"
#include "title/game/entries/modes.h"

namespace {

void exchange_positions(uint32_t a, uint32_t b)
{
    const guest_addr ra = fighter_record_at(a) + FIGHTER_TEAM_POSITION;
    const guest_addr rb = fighter_record_at(b) + FIGHTER_TEAM_POSITION;
    const uint8_t t = guest_ld8(ra);
    guest_st8(ra, guest_ld8(rb));
    guest_st8(rb, t);
}

} // namespace

void scene_step_advance()
{
    const guest_addr gs = game_state();
    guest_st8(gs + GS_SUB_STEP, (uint8_t)(guest_ld8(gs + GS_SUB_STEP) + 1));
    for (uint32_t i = 0; i < 4; i++)
        guest_st8(gs + GS_SUB_STATE + i, 0);
    guest_st8(gs + GS_SCENE_BYTE, 1);
    if (guest_ld8(gs + GS_MODE_KIND) != SCENE_KIND_FIXED_ORDER)
        team_member_bytes_swap();
    guest_call_cdecl(gfn::fade_color_stop, {FADE_STOP_COLOUR});
}

void team_member_bytes_swap()
{
    const uint8_t human = guest_ld8(game_state() + GS_SIDE_MARKER);
    // Side s holds records s, s + 2 and s + 4.
    for (uint32_t s = 0; s < 2; s++) {
        if (!(human & (1u << s)))
            continue;
        switch (guest_ld8(fighter_record_at(s) + FIGHTER_INPUT_WORD) & TEAM_BUTTONS) {
        case TEAM_BUTTON_BOTH:
            exchange_positions(s + 2, s + 4);
            break;
        case TEAM_BUTTON_7:
            exchange_positions(s, s + 2);
            break;
        case TEAM_BUTTON_4:
            exchange_positions(s, s + 4);
            break;
        default:
            break;
        }
    }
}
