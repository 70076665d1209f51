#include "title/gfx/model_buffers.h"

#include <algorithm>

#include "title/core/callees.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/tex_memory.h"
#include "title/sdk/sdk_plan.h"

namespace {

uint32_t word_unit(uint32_t flags)
{
    if (flags & MESH_FLAG_WORDS16)
        return 2;
    if (flags & MESH_FLAG_WORDS8)
        return 1;
    return 0;
}

uint32_t key_words(uint32_t flags)
{
    return ((flags & MESH_FLAG_MATERIALS) ? 1 : 0) + ((flags & MESH_FLAG_BONES) ? 2 : 0);
}

uint32_t record_words(uint32_t flags) { return 1 + key_words(flags); }

uint32_t primitive_of(uint32_t flags)
{
    if (flags & 0x10000)
        return PRIM_POINT_LIST;
    if (flags & 0x4000)
        return PRIM_TRIANGLE_LIST;
    if (flags & 0x80000)
        return PRIM_TRIANGLE_FAN;
    if (flags & 0x20000)
        return PRIM_TRIANGLE_STRIP;
    return PRIM_POINT_LIST;
}

uint32_t format_fvf(uint32_t v)
{
    uint32_t fvf = 0;
    if (v & 0x100)
        fvf = 0x00A;
    else if (v & 0x200)
        fvf = 0x00C;
    else if (v & 1)
        fvf = 0x002;
    else if (v & 2)
        fvf = 0x004;
    if (v & 4)
        fvf |= 0x010;
    if (v & 0x10)
        fvf += 0x100;
    else if (v & 0x80)
        fvf += 0x200;
    if (v & 0x20)
        fvf |= 0x040;
    if (v & 0x40)
        fvf |= 0x080;
    return fvf;
}

guest_addr block_of(uint32_t handle) { return guest_call_cdecl(gfn::tex_get, {handle}); }

} // namespace

std::vector<ModelBatch> model_batches(guest_addr d)
{
    std::vector<ModelBatch> batches;
    const uint32_t flags = guest_ld32(d + MESH_DESC_FLAGS);
    const int32_t n = (int32_t)guest_ld32(d + MESH_DESC_STRIP_COUNT);
    const uint32_t keys = key_words(flags);
    // The walk stays inside the strip array the converter sized, so a strip
    // count or length that disagrees with it cannot run on through memory.
    const guest_addr base = guest_ld32(d + MESH_DESC_STRIPS);
    const uint32_t words = guest_ld32(d + MESH_DESC_STRIP_BYTES) / 2;
    uint32_t at = 0;
    uint32_t parity = 0;
    for (int32_t s = 0; s < n; s++) {
        if (at + 1 + keys > words)
            break;
        const uint32_t head = guest_ld16(base + 2 * at);
        const uint32_t len = head & STRIP_LENGTH_MASK;
        const uint32_t wind = head & STRIP_WINDING_MASK;
        uint16_t key[3] = {};
        for (uint32_t k = 0; k < keys; k++)
            key[k] = guest_ld16(base + 2 * (at + 1 + k));
        at += 1 + keys;
        if (at + len > words)
            break;
        const guest_addr idx = base + 2 * at;
        at += len;
        const bool join = !batches.empty() && std::equal(key, key + 3, batches.back().key);
        if (!join) {
            ModelBatch b;
            std::copy(key, key + 3, b.key);
            b.count = len + (wind == STRIP_FLIPPED ? 1 : 0);
            if (wind == STRIP_FLIPPED && len)
                b.indices.push_back(guest_ld16(idx));
            batches.push_back(std::move(b));
        } else {
            ModelBatch& b = batches.back();
            const uint32_t fix = parity == wind ? 1 : 0;
            b.count += len + 2 + fix;
            const uint16_t last = b.indices.empty() ? 0 : b.indices.back();
            for (uint32_t k = 0; k < 1 + fix; k++)
                b.indices.push_back(last);
            b.indices.push_back(len ? guest_ld16(idx) : 0);
        }
        for (uint32_t k = 0; k < len; k++)
            batches.back().indices.push_back(guest_ld16(idx + 2 * k));
        parity = (len & 1) ? wind : (wind == 0 ? STRIP_FLIPPED : 0);
    }
    return batches;
}

