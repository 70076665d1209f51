// Device state store and the four draw operations. State is recorded, not
// translated: the shader generators and the render-state translation read
// it at each draw.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/d3d8/d3d8_internal.h"
#include "runtime/d3d8/d3d8_state.h"

namespace {

D3D8DeviceState& dev() { return d3d8_dev; }

// Vertices (or indices) a draw of `n` primitives reads after fans and quads
// are expanded, and the topology it draws with; 0 for an unknown type.
uint64_t draw_count(uint32_t type, uint64_t n, D3D11_PRIMITIVE_TOPOLOGY* topo)
{
    switch (type) {
    case D3D8PT_POINTLIST:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_POINTLIST;
        return n;
    case D3D8PT_LINELIST:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_LINELIST;
        return 2 * n;
    case D3D8PT_LINESTRIP:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_LINESTRIP;
        return n ? n + 1 : 0;
    case D3D8PT_TRIANGLELIST:
    case D3D8PT_TRIANGLEFAN:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        return 3 * n;
    case D3D8PT_TRIANGLESTRIP:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
        return n ? n + 2 : 0;
    case D3D8PT_QUADLIST:
        *topo = D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
        return 6 * n;
    default:
        return 0;
    }
}

bool expands(uint32_t type) { return type == D3D8PT_TRIANGLEFAN || type == D3D8PT_QUADLIST; }

// Source vertices (or indices) a fan or quad list of n primitives reads.
uint64_t source_count(uint32_t type, uint64_t n) { return type == D3D8PT_TRIANGLEFAN ? n + 2 : 4 * n; }

// Largest draw the layer accepts; beyond it the temporaries and counts
// would no longer fit the 32-bit interfaces below.
const uint64_t MAX_DRAW_COUNT = 1u << 24;

// Which source element triangle-list entry k of an expanded fan or quad
// list takes.
uint32_t expanded_source(uint32_t type, uint32_t k)
{
    const uint32_t prim = k / (type == D3D8PT_TRIANGLEFAN ? 3 : 6), corner = k % (type == D3D8PT_TRIANGLEFAN ? 3 : 6);
    if (type == D3D8PT_TRIANGLEFAN)
        return corner == 0 ? 0 : prim + corner;
    static const uint8_t QUAD[6] = {0, 1, 2, 0, 2, 3};
    return 4 * prim + QUAD[corner];
}

HRESULT make_buffer(UINT bind, const void* data, uint64_t bytes, ID3D11Buffer** out)
{
    *out = nullptr;
    if (!dev().device)
        return D3D8_E_FAIL;
    if (bytes == 0 || bytes > D3D8_MAX_RESOURCE_BYTES)
        return D3D8_E_INVALIDARG;
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = (UINT)bytes;
    bd.Usage = D3D11_USAGE_IMMUTABLE;
    bd.BindFlags = bind;
    const D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
    return dev().device->CreateBuffer(&bd, &init, out);
}

void apply_pipeline(D3D11_PRIMITIVE_TOPOLOGY topo)
{
    D3D8GenState view;
    d3d8_gen_state(&view);
    d3d8_ffp_apply(&view, dev().vertex_shader);
    d3d8_combiner_apply(&view);
    d3d8_states_apply();
    dev().context->IASetPrimitiveTopology(topo);
}

void rebind_stream0(void)
{
    D3D8BufferData* b = d3d8_vertex_buffer_data(dev().stream0);
    if (b && b->buffer && dev().context) {
        const UINT offset = 0;
        dev().context->IASetVertexBuffers(0, 1, &b->buffer, &dev().stream0_stride, &offset);
    }
}

void rebind_indices(void)
{
    D3D8BufferData* b = d3d8_index_buffer_data(dev().indices);
    if (b && b->buffer && dev().context)
        dev().context->IASetIndexBuffer(b->buffer,
                                        b->format == D3D8FMT_INDEX32 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT, 0);
}

// Expands n fan or quad primitives of source indices (or, with src null,
// of the vertex numbers 0, 1, 2, ...) into 32-bit triangle-list indices.
std::vector<uint32_t> expand_indices(uint32_t type, uint32_t count, const uint8_t* src, uint32_t index_bytes)
{
    std::vector<uint32_t> out(count);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t s = expanded_source(type, k);
        if (!src)
            out[k] = s;
        else if (index_bytes == 4)
            std::memcpy(&out[k], src + 4 * (size_t)s, 4);
        else
            out[k] = (uint32_t)src[2 * (size_t)s] | (uint32_t)src[2 * (size_t)s + 1] << 8;
    }
    return out;
}

