#include "title/core/draw_passes.h"

#include "title/core/callees.h"
#include "title/core/draw_common.h"
#include "title/core/draw_dispatch.h"
#include "title/core/layer_pass.h"
#include "title/core/world_matrix.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"

TITLE_CALLEE(gfx_render_target_alt);

namespace {

std::atomic<bool> s_walk_reported{false};

enum View {
    VIEW_NONE,
    VIEW_MAIN,
    VIEW_ALT1,
    VIEW_ALT2,
    VIEW_ALT3
};

void apply_view(View v)
{
    switch (v) {
    case VIEW_MAIN:
        guest_call_cdecl(gfn::camera_apply_view);
        break;
    case VIEW_ALT1:
        guest_call_cdecl(gfn::camera_apply_view_alt1);
        break;
    case VIEW_ALT2:
        guest_call_cdecl(gfn::camera_apply_view_alt2);
        break;
    case VIEW_ALT3:
        guest_call_cdecl(gfn::camera_apply_view_alt3);
        break;
    case VIEW_NONE:
        break;
    }
}

// Each object of a list in link order; the next link is read after fn ran.
template <typename F> void for_each_object(uint8_t list, F fn)
{
    if (list >= OBJECT_LISTS)
        return;
    guest_addr obj = object_list_head(list);
    for (uint32_t n = 0; obj != 0; n++) {
        if (n == DRAW_WALK_LIMIT) {
            draw_report_once(s_walk_reported, "object list without an end: pass stopped", obj);
            return;
        }
        fn(obj);
        obj = guest_ld32(obj + OBJ_NEXT);
    }
}

bool active(guest_addr obj) { return guest_ld8(obj + OBJ_ACTIVE) != 0; }

bool list_empty(uint8_t list) { return object_list_head(list) == 0; }

void project_list(uint8_t list)
{
    SavedRegisters saved;
    for_each_object(list, [&](guest_addr obj) {
        guest_cpu()->esi = obj;
        guest_call_cdecl(gfn::object_project, {list});
    });
}

void dispatch_list(uint8_t list)
{
    set_low_byte(&guest_cpu()->eax, list);
    guest_call(gfn::object_draw_dispatch, GUEST_CONV_REGISTER, {});
}

void list_pass(uint8_t list, View view)
{
    apply_view(view);
    project_list(list);
    dispatch_list(list);
}

// A list routine with its register input bl.
void list_routine(GuestEntry routine, uint8_t list)
{
    SavedRegisters saved;
    set_low_byte(&guest_cpu()->ebx, list);
    guest_call(routine, GUEST_CONV_REGISTER, {});
}

uint8_t list_input() { return (uint8_t)guest_cpu()->ebx; }

uint8_t gs8(guest_addr field) { return guest_ld8(game_state() + field); }

bool pass_a_suppressed() { return (int8_t)gs8(GS_PASS_A_SUPPRESS) > (int8_t)PASS_A_LIMIT; }

void render_target_depth() { title_callee_call(callee_gfx_render_target_alt, GUEST_CONV_CDECL, {0, 0}); }

void hud_list_draw()
{
    for_each_object(15, [](guest_addr obj) {
        if (active(obj))
            guest_call_cdecl(gfn::hud_draw_pass, {obj});
    });
}

struct EffectList {
    uint8_t list;
    bool gated;
};

const EffectList EFFECT_LISTS[] = {
    {9, false},  {17, false}, {53, false}, {29, false}, {30, false}, {36, true},  {37, false}, {38, true},
    {39, false}, {47, false}, {34, true},  {35, false}, {48, false}, {49, false}, {52, true},  {44, false},
    {45, false}, {40, true},  {41, false}, {52, true},  {19, false}, {43, true},  {20, false}, {21, false},
    {22, false}, {23, false}, {24, false}, {25, false}, {26, false}, {31, false}, {32, false}, {33, false},
    {42, false}, {27, false}, {28, false}, {51, false}, {8, false},
};

bool back_lists_drawn() { return gs8(GS_BACK_LISTS_OFF) == 0 || guest_ld8(FADE_HOLD_BYTE) == 0; }

void main_pass_end()
{
    render_state_set(DRAW_RS_13, 0);
    render_state_set(DRAW_RS_93, guest_ld32(PASS_STATE_93_WORD_B) | guest_ld32(PASS_STATE_93_WORD_A));
    if (gs8(GS_FLAGS_2E) == 1)
        guest_call_cdecl(gfn::picture_overlay_draw);
}

void queue(GuestEntry pass) { guest_call_cdecl(gfn::frame_callback_add, {pass.addr}); }

} // namespace

