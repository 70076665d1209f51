// Vertex shaders (flexible vertex formats and the title's vertex programs
// with their declarations), vertex constants, and the draws: vertices from
// the caller's memory, immediate vertices, and indexed draws from the
// stream's vertex buffer. Every draw first sends the lazy state and marks
// the resources it reads with the fence of the kick that will carry it.
#include <cstdio>
#include <vector>

#include "title/sdk/d3d.h"

enum : uint32_t {
    D3D_FVF_XYZRHW = 0x004,
    D3D_FVF_DIFFUSE = 0x040,
    D3D_FVF_TEX1 = 0x100,
    D3D_ATTR_TYPE_UB_D3D = 0,
    D3D_ATTR_TYPE_FLOAT = 2,
    D3D_SLOT_POSITION = 0,
    D3D_SLOT_DIFFUSE = 3,
    D3D_SLOT_TEX0 = 9,
    D3D_SLOTS = 16,
    D3D_PROGRAM_MAX = 136,
    D3D_DECL_MAX_TOKENS = 64,
    D3D_INLINE_MAX_WORDS = 65536,
    D3D_INDEX_BATCH = 65535,
    D3D_INDEX_MAX = 1u << 22, // far beyond any model; a larger count is not the title's
    D3D_CONSTANT_SLOTS = 192,
    D3D_TRANSFORM_PROGRAM = 2,
    D3D_DEPTH_SCALE = 0xFFFFFF,
};

struct D3dVertexProgram {
    std::vector<uint32_t> words; // 4 per instruction
    uint8_t format[D3D_SLOTS];   // type | size << 4 per input register, 0x02 = unused
    uint8_t offset[D3D_SLOTS];   // byte offset in the vertex
    uint32_t stride;
};

static std::vector<D3dVertexProgram> d3d_programs;

// Word by word, so a copy from near the top of the address space wraps
// inside the guest window like any other access.
static void d3d_read_words(uint32_t* dst, guest_addr src, uint32_t n)
{
    for (uint32_t i = 0; i < n; i++)
        dst[i] = guest_ld32(src + 4 * i);
}

static bool d3d_is_program(uint32_t handle) { return (handle & 1) && (handle >> 1) < d3d_programs.size(); }

void d3d_textures_mark_used(void);

// ---- Vertex formats ------------------------------------------------------------------

// The slots of a flexible vertex format with pre-transformed positions; the
// stride of the vertex, 0 when the format is not one of those.
static uint32_t d3d_fvf_formats(uint32_t fvf, uint8_t format[D3D_SLOTS], uint8_t offset[D3D_SLOTS])
{
    for (uint32_t i = 0; i < D3D_SLOTS; i++) {
        format[i] = D3D_ATTR_TYPE_FLOAT;
        offset[i] = 0;
    }
    if (!(fvf & D3D_FVF_XYZRHW))
        return 0;
    uint32_t at = 0;
    format[D3D_SLOT_POSITION] = D3D_ATTR_TYPE_FLOAT | (4 << 4);
    at += 16;
    if (fvf & D3D_FVF_DIFFUSE) {
        format[D3D_SLOT_DIFFUSE] = D3D_ATTR_TYPE_UB_D3D | (4 << 4);
        offset[D3D_SLOT_DIFFUSE] = (uint8_t)at;
        at += 4;
    }
    if (fvf & D3D_FVF_TEX1) {
        format[D3D_SLOT_TEX0] = D3D_ATTR_TYPE_FLOAT | (2 << 4);
        offset[D3D_SLOT_TEX0] = (uint8_t)at;
        at += 8;
    }
    return at;
}

static void d3d_format_methods(const uint8_t format[D3D_SLOTS], uint32_t stride)
{
    uint32_t words[D3D_SLOTS];
    for (uint32_t i = 0; i < D3D_SLOTS; i++)
        words[i] = format[i] | ((format[i] >> 4) ? stride << 8 : 0);
    d3d_push_words(0x1760, words, D3D_SLOTS, false);
}

// Uploads a program to slot 0 and selects it.
static void d3d_program_select(const D3dVertexProgram& p)
{
    d3d_push(0x1E9C, {0});
    for (size_t i = 0; i < p.words.size(); i += 32) {
        const uint32_t n = p.words.size() - i < 32 ? (uint32_t)(p.words.size() - i) : 32;
        d3d_push_words(0x0B00, &p.words[i], n, false);
    }
    d3d_push(0x1EA0, {0});
    d3d_push(0x1E94, {D3D_TRANSFORM_PROGRAM});
}

