// The main function, the game frame and its reduced frames, by call order
// over fakes of everything below them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/kit/sdk_fakes.h"
#include "tests/kit/title/title_kit.h"
#include "title/sdk/sdk_plan.h"
#include "title/core/frame_queues.h"
#include "title/core/frame_tail.h"
#include "title/core/loads.h"
#include "title/core/main_loop.h"
#include "title/core/rng.h"
#include "title/gfx/gfx_setup.h"
#include "title/gfx/render_states.h"
#include "title/gfx/state_values.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/entries/sound.h"

namespace {

std::vector<std::string> s_stops;
void record_stop(const char* why) { s_stops.push_back(why); }

// The title's jump tables the present's full state resend goes through.
void present_tables(TitleGuest& g)
{
    for (uint32_t i = 0; i < 8; i++) {
        g.write32(GFX_ALPHA_COMPARE_TABLE + 4 * i, 0x1ED7D5);
        g.write32(GFX_DEPTH_COMPARE_TABLE + 4 * i, 0x1ED97D);
    }
    for (uint32_t i = 0; i < 10; i++)
        g.write32(GFX_SRC_FACTOR_TABLE + 4 * i, 0x1ED430);
    for (uint32_t d = 0; d <= 0x90; d++)
        g.write8(GFX_DST_FACTOR_INDEX + d, 0);
    g.write32(GFX_DST_FACTOR_TABLE, 0x1ED58F);
}

// Everything the frame calls, faked; title data the frame reads, set.
struct FrameWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    SdkFakes sdk{SDK_LIB_D3D8}; // the real present, offsets and clears end here
    FakeFunction& sound_tick;   // the present's last call
    explicit FrameWorld(TitleGuest& guest)
        : g(guest), fakes(guest), sound_tick(guest.fake(gfn::sound_frame_tick, GUEST_CONV_CDECL, 0, 1))
    {
        present_tables(guest);
        fakes.add({
            TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
            TITLE_SERVICE(system_init, CDECL, 0),
            TITLE_SERVICE(game_state_init, CDECL, 0),
            TITLE_SERVICE(input_slot_update, CDECL, 1),
            TITLE_SERVICE(mode_pad_requests_clear, CDECL, 0),
            TITLE_SERVICE(sound_frame_update, CDECL, 0),
            TITLE_SERVICE(frame_queues_run, CDECL, 0),
            TITLE_SERVICE(media_frame_update, CDECL, 0),
            TITLE_SERVICE(input_pads_refresh, CDECL, 0),
            TITLE_SERVICE(gfx_pad_map_update, CDECL, 0),
            TITLE_SERVICE(menu_layout_draw_main, CDECL, 0),
            TITLE_SERVICE(fade_color_step, CDECL, 0),
            TITLE_SERVICE(fade_update, CDECL, 0),
            TITLE_SERVICE(mode_pad_requests_apply, CDECL, 0),
            TITLE_SERVICE(camera_apply_view_alt2, CDECL, 0),
            TITLE_SERVICE(gfx_matrix_identity_fwd, CDECL, 1),
            TITLE_SERVICE(scene_overlay_states_set, CDECL, 2),
            TITLE_SERVICE(scene_overlay_state_99, CDECL, 0),
            TITLE_SERVICE(text_entry_draw, CDECL, 3),
            TITLE_SERVICE(stream_threads_start, STDCALL, 1),
            TITLE_CALLEE_FAKE(gfx_frame_setup, CDECL, 2),
            TITLE_SERVICE(fighter_side_indices_init, CDECL, 1),
            TITLE_SERVICE(scene_frame_begin, CDECL, 0),
            TITLE_CALLEE_FAKE(gfx_render_target_main, CDECL, 0),
            TITLE_SERVICE(menu_stream_release, CDECL, 0),
            TITLE_SERVICE(scene_tint_dim_update, CDECL, 0),
            TITLE_SERVICE(menu_layout_draw_pad_number, CDECL, 0),
            TITLE_CALLEE_FAKE(gfx_render_target_alt, CDECL, 2),
            TITLE_CALLEE_FAKE(gfx_view_projection_set, CDECL, 2),
            TITLE_CALLEE_FAKE(mode_handler, CDECL, 0),
        });
        fakes.script("gfx_frame_setup", {1});
        // One load waiting for the stream: the pump's step shows in the trace
        // as its call of menu_stream_release (0: not released yet, so it waits).
        fakes.script("menu_stream_release", {0});
        request_queues_init();
        request_queues_reset();
        g.write32(REQ_TRACE, 0);
        request_queue_push(1, 7, 0);
        g.game_state_block();
        // Title data: the mode handler table, the frame tail's constants.
        for (uint32_t m = 0; m < 8; m++)
            g.write32(MODE_HANDLER_TABLE + 4 * m, fakes["mode_handler"].fake->addr);
        g.writef32(FRAME_TAIL_PULSE_STEP, 0.25f);
        g.writef32(FRAME_TAIL_PULSE_LIMIT, 1.0f);
        for (uint32_t i = 0; i < 8; i++)
            g.writef32(LAYER_DEPTHS_DATA + 4 * i, (float)i);
        guest_fill(COLOUR_SLOTS, 0, COLOUR_SLOT_COUNT * COLOUR_SLOT_SIZE);
        g.write32(FRAME_STARTED, 1);
        g.write32(MODE_HOLD, 0);
        g.write32(PAD_REQUEST_PRESENT, 0);
        g.write8(CLEAR_COLOUR_AGAIN, 0);
        g.write32(LOAD_FAILURE_LATCH, 0);
    }
};

