// Media initialisation, the error report and the file-system set-up.
#include "title/media/media_init.h"

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/media/media_server.h"
#include "title/sdk/sdk_plan.h"

enum : uint32_t {
    MEDIA_DECIMAL_DIGITS = 32,
    STREAM_OUTPUT_BUILTIN_TABLE = 0x32C290,
    STREAM_OUTPUT_ROUTINE = 0x5940F0,
    MEDIA_TABLES_LOAD_BYTES = MEDIA_LOADS * MEDIA_LOAD_BYTES,
    MEDIA_PACK_TABLE_BYTES = MEDIA_PACKS * 4,
    MEDIA_QUEUE_POOL_BYTES = MEDIA_QUEUES * MEDIA_QUEUE_BYTES,
    MEDIA_RING_POOL_BYTES = MEDIA_RINGS * MEDIA_RING_BYTES,
    MEDIA_LINEAR_POOL_BYTES = MEDIA_LINEARS * MEDIA_LINEAR_BYTES,
};

namespace {

// A once-only module clearing, guarded by the module's own count.
void clear_once(guest_addr count, guest_addr pool, uint32_t bytes)
{
    if (guest_ld32(count) == 0)
        guest_fill(pool, 0, bytes);
    guest_lock_add32(count, 1);
}

void error_clear()
{
    guest_fill(MEDIA_ERROR_BUFFER, 0, MEDIA_MESSAGE_BYTES);
    guest_st32(MEDIA_ERROR_ROUTINE, 0);
    guest_st32(MEDIA_ERROR_CONTEXT, 0);
}

// The buffer to the registered routine, then to the server's report, where
// the text is an argument of "%s", never the format itself.
void error_deliver()
{
    if (const uint32_t routine = guest_ld32(MEDIA_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MEDIA_ERROR_CONTEXT), MEDIA_ERROR_BUFFER});
    media_server_relay_text(MEDIA_ERROR_BUFFER);
}

void format_decimal(int32_t value, guest_addr buffer, int32_t size)
{
    if (size < 1)
        return; // no room even for the terminator
    char digits[MEDIA_DECIMAL_DIGITS + 1];
    uint32_t n = 0;
    // A negative value is written with its sign, from its magnitude.
    uint32_t v = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < MEDIA_DECIMAL_DIGITS);
    if (value < 0 && n < MEDIA_DECIMAL_DIGITS)
        digits[n++] = '-';
    for (uint32_t i = 0; i < n; i++)
        guest_st8(MEDIA_DECIMAL_SCRATCH + i, (uint8_t)digits[i]);
    const uint32_t keep = n < (uint32_t)size - 1 ? n : (uint32_t)size - 1;
    for (uint32_t i = 0; i < keep; i++)
        guest_st8(buffer + i, (uint8_t)digits[keep - 1 - i]);
    guest_st8(buffer + keep, 0);
}

} // namespace

GUEST_FUNCTION(media_tables_init)
{
    if (guest_ld32(MEDIA_TABLES_INIT_COUNT) == 0) {
        guest_fill(MEDIA_LOAD_TABLE, 0, MEDIA_TABLES_LOAD_BYTES);
        guest_fill(MEDIA_PACK_TABLE, 0, MEDIA_PACK_TABLE_BYTES);
        guest_fill(MEDIA_TRACE_RING, 0xFF, MEDIA_TRACE_RECORDS * MEDIA_TRACE_RECORD_BYTES);
        guest_fill(MEDIA_TRACE_COUNTERS, 0, MEDIA_TRACE_COUNTER_BYTES);
        guest_st32(MEDIA_TRACE_POSITION, 0);
        guest_st32(MEDIA_TRACE_WORD, 0);
        guest_st32(MEDIA_PACK_HANDLE, 0);
        guest_st32(MEDIA_PACK_ENTRIES_READ, 0);
        guest_st32(MEDIA_PACK_LOADING, 0xFFFFFFFF);
    }
    guest_st32(MEDIA_TABLES_INIT_COUNT, guest_ld32(MEDIA_TABLES_INIT_COUNT) + 1);
}

