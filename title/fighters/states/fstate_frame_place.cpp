#include "title/fighters/states/fstate_frame_place.h"

#include <cstring>
#include <initializer_list>

#include "title/fighters/lib/combo_score.h"
#include "title/fighters/states/fstate_fields.h"
#include "title/sound/entries/sound.h"

namespace {

enum : uint32_t {
    STEP_PARKED = 1,
    SOUND_LEAVE = 43,
    ATTACHED_DWORDS = 32,
    EDGE_SECOND = 2, // +529 bit of the second edge
};

void st8(guest_addr f, guest_addr off, uint8_t v) { guest_st8(f + off, v); }

uint8_t record_bit(guest_addr r) { return (uint8_t)(1u << (guest_ld8(r + FR_RECORD_INDEX) & 31)); }

void mark_pushed(guest_addr a, guest_addr b)
{
    guest_st8(MATCH_PUSHED_MASK, (uint8_t)(guest_ld8(MATCH_PUSHED_MASK) | record_bit(a) | record_bit(b)));
}

float bits_float(uint32_t u)
{
    float v;
    std::memcpy(&v, &u, 4);
    return v;
}

} // namespace

GUEST_FUNCTION(fighter_park_offscreen)
{
    const guest_addr f = guest_arg32(0);
    st8(f, FR_IN_PLAY, 0);
    st8(f, FR_DISPLAY_ACTIVE, 0);
    st8(f, FS_STEP_INDEX, STEP_PARKED);
    st8(f, FR_MOVE_PHASE, 0);
    st8(f, FS_SUB_STEP, 0);
    st8(f, FS_MOVE_STEP, 0);
    st8(f, FR_JUGGLE, 0);
    guest_call_cdecl(gfn::fighter_update_hit_counter, {f});
    st8(f, FR_PREV_STATE, 0);
    st8(f, FR_STATE, 0);
    st8(f, FR_NO_ACT, 0);
    st8(f, FR_INPUT_LOCK, 0);
    st8(f, FR_FRAME_CLASS, 0);
    st8(f, FR_GROUND, 0);
    for (uint32_t i = 0; i < 26; i++)
        guest_st32(f + FR_INPUT_SLOTS + 4 * i, 0);
    for (guest_addr w : std::initializer_list<guest_addr>{FR_INPUT_REL_PREV, FR_INPUT_REL_PRESSED, FR_INPUT_REL,
                                                          FR_INPUT_PREV, FR_INPUT_PRESSED, FR_INPUT_HELD})
        guest_st16(f + w, 0);
    guest_stf32(f + FR_Y, guest_ldf32(f + FR_FLOOR));
    const float margin = guest_ldf32(FSTATE_PARK_MARGIN);
    const float x = guest_ld16(f + FR_DISPLAY_FACING) == 0 ? guest_ldf32(FSTATE_CAMERA_RIGHT) + margin
                                                           : guest_ldf32(FSTATE_CAMERA_LEFT) - margin;
    guest_stf32(f + FR_X, x);
    st8(f, FS_COLOUR_827, 0);
    st8(f, FS_COLOUR_COUNT, 0);
    st8(f, FR_TIMED_MODE, 0);
    for (guest_addr w : std::initializer_list<guest_addr>{FS_SPEED_COUNT_A, FS_COUNT_1018, FS_COUNT_1020})
        guest_st16(f + w, 0);
    for (guest_addr b : std::initializer_list<guest_addr>{FS_FLAG_1026, FS_FLAG_1027, FS_PARTNER_CHECK, FS_COUNT_1036,
                                                          FS_ANIM_ONLY_GATE, FS_COUNT_1029})
        st8(f, b, 0);
    guest_call_cdecl(gfn::sound_character_play, {f, SOUND_LEAVE});
}

GUEST_FUNCTION(fighter_push_pair)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr a = c->ecx;
    const guest_addr b = c->esi;
    const guest_addr p = c->edx;
    float d = guest_argf32(0);
    if (d > guest_ldf32(FSTATE_PAIR_LIMIT)) {
        d = bits_float(FSTATE_PAIR_CAP_BITS);
        guest_stf32(guest_arg_slot(c->esp, 0), d);
    }
    // The product stays unrounded until each sum is stored, as on the x87.
    double s = (double)d * guest_ldf32(FSTATE_PUSH_FACTOR);
    if (guest_ldf32(p) < guest_ldf32(p + 4))
        s = -s;
    guest_stf32(a + FR_X, (float)(guest_ldf32(a + FR_X) + s));
    guest_stf32(b + FR_X, (float)(guest_ldf32(b + FR_X) - s));
    mark_pushed(a, b);
}

GUEST_FUNCTION(fighter_push_one)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr stays = c->edx;
    const guest_addr moved = c->esi;
    const guest_addr p = c->edi;
    float d = guest_argf32(0);
    const float limit = guest_ldf32(FSTATE_ONE_LIMIT);
    if (d > limit)
        d = limit;
    const int8_t edge = (int8_t)guest_ld8(stays + FR_EDGE_CONTACT);
    const uint32_t facing_bit = 1u << (guest_ld8(stays + FR_FACING) & 31);
    if ((edge & facing_bit) != 0) {
        if ((edge & EDGE_SECOND) != 0)
            d = -d;
    } else if (guest_ldf32(p) < guest_ldf32(p + 4)) {
        d = -d;
    }
    guest_stf32(moved + FR_X, guest_ldf32(moved + FR_X) - d);
    mark_pushed(stays, moved);
}

GUEST_FUNCTION(fighter_call_slot23_b)
{
    const guest_addr f = guest_arg32(0);
    const guest_addr routine = guest_ld32(guest_ld32(f + FR_HANDLERS) + 4 * HANDLER_SLOT_SWITCH_IN);
    if (routine != 0) {
        guest_call_indirect(routine, GUEST_CONV_CDECL, {f});
        return;
    }
    for (uint32_t i = 0; i < ATTACHED_DWORDS; i++)
        guest_st32(f + FS_ATTACHED + 4 * i, 0);
}

GUEST_MODULE_LIST(title_fighters_fstate_place_functions, "title/fighters/states/fstate_frame_place",
                  TITLE_FSTATE_PLACE_FUNCTIONS);
