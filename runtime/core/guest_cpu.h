// The guest (32-bit x86) register record, one per host thread.
//
// Translated code has no host parameters: it works on the calling thread's
// record and on guest memory. The record sits in the program's static
// thread-local storage, so every host thread starts with the template values
// below, and reaching it costs one indexed load from the thread block.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>

#include "runtime/core/guest_mem.h"

// x87 condition bits kept in the status word.
enum : uint32_t {
    X87_SW_C0 = 0x100,
    X87_SW_C2 = 0x400,
    X87_SW_C3 = 0x4000,
};

// Result of the last x87 comparison.
enum : int32_t {
    X87_CMP_LESS = -1,
    X87_CMP_EQUAL = 0,
    X87_CMP_GREATER = 1,
    X87_CMP_UNORDERED = 2,
};

enum {
    GUEST_SETJMP_SLOTS = 32
};

union GuestXmm {
    uint8_t b[16];
    uint32_t d[4];
    uint64_t q[2];
    float f[4];
    double df[2];
};

struct GuestSetjmpSlot {
    uint32_t guest_buf; // guest jmp_buf address, the slot's key
    alignas(16) jmp_buf host;
};

struct GuestCpuState {
    uint32_t fs_base = 0x4000; // guest TIB; 0x4000 is the main thread's
    uint32_t esp = 0;
    uint32_t single_step = 0; // AC97 page trap single-stepping this thread
    uint32_t ebp = 0;
    uint32_t edi = 0;
    uint32_t esi = 0;
    uint32_t ebx = 0;
    uint32_t ebp_copy = 0; // written with ebp on frame set-up; push ebp reads it
    uint32_t edx = 0;
    uint32_t ecx = 0;
    uint32_t eax = 0;
    uint32_t x87_status = X87_SW_C3; // condition bits only; the top lives in x87_top
    uint32_t x87_control = 0x37F;
    uint32_t eflags = 0x202; // system bits that pushfd/popfd carry
    uint32_t direction = 0;  // 0 or 1
    int32_t x87_last_compare = 0;
    uint32_t mxcsr = 0x1F80;
    uint32_t x87_top = 0; // physical register index of ST(0)
    uint64_t mm[8] = {};
    alignas(16) GuestXmm xmm[8] = {};
    double st[8] = {}; // physical x87 registers, held as host doubles
    int32_t setjmp_count = 0;
    uint32_t watch_step = 0; // debug watch single-stepping this thread
    GuestSetjmpSlot setjmp_slots[GUEST_SETJMP_SLOTS] = {};
};

static_assert(offsetof(GuestCpuState, fs_base) == 0);
static_assert(offsetof(GuestCpuState, esp) == 4);
static_assert(offsetof(GuestCpuState, eax) == 40);
static_assert(offsetof(GuestCpuState, mxcsr) == 64);
static_assert(offsetof(GuestCpuState, x87_top) == 68);
static_assert(offsetof(GuestCpuState, mm) == 72);
static_assert(offsetof(GuestCpuState, xmm) == 144);
static_assert(offsetof(GuestCpuState, st) == 272);

// Constant-initialised, so no thread-local wrapper call is ever emitted.
extern constinit thread_local GuestCpuState guest_cpu_tls;

inline GuestCpuState* guest_cpu() { return &guest_cpu_tls; }

// ---- Stack and arguments -------------------------------------------------

inline void guest_push32(uint32_t v)
{
    GuestCpuState* c = guest_cpu();
    c->esp -= 4;
    guest_st32(c->esp, v);
}

inline uint32_t guest_pop32()
{
    GuestCpuState* c = guest_cpu();
    const uint32_t v = guest_ld32(c->esp);
    c->esp += 4;
    return v;
}

// ---- Arguments -------------------------------------------------------------
// Argument i (0 = the first) is the i-th 32-bit word above the return
// address: the same stack slot, by the same index, whoever reads it. A guest
// function (title code, a console-library stand-in) runs with its return
// address at esp; a kernel bridge runs after the call path popped it, so
// each has its reader, over one addressing rule.

// Guest address of argument i, given the address of the return-address slot.
inline guest_addr guest_arg_slot(guest_addr return_slot, int i) { return return_slot + 4 + 4 * (uint32_t)i; }

// In a guest function, at entry (esp + 0 holds the return address).
inline uint32_t guest_arg32(int i) { return guest_ld32(guest_arg_slot(guest_cpu()->esp, i)); }
inline float guest_argf32(int i) { return guest_ldf32(guest_arg_slot(guest_cpu()->esp, i)); }

// In a kernel bridge (the return address already popped: it was at esp - 4).
inline uint32_t bridge_arg32(int i) { return guest_ld32(guest_arg_slot(guest_cpu()->esp - 4, i)); }
inline float bridge_argf32(int i) { return guest_ldf32(guest_arg_slot(guest_cpu()->esp - 4, i)); }

// Translated ret / ret n: pop the return address and n argument bytes. For
// the runtime's own replacements of guest routines; a declared guest
// function returns through GUEST_FUNCTION instead.
inline void guest_ret(uint32_t arg_bytes = 0) { guest_cpu()->esp += 4 + arg_bytes; }

// ---- x87 stack -----------------------------------------------------------

inline double& guest_st(int i)
{
    GuestCpuState* c = guest_cpu();
    return c->st[(c->x87_top + (uint32_t)i) & 7];
}

inline void guest_fpush(double v)
{
    GuestCpuState* c = guest_cpu();
    c->x87_top = (c->x87_top - 1) & 7;
    c->st[c->x87_top] = v;
}

inline double guest_fpop()
{
    GuestCpuState* c = guest_cpu();
    const double v = c->st[c->x87_top];
    c->x87_top = (c->x87_top + 1) & 7;
    return v;
}

// Stores the result of an x87 comparison: last compare and condition bits.
void guest_x87_compare(double a, double b);

// fnstsw: the stack top in bits 11-13 over the kept condition bits.
inline uint16_t guest_fnstsw()
{
    const GuestCpuState* c = guest_cpu();
    return (uint16_t)(((c->x87_top & 7) << 11) | c->x87_status);
}

// ---- Flags ---------------------------------------------------------------

uint32_t guest_pushfd_value();
void guest_popfd_value(uint32_t w);

inline void guest_pushfd() { guest_push32(guest_pushfd_value()); }
inline void guest_popfd() { guest_popfd_value(guest_pop32()); }

// The register block that interrupt delivery saves around a guest routine.
struct GuestRegisterBlock {
    uint32_t eax, ecx, edx, ebx, esi, edi, ebp_copy, esp, ebp, eflags, direction, x87_top;
    int32_t x87_last_compare;
    double st[8];
    uint32_t x87_control, x87_status;
    GuestXmm xmm[8];
    uint64_t mm[8];
};

void guest_registers_save(GuestRegisterBlock* out);
void guest_registers_restore(const GuestRegisterBlock* in);
