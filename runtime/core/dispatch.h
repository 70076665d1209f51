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

// A named guest entry address (the generated title/*/entries/*.h headers).
struct GuestEntry {
    guest_addr addr;
};

enum GuestConv : uint8_t {
    GUEST_CONV_CDECL,      // caller removes the arguments
    GUEST_CONV_STDCALL,    // callee removes the arguments (ret n)
    GUEST_CONV_THISCALL,   // this in ecx, callee removes the stack arguments
    GUEST_CONV_FASTCALL,   // first two in ecx and edx, callee removes the rest
    GUEST_CONV_REGISTER,   // arguments in registers as the function documents
    GUEST_CONV_UNDECLARED, // patched in without a declaration; never checked
};

// One guest function as its module declares it. stack_args counts the 32-bit
// argument words on the guest stack: not this (thiscall, in ecx) nor the
// first two fastcall arguments (ecx, edx). The function's return pops the
// return address, plus the stack arguments where the callee removes them.
struct GuestFunctionRow {
    guest_addr addr;
    guest_host_fn fn;
    GuestConv conv;
    uint16_t stack_args;
    const char* name;
};

struct GuestFunctionList {
    const char* module;
    const GuestFunctionRow* rows;
    size_t count;
};

constexpr bool guest_conv_callee_pops(GuestConv conv)
{
    return conv == GUEST_CONV_STDCALL || conv == GUEST_CONV_THISCALL || conv == GUEST_CONV_FASTCALL;
}

// Bytes the translated return (ret / ret n) of a declared function removes.
constexpr uint32_t guest_return_bytes(GuestConv conv, uint32_t stack_args)
{
    return 4 + (guest_conv_callee_pops(conv) ? 4 * stack_args : 0);
}

// ---- The guest-function contract -------------------------------------------
// A module declares each function once, in one list:
//
//   #define RNG_FUNCTIONS(FN) \
//       FN(rng_seed, CDECL, 0) \
//       FN(rng_next, CDECL, 0)
//   RNG_FUNCTIONS(GUEST_DECLARE)            // in the module's header
//
//   GUEST_FUNCTION(rng_next) { ... }         // in its source: no return pop
//   GUEST_MODULE_LIST(title_core_rng_functions, "title/core/rng", RNG_FUNCTIONS);
//
// GUEST_DECLARE takes the address from the registered name (gfn::rng_next);
// GUEST_DECLARE_AT lists FN(name, address, conv, stack_args) for functions
// without one. The body of a GUEST_FUNCTION reads its arguments, works, sets
// the result and may return anywhere; the return then pops what the
// declaration says. Checked builds compare every call through the dispatch
// with the declaration (see dispatch_call).

#define GUEST_DECLARE(name, conv, stack_args)                                                                      \
    void name(void);                                                                                               \
    inline constexpr GuestFunctionRow name##_decl{gfn::name.addr, name, GUEST_CONV_##conv, (uint16_t)(stack_args), \
                                                  #name};
#define GUEST_DECLARE_AT(name, addr, conv, stack_args)                                                                 \
    void name(void);                                                                                                   \
    inline constexpr GuestFunctionRow name##_decl{(guest_addr)(addr), name, GUEST_CONV_##conv, (uint16_t)(stack_args), \
                                                  #name};

#define GUEST_FUNCTION(name)                                                              \
    static void name##_body();                                                            \
    void name(void)                                                                       \
    {                                                                                     \
        name##_body();                                                                    \
        guest_cpu()->esp += guest_return_bytes(name##_decl.conv, name##_decl.stack_args); \
    }                                                                                     \
    static void name##_body()

// The module's list for the dispatch table, from the same list macro. A
// title module's list is found by this line (runtime/boot collects them).
#define GUEST_ROW(name, ...) name##_decl,
#define GUEST_MODULE_LIST(var, module, LIST)                        \
    static const GuestFunctionRow var##_rows[] = {LIST(GUEST_ROW)}; \
    extern const GuestFunctionList var;                             \
    const GuestFunctionList var = {module, var##_rows, sizeof(var##_rows) / sizeof(var##_rows[0])}

// A row literal, for tests and benchmarks.
#define GUEST_FN_AT(addr, fn, conv, stack_args) \
    GuestFunctionRow { (guest_addr)(addr), fn, GUEST_CONV_##conv, (uint16_t)(stack_args), #fn }
#define GUEST_FUNCTION_LIST(module, rows) \
    GuestFunctionList { module, rows, sizeof(rows) / sizeof((rows)[0]) }

// ---- The dispatch table ----------------------------------------------------

// The range of guest code entry points [first, last] that the table and the
// flat array cover: the title's (title/title_addresses.h), handed over by
// start-up before any table is built; empty until then. Drops a flat array
// built for another range.
void dispatch_set_range(guest_addr first, guest_addr last);
void dispatch_range(guest_addr* first, guest_addr* last);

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
// the dispatch range). Prints each fault with "[BOOT]" and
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
// flat array; returns the previous one (null if none). The row becomes
// undeclared (unchecked); a null fn removes it. For test fakes.
guest_host_fn dispatch_patch(guest_addr a, guest_host_fn fn);
// The same with a whole row: returns the previous row (fn null if there was
// none), so that patching it back restores the declaration too.
GuestFunctionRow dispatch_patch_row(const GuestFunctionRow& row);

// Kernel thunk range: the lookup installed in core_services (null: none).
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

// ---- Checked calls ---------------------------------------------------------
// ZEPH_GUEST_CHECKS (on in Debug builds and whenever the tests are built, off
// in the released program) compares every call through the dispatch with
// the callee's declaration: after the call esp must lie where the declared
// return leaves it, and ebx, esi, edi and ebp must be as they were. A fault
// is reported naming the function and its declaration, through the failure
// handler (the test kit's fails the running test; the default prints a
// "[CONTRACT]" line and aborts). Without the checks a call is a plain call.
#ifndef ZEPH_GUEST_CHECKS
#define ZEPH_GUEST_CHECKS 0
#endif

typedef void (*guest_contract_fail_fn)(const char* message);
// Null restores the default handler.
void guest_contract_set_failure_handler(guest_contract_fail_fn fn);
// Runs h, the host function found for guest address t, and checks the call
// against t's declaration (when h is the declared function).
void dispatch_checked_call(guest_addr t, guest_host_fn h);

inline void dispatch_call(guest_addr t, guest_host_fn h)
{
#if ZEPH_GUEST_CHECKS
    dispatch_checked_call(t, h);
#else
    (void)t;
    h();
#endif
}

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
enum : guest_addr {
    GUEST_RETURN_MARKER = 0xDEADBEEF
};

// Pushes args right to left and the return marker, calls, removes the
// arguments as the convention says and returns eax. A GuestEntry goes through
// the dispatch (a callee without a host function is reported and skipped); a host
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
