#include "title/fighters/lib/fighter_facing.h"

#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr HIT_LISTS = 0x6539E0;        // 2 sides x 94 object pointers
inline constexpr guest_addr HIT_LIST_COUNTS = 0x5F8E80;  // u8 + side, last frame's counts
inline constexpr guest_addr METER_GAIN_TABLE = 0x2EE65C; // u16 by attack level

enum : uint32_t {
    HIT_LIST_SLOTS = 94,
    HIT_OBJECT_KIND_MAX = 4,
    MR_ACTIVE_COUNT = 52, // s8 + side
    HANDLER_SLOT_GRAB_PICK = 9,
    // Characters 7 and 10 in the low mask word, 49 and 57 in the high one.
    HALF_GAIN_LO = (1u << 7) | (1u << 10),
    HALF_GAIN_HI = (1u << 17) | (1u << 25),
    CONTACT_MADE = 0x80,
    CONTACT_REFUSED = 0x11,
};

float ldf(guest_addr a) { return guest_ldf32(a); }

// Turns toward other's x with the turning margin; unordered keeps.
void face_with_margin(guest_addr f, guest_addr other)
{
    uint8_t facing = guest_ld8(f + FR_FACING);
    const float t = ldf(other + FR_X) + ldf(facing == 0 ? FLIB_TURN_MARGIN_0 : FLIB_TURN_MARGIN_1);
    const float x = ldf(f + FR_X);
    if ((facing != 0 && t < x) || (facing == 0 && t >= x)) {
        facing ^= 1;
        guest_st8(f + FR_FACING, facing);
    }
    guest_st16(f + FR_DISPLAY_FACING, facing);
}

bool beyond(guest_addr f, float limit)
{
    const float d = ldf(guest_ld32(f + FR_OPPONENT) + FR_X) - ldf(f + FR_X);
    return d > limit || d < -limit;
}

} // namespace

GUEST_FUNCTION(fighter_face_opponent)
{
    const guest_addr f = guest_arg32(0);
    face_with_margin(f, guest_ld32(f + FR_OPPONENT));
}

GUEST_FUNCTION(fighter_face_attacker)
{
    const guest_addr f = guest_arg32(0);
    face_with_margin(f, guest_ld32(f + FR_LAST_ATTACKER));
}

GUEST_FUNCTION(fighter_face_target)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t facing = ldf(f + FR_X) <= ldf(guest_ld32(f + FR_LINK) + FR_X) ? 1 : 0;
    guest_st8(f + FR_FACING, facing);
    guest_st16(f + FR_DISPLAY_FACING, facing);
    guest_cpu()->eax = facing;
}

GUEST_FUNCTION(fighter_link_partners)
{
    const guest_addr a = guest_arg32(0);
    const guest_addr b = guest_arg32(1);
    const guest_addr c = guest_ld32(a + FR_LINK);
    guest_st32(c + FR_LINK, a);
    guest_st32(c + FR_LINK2, b);
    guest_st32(b + FR_LINK, c);
    guest_st32(b + FR_LINK2, c);
}

GUEST_FUNCTION(fighter_hit_target_linked)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t contact = guest_ld8(f + FR_CONTACT);
    const guest_addr t = guest_ld32(f + FR_HIT_TARGET);
    const uint8_t own_phase = guest_ld8(flib_record(guest_ld8(f + FR_RECORD_INDEX)) + FR_MOVE_PHASE);
    const bool linked = (contact & CONTACT_MADE) != 0 && (contact & CONTACT_REFUSED) == 0 &&
                        guest_ld8(t + FR_KIND) == 0 && guest_ld32(t + FR_HIT_BY) == f &&
                        guest_ld8(t + FR_TEAM_POSITION) == 0 && guest_ld8(t + FR_GROUND) != GROUND_LYING &&
                        guest_ld16(t + FR_HEALTH) != 0 && (guest_ld32(t + FR_CHAR_MASK_LO) & FLIB_CHARS_24_26) == 0 &&
                        guest_ld8(t + FR_MOVE_PHASE) == 3 && own_phase != 1 && own_phase != 2;
    guest_cpu()->eax = linked ? 1 : 0;
}

GUEST_FUNCTION(hit_list_side_attack_active)
{
    const uint32_t other = (guest_arg32(0) & 0xFF) ^ 1;
    uint32_t n = guest_ld8(HIT_LIST_COUNTS + other);
    // The count is the list's own; a list never holds more than its slots.
    if (n > HIT_LIST_SLOTS)
        n = HIT_LIST_SLOTS;
    uint32_t found = 0;
    for (uint32_t i = 0; i < n && !found; i++) {
        const guest_addr obj = guest_ld32(HIT_LISTS + 4 * (HIT_LIST_SLOTS * other + i));
        found = guest_ld8(obj + FR_KIND) <= HIT_OBJECT_KIND_MAX && (guest_ld8(obj + FR_FRAME_CLASS) & 0x80) != 0;
    }
    guest_cpu()->eax = found;
}

GUEST_FUNCTION(fighter_call_slot9)
{
    const guest_addr f = guest_arg32(0);
    guest_cpu()->eax = guest_call_indirect(flib_handler(f, HANDLER_SLOT_GRAB_PICK), GUEST_CONV_CDECL, {f});
}

GUEST_FUNCTION(fighter_opponent_beyond_x)
{
    const guest_addr f = guest_arg32(0);
    const float limit = guest_argf32(1);
    guest_cpu()->eax = beyond(f, limit) ? 1 : 0;
}

GUEST_FUNCTION(fighter_opponent_beyond_xy)
{
    const guest_addr f = guest_arg32(0);
    const float lx = guest_argf32(1), ly = guest_argf32(2);
    const bool higher = ldf(f + FR_Y) - ldf(guest_ld32(f + FR_OPPONENT) + FR_Y) > ly;
    guest_cpu()->eax = beyond(f, lx) || higher ? 1 : 0;
}

GUEST_FUNCTION(fighter_match_side_byte)
{
    const guest_addr f = guest_arg32(0);
    const int8_t v = (int8_t)guest_ld8(guest_ld32(MATCH_RECORD_PTR) + MR_ACTIVE_COUNT + guest_ld8(f + FR_SIDE));
    guest_cpu()->eax = (uint32_t)(int32_t)v;
}

GUEST_FUNCTION(fighter_meter_gain_attack)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t level = guest_ld8(f + FR_ATTACK_LEVEL);
    int16_t amount = (int16_t)guest_ld16(METER_GAIN_TABLE + 2 * level);
    if (guest_ld8(f + FR_TIMED_MODE) != 0 && ((guest_ld32(f + FR_CHAR_MASK_LO) & HALF_GAIN_LO) != 0 ||
                                              (guest_ld32(f + FR_CHAR_MASK_HI) & HALF_GAIN_HI) != 0))
        amount = (int16_t)(amount >> 1);
    guest_st8(f + FR_METER_LEVEL_LAST, level);
    guest_call_cdecl(gfn::fighter_meter_gain, {f, (uint16_t)amount});
}

GUEST_MODULE_LIST(title_fighters_facing_functions, "title/fighters/lib/fighter_facing", TITLE_FIGHTER_FACING_FUNCTIONS);
