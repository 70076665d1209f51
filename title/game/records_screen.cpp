#include "title/game/records_screen.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/screen_flow.h"
#include "title/game/shop_stock.h"

namespace {

void slot_set(GuestEntry routine) { guest_st32(RECORDS_SLOT, routine.addr); }

void page_frame(uint32_t limit)
{
    const uint32_t p = guest_call_cdecl(gfn::mode_read_pads, {1, 0});
    if (screen_flow_fading())
        return;
    if (screen_gs_ld8(GS_RECORDS_SLIDE_DIR) == 0) {
        const int32_t now = screen_gs_lds8(GS_RECORDS_SUB_PAGE);
        const int32_t n = (int32_t)guest_call_cdecl(gfn::mode_cursor_step_clamped, {p, (uint32_t)now, limit});
        guest_st8(RECORDS_CHOSEN_PAGE, (uint8_t)n);
        if ((int8_t)n != now) {
            screen_gs_st8(GS_RECORDS_SLIDE_DIR, now < (int8_t)n ? 2 : 1);
            screen_gs_st16(GS_RECORDS_SLIDE_WORD, RECORDS_SLIDE_FRAMES);
            screen_gs_st8(GS_RECORDS_PAGE_STATE, 2);
            slot_set(gfn::mode_records_page_slide);
        }
    }
    if (screen_flow_cancel()) {
        screen_flow_fade(FADE_OUT);
        screen_gs_st8(GS_RECORDS_PAGE_STATE, 3);
        slot_set(gfn::mode_records_menu_return);
    }
}

} // namespace

GUEST_FUNCTION(mode_records_begin)
{
    screen_gs_st8(GS_RECORDS_CURSOR, 0);
    guest_call_cdecl(gfn::color_effect_slots_clear);
    guest_call_cdecl(gfn::scene_graphics_reset);
    guest_call_cdecl(gfn::scene_command, {0x12});
    guest_call_cdecl(gfn::scene_command, {0x1B});
    slot_set(gfn::mode_records_menu_begin);
    guest_call_cdecl(gfn::mode_handler_table_call, {RECORDS_SLOT_INDEX});
}

GUEST_FUNCTION(mode_records_menu_begin)
{
    screen_gs_st8(GS_RECORDS_STATE, 2);
    screen_gs_st8(GS_RECORDS_PAGE_STATE, 0);
    guest_call_cdecl(gfn::scene_reset);
    guest_call_cdecl(gfn::screen_records_object_spawn, {8, guest_ld32(SCREEN_GRAPHICS_SET)});
    screen_flow_panel_pair(7);
    screen_flow_layout_c(13, 13);
    guest_call_cdecl(GuestEntry{RECORDS_MENU_SPAWN});
    guest_call_cdecl(gfn::screen_layout_object_spawn_d, {13});
    screen_flow_fade(FADE_IN);
    slot_set(gfn::mode_records_menu_frame);
}

GUEST_FUNCTION(mode_records_menu_frame)
{
    const uint32_t p = guest_call_cdecl(gfn::mode_read_pads, {1, 0});
    if (screen_flow_fading())
        return;
    const uint32_t cursor = screen_flow_cursor_step(p, (uint32_t)screen_gs_lds8(GS_RECORDS_CURSOR), RECORDS_EXIT);
    screen_gs_st8(GS_RECORDS_CURSOR, cursor);
    if (screen_flow_confirm(true)) {
        screen_flow_fade(FADE_OUT);
        const bool leave = (int8_t)cursor == (int8_t)RECORDS_EXIT;
        screen_gs_st8(GS_RECORDS_STATE, leave ? 4 : 3);
        slot_set(leave ? gfn::mode_records_leave : gfn::mode_records_page_begin);
    } else if (screen_flow_cancel()) {
        screen_gs_st8(GS_RECORDS_STATE, 4);
        screen_flow_fade(FADE_OUT);
        slot_set(gfn::mode_records_leave);
    }
}

