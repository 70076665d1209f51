// Pack images as Direct3D 11 textures: DDS files read level by level, every
// other file decoded by the Windows Imaging Component. Pack files are outside
// input: sizes and level extents are checked before anything is read.
#include <windows.h>

#include <wincodec.h>

#include <cwchar>
#include <new>

#include "runtime/core/mlog.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_texpack.h"
#include "runtime/gpu/gpu_texpack_d3d11.h"

MLOG_MODULE("[GPUBE] ");

enum : uint32_t {
    PACK_REPORTS = 40,
    PACK_WIC_MAX_SIDE = 16384,
};

static uint32_t pack_alpha_lines, pack_dds_loads, pack_png_loads;
static IWICImagingFactory* pack_wic;
static int pack_wic_state; // 0 not tried, 1 made, -1 failed for the run

void gpu_texture_pack_load_reset(void)
{
    pack_alpha_lines = pack_dds_loads = pack_png_loads = 0;
    if (pack_wic)
        pack_wic->Release();
    pack_wic = nullptr;
    pack_wic_state = 0;
}

// The path for a log line (UTF-8, so any folder name reads back).
static const char* pack_utf8(const wchar_t* path, char* buf, int size)
{
    if (!WideCharToMultiByte(CP_UTF8, 0, path, -1, buf, size, nullptr, nullptr))
        buf[0] = 0;
    return buf;
}

static bool pack_read(HANDLE f, uint64_t at, void* dst, uint64_t bytes)
{
    LARGE_INTEGER pos;
    pos.QuadPart = (LONGLONG)at;
    if (!SetFilePointerEx(f, pos, nullptr, FILE_BEGIN))
        return false;
    uint8_t* p = (uint8_t*)dst;
    while (bytes) {
        const DWORD chunk = bytes > (1u << 30) ? (1u << 30) : (DWORD)bytes;
        DWORD got = 0;
        if (!ReadFile(f, p, chunk, &got, nullptr) || got != chunk)
            return false;
        p += chunk;
        bytes -= chunk;
    }
    return true;
}

int gpu_dds_load(const wchar_t* path, GpuPackImage* out)
{
    *out = GpuPackImage{};
    const HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return 0;
    int ok = 0;
    LARGE_INTEGER size;
    uint8_t header[GPU_DDS_HEADER];
    GpuDdsLayout l;
    if (GetFileSizeEx(f, &size) && size.QuadPart >= (LONGLONG)sizeof header && pack_read(f, 0, header, sizeof header) &&
        gpu_dds_layout(header, (uint64_t)size.QuadPart, &l)) {
        const uint64_t bytes = l.end - GPU_DDS_HEADER;
        uint8_t* data = bytes <= SIZE_MAX ? new (std::nothrow) uint8_t[(size_t)bytes] : nullptr;
        if (data && pack_read(f, GPU_DDS_HEADER, data, bytes)) {
            D3D11_SUBRESOURCE_DATA init[GPU_DDS_MAX_LEVELS];
            for (uint32_t i = 0; i < l.levels; ++i)
                init[i] = {data + (l.level[i].offset - GPU_DDS_HEADER), l.level[i].row_bytes, 0};
            const D3D11_TEXTURE2D_DESC d = {l.width,
                                            l.height,
                                            l.levels,
                                            1,
                                            l.format == GPU_DXGI_BC7 ? DXGI_FORMAT_BC7_UNORM
                                                                     : DXGI_FORMAT_B8G8R8A8_UNORM,
                                            {1, 0},
                                            D3D11_USAGE_IMMUTABLE,
                                            D3D11_BIND_SHADER_RESOURCE,
                                            0,
                                            0};
            ok = SUCCEEDED(gpu_d3d.dev->CreateTexture2D(&d, init, &out->tex)) && out->tex;
            out->width = l.width;
            out->height = l.height;
        }
        delete[] data;
    }
    CloseHandle(f);
    return ok;
}

static IWICImagingFactory* pack_factory(void)
{
    if (pack_wic_state == 0) {
        pack_wic_state = -1;
        // The push-buffer thread's first use: a thread that already chose
        // another model keeps it, which serves the factory just as well.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                       (void**)&pack_wic)) &&
            pack_wic)
            pack_wic_state = 1;
    }
    return pack_wic_state == 1 ? pack_wic : nullptr;
}

