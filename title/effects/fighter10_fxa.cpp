// Fighter 10's effects, six types drawn from the fighter's animation bank:
// the column of nine pieces that replay rising from the fighter, a one-shot
// burst, a mark held at the anchor the fighter's frame names, the pose
// effect of animation 19, an overlay whose frame the fighter's frames pick,
// and the emitter that keeps a colour effect on the opponent and scatters
// particles around it while the opponent is caught.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/x87_math.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"
#include "title/sound/entries/sound.h"

#define FIGHTER10_FXA_FUNCTIONS(FN)                             \
    FN(fighter10_fxa_spawn_1, CDECL, 1)                         \
    FN(fighter10_fxa_0_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_0_start, CDECL, 1)                         \
    FN(fighter10_fxa_0_run, CDECL, 1)                           \
    FN(fighter10_fxa_spawn_2, CDECL, 2)                         \
    FN(fighter10_fxa_1_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_1_start, CDECL, 1)                         \
    FN(fighter10_fxa_spawn_3, CDECL, 1)                         \
    FN(fighter10_fxa_2_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_2_start, CDECL, 1)                         \
    FN(fighter10_fxa_2_run, CDECL, 1)                           \
    FN(fighter10_fxa_spawn_4, CDECL, 2)                         \
    FN(fighter10_fxa_spawn_5, CDECL, 1)                         \
    FN(fighter10_fxa_3_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_3_start, CDECL, 1)                         \
    FN(fighter10_fxa_3_run, CDECL, 1)                           \
    FN(fighter10_fxa_spawn_7, CDECL, 1)                         \
    FN(fighter10_fxa_spawn_8, CDECL, 1)                         \
    FN(fighter10_fxa_4_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_4_start, CDECL, 1)                         \
    FN(fighter10_fxa_4_run, CDECL, 1)                           \
    FN(fighter10_fxa_spawn_10, CDECL, 1)                        \
    FN(fighter10_fxa_5_dispatch, CDECL, 1)                      \
    FN(fighter10_fxa_5_emitter, CDECL, 2)                       \
    FN(fighter10_fxa_5_particle, REGISTER, 1) /* ebx object */
FIGHTER10_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data.
constexpr guest_addr F10_COLUMN_STATES = 0x2F0324;
constexpr guest_addr F10_BURST_STATES = 0x2F0344;
constexpr guest_addr F10_MARK_STATES = 0x2F05EC;
constexpr guest_addr F10_POSE_STATES = 0x2F05FC;
constexpr guest_addr F10_OVERLAY_STATES = 0x2F060C;
constexpr guest_addr F10_COLUMN_X = 0x2F02F4;     // s16 x steps per variant
constexpr guest_addr F10_COLUMN_VEL_X = 0x2F02E4; // f32 pairs {vx, ax} per variant (4..7 used)
constexpr guest_addr F10_BURST_OFFSETS = 0x2F0334; // s16 {x, y} steps per variant
constexpr guest_addr F10_MARK_OFFSETS = 0x2F0358;  // s16 {x, y} steps per anchor (y subtracted)
constexpr guest_addr F10_POSE_SUB_0 = 0x2CB8E8;    // sub-animations held as floats
constexpr guest_addr F10_POSE_SUB_OTHER = 0x2CB7F0;
constexpr guest_addr F10_POSE_SUB_1 = 0x2CC4E4;
constexpr guest_addr F10_POSE_SHIFT = 0x2CFE08;

constexpr uint16_t F10_ID_COLUMN = 0x0900;
constexpr uint16_t F10_ID_BURST = 0x0901;
constexpr uint16_t F10_ID_MARK = 0x0902;
constexpr uint16_t F10_ID_POSE = 0x0903;
constexpr uint16_t F10_ID_OVERLAY = 0x0904;
constexpr uint16_t F10_ID_PARTICLES = 0x0905;

