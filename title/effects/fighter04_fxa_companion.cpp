// Fighter 4's companions (effect type 2): the frame, the mode dispatcher,
// the mode pick and the routines the groups share.
#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "title/effects/effect_frame.h"
#include "title/effects/fighter04_fxa.h"

namespace {

constexpr uint32_t F04FX2_COUNT = 8;
constexpr uint16_t F04FX2_ID = 0x302;
constexpr uint8_t F04FX2_FIRST_MODE = 4;
constexpr uint8_t F04FX2_ANIM_SUB = 8;
constexpr uint8_t F04_STATE_SPECIAL = 21;
constexpr uint8_t F04_STATE_VOLLEY = 22;
constexpr uint8_t F04_STATE_SUPER = 29;

uint32_t rand_int() { return guest_call_cdecl(gfn::rng_rand_int, {}); }

void cancel(guest_addr obj, guest_addr owner)
{
    guest_st8(owner + FXO_MODE_REQUEST, 0);
    guest_st8(obj + F04FX2_WANTED_MODE, 0);
}

enum class Guard { None, Volley, Mirror, Charge };

// The group stubs: a guard, then the jump by the sub-state.
void group_stub(guest_addr table, Guard guard)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    const uint8_t state = guest_ld8(owner + F04_OWNER_STATE);
    const uint8_t request = guest_ld8(owner + FXO_MODE_REQUEST);
    const bool stale_request = request != 0 && request != guest_ld8(obj + F04FX2_WANTED_MODE);
    switch (guard) {
    case Guard::None:
        break;
    case Guard::Volley:
        if (state != F04_STATE_VOLLEY)
            cancel(obj, owner);
        break;
    case Guard::Mirror:
        if (state == F04_STATE_SPECIAL && stale_request)
            cancel(obj, owner);
        break;
    case Guard::Charge:
        if (state == F04_STATE_SUPER && stale_request) {
            cancel(obj, owner);
            return;
        }
        break;
    }
    fx_dispatch_call_with(obj, table, FX_SUBSTATE, owner);
}

void spark_reset(guest_addr lives)
{
    GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->eax;
    const guest_addr owner = guest_arg32(0);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, 4 + (rand_int() & 3)});
    const uint32_t esi = cpu->esi;
    cpu->esi = obj;
    guest_call_cdecl(gfn::fighter04_fxa_2_spark_scatter, {owner});
    cpu->esi = esi;
    guest_st16(obj + FX_TIMER2, guest_ld16(lives + 2 * (rand_int() & 15)));
    guest_st16(obj + FX_TIMER, (uint16_t)((rand_int() & 7) + 7));
}

} // namespace

uint8_t f04fx2_pick_mode(guest_addr obj, guest_addr owner)
{
    int8_t m = 0;
    if (guest_ld8(owner + FX_SUBSTATE) == 0) {
        m = (int8_t)guest_ld8(F04FX2_STATE_MODES + guest_ld8(owner + F04_OWNER_STATE));
        if (m < 0)
            m = (int8_t)guest_ld8(owner + FXO_MODE_REQUEST);
    }
    guest_st8(obj + F04FX2_WANTED_MODE, (uint8_t)m);
    return (uint8_t)m;
}

void f04fx2_show_or_cancel(guest_addr obj, guest_addr owner)
{
    GuestCpuState* const cpu = guest_cpu();
    cpu->eax = owner;
    cpu->ecx = obj;
    guest_call(gfn::fighter04_fxa_2_show_or_cancel, GUEST_CONV_REGISTER, {});
}

GUEST_FUNCTION(fighter04_fxa_spawn_5)
{
    const guest_addr owner = guest_arg32(0);
    for (uint32_t i = 0; i < F04FX2_COUNT; i++) {
        FxSpawn s;
        s.owner = owner;
        s.list = FX_LIST_RUNNING;
        s.link = FX_LINK_HEAD;
        s.routine = gfn::fighter04_fxa_2_dispatch.addr;
        s.id = F04FX2_ID;
        s.select = (uint8_t)i;
        const guest_addr obj = fx_spawn(s);
        if (obj == 0)
            continue;
        guest_st8(obj + FX_CHARACTER, guest_ld8(owner + FX_CHARACTER));
        guest_st8(obj + F04FX2_WANTED_MODE, F04FX2_FIRST_MODE);
    }
}

GUEST_FUNCTION(fighter04_fxa_2_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    guest_st8(obj + FX_ACTIVE, 0);
    guest_st8(obj + FX_LAYER, guest_ld8(owner + FX_LAYER));
    fx_dispatch_call_with(obj, F04FX2_STATES, FX_STATE, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_init)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    guest_st8(obj + FX_STATE, (uint8_t)(guest_ld8(obj + FX_STATE) + 1));
    fx_look_copy_layer(obj, owner);
    guest_call_cdecl(gfn::anim_set, {obj, FX_ANIM_SIMPLE, F04FX2_ANIM_SUB});
    guest_call_cdecl(gfn::fighter04_fxa_2_mode_dispatch, {obj, owner});
}

