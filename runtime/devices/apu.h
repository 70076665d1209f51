// The emulated MCPX audio processor: one state record, the register window
// at guest 0xFE800000, the front end, the voice processor and its clock.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

struct _CONTEXT;

enum : uint32_t {
    APU_MMIO_BASE = 0xFE800000,
    APU_MAX_VOICES = 256,
    APU_FRAME_SAMPLES = 32,
    APU_MIX_BINS = 32,
    APU_PERIOD_FRAMES = 8, // output period: eight frames, 256 samples
    APU_PERIOD_SAMPLES = 256,
    APU_PERIOD_US = 5333,
    APU_REG_FILE_SLOTS = 0x20000,
    APU_FE_REGION = 0x20000,
    APU_FE_REGION_END = 0x30000,
    APU_GPRST = 0x3FFFC,
    APU_NO_VOICE = 0xFFFF,
};

enum {
    APU_HRTF_ENTRIES = 128,
    APU_HRTF_TAPS = 31,
    APU_HRTF_LINE = 73, // the largest delay (42) plus the taps
};

// Registers with behaviour (offsets into the window).
enum : uint32_t {
    APU_REG_ISTS = 0x1000, // interrupt status, write 1 to clear
    APU_REG_IEN = 0x1004,  // interrupt enable, bit 0 global
    APU_REG_FECTL = 0x1100,
    APU_REG_FECV = 0x1110,
    APU_REG_FEAV = 0x1118,
    APU_REG_NOTIFIER = 0x115C,
    APU_REG_LAST_METHOD = 0x1300,
    APU_REG_LAST_ARG = 0x1304,
    APU_REG_FEMEM_ADDR = 0x1324,
    APU_REG_FEMEM_DATA = 0x1334,
    APU_REG_FE_TRAP_FORCE = 0x1504,
    APU_REG_SECTL = 0x2000,
    APU_REG_SCOUNT_INTERVAL = 0x2008,
    APU_REG_SCOUNT = 0x200C,
    APU_REG_VOICE_ARRAY = 0x202C,
    APU_REG_SGE_TABLE = 0x2030,
    APU_REG_SEGMENT_TABLE = 0x2034,
    APU_REG_GPSADDR = 0x2040,
    APU_REG_LIST_2D_TOP = 0x2054, // top, current, next; 3D at +0xC, multipass at +0x18
};

enum : uint32_t {
    APU_ISTS_SUMMARY = 0x01,
    APU_ISTS_SCOUNT = 0x08,
    APU_ISTS_FETRAP = 0x10,
    APU_ISTS_NOTIFY = 0x60,
    APU_FECTL_MODE_MASK = 0xE0,
    APU_FECTL_HALTED = 0x80,
    APU_FECTL_TRAPPED = 0xE0,
    APU_SECTL_RUN_MASK = 0x18,
};

// Voice record fields (128 bytes in guest memory).
enum : uint32_t {
    APU_VOICE_SIZE = 128,
    APU_V_BINS = 0x00,
    APU_V_FORMAT = 0x04,
    APU_V_AMP_ENV_A = 0x08, // attack, delay, pitch modulation depth
    APU_V_AMP_ENV_B = 0x0C, // decay, hold, sustain
    APU_V_MOD_ENV_A = 0x10,
    APU_V_MOD_ENV_B = 0x14,
    APU_V_MOD_RELEASE = 0x18, // also the filter mode
    APU_V_HRTF = 0x1C,
    APU_V_BUFFER_BASE = 0x20,
    APU_V_LOOP_OFFSET = 0x24,
    APU_V_ENV_COUNTERS = 0x34,
    APU_V_STATE = 0x54,
    APU_V_CUR_OFFSET = 0x58, // and the amplitude envelope level
    APU_V_END_OFFSET = 0x5C, // and the modulation envelope level
    APU_V_VOL_A = 0x60,
    APU_V_VOL_B = 0x64,
    APU_V_VOL_C = 0x68,
    APU_V_AMP_RELEASE = 0x6C,
    APU_V_FILTER0 = 0x74,
    APU_V_FILTER1 = 0x78,
    APU_V_LINK = 0x7C, // next voice, pitch
};

enum : uint32_t {
    APU_FMT_MULTIPASS = 1u << 21,
    APU_FMT_PERSIST = 1u << 23,
    APU_FMT_STREAM = 1u << 24,
    APU_FMT_LOOP = 1u << 25,
    APU_FMT_CLEAR_MIX = 1u << 26,
    APU_FMT_STEREO = 1u << 27,
    APU_STATE_PAUSED = 1u << 18,
    APU_STATE_FETCHED = 1u << 20,
    APU_STATE_ACTIVE = 1u << 21,
};

