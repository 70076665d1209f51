#include "title/sound/sound_common.h"

int32_t sound_attenuation(int32_t level)
{
    if (level < 0)
        level = 0;
    if (level > (int32_t)SOUND_LEVEL_FULL)
        level = SOUND_LEVEL_FULL;
    return (int32_t)guest_ld32(SOUND_ATTENUATION_TABLE + 4 * (uint32_t)level);
}

void sound_copy(guest_addr dst, guest_addr src, uint32_t n)
{
    const uint64_t top = 1ull << 32;
    if ((uint64_t)dst + n <= top && (uint64_t)src + n <= top) {
        guest_copy(dst, src, n);
        return;
    }
    for (uint32_t i = 0; i < n; i++)
        guest_st8(dst + i, guest_ld8(src + i));
}

// The critical-section exports are reached the way the title reaches them:
// through the address its thunk slot holds.
static void sound_cs_call(guest_addr slot, guest_addr cs)
{
    guest_call_indirect(guest_ld32(slot), GUEST_CONV_STDCALL, {cs});
}

void sound_cs_init(guest_addr cs) { sound_cs_call(SOUND_THUNK_CS_INIT, cs); }
void sound_cs_enter(guest_addr cs) { sound_cs_call(SOUND_THUNK_CS_ENTER, cs); }
void sound_cs_leave(guest_addr cs) { sound_cs_call(SOUND_THUNK_CS_LEAVE, cs); }

bool sound_cs_try_enter(guest_addr cs)
{
    return guest_call_indirect(guest_ld32(SOUND_THUNK_CS_TRY_ENTER), GUEST_CONV_STDCALL, {cs}) != 0;
}

static uint32_t* sound_reg(GuestCpuState* c, SoundReg r)
{
    switch (r) {
    case SOUND_REG_EAX:
        return &c->eax;
    case SOUND_REG_EBX:
        return &c->ebx;
    case SOUND_REG_ECX:
        return &c->ecx;
    case SOUND_REG_EDX:
        return &c->edx;
    case SOUND_REG_ESI:
        return &c->esi;
    default:
        return &c->edi;
    }
}

uint32_t sound_call_reg2(GuestEntry f, SoundReg r1, uint32_t v1, SoundReg r2, uint32_t v2,
                         std::initializer_list<uint32_t> args)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t ebx = c->ebx, esi = c->esi, edi = c->edi;
    *sound_reg(c, r1) = v1;
    *sound_reg(c, r2) = v2;
    const uint32_t r = guest_call(f, GUEST_CONV_REGISTER, args);
    c = guest_cpu();
    c->ebx = ebx; // the routine's own caller keeps its callee-saved registers
    c->esi = esi;
    c->edi = edi;
    return r;
}

uint32_t sound_call_reg(GuestEntry f, SoundReg reg, uint32_t value, std::initializer_list<uint32_t> args)
{
    return sound_call_reg2(f, reg, value, reg, value, args);
}
