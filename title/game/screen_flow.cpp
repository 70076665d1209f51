#include "title/game/screen_flow.h"

#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/sound/entries/sound.h"

void screen_flow_fade(uint32_t direction) { guest_call_cdecl(gfn::fade_start, {FADE_BLACK, FADE_FRAMES, direction}); }

bool screen_flow_fading() { return guest_call_cdecl(gfn::fade_remaining) != 0; }

void screen_flow_sound(uint32_t n) { guest_call_cdecl(gfn::sound_play_system, {n}); }

bool screen_flow_confirm(bool with_sound)
{
    return guest_call_cdecl(gfn::input_confirm_pressed, {0, with_sound ? 1u : 0u}) != 0;
}

bool screen_flow_cancel() { return guest_call_cdecl(gfn::input_cancel_pressed, {0}) != 0; }

void screen_flow_list_free(uint32_t list) { guest_call_cdecl(gfn::object_list_free_all, {list}); }

void screen_flow_panel_pair(uint32_t layout) { guest_call_cdecl(gfn::screen_panel_pair_spawn, {layout}); }

void screen_flow_layout_c(uint32_t a, uint32_t b) { guest_call_cdecl(gfn::screen_layout_object_spawn_c, {a, b}); }

uint32_t screen_flow_cursor_step(uint32_t p, uint32_t v, uint32_t last)
{
    return guest_call_cdecl(gfn::mode_cursor_step, {p, v, last});
}
