// The media server's classes, message relay and file server pass.
#include "title/media/media_server.h"

#include "runtime/core/insn_helpers.h"
#include "title/media/media_common.h"
#include "title/media/media_records.h"
#include "title/media/media_threads.h"

enum : uint32_t {
    MEDIA_SERVER_SLOT_BYTES = 8,
    MEDIA_SERVER_CLASS_BYTES = MEDIA_SERVER_SLOTS * MEDIA_SERVER_SLOT_BYTES,
    MEDIA_SERVER_COUNTERS_CLEARED = 4,
    MSG_CLASS_FULL = 0x2D7C04,
    MSG_BAD_CLASS = 0x2D7C34,
    MSG_BAD_SLOT = 0x2D7C5C,
    FILE_PASS_IDLE = 0,
    FILE_PASS_REQUESTS = 1,
    FILE_PASS_DEVICES = 2,
    FILE_PASS_REQUESTS_AGAIN = 5,
    FILE_PASS_LOADS = 6,
    STREAM_QUEUE_TABLE_BYTES = STREAM_QUEUES * STREAM_QUEUE_BYTES,
};

namespace {

guest_addr slot_at(uint32_t cls, uint32_t slot)
{
    return MEDIA_SERVER_TABLE + cls * MEDIA_SERVER_CLASS_BYTES + slot * MEDIA_SERVER_SLOT_BYTES;
}

void relay_buffer()
{
    if (const uint32_t routine = guest_ld32(MEDIA_SERVER_ERROR_ROUTINE))
        guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(MEDIA_SERVER_ERROR_USER), MEDIA_SERVER_MESSAGE});
}

// The lock's hooks called directly around a change of the tables.
struct HookBracket {
    HookBracket() { guest_call_cdecl(gfn::media_lock_enter_hook_run, {}); }
    ~HookBracket() { guest_call_cdecl(gfn::media_lock_leave_hook_run, {}); }
    HookBracket(const HookBracket&) = delete;
    HookBracket& operator=(const HookBracket&) = delete;
};

uint32_t run_class(uint32_t cls)
{
    if (cls >= MEDIA_SERVER_CLASSES) {
        media_report("server class out of range, not run", cls);
        return 0;
    }
    uint32_t answer = 0;
    for (uint32_t s = 0; s < MEDIA_SERVER_SLOTS; s++) {
        const guest_addr at = slot_at(cls, s);
        const uint32_t routine = guest_ld32(at);
        if (routine == 0)
            continue;
        guest_st32(MEDIA_SERVER_BUSY + 4 * cls, 1);
        answer |= guest_call_indirect(routine, GUEST_CONV_CDECL, {guest_ld32(at + 4)});
        guest_st32(MEDIA_SERVER_BUSY + 4 * cls, 0);
    }
    guest_st32(MEDIA_SERVER_RUNS + 4 * cls, guest_ld32(MEDIA_SERVER_RUNS + 4 * cls) + 1);
    return answer;
}

} // namespace

void media_server_relay_text(guest_addr text)
{
    guest_fill(MEDIA_SERVER_MESSAGE, 0, MEDIA_MESSAGE_BYTES);
    if (text)
        media_text_copy(MEDIA_SERVER_MESSAGE, text, MEDIA_MESSAGE_CHARS);
    relay_buffer();
}

GUEST_FUNCTION(media_server_init)
{
    if (guest_ld32(MEDIA_SERVER_INITS) == 0) {
        guest_fill(MEDIA_SERVER_BUSY, 0, 4 * MEDIA_SERVER_CLASSES);
        for (guest_addr w : {(guest_addr)MEDIA_LOCK_ENTER_HOOK, MEDIA_LOCK_ENTER_HOOK + 4u,
                             (guest_addr)MEDIA_LOCK_LEAVE_HOOK, MEDIA_LOCK_LEAVE_HOOK + 4u})
            guest_st32(w, 0);
        guest_fill(MEDIA_SERVER_RUNS, 0, 4 * MEDIA_SERVER_COUNTERS_CLEARED);
    }
    guest_lock_add32(MEDIA_SERVER_INITS, 1);
}

GUEST_FUNCTION(media_lock_enter_hook_set)
{
    guest_st32(MEDIA_LOCK_ENTER_HOOK, guest_arg32(0));
    guest_st32(MEDIA_LOCK_ENTER_HOOK + 4, guest_arg32(1));
}

GUEST_FUNCTION(media_lock_leave_hook_set)
{
    guest_st32(MEDIA_LOCK_LEAVE_HOOK, guest_arg32(0));
    guest_st32(MEDIA_LOCK_LEAVE_HOOK + 4, guest_arg32(1));
}

GUEST_FUNCTION(media_hook_slot_set)
{
    const uint32_t index = guest_arg32(0), routine = guest_arg32(1), user = guest_arg32(2);
    // Eleven pairs fit before the init count; a larger index would overwrite it.
    if (index >= MEDIA_HOOK_SLOT_COUNT) {
        media_report("hook slot out of range, not stored", index, routine);
        return;
    }
    HookBracket bracket;
    guest_st32(MEDIA_HOOK_SLOTS + 8 * index, routine);
    guest_st32(MEDIA_HOOK_SLOTS + 8 * index + 4, user);
}

