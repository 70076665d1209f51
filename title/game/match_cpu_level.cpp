#include "title/game/match_cpu_level.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/game/fight_frame.h"
#include "title/game/match_start.h"
#include "title/game/screen_flow.h"

namespace {

int16_t threshold(uint32_t i) { return (int16_t)guest_ld16(CPU_THRESHOLDS + 2 * i); }

guest_addr mode_table(guest_addr tables)
{
    return guest_ld32(tables + 4 * (uint32_t)(int32_t)screen_gs_lds8(GS_CPU_MODE));
}

} // namespace

GUEST_FUNCTION(match_cpu_level_init)
{
    match_string_store_zero(CPU_BLOCK, CPU_BLOCK_DWORDS);
    guest_st16(CPU_BASE_LEVEL, (uint16_t)(int16_t)screen_gs_lds8(GS_BASE_LEVEL));
    if ((guest_call_cdecl(gfn::rng_next) & 0x7F) == 0)
        guest_st16(CPU_BASE_LEVEL, 0);
    if (screen_gs_ld8(GS_TINT_FLAG) != 0)
        guest_st16(CPU_LEVEL, CPU_LEVEL_TOP);
}

GUEST_FUNCTION(match_cpu_points_tick)
{
    if (screen_gs_ld8(GS_NO_STATS) != 0)
        return;
    if ((int16_t)(guest_lock_add16(CPU_COUNTDOWN, 0xFFFF) - 1) >= 0)
        return;
    const int16_t period = (int16_t)(guest_ld16(CPU_PERIOD) + 1);
    guest_st16(CPU_PERIOD, (uint16_t)period);
    guest_lock_add16(CPU_SECONDS, 1);
    guest_st16(CPU_COUNTDOWN, CPU_SECOND_FRAMES);
    if (period < (int16_t)CPU_PERIOD_SECONDS)
        return;
    guest_st16(CPU_PERIOD, 0);
    if ((int16_t)guest_ld16(CPU_SECONDS) < (int16_t)CPU_GROWTH_SECONDS)
        guest_st16(CPU_POINT_INDEX, (uint16_t)((guest_ld16(CPU_POINT_INDEX) + 1) & 31));
    const uint8_t points = guest_ld8(mode_table(CPU_POINT_TABLES) + (guest_ld16(CPU_POINT_INDEX) & 0xFFFF));
    guest_lock_add16(fighter_record_at(0) + FR_SKILL_POINTS, points);
    guest_lock_add16(fighter_record_at(1) + FR_SKILL_POINTS, points);
}

GUEST_FUNCTION(match_cpu_level_update)
{
    const guest_addr r = guest_arg32(0);
    if (screen_gs_ld8(GS_TINT_FLAG) != 0) {
        guest_st16(CPU_LEVEL, CPU_LEVEL_TOP);
        return;
    }
    const int16_t points = (int16_t)guest_ld16(r + FR_SKILL_POINTS);
    uint32_t level = CPU_LEVEL_TOP;
    for (uint32_t i = 0; i < CPU_LEVEL_TOP; i++) {
        if (points <= threshold(i)) {
            level = i;
            break;
        }
    }
    guest_st16(CPU_LEVEL, (uint16_t)level);
    const int32_t base = (int16_t)guest_ld16(CPU_BASE_LEVEL);
    const uint32_t top =
        guest_ld8(mode_table(CPU_CEILING_TABLES) + (uint32_t)(8 * base) + (screen_gs_ld8(GS_RUN_STAGE) & 7));
    if (level >= top) {
        guest_st16(CPU_LEVEL, (uint16_t)top);
        guest_st16(r + FR_SKILL_POINTS, (uint16_t)threshold(top));
    }
    guest_lock_and16(CPU_LEVEL, CPU_LEVEL_TOP);
}

GUEST_FUNCTION(match_cpu_level_frame)
{
    if (screen_gs_ld8(GS_NO_STATS) != 0)
        return;
    guest_call_cdecl(gfn::match_cpu_level_update, {fighter_record_at(screen_gs_ld8(GS_HUMANS) == 2 ? 1 : 0)});
}

GUEST_FUNCTION(match_cpu_perfect_bonus)
{
    const guest_addr m = guest_ld32(MATCH_RECORD_PTR);
    const int32_t w = (int8_t)guest_ld8(m + MR_WINNER);
    if (w < 0)
        return;
    const guest_addr team = m + MR_TEAM + 12 * (uint32_t)w;
    if (guest_ld8(guest_ld32(team) + FIGHTER_COMPUTER) == 0)
        return;
    uint32_t health = 0;
    for (uint32_t i = 0; i < 3; i++)
        health += guest_ld16(guest_ld32(team + 4 * i) + FIGHTER_HEALTH);
    if (health == CPU_PERFECT_HEALTH)
        guest_lock_add16(fighter_record_at((uint32_t)w) + FR_SKILL_POINTS, CPU_PERFECT_BONUS);
}

GUEST_MODULE_LIST(title_game_match_cpu_level_functions, "title/game/match_cpu_level", TITLE_MATCH_CPU_LEVEL_FUNCTIONS);
