// The window's Direct3D 11 presenter drawn into off-screen targets: the
// placement and upscaling maths, the picture's placement in a 1920 x 1080
// area, the box filter for a smaller viewport, both upscalers on a small
// synthetic frame against stored images, the upscalers' compile failure and
// the back end's shared frame (opened, or refused so the guest's pixels are
// shown). The presenter in a real window is in test_present_d3d11_window.cpp.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/present_d3d11_internal.h"
#include "tests/gpu/d3d11_test_util.h"
#include "tests/gpu/test_present_d3d11_images.h"

namespace {

TEST(PresentD3dMaths, placement_upscaling_and_box_grid)
{
    static const struct {
        uint32_t cw, ch, sw, sh;
        int stretch;
        PresentViewport vp;
        int up;
        uint32_t u, v, nx, ny;
    } cases[] = {
        // Letterboxed: 1440 x 1080 with bars of 240; stretched: the whole area.
        {1920, 1080, 640, 480, 0, {240, 0, 1440, 1080}, 1, 1440, 1080, 1, 1},
        {1920, 1080, 640, 480, 1, {0, 0, 1920, 1080}, 1, 1920, 1080, 1, 1},
        {1280, 960, 640, 480, 0, {0, 0, 1280, 960}, 1, 1280, 960, 1, 1},
        {1920, 1440, 640, 480, 0, {0, 0, 1920, 1440}, 1, 1920, 1440, 1, 1},
        // No upscaling into a viewport no larger than the frame; the box
        // filter averages 2 x 2, and never more than 8 x 8.
        {640, 480, 640, 480, 0, {0, 0, 640, 480}, 0, 640, 480, 1, 1},
        {320, 240, 640, 480, 0, {0, 0, 320, 240}, 0, 320, 240, 2, 2},
        {100, 1000, 640, 480, 0, {0, 462.5f, 100, 75}, 0, 100, 75, 7, 7},
        {50, 40, 640, 480, 0, {0, 1.25f, 50, 37.5f}, 0, 50, 37, 8, 8},
        // A back end frame at render scale 2 in the same areas.
        {1920, 1080, 1280, 960, 0, {240, 0, 1440, 1080}, 1, 1440, 1080, 1, 1},
        {640, 480, 1280, 960, 0, {0, 0, 640, 480}, 0, 640, 480, 2, 2},
        // A minimised window's 1 x 1 area: less than a whole row.
        {1, 1, 640, 480, 0, {0, 0.125f, 1, 0.75f}, 0, 1, 0, 8, 8},
    };
    for (const auto& c : cases) {
        const PresentViewport vp = present_d3d_viewport(c.cw, c.ch, c.sw, c.sh, c.stretch);
        const std::string at = std::to_string(c.sw) + "x" + std::to_string(c.sh) + " in " + std::to_string(c.cw) + "x" +
                               std::to_string(c.ch) + (c.stretch ? " stretched" : "");
        EXPECT_FLOAT_EQ(vp.x, c.vp.x) << at;
        EXPECT_FLOAT_EQ(vp.y, c.vp.y) << at;
        EXPECT_FLOAT_EQ(vp.w, c.vp.w) << at;
        EXPECT_FLOAT_EQ(vp.h, c.vp.h) << at;
        uint32_t u = 0, v = 0, nx = 0, ny = 0;
        EXPECT_EQ(present_upscale_size(vp, c.sw, c.sh, &u, &v), c.up) << at;
        EXPECT_EQ(u, c.u) << at;
        EXPECT_EQ(v, c.v) << at;
        present_box_grid(c.sw, c.sh, vp.w, vp.h, &nx, &ny);
        EXPECT_EQ(nx, c.nx) << at;
        EXPECT_EQ(ny, c.ny) << at;
    }
}

TEST(PresentD3dMaths, filter_text_and_shared_frame_words)
{
    static const struct {
        const char* text;
        int point;
    } filters[] = {{"point", 1}, {"Point", 1}, {"p", 1}, {"linear", 0}, {"", 0}, {nullptr, 0}, {"xpoint", 0}};
    for (const auto& c : filters)
        EXPECT_EQ(present_filter_is_point(c.text), c.point) << (c.text ? c.text : "(unset)");

    const uint32_t generation = present_shared_frame_get().generation;
    present_shared_frame_set(nullptr, 640, 480);
    const PresentSharedFrame s = present_shared_frame_get();
    EXPECT_EQ(s.generation, generation + 1);
    EXPECT_EQ(s.width, 0u) << "a withdrawal carries no size";
    present_d3d_reset_for_test();
}

// ---- Off-screen drawing ----------------------------------------------------------

typedef std::vector<uint32_t> Image;

// A device of the presenter's own with its drawing objects, no window.
class PresentOffscreen : public D3d11Test {
protected:
    void SetUp() override
    {
        D3d11Test::SetUp();
        present_d3d_reset_for_test();
        start_presenter();
    }
    // A fresh device with the presenter's objects (which read the switches).
    void start_presenter()
    {
        present_d3d_release();
        StderrCapture err;
        PresentD3D& p = present_d3d;
        ASSERT_TRUE(SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0,
                                                D3D11_SDK_VERSION, &p.dev, nullptr, &p.ctx)))
            << "no Direct3D 11 device";
        ASSERT_EQ(present_d3d_objects_create(PRESENT_FRAME_W, PRESENT_FRAME_H), 1) << err.take();
    }
    void TearDown() override
    {
        for (IUnknown* o : made_)
            o->Release();
        present_d3d_force_failure(0);
        present_d3d_reset_for_test();
        present_d3d.up_failed = 0;
        D3d11Test::TearDown();
    }
    enum : uint32_t {
        PRESENT_FRAME_W = 640,
        PRESENT_FRAME_H = 480,
    };
    template <class T> T* keep(T* o)
    {
        if (o)
            made_.push_back(o);
        return o;
    }
    ID3D11ShaderResourceView* source(const Image& px, uint32_t w, uint32_t h)
    {
        const D3D11_TEXTURE2D_DESC td = {
            w, h, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_IMMUTABLE, D3D11_BIND_SHADER_RESOURCE, 0, 0};
        const D3D11_SUBRESOURCE_DATA init = {px.data(), w * 4, 0};
        ID3D11Texture2D* t = nullptr;
        ID3D11ShaderResourceView* v = nullptr;
        if (SUCCEEDED(present_d3d.dev->CreateTexture2D(&td, &init, &t)))
            present_d3d.dev->CreateShaderResourceView(keep(t), nullptr, &v);
        return keep(v);
    }
    // A w x h target; its texture in *tex.
    ID3D11RenderTargetView* render_target(uint32_t w, uint32_t h, ID3D11Texture2D** tex)
    {
        const D3D11_TEXTURE2D_DESC td = {
            w, h, 1, 1, DXGI_FORMAT_B8G8R8A8_UNORM, {1, 0}, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0, 0};
        ID3D11RenderTargetView* v = nullptr;
        *tex = nullptr;
        if (SUCCEEDED(present_d3d.dev->CreateTexture2D(&td, nullptr, tex)))
            present_d3d.dev->CreateRenderTargetView(keep(*tex), nullptr, &v);
        return keep(v);
    }
    static Image read(ID3D11Texture2D* tex)
    {
        D3D11_TEXTURE2D_DESC td;
        tex->GetDesc(&td);
        td.Usage = D3D11_USAGE_STAGING;
        td.BindFlags = 0;
        td.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
        td.MiscFlags = 0;
        Image px;
        ID3D11Texture2D* s = nullptr;
        D3D11_MAPPED_SUBRESOURCE m;
        if (FAILED(present_d3d.dev->CreateTexture2D(&td, nullptr, &s)))
            return px;
        present_d3d.ctx->CopyResource(s, tex);
        if (SUCCEEDED(present_d3d.ctx->Map(s, 0, D3D11_MAP_READ, 0, &m))) {
            px.resize((size_t)td.Width * td.Height);
            for (uint32_t y = 0; y < td.Height; ++y)
                std::memcpy(&px[(size_t)y * td.Width], (const uint8_t*)m.pData + (size_t)m.RowPitch * y, td.Width * 4);
            present_d3d.ctx->Unmap(s, 0);
        }
        s->Release();
        return px;
    }
    // Largest per-channel difference over the colour channels; the image is
    // written beside the build as name.bmp when it exceeds tolerance.
    static int compare(const char* name, const Image& got, const uint32_t* want, uint32_t w, uint32_t h, int tolerance)
    {
        int worst = got.size() == (size_t)w * h ? 0 : 255;
        for (size_t i = 0; !worst && i < got.size(); ++i)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs((int)(got[i] >> (8 * c) & 0xFF) - (int)(want[i] >> (8 * c) & 0xFF)));
        if (worst > tolerance && got.size() == (size_t)w * h)
            present_write_bmp32((std::string(name) + ".bmp").c_str(), (const uint8_t*)got.data(), w * 4, w, h);
        return worst;
    }

    std::vector<IUnknown*> made_;
};