namespace {

uint32_t records_size(guest_addr d)
{
    const uint32_t flags = guest_ld32(d + MESH_DESC_FLAGS);
    const size_t batches = model_batches(d).size();
    return word_unit(flags) * record_words(flags) * (uint32_t)(batches ? batches : 1);
}

void records_build(guest_addr area, guest_addr d)
{
    const uint32_t flags = guest_ld32(d + MESH_DESC_FLAGS);
    const uint32_t keys = key_words(flags);
    const std::vector<ModelBatch> batches = model_batches(d);
    if (batches.empty()) {
        for (uint32_t k = 0; k < 1 + keys; k++)
            guest_st16(area + 2 * k, 0);
        return;
    }
    guest_addr out = area;
    for (const ModelBatch& b : batches) {
        guest_st16(out, (uint16_t)b.count);
        for (uint32_t k = 0; k < keys; k++)
            guest_st16(out + 2 + 2 * k, b.key[k]);
        out += 2 * (1 + keys);
    }
}

uint32_t index_bytes(guest_addr d)
{
    uint32_t total = 0;
    for (const ModelBatch& b : model_batches(d))
        total += b.count;
    return word_unit(guest_ld32(d + MESH_DESC_FLAGS)) * total;
}

uint32_t indices_build(guest_addr dst, guest_addr d)
{
    const std::vector<ModelBatch> batches = model_batches(d);
    guest_addr out = dst;
    for (const ModelBatch& b : batches)
        for (uint16_t i : b.indices) {
            guest_st16(out, i);
            out += 2;
        }
    return (uint32_t)batches.size();
}

void copy_words(guest_addr& dst, guest_addr& src, uint32_t words)
{
    for (uint32_t k = 0; k < words; k++)
        guest_st32(dst + 4 * k, guest_ld32(src + 4 * k));
    dst += 4 * words;
    src += 4 * words;
}

// Source fields in the converter's order, written in the Direct3D order:
// position, blend weights, normal, diffuse, specular, texture coordinates.
void vertices_convert(guest_addr dst, uint32_t format, guest_addr src, uint32_t count)
{
    const float scale = guest_ldf32(MODEL_WEIGHT_SCALE);
    const bool pos = format & 1, nrm = format & 4, dif = format & 0x20, spe = format & 0x40;
    const uint32_t uv_words = (format & 0x10) ? 2 : (format & 0x80) ? 4 : 0;
    const bool weights = format & 0x200;
    const uint32_t src_size = 4 * ((pos ? 3 : 0) + (nrm ? 3 : 0) + dif + spe + uv_words + weights);
    for (uint32_t v = 0; v < count; v++) {
        guest_addr s = src + src_size * v;
        const guest_addr weights_at = s + src_size - 4;
        guest_addr s_nrm = s + (pos ? 12 : 0);
        if (pos)
            copy_words(dst, s, 3);
        if (weights) {
            const uint32_t w = guest_ld32(weights_at);
            for (uint32_t k = 0; k < 4; k++) {
                guest_stf32(dst, (float)((w >> (8 * (3 - k))) & 0xFF) * scale);
                dst += 4;
            }
        }
        s = s_nrm;
        if (nrm)
            copy_words(dst, s, 3);
        if (dif)
            copy_words(dst, s, 1);
        if (spe)
            copy_words(dst, s, 1);
        copy_words(dst, s, uv_words);
    }
}

uint32_t buffers_create(guest_addr b, guest_addr d)
{
    const uint64_t bytes = (uint64_t)guest_ld32(b + MODEL_VERTEX_COUNT) * guest_ld32(b + MODEL_STRIDE);
    // A size past 32 bits would create a short buffer and write past it.
    if (bytes == 0 || bytes > 0xFFFFFFFFu)
        return MODEL_BUILD_FAILED;
    guest_st32(b + MODEL_VB, guest_call_stdcall(gfn::sdk_d3d_create_vertex_buffer, {(uint32_t)bytes}));
    if (guest_ld32(b + MODEL_VB) == 0)
        return MODEL_BUILD_FAILED;
    const guest_addr data = guest_call_stdcall(gfn::sdk_d3d_vertex_buffer_lock, {guest_ld32(b + MODEL_VB), 0});
    guest_call_cdecl(gfx_model_vertices_convert, {data, b + MODEL_VB, d + MESH_DESC_FORMAT});
    const uint32_t ib_bytes = guest_call_cdecl(gfx_model_index_bytes, {d});
    guest_st32(b + MODEL_IB, guest_call_stdcall(gfn::sdk_d3d_create_index_buffer, {ib_bytes}));
    const guest_addr ib = guest_ld32(b + MODEL_IB);
    if (ib == 0)
        return MODEL_BUILD_FAILED;
    guest_st32(b + MODEL_STRIP_COUNT, guest_call_cdecl(gfx_model_indices_build, {guest_ld32(ib + IB_DATA), d}));
    return 0;
}

} // namespace