const std::vector<std::string> NORMAL_FRAME = {
    "media_frame_update", "input_pads_refresh", "scene_frame_begin", "input_slot_update", "input_slot_update",
    "input_slot_update", "input_slot_update", "gfx_render_target_main", "gfx_render_state_set", "gfx_render_state_set",
    "scene_tint_dim_update", "mode_handler", "fade_color_step", "fade_update", "mode_pad_requests_apply",
    "sound_frame_update", "frame_queues_run",
    // the second queue: depth clear and the text transform
    "gfx_render_target_alt", "camera_apply_view_alt2", "gfx_matrix_identity_fwd", "gfx_render_state_set",
    "gfx_view_projection_set", "scene_overlay_states_set", "scene_overlay_state_99",
    // before the present (the present itself: present_trace)
    "gfx_render_state_set", "menu_stream_release"};

// The device calls that show the frame's end: the screen offset, the swap of
// the present, the offset back to 0.
std::vector<std::string> present_trace(const SdkFakes& sdk)
{
    std::vector<std::string> out;
    for (const SdkCall& c : sdk.calls())
        if (c.entry->addr == gfn::sdk_d3d_set_screen_offset.addr || c.entry->addr == gfn::sdk_d3d_swap_buffers.addr)
            out.push_back(c.name());
    return out;
}

const std::vector<std::string> PRESENT = {"sdk_d3d_set_screen_offset", "sdk_d3d_swap_buffers",
                                          "sdk_d3d_set_screen_offset"};

