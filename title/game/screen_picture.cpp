#include "title/game/screen_picture.h"

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/screen_flow.h"

TITLE_CALLEE(screen_picture_grid_update);
TITLE_CALLEE(screen_picture_grid_spawn);
TITLE_CALLEE(screen_picture_entry_flags);
TITLE_CALLEE(screen_picture_number);
TITLE_CALLEE(screen_request_words_set);

namespace {

// Hands the slot to the next routine and, where the chain says so, runs it
// in the same frame with the frame's arguments.
void slot_next(GuestEntry routine) { guest_st32(PICTURE_SLOT, routine.addr); }
void slot_run(GuestEntry routine)
{
    slot_next(routine);
    guest_call_cdecl(routine, {screen_pad_word(), 0});
}

float ldf(guest_addr a) { return guest_ldf32(a); }

void request_picture()
{
    const uint32_t entry = guest_ld8(PICTURE_ENTRY);
    screen_gs_st8(GS_PICTURE_NUMBER, title_callee_call(callee_screen_picture_number, GUEST_CONV_CDECL, {entry}));
    guest_call_cdecl(gfn::request_step, {PICTURE_REQUEST});
    screen_flow_fade(FADE_OUT);
}

void leave_step()
{
    slot_next(gfn::mode_picture_exit);
    screen_flow_sound(screen_flow_confirm(true) ? SOUND_CONFIRM : SOUND_BACK);
    screen_flow_fade(FADE_OUT);
    slot_next(gfn::mode_picture_leave);
}

void view_reset(float scale)
{
    guest_stf32(PICTURE_SCALE, scale);
    guest_stf32(PICTURE_VIEW_OFFSET, 0.0f);
    guest_stf32(PICTURE_VIEW_OFFSET + 4, 0.0f);
}

// One pan axis: a step that would reach or pass a bound is refused.
void pan_axis(guest_addr target, float step, guest_addr lower, guest_addr upper)
{
    const double t = (double)ldf(target) + step;
    if (t > ldf(lower) && t < ldf(upper))
        guest_stf32(target, (float)t);
}

} // namespace

GUEST_FUNCTION(mode_picture_begin)
{
    guest_st8(PICTURE_ENTRY, 0);
    slot_run(gfn::mode_picture_select_begin);
}

GUEST_FUNCTION(mode_picture_select_begin)
{
    screen_flow_list_free(13);
    screen_flow_panel_pair(5);
    screen_flow_layout_c(19, 11);
    guest_st32(PICTURE_CURSOR_OBJECT,
               title_callee_call(callee_screen_picture_grid_update, GUEST_CONV_CDECL, {guest_ld8(PICTURE_ENTRY)}));
    title_callee_call(callee_screen_picture_grid_spawn, GUEST_CONV_CDECL, {});
    screen_flow_fade(FADE_IN);
    screen_gs_st8(GS_PICTURE_NUMBER, 0);
    slot_run(gfn::mode_picture_select_wait);
}

GUEST_FUNCTION(mode_picture_select_wait)
{
    if (!screen_flow_fading())
        slot_next(gfn::mode_picture_select);
}

GUEST_FUNCTION(mode_picture_select)
{
    const guest_addr cursor = guest_ld32(PICTURE_CURSOR_OBJECT);
    if (screen_flow_confirm(true)) {
        if (guest_ld8(cursor + GRID_CURSOR_ON_LEAVE) != 0) {
            leave_step();
            return;
        }
        if (title_callee_call(callee_screen_picture_entry_flags, GUEST_CONV_CDECL, {}) != 0)
            return;
        screen_flow_sound(SOUND_CONFIRM);
        guest_st8(PICTURE_ENTRY, guest_ld8(cursor + GRID_CURSOR_ENTRY));
        request_picture();
        slot_next(gfn::mode_picture_load_wait);
    } else if (screen_flow_cancel()) {
        leave_step();
    }
}

