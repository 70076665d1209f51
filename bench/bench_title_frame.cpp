// One synthetic game frame through the title's own frame code (game frame,
// mode step, frame tail, frame queues, object lists and draw layers) with
// full object lists, over stand-ins of everything below it that only return:
// prints the time per frame as a share of the 16.7 ms frame budget.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_title_guest.h"
#include "runtime/core/dispatch.h"
#include "title/core/callees.h"
#include "title/core/draw_layers.h"
#include "title/core/frame_queues.h"
#include "title/core/frame_tail.h"
#include "title/core/main_loop.h"
#include "title/core/objects.h"
#include "title/core/stubs.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/entries/sound.h"
#include "title/title_addresses.h"
#include "title/sdk/sdk_plan.h"
#include "title/title_functions.h"

namespace {

enum : uint32_t {
    BENCH_MEMORY = 16u << 20,
    BENCH_STACK_TOP = 0xF00000,
    BENCH_FORMAT = 0xE00000,
    BENCH_FRAMES = 2000,
    BENCH_WARMUP = 100,
    BENCH_OBJECTS = 256,
    BENCH_TEXTS = 8,
    BENCH_PENDING_SLOTS = 16,
};

constexpr guest_addr BENCH_MODE_HANDLER = 0x2C7880;
constexpr guest_addr BENCH_CALLBACK = 0x2C7884;
constexpr guest_addr BENCH_SERVICE_FIRST = 0x2C7801; // callees without an entry, two apart

uint32_t s_service_calls;

// Everything below the frame code: returns 1 (a frame set-up that succeeds).
void bench_service()
{
    s_service_calls++;
    guest_cpu()->eax = 1;
    guest_ret();
}

// The mode step of a fight frame: draw layers filled from lists 1-4, every
// list run, texts and a callback queued, colour slots marked.
void bench_mode_handler()
{
    guest_call_cdecl(gfn::draw_layers_clear);
    for (uint32_t l : {3u, 4u, 1u, 2u})
        guest_call_cdecl(gfn::object_list_draw_add, {l});
    for (uint32_t l = 0; l < OBJECT_LIST_COUNT; l++)
        guest_call_cdecl(gfn::object_list_run, {l});
    guest_call_cdecl(gfn::frame_callback_add, {BENCH_CALLBACK});
    for (uint32_t i = 0; i < BENCH_TEXTS; i++)
        guest_call_cdecl(gfn::text_entry_add, {8 * i, 8 * i, 1, BENCH_FORMAT, i});
    for (uint32_t n = 0; n < BENCH_PENDING_SLOTS; n++)
        guest_st32(COLOUR_SLOTS + COLOUR_SLOT_SIZE * 8 * n + COLOUR_SLOT_PENDING, 1 + (n & 1));
    guest_ret();
}

const GuestEntry SERVICES[] = {
    gfn::gfx_render_state_set,    gfn::input_slot_update,
    gfn::media_frame_update,      gfn::input_pads_refresh,
    gfn::mode_pad_requests_clear, gfn::sound_frame_update,
    gfn::fade_color_step,         gfn::fade_update,
    gfn::mode_pad_requests_apply, gfn::camera_apply_view_alt2,
    gfn::gfx_matrix_identity_fwd, gfn::scene_overlay_states_set,
    gfn::scene_overlay_state_99,  gfn::text_entry_draw,
    gfn::guest_crt_vsprintf,      gfn::scene_frame_begin,
    gfn::scene_tint_dim_update,   gfn::menu_list_panel_draw,
};

const char* const CALLEES[] = {
    "gfx_render_target_main", "gfx_return_true",         "gfx_frame_d3d_call", "gfx_present",
    "gfx_render_target_alt",  "gfx_view_projection_set", "sprite_palette_set", "gfx_clear_color",
    "gfx_present_default",
};

} // namespace

int main()
{
    if (!bench_title_guest_start(BENCH_MEMORY, BENCH_STACK_TOP))
        return 1;
    for (GuestEntry e : SERVICES)
        dispatch_patch(e.addr, bench_service);
    guest_addr at = BENCH_SERVICE_FIRST;
    for (const char* name : CALLEES) {
        dispatch_patch(at, bench_service);
        title_callee_bind(name, at);
        at += 2;
    }
    dispatch_patch(BENCH_MODE_HANDLER, bench_mode_handler);
    dispatch_patch(BENCH_CALLBACK, bench_service);
    dispatch_build_flat();

    // Title data the frame reads.
    guest_st32(MODE_HANDLER_TABLE, BENCH_MODE_HANDLER);
    const uint32_t links[] = {gfn::object_link_head.addr, gfn::object_link_tail.addr, gfn::object_insert_before.addr,
                              gfn::object_insert_after.addr};
    guest_write(OBJECT_LINK_TABLE, links, sizeof(links));
    guest_stf32(FRAME_TAIL_PULSE_STEP, 0.01f);
    guest_stf32(FRAME_TAIL_PULSE_LIMIT, 1.0f);
    for (uint32_t i = 0; i < 6; i++)
        guest_st8(SLOT_RANGE_STARTS + i, (uint8_t)(16 * i));
    for (uint32_t i = 0; i < 6; i++)
        guest_st32(PALETTE_TARGETS + 4 * i, i);
    guest_write(BENCH_FORMAT, "%d", 3);
    guest_st32(GAME_STATE_PTR, GAME_STATE_BLOCK);
    guest_st32(FRAME_STARTED, 1);

    // 256 objects: 160 on lists 1-4 over all 16 draw layers, the rest spread
    // over the other lists; each runs the title's empty routine.
    object_pool_init();
    for (uint32_t i = 0; i < BENCH_OBJECTS; i++) {
        const uint32_t list = i < 160 ? 1 + i % 4 : 5 + i % 87;
        const guest_addr r = guest_call_cdecl(gfn::object_alloc_core, {0, list, 1});
        if (r == 0)
            return 1;
        guest_st32(r + OBJ_ROUTINE, gfn::guest_ret_stub.addr);
        guest_st8(r + OBJ_ACTIVE, 1);
        guest_st8(r + OBJ_LAYER, (uint8_t)(i % 16));
        guest_st8(r + OBJ_PRIORITY, (uint8_t)(i * 7 % 11));
    }

    for (uint32_t f = 0; f < BENCH_WARMUP; f++)
        guest_call_cdecl(gfn::game_frame);
    s_service_calls = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < BENCH_FRAMES; f++)
        guest_call_cdecl(gfn::game_frame);
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / (double)BENCH_FRAMES;

    uint32_t drawn = 0;
    for (uint32_t l = 0; l < DRAW_LAYERS; l++)
        drawn += guest_ld8(DRAW_LAYER_COUNTS + l);
    std::printf("title game frame (%u objects, %u in the draw layers, %u services/frame): %.2f us\n", BENCH_OBJECTS,
                drawn, s_service_calls / BENCH_FRAMES, us);
    std::printf("share of the 16.7 ms frame budget: %.3f %% (goal below 1 %%)\n", us / 16666.7 * 100.0);
    std::printf("guest-function checks: %s\n", ZEPH_GUEST_CHECKS ? "compiled in (checked build)" : "off");
    return 0;
}