std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(title_main_loop, first_frame_retries_set_up_then_initialises_and_runs_a_frame)
{
    TitleGuest g;
    FrameWorld w(g);
    g.write32(FRAME_STARTED, 0);
    w.fakes.script("gfx_frame_setup", {0, 0, 1});
    // The load system's start-up empties the queues before the game state's:
    // a load that the game state queues is served in the same frame.
    w.fakes.on_call("game_state_init", [](const FakeCall&) { request_queue_push(1, 7, 0); });
    g.call_cdecl(gfn::game_frame);
    EXPECT_EQ(w.fakes.order(),
              concat({"gfx_frame_setup", "gfx_frame_setup", "gfx_frame_setup", "gfx_render_state_set", "system_init",
                      "fighter_side_indices_init", "fighter_side_indices_init", "game_state_init"},
                     NORMAL_FRAME));
    EXPECT_EQ(w.fakes["gfx_frame_setup"].call(0).args, (std::vector<uint32_t>{640, 480}));
    EXPECT_EQ(w.fakes["fighter_side_indices_init"].call(1).args, (std::vector<uint32_t>{1}));
    EXPECT_EQ(w.fakes["gfx_render_state_set"].call(0).args, (std::vector<uint32_t>{20, 0}));
    EXPECT_EQ(guest_ld32(FRAME_STARTED), 1u);

    // The slots in order, the states of the frame, the offsets and the present.
    for (uint32_t i = 0; i < 4; i++)
        EXPECT_EQ(w.fakes["input_slot_update"].call(i).args[0], 0x600940u + 24 * i);
    const auto& rs = w.fakes["gfx_render_state_set"];
    EXPECT_EQ(rs.call(1).args, (std::vector<uint32_t>{93, 50}));
    EXPECT_EQ(rs.call(2).args, (std::vector<uint32_t>{98, 0}));
    EXPECT_EQ(rs.call(4).args, (std::vector<uint32_t>{93, 1}));

    w.fakes.clear_order();
    g.writef32(SCREEN_OFFSET_X, 3.5f);
    g.writef32(SCREEN_OFFSET_Y, -2.0f);
    g.call_cdecl(gfn::game_frame);
    EXPECT_EQ(w.fakes.order(), NORMAL_FRAME);
    EXPECT_EQ(present_trace(w.sdk), concat(PRESENT, PRESENT));
    const std::vector<SdkCall> offset = w.sdk.calls_to(gfn::sdk_d3d_set_screen_offset);
    ASSERT_EQ(offset.size(), 4u);
    float x, y;
    std::memcpy(&x, &offset[2].args[0], 4);
    std::memcpy(&y, &offset[2].args[1], 4);
    EXPECT_EQ(x, 3.5f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(offset[3].args, (std::vector<uint32_t>{0, 0}));
}

TEST(title_main_loop, frame_set_up_that_never_comes_up_stops_with_a_report)
{
    TitleGuest g;
    FrameWorld w(g);
    g.write32(FRAME_STARTED, 0);
    w.fakes.script("gfx_frame_setup", {0});
    s_stops.clear();
    title_stop_set_handler(record_stop);
    g.call_cdecl(gfn::game_frame);
    title_stop_set_handler(nullptr);
    EXPECT_EQ(w.fakes.count("gfx_frame_setup"), (size_t)FRAME_SETUP_TRIES);
    EXPECT_EQ(s_stops.size(), 1u);
    EXPECT_EQ(w.fakes.count("system_init"), 0u);
    EXPECT_EQ(guest_ld32(FRAME_STARTED), 0u);
}

TEST(title_main_loop, frame_steps_and_optional_steps)
{
    static const struct {
        const char* name;
        uint32_t started;
        uint32_t pad_request;
        uint8_t pad_block;
        uint8_t clear_again;
        std::vector<std::string> extra; // services in the frame besides the normal ones, in order
        size_t presents, colour_clears;
        bool runs;
    } cases[] = {
        {"normal", 1, 0, 0, 0, {}, 1, 0, true},
        {"pad request", 1, 1, 0, 0, {"mode_pad_requests_clear"}, 2, 0, true},
        {"pad request held off", 1, 1, 1, 0, {}, 1, 0, true},
        {"colour cleared again", 1, 0, 0, 1, {}, 1, 1, true},
        {"counter past 1", 2, 0, 0, 0, {}, 0, 0, false},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        FrameWorld w(g);
        g.write32(FRAME_STARTED, c.started);
        g.write32(PAD_REQUEST_PRESENT, c.pad_request);
        g.write8(PAD_REQUEST_BLOCK, c.pad_block);
        g.write8(CLEAR_COLOUR_AGAIN, c.clear_again);
        g.write32(SUPPORT_IMAGES_WORD, 1);
        g.write32(FRAME_TICK, 9);
        g.write32(GFX_CLEAR_COLOUR, 0x204060);
        g.call_cdecl(gfn::game_frame);
        EXPECT_EQ(w.sdk.count(gfn::sdk_d3d_swap_buffers), c.presents) << c.name;
        EXPECT_EQ(w.sound_tick.calls.size(), c.presents) << c.name;
        size_t colour_clears = 0;
        for (const SdkCall& k : w.sdk.calls_to(gfn::sdk_d3d_clear))
            colour_clears += k.args[2] == GFX_CLEAR_COLOUR_ONLY && k.args[3] == 0x204060;
        EXPECT_EQ(colour_clears, c.colour_clears) << c.name;
        if (!c.runs) {
            EXPECT_TRUE(w.fakes.order().empty()) << c.name;
            continue;
        }
        EXPECT_EQ(trace_of(w.fakes.order(), {"mode_pad_requests_clear"}), c.extra) << c.name;
        EXPECT_EQ(w.fakes.count("mode_handler"), 1u) << c.name;
        EXPECT_EQ(guest_ld32(PAD_REQUEST_PRESENT), c.extra.empty() ? c.pad_request : 0u) << c.name;
        EXPECT_EQ(guest_ld32(SUPPORT_IMAGES_WORD), 0u) << c.name;
        EXPECT_EQ(guest_ld32(FRAME_TICK), 0u) << c.name;
        EXPECT_EQ(guest_ld32(GAME_STATE_BLOCK + GS_FRAMES), 1u) << c.name;
    }
}

TEST(title_main_loop, hold_countdown_of_30_skips_29_mode_steps)
{
    TitleGuest g;
    FrameWorld w(g);
    g.write32(MODE_HOLD, 30);
    const FrameTrace t = run_frames(31, [&](int) { g.call_cdecl(gfn::game_frame); },
                                    {{"hold", MODE_HOLD, 4},
                                     {"mode frames", GAME_STATE_BLOCK + GS_MODE_FRAMES, 4},
                                     {"phase", GAME_STATE_BLOCK + GS_PHASE, 4},
                                     {"frames", GAME_STATE_BLOCK + GS_FRAMES, 4}});
    EXPECT_EQ(w.fakes.count("mode_handler"), 2u); // frames 30 and 31
    EXPECT_EQ(t.column("hold")[28], 1u);
    EXPECT_EQ(t.column("hold")[29], 0u);
    for (int f = 0; f < 31; f++) {
        EXPECT_EQ(t.column("mode frames")[f], (uint32_t)f + 1);
        EXPECT_EQ(t.column("phase")[f], 80u * (f + 1));
        EXPECT_EQ(t.column("frames")[f], (uint32_t)f + 1);
    }
    // Held frames do not clear the queues: the last mode step's content stays.
    EXPECT_EQ(w.fakes.count("fade_update"), 2u);
}

TEST(title_main_loop, skip_flag_holds_exactly_the_next_mode_step)
{
    TitleGuest g;
    FrameWorld w(g);
    g.write8(GAME_STATE_BLOCK + GS_SKIP_MODE, 1);
    g.call_cdecl(gfn::game_frame);
    EXPECT_EQ(w.fakes.count("mode_handler"), 0u);
    EXPECT_EQ(guest_ld8(GAME_STATE_BLOCK + GS_SKIP_MODE), 0u);
    g.call_cdecl(gfn::game_frame);
    EXPECT_EQ(w.fakes.count("mode_handler"), 1u);
}

TEST(title_main_loop, mode_step_clears_the_queues_and_wraps_the_phase)
{
    TitleGuest g;
    FrameWorld w(g);
    g.write32(GAME_STATE_BLOCK + GS_PHASE, 65440);
    g.write32(FRAME_CALLBACK_COUNT, 5);
    g.write32(TEXT_COUNT, 7);
    g.write32(EXTRA_DRAW_REQUEST, 1);
    g.write8(GAME_STATE_BLOCK + GS_MODE, 0xFF); // mode -1: the word before the table
    g.write32(MODE_HANDLER_TABLE - 4, w.fakes["mode_handler"].fake->addr);
    const FrameTrace t =
        run_frames(2, [&](int) { g.call_cdecl(gfn::mode_frame_run); }, {{"phase", GAME_STATE_BLOCK + GS_PHASE, 4}});
    EXPECT_EQ(t.column("phase"), (std::vector<uint32_t>{65520, 0}));
    EXPECT_EQ(guest_ld32(FRAME_CALLBACK_COUNT), 0u);
    EXPECT_EQ(guest_ld32(TEXT_COUNT), 0u);
    EXPECT_EQ(guest_ld32(EXTRA_DRAW_REQUEST), 0u);
    EXPECT_EQ(w.fakes.count("mode_handler"), 2u);
}

TEST(title_main_loop, load_failure_frame_and_the_buttons_that_clear_it)
{
    static const struct {
        uint32_t record; // which raw pad state gets the buttons
        uint32_t buttons;
        bool cleared;
    } cases[] = {{2, 0x0010, true}, {0, 0x8000, true}, {3, 0x8010, true}, {1, 0x0001, false}, {4, 0x0010, false}};
    for (const auto& c : cases) {
        TitleGuest g;
        FrameWorld w(g);
        const guest_addr pads = g.alloc(5 * PAD_STATE_SIZE);
        g.write32(PAD_STATES_PTR, pads);
        g.write32(pads + PAD_STATE_SIZE * c.record + PAD_STATE_BUTTONS, c.buttons);
        g.write32(LOAD_FAILURE_LATCH, 1);
        g.call_cdecl(gfn::game_frame);
        EXPECT_EQ(w.fakes.order(),
                  (std::vector<std::string>{"gfx_pad_map_update", "sound_frame_update", "gfx_render_target_main",
                                            "gfx_render_state_set", "gfx_render_state_set", "menu_layout_draw_main",
                                            "gfx_render_state_set", "menu_stream_release"}))
            << c.record;
        EXPECT_EQ(present_trace(w.sdk), PRESENT) << c.record;
        EXPECT_EQ(guest_ld32(LOAD_FAILURE_LATCH), c.cleared ? 0u : 1u) << c.record << " " << c.buttons;
        w.fakes.clear_order();
        g.call_cdecl(gfn::game_frame);
        EXPECT_EQ(w.fakes.count("mode_handler"), c.cleared ? 1u : 0u);
    }
}

TEST(title_main_loop, pause_frame_runs_no_mode_step_sound_or_queues)
{
    TitleGuest g;
    FrameWorld w(g);
    g.call_cdecl(gfn::pause_frame);
    EXPECT_EQ(w.fakes.order(),
              (std::vector<std::string>{"media_frame_update", "input_pads_refresh", "input_slot_update",
                                        "input_slot_update", "input_slot_update", "input_slot_update",
                                        "gfx_render_target_main", "gfx_render_state_set", "gfx_render_state_set",
                                        "menu_layout_draw_pad_number", "gfx_render_state_set", "menu_stream_release"}));
    EXPECT_EQ(present_trace(w.sdk), PRESENT);
    EXPECT_EQ(guest_ld32(GAME_STATE_BLOCK + GS_FRAMES), 1u);
}

TEST(title_main_loop, device_start_up_failures_end_game_main)
{
    static const struct {
        uint32_t music;
        uint32_t create;
        size_t creates;
    } cases[] = {{0, 0, 0}, {1, 0x8876086C, 1}};
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sdk_dmusic_return_one, STDCALL, 1), TITLE_SERVICE(sdk_d3d_create_device, STDCALL, 6),
                   TITLE_SERVICE(game_frame, CDECL, 0)});
        fakes.script("sdk_dmusic_return_one", {c.music});
        fakes.script("sdk_d3d_create_device", {c.create});
        std::vector<uint32_t> params;
        fakes.on_call("sdk_d3d_create_device", [&](const FakeCall& call) {
            for (uint32_t i = 0; i < 17; i++)
                params.push_back(guest_ld32(call.args[4] + 4 * i));
        });
        EXPECT_EQ(g.call_cdecl(gfn::game_main, {0, 0, 0}), 0u);
        EXPECT_EQ(fakes.count("sdk_d3d_create_device"), c.creates);
        EXPECT_EQ(fakes.count("game_frame"), 0u);
        EXPECT_EQ(guest_ld32(MUSIC_START_RESULT), c.music);
        if (c.creates) {
            EXPECT_EQ(params, (std::vector<uint32_t>{640, 480, 7, 2, 0, 1, 0, 0, 1, 0x2A, 1, 0, 1, 0, 0, 0, 0}));
            const FakeCall& call = fakes["sdk_d3d_create_device"].call(0);
            EXPECT_EQ(call.args[0], 0u);
            EXPECT_EQ(call.args[1], 1u);
            EXPECT_EQ(call.args[3], 0x40u);
            EXPECT_EQ(call.args[5], (uint32_t)D3D_DEVICE);
        }
    }
}