constexpr uint8_t F10_COLUMN_PIECES = 9;
constexpr uint8_t F10_COLUMN_PLAYS = 7; // plays left plus one
constexpr uint16_t F10_COLUMN_DELAY = 32;
constexpr uint16_t F10_COLUMN_HEIGHT = 118; // y steps of the first play
constexpr uint16_t F10_COLUMN_DROP = 19;
constexpr uint8_t F10_COLUMN_SOUND = 10;
constexpr uint8_t F10_POSE_ANIM = 19;
constexpr uint8_t F10_POSE_SWITCH_SUB = 7;
constexpr uint8_t F10_MARK_ANIM = 20;
constexpr uint8_t F10_MARK_SUB = 3;
constexpr uint8_t F10_MARK_LAST_ANIM = 7; // the owner's animations from here on hide the mark
constexpr uint8_t F10_OVERLAY_SUB = 8;
constexpr uint8_t F10_OVERLAY_LAYER = 15;
constexpr uint8_t F10_PARTICLES = 10;
constexpr uint16_t F10_PARTICLE_LIFE = 300;
constexpr uint8_t F10_FADE_SUB = 4;
constexpr uint8_t F10_COLOUR_REFRESH = 1;
constexpr uint8_t F10_COLOUR_HELD = 7;

// Fields.
constexpr guest_addr F10_DELAY = FX_TIMER;           // s16, column
constexpr guest_addr F10_HEIGHT = FX_TIMER2;         // s16, column
constexpr guest_addr F10_PLAYS = FX_SELECT;          // u8, column
constexpr guest_addr F10_LAST_PICK = FX_SELECT;      // u8, overlay
constexpr guest_addr F10_LEFT = FX_TIMER2;           // u16, emitter
constexpr guest_addr F10_OFF_X = 0xD0;               // s32 x steps, particle
constexpr guest_addr F10_OFF_Y = 0xD4;               // s32 y steps, particle
constexpr guest_addr F10_OWNER_FLAG = 0x2B8;         // u8, keeps the mark alive
constexpr guest_addr F10_LINK = 0x1DC;               // u32, the linked record
constexpr guest_addr F10_CAUGHT = FX_SUBSTATE;       // u8 of the opponent: 2 or 3 while caught
constexpr guest_addr F10_OPPONENT_GONE = 0x23E;      // u8 of the opponent

float step_x() { return guest_ldf32(FX_STEP_X); }
float step_y() { return guest_ldf32(FX_STEP_Y); }

void add_f(guest_addr field, double by) { guest_stf32(field, (float)((double)guest_ldf32(field) + by)); }

void take_xy(guest_addr obj, guest_addr from)
{
    guest_st32(obj + FX_X, guest_ld32(from + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(from + FX_Y));
}

bool facing(guest_addr rec) { return guest_ld16(rec + FX_FACING) != 0; }

void free_obj(guest_addr obj) { guest_call_cdecl(gfn::object_free, {obj}); }

guest_addr spawn(guest_addr owner, uint8_t variant, guest_addr routine, uint16_t id)
{
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = routine;
    s.id = id;
    s.variant = variant;
    return fx_spawn(s);
}

// A pair of s16 step offsets at entry, x mirrored for a non-zero facing.
void offset_by_pair(guest_addr obj, guest_addr entry, bool mirrored, bool y_down)
{
    double dx = (double)(int16_t)guest_ld16(entry) * step_x();
    if (mirrored)
        dx = -dx;
    add_f(obj + FX_X, dx);
    const double dy = (double)(int16_t)guest_ld16(entry + 2) * step_y();
    add_f(obj + FX_Y, y_down ? -dy : dy);
}

bool caught(guest_addr opponent)
{
    const uint8_t b = guest_ld8(opponent + F10_CAUGHT);
    return b == 2 || b == 3;
}

} // namespace

// ---- Type 0: the column --------------------------------------------------------------

GUEST_FUNCTION(fighter10_fxa_spawn_1)
{
    const guest_addr owner = guest_arg32(0);
    for (uint8_t v = 0; v < F10_COLUMN_PIECES; v++) {
        const guest_addr obj = spawn(owner, v, gfn::fighter10_fxa_0_dispatch.addr, F10_ID_COLUMN);
        if (obj == 0)
            continue;
        guest_st8(obj + F10_PLAYS, F10_COLUMN_PLAYS);
        guest_st16(obj + F10_DELAY, F10_COLUMN_DELAY);
        guest_st16(obj + F10_HEIGHT, F10_COLUMN_HEIGHT);
    }
}

