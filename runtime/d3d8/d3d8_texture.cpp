// 2-D, cube and volume textures and the volume-level object. Each keeps a
// CPU copy of all its levels in the console's layout; locks hand out the
// copy and unlocks upload the level, unswizzled and converted.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/d3d8/d3d8_format.h"
#include "runtime/d3d8/d3d8_internal.h"

uint32_t d3d8_level_dim(uint32_t n, uint32_t level)
{
    const uint32_t v = level < 32 ? n >> level : 0;
    return v ? v : 1;
}

uint32_t d3d8_full_chain(uint32_t largest)
{
    uint32_t n = 1;
    while (largest > 1) {
        largest >>= 1;
        ++n;
    }
    return n;
}

namespace {

uint64_t level_bytes(const D3D8TexData& t, uint32_t level)
{
    const uint32_t w = d3d8_level_dim(t.width, level), h = d3d8_level_dim(t.height, level);
    const uint32_t dd = t.type == D3D8RTYPE_VOLUMETEXTURE ? d3d8_level_dim(t.depth, level) : 1;
    return d3d8_format_row_bytes(t.format, w) * d3d8_format_rows(t.format, h) * dd;
}

uint64_t level_offset(const D3D8TexData& t, uint32_t level)
{
    uint64_t at = 0;
    for (uint32_t l = 0; l < level; ++l)
        at += level_bytes(t, l);
    return at;
}

HRESULT no_interface(void** out)
{
    if (out)
        *out = nullptr;
    return D3D8_E_NOINTERFACE;
}

HRESULT get_device(D3D8Device** out)
{
    if (out)
        *out = d3d8_dev.live ? &d3d8_device : nullptr;
    return D3D8_OK;
}

ULONG release_data(D3D8TexData& t)
{
    const LONG left = InterlockedDecrement(&t.refs);
    if (left > 0)
        return (ULONG)left;
    d3d8_release(t.view);
    d3d8_release(t.resource);
    std::free(t.cpu);
    t.cpu = nullptr;
    return 0;
}

void upload_2d(D3D8TexData& t, uint32_t face, uint32_t level)
{
    const uint8_t* src = t.cpu + face * t.face_bytes + level_offset(t, level);
    d3d8_upload_level(t.resource, t.format, d3d8_level_dim(t.width, level), d3d8_level_dim(t.height, level),
                      level + face * t.levels, src,
                      (uint32_t)d3d8_format_row_bytes(t.format, d3d8_level_dim(t.width, level)), t.palette_stage);
}

void upload_volume(D3D8TexData& t, uint32_t level)
{
    d3d8_upload_volume_level(t.resource, t.format, d3d8_level_dim(t.width, level), d3d8_level_dim(t.height, level),
                             d3d8_level_dim(t.depth, level), level, t.cpu + level_offset(t, level), t.palette_stage);
}

// What the three texture kinds share: the CPU copy and its reference count,
// and the resource methods that only read them.
template <class Self, class Interface, uint32_t Type> struct TextureCommon : Interface {
    D3D8TexData t = {};
    HRESULT QueryInterface(const GUID&, void** out) override { return no_interface(out); }
    ULONG AddRef() override { return (ULONG)InterlockedIncrement(&t.refs); }
    ULONG Release() override
    {
        const ULONG left = release_data(t);
        if (!left)
            delete static_cast<Self*>(this);
        return left;
    }
    HRESULT GetDevice(D3D8Device** out) override { return get_device(out); }
    HRESULT Reserved4() override { return D3D8_OK; }
    HRESULT Reserved5() override { return D3D8_OK; }
    void PreLoad() override {}
    uint32_t GetType() override { return Type; }
    UINT GetLevelCount() override { return t.levels; }
};

struct TextureImpl final : TextureCommon<TextureImpl, D3D8Texture, D3D8RTYPE_TEXTURE> {
    HRESULT GetLevelDesc(UINT level, D3D8SurfaceDesc* out) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        // Only these four fields, as the layer always did.
        out->format = t.format;
        out->pool = 0;
        out->width = d3d8_level_dim(t.width, level);
        out->height = d3d8_level_dim(t.height, level);
        return D3D8_OK;
    }
    HRESULT GetSurfaceLevel(UINT level, D3D8Surface** out) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        uint8_t* cpu = t.format == D3D8FMT_P8 ? t.cpu + level_offset(t, level) : nullptr;
        D3D8SurfaceImpl* s = d3d8_surface_create((ID3D11Texture2D*)t.resource, level, 0, d3d8_level_dim(t.width, level),
                                                 d3d8_level_dim(t.height, level), t.format, 0, t.usage,
                                                 D3D8_MULTISAMPLE_NONE, cpu, t.palette_stage);
        if (s && cpu) {
            s->owner = this;
            AddRef();
        }
        *out = s;
        return s ? D3D8_OK : D3D8_E_OUTOFMEMORY;
    }
    HRESULT LockRect(UINT level, D3D8LockedRect* out, const RECT*, DWORD) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        if (t.locked)
            return D3D8_E_FAIL;
        out->pitch = (INT)d3d8_format_row_bytes(t.format, d3d8_level_dim(t.width, level));
        out->bits = t.cpu + level_offset(t, level);
        t.locked = 1;
        return D3D8_OK;
    }
    HRESULT UnlockRect(UINT level) override
    {
        if (level >= t.levels || !t.locked)
            return D3D8_E_FAIL;
        t.locked = 0;
        upload_2d(t, 0, level);
        return D3D8_OK;
    }
};

