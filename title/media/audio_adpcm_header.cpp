// ADPCM stream header readers. Each checks the signature and the lengths it
// needs before it reads, and copies big-endian fields into the caller's
// variables; the loop block sits at +20, or at +32 in the version-4 layout
// that also carries two history pairs.
#include "title/media/audio_adpcm_header.h"

#include <cmath>

#include "runtime/core/guest_mem.h"
#include "runtime/core/insn_helpers.h"

namespace {

enum : uint32_t {
    ADPCM_SIGNATURE = 0x8000,
    ADPCM_END_SIGNATURE = 0x8001,
    ADPCM_VERSION = 18,        // u8
    ADPCM_VERSION_HISTORY = 4, // from this version on the header carries history
    ADPCM_LOOP_AT = 20,
    ADPCM_LOOP_AT_V4 = 32,
    ADPCM_LOOP_NEED = 48,
    ADPCM_LOOP_NEED_V4 = 60,
};

enum : int32_t {
    READ_OK = 0,
    READ_SHORT = -1,
    READ_MISMATCH = -2,
};

bool signed_as(guest_addr d, uint32_t signature) { return audio_be16(d) == signature; }
int32_t header_offset(guest_addr d) { return (int16_t)audio_be16(d + 2); }

} // namespace

int32_t audio_adpcm_sync_offset(guest_addr data, int32_t length)
{
    for (int64_t i = 0; i < (int64_t)length - 1; i += 2)
        if (guest_ld8(data + (uint32_t)i) == 0x80 && guest_ld8(data + (uint32_t)i + 1) == 0x00)
            return (int32_t)i;
    return -1;
}

// In double precision with the title's constants:
//   r = sqrt(K1), a = r - cos(f * K2 / s), b = r - K3,
//   c = (a - sqrt((a + b)(a - b))) / b, c1 = K4 c, c2 = K5 c^2 (truncated).
GUEST_FUNCTION(audio_adpcm_coefficients)
{
    const int32_t cutoff = (int32_t)guest_arg32(0);
    const int32_t rate = (int32_t)guest_arg32(1);
    const guest_addr c1_at = guest_arg32(2);
    const guest_addr c2_at = guest_arg32(3);
    const double r = std::sqrt(guest_ldf64(AUDIO_COEF_K1));
    const double a = r - x87_fcos((double)cutoff * guest_ldf64(AUDIO_COEF_K2) / (double)rate);
    const double b = r - guest_ldf64(AUDIO_COEF_K3);
    const double c = (a - std::sqrt((a + b) * (a - b))) / b;
    guest_st16(c1_at, (uint16_t)sse_convert_to_int32(guest_ldf64(AUDIO_COEF_K4) * c, 0, 1));
    guest_st16(c2_at, (uint16_t)sse_convert_to_int32(guest_ldf64(AUDIO_COEF_K5) * c * c, 0, 1));
}

GUEST_FUNCTION(audio_adpcm_find_sync)
{
    const guest_addr data = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr offset_at = guest_arg32(2);
    const int32_t at = audio_adpcm_sync_offset(data, length);
    guest_st16(offset_at, (uint16_t)(at < 0 ? 0 : at));
    guest_cpu()->eax = (uint32_t)(at < 0 ? READ_SHORT : READ_OK);
}

// Enters with the index in eax, the limit (length - 1) in ecx and the data in
// edx; the offset output is still the caller's third argument.
GUEST_FUNCTION(audio_adpcm_find_sync_loop)
{
    const GuestCpuState* c = guest_cpu();
    const guest_addr data = c->edx;
    const int32_t limit = (int32_t)c->ecx;
    const int32_t start = (int32_t)c->eax;
    const guest_addr offset_at = guest_arg32(2);
    int32_t found = -1;
    for (int64_t i = start; i < limit; i += 2) {
        if (guest_ld8(data + (uint32_t)i) == 0x80 && guest_ld8(data + (uint32_t)i + 1) == 0x00) {
            found = (int32_t)i;
            break;
        }
    }
    guest_st16(offset_at, (uint16_t)(found < 0 ? 0 : found));
    guest_cpu()->eax = (uint32_t)(found < 0 ? READ_SHORT : READ_OK);
}