GUEST_FUNCTION(media_init)
{
    if (guest_ld32(MEDIA_INIT_COUNT) != 0) {
        guest_st32(MEDIA_INIT_COUNT, guest_ld32(MEDIA_INIT_COUNT) + 1);
        return;
    }
    guest_st32(MEDIA_LOCK_DEPTH, 0);
    guest_call_cdecl(gfn::media_lock_enter, {});
    clear_once(MEDIA_QUEUE_INIT_COUNT, MEDIA_QUEUE_POOL, MEDIA_QUEUE_POOL_BYTES);
    clear_once(MEDIA_RING_INIT_COUNT, MEDIA_RING_POOL, MEDIA_RING_POOL_BYTES);
    clear_once(MEDIA_LINEAR_INIT_COUNT, MEDIA_LINEAR_POOL, MEDIA_LINEAR_POOL_BYTES);
    error_clear();
    guest_call_cdecl(gfn::media_request_table_clear, {});
    guest_call_cdecl(gfn::stream_decoder_table_init, {});
    guest_call_cdecl(gfn::media_tables_init, {});
    guest_call_cdecl(gfn::stream_output_module_init, {});
    guest_fill(MEDIA_STREAM_TABLE, 0, MEDIA_STREAM_HANDLES * MEDIA_STREAM_HANDLE_BYTES);
    guest_call_cdecl(gfn::stream_queue_table_init, {});
    if (guest_ld32(MEDIA_REGISTER_SERVER_WORD) == 1) {
        guest_call_cdecl(gfn::media_server_set, {MEDIA_SERVER_CLASS_WORKERS, 1, gfn::media_server_frame_task.addr, 0});
        guest_call_cdecl(gfn::media_server_set,
                         {MEDIA_SERVER_CLASS_WORKERS, 3, gfn::media_server_request_task.addr, 0});
        guest_st32(
            MEDIA_BACKGROUND_SLOT,
            guest_call_cdecl(gfn::media_server_add, {MEDIA_SERVER_CLASS_FRAME, gfn::media_server_background.addr, 0}));
    }
    guest_st32(MEDIA_TICK_WORD, 0);
    guest_call_cdecl(gfn::media_lock_leave, {});
    guest_st32(MEDIA_INIT_COUNT, guest_ld32(MEDIA_INIT_COUNT) + 1);
}

GUEST_FUNCTION(media_error)
{
    const guest_addr message = guest_arg32(0);
    guest_fill(MEDIA_ERROR_BUFFER, 0, MEDIA_MESSAGE_BYTES);
    if (message)
        media_text_copy(MEDIA_ERROR_BUFFER, message, MEDIA_MESSAGE_CHARS);
    error_deliver();
}

GUEST_FUNCTION(media_error_with_text)
{
    const guest_addr message = guest_arg32(0), text = guest_arg32(1);
    guest_fill(MEDIA_ERROR_BUFFER, 0, MEDIA_MESSAGE_BYTES);
    if (message)
        media_text_copy(MEDIA_ERROR_BUFFER, message, MEDIA_MESSAGE_CHARS);
    if (text)
        media_text_append(MEDIA_ERROR_BUFFER, text, MEDIA_MESSAGE_CHARS);
    error_deliver();
}

GUEST_FUNCTION(media_error_callback_set)
{
    const uint32_t routine = guest_arg32(0), context = guest_arg32(1);
    guest_st32(MEDIA_ERROR_ROUTINE, routine);
    guest_st32(MEDIA_ERROR_CONTEXT, context);
    guest_cpu()->eax = guest_call_cdecl(gfn::media_server_error_callback_set, {routine, context});
}

GUEST_FUNCTION(media_error_clear) { error_clear(); }

GUEST_FUNCTION(media_fs_error_sink)
{
    const guest_addr message = guest_arg32(1);
    guest_call_cdecl(gfn::media_error, {message});
}