GUEST_FUNCTION(fighter10_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F10_COLUMN_STATES);
}

GUEST_FUNCTION(fighter10_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_lock_add16(obj + F10_DELAY, 0xFFFF);
    if ((int16_t)guest_ld16(obj + F10_DELAY) > 0)
        return;
    guest_lock_add8(obj + F10_PLAYS, 0xFF);
    if (guest_ld8(obj + F10_PLAYS) == 0) {
        guest_st8(obj + FX_STATE, 3);
        guest_st8(obj + FX_ACTIVE, 0);
        free_obj(obj);
        return;
    }
    // A restart takes the fighter's look and place again.
    fx_next_state(obj);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, 0);
    take_xy(obj, owner);
    const uint8_t v = guest_ld8(obj + FX_VARIANT);
    if ((v & 4u) == 0) {
        fx_anim_start(obj, true, FX_ANIM_FIGHTER, 4);
        for (guest_addr f : {FX_VEL_X, FX_VEL_Y, FX_ACC_X, FX_ACC_Y})
            guest_st32(obj + f, 0);
    } else {
        fx_anim_start(obj, true, FX_ANIM_FIGHTER, 5);
        guest_st32(obj + FX_VEL_X, guest_ld32(F10_COLUMN_VEL_X + 8u * v));
        guest_st32(obj + FX_ACC_X, guest_ld32(F10_COLUMN_VEL_X + 8u * v + 4));
        guest_stf32(obj + FX_VEL_Y, 12.857142f);
        guest_stf32(obj + FX_ACC_Y, -0.26785713f);
    }
    add_f(obj + FX_X, (double)(int16_t)guest_ld16(F10_COLUMN_X + 2u * v) * step_x());
    add_f(obj + FX_Y, (double)(int16_t)guest_ld16(obj + F10_HEIGHT) * step_y());
    if (v == 0)
        guest_call_cdecl(gfn::sound_character_play, {obj, F10_COLUMN_SOUND});
    guest_call_cdecl(gfn::fighter10_fxa_0_run, {obj});
}

GUEST_FUNCTION(fighter10_fxa_0_run)
{
    const guest_addr obj = guest_arg32(0);
    fx_motion_step(obj);
    if (!fx_anim_step(obj, true))
        return;
    // The play is over: the next frame restarts it lower.
    guest_lock_add16(obj + F10_HEIGHT, (uint16_t)-F10_COLUMN_DROP);
    guest_st8(obj + FX_STATE, 0);
    guest_st8(obj + FX_ACTIVE, 0);
}

// ---- Type 1: the one-shot burst --------------------------------------------------------

GUEST_FUNCTION(fighter10_fxa_spawn_2)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn(owner, variant, gfn::fighter10_fxa_1_dispatch.addr, F10_ID_BURST);
}

GUEST_FUNCTION(fighter10_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F10_BURST_STATES);
}

GUEST_FUNCTION(fighter10_fxa_1_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, 7);
    take_xy(obj, owner);
    const uint8_t v = guest_ld8(obj + FX_VARIANT);
    offset_by_pair(obj, F10_BURST_OFFSETS + 4u * v, facing(owner), false);
    fx_anim_start(obj, true, 20, v & 1u);
    if (!fx_anim_step(obj, true))
        return;
    guest_lock_add8(obj + FX_STATE, 2);
    guest_st8(obj + FX_ACTIVE, 0);
    free_obj(obj);
}

// ---- Type 2: the anchored mark -----------------------------------------------------------

GUEST_FUNCTION(fighter10_fxa_spawn_3)
{
    const guest_addr owner = guest_arg32(0);
    guest_cpu()->eax = spawn(owner, 0, gfn::fighter10_fxa_2_dispatch.addr, F10_ID_MARK);
}