TEST(title_main_loop, sound_output_start_and_its_stops)
{
    static const struct {
        uint32_t create, configure;
        guest_addr message; // 0: started
    } cases[] = {{0, 0, 0}, {0x80004005, 0, DSOUND_CREATE_MESSAGE}, {0, 0x88780078, DSOUND_CONFIGURE_MESSAGE}};
    for (const auto& c : cases) {
        TitleGuest g;
        ServiceFakes fakes(g);
        fakes.add({TITLE_SERVICE(sdk_dsound_create, STDCALL, 3), TITLE_SERVICE(sdk_dsound_configure, STDCALL, 3),
                   TITLE_SERVICE(sdk_xapi_debug_print, STDCALL, 1), TITLE_SERVICE(media_fs_setup, CDECL, 1),
                   TITLE_SERVICE(media_output_open_forward, CDECL, 4),
                   TITLE_SERVICE(media_output_interface_set, CDECL, 1),
                   TITLE_SERVICE(stream_threads_start, STDCALL, 1)});
        fakes.script("sdk_dsound_create", {c.create});
        fakes.script("sdk_dsound_configure", {c.configure});
        fakes.script("media_output_open_forward", {0x4444});
        fakes.on_call("sdk_dsound_create", [](const FakeCall& call) { guest_st32(call.args[1], 0x7070); });
        s_stops.clear();
        title_stop_set_handler(record_stop);
        g.call_stdcall(gfn::sound_output_start, {0x2D6678});
        title_stop_set_handler(nullptr);
        if (c.message) {
            EXPECT_EQ(s_stops.size(), 1u);
            EXPECT_EQ(fakes["sdk_xapi_debug_print"].call(0).args[0], c.message);
            EXPECT_EQ(fakes.count("stream_threads_start"), 0u);
            continue;
        }
        EXPECT_TRUE(s_stops.empty());
        EXPECT_EQ(fakes.order(), (std::vector<std::string>{"sdk_dsound_create", "sdk_dsound_configure",
                                                           "media_fs_setup", "media_output_open_forward",
                                                           "media_output_interface_set", "stream_threads_start"}));
        EXPECT_EQ(fakes["sdk_dsound_configure"].call(0).args, (std::vector<uint32_t>{0x7070, 0, 2}));
        EXPECT_EQ(fakes["media_fs_setup"].call(0).args[0], (uint32_t)SOUND_MEDIA_WORD);
        EXPECT_EQ(fakes["media_output_open_forward"].call(0).args, (std::vector<uint32_t>{0x2D6678, 0xFFFFFFFF, 0, 0}));
        EXPECT_EQ(fakes["media_output_interface_set"].call(0).args[0], 0x7070u);
        EXPECT_EQ(fakes["stream_threads_start"].call(0).args[0], 0u);
        EXPECT_EQ(guest_ld32(SOUND_MEDIA_WORD), 0x2D6678u);
        EXPECT_EQ(guest_ld32(SOUND_STREAM), 0x4444u);
    }
}

