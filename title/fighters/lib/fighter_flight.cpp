#include "title/fighters/lib/fighter_flight.h"

#include <cstring>

#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/entries/visual_43_59.h"
#include "title/game/entries/stages.h"
#include "title/sound/entries/sound.h"

namespace {

double x87(double v) { return title_x87_round(v); }

void add_to(guest_addr a, double v) { guest_stf32(a, title_x87_to_f32(x87((double)guest_ldf32(a) + v))); }

void anim(guest_addr f, uint32_t group, uint32_t frame)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::anim_fighter_set, {f, group, frame});
}

bool anim_step_ended(guest_addr f)
{
    HitSavedRegs saved;
    return (guest_call_cdecl(gfn::anim_fighter_step, {f}) & 0x80) != 0;
}

void face_and_neutral(guest_addr f)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::fighter_face_and_neutral, {f});
}

void floor_clamp(guest_addr f)
{
    const double top = x87((double)guest_ldf32(f + HF_FLOOR) + guest_ldf32(FLIGHT_FLOOR_MARGIN));
    if (!(top < guest_ldf32(f + HF_POS_Y)))
        guest_stf32(f + HF_POS_Y, title_x87_to_f32(top));
}

void integrate(guest_addr f)
{
    add_to(f + HF_POS_X, guest_ldf32(f + HF_VEL_X));
    add_to(f + HF_VEL_X, guest_ldf32(f + HF_ACC_X));
    add_to(f + HF_POS_Y, guest_ldf32(f + HF_VEL_Y));
    add_to(f + HF_VEL_Y, guest_ldf32(f + HF_ACC_Y));
    floor_clamp(f);
}

void stop_motion(guest_addr f)
{
    for (guest_addr o : {HF_VEL_X, HF_VEL_Y, HF_ACC_X, HF_ACC_Y})
        guest_stf32(f + o, 0.0f);
}

uint8_t step_of(guest_addr f) { return guest_ld8(f + HF_STEP); }
void next_step(guest_addr f) { guest_lock_add8(f + HF_STEP, 1); }
int16_t count_down(guest_addr f)
{
    guest_lock_add16(f + HF_TIMER, 0xFFFF);
    return hit_lds16(f + HF_TIMER);
}

double angle_cos(uint32_t a)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::gfx_angle_cos, {a});
    return guest_fpop();
}

double angle_sin(uint32_t a)
{
    HitSavedRegs saved;
    guest_call_cdecl(gfn::gfx_angle_sin, {a});
    return guest_fpop();
}

// The x and y of a speed along a direction, products left to right.
void along(uint32_t direction, int32_t speed, double* x, double* y)
{
    const uint32_t a = ((8 - direction) & 31) << 11;
    const double v = x87(speed * (double)guest_ldf32(FLIGHT_SPEED_UNIT));
    const double f = guest_ldf32(FLIGHT_FACTOR), fb = guest_ldf32(FLIGHT_FACTOR_B);
    *x = x87(x87(x87(x87(x87(angle_cos(a) * f) * v) * guest_ldf32(FLIGHT_FACTOR_X)) * fb) * guest_ldf32(HIT_UNIT_X));
    *y = x87(x87(x87(x87(x87(angle_sin(a) * f) * v) * guest_ldf32(FLIGHT_FACTOR_Y)) * fb) * guest_ldf32(HIT_UNIT_Y));
}

uint32_t direction_of(guest_addr f)
{
    uint32_t d = guest_ld8(FLIGHT_DIRECTIONS + (guest_ld8(f + HF_DIRECTION_CODE) & 15u));
    if (guest_ld8(f + HF_FACING) != 0)
        d = (0u - d) & 31;
    return d;
}

void move_dir(guest_addr f, uint32_t direction, int16_t speed)
{
    double x, y;
    along(direction, speed, &x, &y);
    add_to(f + HF_POS_X, x);
    add_to(f + HF_POS_Y, y);
}