// Declaration tokens: a register token carries the data type (low nibble the
// processor's type, high nibble the component count) and the input register.
static bool d3d_declaration_parse(guest_addr decl, D3dVertexProgram* p)
{
    for (uint32_t i = 0; i < D3D_SLOTS; i++) {
        p->format[i] = D3D_ATTR_TYPE_FLOAT;
        p->offset[i] = 0;
    }
    uint32_t at = 0;
    for (uint32_t i = 0; i < D3D_DECL_MAX_TOKENS; i++) {
        const uint32_t t = guest_ld32(decl + 4 * i);
        if (t == 0xFFFFFFFF) {
            p->stride = at;
            return true;
        }
        const uint32_t kind = t >> 29;
        if (kind == 2 && !(t & 0x10000000)) {
            const uint32_t reg = t & 0x1F, type = (t >> 16) & 0xFF;
            const uint32_t size = type >> 4, nv = type & 0xF;
            const uint32_t bytes = size * (nv == 2 ? 4 : nv == 0 || nv == 4 ? 1 : nv == 5 || nv == 1 ? 2 : 4);
            if (reg >= D3D_SLOTS || at + bytes > 255)
                return false;
            p->format[reg] = (uint8_t)type;
            p->offset[reg] = (uint8_t)at;
            at += bytes;
        }
    }
    return false;
}

// ---- Draws ---------------------------------------------------------------------------------

static bool d3d_draw_prepare(void)
{
    D3dDevice* d = d3d_device();
    if (!d || !d->vertex_shader)
        return false; // handle 0 draws nothing
    d3d_flush_lazy_state();
    d3d_textures_mark_used();
    return true;
}

// Screen-space vertices are taken verbatim by the processor: the screen
// offset and the 24-bit depth scale are applied here.
static void d3d_screen_adjust(uint32_t* v)
{
    const D3dDevice* d = d3d_device();
    v[0] = d3d_u(d3d_f(v[0]) + d->screen_x);
    v[1] = d3d_u(d3d_f(v[1]) + d->screen_y);
    v[2] = d3d_u(d3d_f(v[2]) * (float)D3D_DEPTH_SCALE);
}

static void d3d_draw_up(uint32_t prim, uint32_t count, guest_addr data, uint32_t stride)
{
    D3dDevice* d = d3d_device();
    if (!d3d_draw_prepare() || !count || stride < 4 || stride > 252 || (stride & 3))
        return;
    const uint32_t words_per = stride / 4;
    if ((uint64_t)count * words_per > D3D_INLINE_MAX_WORDS)
        return;
    uint8_t format[D3D_SLOTS], offset[D3D_SLOTS];
    const bool screen = !d3d_is_program(d->vertex_shader);
    if (screen) {
        if (d3d_fvf_formats(d->vertex_shader, format, offset) != stride)
            return;
    } else {
        const D3dVertexProgram& p = d3d_programs[d->vertex_shader >> 1];
        for (uint32_t i = 0; i < D3D_SLOTS; i++)
            format[i] = p.format[i];
    }
    d3d_format_methods(format, stride);
    std::vector<uint32_t> words((size_t)count * words_per);
    d3d_read_words(words.data(), data, (uint32_t)words.size());
    if (screen)
        for (uint32_t i = 0; i < count; i++)
            d3d_screen_adjust(&words[(size_t)i * words_per]);
    d3d_push(0x17FC, {prim});
    d3d_push_words(0x1818, words.data(), (uint32_t)words.size(), true);
    d3d_push(0x17FC, {0});
}

static void d3d_draw_indexed(uint32_t prim, uint32_t count, guest_addr first)
{
    D3dDevice* d = d3d_device();
    if (!d3d_draw_prepare() || !count)
        return;
    const D3dResource* vb = d3d_resource(d->stream_vb);
    if (!vb || !d->stream_stride || d->stream_stride > 252)
        return;
    uint8_t format[D3D_SLOTS], offset[D3D_SLOTS];
    if (d3d_is_program(d->vertex_shader)) {
        const D3dVertexProgram& p = d3d_programs[d->vertex_shader >> 1];
        for (uint32_t i = 0; i < D3D_SLOTS; i++) {
            format[i] = p.format[i];
            offset[i] = p.offset[i];
        }
    } else if (!d3d_fvf_formats(d->vertex_shader, format, offset)) {
        return;
    }
    d3d_resource_use(d->stream_vb);
    uint32_t addresses[D3D_SLOTS];
    for (uint32_t i = 0; i < D3D_SLOTS; i++)
        addresses[i] = (vb->va & 0x0FFFFFFF) + offset[i];
    d3d_push_words(0x1720, addresses, D3D_SLOTS, false);
    d3d_format_methods(format, d->stream_stride);
    // Batches of at most 65,535 indices (a list: whole triangles); a strip's
    // batches are even-sized and repeat the last two indices, so no triangle
    // is lost and the winding stays; a fan is drawn from its first batch.
    if (count > D3D_INDEX_MAX)
        return;
    const uint32_t batch = prim == 6 ? D3D_INDEX_BATCH - 1 : D3D_INDEX_BATCH;
    const uint32_t overlap = prim == 6 ? 2 : 0;
    uint32_t start = 0;
    while (start < count) {
        const uint32_t n = count - start > batch ? batch : count - start;
        std::vector<uint16_t> idx(n);
        for (uint32_t i = 0; i < n; i++)
            idx[i] = guest_ld16(first + 2 * (start + i));
        std::vector<uint32_t> pairs(n / 2);
        for (uint32_t i = 0; i < n / 2; i++)
            pairs[i] = idx[2 * i] | ((uint32_t)idx[2 * i + 1] << 16);
        d3d_push(0x17FC, {prim});
        if (!pairs.empty())
            d3d_push_words(0x1800, pairs.data(), (uint32_t)pairs.size(), true);
        if (n & 1)
            d3d_push(0x1808, {idx[n - 1]});
        d3d_push(0x17FC, {0});
        if (start + n >= count || prim == 7)
            break;
        start += n - overlap;
    }
}

