#include "runtime/core/guest_cpu.h"

#include <cmath>

uint8_t* guest_base = nullptr;

constinit thread_local GuestCpuState guest_cpu_tls;

void guest_x87_compare(double a, double b)
{
    GuestCpuState* c = guest_cpu();
    if (std::isnan(a) || std::isnan(b)) {
        c->x87_last_compare = X87_CMP_UNORDERED;
        c->x87_status = X87_SW_C0 | X87_SW_C2 | X87_SW_C3;
    } else if (a < b) {
        c->x87_last_compare = X87_CMP_LESS;
        c->x87_status = X87_SW_C0;
    } else if (a == b) {
        c->x87_last_compare = X87_CMP_EQUAL;
        c->x87_status = X87_SW_C3;
    } else {
        c->x87_last_compare = X87_CMP_GREATER;
        c->x87_status = 0;
    }
}

// The direction flag is kept apart; pushfd rebuilds bit 10 from it.
uint32_t guest_pushfd_value()
{
    const GuestCpuState* c = guest_cpu();
    return (c->direction ? 0x402u : 2u) | (c->eflags & ~0x400u);
}

// Bit 21 (ID) survives, which the title's processor check toggles.
void guest_popfd_value(uint32_t w)
{
    GuestCpuState* c = guest_cpu();
    c->eflags = (w & 0x247FD5u) | 2u;
    c->direction = (w >> 10) & 1u;
}

void guest_registers_save(GuestRegisterBlock* out)
{
    const GuestCpuState* c = guest_cpu();
    out->eax = c->eax;
    out->ecx = c->ecx;
    out->edx = c->edx;
    out->ebx = c->ebx;
    out->esi = c->esi;
    out->edi = c->edi;
    out->ebp_copy = c->ebp_copy;
    out->esp = c->esp;
    out->ebp = c->ebp;
    out->eflags = c->eflags;
    out->direction = c->direction;
    out->x87_top = c->x87_top;
    out->x87_last_compare = c->x87_last_compare;
    for (int i = 0; i < 8; i++) {
        out->st[i] = c->st[i];
        out->xmm[i] = c->xmm[i];
        out->mm[i] = c->mm[i];
    }
    out->x87_control = c->x87_control;
    out->x87_status = c->x87_status;
}

void guest_registers_restore(const GuestRegisterBlock* in)
{
    GuestCpuState* c = guest_cpu();
    c->eax = in->eax;
    c->ecx = in->ecx;
    c->edx = in->edx;
    c->ebx = in->ebx;
    c->esi = in->esi;
    c->edi = in->edi;
    c->ebp_copy = in->ebp_copy;
    c->esp = in->esp;
    c->ebp = in->ebp;
    c->eflags = in->eflags;
    c->direction = in->direction;
    c->x87_top = in->x87_top;
    c->x87_last_compare = in->x87_last_compare;
    for (int i = 0; i < 8; i++) {
        c->st[i] = in->st[i];
        c->xmm[i] = in->xmm[i];
        c->mm[i] = in->mm[i];
    }
    c->x87_control = in->x87_control;
    c->x87_status = in->x87_status;
}
