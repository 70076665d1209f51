#include "title/gfx/mesh_convert.h"

#include "runtime/core/insn_helpers.h"
#include "title/core/callees.h"
#include "title/gfx/model_chunks.h"

TITLE_CALLEE(gfx_debug_printf);

namespace {

const uint32_t NONE = 0xFFFFFFFFu;

uint32_t strip_count(guest_addr entry)
{
    const guest_addr strips = model_mesh_child(entry, MESH_CHILD_STRIPS);
    return strips ? guest_ld32(strips + CHUNK_VALUE) : NONE;
}

uint32_t strip_material(guest_addr entry, uint32_t k)
{
    const guest_addr mats = model_mesh_child(entry, MESH_CHILD_STRIP_MATERIALS);
    return mats ? guest_ld32(mats + CHUNK_BODY + 4 * k) : NONE;
}

bool materials_differ(guest_addr entry)
{
    const uint32_t n = strip_count(entry);
    if ((int32_t)n <= 1)
        return false;
    const uint32_t first = strip_material(entry, 0);
    for (uint32_t k = 1; k < n; k++)
        if (strip_material(entry, k) != first)
            return true;
    return false;
}

uint32_t trunc32(double x) { return (uint32_t)sse_convert_to_int32(x, 0, 1); }

guest_addr scratch_alloc(uint32_t bytes)
{
    return guest_call_indirect(guest_ld32(ALLOC_CALLBACK), GUEST_CONV_CDECL, {bytes});
}

enum Layout {
    BASIC,
    TEXTURED,
    WEIGHTED
};

// The converters share one body; the layout sets the vertex size, the
// format word and which fields are written.
uint32_t convert(guest_addr desc, guest_addr entry, Layout layout)
{
    uint32_t flags = MESH_FLAGS_BASE;
    const uint32_t n = strip_count(entry);
    guest_st32(desc + MESH_DESC_FLAGS, flags);
    guest_st32(desc + MESH_DESC_STRIP_COUNT, n);
    if (materials_differ(entry))
        flags |= MESH_FLAG_MATERIALS;
    if (layout == WEIGHTED)
        flags |= MESH_FLAG_BONES;
    guest_st32(desc + MESH_DESC_FLAGS, flags);

    // A mesh that lacks one of the children its layout names has nothing
    // sound to convert (the title would read its data from address 0).
    const guest_addr strips = model_mesh_child(entry, MESH_CHILD_STRIPS);
    const guest_addr positions = model_mesh_child(entry, MESH_CHILD_POSITIONS);
    const guest_addr normals = model_mesh_child(entry, MESH_CHILD_NORMALS);
    const guest_addr colours = model_mesh_child(entry, MESH_CHILD_COLOURS);
    const guest_addr uvs = layout != BASIC ? model_mesh_child(entry, MESH_CHILD_TEXCOORDS) : 1;
    const guest_addr weights = layout == WEIGHTED ? model_mesh_child(entry, MESH_CHILD_WEIGHTS) : 1;
    const guest_addr bones = layout == WEIGHTED ? model_mesh_child(entry, MESH_CHILD_STRIP_BONES) : 1;
    if (!strips || !positions || !normals || !colours || !uvs || !weights || !bones)
        return 0;

    const bool with_materials = (flags & MESH_FLAG_MATERIALS) != 0;
    uint32_t total = 0;
    guest_addr rec = strips + CHUNK_BODY;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t len = guest_ld32(rec) & 0x7FFFFFFFu;
        total += len;
        rec += 4 + 4 * len;
    }
    const uint32_t strip_bytes = 2 * (n + total) + (with_materials ? 2 * n : 0) + (layout == WEIGHTED ? 4 * n : 0);
    const guest_addr words = scratch_alloc(strip_bytes);
    guest_st32(desc + MESH_DESC_STRIPS, words);
    if (words == 0)
        return 0;
    guest_st32(desc + MESH_DESC_STRIP_BYTES, strip_bytes);

