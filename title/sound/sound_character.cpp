#include "title/sound/sound_character.h"

#include "title/core/entries/platform.h"
#include "title/sound/sound_music.h"
#include "title/sound/sound_requests.h"
#include "title/sound/sound_voice_slots.h"

namespace {

enum RuleKind : uint8_t {
    DECAY,
    TIMED,
    DECAY_STOP_FIRST, // the matching voices stop first
};

struct RuleEntry {
    uint8_t index;
    RuleKind kind;
    uint8_t level;
    float seconds;
};

struct PlayRule {
    guest_addr body;
    std::initializer_list<RuleEntry> entries;
};

const PlayRule play_rules[] = {
    {0x9B309, {{31, DECAY, 64, 0.7f}}},
    {0x9B32A, {{17, DECAY, 64, 1.0f}, {23, DECAY, 64, 1.0f}, {24, DECAY, 64, 1.0f}, {30, DECAY, 64, 0.8f}}},
    {0x9B3A2, {{31, DECAY, 64, 1.0f}, {32, DECAY, 64, 1.5f}}},
    {0x9B3E0, {{30, DECAY, 64, 3.0f}}},
    {0x9B401, {{32, DECAY, 64, 1.0f}, {36, DECAY_STOP_FIRST, 64, 1.0f}}},
    {0x9B447, {{34, DECAY, 64, 0.5f}, {35, DECAY, 64, 4.0f}}},
    {0x9B485, {{32, DECAY, 64, 0.7f}}},
    {0x9B4A6, {{35, DECAY, 64, 0.5f}}},
    {0x9B4C7, {{22, DECAY, 64, 1.0f}}},
    {0x9B4E8, {{39, DECAY, 128, 7.0f}, {45, DECAY, 64, 1.5f}}},
    {0x9B529, {{39, DECAY, 64, 3.0f}, {45, DECAY, 64, 1.5f}}},
    {0x9B557, {{30, TIMED, 32, 0.4f}, {31, TIMED, 32, 0.4f}, {36, TIMED, 32, 0.8f}}},
    {0x9B5B2, {{35, DECAY, 64, 1.0f}}},
    {0x9B5D3, {{20, DECAY_STOP_FIRST, 96, 3.0f}}},
    {0x9B5FC, {{34, DECAY, 96, 1.5f}, {35, DECAY, 96, 1.5f}}},
    {0x9B63A, {{31, DECAY, 64, 1.0f}}},
    {0x9B65B, {{34, DECAY, 96, 1.5f}, {35, DECAY, 96, 1.5f}}},
    {0x9B686, {{39, DECAY, 64, 1.0f}, {45, DECAY, 128, 1.5f}, {48, DECAY_STOP_FIRST, 96, 1.5f}}},
    {0x9B6DF, {{37, DECAY, 64, 1.0f}}},
    {0x9B54B, {}},
    {0x9B67D, {}},
    {0x9B6FD, {}},
};

struct CutRule {
    guest_addr body;
    std::initializer_list<uint8_t> indices;
};

const CutRule cut_rules[] = {
    {0x9B000, {17, 23, 24, 30}},
    {0x9B08F, {30}},
    {0x9B197, {30}},
    {0x9B1AD, {30}},
    {0x9B0BB, {32}},
    {0x9B0E7, {34}},
    {0x9B113, {33}},
    {0x9B13F, {36}},
    {0x9B16B, {22}},
    {0x9B1C3, {33, 34, 36}},
    {0x9B231, {35}},
    {0x9B289, {35}},
    {0x9B25D, {31}},
    {0x9B2B5, {37}},
    {0x9B729, {}},
};

guest_addr fighter_record(uint32_t k) { return SOUND_FIGHTER_RECORDS + SOUND_FIGHTER_BYTES * k; }

bool remap_on() { return guest_ld8(guest_ld32(SOUND_GAME_STATE_PTR) + SND_GS_REMAP) != 0; }

// The remapped index through character c's table; false when silenced.
bool remap(uint32_t c, uint32_t* index)
{
    if (!remap_on())
        return true;
    const uint32_t m = guest_ld8(guest_ld32(SOUND_CHARACTER_REMAP + 4 * c) + *index);
    if (m == REMAP_SILENT)
        return false;
    if (m != REMAP_KEEP)
        *index = m;
    return true;
}

void play_group(uint32_t bank, uint32_t index, uint32_t pan)
{
    guest_call_cdecl(gfn::sound_play_group, {bank, index, pan, 0xFFFFFFFF});
}

void cut(uint32_t c, uint32_t bank)
{
    if (c < 4 || c > 54)
        return;
    const guest_addr target = guest_ld32(SOUND_CUT_RULE_TARGETS + 4 * guest_ld8(SOUND_CUT_RULE_CASES + c - 4));
    for (const CutRule& r : cut_rules) {
        if (r.body != target)
            continue;
        for (uint32_t n : r.indices) {
            guest_call_cdecl(gfn::sound_voice_stop_matching, {bank, n});
            guest_call_cdecl(gfn::sound_request2, {bank, n});
        }
        return;
    }
    dispatch_report_unresolved(target);
}

// The character's play rule for the index; false when it plays the default.
bool play_rule(uint32_t c, uint32_t bank, uint32_t index, uint32_t pan)
{
    if (c > 58)
        return false;
    const guest_addr target = guest_ld32(SOUND_PLAY_RULE_TARGETS + 4 * guest_ld8(SOUND_PLAY_RULE_CASES + c));
    for (const PlayRule& r : play_rules) {
        if (r.body != target)
            continue;
        for (const RuleEntry& e : r.entries) {
            if (e.index != index)
                continue;
            if (e.kind == DECAY_STOP_FIRST)
                guest_call_cdecl(gfn::sound_voice_stop_matching, {bank, index});
            guest_call_cdecl(e.kind == TIMED ? gfn::sound_voice_play_timed : gfn::sound_voice_play_decay,
                             {bank, index, e.level, sound_f32_bits(e.seconds), pan});
            return true;
        }
        return false;
    }
    dispatch_report_unresolved(target);
    return true;
}

} // namespace

