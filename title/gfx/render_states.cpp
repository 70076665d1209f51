#include "title/gfx/render_states.h"

#include "runtime/core/insn_helpers.h"
#include "title/gfx/state_values.h"
#include "title/sdk/sdk_plan.h"

void gfx_push_method(uint32_t m, uint32_t v) { guest_call_stdcall(gfn::sdk_d3d_push_method, {m, v}); }

void gfx_dirty_set(uint32_t bits) { guest_st32(D3DLIB_DIRTY, guest_ld32(D3DLIB_DIRTY) | bits); }

namespace {

// A case body of the title's jump tables that is none of the known ones goes
// through the indirect-call chain, which reports what it cannot resolve.
uint32_t unknown_case(guest_addr target, std::initializer_list<uint32_t> args)
{
    return guest_call_indirect(target, GUEST_CONV_CDECL, args);
}

struct FactorCase {
    guest_addr handler;
    int32_t factor; // -1: sends nothing
};

// Both blend factor tables (and the immediate ones of state_values) send
// the console's blend factors.
const FactorCase FACTOR_CASES[] = {
    {0x1ED430, 1},     {0x1ED44E, 0},     {0x1ED469, 0x302}, {0x1ED487, 0x303}, {0x1ED4A5, 0x304}, {0x1ED4C3, 0x305},
    {0x1ED4DE, 0x300}, {0x1ED4F9, 0x301}, {0x1ED514, 0x306}, {0x1ED52F, 0x307}, {0x1ED571, 1},     {0x1ED58F, 0},
    {0x1ED5AA, 0x302}, {0x1ED5C8, 0x303}, {0x1ED5E6, 0x304}, {0x1ED604, 0x305}, {0x1ED61F, 0x300}, {0x1ED63A, 0x301},
    {0x1ED655, 0x306}, {0x1ED670, 0x307}, {0x1ED689, -1},    {0x1ECF17, 1},     {0x1ECF35, 0},     {0x1ECF50, 0x302},
    {0x1ECF6E, 0x303}, {0x1ECF8C, 0x304}, {0x1ECFA7, 0x305}, {0x1ECFC2, 0x300}, {0x1ECFDD, 0x301}, {0x1ECFF8, 0x306},
    {0x1ED00C, 0x307}, {0x1ED03E, 1},     {0x1ED063, 0},     {0x1ED085, 0x302}, {0x1ED0AA, 0x303}, {0x1ED0CF, 0x304},
    {0x1ED0F4, 0x305}, {0x1ED119, 0x300}, {0x1ED13E, 0x301}, {0x1ED163, 0x306}, {0x1ED181, 0x307}, {0x1ED25E, -1},
};

// Compare handlers: value sent, and for the alpha table whether the test is on.
struct CompareCase {
    guest_addr handler;
    uint32_t compare;
    bool alpha_test_on;
};
const CompareCase ALPHA_CASES[] = {
    {0x1ED7D5, 0x200, true}, {0x1ED807, 0x201, true}, {0x1ED839, 0x202, true}, {0x1ED86B, 0x203, true},
    {0x1ED89D, 0x204, true}, {0x1ED8CF, 0x205, true}, {0x1ED8FE, 0x206, true}, {0x1ED92D, 0x207, false},
};
const CompareCase DEPTH_CASES[] = {
    {0x1ED97D, 0x200, true}, {0x1ED99B, 0x201, true}, {0x1ED9B9, 0x202, true}, {0x1ED9D7, 0x203, true},
    {0x1ED9F2, 0x204, true}, {0x1EDA0D, 0x205, true}, {0x1EDA28, 0x206, true}, {0x1EDA43, 0x207, true},
};

const CompareCase* compare_of(const CompareCase* cases, guest_addr h)
{
    for (int i = 0; i < 8; i++)
        if (cases[i].handler == h)
            return &cases[i];
    return nullptr;
}

void send_factor(guest_addr handler, uint32_t method, guest_addr word)
{
    const int32_t f = gfx_blend_factor_of(handler);
    bool known = false;
    for (const FactorCase& c : FACTOR_CASES)
        known |= c.handler == handler;
    if (!known) {
        unknown_case(handler, {});
        return;
    }
    if (f < 0)
        return;
    gfx_push_method(method, (uint32_t)f);
    guest_st32(word, (uint32_t)f);
}

void lighting_apply(uint32_t word)
{
    static const struct {
        uint32_t mode;
        uint32_t type;   // light record type, 0: unchanged
        uint32_t lights; // lights given the type and switched on
    } MODES[] = {
        {0x000, 0, 0},
        {0x080, LIGHT_TYPE_DIRECTIONAL, 1},
        {0x100, LIGHT_TYPE_DIRECTIONAL, 3},
        {0x180, LIGHT_TYPE_POINT, 1},
        {0x200, LIGHT_TYPE_POINT, 3},
    };
    const uint32_t mode = word & 0x380;
    for (const auto& m : MODES) {
        if (m.mode != mode)
            continue;
        gfx_dirty_set(0x1200);
        guest_st32(D3DLIB_RS_LIGHTING, mode != 0);
        for (uint32_t n = 0; n < m.lights; n++)
            guest_st32(GFX_LIGHT_RECORDS + GFX_LIGHT_RECORD_BYTES * n + LIGHT_TYPE, m.type);
        for (uint32_t n = 0; n < GFX_LIGHT_COUNT; n++)
            guest_call_stdcall(gfn::sdk_d3d_light_enable, {n, n < m.lights ? 1u : 0u});
        return;
    }
    // Modes 5-7 do nothing.
}

uint32_t raster_apply(uint32_t changed, uint32_t w)
{
    uint32_t result = 0;
    if (changed & 0x3) {
        result = 1;
        const uint32_t f = w & 0x3;
        if (f == 0 || f == 2) {
            guest_st32(D3DLIB_RS_SWITCH_0, f == 0);
            gfx_dirty_set(0x1000);
        }
    }
    if (changed & 0xC) {
        result = 1;
        const uint32_t f = w & 0xC;
        if (f == 0 || f == 4) {
            guest_st32(D3DLIB_RS_SWITCH_2, f == 4);
            gfx_dirty_set(0x3000);
        }
    }
    if (changed & 0x30) {
        result = 1;
        static const uint32_t CULL[3] = {0, 0x900, 0x901};
        const uint32_t f = (w & 0x30) >> 4;
        if (f < 3)
            guest_call_stdcall(gfn::sdk_d3d_set_render_state_cull, {CULL[f]});
    }
    if (changed & 0x380) {
        lighting_apply(w);
        result = 1;
    }
    if (changed & 0xC00)
        result = 1; // kept for readers only
    if (changed & 0x4000) {
        result = 1;
        guest_st32(D3DLIB_RS_SWITCH_14, (w & 0x4000) ? 2 : 0);
        gfx_dirty_set(0x400);
    }
    if (changed & 0x18000) {
        result = 1;
        const uint32_t f = w & 0x18000;
        if (f == 0 || f == 0x8000) {
            guest_st32(D3DLIB_RS_SWITCH_15, f == 0x8000);
            gfx_dirty_set(0x2000);
        }
    }
    if (changed & 0x20000)
        result = 1; // kept for readers only
    return result;
}

} // namespace

