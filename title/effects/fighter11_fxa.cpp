// Fighter 11's effects: a short burst bound to the fighter's animation, the
// match-long overlay whose sub-animation the fighter's frames name, the
// after-image trail (an unseen emitter that drops a fading copy every fourth
// counted frame), and the attack pieces that stand at the fighter, play its
// animation 23 and register for hit detection every frame.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/effects/effect_frame.h"
#include "title/effects/entries/visual_01_12.h"

#define FIGHTER11_FXA_FUNCTIONS(FN)                          \
    FN(fighter11_fxa_spawn_1, CDECL, 2)                      \
    FN(fighter11_fxa_0_dispatch, CDECL, 1)                   \
    FN(fighter11_fxa_0_start, CDECL, 2)                      \
    FN(fighter11_fxa_0_run, CDECL, 2)                        \
    FN(fighter11_fxa_spawn_2, CDECL, 1)                      \
    FN(fighter11_fxa_1_dispatch, CDECL, 1)                   \
    FN(fighter11_fxa_1_start, CDECL, 2)                      \
    FN(fighter11_fxa_1_run, CDECL, 2)                        \
    FN(fighter11_fxa_spawn_3, CDECL, 2)                      \
    FN(fighter11_fxa_spawn_4, REGISTER, 0) /* edi emitter, esi fighter */ \
    FN(fighter11_fxa_2_dispatch, CDECL, 1)                   \
    FN(fighter11_fxa_2_start, CDECL, 2)                      \
    FN(fighter11_fxa_2_run, CDECL, 2)                        \
    FN(fighter11_fxa_2_end, CDECL, 1)                        \
    FN(fighter11_fxa_spawn_6, CDECL, 3)                      \
    FN(fighter11_fxa_3_dispatch, CDECL, 1)                   \
    FN(fighter11_fxa_3_start, CDECL, 2)                      \
    FN(fighter11_fxa_3_run, CDECL, 2)
FIGHTER11_FXA_FUNCTIONS(GUEST_DECLARE)

namespace {

// Title data and scene values.
constexpr guest_addr F11_BURST_STATES = 0x2F061C;
constexpr guest_addr F11_OVERLAY_STATES = 0x2F062C;
constexpr guest_addr F11_TRAIL_STATES = 0x2F063C;
constexpr guest_addr F11_PIECE_STATES = 0x2F064C;
constexpr guest_addr F11_OVERLAY_HOLD = 0x5F8F04; // u8: the overlay keeps its frame while set

constexpr uint16_t F11_ID_BURST = 0x0A00;
constexpr uint16_t F11_ID_OVERLAY = 0x0A01;
constexpr uint16_t F11_ID_TRAIL = 0x0A02;
constexpr uint16_t F11_ID_PIECE = 0x0A03;
constexpr uint8_t F11_BURST_SUB = 26;
constexpr uint8_t F11_COPY_ANIM = 28;
constexpr uint16_t F11_COPY_LIFE = 23;
constexpr uint16_t F11_CLOCK_STEP = 0x4000; // four steps a copy
constexpr uint16_t F11_PIECE_LIFE = 32;
constexpr uint8_t F11_TIMED = 0x80;
constexpr uint8_t F11_STATE_DONE = 3;

// Fields.
constexpr guest_addr F11_SAVED_WORD = 0xD0;  // u32, burst: the owner's animation word
constexpr guest_addr F11_OVERLAY_NOW = 0xD4; // u32, overlay: the sub-animation playing
constexpr guest_addr F11_FIGHTER = 0xD4;     // u32, trail: the fighter
constexpr guest_addr F11_LIVE = FX_FLAG;     // u8, trail: 1 while alive
constexpr guest_addr F11_CLOCK = FX_TIMER;   // u16, emitter
constexpr guest_addr F11_LEFT = FX_TIMER2;   // s16, copy and timed piece
constexpr guest_addr F11_STOP_ON_GROUND = FX_SELECT;
constexpr guest_addr F11_DIRECTION = FX_TIMER; // s16, piece
constexpr guest_addr F11_PIECE_VARIANT = FX_SELECT;
constexpr guest_addr F11_PIECE_TIMED = FX_SELECT2;
constexpr guest_addr F11_COLOUR_SLOT = 0x13E; // s16, inside the DisplayState
constexpr guest_addr F11_OWNER_MODE = 0x05;
constexpr guest_addr F11_OWNER_PAUSE = FX_REARM; // +0x1B4, the fighter's hit pause
constexpr guest_addr F11_OWNER_GROUND = 0x20D;
constexpr guest_addr F11_OWNER_TRAIL = 0x2DC; // s32
constexpr uint8_t F11_AIRBORNE = 2;

void copy_pos(guest_addr obj, guest_addr from, int n)
{
    for (int i = 0; i < n; i++)
        guest_st32(obj + FX_X + 4 * i, guest_ld32(from + FX_X + 4 * i));
}

guest_addr spawn(guest_addr owner, guest_addr routine, uint16_t id, uint8_t variant = 0)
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

void free_obj(guest_addr obj) { guest_call_cdecl(gfn::object_free, {obj}); }

} // namespace