TEST(title_main_loop, frame_timing_counts_time_and_application_time)
{
    TitleGuest g;
    ServiceFakes fakes(g);
    fakes.add({TITLE_SERVICE(sdk_xapi_query_performance_frequency, STDCALL, 1),
               TITLE_SERVICE(sdk_xapi_query_performance_counter, STDCALL, 1),
               TITLE_SERVICE(guest_crt_sprintf_b, CDECL, 4)});
    fakes.on_call("sdk_xapi_query_performance_frequency", [](const FakeCall& call) { guest_st64(call.args[0], 1000); });
    uint64_t now = 5000;
    fakes.on_call("sdk_xapi_query_performance_counter", [&](const FakeCall& call) { guest_st64(call.args[0], now); });
    guest_fill(0x5902C8, 0, 0x88);
    g.writef32(TIMING_K, 1.0f);
    g.run_host([&] { frame_timing(); }); // first call: start, elapsed 0
    EXPECT_EQ(guest_ld32(TIMING_STATE), 1u);
    EXPECT_EQ(guest_ldf32(TIMING_SECONDS_PER_TICK), 0.001f);
    EXPECT_EQ(guest_ld64(TIMING_ELAPSED_TICKS), 0u);
    EXPECT_EQ(guest_ldf32(TIMING_TIME), 5.0f);
    EXPECT_EQ(fakes.count("guest_crt_sprintf_b"), 1u); // 5 s since time 0: a rate period ends
    now = 5100;
    g.run_host([&] { frame_timing(); });
    EXPECT_EQ(guest_ld64(TIMING_ELAPSED_TICKS), 100u);
    EXPECT_EQ(guest_ld64(TIMING_TOTAL_APP_TICKS), 100u);
    EXPECT_FLOAT_EQ(guest_ldf32(TIMING_ELAPSED_SECONDS), 0.1f);
    g.write32(TIMING_PAUSE, 1);
    now = 5400;
    g.run_host([&] { frame_timing(); });
    EXPECT_EQ(guest_ld64(TIMING_TOTAL_APP_TICKS), 100u) << "paused: application time stands";
    EXPECT_EQ(guest_ld64(TIMING_ELAPSED_APP_TICKS), 0u);
    EXPECT_FLOAT_EQ(guest_ldf32(TIMING_TIME), 5.4f);
    g.write32(TIMING_PAUSE, 0);
    now = 6100; // 1.1 s after the last rate update: two frames
    g.run_host([&] { frame_timing(); });
    EXPECT_EQ(fakes.count("guest_crt_sprintf_b"), 2u);
    EXPECT_EQ(guest_ld32(TIMING_FRAMES), 0u);
    EXPECT_NEAR(guest_ldf32(TIMING_RATE), 3.0f / 1.1f, 1e-4);
    const FakeCall& call = fakes["guest_crt_sprintf_b"].call(1);
    double rate;
    std::memcpy(&rate, &call.args[2], 8);
    EXPECT_EQ((float)rate, guest_ldf32(TIMING_RATE));
    EXPECT_EQ(call.args[0], (uint32_t)TIMING_RATE_TEXT);
    EXPECT_EQ(call.args[1], (uint32_t)TIMING_RATE_FORMAT);

    g.write32(TIMING_STATE, 2); // any other state: nothing
    now = 9000;
    g.run_host([&] { frame_timing(); });
    EXPECT_FLOAT_EQ(guest_ldf32(TIMING_TIME), 6.1f);
}

TEST(title_main_loop, error_tail_entry_presents_and_checks_the_pads)
{
    TitleGuest g;
    FrameWorld w(g);
    const guest_addr pads = g.alloc(4 * PAD_STATE_SIZE);
    g.write32(PAD_STATES_PTR, pads);
    g.write32(pads + PAD_STATE_BUTTONS, 0x8000);
    g.write32(LOAD_FAILURE_LATCH, 1);
    g.call_cdecl(gfn::game_frame_error_tail);
    EXPECT_EQ(w.fakes.order(), (std::vector<std::string>{"gfx_render_state_set", "menu_stream_release"}));
    EXPECT_EQ(present_trace(w.sdk), PRESENT);
    EXPECT_EQ(guest_ld32(LOAD_FAILURE_LATCH), 0u);
}