int32_t gfx_blend_factor_of(guest_addr handler)
{
    for (const FactorCase& c : FACTOR_CASES)
        if (c.handler == handler)
            return c.factor;
    return -1;
}

void gfx_blend_factors_send(uint32_t w, bool source, bool dest, guest_addr src_table, guest_addr dst_index,
                            guest_addr dst_table)
{
    if (source) {
        const uint32_t s = w & 0xF;
        if (s <= 9)
            send_factor(guest_ld32(src_table + 4 * s), D3DLIB_M_SRC_BLEND, D3DLIB_RS_SRC_BLEND);
    }
    if (dest) {
        const uint32_t d = w & 0xF0;
        if (d <= 0x90) {
            const uint32_t i = guest_ld8(dst_index + d);
            send_factor(guest_ld32(dst_table + 4 * i), D3DLIB_M_DST_BLEND, D3DLIB_RS_DST_BLEND);
        }
    }
}

void gfx_blend_op_send(uint32_t w)
{
    static const uint32_t OPS[3] = {0x8006, 0x800A, 0x800B};
    const uint32_t f = (w & 0xC00) >> 10;
    if (f == 3)
        return;
    gfx_push_method(D3DLIB_M_BLEND_OP, OPS[f]);
    guest_st32(D3DLIB_RS_BLEND_OP, OPS[f]);
}