struct CubeImpl final : TextureCommon<CubeImpl, D3D8CubeTexture, D3D8RTYPE_CUBETEXTURE> {
    HRESULT GetLevelDesc(UINT level, D3D8SurfaceDesc* out) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        const uint32_t e = d3d8_level_dim(t.width, level);
        *out = {t.format, D3D8RTYPE_CUBETEXTURE, t.usage, 0, (UINT)level_bytes(t, level), D3D8_MULTISAMPLE_NONE, e, e};
        return D3D8_OK;
    }
    HRESULT GetCubeMapSurface(UINT face, UINT level, D3D8Surface** out) override
    {
        if (!out || face > 5 || level >= t.levels)
            return D3D8_E_INVALIDARG;
        uint8_t* cpu = t.format == D3D8FMT_P8 ? t.cpu + face * t.face_bytes + level_offset(t, level) : nullptr;
        const uint32_t e = d3d8_level_dim(t.width, level);
        D3D8SurfaceImpl* s = d3d8_surface_create((ID3D11Texture2D*)t.resource, level, face, e, e, t.format, 0, t.usage,
                                                 D3D8_MULTISAMPLE_NONE, cpu, t.palette_stage);
        if (s && cpu) {
            s->owner = this;
            AddRef();
        }
        *out = s;
        return s ? D3D8_OK : D3D8_E_OUTOFMEMORY;
    }
    HRESULT LockRect(UINT face, UINT level, D3D8LockedRect* out, const RECT*, DWORD) override
    {
        if (!out || face > 5 || level >= t.levels)
            return D3D8_E_INVALIDARG;
        if (t.locked)
            return D3D8_E_FAIL;
        out->pitch = (INT)d3d8_format_row_bytes(t.format, d3d8_level_dim(t.width, level));
        out->bits = t.cpu + face * t.face_bytes + level_offset(t, level);
        t.locked = 1;
        return D3D8_OK;
    }
    HRESULT UnlockRect(UINT face, UINT level) override
    {
        if (face >= 6 || level >= t.levels || !t.locked)
            return D3D8_E_FAIL;
        t.locked = 0;
        upload_2d(t, face, level);
        return D3D8_OK;
    }
};

