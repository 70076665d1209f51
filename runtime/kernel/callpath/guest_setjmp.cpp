#include "runtime/kernel/callpath/guest_setjmp.h"

jmp_buf* guest_setjmp(guest_addr guest_buf)
{
    GuestCpuState* c = guest_cpu();
    for (int32_t i = 0; i < c->setjmp_count; i++)
        if (c->setjmp_slots[i].guest_buf == guest_buf)
            return &c->setjmp_slots[i].host;
    // All slots in use: the last one is taken over.
    const int32_t slot = c->setjmp_count < GUEST_SETJMP_SLOTS ? c->setjmp_count : GUEST_SETJMP_SLOTS - 1;
    c->setjmp_slots[slot].guest_buf = guest_buf;
    c->setjmp_count = slot + 1;
    return &c->setjmp_slots[slot].host;
}

uint32_t guest_longjmp(guest_addr guest_buf, uint32_t value)
{
    GuestCpuState* c = guest_cpu();
    int32_t match = -1;
    for (int32_t i = c->setjmp_count - 1; i >= 0; i--) {
        if (c->setjmp_slots[i].guest_buf == guest_buf) {
            match = i;
            break;
        }
    }
    if (match < 0)
        return 0;
    c->ebx = guest_ld32(guest_buf + GUEST_JMPBUF_EBX);
    c->edi = guest_ld32(guest_buf + GUEST_JMPBUF_EDI);
    c->esi = guest_ld32(guest_buf + GUEST_JMPBUF_ESI);
    // The saved esp is the one at the setjmp call; the call's return address
    // is gone once setjmp has returned.
    c->esp = guest_ld32(guest_buf + GUEST_JMPBUF_ESP) + 4;
    c->ebp = guest_ld32(guest_buf + GUEST_JMPBUF_EBP);
    c->ebp_copy = c->ebp;
    c->setjmp_count = match + 1;
    longjmp(c->setjmp_slots[match].host, value != 0 ? (int)value : 1);
}
