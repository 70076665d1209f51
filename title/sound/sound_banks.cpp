#include "title/sound/sound_banks.h"

#include <algorithm>
#include <vector>

#include "title/core/guest_locals.h"
#include "title/sound/sound_player.h"
#include "title/sound/sound_slots.h"

namespace {

guest_addr bank_entry(uint32_t bank) { return SOUND_BANK_TABLE + BANK_ENTRY_BYTES * bank; }

// The placement rule: the slot index and group value of a bank, or false.
bool resolve(uint32_t bank, uint32_t* index, uint32_t* value)
{
    if (bank >= SOUND_BANK_NUMBERS) {
        SOUND_REPORT("bank %u is beyond the bank table: no slot\n", bank);
        return false;
    }
    SoundLock lock(SOUND_SLOT_LOCK);
    const guest_addr entry = bank_entry(bank);
    const uint32_t key = guest_ld8(entry + BANK_ENTRY_KEY);
    if (key < SOUND_SLOT_DIRECT) {
        *index = bank + 2;
        *value = bank;
        return true;
    }
    if (key < 0x20 || key == 0xFF)
        return false;
    const uint32_t group = guest_ld8(entry + BANK_ENTRY_GROUP);
    if (group >= SOUND_BANK_GROUP_COUNT) {
        SOUND_REPORT("bank %u names group %u beyond the group table: no slot\n", bank, group);
        return false;
    }
    const guest_addr g = SOUND_BANK_GROUPS + BANK_GROUP_BYTES * group;
    const uint32_t first = guest_ld8(g + BANK_GROUP_FIRST);
    const int32_t count = (int16_t)guest_ld16(g + BANK_GROUP_COUNT);
    const uint32_t end = std::min<uint32_t>(SOUND_SLOT_COUNT, first + (uint32_t)std::max(count, 0));
    for (int pass = 0; pass < 2; pass++)
        for (uint32_t i = first; i < end; i++) {
            const guest_addr slot = sound_slot_record(i);
            if (pass == 0 ? guest_ld32(slot + SLOT_BANK) == bank : guest_ld32(slot + SLOT_SEGMENT) == 0) {
                *index = i;
                *value = guest_ld8(g + GROUP_VALUE);
                return true;
            }
        }
    return false;
}

void set_key(guest_addr slot, uint32_t value, uint32_t key)
{
    sound_call_reg(gfn::sound_slot_set_key, SOUND_REG_EAX, slot, {value, key});
}

guest_addr new_player()
{
    const guest_addr player = guest_call_cdecl(gfn::guest_crt_new, {PL_BYTES});
    if (player != 0)
        guest_call_thiscall(gfn::sound_player_construct, player,
                            {guest_ld32(SOUND_PERFORMANCE), guest_ld32(SOUND_LOADER)});
    return player;
}

void delete_player(guest_addr player)
{
    if (player == 0)
        return;
    guest_call_thiscall(gfn::sound_player_destroy, player);
    guest_call_cdecl(gfn::guest_crt_delete, {player});
}

void install_player(guest_addr slot, guest_addr player)
{
    guest_call_thiscall(gfn::sound_player_download, player);
    guest_st32(slot + SLOT_PLAYER, player);
    sound_slot_levels(slot);
}

void release_segment(guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    if (const guest_addr state = guest_ld32(slot + SLOT_SEGMENT_STATE)) {
        sound_method(state, DM_RELEASE);
        guest_st32(slot + SLOT_SEGMENT_STATE, 0);
    }
    if (const guest_addr segment = guest_ld32(slot + SLOT_SEGMENT)) {
        const guest_addr performance = guest_ld32(SOUND_PERFORMANCE), loader = guest_ld32(SOUND_LOADER);
        if (sound_method(performance, DM_PERF_IS_PLAYING, segment, 0) == 0)
            sound_method(performance, DM_PERF_STOP, segment, 0, 0, 0);
        sound_method(segment, DM_OBJECT_UNLOAD, performance);
        sound_method(loader, DM_LOADER_RELEASE_OBJECT, segment);
        sound_method(loader, DM_LOADER_COLLECT_GARBAGE);
        sound_method(segment, DM_RELEASE);
        guest_st32(slot + SLOT_SEGMENT, 0);
    }
    guest_st32(slot + SLOT_SEGMENT_LEVEL, 128);
}

void release_player(guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    if (const guest_addr player = guest_ld32(slot + SLOT_PLAYER)) {
        delete_player(player);
        guest_st32(slot + SLOT_PLAYER, 0);
    }
}

void release_slot(guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    sound_call_reg(gfn::sound_slot_release_segment, SOUND_REG_ECX, slot);
    sound_call_reg(gfn::sound_slot_release_player, SOUND_REG_EBX, slot);
    {
        SoundLock key(SOUND_KEY_LOCK);
        guest_st32(slot + SLOT_STATE, 0);
        guest_st32(slot + SLOT_KEY, 0xFFFFFFFF);
    }
    guest_st32(slot + SLOT_BANK, 0);
    guest_st32(slot + SLOT_GROUP_VALUE, 0);
    guest_st32(slot + SLOT_KEEP, 0);
    guest_st32(slot + SLOT_LEVEL, SOUND_LEVEL_FULL);
}

uint32_t load_segment(uint32_t bank, guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    const guest_addr loader = guest_ld32(SOUND_LOADER);
    GuestLocals out(4);
    guest_st32(out.at(0), 0);
    if ((int32_t)sound_method(loader, DM_LOADER_LOAD_OBJECT_FROM_FILE, SOUND_CLSID_SEGMENT, SOUND_IID_SEGMENT,
                              guest_ld32(bank_entry(bank) + BANK_ENTRY_PRIMARY), out.at(0)) < 0)
        return 0;
    const guest_addr segment = guest_ld32(out.at(0));
    sound_method(segment, DM_OBJECT_DOWNLOAD, guest_ld32(SOUND_PERFORMANCE));
    guest_st32(slot + SLOT_SEGMENT, segment);
    return 1;
}

uint32_t load_player_files(uint32_t bank, guest_addr slot)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    const guest_addr entry = bank_entry(bank);
    const guest_addr player = new_player();
    // A wave bank that loaded only partly (-1: the search folder was
    // refused) is a failure like a refused wave.
    if (player == 0 ||
        guest_call_thiscall(gfn::sound_bank_file_load, player, {guest_ld32(entry + BANK_ENTRY_WAVES)}) != 1 ||
        guest_call_thiscall(gfn::sound_file_load, player, {guest_ld32(entry + BANK_ENTRY_PRIMARY)}) == 0) {
        delete_player(player);
        return 0;
    }
    install_player(slot, player);
    return 1;
}

