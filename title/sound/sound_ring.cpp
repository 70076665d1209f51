#include "title/sound/sound_ring.h"

#include "title/core/guest_locals.h"

static guest_addr ring_entry(uint32_t index) { return SOUND_RING + SOUND_COMMAND_BYTES * (index & 0xFF); }

static void ring_clear()
{
    guest_st32(SOUND_RING_READ, 0);
    guest_st32(SOUND_RING_WRITE, 0);
    guest_st32(SOUND_RING_RELEASE, 0);
    for (uint32_t i = 0; i < SOUND_RING_ENTRIES; i++)
        guest_st32(ring_entry(i) + CMD_TYPE, 0);
}

GUEST_FUNCTION(sound_queue_reset)
{
    SoundLock lock(SOUND_RING_LOCK);
    ring_clear();
}

// Waits about a millisecond the console's way (a timed wait on the stop
// event, which nothing signals), so the manager's thread gets to run.
static void ring_wait_round()
{
    GuestLocals h(4);
    guest_st32(h.at(0), guest_ld32(SOUND_STOP_EVENT));
    guest_call_stdcall(gfn::sdk_xapi_wait, {1, h.at(0), 0, 1});
}

// Copies the command into the ring. A ring with no room (the entry at the
// write index still busy, or one more command would make the write index
// meet the read index, so that 256 pending commands look like none) wakes the
// manager and waits for it to take some; what is pending is never thrown
// away. Only when the manager takes nothing for a while is the new command
// dropped, with a report.
GUEST_FUNCTION(sound_queue_post)
{
    const guest_addr cmd = guest_cpu()->eax;
    if (guest_ld32(SOUND_THREAD_HANDLE) == 0) {
        // No manager (not started, or its start-up failed): nothing would
        // ever execute the command.
        guest_cpu()->eax = 0;
        return;
    }
    uint32_t words[4];
    for (uint32_t i = 0; i < 4; i++)
        words[i] = guest_ld32(cmd + 4 * i);
    for (uint32_t round = 0;; round++) {
        sound_cs_enter(SOUND_RING_LOCK);
        const uint32_t write = guest_ld32(SOUND_RING_WRITE) & 0xFF;
        const uint32_t read = guest_ld32(SOUND_RING_READ) & 0xFF;
        const bool full = guest_ld32(ring_entry(write) + CMD_TYPE) != 0 || ((write + 1) & 0xFF) == read;
        if (!full) {
            for (uint32_t i = 0; i < 4; i++)
                guest_st32(ring_entry(write) + 4 * i, words[i]);
            guest_st32(SOUND_RING_WRITE, (write + 1) & 0xFF);
            sound_cs_leave(SOUND_RING_LOCK);
            break;
        }
        sound_cs_leave(SOUND_RING_LOCK);
        if (round == SOUND_RING_WAIT_ROUNDS) {
            SOUND_REPORT("command ring full: command type %u sub %u dropped\n", words[0], words[1]);
            break;
        }
        if (round == 0)
            guest_call_cdecl(gfn::sound_manager_wake);
        ring_wait_round();
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_queue_pop)
{
    const guest_addr dest = guest_cpu()->eax;
    uint32_t result = 0;
    {
        SoundLock lock(SOUND_RING_LOCK);
        const uint32_t release = guest_ld32(SOUND_RING_RELEASE) & 0xFF;
        const uint32_t read = guest_ld32(SOUND_RING_READ) & 0xFF;
        // The entry taken last stays busy until now, so a post cannot
        // overwrite a command the manager may still be reading.
        if (release != read) {
            guest_st32(ring_entry(release) + CMD_TYPE, 0);
            guest_st32(SOUND_RING_RELEASE, read);
        }
        if (read != (guest_ld32(SOUND_RING_WRITE) & 0xFF)) {
            for (uint32_t i = 0; i < 4; i++)
                guest_st32(dest + 4 * i, guest_ld32(ring_entry(read) + 4 * i));
            guest_st32(SOUND_RING_READ, (read + 1) & 0xFF);
            result = 1;
        }
    }
    guest_cpu()->eax = result;
}

void sound_ring_post(uint32_t type, uint32_t sub, uint32_t value, uint32_t value2)
{
    GuestLocals cmd(SOUND_COMMAND_BYTES);
    guest_st32(cmd.at(CMD_TYPE), type);
    guest_st32(cmd.at(CMD_SUB), sub);
    guest_st32(cmd.at(CMD_VALUE), value);
    guest_st32(cmd.at(CMD_VALUE2), value2);
    sound_call_reg(gfn::sound_queue_post, SOUND_REG_EAX, cmd.at(0));
}

static uint32_t voice_args(uint32_t volume, uint32_t pan, uint32_t pitch)
{
    return (volume & 0xFF) | (pan & 0xFF) << 8 | (pitch & 0xFFFF) << 16;
}

GUEST_FUNCTION(sound_post_voice)
{
    const uint32_t code = guest_arg32(0), volume = guest_arg32(1), pan = guest_arg32(2), pitch = guest_arg32(3);
    sound_ring_post(SOUND_CMD_VOICE, SOUND_VOICE_START, code, voice_args(volume, pan, pitch));
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_post_code)
{
    const uint32_t code = guest_arg32(0);
    sound_ring_post(SOUND_CMD_VOICE, SOUND_VOICE_STOP, code, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_post_params)
{
    const uint32_t code = guest_arg32(0), volume = guest_arg32(1), pan = guest_arg32(2), pitch = guest_arg32(3);
    uint32_t result = 1; // nothing to change
    if ((int8_t)volume >= 0 || (int8_t)pan >= 0 || (int16_t)pitch >= 0) {
        sound_ring_post(SOUND_CMD_VOICE, SOUND_VOICE_CHANGE, code, voice_args(volume, pan, pitch));
        result = 0;
    }
    guest_cpu()->eax = result;
}

static void post_manager(uint32_t sub, uint32_t value)
{
    sound_ring_post(SOUND_CMD_MANAGER, sub, value, 0);
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_post_stop) { post_manager(SOUND_MANAGER_STOP_SLOT, 0); }
GUEST_FUNCTION(sound_post_volume) { post_manager(SOUND_MANAGER_EFFECTS_LEVEL, guest_arg32(0) & 0xFFFF); }
GUEST_FUNCTION(sound_post_stereo) { post_manager(SOUND_MANAGER_STEREO, guest_arg32(0)); }

// The forwarders jump into the posting routines with the caller's arguments.
GUEST_FUNCTION(sound_request_stop) { post_manager(SOUND_MANAGER_STOP_SLOT, 0); }
GUEST_FUNCTION(sound_request_stereo) { post_manager(SOUND_MANAGER_STEREO, guest_arg32(0)); }
GUEST_FUNCTION(sound_request_volume) { post_manager(SOUND_MANAGER_EFFECTS_LEVEL, guest_arg32(0) & 0xFFFF); }

GUEST_FUNCTION(sound_manager_wake)
{
    guest_call_stdcall(gfn::sdk_xapi_set_event, {guest_ld32(SOUND_WAKE_EVENT)});
    guest_cpu()->eax = 0;
}

// 1 when the manager runs; 0 (reported) when its start-up failed, so the
// caller is not told a failure is a success.
GUEST_FUNCTION(sound_manager_start)
{
    const int32_t r = (int32_t)guest_call_cdecl(gfn::sound_manager_init);
    if (r != 0)
        SOUND_REPORT("sound manager start-up failed (%d): sound requests will be dropped\n", r);
    guest_cpu()->eax = r == 0 ? 1 : 0;
}

GUEST_FUNCTION(sound_frame_tick)
{
    guest_call_cdecl(gfn::sound_manager_wake);
    guest_cpu()->eax = 1;
}

// Registers a bank read into memory: the script data first, the wave image
// right behind it. Answers the registration's result (1 registered, 0 data
// refused, -1 no slot) and reports a failure.
GUEST_FUNCTION(sound_bank_load)
{
    const uint32_t bank = guest_arg32(0), buffer = guest_arg32(1), first = guest_arg32(2), second = guest_arg32(3);
    const int32_t r =
        (int32_t)guest_call_cdecl(gfn::sound_bank_register, {bank, buffer, first, buffer + first * 2048, second});
    if (r != 1)
        SOUND_REPORT("bank %u not registered (%s)\n", bank, r == -1 ? "no slot for it" : "its data was refused");
    guest_call_cdecl(gfn::sound_manager_wake);
    guest_cpu()->eax = (uint32_t)r;
}

GUEST_FUNCTION(sound_request_voice)
{
    const uint32_t code = guest_arg32(0), pan_index = guest_arg32(2);
    const uint32_t pan = guest_ld32(SOUND_PAN_TABLE + 4 * pan_index) & 0xFF;
    guest_call_cdecl(gfn::sound_post_voice, {code, 0xFFFFFFFF, pan, 0xFFFFFFFF});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_request_params_a)
{
    const uint32_t a = guest_arg32(0), b = guest_arg32(1), volume = guest_arg32(2);
    guest_call_cdecl(gfn::sound_post_params, {sound_code(a, b, 1), volume, 0xFFFFFFFF, 0xFFFFFFFF});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_request_params_b)
{
    const uint32_t a = guest_arg32(0), b = guest_arg32(1), volume = guest_arg32(2), c = guest_arg32(3);
    guest_call_cdecl(gfn::sound_post_params, {sound_code(a, b, c), volume, 0xFFFFFFFF, 0xFFFFFFFF});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_request2)
{
    const uint32_t a = guest_arg32(0), b = guest_arg32(1);
    guest_call_cdecl(gfn::sound_post_code, {sound_code(a, b, 1)});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(sound_request3)
{
    const uint32_t a = guest_arg32(0), b = guest_arg32(1), c = guest_arg32(2);
    guest_call_cdecl(gfn::sound_post_code, {sound_code(a, b, c)});
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_sound_ring_functions, "title/sound/sound_ring", TITLE_SOUND_RING_FUNCTIONS);
