#include "title/core/game_state.h"

#include "title/core/callees.h"
#include "title/core/entries/platform.h"
#include "title/core/fighter_setup.h"
#include "title/core/loads.h"
#include "title/core/main_loop.h"
#include "title/core/rng.h"
#include "title/core/scenes.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screens.h"
#include "title/gfx/sprite_holders.h"
#include "title/gfx/tex_register.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/entries/sound.h"

TITLE_CALLEE(gfx_noop);
TITLE_CALLEE(tex_upload_list_clear);
TITLE_CALLEE(tex_layout_reset);
TITLE_CALLEE(gfx_matrix_stack_init);
TITLE_CALLEE(tex_set_create);
TITLE_CALLEE(tex_layout_release);

namespace {

void call0(TitleCallee& c) { title_callee_call(c, GUEST_CONV_CDECL, {}); }

guest_addr system_files() { return guest_ld32(SYSTEM_FILE_AREA); }

void zero_words(guest_addr a, uint32_t words)
{
    for (uint32_t i = 0; i < words; i++)
        guest_st32(a + 4 * i, 0);
}

// The 27 display descriptor globals and the descriptor each points at.
const struct {
    guest_addr global;
    uint8_t descriptor;
} DESCRIPTOR_GLOBALS[] = {
    {0x600920, 0},  {0x6555D4, 1},  {0x5C9FBC, 2},  {0x655870, 3},  {0x6009A4, 4},  {0x5F9218, 5},  {0x602224, 6},
    {0x5C9E20, 7},  {0x602220, 8},  {0x6009A0, 9},  {0x5F9214, 10}, {0x6555B0, 11}, {0x6554F8, 12}, {0x5FC910, 13},
    {0x656880, 14}, {0x65395C, 15}, {0x5FA2B0, 17}, {0x5FC918, 18}, {0x5CACE8, 19}, {0x5F8EA4, 20}, {0x6555A8, 22},
    {0x5E96F4, 23}, {0x60092C, 24}, {0x5CACE0, 25}, {0x6537C0, 26}, {0x6537D0, 27}, {0x5FC8E0, 28},
};
static_assert(sizeof(DESCRIPTOR_GLOBALS) / sizeof(DESCRIPTOR_GLOBALS[0]) == 27, "27 descriptor globals");

const guest_addr SPRITE_RECORD_FIRST = 0x5C9A20;

// Bytes cleared by game_state_init.
const guest_addr INIT_CLEARED_BYTES[] = {0x5FC914, 0x6556FC, 0x6555DC, 0x6009DC, 0x600928};
const guest_addr INIT_CLEARED_BYTES_LATE[] = {0x656884, 0x653958, 0x5FA260};

} // namespace

static void system_init_files_tail(uint32_t second_set);

