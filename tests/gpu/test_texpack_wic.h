// PNG files through the Windows Imaging Component, for the texture-pack and
// sprite-filter tests: pack images they install and pictures they leave
// beside the build when a comparison fails.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <cstdint>

inline bool test_png_write(const wchar_t* path, const uint32_t* argb, uint32_t w, uint32_t h)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IWICImagingFactory* f = nullptr;
    IWICStream* s = nullptr;
    IWICBitmapEncoder* e = nullptr;
    IWICBitmapFrameEncode* fr = nullptr;
    IPropertyBag2* props = nullptr;
    WICPixelFormatGUID fmt = GUID_WICPixelFormat32bppBGRA;
    bool ok = SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                         (void**)&f)) &&
              SUCCEEDED(f->CreateStream(&s)) && SUCCEEDED(s->InitializeFromFilename(path, GENERIC_WRITE)) &&
              SUCCEEDED(f->CreateEncoder(GUID_ContainerFormatPng, nullptr, &e)) &&
              SUCCEEDED(e->Initialize(s, WICBitmapEncoderNoCache)) && SUCCEEDED(e->CreateNewFrame(&fr, &props)) &&
              SUCCEEDED(fr->Initialize(props)) && SUCCEEDED(fr->SetSize(w, h)) && SUCCEEDED(fr->SetPixelFormat(&fmt)) &&
              IsEqualGUID(fmt, GUID_WICPixelFormat32bppBGRA) &&
              SUCCEEDED(fr->WritePixels(h, w * 4, w * h * 4, (BYTE*)argb)) && SUCCEEDED(fr->Commit()) &&
              SUCCEEDED(e->Commit());
    IUnknown* all[] = {props, fr, e, s, f};
    for (IUnknown* u : all)
        if (u)
            u->Release();
    return ok;
}
