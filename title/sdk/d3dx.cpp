// The two D3DX helpers the title calls: the vertex size of a flexible vertex
// format, and a texture made from an image file in memory.
//
// The title passes size 0 for the image: the size comes from the image's own
// header, and an image whose header claims more than its block (the file
// size it gives, or the size the caller gave) is refused, so nothing past it
// is read. Read here: uncompressed BMP (24 and 32 bits, either row order)
// and DDS with 32-bit (A8R8G8B8, X8R8G8B8) or 16-bit R5G6B5 pixels.
#include <cstdio>
#include <vector>

#include "title/sdk/d3d.h"
#include "title/sdk/d3dx.h"
#include "title/sdk/xgraphics.h"

SDK_PLAN_D3DX(GUEST_DECLARE)

enum : uint32_t {
    D3DX_OK = 0,
    D3DXERR_INVALIDDATA = 0x88760B59,
    D3DERR_INVALIDCALL_X = 0x8876086C,
    D3DX_MAX_SIDE = 4096,
    D3DX_MAX_BYTES = 64u << 20,
    D3DX_BMP_HEADER = 54,
    D3DX_DDS_HEADER = 128,
    D3DX_DDS_MAGIC = 0x20534444, // "DDS "
    D3DX_DDPF_ALPHAPIXELS = 0x1,
    D3DX_DDPF_RGB = 0x40,
    D3DX_FMT_R5G6B5 = 0x05,
    D3DX_FMT_A8R8G8B8 = 0x06,
    D3DX_FMT_X8R8G8B8 = 0x07,
};

// FVF bits: position kind (bits 1-3), normal, point size, diffuse,
// specular, texture-coordinate count (bits 8-11) and per-set sizes (two bits
// each from bit 16: 0 = two floats, 1 = three, 2 = four, 3 = one).
uint32_t d3dx_fvf_vertex_size(uint32_t fvf)
{
    static const uint32_t position[8] = {0, 12, 16, 16, 20, 24, 28, 0};
    static const uint32_t coords[4] = {8, 12, 16, 4};
    uint32_t size = position[(fvf >> 1) & 7];
    if (fvf & 0x010)
        size += 12;
    if (fvf & 0x020)
        size += 4;
    if (fvf & 0x040)
        size += 4;
    if (fvf & 0x080)
        size += 4;
    const uint32_t sets = (fvf >> 8) & 0xF;
    for (uint32_t i = 0; i < sets && i < 8; i++)
        size += coords[(fvf >> (16 + 2 * i)) & 3];
    return size;
}

