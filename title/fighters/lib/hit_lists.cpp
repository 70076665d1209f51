#include "title/fighters/lib/hit_lists.h"

#include "runtime/core/insn_helpers.h"
#include "runtime/core/mlog.h"
#include "title/core/callees.h"
#include "title/core/guest_locals.h"
#include "title/fighters/lib/hit_boxes.h"
#include "title/sound/entries/sound.h"

MLOG_MODULE("[HIT] ");

TITLE_CALLEE(effect_spawn_contact_burst);

namespace {

// The depth slot of each hurt-box word (+4, +6, +8, +10).
const guest_addr DEPTH_SLOT[4] = {HIT_DEPTH_SLOTS + 4, HIT_DEPTH_SLOTS, HIT_DEPTH_SLOTS + 8, HIT_DEPTH_SLOTS + 12};

guest_addr slot_at(uint32_t side, uint32_t i) { return HIT_LIST + HIT_LIST_SIDE_BYTES * side + 4 * i; }

bool registration_off() { return guest_ld8(hit_match() + MR_HOLD) != 0; }

void link_entries(guest_addr a, guest_addr b)
{
    const guest_addr entry = guest_ld32(a + HF_ATTACKS) + AE_SIZE * (guest_ld8(a + HO_OWN_ATTACK) & 0x7Fu);
    const uint8_t hitstop = guest_ld8(entry + 5);
    const uint8_t attack_class = guest_ld8(a + HO_ATTACK_CLASS);
    if (!(attack_class & 0x80)) {
        guest_st32(a + HF_ATTACK_ENTRY, entry);
        guest_st8(a + HO_HITSTOP, hitstop);
        if (attack_class & 1) {
            const guest_addr owner = fighter_record_at(guest_ld8(a + HF_RECORD_NUMBER));
            guest_st8(owner + HO_RESULT_BITS, guest_ld8(a + HO_RESULT_BITS));
            guest_st32(owner + HO_HIT_TARGET, b);
        }
    }
    const uint8_t defend_class = guest_ld8(b + HO_DEFEND_CLASS);
    if (!(defend_class & 0x80)) {
        guest_st32(b + HF_ATTACK_ENTRY, entry);
        guest_st8(b + HO_HITSTOP, hitstop);
        guest_st32(b + HF_ATTACKER, fighter_record_at(guest_ld8(a + HF_RECORD_NUMBER)));
        guest_st8(b + HF_ATTACK_INDEX, guest_ld8(a + HO_OWN_ATTACK));
        if (defend_class & 1) {
            const guest_addr owner = fighter_record_at(guest_ld8(b + HF_RECORD_NUMBER));
            guest_st32(owner + HF_HITTER, a);
            guest_st8(owner + HO_CONTACT, guest_ld8(b + HO_CONTACT));
        }
    }
}

// The deepest hurt box (ties keep the earlier word) is the one hit.
void record_contact(guest_addr a, guest_addr b, uint16_t box)
{
    guest_st16(a + HO_ATTACK_BOX, box);
    guest_st32(b + HF_HITTER, a);
    guest_st32(a + HO_HIT_TARGET, b);
    guest_st8(a + HO_RESULT_BITS, (uint8_t)(guest_ld8(a + HO_RESULT_BITS) | 0x80 | (guest_ld8(b + HO_DEFEND_CLASS) & 6)));
    uint32_t best = 0;
    float depth = guest_ldf32(DEPTH_SLOT[0]);
    for (uint32_t i = 1; i < 4; i++) {
        const float d = guest_ldf32(DEPTH_SLOT[i]);
        if (d > depth)
            best = i, depth = d;
    }
    guest_st8(b + HO_CONTACT, (uint8_t)(best + 1));
    const guest_addr set = guest_ld32(b + HF_BOX_SET);
    guest_st16(b + HO_HURT_BOX, guest_ld16(set + BOXSET_HURT + 2 * best) & BOX_CODE_MASK);
    link_entries(a, b);
}

void attack_box_test(guest_addr a, uint16_t box, guest_addr b)
{
    const guest_addr set = guest_ld32(b + HF_BOX_SET);
    for (uint32_t i = 0; i < 4; i++) {
        const uint16_t hurt = guest_ld16(set + BOXSET_HURT + 2 * i) & BOX_CODE_MASK;
        if (hurt != 0)
            hit_depth_test(a, box, b, hurt, DEPTH_SLOT[i]);
    }
}

// The first attack box; the second only when the first made no contact.
void test_pair(guest_addr a, guest_addr b)
{
    for (guest_addr s : DEPTH_SLOT)
        guest_st32(s, 0);
    const guest_addr set = guest_ld32(a + HF_BOX_SET);
    uint16_t box = guest_ld16(set + BOXSET_ATTACK) & BOX_CODE_MASK;
    if (box != 0) {
        attack_box_test(a, box, b);
        if (guest_ld8(b + HO_CONTACT) != 0) {
            record_contact(a, b, box);
            return;
        }
    }
    const int16_t second = hit_lds16(set + BOXSET_ATTACK_2);
    if (second > 0) {
        box = (uint16_t)second & BOX_CODE_MASK;
        attack_box_test(a, box, b);
        if (guest_ld8(b + HO_CONTACT) != 0)
            record_contact(a, b, box);
    }
}

void side_pass(uint32_t side)
{
    const uint32_t other = side ^ 1;
    const uint8_t n_a = guest_ld8(HIT_COUNT + side);
    for (uint32_t i = n_a; i-- > 0;) {
        const guest_addr a = guest_ld32(slot_at(side, i));
        const uint8_t attack_class = guest_ld8(a + HO_ATTACK_CLASS);
        if (guest_ld8(a + HO_RESULT_BITS) != 0 || attack_class == 0)
            continue;
        const uint32_t row = (attack_class >> 1) & 3;
        const uint8_t n_b = guest_ld8(HIT_COUNT + other);
        for (uint32_t j = n_b; j-- > 0;) {
            const guest_addr b = guest_ld32(slot_at(other, j));
            const uint8_t defend_class = guest_ld8(b + HO_DEFEND_CLASS);
            if (guest_ld8(b + HO_CONTACT) != 0 || defend_class == 0)
                continue;
            if (guest_ld8(HIT_CLASS_MATRIX + 4 * row + ((defend_class >> 1) & 3)) == 0)
                test_pair(a, b);
        }
    }
}

// True when the box word tested (positive as s16) catches.
bool catch_box(guest_addr f, guest_addr g, uint16_t catcher, int16_t word)
{
    if (word <= 0)
        return false;
    const bool hit = hit_overlap_test(f, g, catcher, (uint16_t)word);
    guest_st16(g + HO_ATTACK_BOX, (uint16_t)word);
    return hit;
}

void catch_from_box(guest_addr f, guest_addr g, int16_t catch_word)
{
    if (catch_word > 0 || guest_ld8(g + HO_ACTIVE) == 0)
        return;
    const uint16_t c = (uint16_t)catch_word & BOX_CODE_MASK;
    const guest_addr gset = guest_ld32(g + HF_BOX_SET);
    if (!catch_box(f, g, c, hit_lds16(gset + BOXSET_ATTACK)) && !catch_box(f, g, c, hit_lds16(gset + BOXSET_ATTACK_2)))
        return;
    guest_st8(f + HO_HITSTOP, CATCH_HITSTOP);
    guest_st8(g + HO_HITSTOP, CAUGHT_HITSTOP);
    guest_lock_and16(f + HO_CATCH, 0x007F);
    guest_st8(f + HO_DEFEND_CLASS, 0);
    guest_st8(f + HF_CATCH_RECOVERY, 8);
    guest_st16(f + HO_HURT_BOX, c);
    HitSavedRegs saved;
    guest_call_cdecl(gfn::fighter_catch_effect, {f, g});
}

void catch_test(guest_addr f, guest_addr g)
{
    if (guest_ld8(f + HO_ACTIVE) == 0 || !(guest_ld8(f + HO_CATCH) & 0x80))
        return;
    catch_from_box(f, g, hit_lds16(guest_ld32(f + HF_BOX_SET) + BOXSET_ATTACK_2));
}

} // namespace

