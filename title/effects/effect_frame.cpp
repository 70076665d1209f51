#include "title/effects/effect_frame.h"

#include "runtime/core/guest_cpu.h"
#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"

// ---- Spawning -------------------------------------------------------------------

guest_addr fx_spawn(const FxSpawn& s)
{
    const guest_addr obj = guest_call_cdecl(gfn::object_alloc, {s.reference, s.list, s.link});
    if (obj == 0)
        return 0;
    if (s.write_id)
        guest_st16(obj + FX_ID, s.id);
    guest_st8(obj + FX_VARIANT, s.variant);
    guest_st32(obj + FX_ROUTINE, s.routine);
    guest_st32(obj + FX_OWNER, s.owner);
    guest_st8(obj + FX_SELECT, s.select);
    guest_st8(obj + FX_SELECT2, s.select2);
    if (s.parent != 0)
        guest_st32(obj + FX_PARENT, s.parent);
    return obj;
}

// ---- Look copy -------------------------------------------------------------------

void fx_look_copy(guest_addr obj, guest_addr src)
{
    for (guest_addr i = 0; i < FX_DISPLAY_DWORDS; i++)
        guest_st32(obj + FX_DISPLAY + 4 * i, guest_ld32(src + FX_DISPLAY + 4 * i));
    guest_st8(obj + FX_ACTIVE, 1);
    guest_st8(obj + FX_SIDE, guest_ld8(src + FX_SIDE));
    guest_st8(obj + FX_CHARACTER, guest_ld8(src + FX_CHARACTER));
    guest_st32(obj + FX_SCALE_X, guest_ld32(src + FX_SCALE_X));
    guest_st32(obj + FX_SCALE_Y, guest_ld32(src + FX_SCALE_Y));
    guest_st8(obj + FX_STRENGTH, guest_ld8(src + FX_STRENGTH));
    guest_st8(obj + FX_VOICE, guest_ld8(src + FX_VOICE));
    guest_st8(obj + FX_PALETTE, guest_ld8(src + FX_PALETTE));
    guest_st32(obj + FX_SCALE_X, guest_ld32(src + FX_SCALE_X));
    guest_st32(obj + FX_SCALE_Y, guest_ld32(src + FX_SCALE_Y));
    guest_st32(obj + FX_SCALE_Z, guest_ld32(src + FX_SCALE_Z));
}

void fx_look_copy_layer(guest_addr obj, guest_addr src)
{
    fx_look_copy(obj, src);
    guest_st8(obj + FX_LAYER, guest_ld8(src + FX_LAYER));
}

// ---- Update dispatch -------------------------------------------------------------

guest_addr fx_table_entry(guest_addr table, uint8_t index) { return guest_ld32(table + 4u * index); }

uint32_t fx_dispatch_jump(guest_addr obj, guest_addr table, guest_addr byte_field)
{
    const guest_addr target = fx_table_entry(table, guest_ld8(obj + byte_field));
    return guest_call_indirect(target, GUEST_CONV_CDECL, {obj});
}

uint32_t fx_dispatch_call_with(guest_addr obj, guest_addr table, guest_addr byte_field, guest_addr second)
{
    const guest_addr target = fx_table_entry(table, guest_ld8(obj + byte_field));
    return guest_call_indirect(target, GUEST_CONV_CDECL, {obj, second});
}

uint32_t fx_dispatch_call(guest_addr obj, guest_addr table, guest_addr byte_field)
{
    return fx_dispatch_call_with(obj, table, byte_field, guest_ld32(obj + FX_OWNER));
}

uint32_t fx_dispatch_call3(guest_addr obj, guest_addr table, guest_addr byte_field)
{
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    const guest_addr target = fx_table_entry(table, guest_ld8(obj + byte_field));
    return guest_call_indirect(target, GUEST_CONV_CDECL, {obj, obj + FX_SAVED_WORD, owner});
}

uint32_t fx_dispatch_group(guest_addr obj, guest_addr table)
{
    if (guest_ld8(obj + FX_GROUP_INDEX) != 0)
        return 0;
    return fx_dispatch_call(obj, table);
}

uint32_t fx_dispatch_guarded(guest_addr obj, guest_addr table, bool owner_qualifies)
{
    if (!owner_qualifies) {
        guest_st8(obj + FX_STATE, FX_STATE_ENDED);
        guest_st8(obj + FX_ACTIVE, 0);
    }
    return fx_dispatch_call(obj, table);
}