void slot_load(uint32_t bank, uint32_t keep)
{
    SoundLock lock(SOUND_SLOT_LOCK);
    uint32_t index, value;
    if (!resolve(bank, &index, &value))
        return;
    const guest_addr slot = sound_slot_record(index);
    if (keep != 0 && guest_ld32(slot + SLOT_BANK) == bank) {
        guest_st32(slot + SLOT_KEEP, guest_ld32(slot + SLOT_KEEP) + 1);
        return;
    }
    release_slot(slot);
    set_key(slot, SLOT_STATE_LOADING, 0xFFFFFFFF);
    const uint32_t kind = guest_ld8(bank_entry(bank) + BANK_ENTRY_KIND);
    uint32_t ok = 0;
    if (kind == BANK_KIND_SEGMENT)
        ok = sound_call_reg(gfn::sound_segment_load_file, SOUND_REG_ECX, bank, {slot});
    else if (kind == BANK_KIND_PLAYER)
        ok = sound_call_reg(gfn::sound_bank_load_files, SOUND_REG_ECX, bank, {slot});
    if (ok == 0) {
        set_key(slot, 0, 0xFFFFFFFF);
        return;
    }
    guest_st32(slot + SLOT_GROUP_VALUE, value);
    guest_st32(slot + SLOT_BANK, bank);
    guest_st32(slot + SLOT_KEEP, keep != 0 ? 1 : 0);
    set_key(slot, kind == BANK_KIND_SEGMENT ? SLOT_STATE_SEGMENT : SLOT_STATE_PLAYER,
            guest_ld8(bank_entry(bank) + BANK_ENTRY_KEY));
}

} // namespace

GUEST_FUNCTION(sound_bank_slot_resolve)
{
    const uint32_t bank = guest_cpu()->eax;
    const guest_addr index_out = guest_arg32(0), value_out = guest_arg32(1);
    uint32_t index, value;
    const bool found = resolve(bank, &index, &value);
    if (found) {
        guest_st32(index_out, index);
        guest_st32(value_out, value);
    }
    guest_cpu()->eax = found ? 0 : 0xFFFFFFFF;
}