// Draws `indices` (32-bit) with the given base vertex, then puts the stored
// index buffer back.
HRESULT draw_temp_indices(const std::vector<uint32_t>& indices, INT base_vertex, D3D11_PRIMITIVE_TOPOLOGY topo)
{
    ID3D11Buffer* ib = nullptr;
    const HRESULT hr = make_buffer(D3D11_BIND_INDEX_BUFFER, indices.data(), (uint64_t)indices.size() * 4, &ib);
    if (FAILED(hr))
        return hr;
    dev().context->IASetIndexBuffer(ib, DXGI_FORMAT_R32_UINT, 0);
    apply_pipeline(topo);
    dev().context->DrawIndexed((UINT)indices.size(), 0, base_vertex);
    ib->Release();
    rebind_indices();
    return D3D8_OK;
}

} // namespace

HRESULT D3D8DeviceImpl::BeginScene()
{
    ++dev().stats.begins;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::EndScene()
{
    ++dev().stats.ends;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::Clear(DWORD, const D3D8Rect*, DWORD flags, uint32_t colour, float z, DWORD stencil)
{
    D3D8DeviceState& d = dev();
    ++d.stats.clears;
    if (!d.context)
        return D3D8_OK;
    ID3D11RenderTargetView* rtv = d.render_target ? d.render_target->rtv : d.back_view;
    ID3D11DepthStencilView* dsv = d.depth_surface ? d.depth_surface->dsv : d.depth_view;
    if ((flags & D3D8_CLEAR_TARGET) && rtv) {
        const float c[4] = {((colour >> 16) & 255) / 255.0f, ((colour >> 8) & 255) / 255.0f, (colour & 255) / 255.0f,
                            (colour >> 24) / 255.0f};
        d.context->ClearRenderTargetView(rtv, c);
    }
    UINT ds = 0;
    if (flags & D3D8_CLEAR_ZBUFFER)
        ds |= D3D11_CLEAR_DEPTH;
    if (flags & D3D8_CLEAR_STENCIL)
        ds |= D3D11_CLEAR_STENCIL;
    if (ds && dsv)
        d.context->ClearDepthStencilView(dsv, ds, z, (UINT8)(stencil & 0xFF));
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetTransform(uint32_t state, const D3D8Matrix* m)
{
    ++dev().stats.transforms;
    if (state < D3D8_TRANSFORMS && m)
        dev().transforms[state] = *m;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetTransform(uint32_t state, D3D8Matrix* out)
{
    if (state < D3D8_TRANSFORMS && out)
        *out = dev().transforms[state];
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetRenderState(uint32_t state, uint32_t value)
{
    ++dev().stats.render_states;
    if (state < D3D8_RENDER_STATES) {
        dev().render_states[state] = value;
        if (state >= D3D8RS_COMBINER_FIRST && state <= D3D8RS_COMBINER_LAST)
            d3d8_combiner_mark_dirty();
    }
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetRenderState(uint32_t state, uint32_t* out)
{
    if (state < D3D8_RENDER_STATES && out)
        *out = dev().render_states[state];
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value)
{
    if (stage < D3D8_STAGES && state < D3D8_STAGE_STATES)
        dev().stage_states[stage][state] = value;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetTextureStageState(uint32_t stage, uint32_t state, uint32_t* out)
{
    if (stage < D3D8_STAGES && state < D3D8_STAGE_STATES && out)
        *out = dev().stage_states[stage][state];
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetTexture(uint32_t stage, D3D8BaseTexture* texture)
{
    D3D8DeviceState& d = dev();
    ++d.stats.textures;
    if (stage >= D3D8_STAGES)
        return D3D8_E_INVALIDARG;
    d.textures[stage] = texture;
    uint32_t& colour_op = d.stage_states[stage][D3D8TSS_COLOROP];
    if (texture) {
        ID3D11ShaderResourceView* view = d3d8_texture_view(texture);
        if (d3d8_texture_format(texture) == D3D8FMT_P8)
            d3d8_texture_set_palette_stage(texture, stage);
        if (view && d.context)
            d.context->PSSetShaderResources(stage, 1, &view);
        if (colour_op == D3D8TOP_DISABLE)
            colour_op = D3D8TOP_MODULATE;
    } else {
        ID3D11ShaderResourceView* none = nullptr;
        if (d.context)
            d.context->PSSetShaderResources(stage, 1, &none);
        colour_op = D3D8TOP_DISABLE;
    }
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetTexture(uint32_t stage, D3D8BaseTexture** out)
{
    if (!out || stage >= D3D8_STAGES)
        return D3D8_E_INVALIDARG;
    *out = dev().textures[stage];
    if (*out)
        (*out)->AddRef();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetStreamSource(UINT stream, D3D8VertexBuffer* buffer, UINT stride)
{
    if (stream != 0)
        return D3D8_OK;
    dev().stream0 = buffer;
    dev().stream0_stride = stride;
    rebind_stream0();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetStreamSource(UINT stream, D3D8VertexBuffer** out, UINT* stride)
{
    if (!out || stream != 0)
        return D3D8_E_INVALIDARG;
    *out = dev().stream0;
    if (*out)
        (*out)->AddRef();
    if (stride)
        *stride = dev().stream0_stride;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetIndices(D3D8IndexBuffer* buffer, UINT base_vertex)
{
    dev().indices = buffer;
    dev().base_vertex = base_vertex;
    rebind_indices();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetIndices(D3D8IndexBuffer** out, UINT* base_vertex)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    *out = dev().indices;
    if (*out)
        (*out)->AddRef();
    if (base_vertex)
        *base_vertex = dev().base_vertex;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::DrawPrimitive(uint32_t type, UINT start, UINT primitives)
{
    ++dev().stats.draws;
    D3D11_PRIMITIVE_TOPOLOGY topo;
    const uint64_t count = draw_count(type, primitives, &topo);
    if (!count || count > MAX_DRAW_COUNT)
        return D3D8_E_INVALIDARG;
    if (!dev().context)
        return D3D8_E_FAIL;
    if (expands(type))
        return draw_temp_indices(expand_indices(type, (uint32_t)count, nullptr, 4), (INT)start, topo);
    apply_pipeline(topo);
    dev().context->Draw((UINT)count, start);
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::DrawIndexedPrimitive(uint32_t type, UINT, UINT, UINT start_index, UINT primitives)
{
    ++dev().stats.draws;
    D3D11_PRIMITIVE_TOPOLOGY topo;
    const uint64_t count = draw_count(type, primitives, &topo);
    if (!count || count > MAX_DRAW_COUNT)
        return D3D8_E_INVALIDARG;
    if (!dev().context)
        return D3D8_E_FAIL;
    if (expands(type)) {
        // The stored indices are read from the buffer's CPU copy, inside it.
        const D3D8BufferData* ib = d3d8_index_buffer_data(dev().indices);
        if (!ib)
            return D3D8_E_INVALIDARG;
        const uint32_t size = ib->format == D3D8FMT_INDEX32 ? 4 : 2;
        if (((uint64_t)start_index + source_count(type, primitives)) * size > ib->length)
            return D3D8_E_INVALIDARG;
        return draw_temp_indices(expand_indices(type, (uint32_t)count, ib->cpu + (uint64_t)start_index * size, size),
                                 (INT)dev().base_vertex, topo);
    }
    apply_pipeline(topo);
    dev().context->DrawIndexed((UINT)count, start_index, (INT)dev().base_vertex);
    return D3D8_OK;
}

void d3d8_ring_release(void)
{
    d3d8_release(dev().ring);
    dev().ring_pos = 0;
}

HRESULT D3D8DeviceImpl::DrawPrimitiveUP(uint32_t type, UINT primitives, const void* data, UINT stride)
{
    D3D8DeviceState& d = dev();
    ++d.stats.draws;
    if (!data || !stride)
        return D3D8_E_INVALIDARG;
    D3D11_PRIMITIVE_TOPOLOGY topo;
    const uint64_t count = draw_count(type, primitives, &topo);
    if (!count)
        return D3D8_E_INVALIDARG;
    const uint64_t bytes = count * stride;
    if (bytes > D3D8_RING_BYTES)
        return D3D8_E_OUTOFMEMORY;
    if (!d.context || !d.device)
        return D3D8_E_FAIL;
    std::vector<uint8_t> expanded;
    const uint8_t* src = (const uint8_t*)data;
    if (expands(type)) {
        expanded.resize((size_t)bytes);
        for (uint32_t k = 0; k < count; ++k)
            std::memcpy(&expanded[(size_t)k * stride], src + (size_t)expanded_source(type, k) * stride, stride);
        src = expanded.data();
    }
    if (!d.ring) {
        D3D11_BUFFER_DESC bd = {};
        bd.ByteWidth = D3D8_RING_BYTES;
        bd.Usage = D3D11_USAGE_DYNAMIC;
        bd.BindFlags = D3D11_BIND_VERTEX_BUFFER;
        bd.CPUAccessFlags = D3D11_CPU_ACCESS_WRITE;
        if (FAILED(d.device->CreateBuffer(&bd, nullptr, &d.ring)))
            return D3D8_E_OUTOFMEMORY;
        d.ring_pos = 0;
    }
    D3D11_MAP how = D3D11_MAP_WRITE_NO_OVERWRITE;
    if ((uint64_t)d.ring_pos + bytes > D3D8_RING_BYTES) {
        d.ring_pos = 0;
        how = D3D11_MAP_WRITE_DISCARD;
    }
    D3D11_MAPPED_SUBRESOURCE m;
    if (FAILED(d.context->Map(d.ring, 0, how, 0, &m)))
        return D3D8_E_OUTOFMEMORY;
    std::memcpy((uint8_t*)m.pData + d.ring_pos, src, (size_t)bytes);
    d.context->Unmap(d.ring, 0);
    const UINT offset = d.ring_pos;
    d.ring_pos = (uint32_t)((d.ring_pos + bytes + 15) & ~15ull);
    d.context->IASetVertexBuffers(0, 1, &d.ring, &stride, &offset);
    apply_pipeline(topo);
    d.context->Draw((UINT)count, 0);
    rebind_stream0();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::DrawIndexedPrimitiveUP(uint32_t type, UINT, UINT vertices, UINT primitives,
                                               const void* index_data, uint32_t index_format, const void* vertex_data,
                                               UINT stride)
{
    D3D8DeviceState& d = dev();
    ++d.stats.draws;
    if (!index_data || !vertex_data || !stride)
        return D3D8_E_INVALIDARG;
    D3D11_PRIMITIVE_TOPOLOGY topo;
    const uint64_t count = draw_count(type, primitives, &topo);
    if (!count || count > MAX_DRAW_COUNT)
        return D3D8_E_INVALIDARG;
    if (!d.context)
        return D3D8_E_FAIL;
    ID3D11Buffer* vb = nullptr;
    HRESULT hr = make_buffer(D3D11_BIND_VERTEX_BUFFER, vertex_data, (uint64_t)vertices * stride, &vb);
    if (FAILED(hr))
        return hr;
    const uint32_t size = index_format == D3D8FMT_INDEX32 ? 4 : 2;
    ID3D11Buffer* ib = nullptr;
    DXGI_FORMAT ifmt = size == 4 ? DXGI_FORMAT_R32_UINT : DXGI_FORMAT_R16_UINT;
    if (expands(type)) {
        // The caller gave n + 2 (fan) or 4n (quads) indices; the list is
        // built from those.
        const std::vector<uint32_t> list = expand_indices(type, (uint32_t)count, (const uint8_t*)index_data, size);
        hr = make_buffer(D3D11_BIND_INDEX_BUFFER, list.data(), count * 4, &ib);
        ifmt = DXGI_FORMAT_R32_UINT;
    } else {
        hr = make_buffer(D3D11_BIND_INDEX_BUFFER, index_data, count * size, &ib);
    }
    if (FAILED(hr)) {
        vb->Release();
        return hr;
    }
    const UINT offset = 0;
    d.context->IASetVertexBuffers(0, 1, &vb, &stride, &offset);
    d.context->IASetIndexBuffer(ib, ifmt, 0);
    apply_pipeline(topo);
    d.context->DrawIndexed((UINT)count, 0, 0);
    vb->Release();
    ib->Release();
    rebind_stream0();
    rebind_indices();
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetViewport(const D3D8Viewport* v)
{
    if (!v)
        return D3D8_OK;
    dev().viewport = *v;
    if (dev().context) {
        const D3D11_VIEWPORT vp = {(float)v->x, (float)v->y, (float)v->width, (float)v->height, v->min_z, v->max_z};
        dev().context->RSSetViewports(1, &vp);
    }
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetViewport(D3D8Viewport* out)
{
    if (out)
        *out = dev().viewport;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetMaterial(const D3D8Material* m)
{
    if (m)
        dev().material = *m;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetMaterial(D3D8Material* out)
{
    if (out)
        *out = dev().material;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetLight(DWORD index, const D3D8Light* light)
{
    if (index < D3D8_LIGHTS && light)
        dev().lights[index] = *light;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetLight(DWORD index, D3D8Light* out)
{
    if (index < D3D8_LIGHTS && out)
        *out = dev().lights[index];
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::LightEnable(DWORD index, BOOL enable)
{
    if (index < D3D8_LIGHTS)
        dev().light_enabled[index] = enable ? 1 : 0;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetVertexShader(DWORD handle)
{
    dev().vertex_shader = handle;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetVertexShader(DWORD* out)
{
    if (out)
        *out = dev().vertex_shader;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetVertexShaderConstant(int first, const void* data, DWORD count)
{
    d3d8_vsh_set_constants(first, (const float*)data, (int)count);
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetPixelShader(DWORD handle)
{
    dev().pixel_shader = handle;
    d3d8_combiner_set_shader(handle);
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::GetPixelShader(DWORD* out)
{
    if (out)
        *out = dev().pixel_shader;
    return D3D8_OK;
}

HRESULT D3D8DeviceImpl::SetPalette(uint32_t stage, const uint32_t* entries)
{
    if (stage >= D3D8_STAGES)
        return D3D8_E_INVALIDARG;
    d3d8_palette(0); // fills the grey ramps the first time
    uint32_t* p = dev().palettes[stage];
    if (entries)
        std::memcpy(p, entries, 256 * sizeof *p);
    else
        for (uint32_t i = 0; i < 256; ++i)
            p[i] = 0xFF000000u | i * 0x010101u;
    if (dev().textures[stage])
        d3d8_texture_reupload_palettised(dev().textures[stage]);
    return D3D8_OK;
}
