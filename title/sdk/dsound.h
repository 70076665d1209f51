// The sound library's stand-in over the emulated audio processor: the
// device, sound buffers that play through APU voices, and what the music
// library's objects use of them (a buffer per audio path that plays a
// wave's memory in place).
#pragma once

#include <cstdint>

#include "runtime/core/guest_mem.h"

// Results towards the guest (HRESULT values).
inline constexpr uint32_t DS_OK = 0;
inline constexpr uint32_t DS_FALSE = 1;
inline constexpr uint32_t DS_E_NOINTERFACE = 0x80004002u;
inline constexpr uint32_t DS_E_FAIL = 0x80004005u;
inline constexpr uint32_t DS_E_OUTOFMEMORY = 0x8007000Eu;
inline constexpr uint32_t DS_E_INVALIDARG = 0x80070057u;

inline constexpr uint32_t DS_APU_RATE = 48000;  // pitch 0 plays one source frame per 48 kHz output sample
inline constexpr uint32_t DS_FREQ_MIN = 188;    // about 8 octaves below 48 kHz
inline constexpr uint32_t DS_FREQ_MAX = 191983; // pitch 8191, two octaves above
inline constexpr uint32_t DS_PITCH_PER_OCTAVE = 4096;
inline constexpr uint32_t DS_ENVELOPE_BYTES = 40;
inline constexpr uint32_t DS_WAVE_PCM = 1;
inline constexpr uint32_t DS_WAVE_ADPCM = 0x69; // IMA ADPCM in 36-byte blocks a channel, 64 frames each
inline constexpr uint32_t DS_ADPCM_BLOCK_BYTES = 36;
inline constexpr uint32_t DS_ADPCM_BLOCK_FRAMES = 64;
inline constexpr uint32_t DS_STATUS_PLAYING = 1;
inline constexpr uint32_t DS_STATUS_LOOPING = 4;

// Samples in guest memory laid out as the APU reads them.
struct DsSource {
    guest_addr data; // first byte
    uint32_t bytes;  // whole frames (whole blocks for ADPCM)
    uint32_t frames;
    uint32_t rate;     // native samples per second
    uint16_t channels; // 1 or 2
    uint16_t bits;     // 8 or 16 (PCM), 4 (ADPCM)
    uint8_t adpcm;
    uint8_t loops;       // the wave loops between loop_start and its end
    uint32_t loop_start; // frame
};

// Fills *out from a wave format; false (reported under `what`) for a layout
// the APU cannot play: other formats, 3+ channels, other sample sizes, a
// rate of 0, no whole frame, or memory the APU cannot reach.
bool dsound_source_make(DsSource* out, uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                        uint32_t block_align, guest_addr data, uint32_t bytes, const char* what);

// ---- What the music library uses -----------------------------------------------------

// True once the device was created (the APU brought up).
bool dsound_ready(void);
// A buffer without memory of its own (an audio path's): one reference. 0 on failure.
guest_addr dsound_path_buffer_create(void);
// Reference counting of a buffer; 0 (reported) for an unknown one.
uint32_t dsound_buffer_add_ref(guest_addr buffer);
uint32_t dsound_buffer_release(guest_addr buffer);
// Plays src once (or in its loop) on an audio path's buffer with the
// settings the buffer holds; `owner` names the object whose memory it reads
// (dsound_stop_owner). *play_id identifies this play. A DS_ result.
uint32_t dsound_buffer_play_source(guest_addr buffer, const DsSource& src, uint32_t owner, uint64_t* play_id);
// Voice off and unlinked; nothing when the buffer does not play.
void dsound_buffer_halt(guest_addr buffer);
// True while the play play_id of the buffer sounds (ended voices are reaped here).
bool dsound_play_active(guest_addr buffer, uint64_t play_id);
// Stops every buffer that plays from owner's memory (before it is freed).
void dsound_stop_owner(uint32_t owner);
// Unlinks and frees the voices that ended on their own (the periodic work;
// the music library's timer-thread calls do it too).
void dsound_reap(void);
// The audio processor's interrupt routine: acknowledges the status bits it
// saw and reaps ended voices; 1 when there was something to take.
uint32_t dsound_interrupt(void);
// True while a buffer plays from owner's memory.
bool dsound_owner_playing(uint32_t owner);

// ---- Tests ------------------------------------------------------------------------------------

// Forgets the device and every buffer (the guest memory belongs to the test).
void dsound_reset_for_test(void);
// Voices held by buffers, and voices standing in the APU's 2D list.
uint32_t dsound_voices_in_use(void);
uint32_t dsound_linked_voices(void);
// The APU voice of a buffer, or 0xFFFF.
uint32_t dsound_buffer_voice(guest_addr buffer);