GUEST_FUNCTION(fighter10_fxa_2_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F10_MARK_STATES);
}

GUEST_FUNCTION(fighter10_fxa_2_start)
{
    const guest_addr obj = guest_arg32(0);
    fx_next_state(obj);
    fx_look_copy(obj, guest_ld32(obj + FX_OWNER));
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, 0);
    fx_anim_start(obj, true, F10_MARK_ANIM, F10_MARK_SUB);
    guest_call_cdecl(gfn::fighter10_fxa_2_run, {obj});
}

GUEST_FUNCTION(fighter10_fxa_2_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    guest_st8(obj + FX_PRIORITY, 0xFF);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(owner + F10_OWNER_FLAG) == 0) {
        guest_lock_add8(obj + FX_STATE, 2);
        free_obj(obj);
        return;
    }
    take_xy(obj, owner);
    const uint8_t anchor = guest_ld8(owner + FX_CUE11);
    if (anchor != 0) {
        guest_st8(obj + FX_ACTIVE, 1);
        offset_by_pair(obj, F10_MARK_OFFSETS + 4u * anchor, facing(owner), true);
    }
    if (guest_ld8(owner + FX_ANIM) >= F10_MARK_LAST_ANIM || guest_ld8(owner + FX_ACTIVE) == 0)
        guest_st8(obj + FX_ACTIVE, 0);
}

// ---- Type 3: the pose effect ---------------------------------------------------------------

GUEST_FUNCTION(fighter10_fxa_spawn_4)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn(owner, variant, gfn::fighter10_fxa_3_dispatch.addr, F10_ID_POSE);
}

GUEST_FUNCTION(fighter10_fxa_spawn_5)
{
    const guest_addr source = guest_arg32(0);
    guest_cpu()->eax =
        spawn(guest_ld32(source + FX_OWNER), 2, gfn::fighter10_fxa_3_dispatch.addr, F10_ID_POSE);
}

GUEST_FUNCTION(fighter10_fxa_3_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F10_POSE_STATES);
}

GUEST_FUNCTION(fighter10_fxa_3_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner);
    take_xy(obj, owner);
    const uint8_t v = guest_ld8(obj + FX_VARIANT);
    float s;
    if (v == 0) {
        s = guest_ldf32(F10_POSE_SUB_0);
        guest_st8(obj + FX_LAYER, 0);
    } else {
        s = guest_ldf32(F10_POSE_SUB_OTHER);
        guest_st8(obj + FX_LAYER, 7);
        if (v == 1) {
            s = guest_ldf32(F10_POSE_SUB_1);
            if (facing(owner))
                add_f(obj + FX_X, guest_ldf32(F10_POSE_SHIFT));
            guest_st16(obj + FX_FACING, 0);
        }
    }
    fx_anim_start(obj, true, F10_POSE_ANIM, (uint8_t)title_x87_trunc32(s));
    guest_call_cdecl(gfn::fighter10_fxa_3_run, {obj});
}

GUEST_FUNCTION(fighter10_fxa_3_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_anim_step(obj, true); // loops as its frames say
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    const uint8_t v = guest_ld8(obj + FX_VARIANT);
    guest_st8(obj + FX_PRIORITY, v == 0 ? 0xFF : 1);
    if (guest_ld8(owner + FX_ANIM) != F10_POSE_ANIM) {
        guest_lock_add8(obj + FX_STATE, 2);
        guest_st8(obj + FX_ACTIVE, 0);
        free_obj(obj);
        return;
    }
    if (v == 0 && guest_ld8(obj + FX_SUBSTATE) == 0 && guest_ld8(owner + FX_CUE_TAG) != 0) {
        guest_st8(obj + FX_SUBSTATE, 1);
        fx_anim_start(obj, true, F10_POSE_ANIM, F10_POSE_SWITCH_SUB);
        guest_call_cdecl(gfn::fighter10_fxa_spawn_5, {obj});
    }
}

// ---- Type 4: the frame-picked overlay ------------------------------------------------------

