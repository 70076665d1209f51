// Guest function registry and indirect-call resolution.
//
// Every guest entry address that translated code may be entered at has one
// host function. Modules list theirs in one table each (see GUEST_FN); start-up
// merges the tables into one sorted dispatch table, from which the flat array
// is built. Indirect calls resolve in a fixed order: runtime overrides, the
// dispatch table, the kernel thunk range, then a report after which the call
// is skipped with eax 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "runtime/core/guest_cpu.h"

typedef void (*guest_host_fn)(void);

// A named guest entry address (see runtime/core/guest_entries.h).
struct GuestEntry {
    guest_addr addr;
};

enum GuestConv : uint8_t {
    GUEST_CONV_CDECL,    // caller removes the arguments
    GUEST_CONV_STDCALL,  // callee removes the arguments (ret n)
    GUEST_CONV_THISCALL, // this in ecx, callee removes the arguments
    GUEST_CONV_FASTCALL, // first two in ecx and edx, callee removes the rest
    GUEST_CONV_REGISTER, // arguments in registers as the function documents
};

// One row of a module's function list.
struct GuestFunctionRow {
    guest_addr addr;
    guest_host_fn fn;
    GuestConv conv;
    uint16_t arg_bytes;
    const char* name;
};

struct GuestFunctionList {
    const char* module;
    const GuestFunctionRow* rows;
    size_t count;
};