uint32_t present_test_source(uint32_t x, uint32_t y)
{
    // As test_present_d3d11_images.py makes it: a hard edge, a ramp, a checker.
    const uint32_t r = x < 4 ? 0x20 : 0xE0;
    const uint32_t g = (x * 255 / 7 + y * 255 / 5) / 2;
    const uint32_t b = (x + y) & 1 ? 0xC0 : 0x40;
    return 0xFF000000 | r << 16 | g << 8 | b;
}

// Both passes at 2x and 3x: the Lanczos intermediate and the sharpened
// picture each within 2 levels a channel of the images computed in double
// precision (the GPU rounds its float maths and sin differently).
TEST_F(PresentOffscreen, upscalers_match_the_stored_images)
{
    enum {
        SW = 8,
        SH = 6,
        TOLERANCE = 2
    };
    Image src(SW * SH);
    for (uint32_t y = 0; y < SH; ++y)
        for (uint32_t x = 0; x < SW; ++x)
            src[y * SW + x] = present_test_source(x, y);
    static const struct {
        uint32_t n;
        const uint32_t* lanczos;
        const uint32_t* sharpened;
    } cases[] = {
        {2, PRESENT_UP_2X_LANCZOS, PRESENT_UP_2X_SHARPENED},
        {3, PRESENT_UP_3X_LANCZOS, PRESENT_UP_3X_SHARPENED},
    };
    present_set_upscaling(1);
    ID3D11ShaderResourceView* view = source(src, SW, SH);
    ASSERT_NE(view, nullptr);
    for (const auto& c : cases) {
        const uint32_t w = SW * c.n, h = SH * c.n;
        ID3D11Texture2D* out = nullptr;
        ID3D11RenderTargetView* rtv = render_target(w, h, &out);
        ASSERT_NE(rtv, nullptr);
        StderrCapture err;
        present_d3d_draw(view, SW, SH, rtv, w, h);
        ASSERT_NE(present_d3d.up_tex, nullptr) << err.take();
        ASSERT_EQ(present_d3d.up_w, w);
        const std::string n = std::to_string(c.n);
        EXPECT_LE(
            compare(("present_up_" + n + "x_lanczos").c_str(), read(present_d3d.up_tex), c.lanczos, w, h, TOLERANCE),
            TOLERANCE)
            << n << "x";
        EXPECT_LE(compare(("present_up_" + n + "x_sharpened").c_str(), read(out), c.sharpened, w, h, TOLERANCE),
                  TOLERANCE)
            << n << "x";
    }
}

