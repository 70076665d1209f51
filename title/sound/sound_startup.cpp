#include "title/sound/sound_startup.h"

#include "title/core/entries/unassigned.h"
#include "title/media/entries/files_streams.h"
#include "title/sound/sound_character.h"
#include "title/sound/sound_music.h"
#include "title/sound/sound_requests.h"
#include "title/sound/sound_voice_slots.h"

namespace {

// Reads a bank's two files into the work buffer, keeping their lengths in
// the record, and registers them as `bank`. A pair that does not fit the
// buffer is not registered (the second file is not read when the first
// leaves no room for it).
void load_pair(uint32_t record, uint32_t first_file, uint32_t bank)
{
    const guest_addr r = sound_bank_record(record);
    const guest_addr buffer = guest_ld32(SOUND_WORK_BUFFER);
    const uint32_t s1 = guest_call_cdecl(gfn::request_load_wait, {first_file, buffer, SOUND_PACK});
    guest_st32(r + BANK_RECORD_FIRST_SIZE, s1);
    guest_st32(r + BANK_RECORD_SECOND_SIZE, 0);
    const uint64_t room = SOUND_WORK_BUFFER_BYTES / SOUND_SECTOR_BYTES;
    if (s1 >= room) {
        SOUND_REPORT("sound file %u (%u sectors) fills the work buffer: bank %u not loaded\n", first_file, s1, bank);
        guest_st8(r + BANK_RECORD_RESULT, 0);
        return;
    }
    const uint32_t s2 = guest_call_cdecl(
        gfn::request_load_wait, {first_file + SOUND_WAVE_FILE_DISTANCE, buffer + s1 * SOUND_SECTOR_BYTES, SOUND_PACK});
    guest_st32(r + BANK_RECORD_SECOND_SIZE, s2);
    if ((uint64_t)s1 + s2 > room) {
        SOUND_REPORT("sound files %u and %u (%u sectors) overrun the work buffer: bank %u not registered\n", first_file,
                     first_file + SOUND_WAVE_FILE_DISTANCE, s1 + s2, bank);
        guest_st8(r + BANK_RECORD_RESULT, 0);
        return;
    }
    guest_st8(r + BANK_RECORD_RESULT, (uint8_t)guest_call_cdecl(gfn::sound_bank_load, {bank, buffer, s1, s2}));
}

void levels_reset()
{
    for (uint32_t i = 0; i < BANK_RECORD_COUNT; i++) {
        const guest_addr r = sound_bank_record(i);
        guest_st32(r + BANK_RECORD_FIRST_FILE, 0);
        guest_stf32(r + BANK_RECORD_LEVEL, 90.0f);
        guest_stf32(r + BANK_RECORD_STEP, 0.0f);
        guest_st8(r + BANK_RECORD_TARGET, SOUND_RESET_LEVEL);
        guest_st8(r + BANK_RECORD_SPARE, SOUND_RESET_LEVEL);
    }
    guest_call_cdecl(gfn::sound_request_volume, {SOUND_START_EFFECTS_LEVEL});
    for (uint32_t ch = 0; ch < 4; ch++) {
        guest_stf32(SOUND_LEVEL_STEP + 4 * ch, 0.0f);
        guest_stf32(SOUND_LEVEL_CURRENT + 4 * ch, 0.0f);
        guest_st8(SOUND_LEVEL_APPLIED + ch, SOUND_RESET_CHANNEL_LEVEL);
        guest_st8(SOUND_LEVEL_TARGET + ch, SOUND_RESET_CHANNEL_LEVEL);
    }
}

// Bank 5 with a file pair, unless the record already holds it.
void load_bank5(uint32_t first_file)
{
    const guest_addr r = sound_bank_record(SOUND_BANK_MENU);
    if (guest_ld32(r + BANK_RECORD_FIRST_FILE) == first_file)
        return;
    guest_st32(r + BANK_RECORD_FIRST_FILE, first_file);
    load_pair(SOUND_BANK_MENU, first_file, SOUND_BANK_MENU);
}

} // namespace

GUEST_FUNCTION(sound_levels_reset) { levels_reset(); }

