// Shared helpers of the hit-library tests: calls of register-argument
// routines (the registers put back around the call, as their callers keep
// them) and addresses for fakes of handler-table routines.
#pragma once

#include <initializer_list>

#include "tests/kit/title/fighter_fixture.h"
#include "tests/kit/title/title_kit.h"
#include "title/fighters/lib/hit_fields.h"

struct HitRegs {
    uint32_t eax = 0, ecx = 0, edx = 0, ebx = 0, esi = 0, edi = 0;
};

// Calls a register-argument routine through the dispatch; stack arguments
// (if any) are removed by the caller. Returns eax.
inline uint32_t hit_call_regs(TitleGuest& g, GuestEntry f, HitRegs r, std::initializer_list<uint32_t> args = {})
{
    uint32_t eax = 0;
    g.run_host([&] {
        HitSavedRegs saved;
        GuestCpuState* c = guest_cpu();
        c->eax = r.eax, c->ecx = r.ecx, c->edx = r.edx, c->ebx = r.ebx, c->esi = r.esi, c->edi = r.edi;
        eax = guest_call(f, GUEST_CONV_REGISTER, args);
    });
    return eax;
}

// Guest addresses for fakes of character routines (handler-table slots).
enum : guest_addr {
    HIT_TEST_HANDLER_A = 0x2C7600,
    HIT_TEST_HANDLER_B = 0x2C7610,
    HIT_TEST_HANDLER_C = 0x2C7620,
};

// A fake at a handler slot of fighter k.
inline FakeFunction& hit_fake_slot(TitleGuest& g, FighterFixture& fx, int k, uint32_t slot, guest_addr at,
                                   int nargs, uint32_t eax = 0)
{
    g.write32(fx.handlers(k) + 4 * slot, at);
    return g.fake(at, GUEST_CONV_CDECL, nargs, eax);
}
