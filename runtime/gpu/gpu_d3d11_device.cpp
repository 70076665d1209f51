// Direct3D 11 device, the render targets that stand for guest colour
// surfaces (at the render scale), depth buffers, the scaling blit, read-back
// into guest memory and the deferred release of objects.
#include <dxgi.h>

#include <cstring>
#include <vector>

#include "runtime/core/mlog.h"
#include "runtime/core/switches.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_raster.h"
#include "runtime/gpu/nv2a_tex.h"

MLOG_MODULE("[GPUBE] ");

GpuD3D gpu_d3d;

struct DeferredRelease {
    IUnknown* object;
    uint32_t stamp;
};
static std::vector<DeferredRelease> gpu_deferred;

template <class T> static void gpu_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

static ID3D11Texture2D* gpu_texture(uint32_t w, uint32_t h, D3D11_USAGE usage, UINT bind, UINT cpu,
                                    DXGI_FORMAT format = DXGI_FORMAT_B8G8R8A8_UNORM,
                                    const D3D11_SUBRESOURCE_DATA* init = nullptr, UINT misc = 0)
{
    D3D11_TEXTURE2D_DESC d = {w, h, 1, 1, format, {1, 0}, usage, bind, cpu, misc};
    ID3D11Texture2D* t = nullptr;
    return SUCCEEDED(gpu_d3d.dev->CreateTexture2D(&d, init, &t)) ? t : nullptr;
}

// Compiles one program; a failure writes the compiler's message for the
// stage (only the draw program names its stages).
static int gpu_program(int which, const char* name, ID3D11VertexShader** vs, ID3D11PixelShader** ps, ID3DBlob** vs_code,
                       bool report)
{
    char message[2048];
    ID3DBlob* code[2] = {};
    const char* entries[2] = {"vs", "ps"};
    const char* targets[2] = {"vs_4_0", "ps_4_0"};
    for (int i = 0; i < 2; ++i) {
        if (!gpu_hlsl_compile(gpu_hlsl_source(which), name, entries[i], targets[i], &code[i], message,
                              sizeof message)) {
            if (report)
                LOG_ERROR("%s: %s", entries[i], message);
            gpu_release(code[0]);
            return 0;
        }
    }
    gpu_d3d.dev->CreateVertexShader(code[0]->GetBufferPointer(), code[0]->GetBufferSize(), nullptr, vs);
    gpu_d3d.dev->CreatePixelShader(code[1]->GetBufferPointer(), code[1]->GetBufferSize(), nullptr, ps);
    *vs_code = code[0];
    code[1]->Release();
    return 1;
}

static int gpu_fail_hook_stage; // tests: 1 device, 2 draw shader
void gpu_d3d11_force_failure(int stage) { gpu_fail_hook_stage = stage; }