GUEST_FUNCTION(fighter04_fxa_2_mode_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    const guest_addr owner = guest_arg32(1);
    if (guest_ld8(owner + FX_ACTIVE) == 0) {
        guest_st8(obj + FX_ACTIVE, 0);
        return;
    }
    const uint8_t wanted = guest_ld8(obj + F04FX2_WANTED_MODE);
    if (wanted != guest_ld8(obj + F04FX2_MODE)) {
        guest_st8(obj + FX_STEP, 0);
        guest_st8(obj + FX_PHASE, 0);
        guest_st8(obj + FX_SUBSTATE, 0);
        guest_st8(obj + F04FX2_MODE, wanted);
        return;
    }
    const guest_addr target = fx_table_entry(F04FX2_MODES, wanted & 0x0F);
    guest_call_indirect(target, GUEST_CONV_CDECL, {obj, owner});
}

GUEST_FUNCTION(fighter04_fxa_2_mode_pick) { f04fx2_pick_mode(guest_arg32(0), guest_arg32(1)); }

GUEST_FUNCTION(fighter04_fxa_2_show_or_cancel)
{
    const GuestCpuState* const cpu = guest_cpu();
    const guest_addr owner = cpu->eax;
    const guest_addr obj = cpu->ecx;
    if (guest_ld8(owner + FX_FLAG) != 0 && guest_ld8(owner + FX_ACTIVE) != 0)
        guest_st8(obj + FX_ACTIVE, 1);
    else
        cancel(obj, owner);
}

GUEST_FUNCTION(fighter04_fxa_2_spark_scatter)
{
    const guest_addr obj = guest_cpu()->esi;
    const guest_addr owner = guest_arg32(0);
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    guest_stf32(obj + FX_ACC_X, 0.0f);
    const int16_t spread = (int16_t)((rand_int() & 0x3F00) - 0x2000);
    guest_stf32(obj + FX_VEL_X, (float)((double)spread * (double)guest_ldf32(F04FX2_SCALE_X)));
    guest_stf32(obj + FX_Y, (float)((double)guest_ldf32(owner + FX_Y) - (double)guest_ldf32(F04FX2_SPARK_DROP)));
    guest_st8(obj + FX_PRIORITY, (rand_int() & 1) != 0 ? 2 : (uint8_t)-2);
    const int16_t rise = (int16_t)guest_ld16(F04FX2_RISE_SPEEDS + 2 * (rand_int() & 3));
    guest_stf32(obj + FX_VEL_Y, (float)((double)rise * (double)guest_ldf32(F04FX2_SCALE_Y)));
}

GUEST_FUNCTION(fighter04_fxa_2_spark_reset_a) { spark_reset(F04FX2_LIVES_A); }

GUEST_FUNCTION(fighter04_fxa_2_spark_reset_b) { spark_reset(F04FX2_LIVES_B); }

GUEST_FUNCTION(fighter04_fxa_2_sparks_a_dispatch) { group_stub(F04FX2_SPARKS_A_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_path_dispatch) { group_stub(F04FX2_PATH_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_stance_dispatch) { group_stub(F04FX2_STANCE_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_intro_dispatch) { group_stub(F04FX2_INTRO_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_sparks_b_dispatch) { group_stub(F04FX2_SPARKS_B_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_pose_dispatch) { group_stub(F04FX2_POSE_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_follow_dispatch) { group_stub(F04FX2_FOLLOW_TABLE, Guard::None); }
GUEST_FUNCTION(fighter04_fxa_2_volley_dispatch) { group_stub(F04FX2_VOLLEY_TABLE, Guard::Volley); }
GUEST_FUNCTION(fighter04_fxa_2_pair_dispatch) { group_stub(F04FX2_PAIR_TABLE, Guard::Volley); }
GUEST_FUNCTION(fighter04_fxa_2_mirror_a_dispatch) { group_stub(F04FX2_MIRROR_A_TABLE, Guard::Mirror); }
GUEST_FUNCTION(fighter04_fxa_2_mirror_b_dispatch) { group_stub(F04FX2_MIRROR_B_TABLE, Guard::Mirror); }

GUEST_FUNCTION(fighter04_fxa_2_charge_dispatch)
{
    const guest_addr obj = guest_arg32(0);
    group_stub(guest_ld8(obj + FX_SELECT) == 0 ? F04FX2_CHARGE_LEAD_TABLE : F04FX2_CHARGE_TABLE, Guard::Charge);
}

GUEST_MODULE_LIST(title_effects_fighter04_fxa_companion_functions, "title/effects/fighter04_fxa_companion",
                  TITLE_FIGHTER04_FXA_COMPANION_FUNCTIONS);
