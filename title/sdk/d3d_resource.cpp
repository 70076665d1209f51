// Resources: textures, surfaces, palettes, vertex and index buffers, the
// title's own resource images and contiguous blocks. Each resource remembers
// the fence of the last draw that read it; a lock waits for that fence (the
// title edits textures and vertex buffers it has drawn with) and a release
// frees the memory only once the processor is past it.
#include <cstdio>
#include <map>
#include <vector>

#include "runtime/gpu/nv2a_tex.h"
#include "title/sdk/d3d.h"

enum : uint32_t {
    D3D_MAX_TEXTURE_SIDE = 4096,
    D3D_MAX_RESOURCE_BYTES = 64u << 20,
    D3D_PALETTE_ENTRIES = 256,
    D3D_RESOURCE_ALIGN = 0x80,
    D3D_TEXTURE_ALIGN = 0x1000,
    D3DERR_INVALIDCALL_RES = 0x8876086C,
};

static std::map<guest_addr, D3dResource> d3d_resources;
// Blocks released while the processor may still read them: freed once the
// fence is done.
struct D3dDeferredFree {
    guest_addr block;
    uint32_t fence;
};
static std::vector<D3dDeferredFree> d3d_deferred;

D3dResource* d3d_resource(guest_addr header)
{
    if (!header)
        return nullptr;
    auto it = d3d_resources.find(header);
    return it == d3d_resources.end() ? nullptr : &it->second;
}

guest_addr d3d_resource_new(const D3dResource& r, uint32_t type)
{
    const guest_addr h = sdk_heap_alloc(D3D_RES_BYTES, true);
    if (!h)
        return 0;
    guest_st32(h + D3D_RES_COMMON, type | 1);
    guest_st32(h + D3D_RES_DATA, r.kind == D3D_KIND_IB ? r.va : r.va & 0x0FFFFFFF);
    d3d_resources[h] = r;
    d3d_resources[h].own_header = true;
    return h;
}

void d3d_resource_use(guest_addr header)
{
    if (D3dResource* r = d3d_resource(header))
        r->fence = d3d_pending_fence();
}

void d3d_deferred_sweep(void)
{
    const uint32_t done = d3d_fence_done();
    for (size_t i = 0; i < d3d_deferred.size();) {
        if ((int32_t)(done - d3d_deferred[i].fence) >= 0) {
            sdk_contiguous_free(d3d_deferred[i].block);
            d3d_deferred[i] = d3d_deferred.back();
            d3d_deferred.pop_back();
        } else {
            i++;
        }
    }
}

static uint32_t d3d_release(guest_addr header)
{
    D3dResource* r = d3d_resource(header);
    if (!r)
        return 0;
    const uint32_t common = guest_ld32(header + D3D_RES_COMMON);
    const uint32_t refs = (common & D3D_COMMON_REFS) ? (common & D3D_COMMON_REFS) - 1 : 0;
    guest_st32(header + D3D_RES_COMMON, (common & ~D3D_COMMON_REFS) | refs);
    if (refs)
        return refs;
    if (r->block) {
        const uint32_t fence = r->fence;
        if (fence && (int32_t)(d3d_fence_done() - fence) < 0)
            d3d_deferred.push_back({r->block, fence});
        else
            sdk_contiguous_free(r->block);
    }
    const bool own = r->own_header;
    d3d_resources.erase(header);
    if (own)
        sdk_heap_free(header);
    d3d_deferred_sweep();
    return 0;
}

// ---- Textures ------------------------------------------------------------------------

static uint32_t d3d_log2_ceil(uint32_t v)
{
    uint32_t l = 0;
    while ((1u << l) < v)
        l++;
    return l;
}

static uint32_t d3d_texture_format_word(const D3dResource& t)
{
    return 1u | (2u << 4) | (t.format << 8) | (1u << 16) | (d3d_log2_ceil(t.width) << 20) |
           (d3d_log2_ceil(t.height) << 24);
}

