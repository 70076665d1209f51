// The sound library's device over the emulated audio processor: bring-up
// of the APU's tables and registers, the SGE page table and the voices that
// buffers play through, and the interrupt routine and periodic work that
// reap ended voices.
//
// Every sequence of front-end methods runs under the sound lock: the APU
// has one current-voice register for all guest threads.
#include <cmath>
#include <cstring>

#include "runtime/kernel/sched/kernel_interrupts.h"
#include "title/sdk/dsound_internal.h"
#include "title/sdk/sdk_common.h"
#include "title/sdk/sdk_plan.h"

enum : uint32_t {
    DS_KE_CONNECT_INTERRUPT = 98,
    DS_KE_INITIALIZE_INTERRUPT = 109,
    DS_APU_VECTOR = 5,
    DS_APU_IRQL = 16,
    DS_LEVEL_SENSITIVE = 0,
    // Global enable and the voice notification (a voice switched off).
    DS_APU_INTERRUPTS = APU_ISTS_SUMMARY | APU_ISTS_NOTIFY,
};
static_assert(IRQ_OBJECT_BYTES <= DS_DEVICE_BYTES - DS_DEV_INTERRUPT);

DsDevice ds_dev;

uint32_t ds_phys(guest_addr a)
{
    // Contiguous memory is seen at 0x80000000 | physical; heap pages are
    // device addresses as they are.
    return a >= 0x80000000u ? a - 0x80000000u : a;
}

void ds_fe(uint32_t method, uint32_t arg)
{
    // The same path as the library's store into the method window.
    apu_mmio_write(apu_state(), APU_FE_REGION + method, arg, 4);
}

static void ds_reg(uint32_t offset, uint32_t value) { apu_mmio_write(apu_state(), offset, value, 4); }

static guest_addr ds_voice_record(uint32_t v) { return ds_dev.voices + v * APU_VOICE_SIZE; }

uint32_t ds_frame_bytes(const DsSource& s) { return s.adpcm ? 0 : s.channels * (s.bits / 8u); }

bool dsound_source_make(DsSource* out, uint32_t tag, uint32_t channels, uint32_t rate, uint32_t bits,
                        uint32_t block_align, guest_addr data, uint32_t bytes, const char* what)
{
    DsSource s{};
    s.data = data;
    s.channels = (uint16_t)channels;
    s.bits = (uint16_t)bits;
    s.rate = rate;
    if (channels < 1 || channels > 2 || rate == 0 || rate > 0x7FFFFFFF) {
        DS_REPORT("%s: %u channel(s) at %u Hz cannot play\n", what, channels, rate);
        return false;
    }
    if (tag == DS_WAVE_PCM && (bits == 8 || bits == 16) && block_align == channels * bits / 8) {
        s.frames = bytes / block_align;
        s.bytes = s.frames * block_align;
    } else if (tag == DS_WAVE_ADPCM && bits == 4 && block_align == channels * DS_ADPCM_BLOCK_BYTES) {
        s.adpcm = 1;
        s.frames = bytes / block_align * DS_ADPCM_BLOCK_FRAMES;
        s.bytes = bytes / block_align * block_align;
    } else {
        DS_REPORT("%s: format %u, %u bits, block %u is not one the audio processor plays\n", what, tag, bits,
                  block_align);
        return false;
    }
    // The end offset field has 24 bits; the SGE table maps 16 MB.
    if (s.frames == 0 || s.frames > 0xFFFFFF || s.bytes > (DS_SGE_ENTRIES - 1) * DS_PAGE) {
        DS_REPORT("%s: %u bytes hold no playable length\n", what, bytes);
        return false;
    }
    if ((uint64_t)data + s.bytes > 0x100000000ull || !apu_phys_range(ds_phys(data), s.bytes, "sound data")) {
        DS_REPORT("%s: samples at 0x%08X (+%u) are outside the audio processor's reach\n", what, data, s.bytes);
        return false;
    }
    *out = s;
    return true;
}

// ---- SGE pages ------------------------------------------------------------------------