GUEST_FUNCTION(sound_bank_register)
{
    const uint32_t bank = guest_arg32(0), script = guest_arg32(1), script_units = guest_arg32(2);
    const uint32_t image = guest_arg32(3), image_units = guest_arg32(4);
    SoundLock lock(SOUND_SLOT_LOCK);
    uint32_t index, value;
    if (!resolve(bank, &index, &value)) {
        guest_cpu()->eax = 0xFFFFFFFF;
        return;
    }
    const guest_addr slot = sound_slot_record(index);
    sound_call_reg(gfn::sound_bank_slot_release, SOUND_REG_ECX, slot);
    set_key(slot, SLOT_STATE_LOADING, 0xFFFFFFFF);
    const guest_addr player = new_player();
    // An image that loaded only partly (-1) is a failure too.
    const bool ok = player != 0 &&
                    guest_call_thiscall(gfn::sound_bank_image_load, player, {image, image_units * 2048}) == 1 &&
                    guest_call_thiscall(gfn::sound_player_script_copy, player, {script, script_units * 2048}) != 0;
    if (!ok) {
        delete_player(player);
        guest_cpu()->eax = 0;
        return;
    }
    install_player(slot, player);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(sound_bank_slot_load)
{
    const uint32_t bank = guest_cpu()->ecx, keep = guest_arg32(0);
    slot_load(bank, keep);
}

GUEST_FUNCTION(sound_bank_load_files)
{
    const uint32_t bank = guest_cpu()->ecx;
    const guest_addr slot = guest_arg32(0);
    guest_cpu()->eax = bank < SOUND_BANK_NUMBERS ? load_player_files(bank, slot) : 0;
}

GUEST_FUNCTION(sound_segment_load_file)
{
    const uint32_t bank = guest_cpu()->ecx;
    const guest_addr slot = guest_arg32(0);
    guest_cpu()->eax = bank < SOUND_BANK_NUMBERS ? load_segment(bank, slot) : 0;
}

GUEST_FUNCTION(sound_bank_slot_release) { release_slot(guest_cpu()->ecx); }
GUEST_FUNCTION(sound_slot_release_segment) { release_segment(guest_cpu()->ecx); }
GUEST_FUNCTION(sound_slot_release_player) { release_player(guest_cpu()->ebx); }

// The five operations in the routine's code order; the title's jump table
// names one per sub-type, so the rank of an entry among the table's distinct
// addresses is its operation.
GUEST_FUNCTION(sound_exec_type4_bank)
{
    const guest_addr cmd = guest_cpu()->edi - CMD_SUB;
    const uint32_t sub = guest_ld32(cmd + CMD_SUB), arg = guest_ld32(cmd + CMD_VALUE);
    if (sub > 4)
        return;
    std::vector<guest_addr> bodies;
    for (uint32_t i = 0; i < 5; i++)
        bodies.push_back(guest_ld32(SOUND_BANK_JUMP_TABLE + 4 * i));
    const guest_addr target = bodies[sub];
    std::sort(bodies.begin(), bodies.end());
    bodies.erase(std::unique(bodies.begin(), bodies.end()), bodies.end());
    if (bodies.size() != 5) {
        dispatch_report_unresolved(target);
        return;
    }
    const size_t op = (size_t)(std::find(bodies.begin(), bodies.end(), target) - bodies.begin());
    switch (op) {
    case 0:
        slot_load(arg, 0);
        break;
    case 1:
        slot_load(arg, 1);
        break;
    case 2: {
        SoundLock lock(SOUND_SLOT_LOCK);
        if (const guest_addr slot = sound_slot_lookup((int32_t)arg)) {
            const int32_t keep = (int32_t)guest_ld32(slot + SLOT_KEEP) - 1;
            guest_st32(slot + SLOT_KEEP, (uint32_t)keep);
            if (keep <= 0)
                release_slot(slot);
        }
        break;
    }
    case 3:
        if (const guest_addr slot = sound_slot_lookup((int32_t)arg))
            release_slot(slot);
        break;
    default: {
        // Every slot of the group's range is released.
        if (arg >= SOUND_BANK_GROUP_COUNT)
            break;
        const guest_addr g = SOUND_BANK_GROUPS + BANK_GROUP_BYTES * arg;
        const uint32_t first = guest_ld8(g + BANK_GROUP_FIRST);
        const int32_t count = (int16_t)guest_ld16(g + BANK_GROUP_COUNT);
        SoundLock lock(SOUND_SLOT_LOCK);
        for (uint32_t i = first; i < SOUND_SLOT_COUNT && (int32_t)(i - first) < count; i++)
            release_slot(sound_slot_record(i));
        break;
    }
    }
}

GUEST_MODULE_LIST(title_sound_banks_functions, "title/sound/sound_banks", TITLE_SOUND_BANKS_FUNCTIONS);
