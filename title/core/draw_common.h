// Small pieces that the title's drawing code shares: render-state numbers,
// float bit patterns, register saving around register-input calls and the
// walk limit of object lists and model nodes.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstring>

#include "runtime/core/dispatch.h"
#include "title/core/entries/unassigned.h"
#include "title/core/guest_locals.h"
#include "title/core/records.h"

// Render states in the graphics layer's own numbering.
enum : uint32_t {
    DRAW_RS_TEXTURE = 4,
    DRAW_RS_13 = 13,
    DRAW_RS_WORLD = 25,
    DRAW_RS_PART_TRANSFORM = 26,
    DRAW_RS_93 = 93,
    DRAW_RS_98 = 98,
    DRAW_RS_99 = 99,
    DRAW_RS_COLOUR_FACTOR = 102,
    DRAW_RS_107 = 107,
    DRAW_RS_108 = 108,
};

enum : uint32_t {
    MATRIX_BYTES = 64,
    // A list or node walk longer than this is a cycle in corrupt links: the
    // pool has 256 records and six fighter records share the lists.
    DRAW_WALK_LIMIT = 1024,
};

inline constexpr guest_addr OBJECT_LIST_HEAD_TABLE = 0x655700; // 92 x u32
inline constexpr uint32_t OBJECT_LISTS = 92;

inline uint32_t f32_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline float bits_f32(uint32_t u)
{
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void render_state_set(uint32_t state, uint32_t value)
{
    guest_call_cdecl(gfn::gfx_render_state_set, {state, value});
}

// The callee-saved registers, put back when the object ends: for routines
// that load register inputs of their callees.
class SavedRegisters {
public:
    SavedRegisters()
    {
        const GuestCpuState* c = guest_cpu();
        ebx_ = c->ebx;
        esi_ = c->esi;
        edi_ = c->edi;
        ebp_ = c->ebp;
    }
    ~SavedRegisters()
    {
        GuestCpuState* c = guest_cpu();
        c->ebx = ebx_;
        c->esi = esi_;
        c->edi = edi_;
        c->ebp = ebp_;
    }
    SavedRegisters(const SavedRegisters&) = delete;
    SavedRegisters& operator=(const SavedRegisters&) = delete;

private:
    uint32_t ebx_, esi_, edi_, ebp_;
};

inline void set_low_byte(uint32_t* reg, uint8_t v) { *reg = (*reg & ~0xFFu) | v; }

inline guest_addr object_list_head(uint32_t list) { return guest_ld32(OBJECT_LIST_HEAD_TABLE + 4 * list); }

// One line per kind of fault, the first time it is seen.
inline void draw_report_once(std::atomic<bool>& done, const char* what, guest_addr at)
{
    if (done.exchange(true))
        return;
    std::fprintf(stderr, "[TITLE] %s (0x%08X)\n", what, at);
}
