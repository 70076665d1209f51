// Segment chaining. The end block's length and the distance to the next
// header are kept in 32 bits, so long padding between segments is found and
// dropped whole rather than misread.
#include "title/media/stream_chain.h"

#include "runtime/core/guest_mem.h"
#include "title/media/audio_adpcm_header.h"
#include "title/media/media_regions.h"

namespace {

enum : uint32_t {
    END_BLOCK_MIN = 16,
    END_SIGNATURE = 0x8001,
};

int32_t region_length(guest_addr r) { return (int32_t)guest_ld32(r + REGION_LENGTH); }

} // namespace

GUEST_FUNCTION(stream_chain_next_segment)
{
    const guest_addr h = guest_arg32(0);
    if (guest_ld8(h + SH_FLAG_98) == 0)
        return;
    const guest_addr ring = guest_ld32(h + SH_INPUT_RING);
    const guest_addr r = guest_ld32(h + SH_DECODER);
    AudioScratch locals(32);
    const guest_addr a = locals.at(0), b = locals.at(8), head = locals.at(16), tail = locals.at(24);
    stream_ring_take(ring, RING_SIDE_DATA, 0x7FFFFFFF, a);
    stream_ring_take(ring, RING_SIDE_DATA, 0x7FFFFFFF, b);
    const guest_addr a_at = guest_ld32(a + REGION_ADDRESS);
    const int32_t a_length = region_length(a);
    bool found = false;
    if (a_length >= (int32_t)END_BLOCK_MIN && audio_be16(a_at) == END_SIGNATURE) {
        const int32_t k = (int32_t)audio_be16(a_at + 2) + 4;
        const int32_t in_a = k <= a_length ? audio_adpcm_sync_offset(a_at + (uint32_t)k, a_length - k) : -1;
        if (in_a >= 0) {
            stream_ring_unget(ring, RING_SIDE_DATA, b);
            media_region_split(a, k + in_a, head, tail);
            stream_ring_put(ring, RING_SIDE_FREE, head);
            stream_ring_unget(ring, RING_SIDE_DATA, tail);
            found = true;
        } else if (k <= a_length) {
            const int32_t in_b = audio_adpcm_sync_offset(guest_ld32(b + REGION_ADDRESS), region_length(b));
            if (in_b >= 0) {
                stream_ring_put(ring, RING_SIDE_FREE, a);
                media_region_split(b, in_b, head, tail);
                stream_ring_put(ring, RING_SIDE_FREE, head);
                stream_ring_unget(ring, RING_SIDE_DATA, tail);
                found = true;
            }
        }
    }
    if (!found) {
        guest_st8(h + SH_FLAG_98, 0);
        stream_ring_unget(ring, RING_SIDE_DATA, b);
        stream_ring_unget(ring, RING_SIDE_DATA, a);
        return;
    }
    guest_st32(h + SH_WORD_A4, guest_ld32(h + SH_WORD_A4) + guest_call_cdecl(gfn::stream_decoder_samples_out, {r}));
    guest_call_cdecl(gfn::stream_decoder_stop, {r});
    guest_call_cdecl(gfn::stream_decoder_reset, {r});
    guest_call_cdecl(gfn::stream_decoder_service, {r});
    if (guest_ld8(r + SDEC_STATE) != SDEC_STATE_DECODING)
        return;
    guest_call_cdecl(gfn::stream_decoder_set_limit, {r, guest_ld32(h + SH_PREBUFFER)});
    guest_call_cdecl(gfn::stream_decoder_set_marker, {r, guest_call_cdecl(gfn::stream_decoder_total_samples, {r})});
    guest_call_cdecl(gfn::stream_decoder_set_marker_count, {r, 0});
    guest_call_cdecl(gfn::stream_decoder_set_marker_bytes, {r, 0});
}

GUEST_MODULE_LIST(title_media_stream_chain_functions, "title/media/stream_chain", TITLE_MEDIA_STREAM_CHAIN_FUNCTIONS);
