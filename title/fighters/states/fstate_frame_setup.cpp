#include "title/fighters/states/fstate_frame_setup.h"

#include "title/core/jump_table.h"
#include "title/core/records.h"
#include "title/effects/entries/projectiles_01_11.h"
#include "title/effects/entries/projectiles_12_18.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/effects/entries/visual_13_17.h"
#include "title/effects/entries/visual_18_25.h"
#include "title/effects/entries/visual_26_42.h"
#include "title/effects/entries/visual_43_59.h"
#include "title/fighters/states/fstate_fields.h"

namespace {

enum : uint32_t {
    TEAM_CLEAR_DWORDS = 308,
    MEMBER_STRIDE = 2 * FIGHTER_RECORD_SIZE,
    FS_RECORD_SCALE_A = 252, // f32
    FS_RECORD_SCALE_B = 256, // f32
    FS_DISPLAY_WORD = 318,   // u16
    FS_SELECTION_BYTE = 48,  // u8
    FS_COUNT_550 = 550,      // u8
    FS_MEMBER_COPY = 1062,   // u8
    FS_MEMBER_OPTION = 1355, // u8
    MR_SIDE_WORD_A = 124,    // u16 + 2 side
    MR_SIDE_WORD_B = 128,    // u16 + 2 side
    START_HEALTH = 144,
    SCALE_A_BITS = 0x3FD55555, // 1.6666666
    SCALE_B_BITS = 0x40092492, // 2.142857
    MATCH_NO_HEALTH_BITS = 0x07000000,
    ROUND_HAND_OVER_BITS = 0x03000000,
    CHAR_FORM_A = 24,
    CHAR_FORM_B = 25,
    CHAR_FORM_C = 26,
    STUN_MARK = 80,
    CHARACTER_LAST = 56,
    SETUP_CASE_COUNT = 20,
};

void team_init(uint32_t side)
{
    for (uint32_t m = 0; m < 3; m++) {
        const guest_addr r = FIGHTER_RECORDS + side * FIGHTER_RECORD_SIZE + MEMBER_STRIDE * m;
        for (uint32_t i = 0; i < TEAM_CLEAR_DWORDS; i++)
            guest_st32(r + 4 * i, 0);
        guest_st8(r + FR_SIDE, (uint8_t)side);
        guest_st8(r + FR_RECORD_INDEX, (uint8_t)(2 * m + side));
        guest_st8(r + FR_TEAM_POSITION, (uint8_t)m);
        guest_st8(r + FS_MEMBER_COPY, (uint8_t)m);
    }
    const guest_addr first = FIGHTER_RECORDS + side * FIGHTER_RECORD_SIZE;
    const uint8_t option = guest_ld8(first + FR_COMPUTER) != 0 ? 0 : guest_ld8(first + FS_MEMBER_OPTION);
    guest_st8(FSTATE_SIDE_OPTION + side, option);
}

void clear_side_words(guest_addr f)
{
    const guest_addr mr = guest_ld32(MATCH_RECORD_PTR);
    const uint32_t side = guest_ld8(f + FR_SIDE);
    guest_st16(mr + MR_SIDE_WORD_A + 2 * side, 0);
    guest_st16(mr + MR_SIDE_WORD_B + 2 * side, 0);
}

void set_health(guest_addr f, uint16_t v)
{
    guest_st16(f + FR_HEALTH, v);
    guest_st16(f + FR_RECOVERABLE, v);
}

void hand_over(guest_addr f, uint32_t selector)
{
    const uint8_t from = selector == 0 ? CHAR_FORM_A : CHAR_FORM_B;
    const uint8_t to = selector == 0 ? CHAR_FORM_B : CHAR_FORM_C;
    if (guest_ld8(f + FR_CHARACTER) != from)
        return;
    const uint32_t m = guest_ld8(f + FR_TEAM_POSITION);
    const uint32_t s = guest_ld8(f + FR_SIDE) & 1;
    const guest_addr r1 = guest_ld32(FSTATE_TEAM_TABLE + 4 * (3 * s + (m + 1) % 3));
    const guest_addr r2 = guest_ld32(FSTATE_TEAM_TABLE + 4 * (3 * s + (m + 2) % 3));
    guest_addr r = r2;
    if (guest_ld8(r1 + FR_CHARACTER) == to)
        r = r1;
    else if (guest_ld8(r2 + FR_CHARACTER) != to)
        guest_st8(r2 + FR_SELECTION, to);
    guest_st8(f + FR_DISPLAY_ACTIVE, 0);
    guest_st8(f + FR_IN_PLAY, 0);
    set_health(f, 0);
    guest_st8(r + FR_DISPLAY_ACTIVE, 0);
    guest_st8(r + FR_IN_PLAY, 1);
    set_health(r, START_HEALTH);
    guest_st32(r + FR_X, guest_ld32(f + FR_X));
    const uint8_t mf = guest_ld8(f + FR_TEAM_POSITION);
    guest_st8(f + FR_TEAM_POSITION, guest_ld8(r + FR_TEAM_POSITION));
    guest_st8(r + FR_TEAM_POSITION, mf);
    for (guest_addr b : std::initializer_list<guest_addr>{FS_SUB_STEP, FS_MOVE_STEP, FR_MOVE_PHASE, FS_STEP_INDEX})
        guest_st8(r + b, 0);
}

void spawn(GuestEntry e, guest_addr f, std::initializer_list<uint32_t> extra = {})
{
    switch (extra.size()) {
    case 0:
        guest_call_cdecl(e, {f});
        break;
    case 1:
        guest_call_cdecl(e, {f, extra.begin()[0]});
        break;
    default:
        guest_call_cdecl(e, {f, extra.begin()[0], extra.begin()[1]});
        break;
    }
}

} // namespace