GUEST_FUNCTION(object_list_draw_view) { list_pass(list_input(), VIEW_MAIN); }

GUEST_FUNCTION(object_list_draw_view1)
{
    const uint8_t list = list_input();
    if (list_empty(list))
        return;
    list_pass(list, VIEW_ALT1);
}

GUEST_FUNCTION(object_list_draw_gated)
{
    const uint8_t list = list_input();
    if (gs8(GS_NO_BACK_DRAW) != 0 || list_empty(list))
        return;
    list_pass(list, VIEW_MAIN);
}

GUEST_FUNCTION(object_list_draw_view2) { list_pass(list_input(), VIEW_ALT2); }

GUEST_FUNCTION(object_draw_pass_a)
{
    if (pass_a_suppressed())
        return;
    list_pass(13, VIEW_ALT2);
    list_pass(6, VIEW_MAIN);
}

GUEST_FUNCTION(object_draw_pass_b)
{
    if (guest_ld8(FADE_HOLD_BYTE) != 0)
        return;
    guest_call_cdecl(gfn::camera_apply_view_alt2);
    render_target_depth();
    list_pass(18, VIEW_NONE);
}

GUEST_FUNCTION(object_draw_pass_round)
{
    if (pass_a_suppressed())
        return;
    list_pass(13, VIEW_ALT2);
    list_pass(6, VIEW_MAIN);
    list_pass(8, VIEW_ALT1);
    list_pass(1, VIEW_NONE);
    guest_call_cdecl(gfn::side_status_overlay_draw);
}

GUEST_FUNCTION(object_draw_pass_quads)
{
    list_pass(13, VIEW_ALT2);
    guest_call_cdecl(gfn::gfx_quad_draw, {4, PASS_QUAD_TEMPLATE});
    for_each_object(7, [](guest_addr obj) { guest_call_cdecl(gfn::object_texture_draw, {obj + OBJ_DISPLAY, 0}); });
}

GUEST_FUNCTION(object_draw_pass_13_6)
{
    list_pass(13, VIEW_ALT2);
    if (pass_a_suppressed())
        return;
    guest_call_cdecl(gfn::camera_apply_view);
    project_list(6);
    render_state_set(DRAW_RS_98, 0);
    dispatch_list(6);
}

GUEST_FUNCTION(object_draw_pass_13) { list_pass(13, VIEW_ALT2); }

GUEST_FUNCTION(object_draw_pass_6) { list_pass(6, VIEW_ALT3); }

GUEST_FUNCTION(object_draw_pass_6_13)
{
    list_pass(6, VIEW_MAIN);
    render_target_depth();
    list_pass(13, VIEW_ALT2);
}

GUEST_FUNCTION(object_draw_pass_screen)
{
    list_pass(13, VIEW_ALT2);
    for_each_object(15, [](guest_addr obj) {
        if (active(obj))
            guest_call_cdecl(gfn::screen_glyph_string_draw, {obj});
    });
    guest_call_cdecl(gfn::mode_run_screen_callback);
}

GUEST_FUNCTION(object_draw_pass_16)
{
    guest_call_cdecl(gfn::camera_apply_view_alt2);
    project_list(16);
    for_each_object(16, [](guest_addr obj) {
        if (!active(obj))
            return;
        if (guest_ld32(obj + OBJ_SCREEN_MODEL) != 0) {
            guest_call_cdecl(gfn::menu_layout_object_draw, {obj});
        } else if (guest_ld32(obj + OBJ_DESCRIPTOR) != 0) {
            // Without a descriptor there is no model to draw.
            object_display_draw(obj, 16);
        }
    });
}

