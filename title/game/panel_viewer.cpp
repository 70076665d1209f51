#include "title/game/panel_viewer.h"

#include "title/core/entries/platform.h"
#include "title/core/records.h"

GUEST_FUNCTION(viewer_fighter_setup)
{
    const guest_addr r = guest_arg32(0);
    guest_st8(r + 0x004, (uint8_t)(guest_ld8(r + 0x004) + 1));
    guest_st8(r + OBJ_ACTIVE, 1);
    guest_st8(r + DS_USE_SLOT, 0xFF);
    const uint8_t player = guest_ld8(r + FIGHTER_RECORD_INDEX);
    guest_st16(r + DS_FACING, (uint16_t)((player - 1) & 1)); // player 0 faces 1, player 1 faces 0
    // The row is the player number read as a signed byte (title data is laid out for 0 and 1).
    const guest_addr row = VIEWER_POSITIONS + (guest_addr)(12 * (int32_t)(int8_t)player);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(r + OBJ_POS + 4 * i, guest_ld32(row + 4 * i));
    guest_st32(r + DS_SCALE_X, VIEWER_SCALE_X);
    guest_st32(r + DS_SCALE_Y, VIEWER_SCALE_Y);
    guest_stf32(r + DS_OPACITY, 1.0f);
    guest_st8(r + FIGHTER_BUSY, 0);
    guest_st32(r + DS_CELL, 0);
    guest_st8(r + DS_ANIM, 0);
    guest_st8(r + DS_SUB_ANIM, 0);
    guest_call_cdecl(gfn::anim_fighter_set, {r, 0, 0});
}

GUEST_FUNCTION(viewer_fighter_step)
{
    const guest_addr r = guest_arg32(0);
    const float step = guest_ldf32(VIEWER_MOVE_STEP);
    const uint16_t held = guest_ld16(r + VIEWER_HELD);
    const guest_addr x = r + OBJ_POS, y = r + OBJ_POS + 4;
    // Opposite directions held together both apply.
    if (held & 0x800)
        guest_stf32(x, guest_ldf32(x) - step);
    if (held & 0x400)
        guest_stf32(x, guest_ldf32(x) + step);
    if (held & 0x2000)
        guest_stf32(y, guest_ldf32(y) + step);
    if (held & 0x1000)
        guest_stf32(y, guest_ldf32(y) - step);
    const uint16_t pressed = guest_ld16(r + VIEWER_PRESSED);
    if (pressed & 0x40)
        guest_st16(r + DS_FACING, (uint16_t)(guest_ld16(r + DS_FACING) ^ 1));
    if (pressed & 0x100) {
        guest_st8(r + DS_SUB_ANIM, (uint8_t)(guest_ld8(r + DS_SUB_ANIM) + 1));
        guest_call_cdecl(gfn::anim_fighter_set, {r, guest_ld8(r + DS_ANIM), guest_ld8(r + DS_SUB_ANIM)});
    }
    if (pressed & 0x80) {
        guest_st8(r + DS_SUB_ANIM, (uint8_t)(guest_ld8(r + DS_SUB_ANIM) - 1));
        guest_call_cdecl(gfn::anim_fighter_set, {r, guest_ld8(r + DS_ANIM), guest_ld8(r + DS_SUB_ANIM)});
    }
    guest_call_cdecl(gfn::anim_step, {r});
}

GUEST_MODULE_LIST(title_game_viewer_functions, "title/game/panel_viewer", TITLE_VIEWER_FUNCTIONS);
