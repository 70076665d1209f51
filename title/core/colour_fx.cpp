#include "title/core/colour_fx.h"

#include <cstdio>

#include "title/gfx/tex_register.h"

namespace {

// Slot numbers come from object fields and title tables. One outside the
// table would overwrite the layer depths and the game state that follow it:
// such a slot is left alone, with a report.
bool slot_in_table(guest_addr s)
{
    const uint32_t off = s - COLOUR_SLOTS;
    if (off < COLOUR_SLOT_COUNT * COLOUR_SLOT_SIZE && off % COLOUR_SLOT_SIZE == 0)
        return true;
    static int reports = 0;
    if (reports < 8) {
        reports++;
        std::fprintf(stderr, "[TITLE] colour-effect slot at 0x%08X is outside the slot table; left alone\n", s);
    }
    return false;
}

void slot_mark(guest_addr s, uint32_t mark)
{
    if (slot_in_table(s))
        guest_st32(s + COLOUR_SLOT_PENDING, mark);
}

// Sub-palette i of source into slot i from s, for i below count.
void slots_copy(guest_addr source, guest_addr s, int32_t count)
{
    for (int32_t i = 0; i < count; i++, source += SUB_PALETTE_SIZE, s += COLOUR_SLOT_SIZE) {
        if (!slot_in_table(s))
            continue;
        guest_st32(s + COLOUR_SLOT_PENDING, PENDING_AS_IS);
        for (uint32_t b = 0; b < SUB_PALETTE_SIZE; b += 4)
            guest_st32(s + COLOUR_SLOT_COLOURS + b, guest_ld32(source + b));
    }
}

// Colours 1-15 of count slots from s set to one colour (colour 0 stays the
// transparent entry).
void slots_flash(guest_addr s, int32_t count, uint16_t colour)
{
    for (int32_t i = 0; i < count; i++, s += COLOUR_SLOT_SIZE) {
        if (!slot_in_table(s))
            continue;
        for (uint32_t c = 1; c < SLOT_COLOURS; c++)
            guest_st16(s + COLOUR_SLOT_COLOURS + 2 * c, colour);
        guest_st32(s + COLOUR_SLOT_PENDING, PENDING_AS_IS);
    }
}

guest_addr object_slot(guest_addr obj) { return colour_slot_address((int16_t)guest_ld16(obj + DS_FIRST_SLOT)); }

guest_addr object_bank(guest_addr obj) { return guest_ld32(obj + DS_PALETTE_BANK); }

int32_t object_slot_count(guest_addr obj) { return (int8_t)guest_ld8(obj + OBJ_SLOT_COUNT); }

void object_slot_restore_canonical(guest_addr obj)
{
    const int8_t canonical = (int8_t)guest_ld8(CANONICAL_SLOTS + guest_ld8(obj + OBJ_CANONICAL_SLOT));
    guest_st16(obj + DS_FIRST_SLOT, (uint16_t)(int16_t)canonical);
}

// The palette group address of one of the selection rules (p the slot count,
// g the palette group); the default is the object's normal group.
guest_addr palette_group_by_rule(guest_addr obj, guest_addr rule)
{
    const guest_addr bank = object_bank(obj);
    const uint32_t p = (uint32_t)object_slot_count(obj);
    const uint32_t g = guest_ld8(obj + OBJ_PALETTE_GROUP);
    const guest_addr normal = bank + PALETTE_GROUP_SIZE * g;
    switch (rule) {
    case PALETTE_RULE_FLAG_A_38:
        return guest_ld8(obj + FIGHTER_PALETTE_FLAG_A) ? bank + SUB_PALETTE_SIZE * (8 * p + g + 0x38) : normal;
    case PALETTE_RULE_FLAG_B_44:
        return guest_ld32(obj + FIGHTER_PALETTE_FLAG_B) ? bank + SUB_PALETTE_SIZE * (8 * p + g + 0x44) : normal;
    case PALETTE_RULE_FLAG_C_GROUP:
        return guest_ld8(obj + FIGHTER_PALETTE_FLAG_C) ? bank + PALETTE_GROUP_SIZE * (p + 6) + 192 * g : normal;
    case PALETTE_RULE_FLAG_A_36:
        return guest_ld8(obj + FIGHTER_PALETTE_FLAG_A) ? bank + SUB_PALETTE_SIZE * (8 * p + g + 0x36) : normal;
    default:
        return normal;
    }
}

guest_addr palette_group_select(guest_addr obj)
{
    const uint32_t c = guest_ld8(obj + OBJ_CHARACTER);
    guest_addr rule = PALETTE_RULE_DEFAULT;
    if (c >= 1 && c <= PALETTE_RULE_CHARACTERS)
        rule = guest_ld32(PALETTE_RULES + 4 * guest_ld8(PALETTE_RULE_INDEX + (c - 1)));
    return palette_group_by_rule(obj, rule);
}

// How many slots the selected palette fills (the restore-selected effect).
int32_t selected_slot_count(guest_addr obj)
{
    const uint32_t c = guest_ld8(obj + OBJ_CHARACTER);
    const int32_t p = object_slot_count(obj);
    if (c < SLOT_COUNT_FIRST_CHARACTER || c > SLOT_COUNT_LAST_CHARACTER)
        return p;
    const guest_addr rule =
        guest_ld32(SLOT_COUNT_RULES + 4 * guest_ld8(SLOT_COUNT_RULE_INDEX + (c - SLOT_COUNT_FIRST_CHARACTER)));
    if (rule == SLOT_COUNT_PLUS_2)
        return p + 2;
    if (rule == SLOT_COUNT_PLUS_1)
        return p + 1;
    return p;
}

// Mode 0 and every mode outside 1-10: the object's own slot and colours.
void effect_restore(guest_addr obj, guest_addr s)
{
    object_slot_restore_canonical(obj);
    const guest_addr first = guest_call_cdecl(gfn::object_palette_group_select, {obj});
    slots_copy(first, s, 1);
    const guest_addr normal = object_bank(obj) + PALETTE_GROUP_SIZE * guest_ld8(obj + OBJ_PALETTE_GROUP);
    slots_copy(normal + SUB_PALETTE_SIZE, s + COLOUR_SLOT_SIZE, OBJECT_SLOTS - 1);
}

void effect_run(guest_addr obj, uint32_t mode, guest_addr body, guest_addr s)
{
    const guest_addr bank = object_bank(obj);
    const int32_t p = object_slot_count(obj);
    const guest_addr gs = guest_ld32(GAME_STATE_PTR);
    const uint32_t odd = guest_ld32(gs + GS_MODE_FRAMES) & 1; // alternates every frame
    switch (body) {
    case EFFECT_WHITE_FLASH:
        slots_flash(s, p, 0xFFFF);
        return;
    case EFFECT_RED_FLASH:
        slots_flash(s, p, 0xFF00);
        return;
    case EFFECT_CHARACTER_20_SET:
        if (guest_ld8(obj + OBJ_CHARACTER) == CHARACTER_20 && guest_ld8(obj + FIGHTER_PALETTE_FLAG_A) != 0) {
            const uint32_t g = guest_ld8(obj + OBJ_PALETTE_GROUP);
            colour_slots_fill8(bank + SUB_PALETTE_SIZE * (8 * (uint32_t)p + g + 0x3E), s, p);
            return;
        }
        [[fallthrough]];
    case EFFECT_ALTERNATING_BY_MODE:
        colour_slots_fill8(bank + SUB_PALETTE_SIZE * ((2 * (mode - 3) + odd) * (uint32_t)p + 0x30), s, p);
        return;
    case EFFECT_ALTERNATING:
        colour_slots_fill8(bank + SUB_PALETTE_SIZE * ((3 + 2 * odd) * (uint32_t)p + 0x30), s, p);
        return;
    case EFFECT_DARKEN:
        for (uint32_t i = 0; i < OBJECT_SLOTS; i++)
            slot_mark(s + COLOUR_SLOT_SIZE * i, PENDING_DARKENED);
        return;
    case EFFECT_REUPLOAD:
        for (uint32_t i = 0; i < OBJECT_SLOTS; i++)
            slot_mark(s + COLOUR_SLOT_SIZE * i, PENDING_AS_IS);
        return;
    case EFFECT_RESTORE_SELECTED: {
        object_slot_restore_canonical(obj);
        const guest_addr a = guest_call_cdecl(gfn::object_palette_group_select, {obj});
        colour_slots_fill8(a, s, selected_slot_count(obj));
        return;
    }
    default:
        std::fprintf(stderr, "[TITLE] colour effect mode %u: table entry 0x%08X is no effect; nothing done\n", mode,
                     body);
        return;
    }
}

void object_set(guest_addr obj, int32_t k, uint16_t sub, int32_t count, guest_addr group)
{
    const int32_t first = (int16_t)guest_ld16(obj + DS_FIRST_SLOT) + k;
    slots_copy(group + SUB_PALETTE_SIZE * sub, colour_slot_address(first), count);
}

} // namespace