GUEST_FUNCTION(sound_system_init)
{
    guest_call_cdecl(gfn::sound_manager_start);
    levels_reset();
    load_pair(SOUND_BANK_COMMON, SOUND_FILE_COMMON, SOUND_BANK_COMMON);
    load_pair(SOUND_BANK_SYSTEM, SOUND_FILE_SYSTEM, SOUND_BANK_SYSTEM);
    guest_st8(SOUND_MUTE_FLAG, 0);
    const uint32_t flag = guest_ld8(SOUND_STEREO_FLAG) != 0 ? 1 : 0;
    guest_st8(SOUND_STEREO_FLAG, (uint8_t)flag);
    guest_call_cdecl(gfn::sound_request_stereo, {flag});
    guest_call_cdecl(gfn::media_option_set, {flag ^ 1});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_frame_update)
{
    guest_call_cdecl(gfn::sound_music_fade_step);
    guest_call_cdecl(gfn::sound_voice_update);
    guest_cpu()->eax = guest_call_cdecl(gfn::media_server_poll);
}

GUEST_FUNCTION(sound_banks_load_fighters)
{
    for (uint32_t k = 0; k < SOUND_FIGHTER_COUNT; k++) {
        const guest_addr fighter = SOUND_FIGHTER_RECORDS + SOUND_FIGHTER_BYTES * k;
        const guest_addr r = sound_bank_record(k);
        const uint8_t character = guest_ld8(fighter + SND_FIGHTER_CHARACTER_NUMBER);
        uint32_t bank = k;
        for (uint32_t j = 0; j < k; j++)
            if (guest_ld8(SOUND_FIGHTER_RECORDS + SOUND_FIGHTER_BYTES * j + SND_FIGHTER_CHARACTER_NUMBER) ==
                character) {
                bank = j;
                break;
            }
        guest_st8(r + BANK_RECORD_BANK, (uint8_t)bank);
        const uint32_t first = guest_ld32(SOUND_CHARACTER_FILES + 4 * (uint32_t)(int32_t)(int8_t)character) - 1;
        guest_st32(r + BANK_RECORD_FIRST_FILE, first);
        const guest_addr buffer = guest_ld32(SOUND_WORK_BUFFER);
        const uint32_t s1 = guest_call_cdecl(gfn::request_load_wait, {first, buffer, SOUND_PACK});
        guest_st32(r + BANK_RECORD_FIRST_SIZE, s1);
        const uint64_t room = SOUND_WORK_BUFFER_BYTES / SOUND_SECTOR_BYTES;
        uint32_t s2 = 0;
        if (s1 < room)
            s2 = guest_call_cdecl(gfn::request_load_wait,
                                  {first + SOUND_WAVE_FILE_DISTANCE, buffer + s1 * SOUND_SECTOR_BYTES, SOUND_PACK});
        guest_st32(r + BANK_RECORD_SECOND_SIZE, s2);
        if (s1 >= room || (uint64_t)s1 + s2 > room) {
            SOUND_REPORT("fighter %u's sound files overrun the work buffer: bank not registered\n", k);
            guest_st8(r + BANK_RECORD_RESULT, 0);
            continue;
        }
        // The registered bank comes from the title's table, and the lengths
        // from that bank's record.
        const uint32_t registered = guest_ld32(SOUND_FIGHTER_BANKS + 4 * bank);
        if (registered >= BANK_RECORD_COUNT) {
            SOUND_REPORT("fighter %u's bank %u has no record: not registered\n", k, registered);
            guest_st8(r + BANK_RECORD_RESULT, 0);
            continue;
        }
        const guest_addr lengths = sound_bank_record(registered);
        guest_st8(r + BANK_RECORD_RESULT,
                  (uint8_t)guest_call_cdecl(gfn::sound_bank_load,
                                            {registered, buffer, guest_ld32(lengths + BANK_RECORD_FIRST_SIZE),
                                             guest_ld32(lengths + BANK_RECORD_SECOND_SIZE)}));
    }
}

GUEST_FUNCTION(sound_banks_load_menu) { load_bank5(SOUND_FILE_MENU); }
GUEST_FUNCTION(sound_banks_load_screen_b) { load_bank5(SOUND_FILE_SCREEN); }

// The screen pair, always, leaving the record's marker as it is.
GUEST_FUNCTION(sound_banks_load_screen) { load_pair(SOUND_BANK_MENU, SOUND_FILE_SCREEN, SOUND_BANK_MENU); }

GUEST_MODULE_LIST(title_sound_startup_functions, "title/sound/sound_startup", TITLE_SOUND_STARTUP_FUNCTIONS);