// ---- Type 0: the burst ----------------------------------------------------------------

GUEST_FUNCTION(fighter11_fxa_spawn_1)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    guest_cpu()->eax = spawn(owner, gfn::fighter11_fxa_0_dispatch.addr, F11_ID_BURST, variant);
}

GUEST_FUNCTION(fighter11_fxa_0_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_call(obj, F11_BURST_STATES);
}

GUEST_FUNCTION(fighter11_fxa_0_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    fx_look_copy_layer(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    int16_t dx = 0, dy = 0;
    const uint8_t variant = guest_ld8(obj + FX_VARIANT);
    if (variant != 0) {
        // Jittered beside the fighter, on a colour slot three below its own.
        dx = guest_ld16(obj + FX_FACING) == 0 ? 15 : -15;
        dx = (int16_t)(dx + (guest_call_cdecl(gfn::rng_next) & 7));
        dy = (int16_t)((guest_call_cdecl(gfn::rng_next) & 7) + 37);
        guest_lock_add16(obj + F11_COLOUR_SLOT, (uint16_t)-3);
    }
    guest_stf32(obj + FX_X, (float)((double)guest_ldf32(owner + FX_X) + (double)dx * guest_ldf32(FX_STEP_X)));
    guest_stf32(obj + FX_Y, (float)((double)guest_ldf32(owner + FX_Y) + (double)dy * guest_ldf32(FX_STEP_Y)));
    guest_st32(obj + F11_SAVED_WORD, guest_ld16(owner + FX_ANIM_WORD));
    fx_anim_start(obj, false, FX_ANIM_SIMPLE, (uint8_t)(F11_BURST_SUB + variant));
}

GUEST_FUNCTION(fighter11_fxa_0_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    if (guest_ld32(obj + F11_SAVED_WORD) == guest_ld16(owner + FX_ANIM_WORD) && !fx_anim_step(obj, false))
        return;
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    guest_st8(obj + FX_ACTIVE, 0);
    free_obj(obj);
}

// ---- Type 1: the frame-driven overlay ----------------------------------------------------

GUEST_FUNCTION(fighter11_fxa_spawn_2)
{
    const guest_addr owner = guest_arg32(0);
    const guest_addr obj = spawn(owner, gfn::fighter11_fxa_1_dispatch.addr, F11_ID_OVERLAY);
    if (obj != 0)
        guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter11_fxa_1_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_call(obj, F11_OVERLAY_STATES);
}

GUEST_FUNCTION(fighter11_fxa_1_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner);
    guest_st8(obj + FX_PRIORITY, 0xFF);
    guest_st32(obj + F11_OVERLAY_NOW, 0);
    guest_call_cdecl(gfn::fighter11_fxa_1_run, {obj, owner});
}

GUEST_FUNCTION(fighter11_fxa_1_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_ACTIVE, 0);
    if (guest_ld8(owner + FX_ACTIVE) == 0)
        return;
    const uint32_t k = (uint32_t)(int32_t)(int8_t)guest_ld8(owner + FX_CUE17);
    if (k == 0 || k >= 32)
        return; // names no overlay: hidden
    guest_st8(obj + FX_ACTIVE, 1);
    copy_pos(obj, owner, 2);
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    if (guest_ld32(obj + F11_OVERLAY_NOW) != k) {
        guest_st32(obj + F11_OVERLAY_NOW, k);
        fx_anim_start(obj, false, FX_ANIM_SIMPLE, (uint8_t)k);
        return;
    }
    if (guest_ld8(F11_OVERLAY_HOLD) == 0)
        fx_anim_step(obj, false); // loops as its frames say
}