GUEST_FUNCTION(object_draw_pass_hud_list) { hud_list_draw(); }

GUEST_FUNCTION(object_draw_pass_hud)
{
    list_pass(13, VIEW_ALT2);
    if (guest_ld32(game_state() + GS_PLAY_TYPE) != PLAY_TYPE_NO_HUD)
        hud_list_draw();
}

GUEST_FUNCTION(object_draw_pass_stage)
{
    // Lists 10, 55-63 and 65-79: 64 is not drawn.
    list_routine(gfn::object_list_draw_view1, 10);
    for (uint8_t list = 55; list <= 79; list++)
        if (list != 64)
            list_routine(gfn::object_list_draw_view1, list);
}

GUEST_FUNCTION(object_draw_pass_6_91)
{
    list_pass(6, VIEW_MAIN);
    list_pass(91, VIEW_MAIN);
}

GUEST_FUNCTION(object_draw_pass_effects)
{
    for (const EffectList& e : EFFECT_LISTS)
        list_routine(e.gated ? gfn::object_list_draw_gated : gfn::object_list_draw_view1, e.list);
}

GUEST_FUNCTION(screen_layout_hook_run)
{
    const guest_addr hook = guest_ld32(LAYOUT_HOOK);
    if (hook != 0)
        guest_call_indirect(hook, GUEST_CONV_CDECL);
}

GUEST_FUNCTION(screen_layout_word_set)
{
    const uint32_t routine = guest_arg32(0);
    guest_st32(LAYOUT_HOOK, routine);
}

GUEST_FUNCTION(object_list_pass)
{
    const uint32_t flash = guest_call_cdecl(gfn::screen_flash_on_get);
    if (flash == FLASH_BACK_ONLY) {
        list_routine(gfn::object_list_draw_view2, 14);
        guest_call_cdecl(gfn::object_draw_pass_stage);
        guest_call_cdecl(gfn::object_draw_pass_hud);
        if (!pass_a_suppressed())
            list_routine(gfn::object_list_draw_view2, 18);
    } else if (flash != FLASH_NONE) {
        draw_layer_pass();
        guest_call_cdecl(gfn::object_draw_pass_stage);
        list_routine(gfn::object_list_draw_view1, 11);
        guest_call_cdecl(gfn::object_draw_pass_effects);
    } else {
        if (gs8(GS_NO_BACK_DRAW) == 0) {
            list_pass(5, VIEW_MAIN);
            stage_model_draw();
            guest_call_cdecl(gfn::object_draw_pass_6_91);
        }
        if (back_lists_drawn())
            list_pass(7, VIEW_MAIN);
        render_target_depth();
        if (back_lists_drawn()) {
            list_pass(14, VIEW_ALT2);
            draw_layer_pass();
            list_routine(gfn::object_list_draw_view1, 11);
            guest_call_cdecl(gfn::object_draw_pass_hud);
            guest_call_cdecl(gfn::object_draw_pass_effects);
            list_pass(18, VIEW_ALT2);
        }
    }
    main_pass_end();
}

GUEST_FUNCTION(scene_draw_passes_start)
{
    const guest_addr gs = game_state();
    if (guest_ld8(gs + GS_BACK_LISTS_OFF) != 0) {
        guest_call_cdecl(gfn::scene_layout_callbacks_add);
        if (!pass_a_suppressed())
            queue(gfn::object_draw_pass_a);
        queue(gfn::object_draw_pass_b);
        return;
    }
    guest_st8(gs + GS_PASSES_STARTED, 1);
    const int32_t step = (int8_t)guest_ld8(gs + GS_SUB_STATE);
    guest_call_indirect(guest_ld32(SCENE_STEP_TABLE + 4 * (uint32_t)step), GUEST_CONV_CDECL);
    guest_call_cdecl(gfn::object_list_run, {6});
    guest_call_cdecl(gfn::object_list_run, {13});
    queue(gfn::object_draw_pass_a);
}

GUEST_MODULE_LIST(title_core_draw_pass_functions, "title/core/draw_passes", TITLE_DRAW_PASS_FUNCTIONS);
