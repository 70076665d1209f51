// Surfaces: views of one 2-D subresource (render targets, depth buffers,
// image surfaces, the back buffer, texture levels) with a lock path that
// reads and writes texels through a staging copy.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/d3d8/d3d8_format.h"
#include "runtime/d3d8/d3d8_internal.h"

uint32_t d3d8_sample_count(uint32_t t)
{
    const uint32_t a = t & 15, b = (t >> 4) & 15;
    return (a ? a : 1) * (b ? b : 1);
}

uint32_t d3d8_supported_samples(DXGI_FORMAT format, uint32_t requested, const char* message)
{
    if (requested == 1)
        return 1;
    ID3D11Device* dev = d3d8_dev.device;
    UINT q = 0;
    if (dev && SUCCEEDED(dev->CheckMultisampleQualityLevels(format, requested, &q)) && q > 0)
        return requested;
    static const uint32_t COUNTS[] = {9, 8, 4, 2, 1};
    for (uint32_t c : COUNTS) {
        if (c >= requested)
            continue;
        if (c == 1)
            return 1;
        q = 0;
        if (dev && SUCCEEDED(dev->CheckMultisampleQualityLevels(format, c, &q)) && q > 0) {
            std::fprintf(stderr, message, (unsigned long)requested, (unsigned long)c);
            std::fputc('\n', stderr);
            return c;
        }
    }
    std::fprintf(stderr, message, (unsigned long)requested, (unsigned long)requested);
    std::fputc('\n', stderr);
    return requested;
}

D3D8SurfaceImpl* d3d8_surface_create(ID3D11Texture2D* texture, UINT level, UINT face, uint32_t width, uint32_t height,
                                     uint32_t format, uint32_t pool, uint32_t usage, uint32_t multisample,
                                     uint8_t* cpu_data, uint32_t palette_stage)
{
    if (!texture)
        return nullptr;
    D3D8SurfaceImpl* s = new (std::nothrow) D3D8SurfaceImpl();
    if (!s)
        return nullptr;
    s->refs = 1;
    s->texture = texture;
    texture->AddRef();
    D3D11_TEXTURE2D_DESC td;
    texture->GetDesc(&td);
    s->subresource = level + face * td.MipLevels;
    s->width = width;
    s->height = height;
    s->format = format;
    s->pool = pool;
    s->usage = usage;
    s->multisample = multisample;
    s->samples = td.SampleDesc.Count ? td.SampleDesc.Count : 1;
    ID3D11Device* dev = d3d8_dev.device;
    const DXGI_FORMAT dxgi = d3d8_format_to_dxgi(format);
    if (dev && d3d8_format_is_depth(format)) {
        if (dxgi == DXGI_FORMAT_D16_UNORM || dxgi == DXGI_FORMAT_D24_UNORM_S8_UINT) {
            D3D11_DEPTH_STENCIL_VIEW_DESC dv = {};
            dv.Format = dxgi;
            if (td.ArraySize == 1) {
                dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2D;
                dv.Texture2D.MipSlice = level;
            } else {
                dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DARRAY;
                dv.Texture2DArray = {level, face, 1};
            }
            if (td.SampleDesc.Count > 1 && td.ArraySize == 1)
                dv.ViewDimension = D3D11_DSV_DIMENSION_TEXTURE2DMS;
            if (FAILED(dev->CreateDepthStencilView(texture, &dv, &s->dsv)))
                s->dsv = nullptr;
        }
    } else if (dev && (usage & D3D8_USAGE_RENDERTARGET)) {
        D3D11_RENDER_TARGET_VIEW_DESC rv = {};
        rv.Format = dxgi;
        if (td.ArraySize == 1) {
            rv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2D;
            rv.Texture2D.MipSlice = level;
        } else {
            rv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DARRAY;
            rv.Texture2DArray = {level, face, 1};
        }
        if (td.SampleDesc.Count > 1 && td.ArraySize == 1)
            rv.ViewDimension = D3D11_RTV_DIMENSION_TEXTURE2DMS;
        if (FAILED(dev->CreateRenderTargetView(texture, &rv, &s->rtv)))
            s->rtv = nullptr;
    }
    if (format == D3D8FMT_P8 && cpu_data) {
        s->cpu_backed = 1;
        s->cpu_data = cpu_data;
        s->cpu_pitch = (uint32_t)d3d8_format_row_bytes(D3D8FMT_P8, width);
        s->palette_stage = palette_stage;
    }
    return s;
}