// ---- Lifecycle -----------------------------------------------------------------------

void fx_next_state(guest_addr obj) { guest_lock_add8(obj + FX_STATE, 1); }

void fx_end(guest_addr obj, uint8_t final_state, FxEnd how)
{
    guest_st8(obj + FX_STATE, final_state);
    guest_st8(obj + FX_ACTIVE, 0);
    if (how == FxEnd::Free)
        guest_call_cdecl(gfn::object_free, {obj});
}

bool fx_anim_step(guest_addr obj, bool fighter_frames)
{
    const uint32_t al = guest_call_cdecl(fighter_frames ? gfn::anim_fighter_step : gfn::anim_step, {obj});
    return (int8_t)(al & 0xFF) < 0;
}

void fx_anim_start(guest_addr obj, bool fighter_frames, uint8_t anim, uint8_t sub)
{
    guest_call_cdecl(fighter_frames ? gfn::anim_fighter_set : gfn::anim_set, {obj, anim, sub});
}

bool fx_step_and_end(guest_addr obj, bool fighter_frames, uint8_t final_state, FxEnd how)
{
    if (!fx_anim_step(obj, fighter_frames))
        return false;
    fx_end(obj, final_state, how);
    return true;
}

void fx_motion_step(guest_addr obj)
{
    const auto add = [obj](guest_addr to, guest_addr by) {
        guest_stf32(obj + to, (float)((double)guest_ldf32(obj + to) + (double)guest_ldf32(obj + by)));
    };
    add(FX_X, FX_VEL_X);
    add(FX_VEL_X, FX_ACC_X);
    add(FX_Y, FX_VEL_Y);
    add(FX_VEL_Y, FX_ACC_Y);
}

// ---- Groups ------------------------------------------------------------------------

guest_addr fx_group_spawn(FxSpawn s, uint32_t count)
{
    const int16_t free_count = (int16_t)guest_ld16(FX_FREE_COUNT);
    if ((int32_t)free_count <= (int32_t)count)
        return 0;
    guest_addr leader = 0;
    s.link = FX_LINK_TAIL;
    for (uint32_t i = 0; i < count; i++) {
        const guest_addr obj = fx_spawn(s);
        if (obj == 0)
            break; // cannot happen after the count test; kept safe all the same
        guest_st16(obj + FX_TIMER2, (uint16_t)count);
        guest_st8(obj + FX_GROUP_INDEX, (uint8_t)i);
        if (i == 0)
            leader = obj;
    }
    return leader;
}

void fx_group_free(guest_addr leader)
{
    const uint32_t n = guest_ld16(leader + FX_TIMER2);
    for (uint32_t i = 1; i < n; i++) {
        const guest_addr next = guest_ld32(leader + FX_NEXT);
        if (next == 0)
            break; // a group cut short: nothing more behind the leader
        guest_st8(next + FX_ACTIVE, 0);
        guest_call_cdecl(gfn::object_free, {next});
    }
    guest_call_cdecl(gfn::object_free, {leader});
}

// ---- Frame rules ----------------------------------------------------------------------

bool fx_frozen() { return guest_ld8(FX_FREEZE_BYTE) != 0; }

bool fx_frame_suppressed()
{
    // A 16-bit bit test masks its bit number to 4 bits.
    const uint32_t bit = guest_ld8(FX_FRAME_PHASE) & 15u;
    return ((guest_ld16(FX_SKIP_MASK) >> bit) & 1u) != 0;
}

uint32_t fx_frame_counter() { return guest_ld32(guest_ld32(FX_GAME_STATE_PTR) + FX_GS_FRAME); }

void fx_blink(guest_addr obj) { guest_st8(obj + FX_ACTIVE, (uint8_t)(fx_frame_counter() & 1u)); }

bool fx_inside_camera_x(float x)
{
    // Outside only when strictly beyond a bound.
    return !(x < guest_ldf32(FX_CAMERA_LEFT)) && !(x > guest_ldf32(FX_CAMERA_RIGHT));
}

// ---- The attacking family ------------------------------------------------------------------

void fx_count_side_attack(guest_addr obj)
{
    const guest_addr mr = guest_ld32(FX_MATCH_RECORD_PTR);
    const uint32_t side = guest_ld8(obj + FX_SIDE);
    guest_lock_add16(mr + FX_MR_SIDE_COUNTER + 2u * side, 1);
}

