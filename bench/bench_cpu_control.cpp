// One fight frame of six computer-controlled fighters at the decision's
// worst case: every fighter runs the nearest-opponent scan and the
// computer-control frame, whose reaction scan walks nine reaction routines
// before every pass, and whose main behaviour runs ops that all go on, so
// the step loop reaches its limit of 31 passes. Prints the time of the frame
// as a share of the 16.7 ms frame budget.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_title_guest.h"
#include "runtime/core/dispatch.h"
#include "title/fighters/cpu/cpu_work.h"
#include "title/fighters/lib/hit_lists.h"
#include "title/title_addresses.h"
#include "title/title_functions.h"

namespace {

enum : uint32_t {
    BENCH_MEMORY = 16u << 20,
    BENCH_STACK_TOP = 0xF00000,
    BENCH_SCRIPT = 0xD00000, // 64 KB of ops that go on
    BENCH_TABLES = 0xE00000,
    BENCH_FRAMES = 5000,
    BENCH_WARMUP = 200,
    BENCH_NOP = 0x30,
};

} // namespace

int main()
{
    if (!bench_title_guest_start(BENCH_MEMORY, BENCH_STACK_TOP))
        return 1;
    dispatch_build_flat();

    // Title data: units, a state table that permits everything, the main
    // behaviour at number 0, one op that goes on, nine reactions.
    guest_stf32(AI_UNIT_X, 1.0f);
    guest_stf32(AI_UNIT_Y, 1.0f);
    guest_stf32(FLIB_ZERO, 0.0f);
    guest_st16(AI_STATE_CLASSES, 0xFFFF); // state 0, where the fighters stand
    guest_st32(AI_BEHAVIOUR_TABLE, gfn::ai_behaviour_main.addr);
    guest_st32(0x2EA7A0 + 4 * BENCH_NOP, gfn::ai_op_nop.addr);
    guest_fill(BENCH_SCRIPT, BENCH_NOP, 0x10000);
    const GuestEntry reactions[] = {
        gfn::ai_react_state_18_left,     gfn::ai_react_state_19_left,    gfn::ai_react_hit_end_ground,
        gfn::ai_react_hit_end_air,       gfn::ai_react_state_17_left,    gfn::ai_react_opponent_state_10,
        gfn::ai_react_opponent_state_14, gfn::ai_react_opponent_state_3, gfn::ai_react_incoming_attack};
    for (uint32_t i = 0; i < 9; i++) {
        guest_st32(0x2EAFC8 + 4 * i, reactions[i].addr);
        guest_st8(0x2EABA0 + i, (uint8_t)i);
    }
    guest_st8(0x2EABA0 + 9, 255);

    guest_st32(GAME_STATE_PTR, GAME_STATE_BLOCK);
    guest_st8(MATCH_PHASE_BYTE, 4);
    guest_st8(HIT_PREVIOUS, 0);
    guest_st8(HIT_PREVIOUS + 1, 0);
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr f = fighter_record_at(k);
        guest_st8(f + FR_IN_PLAY, 1);
        guest_st8(f + FR_SIDE, (uint8_t)(k & 1));
        guest_st8(f + FR_RECORD_INDEX, (uint8_t)k);
        guest_stf32(f + FR_X, (k & 1) ? 40.0f + 10.0f * (float)k : -40.0f - 10.0f * (float)k);
        guest_st32(f + FR_OPPONENT, fighter_record_at(k ^ 1));
        guest_st8(f + FR_COMPUTER, 1);
        guest_st8(f + AI_PHASE, 1);
        guest_st32(ai_cursor(f, AI_CURSOR_MAIN) + CURSOR_SCRIPT, BENCH_SCRIPT);
    }

    uint32_t passes = 0;
    auto frame = [&] {
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
            const guest_addr f = fighter_record_at(k);
            guest_call_cdecl(gfn::ai_scan_fighters, {f});
            guest_call_cdecl(gfn::ai_frame, {f});
            passes += guest_ld8(f + AI_PASSES);
        }
    };
    for (uint32_t f = 0; f < BENCH_WARMUP; f++)
        frame();
    passes = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < BENCH_FRAMES; f++)
        frame();
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / (double)BENCH_FRAMES;
    std::printf("computer control (6 fighters, %u step passes each): %.2f us per frame\n",
                passes / BENCH_FRAMES / FIGHTER_RECORD_COUNT, us);
    std::printf("share of the 16.7 ms frame budget: %.3f %%\n", us / 16666.7 * 100.0);
    std::printf("guest-function checks: %s\n", ZEPH_GUEST_CHECKS ? "compiled in (checked build)" : "off");
    return 0;
}