bool ds_sge_map(DsBuffer* b)
{
    const uint32_t pages = ((b->src.data & (DS_PAGE - 1)) + b->src.bytes + DS_PAGE - 1) / DS_PAGE;
    uint32_t run = 0;
    for (uint32_t i = 0; i < DS_SGE_ENTRIES; i++) {
        run = ds_dev.sge_used[i] ? 0 : run + 1;
        if (run < pages)
            continue;
        const uint32_t first = i + 1 - pages;
        const guest_addr page0 = b->src.data & ~(DS_PAGE - 1);
        for (uint32_t k = 0; k < pages; k++) {
            ds_dev.sge_used[first + k] = 1;
            ds_fe(DS_FE_SGE_INDEX, first + k);
            ds_fe(DS_FE_SGE_ADDRESS, ds_phys(page0 + k * DS_PAGE));
        }
        b->sge_first = first;
        b->sge_count = pages;
        return true;
    }
    DS_REPORT("no room for %u buffer pages in the page table\n", pages);
    return false;
}

void ds_sge_unmap(DsBuffer* b)
{
    for (uint32_t k = 0; k < b->sge_count && b->sge_first + k < DS_SGE_ENTRIES; k++)
        ds_dev.sge_used[b->sge_first + k] = 0;
    b->sge_first = b->sge_count = 0;
}

// ---- Voice words ----------------------------------------------------------------------

static int32_t ds_pitch(const DsBuffer* b)
{
    const uint32_t hz = b->frequency ? b->frequency : b->src.rate;
    const double p = std::lround(DS_PITCH_PER_OCTAVE * std::log2((double)hz / DS_APU_RATE)) + (double)b->title_pitch;
    return p < -32768 ? -32768 : (p > 32767 ? 32767 : (int32_t)p);
}

static uint32_t ds_slot_attenuation(const DsBuffer* b, uint32_t slot)
{
    if (slot >= b->bin_count)
        return DS_VOLUME_SILENT;
    const int64_t hundredths = -(int64_t)b->volume - b->bin_volume[slot];
    const int64_t att = hundredths * 64 / 100;
    return att < 0 ? 0 : (att > DS_VOLUME_SILENT ? DS_VOLUME_SILENT : (uint32_t)att);
}

static void ds_volume_words(const DsBuffer* b, uint32_t w[3])
{
    uint32_t v[DS_GAIN_SLOTS];
    for (uint32_t i = 0; i < DS_GAIN_SLOTS; i++)
        v[i] = ds_slot_attenuation(b, i);
    // Slots 0-5 have whole 12-bit fields; 6 and 7 are spread over the low nibbles.
    for (uint32_t k = 0; k < 3; k++)
        w[k] = v[2 * k] << 4 | v[2 * k + 1] << 20 | ((v[6] >> (4 * k)) & 0xF) | ((v[7] >> (4 * k)) & 0xF) << 16;
}

static uint32_t ds_bin(const DsBuffer* b, uint32_t slot) { return slot < b->bin_count ? b->bins[slot] & 31u : 0; }

static uint32_t ds_bins_word(const DsBuffer* b)
{
    return ds_bin(b, 0) | ds_bin(b, 1) << 5 | ds_bin(b, 2) << 10 | ds_bin(b, 3) << 16 | ds_bin(b, 4) << 21 |
           ds_bin(b, 5) << 26;
}

static uint32_t ds_format_word(const DsBuffer* b)
{
    const DsSource& s = b->src;
    uint32_t w = ds_bin(b, 6) | ds_bin(b, 7) << 5 | (uint32_t)(s.channels - 1) << 16;
    if (b->looping)
        w |= APU_FMT_LOOP;
    if (s.channels == 2)
        w |= APU_FMT_STEREO;
    if (s.adpcm)
        w |= 2u << 30;
    else if (s.bits == 16)
        w |= 1u << 28 | 1u << 30; // signed 16-bit in two-byte containers
    return w;
}

static void ds_send_mix(const DsBuffer* b)
{
    uint32_t vol[3];
    ds_volume_words(b, vol);
    ds_fe(DS_FE_BINS, ds_bins_word(b));
    ds_fe(DS_FE_FORMAT, ds_format_word(b));
    ds_fe(DS_FE_VOL_A, vol[0]);
    ds_fe(DS_FE_VOL_B, vol[1]);
    ds_fe(DS_FE_VOL_C, vol[2]);
}