void fx_arm_attack(guest_addr obj, uint8_t attack, uint8_t attacker_class, uint8_t defender_class)
{
    guest_st8(obj + FX_ATTACKER_CLASS, attacker_class);
    guest_st8(obj + FX_DEFENDER_CLASS, defender_class);
    guest_st16(obj + FX_MODIFIER, 0);
    guest_st8(obj + FX_HIT, 0);
    guest_st32(obj + FX_HIT_BOOK, 0);
    guest_st8(obj + FX_ATTACK, attack);
    fx_count_side_attack(obj);
}

void fx_register_hit(guest_addr obj) { guest_call_cdecl(gfn::hit_list_register, {obj}); }

FxHitResult fx_hit_result(guest_addr obj)
{
    FxHitResult r{};
    r.hit = guest_ld8(obj + FX_HIT) != 0;
    r.struck = guest_ld8(obj + FX_STRUCK) != 0;
    const guest_addr target = guest_ld32(obj + FX_HIT_TARGET);
    r.hit_effect = r.hit && target != 0 && guest_ld8(target + FX_LIST) != 0;
    return r;
}

bool fx_rearm_tick(guest_addr obj)
{
    const uint8_t left = (uint8_t)(guest_ld8(obj + FX_REARM) - 1);
    guest_st8(obj + FX_REARM, left);
    if (left != 0)
        return false;
    guest_st8(obj + FX_HIT, 0);
    return true;
}

bool fx_owner_word_changed(guest_addr obj, guest_addr saved_field)
{
    const guest_addr owner = guest_ld32(obj + FX_OWNER);
    return guest_ld16(owner + FX_ANIM_WORD) != guest_ld16(obj + saved_field);
}

void fx_release_projectile(guest_addr obj)
{
    guest_st8(guest_ld32(obj + FX_OWNER) + FXO_PROJECTILE_ACTIVE, 0);
}

// ---- Shared routines at their own guest entries -------------------------------------------

GUEST_FUNCTION(effect_copy_parent_display)
{
    GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->eax;
    fx_look_copy(obj, guest_ld32(obj + FX_OWNER));
    guest_st8(obj + FX_EXTENT_H, 32);
    guest_st8(obj + FX_EXTENT_V, 32);
    guest_st8(obj + FX_MARGIN_H, 36);
    guest_st8(obj + FX_MARGIN_V, 36);
    guest_st8(obj + FX_LAYER, 11);
}

GUEST_FUNCTION(effect_attack_setup)
{
    GuestCpuState* const cpu = guest_cpu();
    const guest_addr obj = cpu->eax;
    const guest_addr parent = cpu->edx;
    const guest_addr entry = cpu->ecx;
    const bool mirrored = guest_ld16(parent + FX_FACING) != 0;
    const auto sx = [mirrored](int16_t v) { return (float)(mirrored ? -(int32_t)v : (int32_t)v); };
    guest_st32(obj + FX_X, guest_ld32(parent + FX_X));
    guest_st32(obj + FX_Y, guest_ld32(parent + FX_Y));
    guest_stf32(obj + FX_X, (float)((double)guest_ldf32(obj + FX_X) + sx((int16_t)guest_ld16(entry + FXA_OFF_X))));
    guest_stf32(obj + FX_Y, (float)((double)guest_ldf32(obj + FX_Y) + (int16_t)guest_ld16(entry + FXA_OFF_Y)));
    guest_stf32(obj + FX_VEL_X, sx((int16_t)guest_ld16(entry + FXA_VEL_X)));
    guest_stf32(obj + FX_VEL_Y, (float)(int16_t)guest_ld16(entry + FXA_VEL_Y));
    guest_stf32(obj + FX_ACC_X, 0.0f);
    guest_stf32(obj + FX_ACC_Y, 0.0f);
    fx_arm_attack(obj, guest_ld8(entry + FXA_ATTACK));
    const uint8_t sub = guest_ld8(entry + FXA_SUB);
    guest_call_cdecl(gfn::anim_fighter_set, {obj, FX_ANIM_ATTACK, sub});
    // The routine keeps ecx for its callers.
    cpu->ecx = entry;
}

GUEST_MODULE_LIST(title_effects_frame_functions, "title/effects/effect_frame", TITLE_EFFECT_FRAME_FUNCTIONS);