template <class T> static void pack_release(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

int gpu_wic_load(const wchar_t* path, GpuPackImage* out)
{
    *out = GpuPackImage{};
    IWICImagingFactory* wic = pack_factory();
    if (!wic)
        return 0;
    IWICBitmapDecoder* dec = nullptr;
    IWICBitmapFrameDecode* frame = nullptr;
    IWICFormatConverter* conv = nullptr;
    uint8_t* px = nullptr;
    UINT w = 0, h = 0;
    int ok = 0;
    if (SUCCEEDED(wic->CreateDecoderFromFilename(path, nullptr, GENERIC_READ, WICDecodeMetadataCacheOnDemand, &dec)) &&
        SUCCEEDED(dec->GetFrame(0, &frame)) && SUCCEEDED(frame->GetSize(&w, &h)) && w >= 1 && w <= PACK_WIC_MAX_SIDE &&
        h >= 1 && h <= PACK_WIC_MAX_SIDE && SUCCEEDED(wic->CreateFormatConverter(&conv)) &&
        SUCCEEDED(conv->Initialize(frame, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
        const uint64_t bytes = (uint64_t)w * h * 4;
        px = new (std::nothrow) uint8_t[(size_t)bytes];
        if (px && SUCCEEDED(conv->CopyPixels(nullptr, w * 4, (UINT)bytes, px))) {
            const D3D11_TEXTURE2D_DESC d = {w,
                                            h,
                                            0,
                                            1,
                                            DXGI_FORMAT_B8G8R8A8_UNORM,
                                            {1, 0},
                                            D3D11_USAGE_DEFAULT,
                                            D3D11_BIND_SHADER_RESOURCE | D3D11_BIND_RENDER_TARGET,
                                            0,
                                            D3D11_RESOURCE_MISC_GENERATE_MIPS};
            if (SUCCEEDED(gpu_d3d.dev->CreateTexture2D(&d, nullptr, &out->tex)) && out->tex) {
                gpu_d3d.ctx->UpdateSubresource(out->tex, 0, nullptr, px, w * 4, 0);
                out->gen_mips = 1;
                ok = 1;
            }
        }
    }
    delete[] px;
    pack_release(conv);
    pack_release(frame);
    pack_release(dec);
    out->width = w;
    out->height = h;
    return ok;
}

int gpu_texture_pack_load(uint64_t key1, uint64_t key2, GpuPackImage* out)
{
    *out = GpuPackImage{};
    const TexturePackIndex* index = gpu_texture_pack_index_get();
    const TexturePackEntry* e = index ? gpu_texture_pack_index_find(index, key1) : nullptr;
    if (!e)
        return 0;
    char text[3 * GPU_PACK_PATH_CHARS];
    if (e->key2 != key2) {
        if (pack_alpha_lines < PACK_REPORTS) {
            ++pack_alpha_lines;
            LOG_INFO("pack alpha differs, keeping the original: %s", pack_utf8(e->path, text, sizeof text));
        }
        return 0;
    }
    if (std::wcslen(e->path) > 4 && gpu_texture_pack_is_dds(e->path)) {
        const int ok = gpu_dds_load(e->path, out);
        ++pack_dds_loads;
        if (pack_dds_loads <= PACK_REPORTS || pack_dds_loads % 100 == 0)
            LOG_INFO("pack #%u dds ok=%d %016llX", pack_dds_loads, ok, (unsigned long long)key1);
        return ok;
    }
    if (!gpu_wic_load(e->path, out))
        return 0;
    ++pack_png_loads;
    if (pack_png_loads <= PACK_REPORTS || pack_png_loads % 100 == 0)
        LOG_INFO("pack #%u %ux%u %016llX", pack_png_loads, out->width, out->height, (unsigned long long)key1);
    return 1;
}

ID3D11Texture2D* gpu_texture_pack_offer(const uint32_t* texels, uint32_t w, uint32_t h, uint32_t changes, int* gen_mips)
{
    *gen_mips = 0;
    // A texture the title keeps rewriting is not looked up again and again.
    if (!gpu_hires_in_force() || changes >= 64 || gpu_texture_pack_scan() <= 0)
        return nullptr;
    uint64_t k1, k2;
    gpu_texture_pack_keys(texels, w, h, &k1, &k2);
    GpuPackImage img;
    if (!gpu_texture_pack_load(k1, k2, &img))
        return nullptr;
    *gen_mips = img.gen_mips;
    return img.tex;
}