GUEST_FUNCTION(fighter_team_init_side0) { team_init(0); }
GUEST_FUNCTION(fighter_team_init_side1) { team_init(1); }

GUEST_FUNCTION(fighter_reset)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + FR_DISPLAY_317, 255);
    const int8_t display = (int8_t)guest_ld8(FSTATE_DISPLAY_WORDS + guest_ld8(f + FR_RECORD_INDEX));
    guest_st16(f + FS_DISPLAY_WORD, (uint16_t)(int16_t)display);
    const int32_t selected = (int8_t)guest_ld8(f + FR_SELECTION);
    guest_st8(f + FS_SELECTION_BYTE, guest_ld8(FSTATE_SELECTION_BYTES + (guest_addr)selected));
    if (guest_ld8(FSTATE_KEEP_POSITIONS) == 0) {
        const guest_addr e = FSTATE_START_POSITIONS + 12 * (uint32_t)guest_ld8(f + FR_SIDE);
        guest_st32(f + FR_X, guest_ld32(e));
        guest_st32(f + FR_Y, guest_ld32(e + 4));
        guest_st32(f + FR_Z, guest_ld32(e + 8));
        guest_st32(f + FR_FLOOR, guest_ld32(e + 4));
    }
    set_health(f, START_HEALTH);
    guest_st32(f + FS_RECORD_SCALE_A, SCALE_A_BITS);
    guest_st32(f + FS_RECORD_SCALE_B, SCALE_B_BITS);
    guest_stf32(f + FR_DISPLAY_280, 1.0f);
    guest_st8(f + FR_KO_DONE, 0);
    if (guest_ld8(f + FR_TEAM_POSITION) != 0 && (guest_ld32(f + FR_CHAR_MASK_LO) & MATCH_NO_HEALTH_BITS) != 0)
        set_health(f, 0);
    clear_side_words(f);
    guest_st8(f + FS_STUN_MARK, STUN_MARK);
    guest_st8(f + FR_COUNTDOWN_503, 0);
    guest_st8(f + FS_COUNT_550, 0);
}