GUEST_FUNCTION(mode_records_page_begin)
{
    guest_call_cdecl(gfn::scene_reset);
    screen_gs_st8(GS_RECORDS_PAGE_STATE, 1);
    screen_gs_st8(GS_RECORDS_SUB_PAGE, 0);
    screen_gs_st8(GS_RECORDS_SLIDE_DIR, 0);
    screen_gs_st16(GS_RECORDS_SLIDE_WORD, 0);
    guest_st8(RECORDS_CHOSEN_PAGE, 0);
    const int8_t page = screen_gs_lds8(GS_RECORDS_CURSOR);
    guest_addr set = guest_ld32(SCREEN_GRAPHICS_SET);
    uint32_t kind = page == 1 ? 13 : 12;
    if (page == 2) {
        set = guest_ld32(RECORDS_GRAPHICS_SET_B);
        kind = 5;
        // Fighter values 24-26 are not used: entry 24 holds value 27's total.
        for (uint32_t u = 0; u < RECORDS_FIGHTERS; u++)
            guest_st32(RECORDS_TOTALS + 4 * u, guest_call_cdecl(gfn::fighter_stats_total, {u < 24 ? u : u + 3}));
        guest_call_cdecl(GuestEntry{RECORDS_RANKING_SPAWN}, {RECORDS_TOTALS});
    }
    guest_call_cdecl(gfn::screen_records_object_spawn, {8, set});
    screen_flow_panel_pair(7);
    screen_flow_layout_c(14, 14);
    guest_call_cdecl(GuestEntry{RECORDS_PAGE_SPAWN_A});
    guest_call_cdecl(GuestEntry{RECORDS_PAGE_SPAWN_B});
    guest_call_cdecl(GuestEntry{RECORDS_PAGE_SPAWN_C}, {set, kind});
    screen_flow_fade(FADE_IN);
    slot_set(gfn::mode_records_page_frame);
}

GUEST_FUNCTION(mode_records_page_frame)
{
    page_frame(screen_gs_ld8(GS_RECORDS_CURSOR) == 2 ? RECORDS_LIMIT_TOTALS : RECORDS_LIMIT);
}

GUEST_FUNCTION(mode_records_page_frame_limited) { page_frame(guest_cpu()->esi); }

GUEST_FUNCTION(mode_records_page_slide)
{
    const uint16_t left = (uint16_t)(screen_gs_ld16(GS_RECORDS_SLIDE_WORD) - 1);
    screen_gs_st16(GS_RECORDS_SLIDE_WORD, left);
    if (left == 0) {
        screen_gs_st8(GS_RECORDS_SLIDE_DIR, 0);
        screen_gs_st8(GS_RECORDS_SUB_PAGE, guest_ld8(RECORDS_CHOSEN_PAGE));
        screen_gs_st8(GS_RECORDS_PAGE_STATE, 1);
        slot_set(gfn::mode_records_page_frame);
    }
    if (screen_flow_cancel()) {
        screen_flow_sound(SOUND_BACK);
        screen_flow_fade(FADE_OUT);
        screen_gs_st8(GS_RECORDS_PAGE_STATE, 3);
        slot_set(gfn::mode_records_menu_return);
    }
}

GUEST_FUNCTION(mode_records_menu_return)
{
    if (screen_flow_fading())
        return;
    screen_gs_st8(GS_RECORDS_STATE, 1);
    slot_set(gfn::mode_records_menu_begin);
}

GUEST_FUNCTION(mode_records_leave)
{
    if (screen_flow_fading())
        return;
    screen_gs_st8(GS_SUB_MODE, 0);
    slot_set(gfn::mode_records_begin);
}

GUEST_FUNCTION(mode_records_leave_slot) { slot_set(gfn::mode_records_begin); }

GUEST_MODULE_LIST(title_game_records_screen_functions, "title/game/records_screen", TITLE_RECORDS_SCREEN_FUNCTIONS);
GUEST_MODULE_LIST(title_game_records_screen_at_functions, "title/game/records_screen",
                  TITLE_RECORDS_SCREEN_AT_FUNCTIONS);