    guest_addr out = words;
    guest_addr bone_rec = bones + CHUNK_BODY;
    rec = strips + CHUNK_BODY;
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t head = guest_ld32(rec);
        const uint32_t len = head & 0x7FFFFFFFu;
        guest_st16(out, (uint16_t)(len | ((head >> 31) ? STRIP_FLIPPED : STRIP_PLAIN)));
        out += 2;
        if (with_materials) {
            guest_st16(out, (uint16_t)strip_material(entry, i));
            out += 2;
        }
        if (layout == WEIGHTED) {
            const uint32_t c = guest_ld32(bone_rec);
            if (c > MESH_MAX_STRIP_BONES)
                return 0;
            uint32_t m[MESH_MAX_STRIP_BONES] = {};
            for (uint32_t k = 0; k < c; k++)
                m[k] = guest_ld32(bone_rec + 4 + 4 * k);
            bone_rec += 4 + 4 * c;
            guest_st16(out, (uint16_t)(((m[0] & 0xFF) << 8) | m[1]));
            guest_st16(out + 2, (uint16_t)(((m[2] & 0xFF) << 8) | m[3]));
            out += 4;
        }
        for (uint32_t k = 0; k < len; k++) {
            guest_st16(out, (uint16_t)guest_ld32(rec + 4 + 4 * k));
            out += 2;
        }
        rec += 4 + 4 * len;
    }

    static const uint32_t FORMAT[] = {MESH_FORMAT_BASIC, MESH_FORMAT_TEXTURED, MESH_FORMAT_WEIGHTED};
    static const uint32_t SIZE[] = {MESH_VERTEX_BASIC, MESH_VERTEX_TEXTURED, MESH_VERTEX_WEIGHTED};
    guest_st32(desc + MESH_DESC_FORMAT, FORMAT[layout]);
    const uint32_t v_count = guest_ld32(positions + CHUNK_VALUE);
    guest_st32(desc + MESH_DESC_VERTEX_COUNT, v_count);
    const uint32_t size = SIZE[layout];
    const guest_addr verts = scratch_alloc(v_count * size);
    guest_st32(desc + MESH_DESC_VERTICES, verts);
    if (verts == 0)
        return 0;
    guest_st32(desc + MESH_DESC_VERTEX_BYTES, v_count * size);

    const double scale = guest_ldf32(MESH_WEIGHT_SCALE);
    guest_addr weight_rec = weights + CHUNK_BODY;
    for (uint32_t v = 0; v < v_count; v++) {
        const guest_addr dst = verts + size * v;
        for (uint32_t k = 0; k < 3; k++) {
            guest_st32(dst + MESH_VTX_POSITION + 4 * k, guest_ld32(positions + CHUNK_BODY + 12 * v + 4 * k));
            guest_st32(dst + MESH_VTX_NORMAL + 4 * k, guest_ld32(normals + CHUNK_BODY + 12 * v + 4 * k));
        }
        const guest_addr rgba = colours + CHUNK_BODY + 16 * v;
        const uint32_t colour = trunc32(guest_ldf32(rgba + 12)) << 24 | trunc32(guest_ldf32(rgba + 0)) << 16 |
                                trunc32(guest_ldf32(rgba + 4)) << 8 | trunc32(guest_ldf32(rgba + 8));
        guest_st32(dst + MESH_VTX_COLOUR, colour);
        if (layout != BASIC) {
            guest_st32(dst + MESH_VTX_UV, guest_ld32(uvs + CHUNK_BODY + 8 * v));
            guest_st32(dst + MESH_VTX_UV + 4, guest_ld32(uvs + CHUNK_BODY + 8 * v + 4));
        }
        if (layout == WEIGHTED) {
            guest_st32(dst + MESH_VTX_WEIGHTS, 0);
            const uint32_t pairs = guest_ld32(weight_rec);
            for (uint32_t p = 0; p < pairs; p++) {
                const uint32_t slot = guest_ld32(weight_rec + 4 + 8 * p);
                if (slot >= 4)
                    continue;
                const uint32_t w = trunc32((double)guest_ldf32(weight_rec + 8 + 8 * p) * scale) & 0xFF;
                guest_lock_or32(dst + MESH_VTX_WEIGHTS, w << (8 * (3 - slot)));
            }
            weight_rec += 4 + 8 * pairs;
        }
    }
    return 1;
}