GUEST_FUNCTION(hit_list_reset)
{
    for (uint32_t s = 0; s < HIT_SIDES; s++) {
        guest_st8(HIT_COUNT + s, 0);
        guest_st8(HIT_PREVIOUS + s, 0);
    }
}

GUEST_FUNCTION(hit_list_register)
{
    const guest_addr object = guest_arg32(0);
    if (registration_off())
        return;
    const uint8_t side = guest_ld8(object + OBJ_SIDE);
    guest_st8(object + HO_CONTACT, 0);
    // The list has two sides: a side byte beyond them would write into the
    // colour-effect slots after the list.
    if (side >= HIT_SIDES) {
        static bool reported = false;
        if (!reported) {
            reported = true;
            LOG_WARN("object 0x%08X with side %u not registered for hits\n", object, side);
        }
        return;
    }
    const int8_t count = hit_lds8(HIT_COUNT + side);
    if (count >= (int8_t)HIT_LIST_SLOTS)
        return;
    guest_st32(slot_at(side, (uint8_t)count), object);
    guest_lock_add8(HIT_COUNT + side, 1);
}

GUEST_FUNCTION(hit_run_frame)
{
    guest_call_cdecl(gfn::hit_fighter_pass, {});
    if (!registration_off()) {
        guest_call_cdecl(gfn::hit_side_pass, {0});
        guest_call_cdecl(gfn::hit_side_pass, {1});
        guest_call_cdecl(gfn::hit_after_pass, {});
    }
    for (uint32_t s = 0; s < HIT_SIDES; s++) {
        guest_st8(HIT_PREVIOUS + s, guest_ld8(HIT_COUNT + s));
        guest_st8(HIT_COUNT + s, 0);
    }
}