GUEST_FUNCTION(audio_adpcm_header_read)
{
    const guest_addr d = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr hlen = guest_arg32(2), enc = guest_arg32(3), bits = guest_arg32(4), block = guest_arg32(5);
    const guest_addr channels = guest_arg32(6), rate = guest_arg32(7), samples = guest_arg32(8), spb = guest_arg32(9);
    int32_t result = READ_OK;
    if (length < 16) {
        result = READ_SHORT;
    } else if (!signed_as(d, ADPCM_SIGNATURE)) {
        result = READ_MISMATCH;
    } else {
        guest_st16(hlen, (uint16_t)(audio_be16(d + 2) + 4));
        guest_st8(enc, guest_ld8(d + 4));
        guest_st8(block, guest_ld8(d + 5));
        guest_st8(bits, guest_ld8(d + 6));
        guest_st8(channels, guest_ld8(d + 7));
        guest_st32(rate, audio_be32(d + 8));
        guest_st32(samples, audio_be32(d + 12));
        const int32_t block_bytes = (int8_t)guest_ld8(d + 5);
        const int32_t sample_bits = (int8_t)guest_ld8(d + 6);
        guest_st32(spb, sample_bits ? (uint32_t)((block_bytes * 8 - 16) / sample_bits) : 0);
    }
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(audio_adpcm_cutoff_read)
{
    const guest_addr d = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr cutoff = guest_arg32(2);
    int32_t result = READ_OK;
    if (length < 18)
        result = READ_SHORT;
    else if (!signed_as(d, ADPCM_SIGNATURE))
        result = READ_MISMATCH;
    else if (header_offset(d) < 14)
        result = READ_SHORT;
    else
        guest_st16(cutoff, audio_be16(d + 16));
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(audio_adpcm_history_read)
{
    const guest_addr d = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr first = guest_arg32(2), second = guest_arg32(3);
    int32_t result = READ_SHORT;
    if (length >= 20 && signed_as(d, ADPCM_SIGNATURE) && header_offset(d) >= 16) {
        if (guest_ld8(d + ADPCM_VERSION) < ADPCM_VERSION_HISTORY) {
            for (guest_addr a : {first, first + 2, second, second + 2})
                guest_st16(a, 0);
            result = READ_OK;
        } else if (length >= 32 && header_offset(d) >= 28) {
            guest_st16(first, audio_be16(d + 24));
            guest_st16(second, audio_be16(d + 26));
            guest_st16(first + 2, audio_be16(d + 28));
            guest_st16(second + 2, audio_be16(d + 30));
            result = READ_OK;
        }
    }
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(audio_adpcm_loop_read)
{
    const guest_addr d = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr word = guest_arg32(2), flag = guest_arg32(3), type = guest_arg32(4);
    const guest_addr start = guest_arg32(5), start_byte = guest_arg32(6), end = guest_arg32(7),
                     end_byte = guest_arg32(8);
    guest_st16(flag, 0);
    int32_t result = READ_OK;
    if (length < 20) {
        result = READ_SHORT;
    } else if (!signed_as(d, ADPCM_SIGNATURE)) {
        result = READ_MISMATCH;
    } else if (header_offset(d) < 16) {
        result = READ_SHORT;
    } else {
        // Byte 2 high, byte 18 low: 4 only for a version-4 header whose offset
        // fits in one byte.
        const bool v4 = (guest_ld8(d + 2) << 8 | guest_ld8(d + ADPCM_VERSION)) == ADPCM_VERSION_HISTORY;
        const int32_t need = v4 ? ADPCM_LOOP_NEED_V4 : ADPCM_LOOP_NEED;
        const guest_addr p = d + (v4 ? ADPCM_LOOP_AT_V4 : ADPCM_LOOP_AT);
        if (length < need || header_offset(d) < need - 4) {
            result = READ_SHORT;
        } else {
            guest_st32(word, audio_be16(p));
            const uint16_t loop = audio_be16(p + 2);
            guest_st16(flag, loop);
            if (loop != 1) {
                result = READ_MISMATCH;
            } else {
                guest_st16(type, audio_be16(p + 6));
                guest_st32(start, audio_be32(p + 8));
                guest_st32(start_byte, audio_be32(p + 12));
                guest_st32(end, audio_be32(p + 16));
                guest_st32(end_byte, audio_be32(p + 20));
            }
        }
    }
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_FUNCTION(audio_adpcm_end_read)
{
    const guest_addr d = guest_arg32(0);
    const int32_t length = (int32_t)guest_arg32(1);
    const guest_addr size = guest_arg32(2);
    int32_t result = READ_OK;
    if (length < 16)
        result = READ_SHORT;
    else if (!signed_as(d, ADPCM_END_SIGNATURE))
        result = READ_MISMATCH;
    else
        guest_st16(size, (uint16_t)(audio_be16(d + 2) + 4));
    guest_cpu()->eax = (uint32_t)result;
}

GUEST_MODULE_LIST(title_media_audio_adpcm_header_functions, "title/media/audio_adpcm_header",
                  TITLE_MEDIA_AUDIO_ADPCM_HEADER_ALL);