GUEST_FUNCTION(fighter_round_reset)
{
    const guest_addr f = guest_arg32(0);
    const uint32_t selector = guest_arg32(1);
    guest_st8(f + FR_DISPLAY_317, 255);
    if (guest_ld8(f + FR_IN_PLAY) != 0 && (guest_ld32(f + FR_CHAR_MASK_LO) & ROUND_HAND_OVER_BITS) != 0)
        hand_over(f, selector);
    clear_side_words(f);
    guest_st8(f + FR_COUNTDOWN_503, 0);
    guest_st8(f + FS_COUNT_550, 0);
    guest_st8(f + FS_STUN_MARK, STUN_MARK);
}

GUEST_FUNCTION(fighter_character_setup)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t id = guest_ld8(f + FR_CHARACTER);
    if (id > CHARACTER_LAST)
        return;
    const uint8_t pick = guest_ld8(FSTATE_SETUP_CASE_BYTES + id);
    jump_table_run(FSTATE_SETUP_CASES, SETUP_CASE_COUNT, pick,
                   {
                       {0x570E0, [&] { spawn(gfn::fighter01_fxa_spawn_1, f); }},
                       {0x570EB, [&] { spawn(gfn::fighter04_fxa_spawn_5, f); }},
                       {0x570F6,
                        [&] {
                            spawn(gfn::fighter05_fxa_spawn_1, f, {3, 0});
                            spawn(gfn::fighter05_fxa_spawn_1, f, {3, 1});
                            spawn(gfn::fighter05_fxb_spawn_3, f, {0});
                        }},
                       {0x57117, [&] { spawn(gfn::fighter07_fxa_spawn_1, f, {0}); }},
                       {0x57124, [&] { spawn(gfn::fighter11_fxa_spawn_2, f); }},
                       {0x5712F, [&] { spawn(gfn::fighter12_fxb_spawn_1, f); }},
                       {0x5713A, [&] { spawn(gfn::fighter13_fxa_spawn_3, f); }},
                       {0x57145, [&] { spawn(gfn::fighter17_fxa_spawn_10, f, {0}); }},
                       {0x57152, [&] { spawn(gfn::fighter21_fxa_spawn_3, f, {0}); }},
                       {0x5715F, [&] { spawn(gfn::fighter22_fxa_spawn_6, f); }},
                       {0x5716A, [&] { spawn(gfn::fighter26_fxa_spawn_1, f); }},
                       {0x57175, [&] { spawn(gfn::fighter27_fxa_spawn_1, f); }},
                       {0x57180, [&] { spawn(gfn::fighter29_fxa_spawn_5, f); }},
                       {0x5718B, [&] { spawn(gfn::fighter31_fxa_spawn_1, f); }},
                       {0x57196,
                        [&] {
                            spawn(gfn::fighter32_fxa_spawn_1, f, {0, 0});
                            spawn(gfn::fighter32_fxa_spawn_4, f);
                            spawn(gfn::fighter32_fxa_spawn_5, f);
                        }},
                       {0x571B1, [&] { spawn(gfn::fighter40_fxa_spawn_1, f); }},
                       {0x571BC,
                        [&] {
                            spawn(gfn::fighter43_fxa_spawn_3, f);
                            spawn(gfn::fighter43_fxa_spawn_4, f);
                        }},
                       {0x571CD, [&] { spawn(gfn::fighter45_fxa_spawn_1, f, {0}); }},
                       {0x571DA, [&] { spawn(gfn::fighter57_fxa_spawn_4, f); }},
                       {0x571E3, [] {}},
                   },
                   {f});
}

GUEST_MODULE_LIST(title_fighters_fstate_setup_functions, "title/fighters/states/fstate_frame_setup",
                  TITLE_FSTATE_SETUP_FUNCTIONS);
