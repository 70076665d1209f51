#include <windows.h>

#include "runtime/kernel/sched/kernel_irql.h"

static INIT_ONCE irq_gate_once = INIT_ONCE_STATIC_INIT;
static CRITICAL_SECTION irq_gate_cs;

static BOOL CALLBACK irq_gate_create(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&irq_gate_cs);
    return TRUE;
}

void irq_host_gate_init() { InitOnceExecuteOnce(&irq_gate_once, irq_gate_create, nullptr, nullptr); }

void irq_host_gate_enter()
{
    irq_host_gate_init();
    EnterCriticalSection(&irq_gate_cs);
}

int irq_host_gate_try_enter()
{
    irq_host_gate_init();
    return TryEnterCriticalSection(&irq_gate_cs) ? 1 : 0;
}

void irq_host_gate_leave() { LeaveCriticalSection(&irq_gate_cs); }

int64_t irq_host_perf_counter()
{
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return c.QuadPart;
}

int64_t irq_host_perf_frequency()
{
    static LARGE_INTEGER f;
    if (f.QuadPart == 0)
        QueryPerformanceFrequency(&f);
    return f.QuadPart ? f.QuadPart : 1;
}