// With upscaling on, a viewport smaller than the frame makes no
// intermediate; each output pixel is the average of its 2 x 2 texels.
TEST_F(PresentOffscreen, a_smaller_viewport_is_box_filtered_not_upscaled)
{
    enum {
        SW = 64,
        SH = 48
    };
    Image src(SW * SH);
    uint32_t seed = 12345;
    for (auto& p : src) {
        seed = seed * 1103515245 + 12345;
        p = 0xFF000000 | (seed >> 8 & 0xFFFFFF);
    }
    present_set_upscaling(1);
    ID3D11Texture2D* out = nullptr;
    ID3D11RenderTargetView* rtv = render_target(SW / 2, SH / 2, &out);
    present_d3d_draw(source(src, SW, SH), SW, SH, rtv, SW / 2, SH / 2);
    EXPECT_EQ(present_d3d.up_tex, nullptr) << "no intermediate target";
    const Image got = read(out);
    ASSERT_EQ(got.size(), (size_t)(SW / 2) * (SH / 2));
    int worst = 0;
    for (uint32_t y = 0; y < SH / 2; ++y) {
        for (uint32_t x = 0; x < SW / 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (uint32_t d = 0; d < 4; ++d)
                    sum += src[(2 * y + d / 2) * SW + 2 * x + d % 2] >> (8 * c) & 0xFF;
                worst = std::max(worst, std::abs((int)(got[y * (SW / 2) + x] >> (8 * c) & 0xFF) - sum / 4));
            }
        }
    }
    EXPECT_LE(worst, 1);
}