GUEST_FUNCTION(system_init)
{
    if (guest_call_cdecl(gfn::work_buffers_init, {0x200000}) == 0) {
        title_stop("the memory areas could not be allocated");
        return;
    }
    scene_buffers_init();
    request_tables_init();
    guest_call_cdecl(gfn::system_buffer_pointer_copy);

    guest_call_cdecl(gfn::gfx_render_state_set, {108, 3});
    title_callee_call(callee_gfx_noop, GUEST_CONV_CDECL, {1});
    guest_call_cdecl(tex_registry_reset);
    call0(callee_tex_upload_list_clear);
    call0(callee_tex_layout_reset);
    title_callee_call(callee_gfx_matrix_stack_init, GUEST_CONV_CDECL, {MATRIX_STACK_STORAGE, 64});
    guest_call_cdecl(gfn::gfx_matrix_identity_current);
    guest_call_cdecl(gfn::screen_view_init);
    guest_call_cdecl(gfn::screen_light_defaults_set);

    guest_st32(SYSTEM_WORD_335FD8, 0);
    guest_call_cdecl(gfn::media_startup);
    guest_call_cdecl(gfn::sound_system_init);

    const uint32_t r = guest_call_cdecl(gfn::system_audio_mode_test);
    if (r == 0 || r == 1) {
        guest_st8(PAUSE_SETTING, r == 0);
        guest_st32(SETTING_WORD_338E68, r == 0);
    }

    guest_st32(SCREEN_OFFSET_X, 0);
    guest_st32(SCREEN_OFFSET_Y, 0);
    guest_call_cdecl(gfn::mode_block_setup, {0xFF});

    guest_st8(MUSIC_LEVEL, 7);
    guest_st8(EFFECTS_LEVEL, 7);
    guest_call_cdecl(gfn::sound_music_level_set, {56});
    guest_call_cdecl(gfn::sound_music_stream_volume_set, {(uint32_t)(guest_ld8(MUSIC_LEVEL) * 8) & 0xFF});
    guest_call_cdecl(gfn::sound_effects_level_post, {(uint32_t)((int32_t)(int8_t)guest_ld8(EFFECTS_LEVEL) * 35)});
    guest_call_cdecl(gfn::sound_pause_set, {guest_ld8(PAUSE_SETTING) != 0 ? 1u : 0u});

    // The system files (B is read again before each use, as the title does).
    guest_call_cdecl(gfn::request_load_wait, {842, system_files(), FILE_TABLE_SYSTEM});
    guest_call_cdecl(gfn::request_load_wait, {841, system_files() + 0x4500, FILE_TABLE_SYSTEM});
    scene_resource_relocate(system_files() + 0x4500, system_files());
    system_load_table2(971, system_files() + 0xA000);
    guest_st32(TEXTURE_SET_A, title_callee_call(callee_tex_set_create, GUEST_CONV_CDECL, {system_files() + 0xA000, 4}));
    system_load_table2(1, system_files() + 0xA000);
    system_init_files_tail(title_callee_call(callee_tex_set_create, GUEST_CONV_CDECL, {system_files() + 0xA000, 4}));
}

// The rest of system_init from the second texture set on; the title's code
// has two entries here (eax = that set, ecx = B or B + 0x1D000).
static void system_init_files_tail(uint32_t second_set)
{
    guest_st32(TEXTURE_SET_B, second_set);
    system_load_table2(970, system_files() + 0xA000);
    guest_st32(TEXTURE_SET_C, title_callee_call(callee_tex_set_create, GUEST_CONV_CDECL, {system_files() + 0xA000, 4}));
    system_load_table2(2, system_files() + 0x1D000);
    const guest_addr list = system_files() + 0x1D000;
    guest_st32(list + 8, guest_ld32(list + 8) + list);
    guest_call_cdecl(gfn::request_load_wait, {148, system_files() + 0x1E000, FILE_TABLE_SYSTEM});
    guest_call_cdecl(gfn::request_load_wait, {146, system_files() + 0x2EA00, FILE_TABLE_SYSTEM});
}

GUEST_FUNCTION(system_init_tail_a) { system_init_files_tail(guest_cpu()->eax); }
GUEST_FUNCTION(system_init_tail_b) { system_init_files_tail(guest_cpu()->eax); }

GUEST_FUNCTION(system_set_area_pointers)
{
    const guest_addr b = guest_arg32(0);
    const guest_addr s = guest_arg32(1);
    for (uint32_t k = 0; k < AREA_SLOTS; k++) {
        guest_addr start;
        if (k == 6)
            start = s;
        else if (k == 7)
            start = b;
        else
            start = b + AREA_SIZE * ((k & 1) ? 3 + k / 2 : k / 2);
        guest_st32(AREA_STARTS + 4 * k, start);
        guest_st32(AREA_DATA_A + 4 * k, start + AREA_DATA_OFFSET);
        guest_st32(AREA_DATA_B + 4 * k, start + AREA_DATA_OFFSET);
    }
}