GUEST_FUNCTION(media_format_decimal)
{
    const int32_t value = (int32_t)guest_arg32(0), size = (int32_t)guest_arg32(2);
    const guest_addr buffer = guest_arg32(1);
    format_decimal(value, buffer, size);
}

GUEST_FUNCTION(media_format_pair)
{
    const int32_t first = (int32_t)guest_arg32(0), second = (int32_t)guest_arg32(1), size = (int32_t)guest_arg32(3);
    const guest_addr buffer = guest_arg32(2);
    if (size < 1)
        return;
    format_decimal(first, buffer, size);
    uint32_t length = media_text_length(buffer, (uint32_t)size - 1);
    length += media_text_copy(buffer + length, MEDIA_PAIR_SEPARATOR, (uint32_t)size - 1 - length);
    format_decimal(second, buffer + length, size - (int32_t)length);
}

GUEST_FUNCTION(media_fs_setup)
{
    const guest_addr config = guest_arg32(0);
    guest_call_cdecl(gfn::media_fs_error_callback_set, {gfn::media_fs_error_sink.addr, 0});
    guest_call_cdecl(gfn::media_device_register, {MEDIA_MEM_DEVICE_NAME, gfn::mfs_mem_device_init.addr, 0});
    guest_call_cdecl(gfn::media_device_register, {MEDIA_DISC_DEVICE_NAME, gfn::mfs_file_device_init.addr, 0});
    guest_call_cdecl(gfn::media_default_device_set, {MEDIA_DISC_DEVICE_NAME});
    guest_call_cdecl(gfn::mfs_file_set_root, {config ? guest_ld32(config) : 0});
    guest_cpu()->eax = guest_call_cdecl(gfn::sound_output_module_init, {config});
}

GUEST_FUNCTION(media_output_interface_set)
{
    const uint32_t context = guest_arg32(0);
    guest_call_cdecl(gfn::stream_output_interface_set, {0, context});
}

GUEST_FUNCTION(media_output_init_forward)
{
    guest_cpu()->eax = guest_call_cdecl(gfn::sound_output_module_init, {guest_arg32(0)});
}

GUEST_FUNCTION(media_output_open_forward)
{
    const uint32_t a = guest_arg32(0), b = guest_arg32(1), c = guest_arg32(2), d = guest_arg32(3);
    guest_cpu()->eax = guest_call_cdecl(gfn::sound_output_create, {a, b, c, d});
}

GUEST_FUNCTION(media_server_background)
{
    if (guest_call_cdecl(gfn::stream_threads_started, {}) != 1)
        guest_call_cdecl(gfn::media_worker_pass, {});
    for (uint32_t i = 0; i < STREAM_QUEUES; i++) {
        const guest_addr q = STREAM_QUEUE_TABLE + i * STREAM_QUEUE_BYTES;
        if (guest_ld8(q) == 1)
            guest_call_cdecl(gfn::stream_queue_service, {q});
    }
    guest_call_cdecl(gfn::audio_container_service, {});
    for (uint32_t i = 0; i < STREAM_GROUPS; i++) {
        const guest_addr g = STREAM_GROUP_TABLE + i * STREAM_GROUP_BYTES;
        if (guest_ld8(g) == 1)
            guest_call_cdecl(gfn::stream_group_service, {g});
    }
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_server_frame_task)
{
    guest_call_cdecl(gfn::media_frame_update, {});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_server_request_task)
{
    guest_call_cdecl(gfn::media_file_server_pass, {});
    guest_cpu()->eax = 0;
}

GUEST_FUNCTION(media_server_poll) { guest_cpu()->eax = guest_call_cdecl(gfn::media_server_run_frame, {}); }

GUEST_FUNCTION(gfx_wait_vblank) { guest_cpu()->eax = guest_call_stdcall(gfn::sdk_d3d_block_until_vertical_blank, {}); }

GUEST_MODULE_LIST(title_media_init_functions, "title/media/init", TITLE_MEDIA_INIT_FUNCTIONS);
