#include "title/core/main_loop.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/kernel_services.h"
#include "title/core/callees.h"
#include "title/sdk/sdk_plan.h"
#include "title/core/frame_queues.h"
#include "title/core/frame_tail.h"
#include "title/core/loads.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/screen_quads_gfx.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(gfx_frame_setup);
TITLE_CALLEE(gfx_render_target_main);

// ---- Stopping ------------------------------------------------------------------------

static void (*s_stop_handler)(const char*) = nullptr;

void title_stop_set_handler(void (*handler)(const char* why)) { s_stop_handler = handler; }

void title_stop(const char* why)
{
    std::fprintf(stderr, "[TITLE] the title cannot go on: %s\n", why);
    std::fflush(stderr);
    if (s_stop_handler) {
        s_stop_handler(why);
        return;
    }
    // The runtime's orderly exit: the exit hooks drain the log, whose tail a
    // bare exit would lose, then the process ends with code 1.
    kernel_exit_hooks_run("title stop");
    std::fflush(stdout);
    std::fflush(stderr);
    if (kernel_services.process_exit)
        kernel_services.process_exit(1);
    else
        kernel_hal_host_exit(1);
}

// ---- Start-up ------------------------------------------------------------------------

namespace {

// The console's present parameters, as the title builds them on its stack.
enum : uint32_t {
    PRESENT_WORDS = 17,
    PRESENT_WIDTH = 0,
    PRESENT_HEIGHT = 1,
    PRESENT_FORMAT = 2,
    PRESENT_BACK_BUFFERS = 3,
    PRESENT_SWAP_EFFECT = 5,
    PRESENT_AUTO_DEPTH = 8,
    PRESENT_DEPTH_FORMAT = 9,
    PRESENT_FLAGS = 10,
    PRESENT_INTERVAL = 12,
};

bool failed(uint32_t hr) { return (int32_t)hr < 0; }

} // namespace

uint32_t system_init_devices()
{
    const uint32_t music = guest_call_stdcall(gfn::sdk_dmusic_return_one, {0});
    guest_st32(MUSIC_START_RESULT, music);
    if (music == 0)
        return HRESULT_E_FAIL;

    GuestCpuState* c = guest_cpu();
    c->esp -= 4 * PRESENT_WORDS;
    const guest_addr params = c->esp;
    for (uint32_t i = 0; i < PRESENT_WORDS; i++)
        guest_st32(params + 4 * i, 0);
    guest_st32(params + 4 * PRESENT_WIDTH, 640);
    guest_st32(params + 4 * PRESENT_HEIGHT, 480);
    guest_st32(params + 4 * PRESENT_FORMAT, 7);
    guest_st32(params + 4 * PRESENT_BACK_BUFFERS, 2);
    guest_st32(params + 4 * PRESENT_SWAP_EFFECT, 1);
    guest_st32(params + 4 * PRESENT_AUTO_DEPTH, 1);
    guest_st32(params + 4 * PRESENT_DEPTH_FORMAT, 0x2A);
    guest_st32(params + 4 * PRESENT_FLAGS, 1);
    guest_st32(params + 4 * PRESENT_INTERVAL, 1);
    const uint32_t hr = guest_call_stdcall(gfn::sdk_d3d_create_device, {0, 1, 0, 0x40, params, D3D_DEVICE});
    guest_cpu()->esp += 4 * PRESENT_WORDS;
    if (failed(hr))
        return HRESULT_E_FAIL;

    guest_call_stdcall(gfn::sound_output_start, {SOUND_NAME});
    return 0;
}

GUEST_FUNCTION(game_main)
{
    if (failed(system_init_devices())) {
        guest_cpu()->eax = 0;
        return;
    }
    for (;;) {
        frame_timing();
        guest_call_cdecl(gfn::game_frame);
        guest_call_stdcall(gfn::sdk_dsound_do_work);
    }
}

GUEST_FUNCTION(sound_output_start)
{
    const uint32_t name = guest_arg32(0);
    if (failed(guest_call_stdcall(gfn::sdk_dsound_create, {0, DSOUND_OBJECT, 0}))) {
        guest_call_stdcall(gfn::sdk_xapi_debug_print, {DSOUND_CREATE_MESSAGE});
        title_stop("the sound device could not be created");
        return;
    }
    const uint32_t object = guest_ld32(DSOUND_OBJECT);
    if (failed(guest_call_stdcall(gfn::sdk_dsound_configure, {object, 0, 2}))) {
        guest_call_stdcall(gfn::sdk_xapi_debug_print, {DSOUND_CONFIGURE_MESSAGE});
        title_stop("the sound device could not be configured");
        return;
    }
    guest_st32(SOUND_MEDIA_WORD, name);
    guest_call_cdecl(gfn::media_fs_setup, {SOUND_MEDIA_WORD});
    guest_st32(SOUND_STREAM, guest_call_cdecl(gfn::media_output_open_forward, {name, 0xFFFFFFFF, 0, 0}));
    guest_call_cdecl(gfn::media_output_interface_set, {guest_ld32(DSOUND_OBJECT)});
    // The title ends in a tail jump with its own argument slot set to 0.
    guest_cpu()->eax = guest_call_stdcall(gfn::stream_threads_start, {0});
}