struct HrtfEntry {
    float left[APU_HRTF_TAPS];
    float right[APU_HRTF_TAPS];
    float delay; // samples; positive delays the left ear
};

struct ApuHrtfEar {
    float line[APU_HRTF_LINE];
    float current[APU_HRTF_TAPS];
    float target[APU_HRTF_TAPS];
};

struct ApuHrtfState {
    int32_t write_pos;
    ApuHrtfEar ear[2];
    float current_delay;
    float target_delay;
};

struct ApuFilterState {
    float cutoff, damping, input_scale, high, band, low;
};

struct ApuVoiceHostState {
    float prev[2];
    float next[2];
    float fraction;
    uint32_t primed;
    ApuFilterState filter[2];
    ApuHrtfState hrtf;
    float prev_gain[8];
    uint8_t gains_valid;
};

struct ApuStreamState {
    uint32_t base[2];
    uint8_t count[2];
    uint32_t current_list;
    uint32_t current_segment;
};

// The platform lock and conditions are pointer-sized slots used by the
// *_win32 files only.
struct MCPXAPUState {
    uint8_t irq_update;
    void* thread;
    void* state_lock;
    void* wake_cond;
    void* parked_cond;
    uint8_t idle;
    uint8_t parked;
    uint8_t* guest_base;
    ApuVoiceHostState voice_host[APU_MAX_VOICES];
    uint32_t stream_segment_base;
    ApuStreamState streams[APU_MAX_VOICES];
    uint8_t hrtf_headroom;
    uint8_t hrtf_submix_bins[4];
    uint8_t submix_headroom[APU_MIX_BINS];
    uint8_t voice_locked[APU_MAX_VOICES];
    uint32_t voice_spin[APU_MAX_VOICES];
    uint32_t current_hrtf_entry;
    HrtfEntry hrtf[APU_HRTF_ENTRIES];
    uint32_t input_sge_index;
    uint32_t output_sge_index;
    uint32_t regs[APU_REG_FILE_SLOTS];
    uint64_t sample_counter;
    int32_t frame_counter;
    int64_t pace_deadline_us;
    int32_t last_queued;
    int64_t last_consumed_us;
    uint8_t host_stalled;
    int16_t ring[2 * APU_PERIOD_SAMPLES];
    int32_t pace_low_bytes;
    int32_t pace_high_bytes;
    // Host-side bookkeeping, not part of the console's state.
    uint8_t stop; // asks the APU thread to end (tests)
    uint32_t lock_skips;
    uint32_t fe_traps;
    uint32_t se_frames;
    uint32_t trapped_frames;
};

// ---- register window (apu_regs.cpp) ----
MCPXAPUState* apu_init(uint8_t* guest_base);
// The record without a thread or host output: what apu_init builds first.
MCPXAPUState* apu_state_create(uint8_t* guest_base);
MCPXAPUState* apu_state(void);
int apu_mmio_trap(struct _CONTEXT* ctx, void* host_addr, uint32_t guest_addr_value, int is_write);
uint64_t apu_mmio_read_cb(void* state, uint32_t offset, uint32_t size);
void apu_mmio_write_cb(void* state, uint32_t offset, uint64_t value, uint32_t size);
uint64_t apu_reg_read(MCPXAPUState* s, uint32_t offset, int size);
void apu_mmio_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int size);
void apu_reg_write(MCPXAPUState* s, uint32_t offset, uint64_t value, int size);
uint32_t apu_vp_region_read(uint32_t offset);
// Host address of len bytes at a guest physical address, or null (reported
// once per kind, under `what`, a string literal) when they do not all lie in
// guest RAM or the contiguous window.
uint8_t* apu_phys_range(uint32_t phys, uint32_t len, const char* what);
uint8_t* apu_phys_to_host(uint32_t phys, uint32_t len);
const char* apu_phys_kind_name(uint32_t phys);
void apu_set_guest_base(uint8_t* base);
// Recomputes the summary bit and the interrupt line from status and enable.
void apu_irq_recompute(MCPXAPUState* s);
// The process-wide interrupt line.
int apu_irq_line(void);
int apu_irq_line_exchange(int value);
void apu_wake_all(MCPXAPUState* s); // win32
void apu_wake_one(MCPXAPUState* s); // win32
void apu_yield(void);               // win32: gives up the time slice
uint64_t apu_tick_ms(void);         // win32: millisecond tick

