// Calls from host code into guest functions, with the guest's conventions.
#include <cstdio>

#include "runtime/core/dispatch.h"
#include "runtime/core/mlog.h"

MLOG_MODULE("[ICALL] ");

// Pushes the stack arguments right to left; fastcall passes the first two in
// ecx and edx. Returns the stack argument count.
static uint32_t push_args(GuestConv conv, std::initializer_list<uint32_t> args)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t* a = args.begin();
    uint32_t n = (uint32_t)args.size();
    if (conv == GUEST_CONV_FASTCALL) {
        if (n > 0)
            c->ecx = a[0];
        if (n > 1)
            c->edx = a[1];
        const uint32_t regs = n < 2 ? n : 2;
        a += regs;
        n -= regs;
    }
    for (uint32_t i = n; i > 0; i--)
        guest_push32(a[i - 1]);
    return n;
}

// After the call: the caller removes cdecl arguments, and arguments that a
// skipped callee could not remove; a stack that did not balance is reported
// and put right, so one faulty callee cannot corrupt its callers.
static uint32_t finish_call(guest_addr target, GuestConv conv, uint32_t esp_before, uint32_t nargs, bool ran)
{
    GuestCpuState* c = guest_cpu();
    if (!ran || !guest_conv_callee_pops(conv))
        c->esp += 4 * nargs;
    if (c->esp != esp_before) {
        LOG_WARN("stack not balanced after guest call to 0x%08X: esp 0x%08X, expected 0x%08X", target, c->esp,
                 esp_before);
        std::fflush(stderr);
        c->esp = esp_before;
    }
    return c->eax;
}

uint32_t guest_call(GuestEntry callee, GuestConv conv, std::initializer_list<uint32_t> args)
{
    const uint32_t esp_before = guest_cpu()->esp;
    const uint32_t n = push_args(conv, args);
    guest_push32(GUEST_RETURN_MARKER);
    guest_host_fn h = dispatch_find(callee.addr);
    if (h)
        dispatch_call(callee.addr, h);
    else
        dispatch_resolve_failed(callee.addr);
    return finish_call(callee.addr, conv, esp_before, n, h != nullptr);
}

uint32_t guest_call(guest_host_fn callee, GuestConv conv, std::initializer_list<uint32_t> args)
{
    const uint32_t esp_before = guest_cpu()->esp;
    const uint32_t n = push_args(conv, args);
    guest_push32(GUEST_RETURN_MARKER);
    callee();
    return finish_call(0, conv, esp_before, n, true);
}

uint32_t guest_call_indirect(guest_addr target, GuestConv conv, std::initializer_list<uint32_t> args)
{
    const uint32_t esp_before = guest_cpu()->esp;
    const uint32_t n = push_args(conv, args);
    const bool ran = guest_icall(target, GUEST_RETURN_MARKER);
    return finish_call(target, conv, esp_before, n, ran);
}