// ---- Type 2: the after-image trail ---------------------------------------------------------

namespace {

guest_addr spawn_trail(guest_addr owner, guest_addr fighter, uint8_t variant, guest_addr reference)
{
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = reference != 0 ? FX_LINK_BESIDE : FX_LINK_HEAD;
    s.reference = reference;
    s.routine = gfn::fighter11_fxa_2_dispatch.addr;
    s.id = F11_ID_TRAIL;
    s.variant = variant;
    const guest_addr obj = fx_spawn(s);
    if (obj == 0)
        return 0;
    guest_st8(obj + F11_LIVE, 1);
    guest_st32(obj + F11_FIGHTER, fighter);
    guest_st8(obj + FX_CHARACTER, guest_ld8(fighter + FX_CHARACTER));
    return obj;
}

void trail_end(guest_addr obj)
{
    guest_st8(obj + F11_LIVE, 0);
    guest_st8(obj + FX_STATE, F11_STATE_DONE);
    guest_st8(obj + FX_ACTIVE, 0);
    free_obj(obj);
}

} // namespace

GUEST_FUNCTION(fighter11_fxa_spawn_3)
{
    const guest_addr fighter = guest_arg32(0);
    const uint8_t stop_on_ground = (uint8_t)guest_arg32(1);
    const guest_addr obj = spawn_trail(fighter, fighter, 0, 0);
    if (obj != 0)
        guest_st8(obj + F11_STOP_ON_GROUND, stop_on_ground);
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter11_fxa_spawn_4)
{
    const guest_addr emitter = guest_cpu()->edi;
    const guest_addr fighter = guest_cpu()->esi;
    guest_cpu()->eax = spawn_trail(emitter, fighter, 1, emitter);
}

GUEST_FUNCTION(fighter11_fxa_2_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_call_with(obj, F11_TRAIL_STATES, FX_STATE, guest_ld32(obj + F11_FIGHTER));
}

GUEST_FUNCTION(fighter11_fxa_2_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    if (guest_ld8(obj + FX_VARIANT) == 0) {
        guest_st8(obj + FX_ACTIVE, 0);
        guest_st16(obj + F11_CLOCK, 0);
        return;
    }
    fx_look_copy(obj, fighter);
    guest_lock_add16(obj + F11_COLOUR_SLOT, 4);
    guest_st8(obj + FX_PRIORITY, 1);
    guest_st8(obj + FX_LAYER, guest_ld8(fighter + FX_LAYER));
    copy_pos(obj, fighter, 3);
    guest_st16(obj + F11_LEFT, F11_COPY_LIFE);
    const int8_t k = (int8_t)guest_ld8(fighter + FX_CUE17);
    if (k >= 0x20)
        fx_anim_start(obj, false, F11_COPY_ANIM, (uint8_t)(k & 15));
}

