// Switches and diagnostic lines of the audio processor. Every switch is
// read once, on first use.
#pragma once

#include <cstdint>

struct MCPXAPUState;

int apu_switch_trace(void);       // RECOMP_APU_TRACE
int apu_switch_audio_host(void);  // RECOMP_AUDIO_HOST
int apu_switch_hrtf(void);        // RECOMP_APU_HRTF, on by default
int apu_switch_dirql_wait(void);  // RECOMP_APU_DIRQL_WAIT, on by default
int apu_switch_mixdown_all(void); // RECOMP_APU_MIXDOWN_ALL, on by default
int apu_switch_fe_ctx(void);      // RECOMP_APU_FE_CTX
// Solo voice (-1: every voice is mixed).
int apu_solo_voice(void);
void apu_diag_solo_init(void);
// Drops every cached switch so that a test can change the environment.
void apu_diag_reset_for_test(void);

void apu_diag_reg_read(uint32_t offset, int size, uint64_t value);
void apu_diag_reg_write(uint32_t offset, int size, uint64_t value);
void apu_diag_mmio_access(MCPXAPUState* s, uint32_t offset, int is_write, int decoded);
// After each voice-processor frame.
void apu_diag_vp_frame(MCPXAPUState* s);
// Every loop of the APU thread (interrupt and frame statistics).
void apu_diag_thread_loop(MCPXAPUState* s, int trapped);

// After each voice fetch that produced frames (out: left/right pairs, the
// first at source frame first_offset): per-voice statistics
// (RECOMP_APU_TRACE), raw dumps (RECOMP_APU_VOICE_DUMP) and the ring
// staleness check (RECOMP_APU_RING).
void apu_diag_fetch(MCPXAPUState* s, uint32_t voice, const float* out, int produced, uint32_t first_offset);
// Each voice-processor frame: once a second the statistics and ring lines
// and a flush of the dump files.
void apu_diag_voice_frame(void);
// Hash of a voice buffer's bytes [offset, offset + length), through the SGE table.
uint64_t apu_ring_hash(MCPXAPUState* s, uint32_t base, uint32_t offset, uint32_t length);
void apu_diag_voice_reset_for_test(void);

// Host-queue statistics, fed after each period submitted to XAudio2 when
// RECOMP_APU_TRACE or RECOMP_AUDIO_HOST is set.
struct ApuHostSubmit {
    int64_t now_us;
    int period_frames;
    int ok;          // the submit was taken
    int queued;      // frames queued at the device
    uint64_t played; // frames the device has played
    uint32_t underruns;
    int buffer_frames; // one device buffer
};
void apu_diag_host_submit(const ApuHostSubmit* in);
// The next submit starts a new window (the thread paused, parked or began).
void apu_diag_host_restart(void);
// Every thread loop: front-end trap spells.
void apu_diag_host_trap(int64_t now_us, int trapped);
void apu_diag_host_reset_for_test(void);

// The state log (RECOMP_APU_STATELOG): each front-end method before it runs,
// and each voice-processor frame.
int apu_diag_statelog_on(void);
void apu_diag_fe_method(MCPXAPUState* s, uint32_t method, uint32_t arg);
void apu_diag_state_vp_frame(MCPXAPUState* s);
void apu_diag_state_reset_for_test(void);