struct VolumeTextureImpl final : TextureCommon<VolumeTextureImpl, D3D8VolumeTexture, D3D8RTYPE_VOLUMETEXTURE> {
    HRESULT GetLevelDesc(UINT level, D3D8VolumeDesc* out) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        *out = {t.format,
                D3D8RTYPE_VOLUMETEXTURE,
                t.usage,
                0,
                (UINT)level_bytes(t, level),
                d3d8_level_dim(t.width, level),
                d3d8_level_dim(t.height, level),
                d3d8_level_dim(t.depth, level)};
        return D3D8_OK;
    }
    HRESULT GetVolumeLevel(UINT level, D3D8Volume** out) override;
    HRESULT LockBox(UINT level, D3D8LockedBox* out, const D3D8Box*, DWORD) override
    {
        if (!out || level >= t.levels)
            return D3D8_E_INVALIDARG;
        if (t.locked)
            return D3D8_E_FAIL;
        const uint64_t row = d3d8_format_row_bytes(t.format, d3d8_level_dim(t.width, level));
        out->row_pitch = (INT)row;
        out->slice_pitch = (INT)(row * d3d8_format_rows(t.format, d3d8_level_dim(t.height, level)));
        out->bits = t.cpu + level_offset(t, level);
        t.locked = 1;
        return D3D8_OK;
    }
    HRESULT UnlockBox(UINT level) override
    {
        if (level >= t.levels || !t.locked)
            return D3D8_E_FAIL;
        t.locked = 0;
        if (!d3d8_dev.context || !t.resource)
            return D3D8_E_FAIL;
        upload_volume(t, level);
        return D3D8_OK;
    }
};

struct VolumeImpl final : D3D8Volume {
    volatile LONG refs = 1;
    VolumeTextureImpl* parent = nullptr;
    UINT level = 0;
    HRESULT QueryInterface(const GUID&, void** out) override { return no_interface(out); }
    ULONG AddRef() override { return (ULONG)InterlockedIncrement(&refs); }
    ULONG Release() override
    {
        const LONG left = InterlockedDecrement(&refs);
        if (left > 0)
            return (ULONG)left;
        if (parent)
            parent->Release();
        delete this;
        return 0;
    }
    HRESULT GetDevice(D3D8Device** out) override { return get_device(out); }
    HRESULT GetContainer(const GUID&, void** out) override { return no_interface(out); }
    HRESULT GetDesc(D3D8VolumeDesc* out) override
    {
        if (!out || !parent)
            return D3D8_E_INVALIDARG;
        return parent->GetLevelDesc(level, out);
    }
    HRESULT LockBox(D3D8LockedBox* out, const D3D8Box* box, DWORD flags) override
    {
        return parent ? parent->LockBox(level, out, box, flags) : D3D8_E_INVALIDARG;
    }
    HRESULT UnlockBox() override { return parent ? parent->UnlockBox(level) : D3D8_E_FAIL; }
};

HRESULT VolumeTextureImpl::GetVolumeLevel(UINT lv, D3D8Volume** out)
{
    if (!out || lv >= t.levels)
        return D3D8_E_INVALIDARG;
    VolumeImpl* v = new (std::nothrow) VolumeImpl();
    if (!v) {
        *out = nullptr;
        return D3D8_E_OUTOFMEMORY;
    }
    AddRef();
    v->parent = this;
    v->level = lv;
    *out = v;
    return D3D8_OK;
}

// Records the arguments, counts levels and allocates the CPU copy. The
// sizes are checked in 64 bits against the layer's cap before anything is
// allocated; a given level count is bounded by the full chain.
HRESULT init_data(D3D8TexData& t, uint32_t type, uint32_t w, uint32_t h, uint32_t d, uint32_t levels, uint32_t usage,
                  uint32_t format, uint32_t faces)
{
    t.refs = 1;
    t.type = type;
    t.width = w;
    t.height = h;
    t.depth = d;
    t.usage = usage;
    t.format = format;
    t.dxgi = d3d8_format_to_dxgi(format);
    uint32_t largest = w > h ? w : h;
    largest = largest > d ? largest : d;
    const uint32_t full = d3d8_full_chain(largest);
    t.levels = levels == 0 ? (full < 12 ? full : 12) : (levels < full ? levels : full);
    t.face_bytes = 0;
    for (uint32_t l = 0; l < t.levels; ++l)
        t.face_bytes += level_bytes(t, l);
    const uint64_t total = t.face_bytes * faces;
    if (total == 0 || total > D3D8_MAX_RESOURCE_BYTES)
        return D3D8_E_OUTOFMEMORY;
    t.cpu = (uint8_t*)std::calloc(1, (size_t)total);
    return t.cpu ? D3D8_OK : D3D8_E_OUTOFMEMORY;
}