GUEST_FUNCTION(mode_picture_exit)
{
    screen_flow_sound(screen_flow_confirm(true) ? SOUND_CONFIRM : SOUND_BACK);
    screen_flow_fade(FADE_OUT);
    slot_next(gfn::mode_picture_leave);
}

GUEST_FUNCTION(mode_picture_leave)
{
    if (screen_flow_fading())
        return;
    slot_next(gfn::mode_picture_begin);
    screen_gs_st8(0x03, 1);
    guest_st8(PICTURE_ENTRY, 0);
    screen_gs_st8(GS_PICTURE_NUMBER, 0);
}

GUEST_FUNCTION(mode_picture_load_wait)
{
    if (guest_call_cdecl(gfn::request_queues_idle) == 0 || screen_flow_fading())
        return;
    view_reset(1.0f);
    guest_stf32(PICTURE_PAN_TARGET, 0.0f);
    guest_stf32(PICTURE_PAN_TARGET + 4, 0.0f);
    guest_st8(PICTURE_CHANGED, 1);
    guest_st8(PICTURE_CHANGED_FRAMES, 30);
    screen_flow_list_free(13);
    screen_flow_panel_pair(5);
    screen_flow_fade(FADE_IN);
    guest_call_cdecl(gfn::mode_set_screen_callback, {gfn::mode_picture_draw.addr});
    slot_next(gfn::mode_picture_show_wait);
}

GUEST_FUNCTION(mode_picture_show_wait)
{
    if (!screen_flow_fading())
        slot_run(gfn::mode_picture_browse);
}

GUEST_FUNCTION(mode_picture_browse)
{
    const uint32_t p = guest_call_cdecl(gfn::mode_read_pads, {1, 0});
    if (p & (PICTURE_NEXT | PICTURE_PREVIOUS)) {
        const uint32_t step = (p & PICTURE_NEXT) ? 1 : 0xFFFFFFFF;
        const uint32_t w =
            title_callee_call(callee_screen_request_words_set, GUEST_CONV_CDECL, {guest_ld8(PICTURE_ENTRY), 0, step});
        guest_st8(PICTURE_ENTRY, (uint8_t)w);
        request_picture();
        slot_run(gfn::mode_picture_load_wait);
    } else if (screen_flow_confirm(false)) {
        screen_flow_sound(SOUND_BACK);
        slot_run(gfn::mode_picture_zoom_in);
    } else if (screen_flow_cancel()) {
        screen_flow_sound(SOUND_BACK);
        screen_flow_fade(FADE_OUT);
        slot_run(gfn::mode_picture_close);
    }
}

GUEST_FUNCTION(mode_picture_zoom_in)
{
    const double k = ldf(PICTURE_PAN_SHARE);
    const double dx = ldf(PICTURE_PAN_TARGET) * k;
    const double dy = ldf(PICTURE_PAN_TARGET + 4) * k;
    if (!(ldf(PICTURE_SCALE) < ldf(PICTURE_ZOOM_IN_LIMIT))) {
        guest_stf32(PICTURE_SCALE, 3.0f);
        guest_st32(PICTURE_VIEW_OFFSET, guest_ld32(PICTURE_PAN_TARGET));
        guest_st32(PICTURE_VIEW_OFFSET + 4, guest_ld32(PICTURE_PAN_TARGET + 4));
        slot_run(gfn::mode_picture_pan);
        return;
    }
    guest_stf32(PICTURE_SCALE, (float)((double)ldf(PICTURE_SCALE) + ldf(PICTURE_ZOOM_STEP)));
    guest_stf32(PICTURE_VIEW_OFFSET, (float)(ldf(PICTURE_VIEW_OFFSET) + dx));
    guest_stf32(PICTURE_VIEW_OFFSET + 4, (float)(ldf(PICTURE_VIEW_OFFSET + 4) + dy));
}

