#include "title/sound/sound_periodic.h"

#include "runtime/core/insn_helpers.h"
#include "title/sound/sound_slots.h"
#include "title/sound/sound_streams.h"

// Milliseconds since the previous call that got this far (0 on the first);
// the last-tick word is written every time.
static int32_t elapsed_since(guest_addr tick_word, guest_addr flag_word)
{
    if ((guest_ld32(flag_word) & 1) == 0) {
        guest_lock_or32(flag_word, 1);
        guest_st32(tick_word, guest_call_stdcall(gfn::sdk_xapi_get_tick_count));
    }
    const uint32_t now = guest_call_stdcall(gfn::sdk_xapi_get_tick_count);
    const int32_t elapsed = (int32_t)(now - guest_ld32(tick_word));
    guest_st32(tick_word, now);
    return elapsed;
}

GUEST_FUNCTION(sound_player_update_all)
{
    // Never waits: a busy slot lock leaves this period's time to the next.
    if (!sound_cs_try_enter(SOUND_SLOT_LOCK))
        return;
    const int32_t elapsed = elapsed_since(SOUND_TICK_PLAYER, SOUND_TICK_PLAYER_FLAG);
    if (elapsed < (int32_t)SOUND_INTERVAL_DROPPED_MS) {
        for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++)
            if (const guest_addr player = guest_ld32(sound_slot_record(i) + SLOT_PLAYER))
                guest_call_thiscall(gfn::sound_player_update, player, {(uint32_t)elapsed});
    }
    sound_cs_leave(SOUND_SLOT_LOCK);
}

GUEST_FUNCTION(sound_stream_fade_update)
{
    SoundLock lock(SOUND_STREAM_LOCK);
    const int32_t elapsed = elapsed_since(SOUND_TICK_FADE, SOUND_TICK_FADE_FLAG);
    if (elapsed >= (int32_t)SOUND_INTERVAL_DROPPED_MS)
        return;
    for (uint32_t k = 0; k < SOUND_STREAM_SLOT_COUNT; k++) {
        const guest_addr s = sound_stream_slot(k);
        const uint32_t kind = guest_ld32(s + SSLOT_FADE_KIND);
        if (guest_ld32(s + SSLOT_PAUSED) != 0 || kind == 0)
            continue;
        const int32_t e = (int32_t)(guest_ld32(s + SSLOT_FADE_ELAPSED) + (uint32_t)elapsed);
        guest_st32(s + SSLOT_FADE_ELAPSED, (uint32_t)e);
        const int32_t length = (int32_t)guest_ld32(s + SSLOT_FADE_LENGTH);
        const uint32_t start = guest_ld32(s + SSLOT_FADE_START), target = guest_ld32(s + SSLOT_FADE_TARGET);
        if (e < length) {
            // 32-bit products; length > e >= 0 here, so the division is safe.
            const int32_t level = (int32_t)(start * (uint32_t)(length - e) + (uint32_t)e * target) / length;
            sound_stream_level_set(k, (uint32_t)level);
        } else {
            sound_stream_level_set(k, target);
            if (kind == SOUND_FADE_OUT)
                sound_stream_end(k);
            sound_stream_fade_clear(k);
        }
    }
}

GUEST_FUNCTION(sound_player_mode_set)
{
    const uint32_t mode = guest_arg32(0);
    SoundLock lock(SOUND_SLOT_LOCK);
    if (mode >= SOUND_MIX_BIN_MODES) {
        // The mode indexes the title's mix-bin table; a script asking for a
        // pair beyond it changes nothing.
        SOUND_REPORT("player mode %u from a script outside the mix-bin table: ignored\n", mode);
        return;
    }
    guest_st32(SOUND_PLAYER_MODE, mode);
    for (uint32_t i = 0; i < SOUND_SLOT_COUNT; i++)
        sound_slot_levels(sound_slot_record(i));
}

GUEST_MODULE_LIST(title_sound_periodic_functions, "title/sound/sound_periodic", TITLE_SOUND_PERIODIC_FUNCTIONS);
