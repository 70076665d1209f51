// Shared by the sound library's stand-in files: the device record, the
// buffers and the voice helpers. Everything here runs under the sound lock.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>

#include "runtime/devices/apu.h"
#include "title/sdk/dsound.h"

#define DS_REPORT(...) (std::fprintf(stderr, "[DSOUND] " __VA_ARGS__), std::fflush(stderr))

inline constexpr uint32_t DS_FIRST_VOICE = 64;   // voices 0-63 take the HRTF submix bins instead of their first four
inline constexpr uint32_t DS_SGE_ENTRIES = 4096; // 16 MB of buffer pages: the voice's base field has 24 bits
inline constexpr uint32_t DS_SGE_BYTES = 8;
inline constexpr uint32_t DS_PAGE = 4096;
inline constexpr uint32_t DS_NOTIFIER_BYTES = APU_MAX_VOICES * 64;
inline constexpr uint32_t DS_SEGMENT_TABLE_BYTES = 4096;
inline constexpr uint32_t DS_GAIN_SLOTS = 8;
inline constexpr uint32_t DS_VOLUME_SILENT = 0xFFF; // 12-bit attenuation in 1/64 dB
inline constexpr uint32_t DS_LIST_2D = 0x10000;     // antecedent-voice value: head of the 2D list
inline constexpr uint32_t DS_BUFFER_MAX_BYTES = 0x100000;
inline constexpr uint32_t DS_OBJECT_BYTES = 16;
inline constexpr uint32_t DS_DEV_INTERRUPT = 0x10; // the kernel's interrupt object inside the device object
inline constexpr uint32_t DS_DEVICE_BYTES = DS_DEV_INTERRUPT + 48;
inline constexpr uint32_t DS_OBJECT_TAG = 0x42534453; // "SDSB" in a memory dump
inline constexpr uint32_t DS_DEVICE_TAG = 0x44534453; // "SDSD"

// Front-end methods the stand-in sends (argument in the window's method region).
inline constexpr uint32_t DS_FE_ANTECEDENT = 0x120;
inline constexpr uint32_t DS_FE_VOICE_ON = 0x124;
inline constexpr uint32_t DS_FE_VOICE_OFF = 0x128;
inline constexpr uint32_t DS_FE_SUBMIX_HEADROOM = 0x200; // 32 words
inline constexpr uint32_t DS_FE_CURRENT_VOICE = 0x2F8;
inline constexpr uint32_t DS_FE_VOICE_LOCK = 0x2FC;
inline constexpr uint32_t DS_FE_BINS = 0x300;
inline constexpr uint32_t DS_FE_FORMAT = 0x304;
inline constexpr uint32_t DS_FE_AMP_ENV_A = 0x308;
inline constexpr uint32_t DS_FE_AMP_ENV_B = 0x30C;
inline constexpr uint32_t DS_FE_VOL_A = 0x360;
inline constexpr uint32_t DS_FE_VOL_B = 0x364;
inline constexpr uint32_t DS_FE_VOL_C = 0x368;
inline constexpr uint32_t DS_FE_PITCH = 0x37C;
inline constexpr uint32_t DS_FE_BUFFER_BASE = 0x3A0;
inline constexpr uint32_t DS_FE_LOOP_OFFSET = 0x3A4;
inline constexpr uint32_t DS_FE_CUR_OFFSET = 0x3D8;
inline constexpr uint32_t DS_FE_END_OFFSET = 0x3DC;
inline constexpr uint32_t DS_FE_SGE_INDEX = 0x804;
inline constexpr uint32_t DS_FE_SGE_ADDRESS = 0x808;

struct DsBuffer {
    guest_addr object = 0;
    uint32_t refs = 0;
    bool owns_memory = false; // memory of its own (create_buffer); else an audio path's
    DsSource src{};           // own memory, or the wave it plays
    uint32_t owner = 0;       // the object whose memory a path buffer plays
    uint32_t sge_first = 0, sge_count = 0;
    uint32_t voice = APU_NO_VOICE;
    bool looping = false;
    uint32_t saved_offset = 0; // frames, while no voice plays it
    uint32_t frequency = 0;    // Hz; 0 = the source's own rate
    int32_t title_pitch = 0;   // 1/4096 octave on top of the frequency
    int32_t volume = 0;        // 1/100 dB, 0 .. -10000
    int32_t level_offset = 0;
    uint32_t bin_count = 2;
    uint8_t bins[DS_GAIN_SLOTS] = {0, 1};
    int32_t bin_volume[DS_GAIN_SLOTS] = {};
    uint8_t envelope[DS_ENVELOPE_BYTES] = {};
    bool has_envelope = false;
    uint64_t play_id = 0;
};

struct DsDevice {
    bool created = false;
    guest_addr object = 0;
    uint32_t refs = 0;
    guest_addr voices = 0, sge = 0, notifier = 0, segments = 0; // contiguous, guest addresses
    uint8_t sge_used[DS_SGE_ENTRIES] = {};
    guest_addr voice_owner[APU_MAX_VOICES] = {};
    std::map<guest_addr, DsBuffer> buffers;
    uint64_t next_play_id = 1;
};

extern DsDevice ds_dev;

// The buffer of an interface pointer, or null (reported under `what`).
DsBuffer* ds_buffer_find(guest_addr object, const char* what);
// A new buffer record with its guest object; null on failure.
DsBuffer* ds_buffer_new(void);
// Frees what the buffer holds and forgets it.
void ds_buffer_destroy(DsBuffer* b);

// The device's guest physical address of a guest address.
uint32_t ds_phys(guest_addr a);
void ds_fe(uint32_t method, uint32_t arg);

// SGE runs: first entry of count consecutive free entries mapping the pages
// of [data, data + bytes); false when the table is full.
bool ds_sge_map(DsBuffer* b);
void ds_sge_unmap(DsBuffer* b);

// Voice on for the buffer's source from its saved offset; a DS_ result.
uint32_t ds_voice_start(DsBuffer* b);
// Voice off, unlink, free: the offset is kept in saved_offset.
void ds_voice_stop(DsBuffer* b);
// A voice that ended on its own is unlinked and freed; true when the buffer still plays.
bool ds_voice_reap(DsBuffer* b);
void ds_reap_all(void);
// Sends the buffer's pitch, or bins and volumes, to its playing voice.
void ds_voice_update_pitch(DsBuffer* b);
void ds_voice_update_mix(DsBuffer* b);
// The current offset (frames) of a playing buffer, else its saved offset.
uint32_t ds_buffer_offset(const DsBuffer* b);
// Frame bytes of PCM sources (ADPCM: a block's bytes over its frames does not divide; 0).
uint32_t ds_frame_bytes(const DsSource& s);