// Where a one-colour 640 x 480 frame lands (probe pixel: picture or black).
TEST_F(PresentOffscreen, letterbox_and_stretch_in_the_target)
{
    const Image src(640 * 480, 0xFF30C060);
    ID3D11ShaderResourceView* view = source(src, 640, 480);
    static const struct {
        uint32_t w, h;
        int stretch;
        uint32_t x, y;
        int picture;
    } cases[] = {
        {1920, 1080, 0, 239, 540, 0},   {1920, 1080, 0, 240, 540, 1}, {1920, 1080, 0, 1679, 0, 1},
        {1920, 1080, 0, 1680, 1079, 0}, {1920, 1080, 1, 0, 540, 1},   {1920, 1080, 1, 1919, 1079, 1},
        {640, 960, 0, 320, 239, 0},     {640, 960, 0, 320, 240, 1},   {640, 960, 0, 320, 720, 0},
    };
    uint32_t w = 0, h = 0;
    int stretch = -1;
    Image got;
    for (const auto& c : cases) {
        if (c.w != w || c.h != h || c.stretch != stretch) {
            w = c.w, h = c.h, stretch = c.stretch;
            present_set_stretch(stretch);
            ID3D11Texture2D* out = nullptr;
            ID3D11RenderTargetView* rtv = render_target(w, h, &out);
            present_d3d_draw(view, 640, 480, rtv, w, h);
            got = read(out);
            ASSERT_EQ(got.size(), (size_t)w * h);
        }
        EXPECT_EQ(got[c.y * w + c.x] & 0xFFFFFF, c.picture ? 0x30C060u : 0u)
            << c.w << "x" << c.h << (c.stretch ? " stretched" : "") << " at " << c.x << "," << c.y;
    }
}

// RECOMP_PRESENT_FILTER: a black and a white texel stretched over 8 pixels;
// the fourth samples a quarter of the way from the black texel's centre.
TEST_F(PresentOffscreen, filter_switch_picks_point_or_linear)
{
    static const struct {
        const char* text;
        int lo, hi; // blue of pixel 3
    } cases[] = {{"point", 0, 0}, {"Point", 0, 0}, {"linear", 90, 102}, {nullptr, 90, 102}};
    present_set_stretch(1);
    for (const auto& c : cases) {
        env("RECOMP_PRESENT_FILTER", c.text);
        for (IUnknown* o : made_)
            o->Release();
        made_.clear();
        start_presenter();
        ID3D11Texture2D* out = nullptr;
        ID3D11RenderTargetView* rtv = render_target(8, 1, &out);
        present_d3d_draw(source({0xFF000000, 0xFFFFFFFF}, 2, 1), 2, 1, rtv, 8, 1);
        const Image got = read(out);
        ASSERT_EQ(got.size(), 8u);
        EXPECT_GE((int)(got[3] & 0xFF), c.lo) << (c.text ? c.text : "(unset)");
        EXPECT_LE((int)(got[3] & 0xFF), c.hi) << (c.text ? c.text : "(unset)");
        EXPECT_EQ(got[7] & 0xFFFFFF, 0xFFFFFFu);
    }
}

