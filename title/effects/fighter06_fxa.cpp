#include "title/effects/fighter06_fxa.h"

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/core/entries/platform.h"
#include "title/effects/effect_frame.h"
#include "title/sound/entries/sound.h"

namespace {

constexpr uint16_t F06FX1_ID = 0x501;
constexpr uint16_t F06FX2_ID = 0x502;
constexpr uint8_t F06FX_ENDED = 3;
constexpr uint8_t F06FX1_SHARD_LAYER = 12;
constexpr uint8_t F06FX1_BURST_SOUND = 32;
constexpr uint8_t F06FX2_LAYER = 7;

float f32(guest_addr a) { return guest_ldf32(a); }

guest_addr spawn(guest_addr owner, guest_addr parent)
{
    FxSpawn s;
    s.owner = owner;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter06_fxa_1_dispatch.addr;
    s.id = F06FX1_ID;
    s.parent = parent;
    return fx_spawn(s);
}

void end_free(guest_addr obj)
{
    guest_st8(obj + FX_STATE, F06FX_ENDED);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_call_cdecl(gfn::object_free, {obj});
}

// The shards' common set-up around their own offset and speed.
void shard(uint8_t sub, double dx, double dy, float vx)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr parent = guest_ld32(obj + FX_PARENT);
    fx_look_copy(obj, parent);
    guest_st16(obj + FX_FACING, guest_ld8(obj + FX_SELECT2));
    guest_st8(obj + FX_LAYER, F06FX1_SHARD_LAYER);
    guest_stf32(obj + FX_X, (float)((double)f32(parent + FX_X) + dx));
    guest_stf32(obj + FX_Y, (float)((double)f32(parent + FX_Y) + dy));
    for (guest_addr f : {(guest_addr)FX_VEL_X, (guest_addr)FX_VEL_Y, (guest_addr)FX_ACC_X, (guest_addr)FX_ACC_Y})
        guest_stf32(obj + f, 0.0f);
    guest_stf32(obj + FX_VEL_X, vx);
    guest_st32(obj + FX_EXTENT_V, 0x30301010);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, sub});
}

void linger(guest_addr obj)
{
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    if (guest_ld8(owner + FX_LIST) == 0) {
        if (guest_ld8(owner + F06_OWNER_STRUCK) != 0) {
            end_free(obj);
            return;
        }
        if (guest_ld8(owner + F06_OWNER_PAUSE) != 0) {
            guest_st8(obj + FX_ACTIVE, 1);
            return;
        }
    }
    if ((guest_lock_add16(obj + FX_TIMER, 0xFFFF) & 0xFFFF) == 1) {
        end_free(obj);
        return;
    }
    guest_st8(obj + FX_ACTIVE, 1);
    if (guest_ld8(obj + FX_SELECT) != 0)
        fx_blink(obj);
}

} // namespace

// ---- Type 1 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter06_fxa_spawn_1) { guest_cpu()->eax = spawn(guest_arg32(0), 0); }

GUEST_FUNCTION(fighter06_fxa_spawn_2)
{
    const guest_addr parent = guest_cpu()->esi;
    static const uint8_t rows[10][3] = {{1, 0, 0}, {1, 1, 1}, {2, 0, 0}, {2, 0, 1}, {3, 0, 0},
                                        {3, 0, 1}, {3, 1, 0}, {3, 1, 1}, {3, 2, 0}, {3, 2, 1}};
    for (const auto& r : rows) {
        const guest_addr obj = spawn(guest_ld32(parent + FX_OWNER), parent);
        if (obj == 0)
            continue;
        guest_st8(obj + FX_VARIANT, r[0]);
        guest_st8(obj + FX_SELECT, r[1]);
        guest_st8(obj + FX_SELECT2, r[2]);
    }
}

GUEST_FUNCTION(fighter06_fxa_1_dispatch) { guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F06FX1_STATES); }

GUEST_FUNCTION(fighter06_fxa_1_start)
{
    const guest_addr obj = guest_arg32(0);
    guest_lock_add8(obj + FX_STATE, 1);
    guest_cpu()->eax = fx_dispatch_jump(obj, F06FX1_INITS, FX_VARIANT);
}

GUEST_FUNCTION(fighter06_fxa_1_frame_dispatch)
{
    guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F06FX1_FRAMES, FX_VARIANT);
}

GUEST_FUNCTION(fighter06_fxa_1_init_burst)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, 0);
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, 12});
}

GUEST_FUNCTION(fighter06_fxa_1_init_shard_a)
{
    const bool side = guest_ld8(guest_arg32(0) + FX_SELECT2) != 0;
    shard(13, f32(side ? F06FX1_A_OFFSET_1 : F06FX1_A_OFFSET_0), 0.0, f32(side ? F06FX1_A_SPEED_1 : F06FX1_A_SPEED_0));
}