HRESULT D3D8SurfaceImpl::QueryInterface(const GUID&, void** out)
{
    if (out)
        *out = nullptr;
    return D3D8_E_NOINTERFACE;
}

ULONG D3D8SurfaceImpl::AddRef() { return (ULONG)InterlockedIncrement(&refs); }

ULONG D3D8SurfaceImpl::Release()
{
    const LONG left = InterlockedDecrement(&refs);
    if (left > 0)
        return (ULONG)left;
    if (locked && staging && d3d8_dev.context)
        d3d8_dev.context->Unmap(staging, 0);
    d3d8_release(staging);
    d3d8_release(rtv);
    d3d8_release(dsv);
    d3d8_release(texture);
    if (owner)
        owner->Release();
    delete this;
    return 0;
}

HRESULT D3D8SurfaceImpl::GetDevice(D3D8Device** out)
{
    if (out)
        *out = d3d8_dev.live ? &d3d8_device : nullptr;
    return D3D8_OK;
}

HRESULT D3D8SurfaceImpl::GetDesc(D3D8SurfaceDesc* out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    out->format = format;
    out->type = D3D8RTYPE_SURFACE;
    out->usage = usage;
    out->pool = pool;
    const uint64_t size = d3d8_format_row_bytes(format, width) * d3d8_format_rows(format, height);
    out->size = size > UINT_MAX ? UINT_MAX : (UINT)size;
    out->multisample_type = multisample;
    out->width = width;
    out->height = height;
    return D3D8_OK;
}

HRESULT D3D8SurfaceImpl::LockRect(D3D8LockedRect* out, const RECT* rect, DWORD flags)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    if (locked)
        return D3D8_E_FAIL;
    const int ro = (flags & D3D8_LOCK_READONLY) != 0;
    if (cpu_backed) {
        if (rect && (rect->left != 0 || rect->top != 0 || rect->right != (LONG)width || rect->bottom != (LONG)height))
            return D3D8_E_NOTIMPL;
        out->pitch = (INT)cpu_pitch;
        out->bits = cpu_data;
        locked = 1;
        read_only = ro;
        return D3D8_OK;
    }
    if (!texture)
        return D3D8_E_FAIL;
    LONG l = 0, t = 0, r = (LONG)width, b = (LONG)height;
    if (rect) {
        l = rect->left;
        t = rect->top;
        r = rect->right;
        b = rect->bottom;
    }
    if (l < 0 || t < 0 || r <= l || b <= t || r > (LONG)width || b > (LONG)height)
        return D3D8_E_INVALIDARG;
    ID3D11DeviceContext* ctx = d3d8_dev.context;
    ID3D11Device* dev = d3d8_dev.device;
    if (!ctx || !dev)
        return D3D8_E_FAIL;
    D3D11_TEXTURE2D_DESC td;
    texture->GetDesc(&td);
    if (samples > 1) { // multisampled images are locked whole
        l = t = 0;
        r = (LONG)width;
        b = (LONG)height;
    }
    D3D11_TEXTURE2D_DESC sd = {};
    sd.Width = (UINT)(r - l);
    sd.Height = (UINT)(b - t);
    sd.MipLevels = sd.ArraySize = 1;
    sd.Format = td.Format;
    sd.SampleDesc.Count = 1;
    sd.Usage = D3D11_USAGE_STAGING;
    sd.CPUAccessFlags = D3D11_CPU_ACCESS_READ | D3D11_CPU_ACCESS_WRITE;
    ID3D11Texture2D* st = nullptr;
    HRESULT hr = dev->CreateTexture2D(&sd, nullptr, &st);
    if (FAILED(hr))
        return hr;
    if (samples > 1) {
        // A resolve cannot target a staging texture: resolve into a
        // single-sample default texture, then copy that.
        D3D11_TEXTURE2D_DESC rd = sd;
        rd.Usage = D3D11_USAGE_DEFAULT;
        rd.CPUAccessFlags = 0;
        ID3D11Texture2D* resolved = nullptr;
        hr = dev->CreateTexture2D(&rd, nullptr, &resolved);
        if (FAILED(hr)) {
            st->Release();
            return hr;
        }
        ctx->ResolveSubresource(resolved, 0, texture, subresource, td.Format);
        ctx->CopyResource(st, resolved);
        resolved->Release();
    } else {
        const D3D11_BOX box = {(UINT)l, (UINT)t, 0, (UINT)r, (UINT)b, 1};
        ctx->CopySubresourceRegion(st, 0, 0, 0, 0, texture, subresource, &box);
    }
    D3D11_MAPPED_SUBRESOURCE m;
    hr = ctx->Map(st, 0, ro ? D3D11_MAP_READ : D3D11_MAP_READ_WRITE, 0, &m);
    if (FAILED(hr)) {
        st->Release();
        return hr;
    }
    staging = st;
    lock_data = (uint8_t*)m.pData;
    lock_pitch = m.RowPitch;
    read_only = ro;
    lock_left = (uint32_t)l;
    lock_top = (uint32_t)t;
    locked = 1;
    out->pitch = (INT)lock_pitch;
    out->bits = lock_data;
    return D3D8_OK;
}

