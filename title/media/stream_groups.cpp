// Stream group service and block end. Track counts come from the container's
// header and are bounded by the record's per-track arrays.
#include "title/media/stream_groups.h"

#include <algorithm>

#include "runtime/core/guest_mem.h"

namespace {

int32_t s32(guest_addr a) { return (int32_t)guest_ld32(a); }

int32_t track_count(guest_addr g)
{
    return std::clamp((int32_t)(int8_t)guest_ld8(g + SG_TRACKS), 0, (int32_t)SG_MAX_TRACKS);
}

// Seeks the request to block k of the container and ends it with the block.
void request_block(guest_addr g, int32_t k)
{
    AudioScratch words(8);
    guest_call_cdecl(gfn::aix_segment_get, {guest_ld32(g + SG_CONTAINER), (uint32_t)k, words.at(0), words.at(4)});
    const int32_t offset = s32(words.at(0)), length = s32(words.at(4));
    const guest_addr request = guest_ld32(g + SG_REQUEST);
    guest_call_cdecl(gfn::media_request_seek, {request, (uint32_t)(offset / (int32_t)MEDIA_SECTOR_BYTES)});
    guest_call_cdecl(gfn::media_request_end_set,
                     {request, (uint32_t)((offset + length) / (int32_t)MEDIA_SECTOR_BYTES)});
}

} // namespace

GUEST_FUNCTION(stream_group_block_end)
{
    const guest_addr g = guest_arg32(0);
    int32_t block = s32(g + SG_BLOCK) + 1;
    if (guest_ld8(g + SG_LOOP) && block >= s32(g + SG_LOOP_END))
        block = s32(g + SG_LOOP_START);
    guest_st32(g + SG_BLOCK, (uint32_t)block);
    if (!guest_ld8(g + SG_CONTINUE))
        return;
    if (block >= (int32_t)guest_call_cdecl(gfn::aix_segment_count_get, {guest_ld32(g + SG_CONTAINER)}))
        return;
    guest_call_cdecl(gfn::stream_queue_guard_enter, {});
    request_block(g, block);
    guest_call_cdecl(gfn::media_request_start, {guest_ld32(g + SG_REQUEST)});
    guest_call_cdecl(gfn::stream_queue_guard_leave, {});
}

GUEST_FUNCTION(stream_group_service)
{
    const guest_addr g = guest_arg32(0);
    const guest_addr container = guest_ld32(g + SG_CONTAINER);
    const uint8_t state = guest_ld8(g + SG_STATE);
    const int32_t container_status = (int32_t)guest_call_cdecl(gfn::media_handle_status, {container});
    if (state == SG_STATE_WAITING && container_status == (int32_t)CONTAINER_READY) {
        const int32_t first = s32(g + SG_FIRST);
        guest_st32(g + SG_BLOCK, (uint32_t)first);
        request_block(g, first);
        guest_call_cdecl(gfn::media_request_callback_set,
                         {guest_ld32(g + SG_REQUEST), gfn::stream_group_block_end.addr, g});
        guest_call_cdecl(gfn::aix_pause_set, {container, 0});
        if (guest_ld8(g + SG_LOOP) == 1 || guest_ld8(g + SG_CONTINUE) == 1)
            guest_call_cdecl(gfn::aix_continue_set, {container, 1});
        const int32_t tracks =
            std::clamp((int32_t)guest_call_cdecl(gfn::aix_stream_count_get, {container}), 0, (int32_t)SG_MAX_TRACKS);
        for (int32_t t = 0; t < tracks; t++) {
            const guest_addr handle = guest_ld32(g + SG_HANDLES + 4 * (uint32_t)t);
            guest_call_cdecl(gfn::media_stream_flag98_set, {handle, 1});
            guest_call_cdecl(gfn::media_stream_attach, {handle, guest_ld32(g + SG_RINGS + 4 * (uint32_t)t)});
        }
        guest_st8(g + SG_STATE, SG_STATE_PLAYING);
    } else if (state == SG_STATE_PLAYING && container_status == (int32_t)CONTAINER_ENDED) {
        bool all_idle = true;
        for (int32_t t = 0; t < track_count(g) && all_idle; t++) {
            const uint32_t status =
                guest_call_cdecl(gfn::media_handle_status, {guest_ld32(g + SG_HANDLES + 4 * (uint32_t)t)});
            all_idle = status == SH_STATUS_FINISHED || status == SH_STATUS_IDLE;
        }
        if (all_idle)
            guest_st8(g + SG_STATE, SG_STATE_ENDED);
    }
    for (int32_t t = 0; t < track_count(g); t++) {
        if (guest_call_cdecl(gfn::media_stream_fail_word_get, {guest_ld32(g + SG_HANDLES + 4 * (uint32_t)t)}) ==
            0xFFFFFFFF) {
            guest_st8(g + SG_STATE, SG_STATE_FAILED);
            break;
        }
    }
}

GUEST_FUNCTION(stream_group_service_all)
{
    guest_call_cdecl(gfn::audio_container_service, {});
    for (uint32_t i = 0; i < SG_COUNT; i++)
        if (guest_ld8(stream_group_at(i) + SG_IN_USE) == 1)
            guest_call_cdecl(gfn::stream_group_service, {stream_group_at(i)});
}

GUEST_MODULE_LIST(title_media_stream_groups_functions, "title/media/stream_groups",
                  TITLE_MEDIA_STREAM_GROUPS_FUNCTIONS);