void ds_voice_update_pitch(DsBuffer* b)
{
    if (b->voice == APU_NO_VOICE)
        return;
    ds_fe(DS_FE_CURRENT_VOICE, b->voice);
    ds_fe(DS_FE_PITCH, (uint32_t)ds_pitch(b) << 16);
}

void ds_voice_update_mix(DsBuffer* b)
{
    if (b->voice == APU_NO_VOICE)
        return;
    ds_fe(DS_FE_CURRENT_VOICE, b->voice);
    ds_send_mix(b);
}

uint32_t ds_buffer_offset(const DsBuffer* b)
{
    if (b->voice == APU_NO_VOICE)
        return b->saved_offset;
    return guest_ld32(ds_voice_record(b->voice) + APU_V_CUR_OFFSET) & 0xFFFFFF;
}

// ---- Voices ------------------------------------------------------------------------------

// Takes v out of the 2D list. Voice on always links a voice, so one left in
// the list would make a cycle at its next start.
static void ds_unlink(uint32_t v)
{
    MCPXAPUState* s = apu_state();
    const uint32_t top = s->regs[APU_REG_LIST_2D_TOP] & 0xFFFF;
    const uint32_t next = guest_ld32(ds_voice_record(v) + APU_V_LINK) & 0xFFFF;
    if (top == v) {
        ds_reg(APU_REG_LIST_2D_TOP, next);
        return;
    }
    uint32_t p = top;
    for (uint32_t steps = 0; p < APU_MAX_VOICES && steps < APU_MAX_VOICES; steps++) {
        // The APU thread reads the links while this runs; the pitch half of
        // the word is kept whatever happens to it meanwhile.
        uint32_t* link = (uint32_t*)guest_ptr(ds_voice_record(p) + APU_V_LINK);
        uint32_t word = __atomic_load_n(link, __ATOMIC_SEQ_CST);
        if ((word & 0xFFFF) == v) {
            while (!__atomic_compare_exchange_n(link, &word, (word & 0xFFFF0000u) | next, false, __ATOMIC_SEQ_CST,
                                                __ATOMIC_SEQ_CST)) {
            }
            return;
        }
        p = word & 0xFFFF;
    }
}

static void ds_voice_free(DsBuffer* b)
{
    ds_unlink(b->voice);
    ds_dev.voice_owner[b->voice] = 0;
    b->voice = APU_NO_VOICE;
    if (!b->owns_memory)
        ds_sge_unmap(b);
}

void ds_voice_stop(DsBuffer* b)
{
    if (b->voice == APU_NO_VOICE)
        return;
    ds_fe(DS_FE_VOICE_OFF, b->voice);
    b->saved_offset = ds_buffer_offset(b);
    ds_voice_free(b);
}

bool ds_voice_reap(DsBuffer* b)
{
    if (b->voice == APU_NO_VOICE)
        return false;
    if (guest_ld32(ds_voice_record(b->voice) + APU_V_STATE) & APU_STATE_ACTIVE)
        return true;
    // A one-shot play that reached its end starts from the beginning next time.
    b->saved_offset = 0;
    ds_voice_free(b);
    return false;
}

void ds_reap_all(void)
{
    for (auto& kv : ds_dev.buffers)
        ds_voice_reap(&kv.second);
}

void dsound_reap(void) { ds_reap_all(); }

static uint32_t ds_voice_take(guest_addr owner)
{
    for (int pass = 0; pass < 2; pass++) {
        for (uint32_t v = DS_FIRST_VOICE; v < APU_MAX_VOICES; v++)
            if (!ds_dev.voice_owner[v]) {
                ds_dev.voice_owner[v] = owner;
                return v;
            }
        ds_reap_all();
    }
    return APU_NO_VOICE;
}

