#include "title/fighters/lib/fighter_view.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/core/x87_math.h"
#include "title/fighters/lib/fighter_record.h"

namespace {

inline constexpr guest_addr CAMERA_BLOCK = 0x5C9E40;
enum : guest_addr {
    CAM_EYE_X = 12,       // f32
    CAM_STAGE_LEFT = 152, // f32
    CAM_STAGE_RIGHT = 156,
    CAM_CEILING = 160,
};
inline constexpr guest_addr K_HALF_WIDTH = 0x2C7BB0;
inline constexpr guest_addr K_MARGIN = 0x2CB700;
inline constexpr guest_addr K_MARGIN_ALT = 0x2CFD14;
inline constexpr guest_addr K_PUSH_BEYOND = 0x2CB810;
inline constexpr guest_addr K_PUSH_BEYOND_41 = 0x2CFD10;
inline constexpr guest_addr K_LEASH_HEIGHT = 0x2CFD38;
inline constexpr guest_addr K_LEASH_DOWN = 0x2C7BC4;
inline constexpr guest_addr K_LEASH_FLOOR = 0x2CFCD4;
inline constexpr guest_addr K_LEASH_UP = 0x2C7BC8;
inline constexpr guest_addr K_CEILING_MARGIN = 0x2CDE98;
inline constexpr guest_addr K_STAGE_LEFT_MARGIN = 0x2CFD48;
inline constexpr guest_addr K_STAGE_RIGHT_MARGIN = 0x2CDDF0;

enum : uint32_t {
    CHARACTER_WIDE_PUSH = 41,
    INPUT_BUTTON_BITS = 0x03F0,
    EDGE_RIGHT = 1,
    EDGE_LEFT = 2,
};

// The words the direction drop masks, in the title's order.
const guest_addr DROPPED_WORDS[] = {FR_INPUT_HELD, FR_INPUT_PRESSED,     854,
                                    FR_INPUT_REL,  FR_INPUT_REL_PRESSED, FR_INPUT_REL_PREV};

float ldf(guest_addr a) { return guest_ldf32(a); }
int32_t trunc32(float v) { return title_x87_trunc32(v); }

bool is_fighter_record(guest_addr f)
{
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++)
        if (f == flib_record(k))
            return true;
    return false;
}

void clamp(guest_addr f, float margin)
{
    if (guest_ld8(f + FR_OVER_FIGHTER) != 0 && guest_ld8(f + FR_MOVE_PHASE) != 2) {
        float y = ldf(f + FR_Y);
        const float d = (ldf(guest_ld32(f + FR_OPPONENT) + FR_Y) + ldf(K_LEASH_HEIGHT)) - y;
        if (d < ldf(FLIB_ZERO)) {
            y = y + d * ldf(K_LEASH_DOWN);
        } else {
            const float e = y - ldf(K_LEASH_FLOOR) - ldf(f + FR_FLOOR);
            if (e < ldf(FLIB_ZERO))
                y = y - e * ldf(K_LEASH_UP);
        }
        const float top = ldf(CAMERA_BLOCK + CAM_CEILING) - ldf(K_CEILING_MARGIN);
        if (top < y)
            y = top;
        guest_stf32(f + FR_Y, y);
    }
    guest_st8(f + FR_EDGE_CONTACT, 0);
    const float eye = ldf(CAMERA_BLOCK + CAM_EYE_X), w = ldf(K_HALF_WIDTH);
    const float x = ldf(f + FR_X);
    const float left = eye - w + margin;
    if (trunc32(x) <= trunc32(left)) {
        guest_stf32(f + FR_X, left);
        guest_st8(f + FR_EDGE_CONTACT, EDGE_LEFT);
        return;
    }
    const float right = eye + w - margin;
    if (trunc32(x) >= trunc32(right)) {
        guest_stf32(f + FR_X, right);
        guest_st8(f + FR_EDGE_CONTACT, EDGE_RIGHT);
    }
}

void drop_to_floor(guest_addr f, bool enter_dash_state)
{
    guest_st32(f + FR_Y, guest_ld32(f + FR_FLOOR));
    guest_st8(f + FR_OVER_FIGHTER, 0);
    guest_call_cdecl(gfn::fighter_end_action, {f});
    guest_call_cdecl(gfn::object_color_effect_update, {f, 1});
    if (enter_dash_state)
        guest_call_cdecl(gfn::fighter_set_state_enter, {f, FSTATE_DASH_FORWARD});
}

