// The request steps: request_step(n) runs the batch of background loads that
// the title's step table names for n. Steps that load a team load a
// character once and copy it for the other members that share it.
#include <cstdio>

#include "title/core/loads.h"

namespace {

guest_addr scene_base() { return guest_ld32(REQ_SCENE_BASE); }
guest_addr record(uint32_t k) { return fighter_record_at(k); }
uint8_t character(uint32_t k) { return guest_ld8(record(k) + FIGHTER_CHARACTER); }
uint8_t slot(uint32_t k) { return guest_ld8(record(k) + FIGHTER_BUFFER_SLOT); }

void push2(uint16_t id, guest_addr dest) { request_queue_push(REQ_FILE_TABLE_CHARACTERS, id, dest); }
void load_record(uint32_t k) { request_queue_push_alt(record(k)); }
void copy_slot(uint32_t from, uint32_t to) { request_queue_push(0xFFFF, slot(from), slot(to)); }

uint16_t second_file(uint32_t k) { return guest_ld16(REQ_SECOND_FILES + 2 * (int32_t)(int8_t)character(k)); }

bool pool_half_second() { return guest_ld32(game_state() + GS_POOL_HALF) == guest_ld32(REQ_FIGHTER_POOL); }

// Each record of the sides not kept: loaded, or copied from the first
// record of the order table that has the same character.
void fighters_load_shared()
{
    const uint8_t keep = guest_ld8(REQ_KEEP_MASK);
    const bool k0 = (keep & 1) != 0;
    const bool k1 = (keep & 2) != 0;
    for (uint32_t i = 0; i < FIGHTER_RECORD_COUNT; i++) {
        const bool odd = (i & 1) != 0;
        if ((!odd && k0) || (odd && k1))
            continue;
        const guest_addr order = odd || !k1 ? REQ_ORDER_ODD : REQ_ORDER_EVEN_KEPT;
        for (uint32_t t = 0; t < FIGHTER_RECORD_COUNT; t++) {
            const uint8_t j = guest_ld8(order + t);
            if (j == i) {
                load_record(i);
                break;
            }
            if (j >= FIGHTER_RECORD_COUNT)
                continue; // names no record
            if (character(j) == character(i)) {
                copy_slot(j, i);
                break;
            }
        }
    }
}

void side_reload()
{
    const uint8_t m = guest_ld8(game_state() + GS_SIDE_MARKER);
    if (m & guest_ld8(REQ_KEEP_MASK))
        return;
    for (uint32_t k = m == 2 ? 1 : 0; k < FIGHTER_RECORD_COUNT; k += 2) {
        load_record(k);
        push2(second_file(k), guest_ld32(REQ_SLOT_TAIL + 4 * slot(k)));
    }
}

void second_files(uint32_t first)
{
    const guest_addr table = pool_half_second() ? REQ_SECOND_FILE_TWO : REQ_SECOND_FILE_ONE;
    for (uint32_t k = first; k < FIGHTER_RECORD_COUNT; k += 2)
        push2(second_file(k), guest_ld32(table + 4 * slot(k)));
}

void reload_mask_by_pool() { guest_st8(REQ_RELOAD_MASK, pool_half_second() ? 2 : 1); }

// A later member of a side: copied from an earlier member with the same
// character (the keep mask then takes the reload mask for the third), else
// loaded.
void member_reload(uint8_t bit, uint32_t k)
{
    const uint8_t reload = guest_ld8(REQ_RELOAD_MASK);
    if ((reload & bit) == 0)
        return;
    for (uint32_t j = k % 2; j < k; j += 2) {
        if (character(j) != character(k))
            continue;
        copy_slot(j, k);
        if (k >= 4)
            guest_st8(REQ_KEEP_MASK, guest_ld8(REQ_KEEP_MASK) | reload);
        return;
    }
    load_record(k);
}

void run_step(guest_addr step, int32_t n)
{
    const guest_addr s = scene_base();
    const guest_addr p = guest_ld32(REQ_FIGHTER_POOL);
    switch (step) {
    case 0x19976:
        request_queues_init();
        push2(840, s);
        push2(839, s + 0x49000);
        push2(835, s + 0x170000);
        break;
    case 0x199C5:
        fighters_load_shared();
        break;
    case 0x19A8D:
        push2(guest_ld16(REQ_SCENE_FILES + 4 * guest_ld8(REQ_SCENE_NUMBER)), s);
        push2(799, guest_ld32(REQ_WORK_BASE) + 0x61000);
        push2(800, s + 0x18A000);
        for (uint32_t k : {0, 2, 4})
            load_record(k);
        break;
    case 0x19AFC:
        request_queues_init();
        push2(848, s);
        push2(847, s + 0x100000);
        for (uint32_t k : {1, 3, 5})
            load_record(k);
        break;
    case 0x19B4B:
        request_queues_init();
        push2(852, s);
        push2(851, s + 0x51000);
        break;
    case 0x19B82:
        request_queues_init();
        push2(850, s);
        push2(849, s + 0x110000);
        push2(860, p);
        push2(861, p + 0x100000);
        request_queue_push(1, 62, s + 0x160000);
        break;
    case 0x19BF8:
        request_queues_init();
        [[fallthrough]];
    case 0x19BFD:
        push2(149, s);
        push2(837, s + 0x185000);
        break;
    case 0x19C2D:
        request_queues_init();
        break;
    case 0x19C39:
        request_queues_init();
        side_reload();
        break;
    case 0x19CB0:
        second_files(0);
        break;
    case 0x19CB4:
        second_files(1);
        break;
    case 0x19D48:
        // Callers pass 15 + side, or 17-20 to start at a later member.
        for (int32_t k = n - 15; k <= n - 11; k += 2)
            if (k >= 0 && k < (int32_t)FIGHTER_RECORD_COUNT)
                load_record((uint32_t)k);
        reload_mask_by_pool();
        break;
    case 0x19D75:
        reload_mask_by_pool();
        break;
    case 0x19D9D:
        guest_st8(REQ_RELOAD_MASK, (guest_ld8(game_state() + GS_BACK_LISTS_OFF) & 1) ? 1 : 2);
        break;
    case 0x19DB7:
        if (guest_ld8(REQ_RELOAD_MASK) & 1)
            load_record(0);
        break;
    case 0x19DD0:
        member_reload(1, 2);
        break;
    case 0x19E18:
        member_reload(1, 4);
        break;
    case 0x19EA2:
        if (guest_ld8(REQ_RELOAD_MASK) & 2)
            load_record(1);
        break;
    case 0x19EBB:
        member_reload(2, 3);
        break;
    case 0x19F03:
        member_reload(2, 5);
        break;
    case 0x19F74:
        push2((uint16_t)((int8_t)guest_ld8(game_state() + GS_SUB_STATE + 1) + 913), s);
        break;
    case 0x19F96:
        break;
    default:
        std::fprintf(stderr, "[TITLE] loads: request step %d names unknown code 0x%X\n", n, step);
        break;
    }
}

} // namespace

GUEST_FUNCTION(request_step)
{
    const int32_t n = (int32_t)guest_arg32(0);
    if (n < 0 || n >= (int32_t)REQ_STEP_COUNT)
        return;
    run_step(guest_ld32(REQ_STEP_TABLE + 4 * (uint32_t)n), n);
}

GUEST_MODULE_LIST(title_core_load_steps_functions, "title/core/load_steps", TITLE_LOAD_STEPS_FUNCTIONS);
