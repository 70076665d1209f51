// The frame's hit detection with six fighters carrying full box sets (two
// attack boxes, four hurt boxes, a catch box on the fighters that arm it)
// and 16 projectiles registered, eight a side, half of them in reach: prints
// the time of one registration round and hit_run_frame as a share of the
// 16.7 ms frame budget.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_title_guest.h"
#include "runtime/core/dispatch.h"
#include "title/fighters/lib/hit_fields.h"
#include "title/fighters/lib/hit_lists.h"
#include "title/title_addresses.h"
#include "title/title_functions.h"

namespace {

enum : uint32_t {
    BENCH_MEMORY = 16u << 20,
    BENCH_STACK_TOP = 0xF00000,
    BENCH_TABLES = 0xE00000, // box, box-set and attack tables
    BENCH_PROJECTILES = 0xE80000,
    BENCH_FRAMES = 20000,
    BENCH_WARMUP = 500,
    BENCH_PROJECTILE_COUNT = 16,
};

uint32_t s_resolved;

// Stands in for the hit resolution: notes the call.
void bench_resolve()
{
    s_resolved++;
    guest_ret();
}

void put_box(guest_addr table, uint32_t code, int16_t x, int16_t w, int16_t y, int16_t h)
{
    const int16_t v[4] = {x, w, y, h};
    guest_write(table + 8 * code, v, sizeof(v));
}

void set_up_object(guest_addr o, uint8_t side, uint8_t record, float x, bool catcher)
{
    const guest_addr boxes = BENCH_TABLES, sets = BENCH_TABLES + 0x1000, attacks = BENCH_TABLES + 0x2000;
    guest_st8(o + 0, 1);
    guest_st8(o + OBJ_SIDE, side);
    guest_st8(o + HF_RECORD_NUMBER, record);
    guest_stf32(o + HF_POS_X, x);
    guest_stf32(o + HF_POS_Y, 0.0f);
    guest_stf32(o + HF_SCALE_X, 1.0f);
    guest_stf32(o + HF_SCALE_Y, 1.0f);
    guest_st16(o + HF_FACING_WORD, side);
    guest_st8(o + HF_FACING, side ^ 1);
    guest_st32(o + HF_BOXES, boxes);
    guest_st32(o + HF_BOX_SETS, sets);
    guest_st32(o + HF_ATTACKS, attacks);
    guest_st32(o + HF_BOX_SET, sets + (catcher ? 16 : 0));
    guest_st8(o + HO_ATTACK_CLASS, 2);
    guest_st8(o + HO_DEFEND_CLASS, 2);
    guest_st16(o + HO_CATCH, catcher ? 0x80 : 0);
}

} // namespace

int main()
{
    if (!bench_title_guest_start(BENCH_MEMORY, BENCH_STACK_TOP))
        return 1;
    dispatch_patch(gfn::hit_fighter_resolve.addr, bench_resolve);
    dispatch_build_flat();

    // Title data: factors of 1, every class pair tested.
    guest_stf32(HIT_UNIT_X, 1.0f);
    guest_stf32(HIT_UNIT_Y, 1.0f);
    guest_stf32(HIT_ZERO, 0.0f);
    guest_stf64(0x2CB8B0, 0.0);
    for (uint32_t i = 0; i < 16; i++)
        guest_st8(HIT_CLASS_MATRIX + i, 0);
    const guest_addr boxes = BENCH_TABLES, sets = BENCH_TABLES + 0x1000;
    put_box(boxes, 1, 30, 10, 40, 8); // attack
    put_box(boxes, 2, 45, 12, 20, 6); // second attack
    put_box(boxes, 3, 0, 15, 80, 20); // hurt: head and body
    put_box(boxes, 4, 0, 20, 50, 20);
    put_box(boxes, 5, 5, 18, 20, 15);
    put_box(boxes, 6, 0, 25, 5, 5);
    put_box(boxes, 7, 20, 20, 40, 20); // catch
    const uint16_t normal[8] = {1, 2, 3, 4, 5, 6, 0, 0};
    const uint16_t catching[8] = {1, 0x8007, 3, 4, 5, 6, 0, 0};
    guest_write(sets, normal, sizeof(normal));
    guest_write(sets + 16, catching, sizeof(catching));

    guest_st32(MATCH_RECORD_PTR, MATCH_RECORD);
    guest_st8(MATCH_RECORD + MR_PHASE, 4);
    std::vector<guest_addr> objects;
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr f = fighter_record_at(k);
        const uint8_t side = (uint8_t)(k & 1);
        set_up_object(f, side, (uint8_t)k, side ? 40.0f + 10.0f * (float)k : -40.0f - 10.0f * (float)k, k >= 4);
        guest_st32(MATCH_RECORD + MR_TEAM + 12 * side + 4 * (k >> 1), f);
        objects.push_back(f);
    }
    for (uint32_t i = 0; i < BENCH_PROJECTILE_COUNT; i++) {
        const guest_addr p = BENCH_PROJECTILES + FIGHTER_RECORD_SIZE * i;
        const uint8_t side = (uint8_t)(i & 1);
        const float reach = (i & 2) ? 30.0f : 400.0f; // half of them in reach
        set_up_object(p, side, side, side ? reach : -reach, false);
        objects.push_back(p);
    }

    auto frame = [&] {
        for (guest_addr o : objects) {
            // What the owners' updates do: allow the next hit, re-arm a
            // catch, take the defend class back after a catch.
            guest_st8(o + HO_RESULT_BITS, 0);
            guest_st8(o + HO_DEFEND_CLASS, 2);
            if (o == fighter_record_at(4) || o == fighter_record_at(5))
                guest_st16(o + HO_CATCH, 0x80);
            guest_call_cdecl(gfn::hit_list_register, {o});
        }
        guest_call_cdecl(gfn::hit_run_frame);
    };
    for (uint32_t f = 0; f < BENCH_WARMUP; f++)
        frame();
    s_resolved = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (uint32_t f = 0; f < BENCH_FRAMES; f++)
        frame();
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / (double)BENCH_FRAMES;
    std::printf("hit detection (6 fighters, %u projectiles, %u hits resolved/frame): %.2f us per frame\n",
                BENCH_PROJECTILE_COUNT, s_resolved / BENCH_FRAMES, us);
    std::printf("share of the 16.7 ms frame budget: %.3f %%\n", us / 16666.7 * 100.0);
    std::printf("guest-function checks: %s\n", ZEPH_GUEST_CHECKS ? "compiled in (checked build)" : "off");
    return 0;
}
