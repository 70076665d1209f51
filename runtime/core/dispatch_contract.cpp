// The checked form of a call through the dispatch: the callee's declaration
// says where esp lies after its return, and every guest function keeps ebx,
// esi, edi and ebp. Compiled in every build, used only where
// ZEPH_GUEST_CHECKS makes dispatch_call reach it.
#include <cstdio>
#include <cstdlib>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("");

static void default_failure(const char* message)
{
    LOG_ERROR("%s", message);
    std::fflush(stderr);
    std::abort();
}

static guest_contract_fail_fn s_fail = default_failure;

void guest_contract_set_failure_handler(guest_contract_fail_fn fn) { s_fail = fn ? fn : default_failure; }

static const char* conv_name(GuestConv conv)
{
    switch (conv) {
    case GUEST_CONV_CDECL:
        return "cdecl";
    case GUEST_CONV_STDCALL:
        return "stdcall";
    case GUEST_CONV_THISCALL:
        return "thiscall";
    case GUEST_CONV_FASTCALL:
        return "fastcall";
    case GUEST_CONV_REGISTER:
        return "register";
    default:
        return "undeclared";
    }
}

// ebx, esi, edi, ebp.
struct KeptRegisters {
    uint32_t r[4];
};

static KeptRegisters kept_now()
{
    const GuestCpuState* c = guest_cpu();
    return KeptRegisters{{c->ebx, c->esi, c->edi, c->ebp}};
}

void dispatch_checked_call(guest_addr t, guest_host_fn h)
{
    const GuestFunctionRow* row = dispatch_row(t);
    if (!row || row->fn != h || row->conv == GUEST_CONV_UNDECLARED) {
        h(); // an override, a kernel thunk or a fake without a declaration
        return;
    }
    // Copied first: the callee may patch the table and move the row.
    const GuestFunctionRow decl = *row;
    const uint32_t esp_entry = guest_cpu()->esp;
    const KeptRegisters before = kept_now();
    h();
    const uint32_t expect = esp_entry + guest_return_bytes(decl.conv, decl.stack_args);
    const uint32_t esp = guest_cpu()->esp;
    const KeptRegisters after = kept_now();

    char faults[512];
    int n = 0;
    auto add = [&](const char* fmt, auto... v) {
        if (n < (int)sizeof faults)
            n += std::snprintf(faults + n, sizeof faults - (size_t)n, fmt, v...);
    };
    if (esp != expect) {
        const int32_t diff = (int32_t)(esp - expect);
        add("; esp 0x%08X, expected 0x%08X: popped %d bytes too %s", esp, expect, diff < 0 ? -diff : diff,
            diff < 0 ? "few" : "many");
    }
    static const char* const NAMES[4] = {"ebx", "esi", "edi", "ebp"};
    for (int i = 0; i < 4; i++)
        if (after.r[i] != before.r[i])
            add("; %s not kept (0x%08X, was 0x%08X)", NAMES[i], after.r[i], before.r[i]);
    if (n == 0)
        return;

    char message[768];
    std::snprintf(message, sizeof message,
                  "[CONTRACT] guest function %s at 0x%08X, declared %s with %u stack argument(s) (its return "
                  "pops %u bytes)%s",
                  decl.name ? decl.name : "?", decl.addr, conv_name(decl.conv), (unsigned)decl.stack_args,
                  guest_return_bytes(decl.conv, decl.stack_args), faults);
    s_fail(message);
}
