#include "title/fighters/lib/fighter_floor_fx.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/guest_locals.h"
#include "title/core/x87_math.h"
#include "title/fighters/lib/fighter_record.h"
#include "title/game/entries/common_effects.h"
#include "title/sound/entries/sound.h"

namespace {

TITLE_CALLEE(effect_spawn_group5);

inline constexpr guest_addr TEAM_TABLE = 0x5F8ED8; // u32: 12 x side + 4 x slot

enum : uint32_t {
    GS_FRAME_COUNT = 28,
    COLOUR_MODE_PLAIN = 1,
    COLOUR_MODE_SUPER_END = 10,
    FRAME_RECORD_SIZE = 20,
    CONTROL_FRAME = 0x80,
    CONTROL_JUMP = 0x40,
};

// Runs spawn with the 12-byte floor position {x, floor, z} on the stack.
template <typename F> void at_floor(guest_addr f, F spawn)
{
    GuestLocals pos(12);
    guest_st32(pos.at(0), guest_ld32(f + FR_X));
    guest_st32(pos.at(4), guest_ld32(f + FR_FLOOR));
    guest_st32(pos.at(8), guest_ld32(f + FR_Z));
    spawn(pos.at(0));
}

uint32_t frame_count() { return guest_ld32(game_state() + GS_FRAME_COUNT); }

void colour(guest_addr r, uint32_t mode) { guest_call_cdecl(gfn::object_color_effect_update, {r, mode}); }

} // namespace

GUEST_FUNCTION(fighter_spawn_floor_effect)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t facing = (uint32_t)(int32_t)(int16_t)guest_ld16(f + FR_DISPLAY_FACING);
    at_floor(f, [facing](guest_addr pos) {
        title_callee_call(callee_effect_spawn_group5, GUEST_CONV_CDECL, {pos, facing});
    });
}

GUEST_FUNCTION(fighter_spawn_floor_impact)
{
    const guest_addr f = guest_arg32(0);
    guest_call_cdecl(gfn::sound_play_hit52, {f});
    at_floor(f, [](guest_addr pos) { guest_call_cdecl(gfn::effect_spawn_six, {pos, 0}); });
}

GUEST_FUNCTION(fighter_spawn_ground_trail)
{
    const guest_addr f = guest_arg32(0);
    if ((frame_count() & 1) == 0 && title_x87_trunc32(guest_ldf32(f + FR_VEL_X)) != 0 &&
        guest_ldf32(f + FR_Y) <= guest_ldf32(f + FR_FLOOR))
        guest_call_cdecl(gfn::effect_spawn_type11_c, {f});
}

GUEST_FUNCTION(fighter_spawn_ground_trail_2)
{
    const guest_addr f = guest_arg32(0);
    const int32_t n = (int32_t)guest_arg32(1);
    // A period of 0 would fault the title's division: no trail. -1 divides
    // every count (the host's remainder would overflow on the lowest one).
    if (n == 0)
        return;
    if (n == -1 || (int32_t)frame_count() % n == 0)
        guest_call_cdecl(gfn::effect_spawn_type11_c, {f});
}

GUEST_FUNCTION(fighter_team_color_effect)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t side = guest_ld8(f + FR_SIDE);
    guest_st8(f + FR_SUPER_SIDES, guest_ld8(f + FR_SUPER_SIDES) & (uint8_t) ~(1u << (side & 7)));
    const guest_addr other = TEAM_TABLE + 12 * (side ^ 1u);
    for (uint32_t slot = 0; slot < 3; slot++)
        colour(guest_ld32(other + 4 * slot), COLOUR_MODE_SUPER_END);
}

GUEST_FUNCTION(fighter_super_dim_countdown)
{
    const guest_addr f = guest_arg32(0);
    guest_lock_add8(f + FR_SUPER_COLOUR, 0xFF);
    if (guest_ld8(f + FR_SUPER_COLOUR) != 0 && guest_ld8(f + FR_MOVE_PHASE) == 0) {
        const uint8_t state = guest_ld8(f + FR_STATE);
        if (state == FSTATE_PARTNER_CALL || state == FSTATE_SUPER)
            return;
    }
    guest_st8(f + FR_SUPER_SIDES, 0);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        colour(flib_record(k), COLOUR_MODE_PLAIN);
}

GUEST_FUNCTION(fighter_anim_step_flagged)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t old = guest_ld8(f + FR_FRAME_CONTROL);
    if ((old & CONTROL_FRAME) == 0)
        return;
    guest_addr cur = guest_ld32(f + FR_FRAME_PTR);
    guest_call_cdecl(gfn::anim_fighter_step, {f});
    if ((old & CONTROL_JUMP) != 0) {
        cur += 4 * (old & 0x3Fu);
    } else {
        const uint32_t n = old & 0x0Fu;
        if (n == 0)
            return;
        cur = cur + FRAME_RECORD_SIZE - FRAME_RECORD_SIZE * n;
    }
    guest_st32(f + FR_FRAME_PTR, cur);
    for (guest_addr i = 0; i < FRAME_RECORD_SIZE; i += 4)
        guest_st32(f + FR_FRAME + i, guest_ld32(cur + i));
    guest_st8(f + FR_FRAME_ADVANCE, (uint8_t)(guest_ld8(f + FR_FRAME_ADVANCE) + 1));
    guest_call_cdecl(gfn::anim_fighter_step, {f});
}

GUEST_MODULE_LIST(title_fighters_floor_fx_functions, "title/fighters/lib/fighter_floor_fx",
                  TITLE_FIGHTER_FLOOR_FX_FUNCTIONS);
