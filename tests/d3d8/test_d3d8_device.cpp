// Device creation and release, the statistics line, presentation of a
// cleared target (with a screenshot kept beside the test) and gamma.
#include <cstdlib>

#include "runtime/kernel/hal/kernel_hal.h"
#include "tests/d3d8/d3d8_test_util.h"
#include "tests/kit/window_capture.h"

static uint32_t fake_now;
static uint32_t fake_clock(void) { return fake_now; }

TEST(d3d8_device, creation_defaults_and_bad_arguments)
{
    HWND win = d3d8_test_window();
    D3D8Object* d3d = Direct3DCreate8(220);
    D3D8Device* dev = nullptr;
    EXPECT_EQ(d3d->CreateDevice(0, 1, win, 0, nullptr, &dev), D3D8_E_INVALIDARG);
    D3D8PresentParameters pp = {};
    pp.windowed = TRUE;
    EXPECT_EQ(d3d->CreateDevice(0, 1, win, 0, &pp, nullptr), D3D8_E_INVALIDARG);

    StderrCapture err;
    ASSERT_EQ(d3d->CreateDevice(0, 1, win, 0, &pp, &dev), D3D8_OK);
    EXPECT_NE(err.take().find("D3D8: Device created (640x480)\n"), std::string::npos);
    EXPECT_EQ(pp.device_window, win); // the focus window is written back
    EXPECT_EQ(d3d8_backbuffer_width(), 640u);
    EXPECT_EQ(d3d8_backbuffer_height(), 480u);
    D3D8Surface* back = nullptr;
    ASSERT_EQ(dev->GetBackBuffer(0, 0, &back), D3D8_OK);
    D3D8SurfaceDesc desc = {};
    back->GetDesc(&desc);
    EXPECT_EQ(desc.width, 640u);
    EXPECT_EQ(desc.height, 480u);
    EXPECT_EQ(desc.format, (uint32_t)D3D8FMT_X8R8G8B8);
    // The back buffer has no render-target view of its own.
    StderrCapture err2;
    EXPECT_EQ(dev->SetRenderTarget(back, nullptr), D3D8_E_INVALIDARG);
    EXPECT_EQ(err2.take(), "D3D8: SetRenderTarget on non-renderable surface\n");
    back->Release();

    // Defaults the state starts from.
    static const struct {
        uint32_t state, value;
    } defaults[] = {{7, 1}, {8, 3}, {9, 2}, {14, 1}, {19, 2}, {20, 1}, {22, 3}, {23, 4}, {25, 8}, {168, 15}, {27, 0}};
    for (const auto& c : defaults) {
        uint32_t v = 0xDEAD;
        dev->GetRenderState(c.state, &v);
        EXPECT_EQ(v, c.value) << "state " << c.state;
    }
    uint32_t tci = 0;
    dev->GetTextureStageState(3, D3D8TSS_TEXCOORDINDEX, &tci);
    EXPECT_EQ(tci, 3u);
    D3D8Viewport vp = {};
    dev->GetViewport(&vp);
    EXPECT_EQ(vp.width, 640u);
    EXPECT_EQ(vp.height, 480u);
    EXPECT_EQ(vp.max_z, 1.0f);

    EXPECT_EQ(dev->AddRef(), 2u);
    EXPECT_EQ(dev->Release(), 1u);
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(d3d8_device11(), nullptr);
    DestroyWindow(win);
}

TEST(d3d8_device, second_creation_releases_the_first_devices_objects)
{
    HWND win = d3d8_test_window();
    D3D8PresentParameters pp = {};
    pp.windowed = TRUE;
    pp.device_window = win;
    D3D8Device* dev = nullptr;
    ASSERT_EQ(Direct3DCreate8(0)->CreateDevice(0, 1, win, 0, &pp, &dev), D3D8_OK);
    // Objects built on the first device: the ring, state objects, a gamma pass.
    const D3D8TestVertex tri[3] = {{0, 0, 0, 1, ~0u, 0, 0}, {8, 0, 0, 1, ~0u, 0, 0}, {0, 8, 0, 1, ~0u, 0, 0}};
    dev->SetVertexShader(D3D8_TEST_FVF);
    EXPECT_EQ(dev->DrawPrimitiveUP(D3D8PT_TRIANGLELIST, 1, tri, sizeof tri[0]), D3D8_OK);
    // A target and a texture of the first device, still bound.
    D3D8Surface* rt = nullptr;
    ASSERT_EQ(dev->CreateRenderTarget(8, 8, D3D8FMT_A8R8G8B8, D3D8_MULTISAMPLE_NONE, FALSE, &rt), D3D8_OK);
    ASSERT_EQ(dev->SetRenderTarget(rt, nullptr), D3D8_OK);
    D3D8Texture* tex = nullptr;
    ASSERT_EQ(dev->CreateTexture(4, 4, 1, 0, D3D8FMT_A8R8G8B8, 0, &tex), D3D8_OK);
    ASSERT_EQ(dev->SetTexture(1, tex), D3D8_OK);
    ID3D11Device* first = d3d8_device11();
    ASSERT_NE(first, nullptr);
    first->AddRef();
    ASSERT_EQ(Direct3DCreate8(0)->CreateDevice(0, 1, win, 0, &pp, &dev), D3D8_OK);
    EXPECT_NE(d3d8_device11(), first);
    D3D8Surface* got = rt;
    EXPECT_EQ(dev->GetRenderTarget(&got), D3D8_OK);
    EXPECT_EQ(got, nullptr); // the new device draws into its own back buffer
    D3D8BaseTexture* bound = tex;
    EXPECT_EQ(dev->GetTexture(1, &bound), D3D8_OK);
    EXPECT_EQ(bound, nullptr);
    EXPECT_EQ(rt->Release(), 0u);
    EXPECT_EQ(tex->Release(), 0u);
    EXPECT_EQ(first->Release(), 0u); // ours was the last reference
    EXPECT_EQ(dev->Release(), 0u);
    DestroyWindow(win);
}

