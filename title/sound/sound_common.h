// What the sound manager's modules share: the manager's globals in guest
// memory, the command, slot and stream-slot layouts, the title-image tables
// they index, and host helpers for the manager's critical sections (reached
// through the title's kernel thunk slots) and for calls into the music and
// sound libraries' objects through their method tables.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "runtime/core/dispatch.h"
#include "runtime/core/guest_mem.h"
#include "title/sdk/sdk_plan.h"
#include "title/sound/entries/sound.h"

// ---- Manager globals ---------------------------------------------------------------------
enum : guest_addr {
    SOUND_RING = 0x38EE00,               // 256 commands of 16 bytes
    SOUND_DSOUND = 0x38FE00,             // u32 sound-library object
    SOUND_TIMER_ID = 0x38FE04,           // u32
    SOUND_PLAYER_MODE = 0x38FE08,        // i32 index into SOUND_MIX_BIN_TABLE
    SOUND_STREAM_LOCK = 0x38FE0C,        // critical section
    SOUND_WAKE_EVENT = 0x38FE28,         // u32 auto-reset event
    SOUND_SLOT_LOCK = 0x38FE2C,          // critical section
    SOUND_STREAM_BUFFER = 0x38FE48,      // u32
    SOUND_LOADER = 0x38FE4C,             // u32 music-library loader
    SOUND_MASTER_VOLUME = 0x38FE50,      // i32
    SOUND_STEREO = 0x38FE54,             // i32 1 stereo, 0 mono
    SOUND_THREAD_HANDLE = 0x38FE58,      // u32; 0 while the manager is not running
    SOUND_STOP_EVENT = 0x38FE5C,         // u32 manual-reset event
    SOUND_RING_RELEASE = 0x38FE60,       // i32
    SOUND_STREAM_LEVEL = 0x38FE64,       // i32 0-256
    SOUND_STREAM_CURRENT = 0x38FE68,     // i32
    SOUND_PERFORMANCE = 0x38FE6C,        // u32 music-library performance
    SOUND_RING_WRITE = 0x38FE70,         // i32
    SOUND_STREAM_SLOTS = 0x38FE78,       // 2 x SoundStreamSlot
    SOUND_SEGMENT_LEVEL = 0x38FED8,      // i32 0-256
    SOUND_KEY_LOCK = 0x38FEDC,           // critical section
    SOUND_EFFECTS_LEVEL = 0x38FEF8,      // i32 0-256
    SOUND_RING_READ = 0x38FEFC,          // i32
    SOUND_MUTE = 0x38FF00,               // i32
    SOUND_SLOTS = 0x38FF08,              // 16 x SoundSlot
    SOUND_STREAM_BUFFER_SIZE = 0x390188, // i32
    SOUND_RING_LOCK = 0x39018C,          // critical section
    SOUND_TICK_PLAYER = 0x3901A8,        // u32
    SOUND_TICK_PLAYER_FLAG = 0x3901AC,   // bit 0: SOUND_TICK_PLAYER holds a value
    SOUND_TICK_FADE = 0x3901B0,          // u32
    SOUND_TICK_FADE_FLAG = 0x3901B4,     // bit 0: SOUND_TICK_FADE holds a value
};

// The title's kernel thunk slots of the critical-section exports.
enum : guest_addr {
    SOUND_THUNK_CS_ENTER = 0x2C7960,
    SOUND_THUNK_CS_TRY_ENTER = 0x2C7964,
    SOUND_THUNK_CS_LEAVE = 0x2C7968,
    SOUND_THUNK_CS_INIT = 0x2C796C,
};

// Title-image data.
enum : guest_addr {
    SOUND_ATTENUATION_TABLE = 0x2D6170, // 257 x i32 by level 0-256
    SOUND_MEDIA_PATH = 0x32B7A8,        // u32 pointer to the sound folder string
    SOUND_BANK_GROUPS = 0x32B7AC,       // SoundBankGroup by group number
    SOUND_BANK_TABLE = 0x32B7B8,        // SoundBankEntry by bank number
    SOUND_TRACK_TABLE = 0x32B830,       // u32 file-name pointers by track
    SOUND_MIX_BIN_TABLE = 0x32B840,     // {u32 bin a, u32 bin b} by player mode
    SOUND_PAN_TABLE = 0x32B8B0,         // u32 by pan index; low byte = pan 0-127
    SOUND_GUID_GLOBAL_VOLUME = 0x2D9BDC,
    SOUND_CLSID_LOADER = 0x2D9E8C,
    SOUND_IID_LOADER = 0x2D9B1C,
    SOUND_CLSID_PERFORMANCE = 0x2D9EAC,
    SOUND_IID_PERFORMANCE = 0x2D9AEC,
    SOUND_GUID_SEARCH_DIRECTORY = 0x2D9D8C,
    SOUND_CLSID_SEGMENT = 0x2D9E9C,
    SOUND_IID_SEGMENT = 0x2D9B0C,
    SOUND_GUID_BUFFER = 0x2D9304,
};

enum : uint32_t {
    SOUND_RING_ENTRIES = 256,
    SOUND_COMMAND_BYTES = 16,
    SOUND_SLOT_COUNT = 16,
    SOUND_SLOT_BYTES = 40,
    SOUND_SLOT_DIRECT = 10, // slot numbers below this name records directly
    SOUND_STREAM_SLOT_COUNT = 2,
    SOUND_STREAM_SLOT_BYTES = 48,
    SOUND_LEVEL_FULL = 256,
    SOUND_SEGMENT_FLOOR = (uint32_t)-9600,
    SOUND_STREAM_FLOOR = (uint32_t)-999,
    // The mix-bin table ends where the pan table begins: 14 pairs.
    SOUND_MIX_BIN_MODES = (SOUND_PAN_TABLE - SOUND_MIX_BIN_TABLE) / 8,
    SOUND_PAN_INDICES = 16,
};