uint32_t ds_voice_start(DsBuffer* b)
{
    ds_voice_reap(b);
    if (b->voice != APU_NO_VOICE) {
        // Already playing: only the loop flag changes.
        ds_voice_update_mix(b);
        return DS_OK;
    }
    if (!b->sge_count && !ds_sge_map(b))
        return DS_E_OUTOFMEMORY;
    const uint32_t v = ds_voice_take(b->object);
    if (v == APU_NO_VOICE) {
        DS_REPORT("all %u voices play: buffer 0x%08X not started\n", APU_MAX_VOICES - DS_FIRST_VOICE, b->object);
        if (!b->owns_memory)
            ds_sge_unmap(b);
        return DS_E_OUTOFMEMORY;
    }
    if (b->saved_offset >= b->src.frames)
        b->saved_offset = 0;
    b->voice = v;
    b->play_id = ds_dev.next_play_id++;
    ds_fe(DS_FE_CURRENT_VOICE, v);
    // Locked, the voice processor skips the voice until its offset is back.
    ds_fe(DS_FE_VOICE_LOCK, 1);
    ds_send_mix(b);
    // The envelope record's layout is not known: full level, stopped by voice off.
    ds_fe(DS_FE_AMP_ENV_A, 0);
    ds_fe(DS_FE_AMP_ENV_B, 0);
    ds_fe(DS_FE_BUFFER_BASE, b->sge_first * DS_PAGE + (b->src.data & (DS_PAGE - 1)));
    ds_fe(DS_FE_LOOP_OFFSET, b->src.loops ? b->src.loop_start : 0);
    ds_fe(DS_FE_END_OFFSET, b->src.frames - 1);
    ds_fe(DS_FE_PITCH, (uint32_t)ds_pitch(b) << 16);
    ds_fe(DS_FE_ANTECEDENT, DS_LIST_2D);
    ds_fe(DS_FE_VOICE_ON, v); // both envelopes off: full level, no modulation
    ds_fe(DS_FE_CUR_OFFSET, b->saved_offset);
    ds_fe(DS_FE_VOICE_LOCK, 0);
    return DS_OK;
}

// ---- Device ------------------------------------------------------------------------------

bool dsound_ready(void) { return ds_dev.created; }

static void ds_tables_free(void)
{
    sdk_contiguous_free(ds_dev.voices);
    sdk_contiguous_free(ds_dev.sge);
    sdk_contiguous_free(ds_dev.notifier);
    sdk_contiguous_free(ds_dev.segments);
    ds_dev.voices = ds_dev.sge = ds_dev.notifier = ds_dev.segments = 0;
}

static bool ds_interrupt_connect(void)
{
    const guest_addr object = ds_dev.object + DS_DEV_INTERRUPT;
    sdk_kernel_call(DS_KE_INITIALIZE_INTERRUPT,
                    {object, gfn::dsound_apu_isr.addr, 0, DS_APU_VECTOR, DS_APU_IRQL, DS_LEVEL_SENSITIVE, 0});
    if (sdk_kernel_call(DS_KE_CONNECT_INTERRUPT, {object}) != 0)
        return true;
    DS_REPORT("the audio interrupt cannot be connected: ended voices are found by the periodic work\n");
    return false;
}

uint32_t dsound_interrupt(void)
{
    MCPXAPUState* s = apu_state();
    if (!s)
        return 0;
    const uint32_t status = __atomic_load_n(&s->regs[APU_REG_ISTS], __ATOMIC_SEQ_CST);
    if (!(status & ~APU_ISTS_SUMMARY))
        return 0;
    // Every bit seen is acknowledged, so the line drops; a bit set after this
    // read raises it again.
    ds_reg(APU_REG_ISTS, status);
    // The routine runs on the audio processor's thread and must not wait for
    // a guest thread that holds the lock: that thread's next call reaps.
    if ((status & APU_ISTS_NOTIFY) && sdk_try_lock(SDK_LOCK_SOUND)) {
        if (ds_dev.created)
            ds_reap_all();
        sdk_unlock(SDK_LOCK_SOUND);
    }
    return 1;
}