namespace {

// The fighter's frame byte names the overlay's frame in its low four bits.
void frame_pick(guest_addr obj, bool only_on_change)
{
    const uint8_t b = guest_ld8(guest_ld32(obj + FX_OWNER) + FX_CUE_TAG);
    if ((b & 0x0F) == 0)
        return;
    if (only_on_change && b == guest_ld8(obj + F10_LAST_PICK))
        return;
    guest_st8(obj + F10_LAST_PICK, b);
    guest_call_cdecl(gfn::anim_fighter_set_at, {obj, FX_ANIM_FIGHTER, F10_OVERLAY_SUB, (uint32_t)(b & 0x0F) - 1});
}

guest_addr spawn_overlay(guest_addr owner)
{
    const guest_addr obj = spawn(owner, 0, gfn::fighter10_fxa_4_dispatch.addr, F10_ID_OVERLAY);
    if (obj != 0)
        guest_st16(obj + FX_TIMER, guest_ld16(owner + FX_ANIM_WORD));
    return obj;
}

} // namespace

GUEST_FUNCTION(fighter10_fxa_spawn_7)
{
    const guest_addr owner = guest_arg32(0);
    guest_cpu()->eax = spawn_overlay(owner);
}

// The second entry lies past the routine's own pushes of list and link; the
// title never enters it, so it is served as the whole routine.
GUEST_FUNCTION(fighter10_fxa_spawn_8)
{
    const guest_addr owner = guest_arg32(0);
    guest_cpu()->eax = spawn_overlay(owner);
}

GUEST_FUNCTION(fighter10_fxa_4_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_jump(obj, F10_OVERLAY_STATES);
}

GUEST_FUNCTION(fighter10_fxa_4_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_next_state(obj);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, F10_OVERLAY_LAYER);
    guest_st8(obj + F10_LAST_PICK, 0xFF);
    take_xy(obj, owner);
    frame_pick(obj, false);
    guest_call_cdecl(gfn::fighter10_fxa_4_run, {obj});
}

GUEST_FUNCTION(fighter10_fxa_4_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    frame_pick(obj, true);
    if (guest_ld8(owner + FX_CUE_TAG) == 0 || guest_ld16(owner + FX_ANIM_WORD) != guest_ld16(obj + FX_TIMER)) {
        guest_lock_add8(obj + FX_STATE, 1);
        guest_st8(obj + FX_ACTIVE, 0);
    }
}

// ---- Type 5: the opponent's particles -----------------------------------------------------------

GUEST_FUNCTION(fighter10_fxa_spawn_10)
{
    const guest_addr fighter = guest_arg32(0);
    const guest_addr obj = spawn(guest_ld32(fighter + F10_LINK), 0, gfn::fighter10_fxa_5_dispatch.addr,
                                 F10_ID_PARTICLES);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(fighter + FX_CHARACTER));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter10_fxa_5_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    if (guest_ld8(obj + FX_STATE) >= 2) {
        free_obj(obj);
        return;
    }
    const guest_addr opponent = guest_ld32(obj + FX_OWNER);
    if (guest_ld8(obj + FX_VARIANT) == 0) {
        guest_call_cdecl(gfn::fighter10_fxa_5_emitter, {obj, opponent});
        return;
    }
    GuestCpuState* c = guest_cpu();
    const uint32_t saved_ebx = c->ebx;
    c->ebx = obj;
    guest_call(gfn::fighter10_fxa_5_particle, GUEST_CONV_REGISTER, {opponent});
    guest_cpu()->ebx = saved_ebx;
}

namespace {

// State 0 of emitter and particle: fighter 10's look (the opponent's own
// link) with its layer, drawn on top.
guest_addr take_fighter_look(guest_addr obj, guest_addr opponent)
{
    guest_st8(obj + FX_STATE, 1);
    const guest_addr look = guest_ld32(opponent + F10_LINK);
    fx_look_copy_layer(obj, look);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    return look;
}

} // namespace