// A texture of one level. Swizzled formats need power-of-two sides (the
// processor's swizzle masks), so other sizes are rounded up.
guest_addr d3d_texture_create(uint32_t w, uint32_t h, uint32_t format)
{
    const uint32_t bpp = nv2a_texture_bytes_per_texel(format);
    const bool swz = nv2a_texture_format_is_swizzled(format) != 0;
    const bool compressed = format == 0x0C || format == 0x0E || format == 0x0F;
    if (!w || !h || w > D3D_MAX_TEXTURE_SIDE || h > D3D_MAX_TEXTURE_SIDE || !bpp || compressed)
        return 0;
    if (swz) {
        w = 1u << d3d_log2_ceil(w);
        h = 1u << d3d_log2_ceil(h);
    }
    const uint32_t pitch = w * bpp;
    if ((uint64_t)pitch * h > D3D_MAX_RESOURCE_BYTES)
        return 0;
    D3dResource t{};
    t.kind = D3D_KIND_TEXTURE;
    t.width = w;
    t.height = h;
    t.pitch = pitch;
    t.format = format;
    t.levels = 1;
    t.swizzled = swz;
    t.bytes = pitch * h;
    t.block = t.va = sdk_contiguous_alloc(t.bytes, D3D_TEXTURE_ALIGN);
    if (!t.va)
        return 0;
    const guest_addr hdr = d3d_resource_new(t, D3D_TYPE_TEXTURE);
    if (!hdr) {
        sdk_contiguous_free(t.block);
        return 0;
    }
    guest_st32(hdr + D3D_RES_FORMAT, d3d_texture_format_word(t));
    guest_st32(hdr + D3D_RES_SIZE, (w - 1) | ((h - 1) << 12) | ((pitch / 64 - 1) << 24));
    return hdr;
}

// The stage's texture words: address, format, filter and addressing from
// the stage words, pitch and size for linear images, palette.
static void d3d_texture_stage_methods(uint32_t s, guest_addr hdr)
{
    const D3dResource* t = d3d_resource(hdr);
    const uint32_t m = 0x1B00 + 0x40 * s;
    d3d_push(m + 0x00, {t->va & 0x0FFFFFFF, d3d_texture_format_word(*t)});
    d3d_stage_words_flush(s);
    if (!t->swizzled) {
        d3d_push(m + 0x10, {t->pitch << 16});
        d3d_push(m + 0x1C, {(t->width << 16) | t->height});
    }
    if (s == 0) {
        if (const D3dResource* p = d3d_resource(d3d_device()->palette))
            d3d_push(m + 0x20, {(p->va & 0x0FFFFFC0)});
    }
}

static void d3d_stage_modes(void)
{
    uint32_t modes = 0;
    for (uint32_t s = 0; s < 4; s++)
        if (d3d_device()->texture[s])
            modes |= 1u << (5 * s);
    d3d_push(0x1E70, {modes});
}

void d3d_textures_mark_used(void)
{
    D3dDevice* d = d3d_device();
    for (uint32_t s = 0; s < 4; s++)
        d3d_resource_use(d->texture[s]);
    d3d_resource_use(d->palette);
}

// ---- Guest entries ----------------------------------------------------------------------

GUEST_FUNCTION(sdk_d3d_create_texture)
{
    const uint32_t w = guest_arg32(0), h = guest_arg32(1), format = guest_arg32(5);
    SdkLockGuard lock(SDK_LOCK_D3D);
    guest_cpu()->eax = d3d_texture_create(w, h, format);
}