GUEST_FUNCTION(fighter11_fxa_2_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr fighter = guest_arg32(1);
    if (guest_ld8(guest_ld32(obj + FX_OWNER) + F11_LIVE) == 0 || guest_ld8(fighter + F11_OWNER_MODE) != 0) {
        trail_end(obj);
        return;
    }
    const int8_t layer = (int8_t)(guest_ld8(obj + FX_PRIORITY) + guest_ld8(fighter + FX_LAYER));
    guest_st8(obj + FX_LAYER, (uint8_t)(layer > 7 ? 7 : layer < 0 ? 0 : layer));
    const bool paused = guest_ld8(fighter + F11_OWNER_PAUSE) != 0;
    if (guest_ld8(obj + FX_VARIANT) != 0) {
        if (!paused) {
            guest_lock_add16(obj + F11_LEFT, 0xFFFF);
            if (guest_ld16(obj + F11_LEFT) == 0) {
                trail_end(obj);
                return;
            }
        }
        // Recoloured for its last 15 frames, blinking for its last 5.
        const int16_t t = (int16_t)guest_ld16(obj + F11_LEFT);
        if (t < 16)
            guest_st16(obj + F11_COLOUR_SLOT, (uint16_t)(guest_ld16(fighter + F11_COLOUR_SLOT) + 5));
        if (t < 6)
            guest_lock_xor8(obj + FX_ACTIVE, 1);
    } else if (!paused) {
        if (guest_ld8(obj + F11_STOP_ON_GROUND) != 0 && guest_ld8(fighter + F11_OWNER_GROUND) != F11_AIRBORNE) {
            // Off the clock's beat for good: no further copies.
            guest_lock_add16(obj + F11_CLOCK, 1);
            guest_st8(obj + F11_STOP_ON_GROUND, 0);
        }
        guest_lock_add16(obj + F11_CLOCK, F11_CLOCK_STEP);
        if (guest_ld16(obj + F11_CLOCK) == 0) {
            GuestCpuState* c = guest_cpu();
            const uint32_t saved_edi = c->edi, saved_esi = c->esi;
            c->edi = obj;
            c->esi = fighter;
            guest_call(gfn::fighter11_fxa_spawn_4, GUEST_CONV_REGISTER, {});
            c = guest_cpu();
            c->edi = saved_edi;
            c->esi = saved_esi;
        }
    }
    if ((int32_t)guest_ld32(fighter + F11_OWNER_TRAIL) <= 0)
        trail_end(obj);
}

GUEST_FUNCTION(fighter11_fxa_2_end)
{
    trail_end(guest_arg32(0));
}

// ---- Type 3: attack pieces -------------------------------------------------------------------

GUEST_FUNCTION(fighter11_fxa_spawn_6)
{
    const guest_addr owner = guest_arg32(0);
    const uint8_t variant = (uint8_t)guest_arg32(1);
    const uint8_t attack = (uint8_t)guest_arg32(2);
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter11_fxa_3_dispatch.addr;
    s.id = F11_ID_PIECE;
    s.select = variant & 0x7F;
    s.select2 = variant & F11_TIMED;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0) {
        guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
        guest_st8(obj + FX_ATTACK, attack);
    }
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter11_fxa_3_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = fx_dispatch_call(obj, F11_PIECE_STATES);
}

GUEST_FUNCTION(fighter11_fxa_3_start)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    fx_next_state(obj);
    fx_look_copy_layer(obj, owner);
    fx_arm_attack(obj, guest_ld8(obj + FX_ATTACK));
    copy_pos(obj, owner, 3);
    const uint8_t variant = guest_ld8(obj + F11_PIECE_VARIANT);
    const bool timed = guest_ld8(obj + F11_PIECE_TIMED) != 0;
    const int16_t d = ((variant & 1u) != 0 && !timed) ? 1 : -1;
    guest_st16(obj + F11_DIRECTION, (uint16_t)d);
    guest_st16(obj + F11_LEFT, F11_PIECE_LIFE);
    guest_st8(obj + FX_PRIORITY, (uint8_t)d);
    const uint8_t sub = (uint8_t)(variant + 3 + (timed ? 4 : 0));
    fx_anim_start(obj, true, FX_ANIM_FIGHTER, sub);
}

GUEST_FUNCTION(fighter11_fxa_3_run)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    if (guest_ld8(obj + F11_PIECE_TIMED) == 0) {
        if (fx_anim_step(obj, true)) {
            guest_st8(obj + FX_ACTIVE, 0);
            free_obj(obj);
            return;
        }
        fx_register_hit(obj);
        return;
    }
    fx_anim_step(obj, true);
    guest_lock_add16(obj + F11_LEFT, 0xFFFF);
    if ((int16_t)guest_ld16(obj + F11_LEFT) > 0) {
        fx_register_hit(obj);
        return;
    }
    const uint8_t variant = guest_ld8(obj + F11_PIECE_VARIANT);
    if (variant > 1) {
        guest_st8(obj + FX_ACTIVE, 0);
        free_obj(obj);
        return;
    }
    guest_lock_add8(obj + FX_STATE, 1);
    fx_anim_start(obj, true, FX_ANIM_FIGHTER, (uint8_t)(variant + 11));
}

GUEST_MODULE_LIST(title_effects_fighter11_fxa_functions, "title/effects/fighter11_fxa", FIGHTER11_FXA_FUNCTIONS);
