#include "title/fighters/lib/throw_checks.h"

#include "title/fighters/lib/hit_boxes.h"
#include "title/fighters/lib/hit_lists.h"

namespace {

bool throw_test(guest_addr t, uint16_t grab, guest_addr x)
{
    if ((guest_ld32(t + HF_MASK_LOW) & 0x07000000) || guest_ld8(t + HF_ON_STAGE) == 0 ||
        guest_ld16(t + HF_HEALTH) == 0 || guest_ld8(t + HF_THROW_511) != 0 || guest_ld8(t + HF_DEFEND_CLASS) == 0 ||
        guest_ld8(t + HF_THROW_616) != 0 || guest_ld8(t + HF_TEAM_POSITION) != 0 || hit_lds8(t + HF_THROW_590) >= 2 ||
        guest_ld8(t + HF_ACTIVITY) != 0)
        return false;
    const uint8_t state = guest_ld8(t + HF_STATE);
    if (state == 18 || state == 19)
        return false;
    const guest_addr set = guest_ld32(t + HF_BOX_SET);
    const uint16_t first = guest_ld16(set + BOXSET_THROWABLE);
    if (first != 0 && hit_overlap_test(x, t, grab, first))
        return true;
    const int16_t second = hit_lds16(set + BOXSET_THROWABLE_2);
    return second > 0 && hit_overlap_test(x, t, grab, (uint16_t)second);
}

bool match_ground_state(guest_addr t, guest_addr x, uint16_t grab)
{
    const uint8_t target_ground = guest_ld8(t + HF_GROUND);
    if (target_ground == 3 || guest_ld8(t + HF_ACTIVITY) == 2)
        return false;
    if (guest_ld8(x + HF_GROUND) == 2) {
        if (target_ground != 2)
            return false;
    } else {
        if (target_ground == 2)
            return false;
        const double top = title_x87_round((double)guest_ldf32(t + HF_FLOOR) + guest_ldf32(THROW_FLOOR_MARGIN));
        if (!(top > guest_ldf32(t + HF_POS_Y)))
            return false;
    }
    return throw_test(t, grab, x);
}

// The grab box of the thrower's frame, or -1 when no throw can start.
int32_t grab_box(guest_addr x)
{
    if (guest_ld8(MATCH_RECORD + MR_THROWS_OFF) & 0x08)
        return -1;
    const uint16_t w = guest_ld16(guest_ld32(x + HF_BOX_SET) + BOXSET_ATTACK_2);
    if (!(w & 0x8000) || guest_ld8(MATCH_RECORD + MR_PHASE) != MATCH_PHASE_FIGHT || guest_ld8(x + HF_NO_THROW) != 0)
        return -1;
    return w & BOX_CODE_MASK;
}

} // namespace

GUEST_FUNCTION(hit_throw_test)
{
    const guest_addr t = guest_cpu()->esi;
    const uint16_t grab = (uint16_t)guest_cpu()->ebx;
    const guest_addr x = guest_arg32(0);
    guest_cpu()->eax = throw_test(t, grab, x) ? 1 : 0;
}

GUEST_FUNCTION(hit_throw_match_ground_state)
{
    const guest_addr t = guest_cpu()->eax, x = guest_cpu()->edx;
    const uint16_t grab = (uint16_t)guest_arg32(0);
    guest_cpu()->eax = match_ground_state(t, x, grab) ? 1 : 0;
}

GUEST_FUNCTION(hit_throw_check)
{
    const guest_addr x = guest_arg32(0);
    const int32_t grab = grab_box(x);
    const guest_addr t = guest_ld32(x + HF_OPPONENT);
    guest_cpu()->eax = grab >= 0 && match_ground_state(t, x, (uint16_t)grab) ? t : 0;
}

GUEST_FUNCTION(hit_throw_check_any)
{
    const guest_addr x = guest_arg32(0);
    const int32_t grab = grab_box(x);
    const guest_addr t = guest_ld32(x + HF_OPPONENT);
    guest_cpu()->eax = grab >= 0 && throw_test(t, (uint16_t)grab, x) ? t : 0;
}

GUEST_MODULE_LIST(title_fighters_throw_checks_functions, "title/fighters/lib/throw_checks", THROW_CHECK_FUNCTIONS);