static void blend_apply(uint32_t old_word, uint32_t w)
{
    guest_st32(GFX_BLEND_APPLIED, w);
    const uint32_t changed = old_word ^ w;
    gfx_blend_factors_send(w, changed & 0xF, changed & 0xF0, GFX_SRC_FACTOR_TABLE, GFX_DST_FACTOR_INDEX,
                           GFX_DST_FACTOR_TABLE);
    if (changed & 0xC00)
        gfx_blend_op_send(w);
    if (changed & 0x10000) {
        const uint32_t filter = (w & 0x10000) ? 1 : 2; // point : linear
        guest_st32(D3DLIB_STAGE_MAG_FILTER, filter);
        guest_st32(D3DLIB_STAGE_MIN_FILTER, filter);
        gfx_dirty_set(1);
    }
    if (changed & 0x60000) {
        static const uint32_t ADDRESSING[3] = {1, 3, 2}; // wrap, clamp, mirror
        const uint32_t f = (w & 0x60000) >> 17;
        if (f < 3) {
            guest_st32(D3DLIB_STAGE_ADDRESS_U, ADDRESSING[f]);
            guest_st32(D3DLIB_STAGE_ADDRESS_V, ADDRESSING[f]);
            gfx_dirty_set(1);
        }
    }
    if (changed & 0x380000) {
        const guest_addr h = guest_ld32(GFX_ALPHA_COMPARE_TABLE + 4 * ((w >> 19) & 7));
        if (const CompareCase* c = compare_of(ALPHA_CASES, h)) {
            gfx_push_method(D3DLIB_M_ALPHA_TEST, c->alpha_test_on);
            guest_st32(D3DLIB_RS_ALPHA_TEST, c->alpha_test_on);
            gfx_push_method(D3DLIB_M_ALPHA_FUNC, c->compare);
            guest_st32(D3DLIB_RS_ALPHA_FUNC, c->compare);
        } else {
            unknown_case(h, {});
        }
    }
    if (changed & 0x7000) {
        const guest_addr h = guest_ld32(GFX_DEPTH_COMPARE_TABLE + 4 * ((w >> 12) & 7));
        if (const CompareCase* c = compare_of(DEPTH_CASES, h)) {
            gfx_push_method(D3DLIB_M_DEPTH_FUNC, c->compare);
            guest_st32(D3DLIB_RS_DEPTH_FUNC, c->compare);
        } else {
            unknown_case(h, {});
        }
    }
    if (changed & 0x8000) {
        const uint32_t on = (w & 0x8000) != 0;
        gfx_push_method(D3DLIB_M_ZWRITE, on);
        guest_st32(D3DLIB_RS_ZWRITE, on);
    }
    if (changed & 0xC00000) {
        const uint32_t f = (w & 0xC00000) >> 22; // none, point, linear
        if (f < 3) {
            guest_st32(D3DLIB_STAGE_MIP_FILTER, f);
            gfx_dirty_set(1);
        }
    }
    if (changed & 0x800000) {
        const uint32_t enable = (w & 0x800000) ? 0 : 1;
        gfx_push_method(D3DLIB_M_BLEND_ENABLE, enable);
        guest_st32(D3DLIB_RS_BLEND_ENABLE, enable);
    }
}

