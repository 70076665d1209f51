// Silent outputs. The clock arithmetic follows the translated x87 code:
// doubles, rounded to single precision after each operation while the guest
// selects single precision, and truncated to integers by the runtime's
// conversion.
#include "title/media/audio_sndout_silent.h"

#include <cmath>

#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"
#include "title/media/audio_sndout_ds.h"

namespace {

// A result as the guest's precision control leaves it.
double x87(double v)
{
    const bool single = ((guest_cpu()->x87_control >> 8) & 3) == 0;
    return single ? x87_round_to_float(v) : v;
}

// The runtime's float-to-integer conversion (64-bit, truncating), low word.
uint32_t ftol32(double v)
{
    if (!(std::fabs(v) < 9223372036854775808.0))
        return 0; // the indefinite value's low word
    return (uint32_t)(uint64_t)(int64_t)v;
}

// The clock value read as unsigned 32 bits; 0 without a clock routine.
double clock_unsigned()
{
    const guest_addr routine = guest_ld32(SNDOUT_CLOCK_SLOT);
    const int32_t now = routine ? (int32_t)guest_call_indirect(routine, GUEST_CONV_CDECL, {}) : 0;
    return now < 0 ? x87((double)now + guest_ldf64(SNDOUT_TWO_POW_32)) : (double)now;
}

uint32_t mark_of_now() { return ftol32(x87(clock_unsigned() * guest_ldf64(SNDOUT_MARK_FACTOR))); }

} // namespace

GUEST_FUNCTION(sndout_silent_clock)
{
    const int64_t frequency = sndout_counter_frequency();
    uint32_t value = 0;
    if (frequency != 0) {
        const int64_t counter = sndout_counter();
        const double scale = x87((double)frequency * (double)guest_ldf32(SNDOUT_CLOCK_UNIT));
        value = ftol32(x87((double)counter / scale));
    }
    guest_cpu()->eax = value;
}

GUEST_FUNCTION(sndout_silent_init)
{
    for (uint32_t i = 0; i < SNDOUT_SILENT_COUNT; i++)
        guest_st32(sndout_silent_at(i) + SO_IN_USE, 0);
}

GUEST_FUNCTION(sndout_silent_shutdown)
{
    for (uint32_t i = 0; i < SNDOUT_SILENT_COUNT; i++)
        guest_st32(sndout_silent_at(i) + SO_IN_USE, 0);
}

GUEST_FUNCTION(sndout_silent_create)
{
    guest_addr o = 0;
    for (uint32_t i = 0; i < SNDOUT_SILENT_COUNT && !o; i++) {
        if (guest_ld32(sndout_silent_at(i) + SO_IN_USE) != 0)
            continue;
        o = sndout_silent_at(i);
        guest_st32(o + SO_OPS, SNDOUT_SILENT_OPS_TABLE);
        guest_st32(o + SO_IN_USE, 1);
        guest_st32(o + SO_STOPPED, 0);
        guest_st32(o + SO_RATE, SNDOUT_RATE);
        guest_st32(o + SO_RING, SNDOUT_SILENT_RING);
        guest_st32(o + SO_START, 0);
        guest_st32(o + SO_PAUSE, 0);
        guest_st32(o + SO_RAW, 0);
    }
    guest_cpu()->eax = o;
}

GUEST_FUNCTION(sndout_silent_destroy) { guest_fill(guest_arg32(0), 0, SNDOUT_SILENT_SIZE); }

GUEST_FUNCTION(sndout_silent_start)
{
    const guest_addr o = guest_arg32(0);
    guest_st32(o + SO_START, guest_ld32(o + SO_STOPPED) ? guest_ld32(o + SO_PAUSE) : mark_of_now());
}

GUEST_FUNCTION(sndout_silent_mark)
{
    const guest_addr o = guest_arg32(0);
    guest_st32(o + SO_PAUSE, mark_of_now());
}

GUEST_FUNCTION(sndout_silent_buffer_size) { guest_cpu()->eax = SNDOUT_SILENT_RING; }

GUEST_FUNCTION(sndout_silent_position)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t x = ftol32(x87(clock_unsigned() * guest_ldf64(SNDOUT_POSITION_FACTOR)));
    const uint32_t d = 0u - guest_ld32(o + SO_START) - x;
    guest_st32(o + SO_RAW, d);
    const uint32_t ring = guest_ld32(o + SO_RING);
    if (ring == 0)
        audio_report("silent output with a ring length of 0", o);
    guest_cpu()->eax = ring ? d % ring : 0;
}

GUEST_FUNCTION(sndout_silent_rate_set)
{
    const guest_addr o = guest_arg32(0);
    const uint32_t rate = guest_arg32(1);
    guest_st32(o + SO_RATE, rate);
}

GUEST_FUNCTION(sndout_silent_bits) { guest_cpu()->eax = 16; }

// There is no memory to write into.
GUEST_FUNCTION(sndout_silent_lock)
{
    const guest_addr address = guest_arg32(2), length = guest_arg32(3);
    guest_st32(address, 0);
    guest_st32(length, 0);
}

GUEST_FUNCTION(sndout_silent_stop)
{
    guest_st32(guest_arg32(0) + SO_STOPPED, 1);
    guest_cpu()->eax = 0;
}

GUEST_MODULE_LIST(title_media_audio_sndout_silent_functions, "title/media/audio_sndout_silent",
                  TITLE_MEDIA_AUDIO_SNDOUT_SILENT_FUNCTIONS);
