#include "title/core/anim.h"

#include <cstdio>

#include "runtime/core/title_hooks.h"
#include "title/sound/entries/sound.h"

namespace {

// Copies the frame record at p into the object's frame copy and makes it the
// current frame. The 8-byte records clear the fighter part of the copy.
void anim_frame_load(guest_addr obj, guest_addr p, uint32_t size)
{
    guest_st32(obj + OBJ_FRAME_PTR, p);
    for (uint32_t i = 0; i < ANIM_FIGHTER_FRAME_SIZE; i += 4)
        guest_st32(obj + OBJ_FRAME_COPY + i, i < size ? guest_ld32(p + i) : 0);
}

// Moves past the current frame: to the next record, or through the jump
// record that follows a frame with flag bit 7. Returns the new frame's address
// and the flag of the frame left in *jumped.
guest_addr anim_frame_next(guest_addr obj, guest_addr bank, uint32_t size, uint8_t* jumped)
{
    guest_addr p = guest_ld32(obj + OBJ_FRAME_PTR) + size;
    guest_st32(obj + OBJ_FRAME_PTR, p);
    *jumped = guest_ld8(obj + OBJ_FRAME_FLAGS) & ANIM_FLAG_JUMP;
    if (*jumped) {
        p = bank + guest_ld32(p);
        guest_st32(obj + OBJ_FRAME_PTR, p);
    }
    return p;
}

void anim_report_zero_time_loop(guest_addr obj)
{
    std::fprintf(stderr,
                 "[TITLE] object 0x%08X animation %u/%u: more than %u frames without time in a row; "
                 "the animation stops here\n",
                 obj, guest_ld8(obj + OBJ_ANIM), guest_ld8(obj + OBJ_SUB_ANIM), (unsigned)ANIM_ZERO_TIME_LIMIT);
}

// Finds the first record of (anim, sub) in the object's bank, adds the frame
// index, makes it current and passes over frames without time. Returns the
// bank. The start routines make no alignment test.
guest_addr anim_start(guest_addr obj, uint8_t anim, uint8_t sub, uint32_t index, uint32_t size)
{
    const guest_addr bank = guest_ld32(obj + OBJ_ANIM_BANK);
    guest_st8(obj + OBJ_ANIM, anim);
    guest_st8(obj + OBJ_SUB_ANIM, sub);
    const guest_addr table = bank + guest_ld16(obj + OBJ_ANIM_TABLE);
    const uint32_t subs = guest_ld32(table + 4 * (uint32_t)anim);
    const guest_addr first = bank + guest_ld32(bank + subs + 4 * (uint32_t)sub);
    anim_frame_load(obj, first + index * size, size);
    for (uint32_t n = 0; guest_ld8(obj + OBJ_FRAME_TIME) == 0; n++) {
        if (n == ANIM_ZERO_TIME_LIMIT) {
            anim_report_zero_time_loop(obj);
            break;
        }
        uint8_t jumped;
        anim_frame_load(obj, anim_frame_next(obj, bank, size, &jumped), size);
    }
    return bank;
}

// The box set of the current fighter frame, and its frame event.
void anim_fighter_frame_enter(guest_addr obj, bool event)
{
    const guest_addr p = guest_ld32(obj + OBJ_FRAME_PTR);
    const uint32_t box = guest_ld16(p + ANIM_FRAME_BOX_SET);
    guest_st32(obj + OBJ_BOX_SET, guest_ld32(obj + OBJ_BOX_SETS) + ANIM_BOX_SET_ENTRY_SIZE * box);
    if (event && guest_ld8(obj + OBJ_FRAME_EVENT) != 0)
        guest_call_cdecl(gfn::sound_play_anim_request, {obj});
}

// One tick off the current frame; true when it has run out.
bool anim_tick(guest_addr obj)
{
    const uint8_t time = (uint8_t)(guest_ld8(obj + OBJ_FRAME_TIME) - 1);
    guest_st8(obj + OBJ_FRAME_TIME, time);
    return time == 0;
}

} // namespace

GUEST_FUNCTION(anim_set)
{
    const guest_addr obj = guest_arg32(0);
    const uint8_t anim = (uint8_t)guest_arg32(1);
    const uint8_t sub = (uint8_t)guest_arg32(2);
    hook_anim_spawn(0);
    anim_start(obj, anim, sub, 0, ANIM_FRAME_SIZE);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(anim_set_at)
{
    const guest_addr obj = guest_arg32(0);
    const uint8_t anim = (uint8_t)guest_arg32(1);
    const uint8_t sub = (uint8_t)guest_arg32(2);
    const uint32_t index = guest_arg32(3);
    hook_anim_spawn(1);
    anim_start(obj, anim, sub, index, ANIM_FRAME_SIZE);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(anim_step)
{
    const guest_addr obj = guest_arg32(0);
    uint8_t result = 0;
    if (anim_tick(obj)) {
        for (uint32_t n = 0;; n++) {
            if (n == ANIM_ZERO_TIME_LIMIT) {
                anim_report_zero_time_loop(obj);
                break;
            }
            // The bank is read again at every jump, as the title does.
            const guest_addr p = anim_frame_next(obj, guest_ld32(obj + OBJ_ANIM_BANK), ANIM_FRAME_SIZE, &result);
            anim_frame_load(obj, p, ANIM_FRAME_SIZE);
            if (guest_ld8(obj + OBJ_FRAME_TIME) != 0)
                break;
        }
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(anim_fighter_step)
{
    const guest_addr obj = guest_arg32(0);
    uint8_t result = 0;
    // A frame address that is not a multiple of 4 is the end marker: the
    // animation has stopped on the frame shown. It stays stopped (the title
    // would advance from the marker again once the time byte ran down from
    // 255, into whatever lies there).
    const bool stopped = (guest_ld32(obj + OBJ_FRAME_PTR) & 3) != 0;
    if (anim_tick(obj) && !stopped) {
        for (uint32_t n = 0;; n++) {
            if (n == ANIM_ZERO_TIME_LIMIT) {
                anim_report_zero_time_loop(obj);
                break;
            }
            const guest_addr p =
                anim_frame_next(obj, guest_ld32(obj + OBJ_ANIM_BANK), ANIM_FIGHTER_FRAME_SIZE, &result);
            if (p & 3) {
                // The end marker: the previous frame stays shown, with its
                // box set and event.
                guest_cpu()->eax = 0;
                return;
            }
            anim_frame_load(obj, p, ANIM_FIGHTER_FRAME_SIZE);
            if (guest_ld8(obj + OBJ_FRAME_TIME) != 0)
                break;
        }
        anim_fighter_frame_enter(obj, true);
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(anim_fighter_set)
{
    const guest_addr obj = guest_arg32(0);
    const uint8_t anim = (uint8_t)guest_arg32(1);
    const uint8_t sub = (uint8_t)guest_arg32(2);
    anim_start(obj, anim, sub, 0, ANIM_FIGHTER_FRAME_SIZE);
    anim_fighter_frame_enter(obj, true);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(anim_fighter_set_at)
{
    const guest_addr obj = guest_arg32(0);
    const uint8_t anim = (uint8_t)guest_arg32(1);
    const uint8_t sub = (uint8_t)guest_arg32(2);
    const uint32_t index = guest_arg32(3);
    anim_start(obj, anim, sub, index, ANIM_FIGHTER_FRAME_SIZE);
    // Started at a frame index, the first frame's event never fires.
    anim_fighter_frame_enter(obj, false);
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_core_anim_functions, "title/core/anim", TITLE_ANIM_FUNCTIONS);