void launch_dir(guest_addr f, int16_t speed, int16_t deceleration)
{
    const uint32_t d = direction_of(f);
    double x, y;
    along(d, speed, &x, &y);
    guest_stf32(f + HF_VEL_X, title_x87_to_f32(x));
    guest_stf32(f + HF_VEL_Y, title_x87_to_f32(y));
    along(d - 16, deceleration, &x, &y);
    guest_stf32(f + HF_ACC_X, title_x87_to_f32(x));
    guest_stf32(f + HF_ACC_Y, title_x87_to_f32(y));
}

void anim_start_frame(guest_addr f, uint32_t code, bool airborne)
{
    guest_st8(f + HF_DIRECTION_CODE, (uint8_t)code);
    if (airborne)
        guest_st8(f + HF_GROUND, 2);
    anim(f, ANIM_FLIGHT, guest_ld8(FLIGHT_START_FRAMES + (code & 15)));
}

void anim_stop_frame(guest_addr f, uint32_t code)
{
    guest_st8(f + HF_DIRECTION_CODE, (uint8_t)code);
    anim(f, ANIM_FLIGHT, guest_ld8(FLIGHT_STOP_FRAMES + (code & 15)));
}

void hover_exit(guest_addr f)
{
    guest_st8(f + HF_HOVER, 0);
    guest_stf32(f + HF_VEL_X, 0.0f);
    guest_stf32(f + HF_VEL_Y, 0.0f);
    guest_stf32(f + HF_ACC_X, 0.0f);
    guest_stf32(f + HF_ACC_Y, FLIGHT_GRAVITY);
    face_and_neutral(f);
}

void recoil_start(guest_addr f)
{
    next_step(f);
    guest_st16(f + HF_TIMER, 16);
    guest_stf32(f + HF_VEL_Y, 0.0f);
    guest_stf32(f + HF_ACC_Y, FLIGHT_GRAVITY);
    const bool mirrored = guest_ld8(f + HF_FACING) != 0;
    guest_stf32(f + HF_VEL_X, mirrored ? 15.833333f : -15.833333f);
    guest_stf32(f + HF_ACC_X, mirrored ? -0.3125f : 0.3125f);
    anim(f, 2, 4);
}

void dash(guest_addr f)
{
    if (step_of(f) == 0) {
        guest_st8(f + HF_STEP, 1);
        guest_st16(f + HF_TIMER, 24);
        launch_dir(f, 1250, 20);
        anim_start_frame(f, guest_ld8(f + HF_DIRECTION_CODE), true);
    }
    anim_step_ended(f);
    integrate(f);
    if (count_down(f) < 0) {
        stop_motion(f);
        face_and_neutral(f);
    }
}

void hop(guest_addr f)
{
    if (step_of(f) == 0) {
        const bool forward = (guest_ld8(f + HF_DIRECTION_CODE) & 3) == 1;
        guest_st8(f + HF_STEP, 1);
        guest_stf32(f + HF_VEL_Y, 6.428571f);
        guest_stf32(f + HF_ACC_Y, -0.267857f);
        float vx = forward ? 13.333333f : -13.333333f, ax = forward ? 0.3125f : -0.3125f;
        if (guest_ld8(f + HF_FACING) != 0)
            vx = -vx, ax = -ax;
        guest_stf32(f + HF_VEL_X, vx);
        guest_stf32(f + HF_ACC_X, ax);
        anim(f, ANIM_HOP, forward ? 3 : 2);
        return;
    }
    if (anim_step_ended(f)) {
        stop_motion(f);
        face_and_neutral(f);
        return;
    }
    integrate(f);
}

uint32_t step_routine(guest_addr f, guest_addr table)
{
    return guest_call_indirect(guest_ld32(table + 4 * step_of(f)), GUEST_CONV_CDECL, {f});
}

} // namespace