// The upscalers fail to compile: one report, then the plain stretch for the
// rest of the run.
TEST_F(PresentOffscreen, upscaler_compile_failure_falls_back_to_the_plain_stretch)
{
    const Image src(8 * 6, 0xFF8040C0);
    ID3D11ShaderResourceView* view = source(src, 8, 6);
    present_set_upscaling(1);
    present_d3d_force_failure(3);
    StderrCapture err;
    for (int frame = 0; frame < 2; ++frame) {
        ID3D11Texture2D* out = nullptr;
        ID3D11RenderTargetView* rtv = render_target(16, 12, &out);
        present_d3d_draw(view, 8, 6, rtv, 16, 12);
        EXPECT_EQ(read(out)[6 * 16 + 8] & 0xFFFFFF, 0x8040C0u) << "frame " << frame;
    }
    present_d3d_force_failure(0);
    const std::string log = err.take();
    const std::string line = "[D3D] upscaler shaders failed; using the plain stretch";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find(line), log.rfind(line)) << "reported once";
    EXPECT_EQ(present_upscaler_prepare(16, 12), 0) << "not tried again";
}

// The back end publishes its frame; the presenter opens it by its handle and
// draws it under the keyed mutex. A handle it cannot open is reported once
// and the presenter keeps drawing the guest's pixels.
TEST_F(PresentOffscreen, shared_frame_is_opened_or_refused)
{
    StderrCapture err;
    present_shared_frame_set((void*)(uintptr_t)0x7FFF0000, 16, 16); // no such resource
    present_shared_frame_follow();
    present_shared_frame_follow(); // the same publication: not tried again
    EXPECT_EQ(present_d3d.shared_tex, nullptr);
    std::string log = err.take();
    const std::string refused = "[D3D] could not open the render back end's frame; using the guest's pixels";
    EXPECT_NE(log.find(refused), std::string::npos) << log;
    EXPECT_EQ(log.find(refused), log.rfind(refused)) << "reported once per publication";
    present_set_vsync(0);
    EXPECT_EQ(present_idle_ms(), 16u) << "a frame not opened here is not polled for";

    // The back end's own shared texture, with the presenter's sink in place.
    static const GpuSharedFrameSink sink = {present_shared_frame_set, present_shared_frame_signal};
    gpu_shared_frame_sink_install(&sink);
    start();
    nv2a_presented_surface()->offset = D3T_SURFACE;
    const GpuTarget t = target();
    const GpuRenderState s = opaque();
    gpu_clear(&t, &s, 0xF0, 0xFF2080E0, 0);
    gpu_frame_end(nullptr);
    log = err.take();
    if (gpu_d3d.shared_failed) {
        // This driver shares no textures: the window keeps the guest's pixels.
        EXPECT_NE(log.find("shared frame texture failed"), std::string::npos) << log;
    } else {
        ASSERT_NE(present_shared_frame_get().handle, nullptr);
        EXPECT_EQ(present_shared_frame_count(), 1u);
        present_shared_frame_follow();
        log = err.take();
        if (!present_d3d.shared_tex) {
            EXPECT_NE(log.find(refused), std::string::npos) << log;
        } else {
            EXPECT_EQ(present_d3d.shared_w, D3T_SIZE);
            EXPECT_EQ(present_idle_ms(), 1u) << "an open frame without vsync is polled for";
            ASSERT_EQ(present_d3d.shared_mutex->AcquireSync(0, 1000), S_OK);
            ID3D11Texture2D* out = nullptr;
            ID3D11RenderTargetView* rtv = render_target(D3T_SIZE, D3T_SIZE, &out);
            present_d3d_draw(present_d3d.shared_srv, D3T_SIZE, D3T_SIZE, rtv, D3T_SIZE, D3T_SIZE);
            present_d3d.shared_mutex->ReleaseSync(0);
            EXPECT_EQ(read(out)[8 * D3T_SIZE + 8] & 0xFFFFFF, 0x2080E0u) << "the back end's cleared frame";
        }
    }
    nv2a_presented_surface()->offset = 0;
    gpu_shared_frame_sink_install(nullptr);
}

} // namespace