// ---- Guest entries ----------------------------------------------------------------------

GUEST_FUNCTION(sdk_d3d_create_vertex_shader)
{
    const guest_addr decl = guest_arg32(0), program = guest_arg32(1), out = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dVertexProgram p{};
    uint32_t result = 0x8876086C;
    const uint32_t count = guest_ld16(program + 2);
    if (count && count <= D3D_PROGRAM_MAX && d3d_declaration_parse(decl, &p)) {
        p.words.resize((size_t)count * 4);
        d3d_read_words(p.words.data(), program + 4, (uint32_t)p.words.size());
        d3d_programs.push_back(std::move(p));
        guest_st32(out, (uint32_t)((d3d_programs.size() - 1) << 1) | 1);
        result = 0;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(sdk_d3d_set_vertex_shader)
{
    const uint32_t handle = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d)
        return;
    if (d3d_is_program(handle)) {
        d->vertex_shader = handle;
        d3d_program_select(d3d_programs[handle >> 1]);
        return;
    }
    // A flexible format (or 0: no shader, draws are skipped).
    d->vertex_shader = handle & 1 ? 0 : handle;
    if (!d->vertex_shader)
        return;
    d3d_push(0x1E94, {0});
}

static void d3d_constants(uint32_t slot, guest_addr src, uint32_t slots)
{
    if (slot + slots > D3D_CONSTANT_SLOTS || !d3d_device())
        return;
    uint32_t words[16];
    for (uint32_t i = 0; i < 4 * slots; i++)
        words[i] = guest_ld32(src + 4 * i);
    d3d_push(0x1EA4, {slot});
    d3d_push_words(0x0B80, words, 4 * slots, false);
}

GUEST_FUNCTION(sdk_d3d_set_vertex_constants_b)
{
    const uint32_t slot = guest_cpu()->ecx;
    const guest_addr src = guest_cpu()->edx;
    SdkLockGuard lock(SDK_LOCK_D3D);
    d3d_constants(slot, src, 1);
}

GUEST_FUNCTION(sdk_d3d_set_vertex_constants_c)
{
    const uint32_t slot = guest_cpu()->ecx;
    const guest_addr src = guest_cpu()->edx;
    SdkLockGuard lock(SDK_LOCK_D3D);
    d3d_constants(slot, src, 4);
}

GUEST_FUNCTION(sdk_d3d_draw_vertices_up)
{
    const uint32_t prim = guest_arg32(0), count = guest_arg32(1), data = guest_arg32(2), stride = guest_arg32(3);
    SdkLockGuard lock(SDK_LOCK_D3D);
    d3d_draw_up(prim, count, data, stride);
}

GUEST_FUNCTION(sdk_d3d_draw_begin_end)
{
    const uint32_t prim = guest_arg32(0), count = guest_arg32(1);
    const guest_addr first = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    d3d_draw_indexed(prim, count, first);
}

GUEST_FUNCTION(sdk_d3d_begin)
{
    const uint32_t prim = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (!d3d_draw_prepare())
        return;
    d3d_push(0x17FC, {prim});
}

GUEST_FUNCTION(sdk_d3d_set_vertex_data_color)
{
    const uint32_t argb = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (!d3d_device())
        return;
    const float r = (float)((argb >> 16) & 0xFF) / 255.0f, g = (float)((argb >> 8) & 0xFF) / 255.0f,
                b = (float)(argb & 0xFF) / 255.0f, a = (float)(argb >> 24) / 255.0f;
    d3d_push(0x1A00 + 16 * D3D_SLOT_DIFFUSE, {d3d_u(r), d3d_u(g), d3d_u(b), d3d_u(a)});
}

GUEST_FUNCTION(sdk_d3d_set_vertex_data_2f)
{
    const uint32_t u = guest_arg32(1), v = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_device())
        d3d_push(0x1880 + 8 * D3D_SLOT_TEX0, {u, v});
}

GUEST_FUNCTION(sdk_d3d_set_vertex_data_4f)
{
    uint32_t v[4] = {guest_arg32(1), guest_arg32(2), guest_arg32(3), guest_arg32(4)};
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (!d3d_device())
        return;
    d3d_screen_adjust(v);
    d3d_push_words(0x1518, v, 4, false);
}

GUEST_FUNCTION(sdk_d3d_end)
{
    SdkLockGuard lock(SDK_LOCK_D3D);
    if (d3d_device())
        d3d_push(0x17FC, {0});
}

void d3d_programs_reset_for_test(void) { d3d_programs.clear(); }

GUEST_MODULE_LIST(title_sdk_d3d_functions, "title/sdk/d3d", SDK_PLAN_D3D8);