GUEST_FUNCTION(fighter_flight_anim_set) { anim_start_frame(guest_cpu()->ecx, guest_cpu()->eax, true); }

GUEST_FUNCTION(fighter_flight_anim_set_b) { anim_stop_frame(guest_cpu()->ecx, guest_cpu()->eax); }

GUEST_FUNCTION(fighter_flight_floor_clamp) { floor_clamp(guest_cpu()->ecx); }

GUEST_FUNCTION(fighter_flight_move_dir)
{
    const GuestCpuState* c = guest_cpu();
    move_dir(c->esi, c->ecx & 31, (int16_t)c->eax);
}

GUEST_FUNCTION(fighter_flight_launch_dir)
{
    const GuestCpuState* c = guest_cpu();
    launch_dir(c->esi, (int16_t)c->ecx, (int16_t)guest_arg32(0));
}

GUEST_FUNCTION(fighter_flight_recoil_start) { recoil_start(guest_arg32(0)); }

GUEST_FUNCTION(fighter_flight_recoil_start_b)
{
    const guest_addr f = guest_arg32(0);
    guest_st8(f + HF_RECOIL_518, 10);
    guest_st8(f + HF_BLOCK_519, 10);
    recoil_start(f);
}

GUEST_FUNCTION(fighter_flight_recoil_step)
{
    const guest_addr f = guest_arg32(0);
    add_to(f + HF_POS_X, guest_ldf32(f + HF_VEL_X));
    add_to(f + HF_VEL_X, guest_ldf32(f + HF_ACC_X));
    if (anim_step_ended(f))
        face_and_neutral(f);
}

GUEST_FUNCTION(fighter_flight_glide_step)
{
    const guest_addr f = guest_arg32(0);
    anim_step_ended(f);
    add_to(f + HF_POS_X, guest_ldf32(f + HF_VEL_X));
    const int16_t left = count_down(f);
    add_to(f + HF_VEL_X, guest_ldf32(f + HF_ACC_X));
    if (left <= 0) {
        next_step(f);
        guest_stf32(f + HF_ACC_X, 0.0f);
    }
}

GUEST_FUNCTION(fighter_flight_start)
{
    const guest_addr f = guest_arg32(0);
    next_step(f);
    guest_st16(f + HF_TIMER, 4);
    guest_st8(f + HF_GROUND, 2);
    anim(f, ANIM_FLIGHT, guest_ld8(FLIGHT_START_FRAMES + (guest_ld8(f + HF_DIRECTION_CODE) & 15u)));
    const uint8_t id = guest_ld8(f + OBJ_CHARACTER);
    HitSavedRegs saved;
    if (id == 46 && guest_ld8(f + HF_HOVER) == 0)
        guest_call_cdecl(gfn::fighter47_fxa_spawn_1, {f, 4, 0});
    if (id == 15)
        guest_call_cdecl(gfn::sound_character_play, {f, 36});
    if (id == 46 || id == 51) {
        guest_call_cdecl(gfn::sound_character_play, {f, 34});
        const float three = 3.0f;
        uint32_t bits;
        std::memcpy(&bits, &three, 4);
        guest_call_cdecl(gfn::sound_object_voice_start, {f, 34, bits});
    }
}

GUEST_FUNCTION(fighter_flight_step)
{
    const guest_addr f = guest_arg32(0);
    anim_step_ended(f);
    integrate(f);
    if (count_down(f) == 0) {
        next_step(f);
        anim(f, ANIM_FLIGHT, guest_ld8(FLIGHT_STOP_FRAMES + (guest_ld8(f + HF_DIRECTION_CODE) & 15u)));
    }
}

GUEST_FUNCTION(fighter_flight_end_step)
{
    const guest_addr f = guest_arg32(0);
    if (anim_step_ended(f)) {
        stop_motion(f);
        face_and_neutral(f);
    }
}