GUEST_FUNCTION(mode_picture_pan)
{
    const uint32_t h = guest_call_cdecl(gfn::mode_read_pads, {1, 1});
    float v = 0.0f;
    if (h & PAD_UP)
        v = ldf(PICTURE_SPEED_MINUS);
    if (h & PAD_DOWN)
        v = ldf(PICTURE_SPEED_PLUS);
    float u = 0.0f;
    if (h & PAD_LEFT)
        u = ldf(PICTURE_SPEED_MINUS);
    if (h & PAD_RIGHT)
        u = ldf(PICTURE_SPEED_PLUS);
    pan_axis(PICTURE_PAN_TARGET, u, PICTURE_PAN_X_LOWER, PICTURE_PAN_X_UPPER);
    pan_axis(PICTURE_PAN_TARGET + 4, v, PICTURE_PAN_Y_LOWER, PICTURE_PAN_Y_UPPER);
    guest_st32(PICTURE_VIEW_OFFSET, guest_ld32(PICTURE_PAN_TARGET));
    guest_st32(PICTURE_VIEW_OFFSET + 4, guest_ld32(PICTURE_PAN_TARGET + 4));
    if (screen_flow_cancel()) {
        screen_flow_sound(SOUND_BACK);
        slot_run(gfn::mode_picture_zoom_out);
    }
}

GUEST_FUNCTION(mode_picture_zoom_out)
{
    const double k = ldf(PICTURE_PAN_SHARE);
    const double dx = ldf(PICTURE_PAN_TARGET) * k;
    const double dy = ldf(PICTURE_PAN_TARGET + 4) * k;
    if (ldf(PICTURE_SCALE) > ldf(PICTURE_ZOOM_OUT_LIMIT)) {
        guest_stf32(PICTURE_SCALE, (float)((double)ldf(PICTURE_SCALE) - ldf(PICTURE_ZOOM_STEP)));
        guest_stf32(PICTURE_VIEW_OFFSET, (float)(ldf(PICTURE_VIEW_OFFSET) - dx));
        guest_stf32(PICTURE_VIEW_OFFSET + 4, (float)(ldf(PICTURE_VIEW_OFFSET + 4) - dy));
        return;
    }
    view_reset(1.0f);
    slot_run(gfn::mode_picture_browse);
}

GUEST_FUNCTION(mode_picture_close)
{
    if (screen_flow_fading())
        return;
    guest_call_cdecl(gfn::mode_set_screen_callback, {0});
    slot_next(gfn::mode_picture_select_begin);
}

GUEST_FUNCTION(mode_picture_draw)
{
    const guest_addr d = PICTURE_DISPLAY_RECORD;
    const float scale = ldf(PICTURE_SCALE);
    guest_st32(d + 0x00, PICTURE_TEXTURE);
    guest_stf32(d + 0x04, ldf(PICTURE_CENTRE_X) + ldf(PICTURE_VIEW_OFFSET));
    guest_stf32(d + 0x08, ldf(PICTURE_CENTRE_Y) + ldf(PICTURE_VIEW_OFFSET + 4));
    guest_st32(d + 0x0C, 0x3F75C28F); // 0.96
    guest_stf32(d + 0x10, scale);
    guest_stf32(d + 0x14, scale);
    guest_st32(d + 0x18, 0);
    guest_st32(d + 0x1C, 0);
    guest_stf32(d + 0x20, 1.0f);
    guest_stf32(d + 0x24, 1.0f);
    guest_st32(d + 0x28, 0);
    guest_stf32(d + 0x2C, 1.0f);
    guest_st32(d + 0x30, 0);
    guest_st32(d + 0x34, 5);
    guest_st32(d + 0x38, 0xFFFFFFFF);
    guest_st32(d + 0x3C, 0);
    guest_call_cdecl(gfn::object_texture_draw, {d, 1, 0});
}

GUEST_MODULE_LIST(title_game_screen_picture_functions, "title/game/screen_picture", TITLE_SCREEN_PICTURE_FUNCTIONS);