// ---- Frame timing ----------------------------------------------------------------------

void frame_timing()
{
    const uint32_t state = guest_ld32(TIMING_STATE);
    if (state == 0) {
        guest_st32(TIMING_STATE, 1);
        guest_call_stdcall(gfn::sdk_xapi_query_performance_frequency, {TIMING_FREQUENCY});
        const long double k = guest_ldf32(TIMING_K);
        const uint64_t frequency = guest_ld64(TIMING_FREQUENCY);
        // Divided as the x87 does, without a trap: a zero frequency gives an
        // infinity (or a NaN for K = 0), no host exception.
        const long double spt = k / (long double)frequency;
        guest_stf32(TIMING_SECONDS_PER_TICK, (float)spt);
        guest_call_stdcall(gfn::sdk_xapi_query_performance_counter, {TIMING_NOW});
        guest_st64(TIMING_PREVIOUS, guest_ld64(TIMING_NOW));
        guest_st64(TIMING_TOTAL_APP_TICKS, 0);
        guest_st64(TIMING_ELAPSED_TICKS, 0);
    } else if (state != 1) {
        return;
    }
    guest_st64(TIMING_ELAPSED_APP_TICKS, 0);
    guest_call_stdcall(gfn::sdk_xapi_query_performance_counter, {TIMING_NOW});
    const uint64_t now = guest_ld64(TIMING_NOW);
    const uint64_t elapsed = now - guest_ld64(TIMING_PREVIOUS);
    guest_st64(TIMING_ELAPSED_TICKS, elapsed);
    guest_st64(TIMING_PREVIOUS, now);
    if (guest_ld32(TIMING_PAUSE) == 0)
        guest_st64(TIMING_ELAPSED_APP_TICKS, elapsed);

    const long double spt = guest_ldf32(TIMING_SECONDS_PER_TICK);
    const long double time = (long double)now * spt;
    guest_stf32(TIMING_TIME, (float)time);
    const uint64_t app_elapsed = guest_ld64(TIMING_ELAPSED_APP_TICKS);
    const uint64_t total = guest_ld64(TIMING_TOTAL_APP_TICKS) + app_elapsed;
    guest_st64(TIMING_TOTAL_APP_TICKS, total);
    const uint32_t frames = guest_ld32(TIMING_FRAMES) + 1;
    guest_st32(TIMING_FRAMES, frames);
    guest_stf32(TIMING_ELAPSED_SECONDS, (float)((long double)elapsed * spt));
    guest_stf32(TIMING_TOTAL_APP_SECONDS, (float)((long double)total * spt));
    guest_stf32(TIMING_ELAPSED_APP_SECONDS, (float)((long double)app_elapsed * spt));

    // The rate period compares the stored single-precision time.
    const long double since = (long double)guest_ldf32(TIMING_TIME) - (long double)guest_ldf32(TIMING_LAST_UPDATE);
    if (since > (long double)guest_ldf32(TIMING_K)) {
        const float rate = (float)((long double)frames / since);
        guest_stf32(TIMING_RATE, rate);
        guest_stf32(TIMING_LAST_UPDATE, guest_ldf32(TIMING_TIME));
        guest_st32(TIMING_FRAMES, 0);
        double d = rate;
        uint32_t w[2];
        std::memcpy(w, &d, 8);
        guest_call_cdecl(gfn::guest_crt_sprintf_b, {TIMING_RATE_TEXT, TIMING_RATE_FORMAT, w[0], w[1]});
    }
}

// ---- The game frame ----------------------------------------------------------------------