GUEST_FUNCTION(fighter_flight_relaunch_step)
{
    const guest_addr f = guest_arg32(0);
    anim_step_ended(f);
    if (count_down(f) == 0) {
        next_step(f);
        guest_st16(f + HF_TIMER, 24);
        launch_dir(f, 1000, 10);
    }
}

GUEST_FUNCTION(fighter_flight_dash) { dash(guest_cpu()->eax); }

GUEST_FUNCTION(fighter_flight_hop) { hop(guest_cpu()->esi); }

GUEST_FUNCTION(fighter_flight_hover_exit)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi;
    const uint32_t saved_ebx = guest_arg32(0), saved_esi = guest_arg32(1);
    hover_exit(f);
    c->ebx = saved_ebx;
    c->esi = saved_esi;
}

GUEST_FUNCTION(fighter_flight_hover_state)
{
    const guest_addr f = guest_arg32(0);
    if (guest_ld8(f + HF_HOVER) == 0) {
        hover_exit(f);
        return;
    }
    {
        HitSavedRegs saved;
        guest_call_cdecl(gfn::fighter_face_opponent, {f});
        if ((uint8_t)guest_call_cdecl(gfn::fighter_start_normal_attack, {f}) != 0 ||
            (uint8_t)guest_call_cdecl(gfn::fighter_try_guard, {f}) != 0 ||
            guest_call_cdecl(gfn::fighter_cmd_air_state26, {f}) != 0)
            return;
    }
    const uint32_t dir = (guest_ld16(f + HF_HELD_REL) >> 10) & 15;
    guest_st8(f + HF_INPUT_DIRS, (uint8_t)dir);
    anim_step_ended(f);
    if (step_of(f) == 0) {
        if (dir != 0) {
            next_step(f);
            anim_start_frame(f, dir, true);
        }
        return;
    }
    if (dir == 0) {
        guest_st8(f + HF_STEP, 0);
        anim_stop_frame(f, 0);
        HitSavedRegs saved;
        guest_call_cdecl(gfn::sound_character_play, {f, 43});
        return;
    }
    if (guest_ld8(f + HF_DIRECTION_CODE) != dir)
        anim_start_frame(f, dir, true);
    const int16_t speed = guest_ld8(f + OBJ_CHARACTER) == 52 ? FLIGHT_HOVER_SPEED_52 : FLIGHT_HOVER_SPEED;
    move_dir(f, direction_of(f), speed);
    guest_st8(f + HF_GROUND, 2);
    floor_clamp(f);
}

// The case of a character: 0 its own handler, 1 and 2 the second and third
// step tables, 3 the dash, 4 the hop; every other case byte, and ids outside
// 3-53, take the default step table.
GUEST_FUNCTION(fighter_flight_state_dispatch)
{
    const guest_addr f = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    const uint32_t index = (uint32_t)guest_ld8(f + OBJ_CHARACTER) - FLIGHT_FIRST_CHARACTER;
    const uint8_t kind = index < FLIGHT_CASE_COUNT ? guest_ld8(FLIGHT_CASES + index) : 0xFF;
    HitSavedRegs saved;
    switch (kind) {
    case 0: c->eax = hit_handler_call(f, HF_SLOT_FLIGHT, {f}); break;
    case 1: c->eax = step_routine(f, FLIGHT_STEPS_B); break;
    case 2: c->eax = step_routine(f, FLIGHT_STEPS_C); break;
    case 3: c->eax = hit_call_reg(gfn::fighter_flight_dash, {.eax = f}); break;
    case 4: c->eax = hit_call_reg(gfn::fighter_flight_hop, {.esi = f}); break;
    default: c->eax = step_routine(f, FLIGHT_STEPS_DEFAULT); break;
    }
}

GUEST_MODULE_LIST(title_fighters_fighter_flight_functions, "title/fighters/lib/fighter_flight",
                  FIGHTER_FLIGHT_FUNCTIONS);