GUEST_FUNCTION(fighter06_fxa_1_init_shard_b)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr e = F06FX1_SHARDS_B + 8u * guest_ld8(obj + FX_SELECT);
    const bool side = guest_ld8(obj + FX_SELECT2) != 0;
    float dx = f32(e), vx = f32(e + 4);
    if (!side) {
        dx = -dx;
        vx = -vx;
    }
    shard(14, dx, 0.0, vx);
}

GUEST_FUNCTION(fighter06_fxa_1_init_shard_c)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr e = F06FX1_SHARDS_C + 12u * guest_ld8(obj + FX_SELECT);
    const bool side = guest_ld8(obj + FX_SELECT2) != 0;
    const float dx = side ? -f32(e) : f32(e);
    const float vx = side ? f32(e + 8) : -f32(e + 8);
    shard(15, dx, f32(e + 4), vx);
}

GUEST_FUNCTION(fighter06_fxa_1_burst)
{
    const guest_addr obj = guest_arg32(0);
    if (fx_anim_step(obj, true)) {
        end_free(obj);
        return;
    }
    if (guest_ld8(obj + FX_CUE_TAG) == 0)
        return;
    guest_st8(obj + FX_CUE_TAG, 0);
    GuestCpuState* const cpu = guest_cpu();
    const uint32_t esi = cpu->esi;
    cpu->esi = obj;
    guest_call(gfn::fighter06_fxa_spawn_2, GUEST_CONV_REGISTER, {});
    cpu->esi = esi;
    guest_call_cdecl(gfn::sound_character_play, {obj, F06FX1_BURST_SOUND});
}

GUEST_FUNCTION(fighter06_fxa_1_fly)
{
    const guest_addr obj = guest_arg32(0);
    guest_stf32(obj + FX_X, (float)((double)f32(obj + FX_X) + f32(obj + FX_VEL_X)));
    guest_stf32(obj + FX_VEL_X, (float)((double)f32(obj + FX_VEL_X) + f32(obj + FX_ACC_X)));
    guest_call_cdecl(gfn::anim_fighter_step, {obj});
    if (guest_call_cdecl(gfn::object_screen_pos, {obj}) == 0)
        end_free(obj);
}

GUEST_FUNCTION(fighter06_fxa_1_init_pose)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_lock_add8(obj + FX_STATE, 1);
    fx_look_copy(obj, owner);
    guest_st16(obj + FX_FACING, guest_ld16(owner + FX_FACING));
    guest_st8(obj + FX_LAYER, 0);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_FIGHTER, 24});
}

GUEST_FUNCTION(fighter06_fxa_1_free)
{
    const guest_addr obj = guest_arg32(0);
    guest_st8(obj + FX_STATE, F06FX_ENDED);
    guest_call_cdecl(gfn::object_free, {obj});
}

GUEST_FUNCTION(fighter06_fxa_1_play_free)
{
    const guest_addr obj = guest_arg32(0);
    if (!fx_anim_step(obj, true))
        return;
    guest_st8(obj + FX_STATE, F06FX_ENDED);
    guest_call_cdecl(gfn::object_free, {obj});
}

// ---- Type 2 ----------------------------------------------------------------------------

GUEST_FUNCTION(fighter06_fxa_spawn_3)
{
    const guest_addr fighter = guest_arg32(0);
    const uint8_t blink = (uint8_t)guest_arg32(1);
    const uint16_t duration = (uint16_t)guest_arg32(2);
    FxSpawn s;
    s.owner = fighter;
    s.list = FX_LIST_STILL;
    s.link = FX_LINK_HEAD;
    s.routine = gfn::fighter06_fxa_2_dispatch.addr;
    s.id = F06FX2_ID;
    s.select = blink;
    const guest_addr obj = fx_spawn(s);
    if (obj != 0)
        guest_st16(obj + FX_TIMER, duration);
    guest_cpu()->eax = obj;
}

GUEST_FUNCTION(fighter06_fxa_2_dispatch) { guest_cpu()->eax = fx_dispatch_jump(guest_arg32(0), F06FX2_STATES); }

GUEST_FUNCTION(fighter06_fxa_2_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_lock_add8(obj + FX_STATE, 1);
    guest_st8(obj + FX_ACTIVE, 1);
    fx_look_copy(obj, owner);
    guest_st8(obj + FX_LAYER, F06FX2_LAYER);
    guest_st32(obj + FX_X, guest_ld32(owner + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(owner + FX_Y));
    linger(obj);
}

GUEST_FUNCTION(fighter06_fxa_2_linger) { linger(guest_arg32(0)); }

GUEST_MODULE_LIST(title_effects_fighter06_fxa_functions, "title/effects/fighter06_fxa", TITLE_FIGHTER06_FXA_FUNCTIONS);