GUEST_FUNCTION(fighter10_fxa_5_emitter)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr opponent = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, guest_ld8(opponent + FX_LAYER));
    if (guest_ld8(obj + FX_STATE) == 0) {
        const guest_addr look = take_fighter_look(obj, opponent);
        take_xy(obj, look);
        guest_st16(obj + F10_LEFT, F10_PARTICLES);
        return;
    }
    if (guest_ld8(opponent + F10_OPPONENT_GONE) != 0) {
        free_obj(obj);
        return;
    }
    if (!caught(opponent)) {
        guest_call_cdecl(gfn::object_color_effect_update, {opponent, F10_COLOUR_REFRESH});
        free_obj(obj);
        return;
    }
    guest_call_cdecl(gfn::object_color_effect_update, {opponent, F10_COLOUR_HELD});
    if (guest_ld16(obj + F10_LEFT) == 0)
        return;
    // The count goes down whether or not the pool gave a particle.
    const guest_addr p = guest_call_cdecl(gfn::object_alloc, {0, FX_LIST_STILL, FX_LINK_HEAD});
    if (p != 0) {
        guest_st32(p + FX_ROUTINE, gfn::fighter10_fxa_5_dispatch.addr);
        guest_st8(p + FX_VARIANT, (uint8_t)((fx_frame_counter() & 3u) + 1));
        guest_st8(p + FX_SELECT, 0);
        guest_st32(p + FX_OWNER, opponent);
        guest_st8(p + FX_CHARACTER, guest_ld8(guest_ld32(opponent + F10_LINK) + FX_CHARACTER));
        guest_st16(p + FX_ID, F10_ID_PARTICLES);
        const uint32_t r1 = guest_call_cdecl(gfn::rng_next) & 0x3F;
        guest_st32(p + F10_OFF_X, (uint32_t)((int32_t)r1 - 32));
        const uint32_t r2 = guest_call_cdecl(gfn::rng_next) & 0x3F;
        guest_st32(p + F10_OFF_Y, (uint32_t)(64 - (int32_t)r2));
    }
    guest_lock_add16(obj + F10_LEFT, 0xFFFF);
}

GUEST_FUNCTION(fighter10_fxa_5_particle)
{
    const guest_addr obj = guest_cpu()->ebx;
    const guest_addr opponent = guest_arg32(0);
    guest_st8(obj + FX_LAYER, guest_ld8(opponent + FX_LAYER));
    if (guest_ld8(obj + FX_STATE) == 0) {
        take_fighter_look(obj, opponent);
        fx_anim_start(obj, false, FX_ANIM_SIMPLE, (uint8_t)(guest_ld8(obj + FX_VARIANT) - 1));
        guest_st16(obj + FX_TIMER, F10_PARTICLE_LIFE);
        guest_st8(obj + FX_ACTIVE, 0);
        guest_st16(obj + FX_FACING, guest_ld16(opponent + FX_FACING));
        if (facing(opponent))
            guest_st32(obj + F10_OFF_X, (uint32_t)(-(int32_t)guest_ld32(obj + F10_OFF_X)));
        return;
    }
    if (guest_ld8(obj + FX_SUBSTATE) != 0) {
        if (fx_anim_step(obj, false))
            free_obj(obj);
        return;
    }
    if (guest_ld8(opponent + F10_OPPONENT_GONE) != 0) {
        free_obj(obj);
        return;
    }
    if (!caught(opponent)) {
        guest_st8(obj + FX_SUBSTATE, 1);
        fx_anim_start(obj, false, FX_ANIM_SIMPLE, F10_FADE_SUB);
        return;
    }
    guest_st8(obj + FX_ACTIVE, 1);
    guest_stf32(obj + FX_X, (float)((double)guest_ldf32(opponent + FX_X) +
                                    (double)(int32_t)guest_ld32(obj + F10_OFF_X) * step_x()));
    guest_stf32(obj + FX_Y, (float)((double)guest_ldf32(opponent + FX_Y) +
                                    (double)(int32_t)guest_ld32(obj + F10_OFF_Y) * step_y()));
    fx_anim_step(obj, false);
}

GUEST_MODULE_LIST(title_effects_fighter10_fxa_functions, "title/effects/fighter10_fxa", FIGHTER10_FXA_FUNCTIONS);