namespace {

struct D3dxImage {
    uint32_t width, height, format;
    std::vector<uint32_t> argb; // rows top first, or 16-bit pixels widened
};

// The block the image may occupy: the caller's size, else what the header says.
bool d3dx_fits(uint64_t claimed, uint32_t given) { return claimed <= D3DX_MAX_BYTES && (!given || claimed <= given); }

// BMP: file size (offset 2), pixel offset (10), BITMAPINFOHEADER at 14.
bool d3dx_read_bmp(guest_addr data, uint32_t given, D3dxImage* img)
{
    const uint32_t file = guest_ld32(data + 2), offset = guest_ld32(data + 10);
    const int32_t w = (int32_t)guest_ld32(data + 18), h = (int32_t)guest_ld32(data + 22);
    const uint32_t bits = guest_ld16(data + 28), compression = guest_ld32(data + 30);
    if (compression != 0 || (bits != 24 && bits != 32))
        return false;
    const uint32_t aw = w < 0 ? 0 : (uint32_t)w, ah = h < 0 ? (uint32_t)(-(int64_t)h) : (uint32_t)h;
    if (!aw || !ah || aw > D3DX_MAX_SIDE || ah > D3DX_MAX_SIDE)
        return false;
    const uint32_t row = (aw * (bits / 8) + 3) & ~3u;
    if (file < D3DX_BMP_HEADER || !d3dx_fits(file, given) || (uint64_t)offset + (uint64_t)row * ah > file)
        return false;
    img->width = aw;
    img->height = ah;
    img->format = D3DX_FMT_X8R8G8B8;
    img->argb.resize((size_t)aw * ah);
    for (uint32_t y = 0; y < ah; y++) {
        const uint32_t src_row = h > 0 ? ah - 1 - y : y; // positive height: bottom row first
        const guest_addr p = data + offset + src_row * row;
        for (uint32_t x = 0; x < aw; x++) {
            const guest_addr q = p + x * (bits / 8);
            img->argb[(size_t)y * aw + x] =
                0xFF000000u | (guest_ld8(q + 2) << 16) | (guest_ld8(q + 1) << 8) | guest_ld8(q);
        }
    }
    return true;
}

// DDS: magic, 124-byte header (height +12, width +16, pixel format at +76:
// flags +80, bit count +88, masks +92..+104).
bool d3dx_read_dds(guest_addr data, uint32_t given, D3dxImage* img)
{
    const uint32_t h = guest_ld32(data + 12), w = guest_ld32(data + 16);
    const uint32_t pf_flags = guest_ld32(data + 80), bits = guest_ld32(data + 88);
    const uint32_t rmask = guest_ld32(data + 92), gmask = guest_ld32(data + 96), bmask = guest_ld32(data + 100);
    const uint32_t amask = guest_ld32(data + 104);
    if (!(pf_flags & D3DX_DDPF_RGB) || !w || !h || w > D3DX_MAX_SIDE || h > D3DX_MAX_SIDE)
        return false;
    const bool argb32 = bits == 32 && rmask == 0xFF0000 && gmask == 0xFF00 && bmask == 0xFF;
    const bool rgb565 = bits == 16 && rmask == 0xF800 && gmask == 0x07E0 && bmask == 0x001F;
    if (!argb32 && !rgb565)
        return false;
    const uint32_t bpp = bits / 8;
    if (!d3dx_fits(D3DX_DDS_HEADER + (uint64_t)w * h * bpp, given))
        return false;
    const bool alpha = argb32 && (pf_flags & D3DX_DDPF_ALPHAPIXELS) && amask == 0xFF000000;
    img->width = w;
    img->height = h;
    img->format = rgb565 ? D3DX_FMT_R5G6B5 : alpha ? D3DX_FMT_A8R8G8B8 : D3DX_FMT_X8R8G8B8;
    img->argb.resize((size_t)w * h);
    for (uint32_t i = 0; i < w * h; i++) {
        const guest_addr q = data + D3DX_DDS_HEADER + i * bpp;
        img->argb[i] = rgb565 ? guest_ld16(q) : alpha ? guest_ld32(q) : guest_ld32(q) | 0xFF000000u;
    }
    return true;
}

} // namespace

// The texture of an image file; 0 and the HRESULT when it is refused.
uint32_t d3dx_texture_from_memory(guest_addr data, uint32_t size, guest_addr out)
{
    D3dxImage img{};
    const uint32_t magic = guest_ld32(data);
    bool ok = false;
    if ((magic & 0xFFFF) == 0x4D42)
        ok = d3dx_read_bmp(data, size, &img); // "BM"
    else if (magic == D3DX_DDS_MAGIC)
        ok = d3dx_read_dds(data, size, &img);
    if (!ok) {
        std::fprintf(stderr, "[SDK] d3dx: image at 0x%08X refused (kind 0x%08X)\n", data, magic);
        return D3DXERR_INVALIDDATA;
    }
    SdkLockGuard lock(SDK_LOCK_D3D);
    const guest_addr tex = d3d_texture_create(img.width, img.height, img.format);
    const D3dResource* t = d3d_resource(tex);
    if (!t)
        return D3DERR_INVALIDCALL_X;
    // Swizzled: the image at the top left of the (power-of-two) texture.
    uint32_t xm, ym;
    xgraphics_masks(t->width, t->height, &xm, &ym);
    const uint32_t bpp = img.format == D3DX_FMT_R5G6B5 ? 2 : 4;
    for (uint32_t y = 0; y < img.height; y++)
        for (uint32_t x = 0; x < img.width; x++) {
            const guest_addr p = t->va + xgraphics_index(x, y, xm, ym) * bpp;
            const uint32_t v = img.argb[(size_t)y * img.width + x];
            if (bpp == 2)
                guest_st16(p, (uint16_t)v);
            else
                guest_st32(p, v);
        }
    guest_st32(out, tex);
    return D3DX_OK;
}

GUEST_FUNCTION(sdk_d3dx_fvf_vertex_size)
{
    const uint32_t fvf = guest_arg32(0);
    guest_cpu()->eax = d3dx_fvf_vertex_size(fvf);
}

GUEST_FUNCTION(sdk_d3dx_texture_from_memory)
{
    const guest_addr data = guest_arg32(1);
    const uint32_t size = guest_arg32(2);
    const guest_addr out = guest_arg32(14);
    guest_cpu()->eax = d3dx_texture_from_memory(data, size, out);
}

GUEST_MODULE_LIST(title_sdk_d3dx_functions, "title/sdk/d3dx", SDK_PLAN_D3DX);