static uint32_t raster_commit(uint32_t w)
{
    const uint32_t r = raster_apply(guest_ld32(GFX_RASTER_APPLIED) ^ w, w);
    guest_st32(GFX_RASTER_APPLIED, w);
    return r;
}

static uint32_t light_set(uint32_t n, guest_addr desc)
{
    if (n >= GFX_LIGHT_COUNT)
        return 0;
    const guest_addr copy = GFX_LIGHT_DESCS + GFX_LIGHT_DESC_BYTES * n;
    const guest_addr rec = GFX_LIGHT_RECORDS + GFX_LIGHT_RECORD_BYTES * n;
    for (uint32_t i = 0; i < GFX_LIGHT_DESC_BYTES; i += 4)
        guest_st32(copy + i, guest_ld32(desc + i));
    for (uint32_t i = 0; i < GFX_LIGHT_RECORD_BYTES; i += 4)
        guest_st32(rec + i, 0);
    guest_st32(rec + LIGHT_TYPE, LIGHT_TYPE_DIRECTIONAL);
    for (uint32_t i = 0; i < 12 * 4; i += 4)
        guest_st32(rec + LIGHT_COLOURS + i, guest_ld32(desc + LIGHT_DESC_COLOURS + i));
    for (uint32_t i = 0; i < 3 * 4; i += 4) {
        guest_st32(rec + LIGHT_POSITION + i, guest_ld32(desc + LIGHT_DESC_POSITION + i));
        guest_st32(rec + LIGHT_DIRECTION + i, guest_ld32(desc + LIGHT_DESC_DIRECTION + i));
    }
    guest_call_stdcall(gfn::sdk_xgmath_normalize, {rec + LIGHT_DIRECTION, rec + LIGHT_DIRECTION});
    return 1;
}

// One case of the setter's jump table on the desired words.
static void set_case(guest_addr handler, uint32_t state, uint32_t value)
{
    const uint32_t a = guest_ld32(GFX_RASTER_WORD), b = guest_ld32(GFX_BLEND_WORD);
    auto set_a = [](uint32_t v) { guest_st32(GFX_RASTER_WORD, v); };
    auto set_b = [](uint32_t v) { guest_st32(GFX_BLEND_WORD, v); };
    // Some of the title's updates are locked ORs; with one thread plain ones
    // are the same.
    switch (handler) {
    case 0x1EDD71:
        guest_call_cdecl(gfx_state_value_set, {state, value});
        break;
    case 0x1EDD8E:
        set_a((a & ~0x30u) | value);
        break;
    case 0x1EDDA7:
        set_a((a & ~0x18000u) | value);
        break;
    case 0x1EDDC3:
        set_b(b | (value == 1 ? 0x100u : value == 2 ? 0x200u : 0));
        break;
    case 0x1EDDE8:
        set_a((a & ~0x380u) | (value == 1 ? 0x100u : value == 2 ? 0x80u : 0));
        break;
    case 0x1EDE29:
        set_a((a & ~0xCu) | (value == 1 ? 4u : value == 2 ? 8u : 0));
        break;
    case 0x1EDE61:
        set_b((b & ~0xC00u) | value);
        break;
    case 0x1EDE70:
        set_b((b & ~0xFFu) | value);
        break;
    case 0x1EDE84:
        set_b((b & ~0x10000u) | value);
        break;
    case 0x1EDE93:
        set_b((b & ~0x60000u) | value);
        break;
    case 0x1EDEA2:
        set_a((a & ~0x3u) | (value == 2 ? 2u : 0));
        break;
    case 0x1EDED6:
        set_a((a & 0x00FFFFFFu) | value);
        break;
    case 0x1EDEEB:
        set_a((a & ~0x4000u) | (value != 0 ? 0x4000u : 0));
        break;
    case 0x1EDF1B:
        set_a((a & ~0x20000u) | (value != 0 ? 0x20000u : 0));
        break;
    case 0x1EDF4B:
        set_b((b & ~0x380000u) | (value << 19));
        break;
    case 0x1EDF5A:
        gfx_push_method(D3DLIB_M_ZWRITE, value != 0);
        guest_st32(D3DLIB_RS_ZWRITE, value != 0);
        break;
    case 0x1EDFA5:
        set_b((b & ~0x7000u) | (value << 12));
        break;
    case 0x1EDFB4:
        set_b((b & ~0xC00000u) | value);
        break;
    case 0x1EDFC0:
        set_b((b & ~0x800000u) | (value != 0 ? value : 0));
        break;
    case 0x1EDFDA:
        break;
    default:
        unknown_case(handler, {state, value});
        break;
    }
}