void colour_slots_fill8(guest_addr source, guest_addr s, int32_t count)
{
    slots_copy(source, s, count);
    for (int32_t i = count < 0 ? 0 : count; i < (int32_t)OBJECT_SLOTS; i++)
        slot_mark(s + COLOUR_SLOT_SIZE * i, PENDING_AS_IS);
}

GUEST_FUNCTION(color_effect_slots_clear)
{
    guest_call_cdecl(tex_palette_slots_reset);
    guest_call_cdecl(gfn::sys_return_zero, {});
    for (uint32_t n = 0; n < COLOUR_SLOT_COUNT; n++) {
        const guest_addr s = colour_slot_address((int32_t)n);
        guest_st32(s + COLOUR_SLOT_NUMBER, n);
        guest_st32(s + COLOUR_SLOT_COLOURS_N, SLOT_COLOURS);
        guest_st32(s + COLOUR_SLOT_PENDING, 0);
    }
}

GUEST_FUNCTION(color_effect_slots_load)
{
    const guest_addr source = guest_arg32(0);
    const int32_t first = (int32_t)guest_arg32(1);
    const int32_t count = (int32_t)guest_arg32(2);
    slots_copy(source, colour_slot_address(first), count);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(object_palette_group_select)
{
    const guest_addr obj = guest_arg32(0);
    guest_cpu()->eax = palette_group_select(obj);
}

GUEST_FUNCTION(color_effect_slots_fill8)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr source = c->ecx;
    const guest_addr s = c->edx;
    const int32_t count = (int32_t)c->edi;
    colour_slots_fill8(source, s, count);
}