GUEST_FUNCTION(sound_character_play_index)
{
    const guest_addr object = guest_arg32(0);
    uint32_t index = guest_cpu()->eax & 0xFF;
    const guest_addr owner = guest_ld32(object + SND_OBJ_OWNER);
    const guest_addr w = owner != 0 ? owner : object;
    const uint32_t pan = sound_object_pan(w);
    const uint32_t c = guest_ld8(object + SND_OBJ_CHARACTER);
    if (!remap(c, &index))
        return;
    if (index == SOUND_CUT_INDEX) {
        cut(c, sound_object_bank(object));
        return;
    }
    const uint32_t bank = sound_object_bank(w);
    if (!play_rule(c, bank, index, pan))
        play_group(bank, index, pan);
}

GUEST_FUNCTION(sound_character_play)
{
    const guest_addr object = guest_arg32(0);
    const uint32_t index = guest_arg32(1) & 0xFF;
    if (index <= 63)
        sound_character_sound(object, index);
}

GUEST_FUNCTION(sound_fighter_voice_random)
{
    const guest_addr fighter = guest_arg32(0);
    if (guest_ld16(fighter + SND_FIGHTER_HEALTH_WORD) == 0)
        return;
    uint32_t index = 1;
    if (guest_ld8(fighter + SND_OBJ_CHARACTER) != 32)
        index = 1 + (guest_call_cdecl(gfn::rng_next) & 1);
    sound_character_sound(fighter, index);
}

GUEST_FUNCTION(sound_play_at_object_table2)
{
    const guest_addr p = guest_arg32(0), q = guest_arg32(1);
    uint32_t sound = guest_arg32(2) & 0xFF;
    const uint32_t pan = sound_object_pan(p);
    if (remap(4, &sound))
        play_group(sound_object_bank(q), sound, pan);
}

// Sounds tied to the character-25 fighter. Without such a fighter there is
// no bank to play them from, so nothing plays.
GUEST_FUNCTION(sound_play_at_fighters)
{
    const guest_addr object = guest_arg32(0);
    uint32_t sound = guest_arg32(1) & 0xFF;
    const uint32_t pan = sound_object_pan(object);
    if (!remap(25, &sound))
        return;
    int32_t bank = -1;
    for (uint32_t k = 0; k < SOUND_FIGHTER_COUNT; k++)
        if (guest_ld8(fighter_record(k) + SND_OBJ_CHARACTER) == 25)
            bank = guest_ld8(fighter_record(k) + SND_OBJ_BANK_INDEX);
    if (bank >= 0)
        play_group((uint32_t)bank, sound, pan);
}

// Stage sounds of the character-24 fighter, at its position, in its bank
// (the bank number of its bank record, as for every other object). Without
// such a fighter nothing plays.
GUEST_FUNCTION(sound_play_stage)
{
    const uint32_t sound = guest_arg32(0) & 0xFF;
    int32_t found = -1;
    for (uint32_t k = 0; k < SOUND_FIGHTER_COUNT; k++)
        if (guest_ld8(fighter_record(k) + SND_OBJ_CHARACTER) == 24)
            found = (int32_t)k;
    if (found < 0)
        return;
    const guest_addr fighter = fighter_record((uint32_t)found);
    const uint32_t index = guest_ld8(fighter + SND_OBJ_BANK_INDEX);
    if (index >= BANK_RECORD_COUNT) {
        SOUND_REPORT("stage fighter names bank record %u: stage sound %u not played\n", index, sound);
        return;
    }
    play_group(sound_object_bank(fighter), sound, sound_object_pan(fighter));
}

GUEST_MODULE_LIST(title_sound_character_functions, "title/sound/sound_character", TITLE_SOUND_CHARACTER_FUNCTIONS);
