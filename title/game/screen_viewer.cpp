#include "title/game/screen_viewer.h"

#include <bit>

#include "title/core/entries/unassigned.h"
#include "title/core/jump_table.h"
#include "title/game/entries/screens.h"
#include "title/game/screen_flow.h"
#include "title/sound/entries/sound.h"

namespace {

// The viewer's steps (the title keeps its own in its image; these serve the
// same bounded moves).
constexpr float ANGLE_STEP = 1.0f;
constexpr float ELEVATION_STEP = 1.0f;
constexpr float TARGET_STEP = 1.0f;
constexpr float DISTANCE_STEP = 1.0f;
constexpr float DISTANCE_STEP_FAST = 10.0f;
constexpr float ANGLE_LAST = 359.0f;
constexpr float ELEVATION_MAX = 89.0f;
constexpr float DISTANCE_MIN = 2.0f;
constexpr float DISTANCE_MAX = 10000.0f;

void colours_reset()
{
    guest_call_cdecl(gfn::screen_colour_triple_set, {VIEWER_COLOUR});
    guest_stf32(SCREEN_COLOUR_LEVEL, 1.0f);
    guest_call_cdecl(gfn::screen_colour_level_apply, {std::bit_cast<uint32_t>(1.0f)});
    guest_call_cdecl(gfn::scene_fog_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
}

void addf(guest_addr a, float d) { guest_stf32(a, guest_ldf32(a) + d); }

void load_pair(uint32_t a, uint32_t b)
{
    guest_call_cdecl(gfn::request_load_wait, {a, guest_ld32(VIEWER_BUFFER_A), 2});
    guest_call_cdecl(gfn::request_load_wait, {b, guest_ld32(VIEWER_BUFFER_B), 2});
}

void frame_step_move(uint32_t held, uint32_t repeat, uint32_t w)
{
    if (held & 0x200) {
        if (held & 0x400) {
            addf(VIEWER_ANGLE, -ANGLE_STEP);
            if (guest_ldf32(VIEWER_ANGLE) < 0.0f)
                guest_stf32(VIEWER_ANGLE, ANGLE_LAST);
        }
        if (held & 0x800) {
            addf(VIEWER_ANGLE, ANGLE_STEP);
            if (guest_ldf32(VIEWER_ANGLE) > ANGLE_LAST)
                guest_stf32(VIEWER_ANGLE, 0.0f);
        }
        if (held & 0x2000 && guest_ldf32(VIEWER_ELEVATION) + ELEVATION_STEP <= ELEVATION_MAX)
            addf(VIEWER_ELEVATION, ELEVATION_STEP);
        else if (held & 0x2000)
            guest_stf32(VIEWER_ELEVATION, ELEVATION_MAX);
        if (held & 0x1000 && guest_ldf32(VIEWER_ELEVATION) - ELEVATION_STEP >= -ELEVATION_MAX)
            addf(VIEWER_ELEVATION, -ELEVATION_STEP);
        else if (held & 0x1000)
            guest_stf32(VIEWER_ELEVATION, -ELEVATION_MAX);
        return;
    }
    if (held & 0x40) {
        if (held & 0x400)
            addf(VIEWER_TARGET, -TARGET_STEP);
        if (held & 0x800)
            addf(VIEWER_TARGET, TARGET_STEP);
        if (held & 0x2000)
            addf(VIEWER_TARGET + 4, -TARGET_STEP);
        if (held & 0x1000)
            addf(VIEWER_TARGET + 4, TARGET_STEP);
        return;
    }
    const guest_addr model = guest_ld32(VIEWER_MODEL);
    const int32_t count = (int32_t)guest_ld32(model + 4);
    int32_t frame = (int32_t)guest_ld32(VIEWER_FRAME);
    if (w & 0x800 && --frame < 0)
        frame = count - 1;
    if (w & 0x400 && ++frame > count - 1)
        frame = 0;
    guest_st32(VIEWER_FRAME, (uint32_t)frame);
    float d = guest_ldf32(VIEWER_DISTANCE);
    if (held & 0x2000)
        d -= repeat & 0x2000 ? DISTANCE_STEP_FAST : DISTANCE_STEP;
    if (held & 0x1000)
        d += repeat & 0x1000 ? DISTANCE_STEP_FAST : DISTANCE_STEP;
    guest_stf32(VIEWER_DISTANCE, d < DISTANCE_MIN ? DISTANCE_MIN : d > DISTANCE_MAX ? DISTANCE_MAX : d);
}

// The first node from n whose value is set, following the first and second
// links; a walk that goes round a cycle of the title's data ends after
// TREE_WALK_LIMIT steps at the node it reached.
guest_addr tree_first_valid(guest_addr n)
{
    guest_addr cur = n;
    if (guest_ld32(cur + NODE_VALUE) != 0xFFFFFFFF)
        return cur;
    guest_addr last = n;
    for (uint32_t i = 0; i < TREE_WALK_LIMIT && last != 0; i++) {
        const guest_addr first = guest_ld32(cur + NODE_FIRST_LINK);
        if (first != 0)
            cur = first;
        last = guest_ld32(cur + NODE_SECOND_LINK);
        if (last != 0)
            cur = last;
        if (guest_ld32(cur + NODE_VALUE) != 0xFFFFFFFF)
            break;
    }
    return cur;
}

} // namespace

GUEST_FUNCTION(viewer_state_dispatch)
{
    const int32_t state = (int8_t)guest_ld8(VIEWER_STATE);
    guest_call_indirect(guest_ld32(VIEWER_STATE_TABLE + 4 * (uint32_t)state), GUEST_CONV_CDECL, {});
}

GUEST_FUNCTION(viewer_screen_setup)
{
    guest_st8(VIEWER_SUB_STATE, 1);
    guest_st8(VIEWER_STATE, 0);
    guest_st8(VIEWER_DISPLAY_MODE, 7);
    guest_st8(VIEWER_BYTE_A4, 0);
    colours_reset();
    guest_call_cdecl(gfn::sound_music_stream_stop);
    guest_call_cdecl(gfn::sound_music_stop);
    guest_call_cdecl(gfn::sound_post_stop_fwd);
}

GUEST_FUNCTION(viewer_list_step)
{
    const uint32_t w = screen_pad_word();
    const uint32_t sel = guest_ld32(VIEWER_SELECTION);
    int32_t column = (int32_t)(sel / VIEWER_ROWS);
    int32_t row = (int32_t)(sel % VIEWER_ROWS);
    if (w & 0x800 && --column < 0)
        column = 1;
    if (w & 0x400 && ++column > 1)
        column = 0;
    if (w & 0x2000 && --row < 0)
        row = VIEWER_ROWS - 1;
    if (w & 0x1000 && ++row > (int32_t)VIEWER_ROWS - 1)
        row = 0;
    guest_st32(VIEWER_SELECTION, (uint32_t)(column * (int32_t)VIEWER_ROWS + row));
    if (guest_ld16(PAD0_PRESSED) & 0x360) {
        guest_st8(VIEWER_SUB_STATE, 2);
        guest_st8(VIEWER_STATE, 0);
    }
    for (uint32_t i = 0; i < 3; i++)
        guest_call_cdecl(gfn::text_entry_add, {2, i == 0 ? 5u : 6u + i, 4, VIEWER_HEAD_TEXTS[i]});
    guest_call_cdecl(gfn::text_entry_add, {(uint32_t)(8 * column + 17), (uint32_t)(row + 5), 2, VIEWER_CURSOR_TEXT});
    for (uint32_t i = 0; i < VIEWER_ENTRIES; i++)
        guest_call_cdecl(gfn::text_entry_add, {8 * (i / VIEWER_ROWS) + 18, i % VIEWER_ROWS + 5, 0, VIEWER_LIST_FORMAT,
                                               guest_ld32(VIEWER_NAMES + 4 * i)});
}

GUEST_FUNCTION(viewer_entry_load)
{
    guest_call_cdecl(gfn::scene_graphics_reset);
    const uint32_t sel = guest_ld32(VIEWER_SELECTION);
    const uint32_t kind = guest_ld32(VIEWER_KINDS + 4 * sel);
    if (kind == 1)
        guest_st8(0x5FC914, (uint8_t)(sel - 1));
    GuestCpuState* c = guest_cpu();
    c->eax = kind;
    guest_call(gfn::viewer_resources_load, GUEST_CONV_REGISTER, {});
    guest_st32(VIEWER_MODEL, guest_ld32(guest_ld32(VIEWER_MODELS + 4 * sel)));
    guest_st32(VIEWER_FRAME, 0);
    guest_st8(VIEWER_OVERLAY, 0);
    guest_call_cdecl(gfn::viewer_view_reset);
    colours_reset();
    guest_st8(VIEWER_STATE, 1);
}

// The loader's bodies are title code reached through its case table.
GUEST_FUNCTION(viewer_resources_load)
{
    const uint32_t kind = guest_cpu()->eax;
    if (kind < 1 || kind > VIEWER_KIND_MAX)
        return;
    jump_table_run(VIEWER_LOAD_SWITCH, VIEWER_KIND_MAX, kind - 1, {});
}

GUEST_FUNCTION(viewer_files_load)
{
    const uint32_t file = guest_cpu()->ecx;
    switch (screen_gs_ld8(GS_TEAM_VARIANT_B5)) {
    case 0:
        load_pair(845, 846);
        break;
    case 1:
        load_pair(874, 875);
        break;
    case 2:
        load_pair(876, 877);
        break;
    default:
        load_pair(file, file);
        break;
    }
}

// The frames go to a routine that is empty in this title.
GUEST_FUNCTION(viewer_model_register) { guest_st32(guest_cpu()->edi, guest_cpu()->ebx); }

GUEST_FUNCTION(viewer_view_reset)
{
    const uint32_t sel = guest_ld32(VIEWER_SELECTION);
    guest_stf32(VIEWER_DISTANCE, sel == 0 ? 50.0f : sel < 30 ? 1000.0f : 100.0f);
    guest_stf32(VIEWER_ANGLE, 0.0f);
    guest_stf32(VIEWER_ELEVATION, 0.0f);
    for (uint32_t i = 0; i < 3; i++)
        guest_st32(VIEWER_TARGET + 4 * i, guest_ld32(VIEWER_DEFAULT_TARGET + 4 * i));
}

GUEST_FUNCTION(viewer_frame_step)
{
    const uint32_t held = guest_ld16(PAD0_HELD);
    const uint32_t pressed = guest_ld16(PAD0_PRESSED);
    const uint32_t repeat = guest_ld16(PAD0_REPEAT);
    const uint32_t w = screen_pad_word();
    if (w & 0x80) {
        const uint8_t o = (uint8_t)(guest_ld8(VIEWER_OVERLAY) + 1);
        guest_st8(VIEWER_OVERLAY, o >= 3 ? 0 : o);
    }
    frame_step_move(held, repeat, w);
    if (pressed & 0x100) {
        const uint8_t m = (uint8_t)(guest_ld8(VIEWER_DISPLAY_MODE) + 1);
        guest_st8(VIEWER_DISPLAY_MODE, m >= 8 ? 0 : m);
    }
    if (pressed & 0x20)
        guest_st8(VIEWER_SUB_STATE, 1);
    if (pressed & 0x8000)
        guest_call_cdecl(gfn::viewer_view_reset);
    guest_call_cdecl(gfn::frame_callback_add, {VIEWER_SCENE_DRAW});
}

GUEST_FUNCTION(mode_set_pair_block)
{
    const guest_addr a = guest_arg32(0);
    const uint32_t n = guest_arg32(1);
    const guest_addr b = guest_arg32(2);
    const uint32_t m = guest_arg32(3);
    guest_st32(PAIR_BLOCK + 0x00, 0);
    guest_st32(PAIR_BLOCK + 0x04, b + 0x18);
    guest_st32(PAIR_BLOCK + 0x08, m);
    guest_st32(PAIR_BLOCK + 0x0C, n);
    guest_st32(PAIR_BLOCK + 0x18, a + 0x18);
    guest_st32(PAIR_BLOCK + 0x1C, b + 0x18);
    guest_st32(PAIR_BLOCK + 0x20, a + 0x18);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(mode_tree_first_valid) { guest_cpu()->eax = tree_first_valid(guest_arg32(0)); }

GUEST_FUNCTION(mode_tree_first_valid_reg) { guest_cpu()->eax = tree_first_valid(guest_cpu()->eax); }

GUEST_FUNCTION(viewer_draw_passes_entry) { guest_call_cdecl(gfn::scene_draw_passes_start); }

GUEST_MODULE_LIST(title_game_screen_viewer_functions, "title/game/screen_viewer", TITLE_SCREEN_VIEWER_FUNCTIONS);
GUEST_MODULE_LIST(title_game_screen_viewer_at_functions, "title/game/screen_viewer", TITLE_SCREEN_VIEWER_AT_FUNCTIONS);