GUEST_FUNCTION(gfx_render_state_set)
{
    const uint32_t state = guest_arg32(0), value = guest_arg32(1);
    guest_cpu()->eax = 1;
    // A desired blend change not yet applied is dropped here.
    guest_st32(GFX_BLEND_WORD, guest_ld32(GFX_BLEND_APPLIED));
    if (state >= 25 && state <= 56) {
        const uint32_t n = state - 25;
        if (value == 0) {
            guest_st32(GFX_TRANSFORM_MASK, guest_ld32(GFX_TRANSFORM_MASK) & ~(1u << n));
            return;
        }
        guest_lock_or32(GFX_TRANSFORM_MASK, 1u << n);
        uint32_t m[16];
        for (uint32_t i = 0; i < 16; i++)
            m[i] = guest_ld32(value + 4 * i);
        for (uint32_t i = 0; i < 16; i++)
            guest_st32(GFX_TRANSFORM_SLOT_BASE + 64 * n + 4 * i, m[i]);
        return;
    }
    if (state >= 57 && state <= 88) {
        const guest_addr slot = GFX_MATERIAL_SLOTS + GFX_MATERIAL_BYTES * (state - 57);
        for (uint32_t i = 0; i < GFX_MATERIAL_BYTES; i += 4)
            guest_st32(slot + i, guest_ld32(value + i));
        return;
    }
    if (state >= 89 && state <= 91) {
        guest_call_cdecl(gfx_light_set, {state - 89, value});
        guest_cpu()->eax = 1;
        return;
    }
    if (state <= GFX_STATE_LAST) {
        const uint32_t index = guest_ld8(GFX_SET_INDEX + state);
        set_case(guest_ld32(GFX_SET_HANDLERS + 4 * index), state, value);
    }
    if (guest_ld32(GFX_RASTER_APPLIED) != guest_ld32(GFX_RASTER_WORD))
        guest_call_cdecl(gfx_raster_word_commit, {guest_ld32(GFX_RASTER_WORD)});
    const uint32_t applied = guest_ld32(GFX_BLEND_APPLIED), desired = guest_ld32(GFX_BLEND_WORD);
    if (desired != applied)
        guest_call_cdecl(gfx_blend_word_apply, {applied, desired});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_raster_word_commit) { guest_cpu()->eax = raster_commit(guest_arg32(0)); }

GUEST_FUNCTION(gfx_raster_word_apply)
{
    const uint32_t changed = guest_arg32(0), w = guest_arg32(1);
    guest_cpu()->eax = raster_apply(changed, w);
}

GUEST_FUNCTION(gfx_lighting_mode_apply)
{
    lighting_apply(guest_arg32(0));
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_blend_word_apply)
{
    const uint32_t old_word = guest_arg32(0), w = guest_arg32(1);
    blend_apply(old_word, w);
}

GUEST_FUNCTION(gfx_light_set)
{
    const uint32_t n = guest_arg32(0);
    const guest_addr desc = guest_arg32(1);
    guest_cpu()->eax = light_set(n, desc);
}