GUEST_FUNCTION(media_server_error_callback_set)
{
    const uint32_t routine = guest_arg32(0), user = guest_arg32(1);
    HookBracket bracket;
    guest_st32(MEDIA_SERVER_ERROR_ROUTINE, routine);
    guest_st32(MEDIA_SERVER_ERROR_USER, user);
}

GUEST_FUNCTION(media_server_add)
{
    const uint32_t cls = guest_arg32(0), routine = guest_arg32(1), user = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    if (cls >= MEDIA_SERVER_CLASSES) {
        media_server_relay_text(MSG_BAD_CLASS);
        c->eax = 0xFFFFFFFF;
        return;
    }
    uint32_t taken = 0xFFFFFFFF;
    {
        HookBracket bracket;
        for (uint32_t s = 0; s < MEDIA_SERVER_SLOTS && taken == 0xFFFFFFFF; s++)
            if (guest_ld32(slot_at(cls, s)) == 0) {
                guest_st32(slot_at(cls, s), routine);
                guest_st32(slot_at(cls, s) + 4, user);
                taken = s;
            }
    }
    if (taken == 0xFFFFFFFF)
        media_server_relay_text(MSG_CLASS_FULL);
    c->eax = taken;
}

GUEST_FUNCTION(media_server_set)
{
    const uint32_t cls = guest_arg32(0), slot = guest_arg32(1), routine = guest_arg32(2), user = guest_arg32(3);
    if (slot >= MEDIA_SERVER_SLOTS) {
        media_server_relay_text(MSG_BAD_SLOT);
        return;
    }
    if (cls >= MEDIA_SERVER_CLASSES) {
        media_server_relay_text(MSG_BAD_CLASS);
        return;
    }
    HookBracket bracket;
    guest_st32(slot_at(cls, slot), routine);
    guest_st32(slot_at(cls, slot) + 4, user);
}

GUEST_FUNCTION(media_server_run) { guest_cpu()->eax = run_class(guest_arg32(0)); }
GUEST_FUNCTION(media_server_run_workers) { guest_cpu()->eax = run_class(MEDIA_SERVER_CLASS_WORKERS); }
GUEST_FUNCTION(media_server_run_frame) { guest_cpu()->eax = run_class(MEDIA_SERVER_CLASS_FRAME); }
GUEST_FUNCTION(media_server_run_loop) { guest_cpu()->eax = run_class(MEDIA_SERVER_CLASS_LOOP); }

// (format, arguments...): the arguments follow the format on the stack.
GUEST_FUNCTION(media_error_format)
{
    const guest_addr format = guest_arg32(0);
    const guest_addr cursor = guest_cpu()->esp + 8;
    guest_fill(MEDIA_SERVER_MESSAGE, 0, MEDIA_MESSAGE_BYTES);
    if (format)
        media_format(MEDIA_SERVER_MESSAGE, MEDIA_MESSAGE_BYTES, format, cursor);
    relay_buffer();
}

GUEST_FUNCTION(media_error_text) { media_server_relay_text(guest_arg32(0)); }

GUEST_FUNCTION(stream_queue_table_init)
{
    guest_call_cdecl(gfn::stream_queue_guard_enter, {});
    if (guest_ld32(STREAM_QUEUE_INIT_COUNT) == 0) {
        guest_fill(STREAM_QUEUE_TABLE, 0, STREAM_QUEUE_TABLE_BYTES);
        guest_call_cdecl(gfn::stream_queue_error_callback_set, {0, 0});
    }
    guest_lock_add32(STREAM_QUEUE_INIT_COUNT, 1);
    guest_call_cdecl(gfn::stream_queue_guard_leave, {});
}

GUEST_FUNCTION(media_file_server_pass)
{
    if (guest_ld32(MEDIA_FILE_SERVER_STATE) != FILE_PASS_IDLE)
        return;
    guest_st32(MEDIA_FILE_SERVER_STATE, FILE_PASS_REQUESTS);
    guest_call_cdecl(gfn::media_request_service, {});
    guest_st32(MEDIA_FILE_SERVER_STATE, FILE_PASS_DEVICES);
    guest_call_cdecl(gfn::media_devices_poll, {});
    guest_st32(MEDIA_FILE_SERVER_STATE, FILE_PASS_REQUESTS_AGAIN);
    guest_call_cdecl(gfn::media_request_service, {});
    guest_st32(MEDIA_FILE_SERVER_STATE, FILE_PASS_LOADS);
    guest_call_cdecl(gfn::media_load_poll_all, {});
    guest_st32(MEDIA_FILE_SERVER_STATE, FILE_PASS_IDLE);
}

GUEST_MODULE_LIST(title_media_server_functions, "title/media/server", TITLE_MEDIA_SERVER_FUNCTIONS);