GUEST_FUNCTION(gfx_model_build)
{
    const guest_addr d = guest_arg32(0);
    const uint32_t flags = guest_arg32(1);
    GuestCpuState* c = guest_cpu();
    if (guest_ld32(d + MESH_DESC_VERTEX_COUNT) == 0) {
        c->eax = 0;
        return;
    }
    uint32_t n = 1;
    while (n < MODEL_NUMBERS && guest_ld32(MODEL_HANDLES + 4 * n) != 0)
        n++;
    if (n == MODEL_NUMBERS) {
        guest_call_cdecl(gfx_debug_log, {MODEL_FULL_MESSAGE});
        guest_cpu()->eax = 0;
        return;
    }
    const uint32_t r = guest_call_cdecl(gfx_model_strip_records_size, {d});
    const uint32_t m = (flags & MODEL_FLAG_SNAPSHOT) ? MATERIAL_BYTES * guest_ld16(d + MESH_DESC_MATERIALS) : 0;
    const uint32_t size = MODEL_HEADER_BYTES + r + m;
    const uint32_t h = guest_call_cdecl(tex_alloc, {size});
    guest_st32(MODEL_HANDLES + 4 * n, h);
    if (h == 0) {
        guest_cpu()->eax = 0;
        return;
    }
    const guest_addr b = block_of(h);
    const uint32_t format = guest_ld32(d + MESH_DESC_FORMAT);
    const uint32_t fvf = format_fvf(format);
    guest_st32(b + MODEL_BLOCK_BYTES, size);
    guest_st32(b + MODEL_FORMAT_CODE, guest_ld32(d + MESH_DESC_FLAGS) | format);
    guest_st32(b + MODEL_FLAGS, flags);
    guest_st32(b + MODEL_PRIMITIVE, primitive_of(guest_ld32(d + MESH_DESC_FLAGS)));
    guest_st32(b + MODEL_FVF, fvf);
    guest_st32(b + MODEL_VERTEX_COUNT, guest_ld32(d + MESH_DESC_VERTEX_COUNT));
    guest_st32(b + MODEL_VB, 0);
    guest_st32(b + MODEL_IB, 0);
    const uint32_t stride = guest_call_stdcall(gfn::sdk_d3dx_fvf_vertex_size, {fvf});
    guest_st32(b + MODEL_STRIDE, stride);
    guest_st32(b + MODEL_STRIP_COUNT, guest_ld32(d + MESH_DESC_STRIP_COUNT));
    guest_st32(b + MODEL_SOURCE, guest_ld32(d + MESH_DESC_VERTICES));
    guest_st32(b + MODEL_RASTER, (flags & MODEL_FLAG_RASTER) ? guest_ld32(RASTER_STATE_WORD) : 0);
    guest_st32(b + MODEL_STRIPS, b + MODEL_HEADER_BYTES);
    guest_st32(b + MODEL_MATERIAL_TABLE, b + MODEL_HEADER_BYTES + r);
    guest_call_cdecl(gfx_model_strip_records_build, {b + MODEL_HEADER_BYTES, d});
    if (flags & MODEL_FLAG_SNAPSHOT)
        guest_call_cdecl(gfx_model_materials_snapshot, {b, d});
    guest_call_cdecl(gfx_model_buffers_create, {b, d});
    guest_cpu()->eax = n;
}

GUEST_FUNCTION(gfx_model_release)
{
    const uint32_t n = guest_arg32(0);
    GuestCpuState* c = guest_cpu();
    if (n == 0 || n >= MODEL_NUMBERS || guest_ld32(MODEL_HANDLES + 4 * n) == 0) {
        c->eax = 0;
        return;
    }
    const uint32_t h = guest_ld32(MODEL_HANDLES + 4 * n);
    guest_call_cdecl(gfx_model_buffers_release, {block_of(h)});
    guest_call_cdecl(tex_free, {h});
    guest_st32(MODEL_HANDLES + 4 * n, 0);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_model_table_clear)
{
    for (uint32_t n = 1; n < MODEL_NUMBERS; n++)
        guest_st32(MODEL_HANDLES + 4 * n, 0);
}