GUEST_FUNCTION(sdk_d3d_texture_get_level_desc)
{
    const guest_addr hdr = guest_arg32(0), level = guest_arg32(1), desc = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* t = d3d_resource(hdr);
    uint32_t result = D3DERR_INVALIDCALL_RES;
    if (t && level == 0 && (t->kind == D3D_KIND_TEXTURE || t->kind == D3D_KIND_SURFACE)) {
        const uint32_t words[7] = {t->format, 3, 0, t->bytes, 0, t->width, t->height};
        for (uint32_t i = 0; i < 7; i++)
            guest_st32(desc + 4 * i, words[i]);
        result = 0;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(sdk_d3d_texture_lock_rect)
{
    const guest_addr hdr = guest_arg32(0), level = guest_arg32(1), out = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dResource* t = d3d_resource(hdr);
    uint32_t result = D3DERR_INVALIDCALL_RES;
    if (t && level == 0 && (t->kind == D3D_KIND_TEXTURE || t->kind == D3D_KIND_SURFACE)) {
        d3d_fence_wait(t->fence);
        t = d3d_resource(hdr);
        guest_st32(out, t->pitch);
        guest_st32(out + 4, t->va);
        result = 0;
    }
    guest_cpu()->eax = result;
}

GUEST_FUNCTION(sdk_d3d_get_surface)
{
    const guest_addr tex = guest_arg32(0), level = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* t = d3d_resource(tex);
    guest_addr s = 0;
    if (t && t->kind == D3D_KIND_TEXTURE && level == 0) {
        D3dResource r = *t;
        r.kind = D3D_KIND_SURFACE;
        r.block = 0; // the texture owns the memory
        r.parent = tex;
        r.fence = 0;
        s = d3d_resource_new(r, D3D_TYPE_SURFACE);
        if (s)
            guest_st32(tex + D3D_RES_COMMON, guest_ld32(tex + D3D_RES_COMMON) + 1);
    }
    guest_cpu()->eax = s;
}

GUEST_FUNCTION(sdk_d3d_resource_release)
{
    const guest_addr hdr = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* r = d3d_resource(hdr);
    const guest_addr parent = r ? r->parent : 0;
    const bool last = r && (guest_ld32(hdr + D3D_RES_COMMON) & D3D_COMMON_REFS) <= 1;
    uint32_t refs = d3d_release(hdr);
    if (last && parent)
        d3d_release(parent);
    guest_cpu()->eax = refs;
}

GUEST_FUNCTION(sdk_d3d_create_palette)
{
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dResource p{};
    p.kind = D3D_KIND_PALETTE;
    p.bytes = D3D_PALETTE_ENTRIES * 4;
    p.width = D3D_PALETTE_ENTRIES;
    p.block = p.va = sdk_contiguous_alloc(p.bytes, 0x40);
    guest_addr hdr = p.va ? d3d_resource_new(p, D3D_TYPE_PALETTE) : 0;
    if (p.va && !hdr)
        sdk_contiguous_free(p.va);
    guest_cpu()->eax = hdr;
}

GUEST_FUNCTION(sdk_d3d_palette_lock)
{
    const guest_addr hdr = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* p = d3d_resource(hdr);
    guest_addr va = 0;
    if (p && p->kind == D3D_KIND_PALETTE) {
        d3d_fence_wait(p->fence);
        va = d3d_resource(hdr)->va;
    }
    guest_cpu()->eax = va;
}

GUEST_FUNCTION(sdk_d3d_set_texture)
{
    const uint32_t stage = guest_arg32(0);
    const guest_addr hdr = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d || stage > 3)
        return;
    const D3dResource* t = d3d_resource(hdr);
    const guest_addr before = d->texture[stage];
    d->texture[stage] = t && (t->kind == D3D_KIND_TEXTURE || t->kind == D3D_KIND_SURFACE) ? hdr : 0;
    // The combiner programme reads a stage without a texture differently.
    if (!before != !d->texture[stage])
        guest_st32(D3D_DIRTY, guest_ld32(D3D_DIRTY) | D3D_DIRTY_COMBINERS);
    if (d->texture[stage])
        d3d_texture_stage_methods(stage, hdr);
    d3d_stage_modes();
}

GUEST_FUNCTION(sdk_d3d_set_palette)
{
    const uint32_t stage = guest_arg32(0);
    const guest_addr hdr = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    const D3dResource* p = d3d_resource(hdr);
    if (!d || stage != 0 || !p || p->kind != D3D_KIND_PALETTE)
        return;
    d->palette = hdr;
    d3d_push(0x1B20, {p->va & 0x0FFFFFC0});
}

// ---- Buffers -----------------------------------------------------------------------------

static guest_addr d3d_buffer_create(D3dKind kind, uint32_t bytes)
{
    if (!bytes || bytes > D3D_MAX_RESOURCE_BYTES)
        return 0;
    D3dResource b{};
    b.kind = kind;
    b.bytes = bytes;
    b.block = b.va = sdk_contiguous_alloc(bytes, D3D_RESOURCE_ALIGN);
    if (!b.va)
        return 0;
    const guest_addr hdr = d3d_resource_new(b, kind == D3D_KIND_IB ? D3D_TYPE_INDEX_BUFFER : D3D_TYPE_VERTEX_BUFFER);
    if (!hdr)
        sdk_contiguous_free(b.block);
    return hdr;
}

GUEST_FUNCTION(sdk_d3d_create_vertex_buffer)
{
    const uint32_t bytes = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    guest_cpu()->eax = d3d_buffer_create(D3D_KIND_VB, bytes);
}

GUEST_FUNCTION(sdk_d3d_create_index_buffer)
{
    const uint32_t bytes = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    guest_cpu()->eax = d3d_buffer_create(D3D_KIND_IB, bytes);
}

// The title locks vertex buffers every frame and never unlocks them: the
// lock waits until the processor has fetched the last draw's vertices.
GUEST_FUNCTION(sdk_d3d_vertex_buffer_lock)
{
    const guest_addr hdr = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const D3dResource* b = d3d_resource(hdr);
    guest_addr va = 0;
    if (b && (b->kind == D3D_KIND_VB || b->kind == D3D_KIND_IB)) {
        d3d_fence_wait(b->fence);
        va = d3d_resource(hdr)->va;
    }
    guest_cpu()->eax = va;
}

GUEST_FUNCTION(sdk_d3d_set_stream_source)
{
    const uint32_t stream = guest_arg32(0);
    const guest_addr vb = guest_arg32(1);
    const uint32_t stride = guest_arg32(2);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    if (!d || stream != 0)
        return;
    const D3dResource* b = d3d_resource(vb);
    d->stream_vb = b && b->kind == D3D_KIND_VB ? vb : 0;
    d->stream_stride = stride;
}

GUEST_FUNCTION(sdk_d3d_set_indices)
{
    const guest_addr ib = guest_arg32(0);
    SdkLockGuard lock(SDK_LOCK_D3D);
    D3dDevice* d = d3d_device();
    const D3dResource* b = d3d_resource(ib);
    const guest_addr data = b && b->kind == D3D_KIND_IB ? b->va : 0;
    if (d)
        d->indices = ib;
    guest_st32(D3D_INDEX_DATA, data);
}

GUEST_FUNCTION(sdk_d3d_alloc_contiguous)
{
    const uint32_t bytes = guest_arg32(0), align = guest_arg32(1);
    const bool pow2 = align && (align & (align - 1)) == 0;
    guest_cpu()->eax = bytes && bytes <= D3D_MAX_RESOURCE_BYTES ? sdk_contiguous_alloc(bytes, pow2 ? align : 0) : 0;
}

// A resource image the title loaded: its header becomes a live resource
// whose data word is base + the header's offset.
GUEST_FUNCTION(sdk_d3d_register_resource)
{
    const guest_addr hdr = guest_arg32(0), base = guest_arg32(1);
    SdkLockGuard lock(SDK_LOCK_D3D);
    const uint32_t common = guest_ld32(hdr + D3D_RES_COMMON);
    const uint32_t data = base + guest_ld32(hdr + D3D_RES_DATA);
    D3dResource r{};
    r.va = 0x80000000u | (data & 0x0FFFFFFF);
    r.levels = 1;
    switch (common & D3D_TYPE_MASK) {
    case D3D_TYPE_TEXTURE: {
        const uint32_t fmt = guest_ld32(hdr + D3D_RES_FORMAT);
        r.kind = D3D_KIND_TEXTURE;
        r.format = (fmt >> 8) & 0xFF;
        r.swizzled = nv2a_texture_format_is_swizzled(r.format) != 0;
        r.width = 1u << ((fmt >> 20) & 0xF);
        r.height = 1u << ((fmt >> 24) & 0xF);
        r.pitch = r.width * nv2a_texture_bytes_per_texel(r.format);
        if (!r.swizzled) {
            const uint32_t size = guest_ld32(hdr + D3D_RES_SIZE);
            r.width = (size & 0xFFF) + 1;
            r.height = ((size >> 12) & 0xFFF) + 1;
            r.pitch = ((size >> 24) + 1) * 64;
        }
        r.bytes = r.pitch * r.height;
        break;
    }
    case D3D_TYPE_PALETTE:
        r.kind = D3D_KIND_PALETTE;
        r.bytes = D3D_PALETTE_ENTRIES * 4;
        break;
    case D3D_TYPE_INDEX_BUFFER:
        r.kind = D3D_KIND_IB;
        r.va = data;
        break;
    default:
        r.kind = D3D_KIND_VB;
        break;
    }
    // Index data is read by the CPU: its data word is the CPU address.
    guest_st32(hdr + D3D_RES_DATA, r.kind == D3D_KIND_IB ? data : data & 0x0FFFFFFF);
    guest_st32(hdr + D3D_RES_COMMON, (common & ~D3D_COMMON_REFS) | 1);
    d3d_resources[hdr] = r;
}

void d3d_resources_reset_for_test(void)
{
    d3d_resources.clear();
    d3d_deferred.clear();
}

size_t d3d_deferred_count(void) { return d3d_deferred.size(); }