HRESULT D3D8SurfaceImpl::UnlockRect()
{
    if (!locked)
        return D3D8_E_FAIL;
    HRESULT result = D3D8_OK;
    if (staging) {
        ID3D11DeviceContext* ctx = d3d8_dev.context;
        if (!ctx) {
            d3d8_release(staging);
            locked = 0;
            return D3D8_E_FAIL;
        }
        ctx->Unmap(staging, 0);
        if (!read_only) {
            if (samples > 1) {
                // One image cannot be written back into several samples by a
                // copy or a resolve; the write is dropped and said so.
                std::fprintf(stderr, "D3D8: write-back to a multisampled surface is not supported\n");
                result = D3D8_E_NOTIMPL;
            } else {
                ctx->CopySubresourceRegion(texture, subresource, lock_left, lock_top, 0, staging, 0, nullptr);
            }
        }
        d3d8_release(staging);
    } else if (cpu_backed && !read_only) {
        d3d8_upload_level(texture, format, width, height, subresource, cpu_data, cpu_pitch, palette_stage);
    }
    locked = 0;
    lock_data = nullptr;
    return result;
}

// Device operations creating and selecting surfaces.

static HRESULT create_target_texture(UINT w, UINT h, DXGI_FORMAT f, uint32_t samples, UINT bind, ID3D11Texture2D** out)
{
    D3D11_TEXTURE2D_DESC td = {};
    td.Width = w;
    td.Height = h;
    td.MipLevels = td.ArraySize = 1;
    td.Format = f;
    td.SampleDesc.Count = samples;
    td.Usage = D3D11_USAGE_DEFAULT;
    td.BindFlags = bind;
    return d3d8_dev.device ? d3d8_dev.device->CreateTexture2D(&td, nullptr, out) : D3D8_E_FAIL;
}

static HRESULT wrap(ID3D11Texture2D* tex, UINT w, UINT h, uint32_t format, uint32_t usage, uint32_t ms,
                    D3D8Surface** out)
{
    D3D8SurfaceImpl* s = d3d8_surface_create(tex, 0, 0, w, h, format, 0, usage, ms, nullptr, 0);
    tex->Release(); // the surface holds its own reference
    if (!s)
        return D3D8_E_OUTOFMEMORY;
    *out = s;
    return D3D8_OK;
}

static bool size_ok(UINT w, UINT h) { return w && h && w <= D3D8_MAX_TEXTURE_DIM && h <= D3D8_MAX_TEXTURE_DIM; }

HRESULT D3D8DeviceImpl::CreateRenderTarget(UINT w, UINT h, uint32_t format, uint32_t ms, BOOL, D3D8Surface** out)
{
    if (!out || !size_ok(w, h))
        return D3D8_E_INVALIDARG;
    const DXGI_FORMAT f = d3d8_format_to_dxgi(format);
    const uint32_t n =
        d3d8_supported_samples(f, d3d8_sample_count(ms), "D3D8: MSAA %lu unsupported, falling back to %lu samples");
    ID3D11Texture2D* tex = nullptr;
    const HRESULT hr = create_target_texture(w, h, f, n, D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateRenderTarget failed: 0x%08lX (fmt=0x%X %ux%u)\n", (unsigned long)hr, format,
                     w, h);
        return hr;
    }
    return wrap(tex, w, h, format, D3D8_USAGE_RENDERTARGET, ms, out);
}

