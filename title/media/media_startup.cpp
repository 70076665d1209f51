// Media start-up and the title's glue.
#include "title/media/media_startup.h"

#include <atomic>

#include "title/core/entries/unassigned.h"
#include "title/gfx/entries/graphics_api.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"

enum : uint32_t {
    TITLE_STREAM_CHANNELS = 2,
    TITLE_STREAM_PAUSE_SECTORS = 75,
    TITLE_STREAM_FIELD6D = 2,
    PACK_NAME_BYTES = 64,
    PACK_ENTRY_NAME_WORD = 0,
    PACK_ENTRY_RECORD = 4,
    PACK_POLL_DONE = RQ_DONE,
    PACK_POLL_FAILED = RQ_FAILED,
};

namespace {

std::atomic<uint32_t> failed_stream_queries{0};

void wait_frame()
{
    guest_call_cdecl(gfn::media_server_poll, {});
    guest_call_cdecl(gfn::gfx_wait_vblank, {});
}

// One registration of pack k: the directory read to its end, or false.
bool register_pack(uint32_t k, guest_addr name, guest_addr record)
{
    if ((int32_t)guest_call_cdecl(gfn::media_pack_register, {k, name, 0, record}) < 0)
        return false;
    for (uint32_t frame = 0; frame < MEDIA_PACK_FRAMES; frame++) {
        wait_frame();
        const uint32_t r = guest_call_cdecl(gfn::media_pack_register_poll, {k});
        if (r == PACK_POLL_DONE)
            return true;
        if (r == PACK_POLL_FAILED)
            return false;
    }
    guest_call_cdecl(gfn::media_pack_register_abort, {});
    return false;
}

uint32_t settled(uint32_t status)
{
    if (status == STREAM_FAILED) {
        // The loads wait while the title stream is failed; one that stays
        // failed would hold them for ever.
        const uint32_t n = ++failed_stream_queries;
        if (n == MEDIA_FAILED_STREAM_QUERIES)
            media_report("title stream stays failed; loads go on without waiting for it", n);
        return n >= MEDIA_FAILED_STREAM_QUERIES ? 1 : 0;
    }
    failed_stream_queries = 0;
    return status == STREAM_IDLE || status == STREAM_PLAYING || status == STREAM_FINISHED ? 1 : 0;
}

} // namespace

void media_startup_reset_for_test() { failed_stream_queries = 0; }

GUEST_FUNCTION(media_startup)
{
    guest_call_cdecl(gfn::media_init, {});
    guest_call_cdecl(gfn::media_callback_register, {MEDIA_DROP_ERRORS_ROUTINE, 0});
    const guest_addr work = guest_call_cdecl(gfn::gfx_tex_object_call_a, {TITLE_STREAM_WORK_BYTES});
    guest_st32(TITLE_STREAM_WORK, work);
    uint32_t stream = 0;
    for (uint32_t i = 0; i < MEDIA_STREAM_SETUP_TRIES && !stream; i++)
        stream = guest_call_cdecl(gfn::media_stream_setup, {TITLE_STREAM_CHANNELS, work, TITLE_STREAM_WORK_BYTES});
    if (!stream)
        media_report("title stream could not be set up; the title runs without music", work);
    guest_st32(TITLE_STREAM, stream);
    if (stream) {
        guest_call_cdecl(gfn::media_config_field3e_set, {stream, TITLE_STREAM_PAUSE_SECTORS});
        guest_call_cdecl(gfn::media_config_field6d_set, {stream, TITLE_STREAM_FIELD6D});
    }
    guest_call_cdecl(gfn::media_retry_limit_set, {0});
    guest_call_cdecl(gfn::media_startup_load, {});
}

GUEST_FUNCTION(media_startup_load)
{
    MediaScratch s(PACK_NAME_BYTES);
    for (uint32_t k = 0; k < MEDIA_STARTUP_PACK_COUNT; k++) {
        const guest_addr entry = MEDIA_STARTUP_PACKS + k * MEDIA_STARTUP_PACK_BYTES;
        bool done = false;
        for (uint32_t attempt = 0; attempt < MEDIA_PACK_TRIES && !done; attempt++) {
            if (attempt > 0)
                wait_frame(); // a retry waits one frame
            guest_fill(s.at(), 0, PACK_NAME_BYTES);
            media_format_args(s.at(), PACK_NAME_BYTES, MEDIA_PACK_NAME_FORMAT,
                              {guest_ld32(entry + PACK_ENTRY_NAME_WORD)});
            done = register_pack(k, s.at(), guest_ld32(entry + PACK_ENTRY_RECORD));
        }
        if (!done)
            media_report("start-up pack stays unreadable; left unregistered", k);
    }
}

GUEST_FUNCTION(media_wait_frame) { wait_frame(); }

GUEST_FUNCTION(media_title_stream_settled)
{
    const uint32_t stream = guest_ld32(TITLE_STREAM);
    guest_cpu()->eax = stream ? settled(guest_call_cdecl(gfn::media_handle_status, {stream})) : 1;
}

GUEST_FUNCTION(media_title_stream_settled_tail) { guest_cpu()->eax = settled(guest_cpu()->eax); }

GUEST_FUNCTION(media_callback_register)
{
    guest_cpu()->eax = guest_call_cdecl(gfn::media_error_callback_set, {guest_arg32(0), guest_arg32(1)});
}

GUEST_MODULE_LIST(title_media_startup_functions, "title/media/startup", TITLE_MEDIA_STARTUP_FUNCTIONS);