// The push at one view edge; at_or_past: the fighter lies on the edge line
// or beyond it, outside the view.
void edge_push(guest_addr f, guest_addr opponent, float edge, bool at_or_past)
{
    const bool opponent_free = guest_ld8(opponent + FR_MOVE_PHASE) == 0;
    const bool in_state10 = guest_ld8(f + FR_STATE) == FSTATE_DASH_FORWARD;
    if (!at_or_past) {
        if (opponent_free && !in_state10)
            drop_to_floor(f, true);
        return;
    }
    if (!opponent_free || !in_state10) {
        guest_stf32(f + FR_X, edge);
        drop_to_floor(f, opponent_free);
    }
}

float push_beyond(guest_addr f)
{
    float d = ldf(K_PUSH_BEYOND);
    if (guest_ld8(f + FR_CHARACTER) == CHARACTER_WIDE_PUSH)
        d = d + ldf(K_PUSH_BEYOND_41);
    return d;
}

} // namespace

GUEST_FUNCTION(fighter_clamp_to_view)
{
    const guest_addr f = guest_arg32(0);
    if (!is_fighter_record(f) || guest_ld8(f + FR_CLAMP_SUSPEND) != 0 || guest_ld8(f + FR_CLAMP_ALT) != 0)
        return;
    clamp(f, ldf(K_MARGIN));
}

GUEST_FUNCTION(fighter_clamp_to_view_alt)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + FR_CLAMP_ALT) == 0)
        return;
    clamp(f, ldf(K_MARGIN_ALT));
}

GUEST_FUNCTION(fighter_keep_on_screen)
{
    const guest_addr f = guest_arg32(0);
    const uint8_t state = guest_ld8(f + FR_STATE);
    if (guest_ld16(f + FR_HEALTH) == 0 || state == FSTATE_PARTNER_CALL || state == FSTATE_KEEP_REACTION)
        return;
    const guest_addr opponent = guest_ld32(f + FR_OPPONENT);
    const float x = ldf(f + FR_X);
    const int32_t xi = trunc32(x);
    const float eye = ldf(CAMERA_BLOCK + CAM_EYE_X), w = ldf(K_HALF_WIDTH), m = ldf(K_MARGIN);
    GuestCpuState* c = guest_cpu();
    if (xi < trunc32(eye - w + m)) {
        const float stop = ldf(CAMERA_BLOCK + CAM_STAGE_LEFT) + ldf(K_STAGE_LEFT_MARGIN);
        if (x < stop) {
            guest_stf32(f + FR_X, stop);
            return;
        }
        guest_call_cdecl(gfn::fighter_drop_direction_input, {f});
        const uint32_t esi = c->esi, edi = c->edi;
        c->eax = CAMERA_BLOCK;
        c->esi = f;
        c->edi = opponent;
        guest_call(gfn::fighter_edge_push_left, GUEST_CONV_REGISTER, {});
        c->esi = esi;
        c->edi = edi;
    } else if (xi > trunc32(eye + w - m)) {
        const float stop = ldf(CAMERA_BLOCK + CAM_STAGE_RIGHT) - ldf(K_STAGE_RIGHT_MARGIN) - m;
        if (stop < x) {
            guest_stf32(f + FR_X, stop);
            return;
        }
        guest_call_cdecl(gfn::fighter_drop_direction_input, {f});
        const uint32_t esi = c->esi, edi = c->edi;
        c->eax = CAMERA_BLOCK;
        c->esi = f;
        c->edi = opponent;
        guest_call(gfn::fighter_edge_push_right, GUEST_CONV_REGISTER, {});
        c->esi = esi;
        c->edi = edi;
    } else if (guest_ld8(opponent + FR_MOVE_PHASE) == 0) {
        guest_st8(opponent + FR_JUGGLE, 0);
    }
}

GUEST_FUNCTION(fighter_edge_push_left)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr cam = c->eax, f = c->esi, opponent = c->edi;
    const float edge = ldf(cam + CAM_EYE_X) - ldf(K_HALF_WIDTH) + ldf(K_MARGIN) - push_beyond(f);
    edge_push(f, opponent, edge, !(edge < ldf(f + FR_X)));
}

GUEST_FUNCTION(fighter_edge_push_right)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr cam = c->eax, f = c->esi, opponent = c->edi;
    const float edge = ldf(cam + CAM_EYE_X) + ldf(K_HALF_WIDTH) - ldf(K_MARGIN) + push_beyond(f);
    edge_push(f, opponent, edge, !(ldf(f + FR_X) < edge));
}

GUEST_FUNCTION(fighter_drop_direction_input)
{
    const guest_addr f = guest_arg32(0);
    for (guest_addr o : DROPPED_WORDS)
        guest_lock_and16(f + o, INPUT_BUTTON_BITS);
    guest_st8(f + FR_INPUT_LOCK, 2);
}

GUEST_MODULE_LIST(title_fighters_view_functions, "title/fighters/lib/fighter_view", TITLE_FIGHTER_VIEW_FUNCTIONS);