HRESULT D3D8DeviceImpl::CreateDepthStencilSurface(UINT w, UINT h, uint32_t format, uint32_t ms, D3D8Surface** out)
{
    if (!out || !size_ok(w, h))
        return D3D8_E_INVALIDARG;
    DXGI_FORMAT f = d3d8_format_to_dxgi(format);
    uint32_t recorded = format;
    if (f == DXGI_FORMAT_R16_FLOAT) {
        std::fprintf(stderr, "D3D8: F16 depth surface falling back to D16\n");
        f = DXGI_FORMAT_D16_UNORM;
        recorded = D3D8FMT_D16;
    }
    const uint32_t n =
        d3d8_supported_samples(f, d3d8_sample_count(ms), "D3D8: depth MSAA %lu unsupported, fallback %lu samples");
    ID3D11Texture2D* tex = nullptr;
    const HRESULT hr = create_target_texture(w, h, f, n, D3D11_BIND_DEPTH_STENCIL, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateDepthStencilSurface failed: 0x%08lX (fmt=0x%X)\n", (unsigned long)hr, format);
        return hr;
    }
    return wrap(tex, w, h, recorded, D3D8_USAGE_DEPTHSTENCIL, ms, out);
}

HRESULT D3D8DeviceImpl::CreateImageSurface(UINT w, UINT h, uint32_t format, D3D8Surface** out)
{
    if (!out || !size_ok(w, h))
        return D3D8_E_INVALIDARG;
    ID3D11Texture2D* tex = nullptr;
    const HRESULT hr = create_target_texture(w, h, d3d8_format_to_dxgi(format), 1,
                                             D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET, &tex);
    if (FAILED(hr)) {
        std::fprintf(stderr, "D3D8: CreateImageSurface failed: 0x%08lX (fmt=0x%X %ux%u)\n", (unsigned long)hr, format,
                     w, h);
        return hr;
    }
    return wrap(tex, w, h, format, D3D8_USAGE_RENDERTARGET, D3D8_MULTISAMPLE_NONE, out);
}

HRESULT D3D8DeviceImpl::GetBackBuffer(UINT, uint32_t, D3D8Surface** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    *out = nullptr;
    if (!d3d8_dev.swap_chain)
        return D3D8_E_FAIL;
    ID3D11Texture2D* back = nullptr;
    const HRESULT hr = d3d8_dev.swap_chain->GetBuffer(0, __uuidof(ID3D11Texture2D), (void**)&back);
    if (FAILED(hr))
        return hr;
    return wrap(back, d3d8_dev.width, d3d8_dev.height, D3D8FMT_X8R8G8B8, 0, D3D8_MULTISAMPLE_NONE, out);
}

static void bind_targets(void)
{
    D3D8DeviceState& d = d3d8_dev;
    if (!d.context)
        return;
    ID3D11RenderTargetView* rtv = d.render_target ? d.render_target->rtv : d.back_view;
    ID3D11DepthStencilView* dsv = d.depth_surface ? d.depth_surface->dsv : d.depth_view;
    d.context->OMSetRenderTargets(1, &rtv, dsv);
}

HRESULT D3D8DeviceImpl::SetRenderTarget(D3D8Surface* target, D3D8Surface* depth)
{
    D3D8DeviceState& d = d3d8_dev;
    if (d.render_target)
        d.render_target->Release();
    if (d.depth_surface)
        d.depth_surface->Release();
    d.render_target = d.depth_surface = nullptr;
    D3D8SurfaceImpl* rt = static_cast<D3D8SurfaceImpl*>(target);
    if (rt && !rt->rtv) {
        std::fprintf(stderr, "D3D8: SetRenderTarget on non-renderable surface\n");
        return D3D8_E_INVALIDARG;
    }
    if (rt) {
        rt->AddRef();
        d.render_target = rt;
    }
    D3D8SurfaceImpl* ds = static_cast<D3D8SurfaceImpl*>(depth);
    if (ds && ds->dsv) {
        ds->AddRef();
        d.depth_surface = ds;
    } else if (ds) {
        std::fprintf(stderr, "D3D8: SetRenderTarget with non-depth stencil surface\n");
    }
    bind_targets();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetRenderTarget(D3D8Surface** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    *out = d3d8_dev.render_target;
    if (*out)
        (*out)->AddRef();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetDepthStencilSurface(D3D8Surface** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    *out = d3d8_dev.depth_surface;
    if (*out)
        (*out)->AddRef();
    return D3D8_OK;
}