GUEST_FUNCTION(hit_side_pass) { side_pass(guest_arg32(0) & 1); }

GUEST_FUNCTION(hit_test_pair) { test_pair(guest_cpu()->eax, guest_cpu()->edx); }

GUEST_FUNCTION(hit_attack_box_test)
{
    const GuestCpuState* c = guest_cpu();
    attack_box_test(c->ebx, (uint16_t)c->edi, c->edx);
}

GUEST_FUNCTION(hit_record_contact)
{
    const GuestCpuState* c = guest_cpu();
    record_contact(c->esi, c->ecx, (uint16_t)c->eax);
}

GUEST_FUNCTION(hit_link_attack_entries) { link_entries(guest_cpu()->eax, guest_cpu()->ecx); }

GUEST_FUNCTION(hit_after_pass)
{
    if (guest_ld8(MATCH_RECORD + MR_PHASE) <= 3)
        return;
    for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
        const guest_addr f = fighter_record_at(k);
        if (guest_ld8(f + HO_ACTIVE) == 0 || guest_ld8(f + HO_CONTACT) == 0)
            continue;
        const guest_addr h = guest_ld32(f + HF_HITTER);
        // Hitters with class bit 5 give no reaction.
        if (guest_ld8(h + HO_ATTACK_CLASS) & 0x20) {
            guest_st8(f + HO_CONTACT, guest_ld8(f + HO_CONTACT) | 0x40);
            continue;
        }
        guest_st8(f + HF_ATTACK_INDEX, guest_ld8(h + HO_OWN_ATTACK));
        const guest_addr owner = fighter_record_at(guest_ld8(h + HF_RECORD_NUMBER));
        guest_st32(f + HF_ATTACKER, owner);
        guest_st8(f + HF_HIT_FACING_B, guest_ld8(owner + HF_FACING));
        guest_st8(f + HF_HIT_FACING_A, guest_ld8(f + HF_FACING));
        guest_call_cdecl(gfn::hit_fighter_resolve, {f, h});
    }
}

GUEST_FUNCTION(hit_fighter_pass)
{
    const guest_addr team = hit_match() + MR_TEAM;
    for (uint32_t k = 0; k < HIT_SIDES; k++)
        for (uint32_t m = 0; m < 3; m++) {
            const guest_addr f = guest_ld32(team + 12 * k + 4 * m);
            for (uint32_t n = 0; n < 3; n++)
                catch_test(f, guest_ld32(team + 12 * (k ^ 1) + 4 * n));
        }
}

GUEST_FUNCTION(hit_catch_test) { catch_test(guest_cpu()->esi, guest_cpu()->edi); }

GUEST_FUNCTION(hit_catch_test_entry2)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr f = c->esi, g = c->edi;
    const int16_t word = (int16_t)c->ebx;
    const uint32_t saved_ebx = guest_arg32(0);
    catch_from_box(f, g, word);
    c->ebx = saved_ebx;
}

GUEST_FUNCTION(fighter_catch_effect)
{
    const guest_addr f = guest_arg32(0), g = guest_arg32(1);
    GuestLocals locals(12);
    const guest_addr p = locals.at(0);
    hit_call_reg(gfn::hit_contact_point, {.ecx = g, .edx = f, .ebx = p});
    title_callee_call(callee_effect_spawn_contact_burst, GUEST_CONV_CDECL,
                      {p, (uint32_t)(int32_t)hit_lds16(f + HF_FACING_WORD)});
    guest_call_cdecl(gfn::sound_play_at_object, {f, SOUND_CATCH});
}

GUEST_MODULE_LIST(title_fighters_hit_lists_functions, "title/fighters/lib/hit_lists", HIT_LIST_FUNCTIONS);