namespace {

void set_state(uint32_t state, uint32_t value) { guest_call_cdecl(gfn::gfx_render_state_set, {state, value}); }

void update_input_slots()
{
    for (uint32_t i = 0; i < INPUT_SLOT_COUNT; i++)
        guest_call_cdecl(gfn::input_slot_update, {INPUT_SLOTS + INPUT_SLOT_SIZE * i});
}

void pad_request_check()
{
    if (guest_ld32(PAD_REQUEST_PRESENT) != 1 || guest_ld8(PAD_REQUEST_BLOCK) == 1)
        return;
    guest_call_cdecl(gfn::mode_pad_requests_clear);
    guest_call_cdecl(gfx_present_default);
    // (an empty routine)
    guest_st32(PAD_REQUEST_PRESENT, 0);
}

void frame_begin_draw()
{
    title_callee_call(callee_gfx_render_target_main, GUEST_CONV_CDECL, {});
    set_state(RS_OVERLAY, OVERLAY_FRAME);
    set_state(RS_OVERLAY_B, 0);
}

// From the last render-state reset to the present.
void frame_finish()
{
    set_state(RS_OVERLAY, 1);
    guest_call_cdecl(gfx_return_true);
    request_pump();
    guest_call_cdecl(gfx_frame_d3d_call, {guest_ld32(SCREEN_OFFSET_X), guest_ld32(SCREEN_OFFSET_Y)});
    guest_call_cdecl(gfx_present, {0});
    guest_call_cdecl(gfx_frame_d3d_call, {0, 0});
}

void failure_latch_check()
{
    const guest_addr p = guest_ld32(PAD_STATES_PTR);
    for (uint32_t i = 0; i < 4; i++) {
        if (guest_ld32(p + PAD_STATE_SIZE * i + PAD_STATE_BUTTONS) & PAD_FAILURE_CLEAR_BITS) {
            guest_st32(LOAD_FAILURE_LATCH, 0);
            return;
        }
    }
}

void load_failure_frame()
{
    guest_call_cdecl(gfn::gfx_pad_map_update);
    guest_call_cdecl(gfn::sound_frame_update);
    // (an empty routine)
    pad_request_check();
    frame_begin_draw();
    guest_call_cdecl(gfn::menu_layout_draw_main);
    frame_finish();
    failure_latch_check();
}

// The first frame's start-up; false when the graphics set-up never came up.
bool frame_startup()
{
    uint32_t tries = 0;
    while (title_callee_call(callee_gfx_frame_setup, GUEST_CONV_CDECL, {640, 480}) == 0) {
        if (++tries == FRAME_SETUP_TRIES) {
            title_stop("the graphics frame set-up keeps failing");
            return false;
        }
    }
    set_state(RS_FRAME_START, 0);
    guest_call_cdecl(gfn::system_init);
    request_system_init();
    guest_call_cdecl(gfn::game_state_init);
    guest_st32(FRAME_STARTED, 1);
    return true;
}

} // namespace

GUEST_FUNCTION(game_frame)
{
    const uint32_t started = guest_ld32(FRAME_STARTED);
    if (started == 0) {
        if (!frame_startup())
            return;
    } else if (started != 1) {
        return;
    }
    if (guest_ld32(LOAD_FAILURE_LATCH) != 0) {
        load_failure_frame();
        return;
    }
    system_frame_start();
    guest_call_cdecl(gfn::scene_frame_begin);
    update_input_slots();
    frame_queues2_clear();
    pad_request_check();
    guest_st32(SUPPORT_IMAGES_WORD, 0);
    guest_st32(FRAME_TICK, 0);
    frame_begin_draw();
    guest_call_cdecl(gfn::mode_frame_gate);
    guest_call_cdecl(gfn::sound_frame_update);
    if (guest_ld8(CLEAR_COLOUR_AGAIN) != 0)
        guest_call_cdecl(gfx_clear_colour);
    guest_call_cdecl(gfn::frame_queues_run);
    frame_queues2_run();
    frame_finish();
}

GUEST_FUNCTION(game_frame_error_tail)
{
    frame_finish();
    failure_latch_check();
}

GUEST_FUNCTION(pause_frame)
{
    system_frame_start();
    update_input_slots();
    // (an empty routine)
    pad_request_check();
    frame_begin_draw();
    guest_call_cdecl(gfn::menu_layout_draw_pad_number);
    frame_finish();
}

uint32_t system_frame_start()
{
    const guest_addr gs = game_state();
    guest_st32(gs + GS_FRAMES, guest_ld32(gs + GS_FRAMES) + 1);
    guest_st32(FRAME_TICK, guest_ld32(FRAME_TICK) + 1);
    const uint32_t hold = guest_ld32(MODE_HOLD);
    if (hold != 0)
        guest_st32(MODE_HOLD, hold - 1);
    guest_st8(FRAME_BYTE_CLEARED, 0);
    guest_call_cdecl(gfn::media_frame_update);
    guest_call_cdecl(gfn::input_pads_refresh);
    return 0;
}

GUEST_FUNCTION(mode_frame_gate)
{
    if (guest_ld8(game_state() + GS_SKIP_MODE) == 0)
        guest_call_cdecl(gfn::mode_frame_run);
    guest_st8(game_state() + GS_SKIP_MODE, 0);
    frame_tail_update();
}

GUEST_FUNCTION(mode_frame_run)
{
    if (guest_ld32(MODE_HOLD) == 0) {
        frame_queues_clear();
        guest_call_cdecl(gfn::scene_tint_dim_update);
        const int8_t mode = (int8_t)guest_ld8(game_state() + GS_MODE);
        guest_call_indirect(guest_ld32(MODE_HANDLER_TABLE + 4 * (uint32_t)(int32_t)mode), GUEST_CONV_CDECL);
        guest_call_cdecl(gfn::fade_color_step);
        guest_call_cdecl(gfn::fade_update);
    }
    const guest_addr gs = game_state();
    guest_st32(gs + GS_MODE_FRAMES, guest_ld32(gs + GS_MODE_FRAMES) + 1);
    const uint32_t phase = guest_ld32(gs + GS_PHASE) + MODE_PHASE_STEP;
    guest_st32(gs + GS_PHASE, (int32_t)phase >= (int32_t)MODE_PHASE_LIMIT ? 0 : phase);
    guest_call_cdecl(gfn::mode_pad_requests_apply);
}

GUEST_MODULE_LIST(title_core_main_loop_functions, "title/core/main_loop", TITLE_MAIN_LOOP_FUNCTIONS);