int gpu_device_create(void)
{
    GpuD3D& d = gpu_d3d;
    char text[16] = {};
    switch_text(SW_GPU_ADAPTER, text, sizeof text);
    const D3D_DRIVER_TYPE driver = text[0] == 'W' || text[0] == 'w' ? D3D_DRIVER_TYPE_WARP : D3D_DRIVER_TYPE_HARDWARE;
    D3D_FEATURE_LEVEL one = D3D_FEATURE_LEVEL_11_0;
    bool only_one = false;
    if (switch_text(SW_GPU_FL, text, sizeof text)) {
        only_one = true;
        if (!std::strcmp(text, "11_0"))
            one = D3D_FEATURE_LEVEL_11_0;
        else if (!std::strcmp(text, "10_1"))
            one = D3D_FEATURE_LEVEL_10_1;
        else if (!std::strcmp(text, "10_0"))
            one = D3D_FEATURE_LEVEL_10_0;
        else
            only_one = false;
    }
    D3D_FEATURE_LEVEL got = {};
    HRESULT hr =
        gpu_fail_hook_stage == 1
            ? DXGI_ERROR_UNSUPPORTED
            : D3D11CreateDevice(nullptr, driver, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, only_one ? &one : nullptr,
                                only_one ? 1 : 0, D3D11_SDK_VERSION, &d.dev, &got, &d.ctx);
    if (FAILED(hr)) {
        LOG_ERROR("D3D11CreateDevice failed 0x%08lX", (unsigned long)hr);
        return 0;
    }

    ID3DBlob* vs_code = nullptr;
    const char* draw_name = gpu_fail_hook_stage == 2 ? "gb-broken" : "gb";
    if (gpu_fail_hook_stage == 2) {
        char message[512];
        ID3DBlob* none = nullptr;
        gpu_hlsl_compile("float4 vs() : SV_Position { return missing; }", draw_name, "vs", "vs_4_0", &none, message,
                         sizeof message);
        LOG_ERROR("vs: %s", message);
        return 0;
    }
    if (!gpu_program(0, draw_name, &d.vs, &d.ps, &vs_code, true))
        return 0;
    const D3D11_INPUT_ELEMENT_DESC el[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"COLOR", 0, DXGI_FORMAT_B8G8R8A8_UNORM, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 20, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    d.dev->CreateInputLayout(el, 3, vs_code->GetBufferPointer(), vs_code->GetBufferSize(), &d.layout);
    vs_code->Release();

    D3D11_BUFFER_DESC vb = {GPU_VB_BYTES, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    for (auto& b : d.vb)
        d.dev->CreateBuffer(&vb, nullptr, &b);
    D3D11_BUFFER_DESC cb = {32, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    for (auto& b : d.cb)
        d.dev->CreateBuffer(&cb, nullptr, &b);
    D3D11_RASTERIZER_DESC rs = {};
    rs.FillMode = D3D11_FILL_SOLID;
    rs.CullMode = D3D11_CULL_NONE;
    rs.FrontCounterClockwise = FALSE;
    rs.DepthClipEnable = TRUE;
    d.dev->CreateRasterizerState(&rs, &d.raster);
    const uint32_t white = 0xFFFFFFFFu;
    const D3D11_SUBRESOURCE_DATA wi = {&white, 4, 4};
    d.white_tex =
        gpu_texture(1, 1, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, DXGI_FORMAT_B8G8R8A8_UNORM, &wi);
    if (d.white_tex)
        d.dev->CreateShaderResourceView(d.white_tex, nullptr, &d.white);
    if (!d.vs || !d.ps || !d.layout || !d.vb[0] || !d.cb[0] || !d.raster || !d.white)
        return 0;

    ID3DBlob* blit_code = nullptr;
    if (gpu_program(1, "bl", &d.blit_vs, &d.blit_ps, &blit_code, false))
        blit_code->Release();
    D3D11_BUFFER_DESC bcb = {16, D3D11_USAGE_DYNAMIC, D3D11_BIND_CONSTANT_BUFFER, D3D11_CPU_ACCESS_WRITE, 0, 0};
    d.dev->CreateBuffer(&bcb, nullptr, &d.blit_cb);
    D3D11_SAMPLER_DESC sd = {};
    sd.Filter = D3D11_FILTER_MIN_MAG_MIP_LINEAR;
    sd.AddressU = sd.AddressV = sd.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
    sd.MaxAnisotropy = 1;
    sd.ComparisonFunc = D3D11_COMPARISON_NEVER;
    sd.MaxLOD = D3D11_FLOAT32_MAX;
    d.dev->CreateSamplerState(&sd, &d.blit_sampler);
    if (!d.blit_vs || !d.blit_ps || !d.blit_cb || !d.blit_sampler) {
        LOG_ERROR("copy shader failed");
        return 0;
    }

    DXGI_ADAPTER_DESC ad = {};
    IDXGIDevice* dxgi = nullptr;
    if (SUCCEEDED(d.dev->QueryInterface(__uuidof(IDXGIDevice), (void**)&dxgi))) {
        IDXGIAdapter* adapter = nullptr;
        if (SUCCEEDED(dxgi->GetAdapter(&adapter))) {
            adapter->GetDesc(&ad);
            adapter->Release();
        }
        dxgi->Release();
    }
    d.vendor = ad.VendorId;
    d.flush_mode = switch_set(SW_GPU_FLUSH) ? (uint32_t)switch_int(SW_GPU_FLUSH) : ad.VendorId == 0x8086 ? 3u : 0u;
    d.flush_tex = (uint32_t)switch_int(SW_GPU_FLUSH_TEX);
    LOG_INFO("vendor 0x%04X flush_mode %u flush_tex %u", d.vendor, d.flush_mode, d.flush_tex);
    LOG_INFO("D3D11 back end up on '%ls' (feature level 0x%X)", ad.Description, (unsigned)got);
    return 1;
}

void gpu_blit_fullscreen(ID3D11ShaderResourceView* src, ID3D11RenderTargetView* dst, uint32_t dst_w, uint32_t dst_h,
                         uint32_t src_w, uint32_t src_h)
{
    ID3D11DeviceContext* c = gpu_d3d.ctx;
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(c->Map(gpu_d3d.blit_cb, 0, D3D11_MAP_WRITE_DISCARD, 0, &m)))
        return;
    const float k[4] = {(float)src_w, (float)src_h, (float)src_w / (float)dst_w, (float)src_h / (float)dst_h};
    std::memcpy(m.pData, k, sizeof k);
    c->Unmap(gpu_d3d.blit_cb, 0);
    ID3D11ShaderResourceView* none = nullptr;
    c->PSSetShaderResources(0, 1, &none);
    c->OMSetRenderTargets(1, &dst, nullptr);
    c->OMSetBlendState(nullptr, nullptr, 0xFFFFFFFFu);
    c->OMSetDepthStencilState(nullptr, 0);
    c->RSSetState(gpu_d3d.raster);
    const D3D11_VIEWPORT vp = {0, 0, (float)dst_w, (float)dst_h, 0, 1};
    c->RSSetViewports(1, &vp);
    c->IASetInputLayout(nullptr);
    c->IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    c->VSSetShader(gpu_d3d.blit_vs, nullptr, 0);
    c->PSSetShader(gpu_d3d.blit_ps, nullptr, 0);
    c->PSSetConstantBuffers(0, 1, &gpu_d3d.blit_cb);
    c->PSSetShaderResources(0, 1, &src);
    c->PSSetSamplers(0, 1, &gpu_d3d.blit_sampler);
    c->Draw(3, 0);
    c->PSSetShaderResources(0, 1, &none);
    c->OMSetRenderTargets(0, nullptr, nullptr);
}

void gpu_render_target_release(RenderTargetRecord* r)
{
    gpu_release(r->rtv);
    gpu_release(r->srv);
    gpu_release(r->tex);
    gpu_release(r->staging[0]);
    gpu_release(r->staging[1]);
    gpu_release(r->down_rtv);
    gpu_release(r->down);
    r->pending = 0;
    r->in_flight = -1;
    r->new_content = 0;
    r->drawn = 0;
}

// A guest surface as one checked host range: its whole footprint (the last
// row only as wide as the pixels; for a swizzled one up to its last texel's
// index) inside one guest window.
static uint8_t* gpu_surface_span(uint32_t offset, uint32_t width, uint32_t height, uint32_t pitch, uint32_t bpp,
                                 uint32_t x_mask, uint32_t y_mask)
{
    if (!width || !height)
        return nullptr;
    const uint64_t len = x_mask | y_mask
                             ? ((uint64_t)nv2a_swizzle_index(width - 1, height - 1, x_mask, y_mask) + 1) * bpp
                             : (uint64_t)pitch * (height - 1) + (uint64_t)width * bpp;
    return nv2a_draw_guest_span(offset, len, "render-target read-back");
}

void gpu_render_target_seed(RenderTargetRecord* r)
{
    const uint32_t w = r->width, h = r->height, bpp = r->bpp;
    if ((bpp != 2 && bpp != 4) || r->pitch < w * bpp || r->x_mask | r->y_mask)
        return;
    const uint8_t* src = gpu_surface_span(r->offset, w, h, r->pitch, bpp, 0, 0);
    if (!src)
        return;
    std::vector<uint32_t> px((size_t)w * h);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = src + (size_t)y * r->pitch;
        for (uint32_t x = 0; x < w; ++x) {
            if (bpp == 4) {
                std::memcpy(&px[(size_t)y * w + x], row + x * 4, 4);
            } else {
                uint16_t p;
                std::memcpy(&p, row + x * 2, 2);
                const uint32_t r5 = p >> 11, g6 = (p >> 5) & 63, b5 = p & 31;
                px[(size_t)y * w + x] = 0xFF000000u | (r5 * 255 / 31) << 16 | (g6 * 255 / 63) << 8 | (b5 * 255 / 31);
            }
        }
    }
    const D3D11_SUBRESOURCE_DATA init = {px.data(), w * 4, 0};
    ID3D11Texture2D* t =
        gpu_texture(w, h, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, DXGI_FORMAT_B8G8R8A8_UNORM, &init);
    ID3D11ShaderResourceView* v = nullptr;
    if (t && SUCCEEDED(gpu_d3d.dev->CreateShaderResourceView(t, nullptr, &v)))
        gpu_blit_fullscreen(v, r->rtv, w * gpu_d3d.scale, h * gpu_d3d.scale, w, h);
    gpu_release(v);
    gpu_release(t);
}

RenderTargetRecord* gpu_render_target_get(const GpuTarget* target)
{
    GpuD3D& d = gpu_d3d;
    const uint32_t w = target->width, h = target->height;
    if (!w || !h || w > 4096 || h > 4096)
        return nullptr;
    uint32_t xm = 0, ym = 0;
    if (!nv2a_swizzled_target_update(&xm, &ym))
        xm = ym = 0;
    for (auto& r : d.rt) {
        if (r.tex && r.offset == target->address && r.width == w && r.height == h) {
            r.last_use = d.frame;
            r.bpp = target->bytes_per_pixel;
            r.pitch = target->pitch;
            r.x_mask = xm;
            r.y_mask = ym;
            return &r;
        }
    }
    RenderTargetRecord* r = nullptr;
    for (auto& c : d.rt)
        if (!c.tex) {
            r = &c;
            break;
        }
    if (!r) {
        r = &d.rt[0];
        for (auto& c : d.rt)
            if (c.last_use < r->last_use)
                r = &c;
        gpu_render_target_release(r);
    }
    r->pending = 0;
    r->in_flight = -1;
    const uint32_t s = d.scale;
    r->tex = gpu_texture(w * s, h * s, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0);
    if (!r->tex || FAILED(d.dev->CreateShaderResourceView(r->tex, nullptr, &r->srv)) ||
        FAILED(d.dev->CreateRenderTargetView(r->tex, nullptr, &r->rtv))) {
        gpu_render_target_release(r);
        return nullptr;
    }
    if (s > 1) {
        r->down = gpu_texture(w, h, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
        if (!r->down || FAILED(d.dev->CreateRenderTargetView(r->down, nullptr, &r->down_rtv))) {
            gpu_render_target_release(r);
            return nullptr;
        }
    }
    r->sampled_stamp = 0;
    r->staging[0] = gpu_texture(w, h, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    if (!d.sw.sync_rb)
        r->staging[1] = gpu_texture(w, h, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ);
    r->offset = target->address;
    r->width = w;
    r->height = h;
    r->bpp = target->bytes_per_pixel;
    r->pitch = target->pitch;
    r->x_mask = xm;
    r->y_mask = ym;
    r->last_use = d.frame;
    r->drawn = 0;
    r->new_content = 0;
    if (d.scale_changes)
        gpu_render_target_seed(r);
    if (d.sw.stats || switch_flag(SW_GPU_LOGRT))
        LOG_INFO("render target va=%08X %ux%u bpp=%u pitch=%u aa=%ux%u", r->offset, w, h, r->bpp, r->pitch,
                 target->x_factor, target->y_factor);
    return r;
}

ZetaBufferRecord* gpu_zeta_buffer_get(const GpuTarget* target, uint32_t zeta_offset)
{
    GpuD3D& d = gpu_d3d;
    if (!zeta_offset)
        return nullptr;
    const uint32_t w = target->width, h = target->height;
    ZetaBufferRecord* z = nullptr;
    for (auto& c : d.zeta)
        if (c.tex && c.offset == zeta_offset && c.width == w && c.height == h)
            return &c;
    for (auto& c : d.zeta)
        if (!c.tex) {
            z = &c;
            break;
        }
    if (!z) {
        z = &d.zeta[d.frame % GPU_ZETA_RECORDS];
        gpu_release(z->dsv);
        gpu_release(z->tex);
    }
    z->tex = gpu_texture(w * d.scale, h * d.scale, D3D11_USAGE_DEFAULT, D3D11_BIND_DEPTH_STENCIL, 0,
                         DXGI_FORMAT_D24_UNORM_S8_UINT);
    if (!z->tex || FAILED(d.dev->CreateDepthStencilView(z->tex, nullptr, &z->dsv))) {
        gpu_release(z->dsv);
        gpu_release(z->tex);
        return nullptr;
    }
    z->offset = zeta_offset;
    z->width = w;
    z->height = h;
    return z;
}

void gpu_readback_copy(ID3D11Texture2D* staging, uint32_t offset, uint32_t width, uint32_t height, uint32_t pitch,
                       uint32_t bpp, uint32_t x_mask, uint32_t y_mask)
{
    const bool swizzled = (x_mask | y_mask) != 0;
    if ((bpp != 4 && bpp != 2) || (!swizzled && pitch < width * bpp))
        return;
    uint8_t* dst = gpu_surface_span(offset, width, height, pitch, bpp, x_mask, y_mask);
    if (!dst)
        return;
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(gpu_d3d.ctx->Map(staging, 0, D3D11_MAP_READ, 0, &m)))
        return;
    if (gpu_frame_hash_on())
        gpu_frame_hash_readback((const uint8_t*)m.pData, m.RowPitch, width, height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* src = (const uint8_t*)m.pData + (size_t)y * m.RowPitch;
        if (!swizzled && bpp == 4) {
            std::memcpy(dst + (size_t)y * pitch, src, (size_t)width * 4);
            continue;
        }
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = swizzled ? dst + (size_t)nv2a_swizzle_index(x, y, x_mask, y_mask) * bpp
                                  : dst + (size_t)y * pitch + (size_t)x * bpp;
            if (bpp == 4) {
                std::memcpy(p, src + x * 4, 4);
            } else {
                const uint32_t b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2];
                const uint16_t v = (uint16_t)((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
                std::memcpy(p, &v, 2);
            }
        }
    }
    gpu_d3d.ctx->Unmap(staging, 0);
}

// The render texture at guest size: itself, or its box-filtered copy.
static ID3D11Texture2D* gpu_guest_size(RenderTargetRecord* r)
{
    if (gpu_d3d.scale <= 1)
        return r->tex;
    gpu_blit_fullscreen(r->srv, r->down_rtv, r->width, r->height, r->width * gpu_d3d.scale, r->height * gpu_d3d.scale);
    return r->down;
}

void gpu_readback_sync(RenderTargetRecord* r)
{
    if (r->staging[0]) {
        gpu_d3d.ctx->CopyResource(r->staging[0], gpu_guest_size(r));
        gpu_readback_copy(r->staging[0], r->offset, r->width, r->height, r->pitch, r->bpp, r->x_mask, r->y_mask);
    }
    r->drawn = 0;
}

void gpu_readback_step(void)
{
    GpuD3D& d = gpu_d3d;
    if (!d.sw.sync_rb) {
        for (auto& r : d.rt) {
            if (r.tex && r.pending && r.in_flight >= 0) {
                gpu_readback_copy(r.staging[r.in_flight], r.rb_offset, r.rb_width, r.rb_height, r.rb_pitch, r.rb_bpp,
                                  r.rb_x_mask, r.rb_y_mask);
                r.pending = 0;
            }
        }
    }
    for (auto& r : d.rt) {
        if (!r.tex || !r.drawn)
            continue;
        if (!d.sw.skip_rb || r.sampled_stamp + 2 < d.frame) {
            if (d.sw.sync_rb) {
                gpu_readback_sync(&r);
                continue;
            }
            const int pick = r.in_flight == 0 ? 1 : 0;
            if (!r.staging[pick]) {
                gpu_readback_sync(&r);
                continue;
            }
            d.ctx->CopyResource(r.staging[pick], gpu_guest_size(&r));
            r.rb_offset = r.offset;
            r.rb_width = r.width;
            r.rb_height = r.height;
            r.rb_pitch = r.pitch;
            r.rb_bpp = r.bpp;
            r.rb_x_mask = r.x_mask;
            r.rb_y_mask = r.y_mask;
            r.in_flight = pick;
            r.pending = 1;
        }
        r.drawn = 0;
    }
}

void deferred_release(IUnknown* object)
{
    if (!object)
        return;
    if (gpu_deferred.size() >= GPU_DEFERRED_MAX) {
        gpu_deferred.front().object->Release();
        gpu_deferred.erase(gpu_deferred.begin());
    }
    gpu_deferred.push_back({object, gpu_d3d.frame});
}

void gpu_deferred_drain(void)
{
    size_t kept = 0;
    for (auto& e : gpu_deferred) {
        if (e.stamp + 2 <= gpu_d3d.frame)
            e.object->Release();
        else
            gpu_deferred[kept++] = e;
    }
    gpu_deferred.resize(kept);
}

size_t gpu_deferred_count(void) { return gpu_deferred.size(); }

void gpu_deferred_release_all(void)
{
    for (auto& e : gpu_deferred)
        e.object->Release();
    gpu_deferred.clear();
}