// Voice record access through the voice array register.
uint8_t* apu_voice_ptr(MCPXAPUState* s, uint32_t voice);
uint32_t apu_vword(MCPXAPUState* s, uint32_t voice, uint32_t off);
void apu_vword_set(MCPXAPUState* s, uint32_t voice, uint32_t off, uint32_t value);
uint32_t apu_phys_ld32(uint32_t phys);
void apu_phys_st32(uint32_t phys, uint32_t value);

// ---- front end (apu_fe.cpp) ----
void apu_fe_method_locked(MCPXAPUState* s, uint32_t method, uint32_t arg);
void apu_fe_method(MCPXAPUState* s, uint32_t method, uint32_t arg);
uint32_t apu_method_voice(MCPXAPUState* s, uint32_t method, uint32_t arg); // APU_NO_VOICE + 1 for none
void apu_voice_lock(MCPXAPUState* s, uint32_t voice, int flag);
void apu_voice_off(MCPXAPUState* s, uint32_t voice);
void apu_voice_notify(MCPXAPUState* s, uint32_t voice, uint32_t list, uint8_t status);
uint32_t apu_voice_field_get(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask);
void apu_voice_field_set(MCPXAPUState* s, uint32_t voice, uint32_t offset, uint32_t mask, uint32_t value);
void apu_spin_take(MCPXAPUState* s, uint32_t voice);
void apu_spin_release(MCPXAPUState* s, uint32_t voice);
int apu_fe_lock_enabled(void);
uint64_t apu_voice_lock_time(uint32_t voice);

// ---- sample fetch (apu_fetch.cpp) ----
int apu_voice_fetch(MCPXAPUState* s, uint32_t voice, float* out_pairs, int count);
int adpcm_decode_block(int16_t* out, const uint8_t* in, int in_size, int channels);

// ---- envelopes, pitch, resampling (apu_voice.cpp) ----
enum {
    APU_ENV_AMP = 0,
    APU_ENV_MOD = 1
};
float apu_envelope_step(MCPXAPUState* s, uint32_t voice, int envelope);
float apu_voice_step(MCPXAPUState* s, uint32_t voice, float mod_level); // source frames per output sample
int apu_voice_resample(MCPXAPUState* s, uint32_t voice, float* out_pairs, int count, float rate);

// ---- voice processor (apu_vp.cpp) ----
void apu_vp_frame(MCPXAPUState* s, float* mix);
void apu_mix_voice(MCPXAPUState* s, float* mix, uint32_t voice);

// ---- HRTF (apu_hrtf.cpp) ----
void apu_hrtf_set_target(ApuHrtfState* h, const HrtfEntry* entry, float delay);
void apu_hrtf_filter(ApuHrtfState* h, const float* in_pairs, float* out_pairs);

// ---- mixdown and DSP doorbells (apu_dsp.cpp) ----
void apu_mixdown(MCPXAPUState* s, const float* mix);
void apu_dsp_doorbell_ack(MCPXAPUState* s);
void apu_gp_reset_write(uint32_t value);
void apu_dsp_init(MCPXAPUState* s);
int apu_gp_held(void);

// ---- thread, pacing, interrupts (apu_thread*.cpp) ----
int64_t apu_now_us(void);
int64_t apu_pace(MCPXAPUState* s, int64_t now_us);
// One loop's work after pacing: acknowledges the DSP doorbell, runs one
// frame of the voice processor and mixdown to the output when the engine
// runs, advances the sample counter and raises its interrupt; the caller
// holds the state lock. Returns 1 when the front end is trapped.
int apu_thread_step(MCPXAPUState* s);
void apu_irq_deliver(MCPXAPUState* s);
int apu_isr_run(void);
void apu_irq_deferred(void);
void apu_isr_deferred(void);
// Tests: clears the delivery counters; thread_has_tls marks the calling
// thread as already owning a guest TLS block.
void apu_irq_reset_for_test(int thread_has_tls);
int apu_thread_start(MCPXAPUState* s);
// Ends the thread and joins it (tests; the game's thread runs for the
// life of the process).
void apu_thread_stop(MCPXAPUState* s);
void apu_state_lock(MCPXAPUState* s);
void apu_state_unlock(MCPXAPUState* s);
// Settings overlay pause flag, read by the APU thread.
void apu_set_overlay_pause(int paused);
int apu_overlay_paused(void);