// SoundCommand (16 bytes).
enum : uint32_t {
    CMD_TYPE = 0x00,
    CMD_SUB = 0x04,
    CMD_VALUE = 0x08,  // type 1: the request code
    CMD_VOLUME = 0x0C, // i8
    CMD_PAN = 0x0D,    // i8
    CMD_PITCH = 0x0E,  // i16
    CMD_VALUE2 = 0x0C, // type 3 and 5: the second value
};

// SoundSlot (40 bytes).
enum : uint32_t {
    SLOT_SEGMENT = 0x00,
    SLOT_SEGMENT_STATE = 0x04,
    SLOT_SEGMENT_LEVEL = 0x08,
    SLOT_PLAYER = 0x0C,
    SLOT_KEEP = 0x10,
    SLOT_GROUP_VALUE = 0x14,
    SLOT_KEY = 0x18,
    SLOT_BANK = 0x1C,
    SLOT_STATE = 0x20,
    SLOT_LEVEL = 0x24,
};

// SoundStreamSlot (48 bytes).
enum : uint32_t {
    SSLOT_STREAM = 0x00,
    SSLOT_TRACK = 0x04,
    SSLOT_LEVEL = 0x08,
    SSLOT_BUFFER_SIZE = 0x0C,
    SSLOT_PAN0 = 0x10,
    SSLOT_PAN1 = 0x14,
    SSLOT_PAUSED = 0x18,
    SSLOT_FADE_KIND = 0x1C,
    SSLOT_FADE_ELAPSED = 0x20,
    SSLOT_FADE_LENGTH = 0x24,
    SSLOT_FADE_START = 0x28,
    SSLOT_FADE_TARGET = 0x2C,
};

// SoundLockGuard (8 bytes on a guest stack).
enum : uint32_t {
    GUARD_LOCK = 0x00,
    GUARD_COUNT = 0x04,
};

// Music-library method slots.
enum : uint32_t {
    DM_RELEASE = 2,
    DM_LOADER_GET_OBJECT = 3,
    DM_LOADER_CACHE_OBJECT = 4,
    DM_LOADER_SET_SEARCH_DIRECTORY = 5,
    DM_LOADER_COLLECT_GARBAGE = 7,
    DM_LOADER_RELEASE_OBJECT = 8,
    DM_LOADER_LOAD_OBJECT_FROM_FILE = 9,
    DM_OBJECT_DOWNLOAD = 5,
    DM_OBJECT_UNLOAD = 6,
    DM_PERF_IS_PLAYING = 7,
    DM_PERF_SET_GLOBAL_PARAM = 15,
    DM_PERF_PLAY_SEGMENT = 16,
    DM_PERF_STOP = 17,
    DM_PERF_CREATE_AUDIO_PATH = 20,
    DM_PERF_SET_DEFAULT_AUDIO_PATH = 21,
    DM_PERF_INIT_AUDIO = 24,
    DM_PATH_GET_OBJECT = 3,
    DM_STATE_SET_VOLUME = 4,
};

#define SOUND_REPORT(...) (std::fprintf(stderr, "[SOUND] " __VA_ARGS__), std::fflush(stderr))

inline guest_addr sound_slot_record(uint32_t index) { return SOUND_SLOTS + SOUND_SLOT_BYTES * index; }
inline guest_addr sound_stream_slot(uint32_t index) { return SOUND_STREAM_SLOTS + SOUND_STREAM_SLOT_BYTES * index; }

// Copies n bytes of guest memory; a range that would run past the top of
// the 4 GB window wraps as single accesses do.
void sound_copy(guest_addr dst, guest_addr src, uint32_t n);

// Attenuation-table entry of a level clamped to 0-256.
int32_t sound_attenuation(int32_t level);

// ---- Critical sections through the title's thunk slots -------------------------------------
void sound_cs_init(guest_addr cs);
void sound_cs_enter(guest_addr cs);
bool sound_cs_try_enter(guest_addr cs);
void sound_cs_leave(guest_addr cs);

// Holds a critical section for a scope: entered once, left on every way out.
class SoundLock {
public:
    explicit SoundLock(guest_addr cs) : cs_(cs) { sound_cs_enter(cs_); }
    ~SoundLock() { sound_cs_leave(cs_); }
    SoundLock(const SoundLock&) = delete;
    SoundLock& operator=(const SoundLock&) = delete;

private:
    guest_addr cs_;
};

// ---- Library objects -----------------------------------------------------------------------
// Calls method `slot` of the object's method table (stdcall, the object first).
template <typename... Args> uint32_t sound_method(guest_addr object, uint32_t slot, Args... args)
{
    const guest_addr method = guest_ld32(guest_ld32(object) + 4 * slot);
    return guest_call_indirect(method, GUEST_CONV_STDCALL, {object, (uint32_t)args...});
}

// Runs a routine that takes its argument in a register (kept as it was after).
enum SoundReg {
    SOUND_REG_EAX,
    SOUND_REG_EBX,
    SOUND_REG_ECX,
    SOUND_REG_EDX,
    SOUND_REG_ESI,
    SOUND_REG_EDI
};
uint32_t sound_call_reg(GuestEntry f, SoundReg reg, uint32_t value, std::initializer_list<uint32_t> args = {});
// Two register arguments.
uint32_t sound_call_reg2(GuestEntry f, SoundReg r1, uint32_t v1, SoundReg r2, uint32_t v2,
                         std::initializer_list<uint32_t> args = {});