TEST_F(D3D8Test, statistics_line_after_2000_ms)
{
    d3d8_dev.stats = {};
    d3d8_test_set_clock(fake_clock);
    StderrCapture err;
    fake_now = 1000;
    dev_->BeginScene();
    dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, 0, 1.0f, 0);
    dev_->EndScene();
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    fake_now = 2999;              // 1999 ms: not yet
    dev_->SetRenderState(300, 1); // counted though not stored
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(err.take().find("[D3D]"), std::string::npos);
    fake_now = 3000;
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(err.take(), "  [D3D] 2.0s: 3 present (1.5 fps), 1 begin, 1 end, 1 clear, 0 draw, 0 xform, 1 rs, 0 tex\n");
    fake_now = 4999;
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(err.take(), "");
    fake_now = 5000;
    dev_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(err.take(), "  [D3D] 2.0s: 2 present (1.0 fps), 0 begin, 0 end, 0 clear, 0 draw, 0 xform, 0 rs, 0 tex\n");
    d3d8_test_set_clock(nullptr);
}

TEST_F(D3D8Test, present_of_a_cleared_target_reaches_the_window)
{
    ShowWindow(window_, SW_SHOW);
    SetWindowPos(window_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
    int cw = 0, ch = 0;
    std::vector<uint32_t> px;
    // The window may need a few frames before the swap reaches the screen.
    for (int i = 0; i < 100; ++i) {
        dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, 0xFF2080C0, 1.0f, 0);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D8_OK);
        Sleep(20);
        px = window_client_pixels(window_, &cw, &ch);
        if (!px.empty() && (px[px.size() / 2] & 0xFFFFFF) == 0x2080C0)
            break;
    }
    write_bmp32("d3d8_present_screenshot.bmp", px, cw, ch); // kept beside the test
    ASSERT_EQ(cw, 640);
    ASSERT_EQ(ch, 480);
    for (int y : {1, 240, 478})
        for (int x : {1, 320, 638})
            EXPECT_EQ(px[(size_t)y * cw + x] & 0xFFFFFF, 0x2080C0u) << x << "," << y;
}

TEST_F(D3D8Test, gamma_pass_maps_through_the_ramp_and_is_undone_after_the_swap)
{
    auto centre = [&]() {
        D3D8Surface* back = nullptr;
        EXPECT_EQ(dev_->GetBackBuffer(0, 0, &back), D3D8_OK);
        D3D8LockedRect lr = {};
        uint32_t v = 0;
        if (back && back->LockRect(&lr, nullptr, D3D8_LOCK_READONLY) == D3D8_OK) {
            std::memcpy(&v, (uint8_t*)lr.bits + 16 * lr.pitch + 16 * 4, 4);
            back->UnlockRect();
        }
        if (back)
            back->Release();
        return v; // R8G8B8A8 bytes, red lowest
    };
    D3D8GammaRamp ramp;
    dev_->GetGammaRamp(&ramp);
    EXPECT_EQ(ramp.green[255], 65535); // identity until set
    EXPECT_EQ(ramp.blue[1], 257);

    dev_->Clear(0, nullptr, D3D8_CLEAR_TARGET, 0xFF406080, 1.0f, 0);
    EXPECT_EQ(d3d8_gamma_pass(), D3D8_FALSE); // identity: nothing drawn
    EXPECT_EQ(centre(), 0xFF806040u);

    for (int i = 0; i < 256; ++i)
        ramp.red[i] = (uint16_t)(65535 - i * 257); // red inverted
    dev_->SetGammaRamp(0, &ramp);
    ASSERT_EQ(d3d8_gamma_pass(), D3D8_OK); // compiles the vs_4_0 / ps_4_0 pass
    EXPECT_EQ(centre(), 0xFF8060BFu);
    EXPECT_EQ(d3d8_gamma_pass(), D3D8_E_UNEXPECTED); // still pending
    d3d8_gamma_restore();
    EXPECT_EQ(centre(), 0xFF806040u);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D8_OK);
    EXPECT_EQ(centre(), 0xFF806040u); // the next frame starts uncorrected

    for (int i = 0; i < 256; ++i)
        ramp.red[i] = (uint16_t)(i * 257);
    dev_->SetGammaRamp(0, &ramp); // identity again: off
    EXPECT_EQ(d3d8_gamma_pass(), D3D8_FALSE);
}

static void print_exit_reason(const char* reason) { std::fprintf(stderr, "exit hook ran: %s\n", reason); }

TEST_F(D3D8Test, quit_message_ends_the_process_after_the_exit_hooks)
{
    for (int quiet = 0; quiet < 2; ++quiet)
        EXPECT_EXIT(
            {
                kernel_exit_hook_add(print_exit_reason);
                PostQuitMessage(0);
                if (quiet)
                    dev_->PresentQuiet();
                else
                    dev_->Present(nullptr, nullptr, nullptr, nullptr);
                std::fprintf(stderr, "still running\n");
                std::exit(3);
            },
            ::testing::ExitedWithCode(0), "exit hook ran: window");
}
