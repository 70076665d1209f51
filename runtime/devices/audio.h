// Host side of the audio processor: the output device (XAudio2, waveOut)
// and the WAV recording of what is sent to it.
#pragma once

#include <cstdint>

struct MCPXAPUState;

// ---- host output (audio_output*.cpp) ----
void audio_output_init(MCPXAPUState* s);
int audio_xaudio2_open(void);
int audio_xaudio2_active(void);
int audio_xaudio2_buffer_count(void);
int audio_xaudio2_buffer_samples(void);
int audio_xaudio2_submit(const int16_t* frames, int count);
int audio_xaudio2_queued(void);
uint64_t audio_xaudio2_played(void);
void audio_xaudio2_mark_gap(void);
uint32_t audio_xaudio2_underruns(void);
void audio_set_mute(int mute);
int audio_waveout_opened(void);
void apu_output_period(MCPXAPUState* s);
// Pacing marks in frames for buffer size S and count B (low, high).
void audio_pacing_marks(int samples, int count, int* low, int* high);
int audio_buf_samples_setting(void);
int audio_buf_count_setting(void);

// ---- WAV recording (audio_wav*.cpp) ----
int audio_wav_open(const char* path, double seconds);
void audio_wav_write(const int16_t* frames, int count);
int audio_wav_close_timeout(int ms);
void audio_wav_close_locked(void);
void audio_wav_close(void);
void audio_wav_write_header(void);
int audio_wav_is_open(void);
// Tests: takes (1) or leaves (0) the recorder's lock on the calling thread.
void audio_wav_hold_for_test(int hold);
// The exit watchdog's seam (no result).
void audio_wav_close_seam(uint32_t timeout_ms);