GUEST_FUNCTION(gfx_model_strip_records_size)
{
    const guest_addr d = guest_arg32(0);
    guest_cpu()->eax = records_size(d);
}

GUEST_FUNCTION(gfx_model_strip_records_build)
{
    const guest_addr area = guest_arg32(0);
    const guest_addr d = guest_arg32(1);
    records_build(area, d);
}

GUEST_FUNCTION(gfx_model_materials_snapshot)
{
    const guest_addr b = guest_arg32(0);
    const guest_addr d = guest_arg32(1);
    const uint32_t k = guest_ld16(d + MESH_DESC_MATERIALS);
    const guest_addr table = guest_ld32(b + MODEL_MATERIAL_TABLE);
    for (uint32_t off = 0; off < MATERIAL_BYTES * k; off += 4)
        guest_st32(table + off, guest_ld32(MATERIAL_SLOTS + off));
}

GUEST_FUNCTION(gfx_model_buffers_create)
{
    const guest_addr b = guest_arg32(0);
    const guest_addr d = guest_arg32(1);
    const uint32_t r = buffers_create(b, d);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_model_vertices_convert)
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr model_vb = guest_arg32(1);    // block + 0x1C
    const guest_addr desc_format = guest_arg32(2); // descriptor + 0x0C
    const uint32_t format = guest_ld32(desc_format);
    const guest_addr src = guest_ld32(desc_format + (MESH_DESC_VERTICES - MESH_DESC_FORMAT));
    const uint32_t count = guest_ld32(desc_format + (MESH_DESC_VERTEX_COUNT - MESH_DESC_FORMAT));
    (void)model_vb;
    vertices_convert(dst, format, src, count);
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_model_index_bytes)
{
    const guest_addr d = guest_arg32(0);
    guest_cpu()->eax = index_bytes(d);
}

GUEST_FUNCTION(gfx_model_indices_build)
{
    const guest_addr dst = guest_arg32(0);
    const guest_addr d = guest_arg32(1);
    const uint32_t r = indices_build(dst, d);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_model_buffers_release)
{
    const guest_addr b = guest_arg32(0);
    for (uint32_t off : {(uint32_t)MODEL_VB, (uint32_t)MODEL_IB}) {
        const uint32_t res = guest_ld32(b + off);
        if (res != 0)
            guest_call_stdcall(gfn::sdk_d3d_resource_release, {res});
        guest_st32(b + off, 0);
    }
}

GUEST_FUNCTION(gfx_model_format_fvf)
{
    const uint32_t v = guest_arg32(0);
    guest_cpu()->eax = format_fvf(v);
}

GUEST_FUNCTION(gfx_tex_compact)
{
    guest_call_cdecl(tex_table_update, {TEX_TABLE});
    guest_cpu()->eax = 1;
}

GUEST_FUNCTION(gfx_debug_log)
{
    const guest_addr format = guest_arg32(0);
    const guest_addr values = guest_arg_slot(guest_cpu()->esp, 1);
    if (guest_ld32(GFX_LOG_FIRST) != 0) {
        guest_st32(GFX_LOG_FIRST, 0);
        const uint32_t f = guest_call_cdecl(gfn::guest_crt_fopen, {GFX_LOG_NAME, GFX_LOG_MODE_CREATE});
        if (f != 0)
            guest_call_cdecl(gfn::guest_crt_fclose, {f});
    }
    const uint32_t f = guest_call_cdecl(gfn::guest_crt_fopen, {GFX_LOG_NAME, GFX_LOG_MODE_APPEND});
    if (f == 0)
        return;
    // The line buffer lives on the guest stack, below this call's frame.
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    c->esp -= GFX_LOG_LINE_BYTES;
    const guest_addr line = c->esp;
    guest_call_cdecl(gfn::guest_crt_snprintf, {line, format, values});
    guest_st8(line + GFX_LOG_LINE_BYTES - 1, 0);
    guest_call_cdecl(gfn::guest_crt_fputs, {line, f});
    guest_call_cdecl(gfn::guest_crt_fputc, {10, f});
    guest_call_cdecl(gfn::guest_crt_fclose, {f});
    guest_cpu()->esp = esp;
}

GUEST_FUNCTION(gfx_model_startup_noop) {}
GUEST_MODULE_LIST(title_gfx_model_buffers_planned_functions, "title/gfx/model_buffers",
                  TITLE_GFX_MODEL_BUFFER_FUNCTIONS);
