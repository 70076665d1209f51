#include "title/game/menu_main.h"

#include <bit>

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/fade_screen.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_state.h"
#include "title/game/mode_tables.h"
#include "title/sound/entries/sound.h"

namespace {

bool one_pad(int32_t c) { return c == 1 && menu_pads_fewer_than_two() != 0; }

// The other group's item for cursor c; the tables are title data and the
// cursor a guest byte, so one outside the groups stays where it is.
int32_t other_group(int32_t c)
{
    if (c >= 0 && c < (int32_t)MENU_FIRST_GROUP)
        return (int8_t)guest_ld8(MENU_OTHER_GROUP_A + (uint32_t)c);
    if (c >= (int32_t)MENU_FIRST_GROUP && c < (int32_t)MENU_ITEMS)
        return (int8_t)guest_ld8(MENU_OTHER_GROUP_B + (uint32_t)c);
    return c;
}

void leave(guest_addr gs)
{
    guest_call_cdecl(gfn::request_handles_release);
    guest_st8(gs + MODE_GS_MODE, 1);
    guest_st8(gs + MODE_GS_SUB_MODE, 7);
    guest_st32(gs + MODE_GS_PLAY_TYPE, MENU_LEFT_PLAY_TYPE);
    for (guest_addr f = MODE_GS_STEP; f <= MODE_GS_LOCAL_7; f++)
        guest_st8(gs + f, 0);
    for (guest_addr f = MODE_GS_TIMER; f <= MODE_GS_COUNT_C; f += 2)
        guest_st16(gs + f, 0);
    guest_st8(gs + MODE_GS_PLAY_KIND, 0);
    guest_st8(gs + MODE_GS_LAST_KIND, 0);
    guest_st8(MODE_SIDE0_PAD_MIRROR, 0);
    guest_st8(MODE_SIDE1_PAD_MIRROR, 0);
    guest_st8(MODE_SLOT_ASSIGN, 0);
    guest_st8(MODE_SIDE0_PAD, 0xFF);
    guest_st8(MODE_SIDE1_PAD, 0xFF);
}

} // namespace

uint32_t menu_pads_fewer_than_two()
{
    uint32_t usable = 0;
    for (uint32_t k = 0; k < 4; k++)
        usable += guest_ld8(MENU_PAD_PRESENCE + 4 * k) == 1 ? 1 : 0;
    return usable <= 1 ? 1 : 0;
}

int32_t menu_main_cursor(uint32_t p, int32_t c, uint32_t* moves)
{
    *moves = 0;
    if (p & 0x800) {
        if (c < (int32_t)MENU_FIRST_GROUP) {
            c -= 1;
            if (one_pad(c))
                c = 0;
            if (c < 0)
                c = 3;
        } else if (++c > 8) {
            c = 5;
        }
        ++*moves;
    }
    if (p & 0x400) {
        if (c < (int32_t)MENU_FIRST_GROUP) {
            c += 1;
            if (one_pad(c))
                c = 2;
            if (c >= 4)
                c = 0;
        } else if (--c < 5) {
            c = 8;
        }
        ++*moves;
    }
    if (p & 0x3000) {
        const bool first = c < (int32_t)MENU_FIRST_GROUP;
        c = other_group(c);
        if (!first && one_pad(c))
            c = 0;
        ++*moves;
    }
    if (one_pad(c))
        c = 0;
    return c;
}

GUEST_FUNCTION(mode_menu_scene_begin)
{
    const guest_addr gs = game_state();
    guest_st16(gs + MODE_GS_TOGGLES + 2, 0);
    guest_st16(gs + MODE_GS_TOGGLES, 0);
    if (guest_ld8(gs + MODE_GS_STEP) == 0) {
        guest_st8(gs + MODE_GS_STEP, 1);
        guest_st32(SCREEN_CALLBACK, 0);
        guest_st32(TABLES_ITEM_8, gfn::mode_records_begin.addr);
        guest_call_cdecl(gfn::color_effect_slots_clear);
        guest_call_cdecl(gfn::scene_graphics_reset);
        guest_call_cdecl(gfn::scene_command, {0x10});
        guest_call_cdecl(gfn::scene_command, {0x1C});
        guest_call_cdecl(gfn::scene_reset);
        guest_call_cdecl(gfn::camera_reset);
        guest_call_cdecl(gfn::fade_reset);
        guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_STATE, 0);
        guest_st32(COLOUR_FADE_ADDR + COLOUR_FADE_COLOUR_A, 0);
        guest_call_cdecl(gfn::screen_colour_triple_set, {TABLES_MENU_COLOURS});
        guest_call_cdecl(gfn::screen_colour_level_set, {std::bit_cast<uint32_t>(1.0f)});
        guest_st16(gs + MODE_GS_TIMER, 0);
        guest_call_cdecl(gfn::screen_panel_set_spawn);
        guest_call_cdecl(gfn::screen_panel_pair_spawn, {0});
        guest_call_cdecl(gfn::fade_start, {0xFF000000, 25, 0});
    } else {
        const int8_t m = (int8_t)guest_ld8(gs + MODE_GS_LAST_KIND);
        if (m <= 2 || m == 7) {
            guest_call_cdecl(gfn::sound_music_play_track, {MENU_MUSIC_TRACK});
            // The level call finds the track number still pushed as its
            // second word.
            guest_call_cdecl(gfn::sound_music_fade_to, {1, MENU_MUSIC_TRACK});
            guest_call_cdecl(gfn::sound_music_resume_pending);
        }
        guest_st8(gs + MODE_GS_SUB_MODE, (uint8_t)(guest_ld8(gs + MODE_GS_SUB_MODE) + 1));
        guest_st8(gs + MODE_GS_STEP, 0);
    }
    guest_st8(MENU_CLEAR_A, 0);
    guest_st8(MODE_CANCEL_COUNT, 0);
    guest_st8(MODE_PAD_CLAIMING, 0);
}