HRESULT finish_view(D3D8TexData& t, D3D11_SRV_DIMENSION dim)
{
    if (d3d8_format_is_depth(t.format))
        return D3D8_OK;
    D3D11_SHADER_RESOURCE_VIEW_DESC v = {};
    v.Format = t.dxgi;
    v.ViewDimension = dim;
    v.Texture2D.MostDetailedMip = 0; // the same place in the cube and 3-D forms
    v.Texture2D.MipLevels = t.levels;
    return d3d8_dev.device->CreateShaderResourceView(t.resource, &v, &t.view);
}

template <class T> HRESULT fail_create(T* obj, HRESULT hr)
{
    d3d8_release(obj->t.view);
    d3d8_release(obj->t.resource);
    std::free(obj->t.cpu);
    delete obj;
    return hr;
}

} // namespace

D3D8TexData* d3d8_tex_data(D3D8BaseTexture* texture)
{
    if (!texture)
        return nullptr;
    switch (texture->GetType()) {
    case D3D8RTYPE_TEXTURE:
        return &static_cast<TextureImpl*>(static_cast<D3D8Texture*>(texture))->t;
    case D3D8RTYPE_CUBETEXTURE:
        return &static_cast<CubeImpl*>(static_cast<D3D8CubeTexture*>(texture))->t;
    case D3D8RTYPE_VOLUMETEXTURE:
        return &static_cast<VolumeTextureImpl*>(static_cast<D3D8VolumeTexture*>(texture))->t;
    default:
        return nullptr;
    }
}

ID3D11ShaderResourceView* d3d8_texture_view(D3D8BaseTexture* texture)
{
    const D3D8TexData* t = d3d8_tex_data(texture);
    return t ? t->view : nullptr;
}

void d3d8_texture_set_palette_stage(D3D8BaseTexture* texture, uint32_t stage)
{
    D3D8TexData* t = d3d8_tex_data(texture);
    if (t && stage < D3D8_STAGES)
        t->palette_stage = stage;
}

void d3d8_texture_reupload_palettised(D3D8BaseTexture* texture)
{
    D3D8TexData* t = d3d8_tex_data(texture);
    if (!t || t->format != D3D8FMT_P8)
        return;
    for (uint32_t l = 0; l < t->levels; ++l) {
        if (t->type == D3D8RTYPE_VOLUMETEXTURE)
            upload_volume(*t, l);
        else
            for (uint32_t f = 0; f < (t->type == D3D8RTYPE_CUBETEXTURE ? 6u : 1u); ++f)
                upload_2d(*t, f, l);
    }
}