static uint32_t ds_device_create(void)
{
    if (!apu_state()) {
        DS_REPORT("no audio processor: the device is not created\n");
        return DS_E_FAIL;
    }
    ds_dev.voices = sdk_contiguous_alloc((uint32_t)APU_MAX_VOICES * APU_VOICE_SIZE, 0);
    ds_dev.sge = sdk_contiguous_alloc(DS_SGE_ENTRIES * DS_SGE_BYTES, 0);
    ds_dev.notifier = sdk_contiguous_alloc(DS_NOTIFIER_BYTES, 0);
    ds_dev.segments = sdk_contiguous_alloc(DS_SEGMENT_TABLE_BYTES, 0);
    ds_dev.object = sdk_heap_alloc(DS_DEVICE_BYTES, true);
    if (!ds_dev.voices || !ds_dev.sge || !ds_dev.notifier || !ds_dev.segments || !ds_dev.object) {
        DS_REPORT("no memory for the audio processor's tables\n");
        ds_tables_free();
        sdk_heap_free(ds_dev.object);
        ds_dev.object = 0;
        return DS_E_OUTOFMEMORY;
    }
    guest_st32(ds_dev.object, DS_DEVICE_TAG);
    ds_reg(APU_REG_VOICE_ARRAY, ds_phys(ds_dev.voices));
    ds_reg(APU_REG_SGE_TABLE, ds_phys(ds_dev.sge));
    ds_reg(APU_REG_SEGMENT_TABLE, ds_phys(ds_dev.segments));
    ds_reg(APU_REG_NOTIFIER, ds_phys(ds_dev.notifier));
    for (uint32_t list = 0; list < 3; list++)
        ds_reg(APU_REG_LIST_2D_TOP + list * 0xC, APU_NO_VOICE);
    // Ended voices are reaped by the interrupt routine; the periodic work and
    // the status queries still look, for a routine that found the lock taken.
    ds_reg(APU_REG_IEN, ds_interrupt_connect() ? DS_APU_INTERRUPTS : 0);
    for (uint32_t bin = 0; bin < APU_MIX_BINS; bin++)
        ds_fe(DS_FE_SUBMIX_HEADROOM + 4 * bin, 0);
    ds_reg(APU_REG_FECTL, 0);
    ds_reg(APU_REG_SECTL, APU_SECTL_RUN_MASK);
    ds_dev.created = true;
    ds_dev.refs = 0;
    return DS_OK;
}

void dsound_reset_for_test(void) { ds_dev = DsDevice{}; }

uint32_t dsound_voices_in_use(void)
{
    uint32_t n = 0;
    for (uint32_t v = 0; v < APU_MAX_VOICES; v++)
        n += ds_dev.voice_owner[v] != 0;
    return n;
}

uint32_t dsound_linked_voices(void)
{
    MCPXAPUState* s = apu_state();
    if (!s || !ds_dev.voices)
        return 0;
    uint32_t n = 0;
    for (uint32_t v = s->regs[APU_REG_LIST_2D_TOP] & 0xFFFF; v < APU_MAX_VOICES && n <= APU_MAX_VOICES; n++)
        v = guest_ld32(ds_voice_record(v) + APU_V_LINK) & 0xFFFF;
    return n;
}

// ---- Guest entries ------------------------------------------------------------------------

#define TITLE_SDK_DSOUND_DEVICE_FUNCTIONS(FN) \
    FN(sdk_dsound_do_work, STDCALL, 0)        \
    FN(sdk_dsound_create, STDCALL, 3)         \
    FN(sdk_dsound_configure, STDCALL, 3)      \
    FN(dsound_apu_isr, STDCALL, 2)

TITLE_SDK_DSOUND_DEVICE_FUNCTIONS(GUEST_DECLARE)

GUEST_FUNCTION(sdk_dsound_do_work)
{
    SdkLockGuard lock(SDK_LOCK_SOUND);
    if (ds_dev.created)
        ds_reap_all();
}

// Both the title's start-up and its sound manager create the device: the
// second call gets the same object.
GUEST_FUNCTION(sdk_dsound_create)
{
    const guest_addr out = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_SOUND);
    uint32_t hr = DS_OK;
    if (!ds_dev.created)
        hr = ds_device_create();
    if (hr == DS_OK)
        ds_dev.refs++;
    if (out)
        guest_st32(out, hr == DS_OK ? ds_dev.object : 0);
    guest_cpu()->eax = hr;
}

// A set-up call whose meaning is not known; the title stops on a failure.
GUEST_FUNCTION(sdk_dsound_configure) { guest_cpu()->eax = DS_OK; }

// (interrupt object, context): one audio processor, nothing to tell apart.
GUEST_FUNCTION(dsound_apu_isr) { guest_cpu()->eax = dsound_interrupt(); }

GUEST_MODULE_LIST(title_sdk_dsound_device_functions, "title/sdk/dsound_voice", TITLE_SDK_DSOUND_DEVICE_FUNCTIONS);