// One case of the reader's jump table.
static uint32_t get_case(guest_addr handler)
{
    static const struct {
        guest_addr handler, word;
    } WORDS[] = {
        {0x1EE13C, 0x34ACE8}, {0x1EE143, 0x34ACEC}, {0x1EE14A, 0x34ACF0}, {0x1EE151, 0x34ACF4},
        {0x1EE158, 0x34ACF8}, {0x1EE15F, 0x34ACFC}, {0x1EE166, 0x34AD00}, {0x1EE16D, 0x34AD04},
        {0x1EE174, 0x38ED5C}, {0x1EE17B, 0x37DC80}, {0x1EE1BA, 0x34BD14}, {0x1EE1C1, 0x32B798},
    };
    static const struct {
        guest_addr handler;
        bool blend;
        uint32_t mask;
    } FIELDS[] = {
        {0x1EE1C8, false, 0x30}, {0x1EE1D2, false, 0x18000},    {0x1EE1EA, false, 0x380},  {0x1EE1F6, false, 0xC},
        {0x1EE230, false, 3},    {0x1EE23A, false, 0xFF000000}, {0x1EE1DE, true, 0x300},   {0x1EE200, true, 0xC00},
        {0x1EE20C, true, 0xFF},  {0x1EE218, true, 0x10000},     {0x1EE224, true, 0x60000}, {0x1EE299, true, 0xC00000},
    };
    for (const auto& w : WORDS)
        if (w.handler == handler)
            return guest_ld32(w.word);
    const uint32_t raster = guest_ld32(GFX_RASTER_APPLIED), blend = guest_ld32(GFX_BLEND_APPLIED);
    for (const auto& f : FIELDS)
        if (f.handler == handler)
            return (f.blend ? blend : raster) & f.mask;
    switch (handler) {
    case 0x1EE182:
    case 0x1EE18E:
        guest_fpush(guest_ldf32(handler == 0x1EE182 ? GFX_FOG_START : GFX_FOG_END));
        return guest_call(gfn::guest_crt_ftol, GUEST_CONV_REGISTER, {});
    case 0x1EE19A:
        return guest_call_thiscall(gfx_colour_pack, GFX_TINT_COLOUR);
    case 0x1EE1A5:
        return GFX_VIEW_MATRIX;
    case 0x1EE1AC:
        return GFX_PROJECTION_MATRIX;
    case 0x1EE1B3:
        return GFX_VIEWPORT_RECORD;
    case 0x1EE246:
        return (raster >> 14) & 1;
    case 0x1EE259:
        return (raster >> 17) & 1;
    case 0x1EE26C:
        return (blend >> 19) & 7;
    case 0x1EE28C:
        return (blend >> 12) & 7;
    case 0x1EE279:
        return (blend >> 15) & 1;
    case 0x1EE2A5:
        return (blend & 0x800000) ? 0 : 1;
    case 0x1EE2B8:
        return 0;
    default:
        return unknown_case(handler, {});
    }
}

GUEST_FUNCTION(gfx_render_state_get)
{
    const uint32_t state = guest_arg32(0);
    uint32_t r;
    if (state >= 25 && state <= 56)
        r = GFX_TRANSFORM_SLOT_BASE + 64 * (state - 25);
    else if (state >= 57 && state <= 88)
        r = GFX_MATERIAL_SLOTS + GFX_MATERIAL_BYTES * (state - 57);
    else if (state >= 89 && state <= 91)
        r = GFX_LIGHT_DESCS + GFX_LIGHT_DESC_BYTES * (state - 89);
    else if (state > GFX_STATE_LAST)
        r = 0;
    else
        r = get_case(guest_ld32(GFX_GET_HANDLERS + 4 * guest_ld8(GFX_GET_INDEX + state)));
    guest_cpu()->eax = r;
}

GUEST_MODULE_LIST(title_gfx_render_state_functions, "title/gfx/render_states", TITLE_GFX_RENDER_STATE_FUNCTIONS);
GUEST_MODULE_LIST(title_gfx_render_states_planned_functions, "title/gfx/render_states",
                  TITLE_GFX_RENDER_STATE_PLANNED_FUNCTIONS);
