#include "title/core/frame_queues.h"

#include <cstring>

#include "title/core/callees.h"
#include "title/sdk/sdk_plan.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/screens.h"
#include "title/core/screen_quads.h"

TITLE_CALLEE(gfx_view_projection_set);
TITLE_CALLEE(gfx_render_target_alt);

namespace {

enum : uint32_t {
    PROJECTED_WORDS = 4, // x, y, z, w of the projected point
    PROJECTED_DEPTH = 2, // the word the texts are drawn at
};

// The fixed screen transform of the texts: identity world, the camera's view,
// and the depth of the point (0, 0, z) projected. Returns that depth word.
uint32_t text_transform(float z)
{
    guest_call_cdecl(gfn::camera_apply_view_alt2);
    GuestCpuState* c = guest_cpu();
    c->esp -= 16 * 4 + 3 * 4 + PROJECTED_WORDS * 4;
    const guest_addr matrix = c->esp;
    const guest_addr point = matrix + 16 * 4;
    const guest_addr block = point + 3 * 4;
    guest_call_cdecl(gfn::gfx_matrix_identity_fwd, {matrix});
    guest_call_cdecl(gfn::gfx_render_state_set, {RS_WORLD, matrix});
    guest_stf32(point + 0, 0.0f);
    guest_stf32(point + 4, 0.0f);
    guest_stf32(point + 8, z);
    title_callee_call(callee_gfx_view_projection_set, GUEST_CONV_CDECL, {block, point});
    const uint32_t depth = guest_ld32(block + 4 * PROJECTED_DEPTH);
    guest_cpu()->esp += 16 * 4 + 3 * 4 + PROJECTED_WORDS * 4;
    guest_call_cdecl(gfn::scene_overlay_states_set, {OVERLAY_STATE_A, OVERLAY_STATE_B});
    return depth;
}

void run_callbacks(guest_addr table, guest_addr count_at)
{
    // The count is taken once: callbacks queued by callbacks wait for the next run.
    const uint32_t count = guest_ld32(count_at);
    for (uint32_t i = 0; i < count && i < FRAME_CALLBACK_MAX; i++)
        guest_call_indirect(guest_ld32(table + 4 * i), GUEST_CONV_CDECL);
}

void draw_texts(guest_addr entries, guest_addr count_at, uint32_t max, uint32_t depth, uint32_t flag)
{
    const uint32_t count = guest_ld32(count_at);
    for (uint32_t i = 0; i < count && i < max; i++)
        guest_call_cdecl(gfn::text_entry_draw, {entries + TEXT_ENTRY_SIZE * i, depth, flag});
}

} // namespace

GUEST_FUNCTION(frame_callback_add)
{
    const uint32_t routine = guest_arg32(0);
    const uint32_t count = guest_ld32(FRAME_CALLBACK_COUNT);
    // The title tests for exactly 16; a count past it (stale data) adds nothing either.
    if (count >= FRAME_CALLBACK_MAX)
        return;
    guest_st32(FRAME_CALLBACKS + 4 * count, routine);
    guest_st32(FRAME_CALLBACK_COUNT, count + 1);
}

GUEST_FUNCTION(text_entry_add)
{
    const uint32_t x = guest_arg32(0);
    const uint32_t y = guest_arg32(1);
    const uint32_t style = guest_arg32(2);
    const uint32_t format = guest_arg32(3);
    const guest_addr values = guest_arg_slot(guest_cpu()->esp, 4);
    const uint32_t count = guest_ld32(TEXT_COUNT);
    if (count >= TEXT_ENTRY_MAX)
        return;
    const guest_addr e = TEXT_ENTRIES + TEXT_ENTRY_SIZE * count;
    guest_st16(e + TEXT_ENTRY_X, (uint8_t)x);
    guest_st16(e + TEXT_ENTRY_Y, (uint8_t)y);
    guest_st16(e + TEXT_ENTRY_STYLE, (uint8_t)style);
    // The formatter keeps inside the 60-byte field (the C runtime bounds its
    // writes there); the title then terminates at the length it returned,
    // which for a longer text would lie past the field: cut at 59 characters.
    uint32_t n = guest_call_cdecl(gfn::guest_crt_vsprintf, {e + TEXT_ENTRY_TEXT, format, values});
    if (n > TEXT_ENTRY_TEXT_MAX)
        n = TEXT_ENTRY_TEXT_MAX;
    guest_st8(e + TEXT_ENTRY_TEXT + n, 0);
    guest_st32(TEXT_COUNT, count + 1);
}

uint32_t frame_queues_clear()
{
    guest_st32(FRAME_CALLBACK_COUNT, 0);
    guest_st32(TEXT_COUNT, 0);
    guest_st32(EXTRA_DRAW_REQUEST, 0);
    return 0;
}

void frame_extra_request() { guest_st32(EXTRA_DRAW_REQUEST, guest_ld32(EXTRA_DRAW_REQUEST) + 1); }

GUEST_FUNCTION(frame_queues_run)
{
    guest_st32(POST_ROUTINE, 0);
    run_callbacks(FRAME_CALLBACKS, FRAME_CALLBACK_COUNT);
    const uint32_t depth = text_transform(-0.9f);
    draw_texts(TEXT_ENTRIES, TEXT_COUNT, TEXT_ENTRY_MAX, depth, 1);
    guest_call_cdecl(gfn::scene_overlay_state_99);
    if (guest_ld32(EXTRA_DRAW_REQUEST) != 0)
        guest_call_cdecl(gfn::menu_list_panel_draw);
    const uint32_t post = guest_ld32(POST_ROUTINE);
    if (post != 0)
        guest_call_indirect(post, GUEST_CONV_CDECL);
    if (guest_ld32(FADE_BLOCK) != 0)
        screen_overlay_quad_draw(); // a host routine of the screen quads: it has no guest entry
}

void frame_queues2_clear()
{
    guest_st32(FRAME_CALLBACK_COUNT2, 0);
    guest_st32(TEXT_COUNT2, 0);
}

void frame_queues2_run()
{
    title_callee_call(callee_gfx_render_target_alt, GUEST_CONV_CDECL, {0, 0});
    run_callbacks(FRAME_CALLBACKS2, FRAME_CALLBACK_COUNT2);
    const uint32_t depth = text_transform(-0.5f);
    draw_texts(TEXT_ENTRIES2, TEXT_COUNT2, 16, depth, 0);
    guest_call_cdecl(gfn::scene_overlay_state_99);
}

GUEST_MODULE_LIST(title_core_frame_queue_functions, "title/core/frame_queues", TITLE_FRAME_QUEUE_FUNCTIONS);