HRESULT D3D8DeviceImpl::CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, uint32_t format, uint32_t,
                                      D3D8Texture** out)
{
    if (!out || !w || !h)
        return D3D8_E_INVALIDARG;
    if (w > D3D8_MAX_TEXTURE_DIM || h > D3D8_MAX_TEXTURE_DIM)
        return D3D8_E_INVALIDARG;
    if (!d3d8_dev.device)
        return D3D8_E_FAIL;
    TextureImpl* o = new (std::nothrow) TextureImpl();
    if (!o)
        return D3D8_E_OUTOFMEMORY;
    HRESULT hr = init_data(o->t, D3D8RTYPE_TEXTURE, w, h, 1, levels, usage, format, 1);
    if (FAILED(hr))
        return fail_create(o, hr);
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = w;
    td.Height = h;
    td.MipLevels = o->t.levels;
    td.ArraySize = 1;
    td.Format = o->t.dxgi;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    if (usage & D3D8_USAGE_DEPTHSTENCIL)
        td.BindFlags |= D3D11_BIND_DEPTH_STENCIL;
    if (usage & D3D8_USAGE_RENDERTARGET)
        td.BindFlags |= D3D11_BIND_RENDER_TARGET;
    ID3D11Texture2D* tex = nullptr;
    hr = d3d8_dev.device->CreateTexture2D(&td, nullptr, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateTexture2D failed: 0x%08lX (fmt=%d %ux%u)\n", (unsigned long)hr, (int)format,
                     w, h);
        return fail_create(o, hr);
    }
    o->t.resource = tex;
    if (FAILED(hr = finish_view(o->t, D3D11_SRV_DIMENSION_TEXTURE2D)))
        return fail_create(o, hr);
    *out = o;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, uint32_t format, uint32_t,
                                          D3D8CubeTexture** out)
{
    if (!out || !edge)
        return D3D8_E_INVALIDARG;
    if (edge > D3D8_MAX_TEXTURE_DIM)
        return D3D8_E_INVALIDARG;
    if (!d3d8_dev.device)
        return D3D8_E_FAIL;
    CubeImpl* o = new (std::nothrow) CubeImpl();
    if (!o)
        return D3D8_E_OUTOFMEMORY;
    HRESULT hr = init_data(o->t, D3D8RTYPE_CUBETEXTURE, edge, edge, 1, levels, usage, format, 6);
    if (FAILED(hr))
        return fail_create(o, hr);
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = td.Height = edge;
    td.MipLevels = o->t.levels;
    td.ArraySize = 6;
    td.Format = o->t.dxgi;
    td.SampleDesc.Count = 1;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE | ((usage & D3D8_USAGE_RENDERTARGET) ? D3D11_BIND_RENDER_TARGET : 0);
    td.MiscFlags = D3D11_RESOURCE_MISC_TEXTURECUBE;
    ID3D11Texture2D* tex = nullptr;
    hr = d3d8_dev.device->CreateTexture2D(&td, nullptr, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateCubeTexture2D failed: 0x%08lX (fmt=%d edge=%u)\n", (unsigned long)hr,
                     (int)format, edge);
        return fail_create(o, hr);
    }
    o->t.resource = tex;
    if (FAILED(hr = finish_view(o->t, D3D11_SRV_DIMENSION_TEXTURECUBE)))
        return fail_create(o, hr);
    *out = o;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::CreateVolumeTexture(UINT w, UINT h, UINT d, UINT levels, DWORD usage, uint32_t format, uint32_t,
                                            D3D8VolumeTexture** out)
{
    if (!out || !w || !h || !d)
        return D3D8_E_INVALIDARG;
    if (w > D3D8_MAX_VOLUME_DIM || h > D3D8_MAX_VOLUME_DIM || d > D3D8_MAX_VOLUME_DIM)
        return D3D8_E_INVALIDARG;
    if (!d3d8_dev.device)
        return D3D8_E_FAIL;
    VolumeTextureImpl* o = new (std::nothrow) VolumeTextureImpl();
    if (!o)
        return D3D8_E_OUTOFMEMORY;
    HRESULT hr = init_data(o->t, D3D8RTYPE_VOLUMETEXTURE, w, h, d, levels, usage, format, 1);
    if (FAILED(hr))
        return fail_create(o, hr);
    D3D11_TEXTURE3D_DESC td = {};
    td.Width = w;
    td.Height = h;
    td.Depth = d;
    td.MipLevels = o->t.levels;
    td.Format = o->t.dxgi;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = D3D11_BIND_SHADER_RESOURCE;
    ID3D11Texture3D* tex = nullptr;
    hr = d3d8_dev.device->CreateTexture3D(&td, nullptr, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateVolumeTexture3D failed: 0x%08lX (fmt=%d %ux%ux%u)\n", (unsigned long)hr,
                     (int)format, w, h, d);
        return fail_create(o, hr);
    }
    o->t.resource = tex;
    if (FAILED(hr = finish_view(o->t, D3D11_SRV_DIMENSION_TEXTURE3D)))
        return fail_create(o, hr);
    *out = o;
    return D3D8_OK;
}