GUEST_FUNCTION(game_state_init)
{
    guest_call_cdecl(gfn::system_word_store, {1});
    guest_st32(GAME_STATE_PTR, GAME_STATE_BLOCK);
    const guest_addr gs = GAME_STATE_BLOCK;
    zero_words(gs, 32);

    guest_st32(gs + GS_PLAY_TYPE, 0x20);
    guest_st8(gs + GS_VARIANT_40, 0);
    guest_st8(0x6023B0, 6);
    guest_st8(0x5C9FB0, 0);
    guest_st8(0x6539BC, 0);
    guest_st8(gs + GS_BYTE_29, 1);

    // The start-up variant comes from an empty routine that returns 0.
    const uint32_t r = guest_call_cdecl(gfn::sys_return_zero);
    if (r == 0) {
        guest_st32(STARTUP_VARIANT, 1);
    } else if (r == 1) {
        guest_st8(gs + GS_VARIANT_40, 1);
        guest_st32(STARTUP_VARIANT, 0);
    } else if (r == 2) {
        guest_st32(STARTUP_VARIANT, 2);
    }

    guest_st8(gs + GS_BYTE_4E, 9);
    guest_st8(gs + GS_BYTE_59, 0xFF);
    guest_call_cdecl(gfn::mode_block_write);
    guest_call_cdecl(gfn::mode_session_block_reset);
    guest_call_cdecl(gfn::mode_pad_requests_init);

    guest_st8(gs + GS_BYTE_2B, 0);
    guest_st8(gs + GS_BYTE_2F, 0);
    guest_st32(MODE_HOLD, MODE_HOLD_AT_START);
    for (guest_addr a : INIT_CLEARED_BYTES)
        guest_st8(a, 0);
    guest_st32(gs + GS_WORD_30, 0x00FFFF77);
    guest_st32(gs + GS_WORD_34, 0x02000004);

    guest_call_cdecl(tex_palette_slots_reset);
    guest_call_cdecl(gfn::sys_return_zero);

    for (uint32_t n = 0; n < COLOUR_SLOT_TOTAL; n++) {
        const guest_addr slot = COLOUR_SLOT_BASE + 48 * n;
        guest_st32(slot + 0, n);
        guest_st32(slot + 4, 16);
        guest_st32(slot + 8, 0);
    }

    guest_call_cdecl(gfn::scene_graphics_reset);
    guest_call_cdecl(gfn::fade_reset);
    guest_call_cdecl(gfn::scene_tint_reset);
    guest_call_cdecl(gfn::scene_fog_reset, {10});
    guest_call_cdecl(gfn::menu_settings_reset);
    guest_call_cdecl(gfn::mode_init_record_tables);

    guest_st8(gs + GS_PAUSE_OPTION, guest_ld8(PAUSE_SETTING));
    guest_call_cdecl(gfn::sound_pause_set, {guest_ld8(gs + GS_PAUSE_OPTION) != 0 ? 1u : 0u});

    game_tables_reset();

    guest_st32(0x5C9DA0, 0);
    guest_st32(0x5C9DA4, 0);
    guest_st16(gs + GS_WORD_10A, 0);
    guest_st16(gs + GS_WORD_10C, 0);
    for (guest_addr a : INIT_CLEARED_BYTES_LATE)
        guest_st8(a, 0);
}

void game_tables_reset()
{
    // (two empty routines)
    zero_words(0x33BFF0, 640);
    zero_words(0x3423F0, 128);
    zero_words(0x3425F0, 128);
    zero_words(0x5F9180, 36);
    zero_words(0x33B468, 120);
    guest_st32(0x5F91AC, 0xFFFFFFFF);
    guest_st32(0x5F91B8, 0);
    guest_st32(0x5F91BC, 0);
    for (guest_addr a = 0x5C9B40; a <= 0x5C9B48; a += 2)
        guest_st16(a, 0);
    for (uint32_t i = 0; i < 5 * 59; i++)
        guest_st16(FIGHTER_STATS + 2 * i, 0);
    for (uint32_t n = 0; n < RECORD_TABLE_COUNT; n++) {
        const guest_addr r = RECORD_TABLES + RECORD_TABLE_SIZE * n;
        guest_st32(r + 0x00, 2);
        guest_st32(r + 0x04, 0xFFFF0000);
        guest_st32(r + 0x08, 122);
        zero_words(r + 0x10, 8);
        guest_st16(r + 0x30, 0);
        for (uint32_t i = 0x32; i < 0x38; i++)
            guest_st8(r + i, 0);
    }
    // The title ends with an empty routine that returns 0, given its own
    // callback's address; nothing comes of it.
}