// Ends in a tail call of the game start from the input step (its return is
// ours); every other path returns itself.
void mode_main_menu_frame(void)
{
    GuestCpuState* c = guest_cpu();
    const auto ret = [c] { c->esp += guest_return_bytes(GUEST_CONV_CDECL, 0); };
    if (guest_ld8(MODE_PAUSE_OWNER) != 0) {
        guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_A});
        guest_call_cdecl(gfn::frame_callback_add, {LAYOUT_DRAW_B});
        if (guest_ld32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED) & FRAMES_PAD_RESUME) {
            guest_st8(MODE_PAUSE_OWNER, 0);
            guest_st8(MODE_FREEZE_COUNT, 0);
            guest_st32(MODE_PAUSE_COUNT, 0);
            guest_st32(FADE_BLOCK_ADDR + FADE_ACTIVE, 1);
        }
        ret();
        return;
    }
    const uint8_t status = guest_ld8(MENU_PAD_PRESENCE + 4 * guest_ld32(MENU_SLOT0_PAD));
    if (status != 1) {
        guest_st8(MODE_PAUSE_OWNER, 1);
        guest_st8(MODE_FREEZE_COUNT, (uint8_t)(guest_ld8(MODE_FREEZE_COUNT) + 1));
        guest_st32(MODE_PAUSE_COUNT, guest_ld32(MODE_PAUSE_COUNT) + 1);
        guest_st32(FADE_BLOCK_ADDR + FADE_ACTIVE, 0);
    }
    const guest_addr gs = game_state();
    const uint8_t step = guest_ld8(gs + MODE_GS_STEP);
    if (step == 0) {
        if (guest_call_cdecl(gfn::fade_remaining) == 0) {
            guest_st8(gs + MODE_GS_STEP, 1);
            guest_st16(gs + MODE_GS_COUNT_A, MENU_ENTRY_DELAY);
            guest_st16(gs + MODE_GS_TIMER, (uint16_t)(int16_t)(int8_t)guest_ld8(gs + MODE_GS_PLAY_KIND));
        }
    } else if (step == 1) {
        const int16_t delay = (int16_t)guest_ld16(gs + MODE_GS_COUNT_A);
        if (delay != 0) {
            guest_st16(gs + MODE_GS_COUNT_A, (uint16_t)(delay - 1 < 0 ? 0 : delay - 1));
        } else if (status == 1) {
            uint32_t moves = 0;
            const int32_t cursor =
                menu_main_cursor(guest_ld16(PAD_PRESSED_COPY), (int16_t)guest_ld16(gs + MODE_GS_TIMER), &moves);
            // Each direction taken plays its own sound.
            for (uint32_t i = 0; i < moves; i++)
                guest_call_cdecl(gfn::sound_play_system, {1});
            if (moves != 0)
                guest_st16(gs + MODE_GS_COUNT_A, MENU_MOVE_DELAY);
            guest_st16(gs + MODE_GS_TIMER, (uint16_t)cursor);
            guest_st8(gs + MODE_GS_PLAY_KIND, (uint8_t)cursor);
            dispatch_resolve(gfn::mode_start_on_confirm.addr);
            return;
        }
    } else if (guest_call_cdecl(gfn::fade_remaining) == 0) {
        leave(gs);
    }
    ret();
}

GUEST_MODULE_LIST(title_game_menu_main_functions, "title/game/menu_main", TITLE_MENU_MAIN_FUNCTIONS);