GUEST_FUNCTION(object_color_effect_update)
{
    const guest_addr obj = guest_arg32(0);
    const uint32_t mode = guest_arg32(1);
    const guest_addr s = object_slot(obj); // the slot as it is on entry
    if (mode >= 1 && mode <= COLOUR_EFFECT_MODES)
        effect_run(obj, mode, guest_ld32(COLOUR_EFFECT_BODIES + 4 * (mode - 1)), s);
    else
        effect_restore(obj, s);
}

GUEST_FUNCTION(object_color_effect_set_alt)
{
    const guest_addr obj = guest_arg32(0);
    const int32_t k = (int32_t)guest_arg32(1);
    const uint16_t sub = (uint16_t)guest_arg32(2);
    const int32_t count = (int32_t)guest_arg32(3);
    object_set(obj, k, sub, count, object_bank(obj) + PALETTE_GROUP_SIZE * guest_ld8(obj + OBJ_PALETTE_GROUP));
}

GUEST_FUNCTION(object_color_effect_set)
{
    const guest_addr obj = guest_arg32(0);
    const int32_t k = (int32_t)guest_arg32(1);
    const uint16_t sub = (uint16_t)guest_arg32(2);
    const int32_t count = (int32_t)guest_arg32(3);
    // Here +0x30 selects the group, signed, from the bank's second half.
    const guest_addr group =
        object_bank(obj) + PALETTE_GROUP_SIZE * (uint32_t)object_slot_count(obj) + OBJECT_SET_GROUP_OFFSET;
    object_set(obj, k, sub, count, group);
}

GUEST_FUNCTION(match_slots_clear)
{
    for (uint32_t i = 0; i < MATCH_PALETTE_TARGETS; i++)
        guest_st32(PALETTE_TARGETS + 4 * i, 0);
}

GUEST_FUNCTION(match_slot_set)
{
    const uint32_t value = guest_arg32(0);
    const uint32_t index = guest_arg32(1);
    // The match set-up passes 0-5; anything else would land in the data after
    // the six targets.
    if (index >= MATCH_PALETTE_TARGETS) {
        std::fprintf(stderr, "[TITLE] match palette target %u (not 0-5) not set\n", index);
        return;
    }
    guest_st32(PALETTE_TARGETS + 4 * index, value);
}

GUEST_MODULE_LIST(title_core_colour_fx_functions, "title/core/colour_fx", TITLE_COLOUR_FX_FUNCTIONS);