// Row of a module list, by the entry's registered name:
//   GUEST_FN(camera_reset, CDECL, 0)
// uses gfn::camera_reset for the address and camera_reset as host function.
#define GUEST_FN(name, conv, arg_bytes) \
    GuestFunctionRow{gfn::name.addr, name, GUEST_CONV_##conv, (uint16_t)(arg_bytes), #name}
// Row at an address that has no registered name (stand-in libraries).
#define GUEST_FN_AT(addr, fn, conv, arg_bytes) \
    GuestFunctionRow{(guest_addr)(addr), fn, GUEST_CONV_##conv, (uint16_t)(arg_bytes), #fn}
#define GUEST_FUNCTION_LIST(module, rows) \
    GuestFunctionList{module, rows, sizeof(rows) / sizeof((rows)[0])}

// The range of guest code entry points that the flat array covers.
enum : guest_addr {
    DISPATCH_FIRST = 0x11000,
    DISPATCH_LAST = 0x2C7894,
    DISPATCH_FLAT_COUNT = DISPATCH_LAST - DISPATCH_FIRST + 1, // 2,844,821
};

struct DispatchEntry {
    uint64_t guest;
    guest_host_fn host;
};

enum DispatchStatus {
    DISPATCH_OK = 0,
    DISPATCH_ERR_DUPLICATE,
    DISPATCH_ERR_RANGE,
    DISPATCH_ERR_NULL,
    DISPATCH_ERR_NOMEM,
};

// Merges the module lists into the dispatch table (sorted, unique, inside
// [DISPATCH_FIRST, DISPATCH_LAST]). Prints each fault with "[BOOT]" and
// returns the first fault's status; the previous table stays on failure.
// Drops a flat array built from an earlier table.
DispatchStatus dispatch_table_build(const GuestFunctionList* lists, size_t count);
const DispatchEntry* dispatch_table(size_t* count);
// The row a guest address was registered with, or null.
const GuestFunctionRow* dispatch_row(guest_addr a);

// Runtime override: the idle-loop replacement and the four jump-table thunks.
guest_host_fn dispatch_fixed_target(guest_addr a);
guest_host_fn dispatch_lookup(guest_addr a);
int dispatch_build_flat();
void dispatch_drop_flat();

// Replaces (or adds) the host function of one address in the table and the
// flat array; returns the previous one (null if none). For test fakes.
guest_host_fn dispatch_patch(guest_addr a, guest_host_fn fn);

// Kernel thunk range seam: the kernel replacement installs its lookup.
typedef guest_host_fn (*dispatch_kernel_lookup_fn)(guest_addr a);
void dispatch_set_kernel_lookup(dispatch_kernel_lookup_fn fn);
guest_host_fn dispatch_kernel_lookup(guest_addr a);

// Guest code range [low, high): the image's executable extent, set when the
// memory window maps the image; high 0 means unknown.
void dispatch_set_code_range(guest_addr low, guest_addr high);
void dispatch_code_range(guest_addr* low, guest_addr* high);

// Ring of the last 16 indirect-call targets, for the reports.
struct IcallRing {
    uint32_t target[16];
    uint32_t writes;
    uint64_t total;
};
extern IcallRing icall_ring;

// The first host function of the resolution order (overrides, table, kernel
// thunks), or null.
guest_host_fn dispatch_find(guest_addr t);

void dispatch_report_unresolved(guest_addr t);
// Report, then skip the call: the pushed return address removed, eax 0.
void dispatch_resolve_failed(guest_addr t);
// Clears the ring and the non-code table (for tests).
void dispatch_reset_reports();
void dispatch_note_non_code(guest_addr t);
void dispatch_resolve(guest_addr t);
void dispatch_report_untranslated(const char* text, guest_addr a);
void dispatch_unresolved_stub_1();
void dispatch_unresolved_stub_2();
void dispatch_jt_thunk_1();
void dispatch_jt_thunk_2();
void dispatch_jt_thunk_3();
void dispatch_jt_thunk_4();

// Indirect call site: pushes ret_addr and calls t through the resolution
// order; a target that cannot be called is skipped with eax 0 and the pushed
// return address removed. Returns true when a host function ran.
bool guest_icall(guest_addr t, guest_addr ret_addr);

// ---- Calls from host code into guest functions ----------------------------

// Return address pushed by host-initiated guest calls.
enum : guest_addr { GUEST_RETURN_MARKER = 0xDEADBEEF };

// Pushes args right to left and the return marker, calls, removes the
// arguments as the convention says and returns eax. A GuestEntry goes through
// the dispatch (a callee not built yet is reported and skipped); a host
// function is called directly.
uint32_t guest_call(GuestEntry callee, GuestConv conv, std::initializer_list<uint32_t> args);
uint32_t guest_call(guest_host_fn callee, GuestConv conv, std::initializer_list<uint32_t> args);

inline uint32_t guest_call_cdecl(GuestEntry f, std::initializer_list<uint32_t> args = {})
{
    return guest_call(f, GUEST_CONV_CDECL, args);
}
inline uint32_t guest_call_cdecl(guest_host_fn f, std::initializer_list<uint32_t> args = {})
{
    return guest_call(f, GUEST_CONV_CDECL, args);
}
inline uint32_t guest_call_stdcall(GuestEntry f, std::initializer_list<uint32_t> args = {})
{
    return guest_call(f, GUEST_CONV_STDCALL, args);
}
inline uint32_t guest_call_stdcall(guest_host_fn f, std::initializer_list<uint32_t> args = {})
{
    return guest_call(f, GUEST_CONV_STDCALL, args);
}
// this in ecx; the callee removes the stack arguments.
inline uint32_t guest_call_thiscall(GuestEntry f, uint32_t self, std::initializer_list<uint32_t> args = {})
{
    guest_cpu()->ecx = self;
    return guest_call(f, GUEST_CONV_THISCALL, args);
}
inline uint32_t guest_call_thiscall(guest_host_fn f, uint32_t self, std::initializer_list<uint32_t> args = {})
{
    guest_cpu()->ecx = self;
    return guest_call(f, GUEST_CONV_THISCALL, args);
}
// Through a guest pointer (function pointer, virtual method): the same
// resolution as an indirect call site. With CDECL the caller removes the
// arguments; otherwise the callee does.
uint32_t guest_call_indirect(guest_addr target, GuestConv conv, std::initializer_list<uint32_t> args = {});
