// Vertex and index buffers: a CPU copy that locks hand out and a Direct3D 11
// buffer that unlocks fill whole.
#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/d3d8/d3d8_internal.h"

namespace {

HRESULT buffer_lock(D3D8BufferData& b, UINT offset, UINT size, uint8_t** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    if (b.locked)
        return D3D8_E_FAIL;
    // The locked range (size 0: to the end) must be non-empty and inside
    // the copy; the caller writes through the pointer.
    const uint64_t end = (uint64_t)offset + (size ? size : (offset < b.length ? b.length - offset : 0));
    if (offset >= b.length || end > b.length)
        return D3D8_E_INVALIDARG;
    *out = b.cpu + offset;
    b.locked = 1;
    return D3D8_OK;
}

HRESULT buffer_unlock(D3D8BufferData& b)
{
    if (!b.locked)
        return D3D8_E_FAIL;
    b.locked = 0;
    if (d3d8_dev.context && b.buffer)
        d3d8_dev.context->UpdateSubresource(b.buffer, 0, nullptr, b.cpu, b.length, 0);
    return D3D8_OK;
}

template <class Base, uint32_t TYPE> struct BufferImpl final : Base {
    D3D8BufferData b = {};
    HRESULT QueryInterface(const GUID&, void** out) override
    {
        if (out)
            *out = nullptr;
        return D3D8_E_NOINTERFACE;
    }
    ULONG AddRef() override { return (ULONG)InterlockedIncrement(&b.refs); }
    ULONG Release() override
    {
        const LONG left = InterlockedDecrement(&b.refs);
        if (left > 0)
            return (ULONG)left;
        d3d8_release(b.buffer);
        std::free(b.cpu);
        delete this;
        return 0;
    }
    HRESULT GetDevice(D3D8Device** out) override
    {
        if (out)
            *out = d3d8_dev.live ? &d3d8_device : nullptr;
        return D3D8_OK;
    }
    HRESULT Reserved4() override { return D3D8_OK; }
    HRESULT Reserved5() override { return D3D8_OK; }
    void PreLoad() override {}
    uint32_t GetType() override { return TYPE; }
    HRESULT Lock(UINT offset, UINT size, uint8_t** out, DWORD) override { return buffer_lock(b, offset, size, out); }
    HRESULT Unlock() override { return buffer_unlock(b); }
    HRESULT GetDesc(void*) override { return D3D8_E_NOTIMPL; }
};

using VertexBufferImpl = BufferImpl<D3D8VertexBuffer, D3D8RTYPE_VERTEXBUFFER>;
using IndexBufferImpl = BufferImpl<D3D8IndexBuffer, D3D8RTYPE_INDEXBUFFER>;

template <class Impl> HRESULT create(UINT length, DWORD usage, uint32_t format, UINT bind, Impl** out)
{
    if (!d3d8_dev.device)
        return D3D8_E_FAIL;
    if (!length || length > D3D8_MAX_RESOURCE_BYTES)
        return D3D8_E_INVALIDARG;
    Impl* o = new (std::nothrow) Impl();
    if (!o)
        return D3D8_E_OUTOFMEMORY;
    o->b.cpu = (uint8_t*)std::calloc(1, length);
    if (!o->b.cpu) {
        delete o;
        return D3D8_E_OUTOFMEMORY;
    }
    D3D11_BUFFER_DESC bd = {};
    bd.ByteWidth = length;
    bd.Usage = D3D11_USAGE_DEFAULT;
    bd.BindFlags = bind;
    const HRESULT hr = d3d8_dev.device->CreateBuffer(&bd, nullptr, &o->b.buffer);
    if (FAILED(hr)) {
        std::free(o->b.cpu);
        delete o;
        return hr;
    }
    o->b.length = length;
    o->b.format = format;
    o->b.usage = usage;
    o->b.refs = 1;
    *out = o;
    return D3D8_OK;
}

} // namespace

D3D8BufferData* d3d8_vertex_buffer_data(D3D8VertexBuffer* buffer)
{
    return buffer ? &static_cast<VertexBufferImpl*>(buffer)->b : nullptr;
}

D3D8BufferData* d3d8_index_buffer_data(D3D8IndexBuffer* buffer)
{
    return buffer ? &static_cast<IndexBufferImpl*>(buffer)->b : nullptr;
}

HRESULT D3D8DeviceImpl::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, uint32_t, D3D8VertexBuffer** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    VertexBufferImpl* o = nullptr;
    const HRESULT hr = create(length, usage, fvf, D3D11_BIND_VERTEX_BUFFER, &o);
    if (SUCCEEDED(hr))
        *out = o;
    return hr;
}

HRESULT D3D8DeviceImpl::CreateIndexBuffer(UINT length, DWORD usage, uint32_t format, uint32_t, D3D8IndexBuffer** out)
{
    if (!out)
        return D3D8_E_INVALIDARG;
    IndexBufferImpl* o = nullptr;
    const HRESULT hr = create(length, usage, format, D3D11_BIND_INDEX_BUFFER, &o);
    if (SUCCEEDED(hr))
        *out = o;
    return hr;
}