uint32_t convert_by_layout(guest_addr entry, guest_addr desc)
{
    switch (guest_ld32(entry + CHUNK_TAG) & MESH_LAYOUT_MASK) {
    case MESH_LAYOUT_BASIC:
        return guest_call_cdecl(gfx_mesh_convert_basic, {desc, entry});
    case MESH_LAYOUT_TEXTURED:
        guest_cpu()->eax = entry;
        return guest_call_cdecl(gfx_mesh_convert_textured, {desc});
    case MESH_LAYOUT_WEIGHTED:
        return guest_call_cdecl(gfx_mesh_convert_weighted, {desc, entry});
    default:
        return 0;
    }
}

} // namespace

GUEST_FUNCTION(gfx_model_mesh_convert)
{
    const guest_addr desc = guest_arg32(0);
    const guest_addr container = guest_arg32(1);
    const uint32_t index = guest_arg32(2);
    GuestCpuState* c = guest_cpu();
    if ((guest_ld32(container + CHUNK_TAG) & MESH_CONTAINER_MESHES) == 0) {
        title_callee_call(callee_gfx_debug_printf, GUEST_CONV_CDECL, {MESH_NO_LIST_MESSAGE});
        c->eax = 0;
        return;
    }
    const guest_addr entry = model_mesh_entry(container, index);
    // Only the mesh type converts: which other entry types the title's jump
    // table sends to the same case is not known, and none occur in its files.
    if (entry == 0 || (guest_ld32(entry + CHUNK_TAG) & CHUNK_KIND_MASK) != MESH_ENTRY_TYPE_MESH) {
        c->eax = 0;
        return;
    }
    guest_st16(desc + MESH_DESC_MATERIALS,
               (uint16_t)guest_call_cdecl(gfx_model_mesh_material_count, {container, index}));
    const uint32_t r = convert_by_layout(entry, desc);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_convert_by_layout)
{
    GuestCpuState* c = guest_cpu();
    const guest_addr entry = c->eax;
    const guest_addr desc = c->edx;
    const uint32_t r = convert_by_layout(entry, desc);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_convert_basic)
{
    const guest_addr desc = guest_arg32(0);
    const guest_addr entry = guest_arg32(1);
    const uint32_t r = convert(desc, entry, BASIC);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_convert_textured)
{
    const guest_addr desc = guest_arg32(0);
    const guest_addr entry = guest_cpu()->eax;
    const uint32_t r = convert(desc, entry, TEXTURED);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_convert_weighted)
{
    const guest_addr desc = guest_arg32(0);
    const guest_addr entry = guest_arg32(1);
    const uint32_t r = convert(desc, entry, WEIGHTED);
    guest_cpu()->eax = r;
}

GUEST_FUNCTION(gfx_mesh_strip_flag)
{
    GuestCpuState* c = guest_cpu();
    const uint32_t index = c->eax;
    const guest_addr entry = c->edx;
    const guest_addr strips = model_mesh_child(entry, MESH_CHILD_STRIPS);
    if (strips == 0) {
        c->eax = NONE;
        return;
    }
    guest_addr rec = strips + CHUNK_BODY;
    for (uint32_t i = 0; i < index; i++)
        rec += 4 + 4 * (guest_ld32(rec) & 0x7FFFFFFFu);
    c->eax = guest_ld32(rec) >> 31;
}

GUEST_FUNCTION(gfx_mesh_strip_materials_differ)
{
    const guest_addr entry = guest_cpu()->esi;
    guest_cpu()->eax = materials_differ(entry) ? 1 : 0;
}
GUEST_MODULE_LIST(title_gfx_mesh_convert_planned_functions, "title/gfx/mesh_convert", TITLE_GFX_MESH_CONVERT_FUNCTIONS);
