#include "title/game/screen_flow.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/sound/entries/sound.h"

void screen_fade(uint32_t direction) { guest_call_cdecl(gfn::fade_start, {FADE_BLACK, FADE_FRAMES, direction}); }

bool screen_fading() { return guest_call_cdecl(gfn::fade_remaining) != 0; }

void sound_system(uint32_t n) { guest_call_cdecl(gfn::sound_play_system, {n}); }

bool confirm_pressed(bool with_sound)
{
    return guest_call_cdecl(gfn::input_confirm_pressed, {0, with_sound ? 1u : 0u}) != 0;
}

bool cancel_pressed() { return guest_call_cdecl(gfn::input_cancel_pressed, {0}) != 0; }

void list_free(uint32_t list) { guest_call_cdecl(gfn::object_list_free_all, {list}); }

void panel_pair_spawn(uint32_t layout) { guest_call_cdecl(gfn::screen_panel_pair_spawn, {layout}); }

void layout_spawn_c(uint32_t a, uint32_t b) { guest_call_cdecl(gfn::screen_layout_object_spawn_c, {a, b}); }

uint32_t cursor_step(uint32_t p, uint32_t v, uint32_t last)
{
    return guest_call_cdecl(gfn::mode_cursor_step, {p, v, last});
}