GUEST_FUNCTION(record_table_entry_get)
{
    const uint32_t n = guest_arg32(0);
    const guest_addr out = guest_arg32(1);
    uint32_t result = 0;
    if (n > RECORD_TABLE_COUNT - 1) {
        for (uint32_t i = 0; i < 8; i++)
            guest_st8(out + i, 0);
    } else {
        const guest_addr r = RECORD_TABLES + RECORD_TABLE_SIZE * n;
        const uint16_t word = guest_ld16(r + 0x30);
        guest_st16(out, word);
        for (uint32_t i = 0; i < 6; i++)
            guest_st8(out + 2 + i, guest_ld8(r + 0x32 + i));
        result = word != 0;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(scene_graphics_reset)
{
    guest_call_cdecl(gfn::scene_buffers_reset);
    guest_st8(SCENE_RESET_DISABLED, 0);
    for (uint32_t k = 0; k < 6; k++)
        gfx_sprite_release(SPRITE_RECORD_FIRST + 20 * k);
    call0(callee_tex_upload_list_clear);
    call0(callee_tex_layout_release);
    guest_call_cdecl(tex_registry_release_all);
    // (an empty routine)
    guest_call_cdecl(gfn::tex_register, {SYSTEM_TEXTURE_LIST, system_files() + 0x1D000});
    for (const auto& d : DESCRIPTOR_GLOBALS)
        guest_st32(d.global, DISPLAY_DESCRIPTORS + 32 * d.descriptor);
}

static uint32_t mode_bytes_are(uint8_t a, uint8_t b, uint8_t c)
{
    const guest_addr gs = game_state();
    return guest_ld8(gs + GS_MODE) == a && guest_ld8(gs + GS_SUB_MODE) == b && guest_ld8(gs + GS_STEP) == c;
}

uint32_t mode_state_test_212() { return mode_bytes_are(2, 1, 2); }
uint32_t mode_state_test_214() { return mode_bytes_are(2, 1, 4); }
uint32_t mode_flag_test_2e() { return guest_ld8(game_state() + GS_FLAGS_2E) & 1; }

void mode_run_substate_c_entry() { guest_call_cdecl(gfn::mode_run_substate_c); }

void scene_points_penalty(uint32_t clear)
{
    const guest_addr gs = game_state();
    const int8_t m = (int8_t)guest_ld8(gs + GS_MODE_KIND);
    if (m == 0 || m == 1 || m == 7) {
        int32_t points = (int32_t)guest_ld32(POINTS_COUNTER) - (int32_t)POINTS_PENALTY;
        if (points < 0)
            points = 0;
        if (points > (int32_t)POINTS_MAX)
            points = POINTS_MAX;
        guest_st32(POINTS_COUNTER, (uint32_t)points);
        if (m == 0 && guest_ld8(gs + GS_SIDE_MARKER) == 3)
            guest_call_cdecl(gfn::system_points_add, {(uint32_t) - (int32_t)POINTS_PENALTY});
    }
    if (clear != 0) {
        guest_st32(POINTS_COUNTER, 0);
        guest_st32(POINTS_COUNTER_B, 0);
    }
}

GUEST_MODULE_LIST(title_core_game_state_functions, "title/core/game_state", TITLE_GAME_STATE_FUNCTIONS);
GUEST_MODULE_LIST(title_core_game_state_tail_functions, "title/core/game_state_tail", TITLE_GAME_STATE_TAIL_FUNCTIONS);
