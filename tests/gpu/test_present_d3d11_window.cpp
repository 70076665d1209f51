// The framebuffer window presenting through Direct3D 11 under Xvfb: a frame
// drawn from a push buffer (by the CPU path, and by the Direct3D 11 back end,
// whose shared frame the presenter opens or, where the driver shares no
// textures, replaces by the guest's pixels) seen in the presenter's own
// screenshots, letterboxed and upscaled after a resize; the fall-back to GDI
// when the device or the shader fails; and closing the window, which runs
// the exit hooks and exits 0 on this path too.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_d3d11.h"
#include "runtime/gpu/gpu_d3d11_internal.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/present.h"
#include "runtime/gpu/present_d3d11_internal.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "tests/gpu/golden_scene.h"
#include "tests/kit/child_test.h"

namespace {

enum : uint32_t {
    PDW_SURFACE = 0x80400000,
    PDW_CLEAR = 0xFF102040,
    PDW_QUAD = 0xFFE0C020,
};

bool pdw_wait(const std::function<bool()>& done, int ms = 10000)
{
    for (int t = 0; t < ms; t += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

struct Shot {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    uint32_t at(uint32_t x, uint32_t y) const { return px[(size_t)y * w + x] & 0xFFFFFF; }
};

// A 32-bit top-down BMP as the presenter writes it; empty when it is not one.
Shot pdw_read_bmp(const std::string& path)
{
    Shot s;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return s;
    uint8_t h[54] = {};
    int32_t w = 0, hh = 0;
    uint32_t size = 0;
    if (std::fread(h, 1, sizeof h, f) == sizeof h && h[0] == 'B' && h[1] == 'M' && h[28] == 32) {
        std::memcpy(&size, h + 2, 4);
        std::memcpy(&w, h + 18, 4);
        std::memcpy(&hh, h + 22, 4);
    }
    if (w > 0 && hh < 0 && size == 54 + (uint32_t)w * (uint32_t)-hh * 4) {
        s.px.resize((size_t)w * -hh);
        if (std::fread(s.px.data(), 4, s.px.size(), f) == s.px.size())
            s.w = (uint32_t)w, s.h = (uint32_t)-hh;
        else
            s.px.clear();
    }
    std::fclose(f);
    return s;
}

class PresentD3dWindow : public PlacedWindow, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        char dir[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        shot_ = std::string(dir) + "pdw_shot_" + std::to_string(GetCurrentProcessId());
        for (const auto& [name, value] : std::vector<std::pair<const char*, std::string>>{
                 {"RECOMP_PB_EXEC", "1"},
                 {"RECOMP_FB_WINDOW", "1"},
                 {"RECOMP_WINDOW_SCALE", "1"},
                 {"RECOMP_D3D_PRESENT", "1"},
                 {"RECOMP_PRESENT_SHOT", shot_},
                 {"RECOMP_PRESENT_FILTER", "point"},
                 {"RECOMP_PRESENT_VSYNC", "0"},
             })
            env(name, value.c_str());
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_flip_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_d3d11_reset();
        present_reset_for_test();
        gpu_services = GpuServices{};
        present_install();
    }
    void TearDown() override
    {
        present_reset_for_test();
        present_d3d_force_failure(0);
        gpu_d3d11_reset();
        gpu_shared_frame_sink_install(nullptr);
        gpu_services = GpuServices{};
        for (const char* n : set_)
            gpu_setenv(n, nullptr);
        DeleteFileA((shot_ + ".req").c_str());
        DeleteFileA((shot_ + ".bmp").c_str());
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    void env(const char* name, const char* value)
    {
        gpu_setenv(name, value);
        set_.push_back(name);
    }
    HWND open_window()
    {
        present_window_start();
        pdw_wait([] { return present_window_handle() != nullptr; });
        return (HWND)present_window_handle();
    }
    // Asks the presenter for a screenshot; empty when none came.
    Shot screenshot()
    {
        const std::string req = shot_ + ".req", bmp = shot_ + ".bmp";
        DeleteFileA(bmp.c_str());
        if (FILE* f = std::fopen(req.c_str(), "w"))
            std::fclose(f);
        // Consumed by the next frame the presenter draws.
        if (!pdw_wait([&] { return GetFileAttributesA(req.c_str()) == INVALID_FILE_ATTRIBUTES; }))
            return Shot{};
        return pdw_read_bmp(bmp);
    }
    // Screenshots until the quad's centre shows (the back end's picture
    // reaches guest memory a flip late); the last one taken.
    Shot screenshot_showing(uint32_t x, uint32_t y)
    {
        Shot s;
        pdw_wait([&] {
            s = screenshot();
            return s.w > x && s.h > y && s.at(x, y) == (PDW_QUAD & 0xFFFFFF);
        });
        return s;
    }
    // The quad of the CPU window test: a clear, then 160..480 x 120..360.
    static void draw_scene(int flips)
    {
        SceneBuilder b;
        b.window_quad(PDW_SURFACE, PDW_CLEAR, PDW_QUAD);
        for (int i = 0; i < flips; ++i) {
            b.m1(0x0124, 1);
            b.m1(0x0130, 0);
        }
        StderrCapture quiet;
        b.run();
    }

    std::string shot_;
    std::vector<const char*> set_;
};

// Parameter 0: the CPU path draws; 1: the Direct3D 11 back end draws.
TEST_P(PresentD3dWindow, shows_a_frame_drawn_from_a_push_buffer)
{
    StderrCapture err;
    if (GetParam() == 1) {
        gpu_backend_init();
        ASSERT_NE(nv2a_backend(), nullptr) << err.take();
    }
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pdw_wait([] { return present_d3d_active() != 0; })) << err.take();
    draw_scene(GetParam() == 1 ? 3 : 1);
    Shot s = screenshot_showing(320, 240);
    const std::string name = GetParam() == 1 ? "present_d3d11_backend_screenshot" : "present_d3d11_screenshot";
    if (!s.px.empty())
        present_write_bmp32((name + ".bmp").c_str(), (const uint8_t*)s.px.data(), s.w * 4, s.w, s.h);
    const std::string log = err.take();
    EXPECT_NE(log.find("[D3D] presenting through D3D11 (640x480 frame, vsync off, point filter)"), std::string::npos)
        << log;
    ASSERT_EQ(s.w, PRESENT_W) << log;
    ASSERT_EQ(s.h, PRESENT_H);
    EXPECT_EQ(GetFileAttributesA((shot_ + ".req").c_str()), INVALID_FILE_ATTRIBUTES) << "the request is consumed";
    static const struct {
        uint32_t x, y, rgb;
    } probes[] = {{10, 10, PDW_CLEAR},  {159, 240, PDW_CLEAR}, {160, 120, PDW_QUAD},
                  {479, 359, PDW_QUAD}, {480, 240, PDW_CLEAR}, {600, 400, PDW_CLEAR}};
    for (const auto& p : probes)
        EXPECT_EQ(s.at(p.x, p.y), p.rgb & 0xFFFFFF) << p.x << "," << p.y;
    // With the back end, the picture came through its shared frame or, where
    // the driver shares no textures (gpu_d3d.shared_failed), from guest
    // memory: either way the same pixels.

    // A wider client area: the swap chain follows it and the picture keeps
    // its aspect with black bars; with upscaling on, a larger viewport goes
    // through the upscalers and a flat area keeps its colour.
    static const struct {
        int upscaling;
        int32_t cw, ch;
        uint32_t bar_x, pic_x, pic_y;
    } sizes[] = {{0, 960, 480, 100, 480, 240}, {1, 1120, 720, 40, 560, 360}};
    for (const auto& c : sizes) {
        present_set_upscaling(c.upscaling);
        RECT r = {0, 0, c.cw, c.ch};
        AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
        SetWindowPos(w, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER);
        s = screenshot_showing(c.pic_x, c.pic_y);
        ASSERT_EQ(s.w, (uint32_t)c.cw) << "the back buffer follows the client area";
        ASSERT_EQ(s.h, (uint32_t)c.ch);
        EXPECT_EQ(s.at(c.bar_x, c.pic_y), 0u) << c.cw << "x" << c.ch << ": a black bar";
        EXPECT_EQ(s.at(c.cw - 1 - c.bar_x, c.pic_y), 0u) << c.cw << "x" << c.ch;
        EXPECT_EQ(s.at(c.pic_x, c.pic_y), PDW_QUAD & 0xFFFFFF) << c.cw << "x" << c.ch;
    }
    if (!s.px.empty())
        present_write_bmp32((name + "_upscaled.bmp").c_str(), (const uint8_t*)s.px.data(), s.w * 4, s.w, s.h);
}

INSTANTIATE_TEST_SUITE_P(DrawPath, PresentD3dWindow, ::testing::Values(0, 1));

// The device or the present shader fails: the reasons are reported and the
// window shows guest memory through GDI.
TEST_F(PresentD3dWindow, a_failed_start_stays_on_gdi)
{
    static const struct {
        int stage;
        const char* lines[2];
    } cases[] = {
        {1, {"[D3D] device/swap chain failed (0x887A0004); staying on GDI", nullptr}},
        {2, {"[D3D] present shader vs: failed", "[D3D] present resources failed; staying on GDI"}},
    };
    guest_fill(PDW_SURFACE, 0, PRESENT_FRAME_BYTES);
    for (uint32_t i = 0; i < PRESENT_W * PRESENT_H; ++i)
        guest_st32(PDW_SURFACE + 4 * i, PDW_QUAD);
    for (const auto& c : cases) {
        present_reset_for_test();
        present_d3d_force_failure(c.stage);
        StderrCapture err;
        HWND w = open_window();
        ASSERT_NE(w, nullptr);
        present_set_display_surface(PDW_SURFACE, PRESENT_W * 4);
        std::string log;
        EXPECT_TRUE(pdw_wait([&] {
            log += err.take();
            return log.find("staying on GDI") != std::string::npos;
        })) << log;
        for (const char* line : c.lines)
            if (line)
                EXPECT_NE(log.find(line), std::string::npos) << "stage " << c.stage << ": " << log;
        EXPECT_EQ(present_d3d_active(), 0);
        // GDI paints the guest's pixels into the client area.
        EXPECT_TRUE(pdw_wait([w] {
            HDC dc = GetDC(w);
            const COLORREF px = GetPixel(dc, 320, 240);
            ReleaseDC(w, dc);
            return px == RGB(0xE0, 0xC0, 0x20);
        })) << "stage "
            << c.stage;
    }
}

// The second process's half of the close test: opens the window on the
// Direct3D path, closes it and must never come back from the close.
TEST_F(PresentD3dWindow, child_closes_its_window)
{
    char marker[MAX_PATH];
    if (!GetEnvironmentVariableA("PDW_CLOSE_MARKER", marker, sizeof marker))
        GTEST_SKIP() << "run by closing_the_window_runs_the_exit_hooks_and_exits_0";
    static std::string marker_path;
    marker_path = marker;
    kernel_exit_hook_add([](const char* reason) {
        if (FILE* f = std::fopen(marker_path.c_str(), "w")) {
            std::fputs(reason, f);
            std::fclose(f);
        }
    });
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(pdw_wait([] { return present_d3d_active() != 0; })) << "not on the Direct3D path";
    PostMessageW(w, WM_CLOSE, 0, 0);
    Sleep(10000);
    ADD_FAILURE() << "the process outlived its window";
    ExitProcess(3);
}

TEST_F(PresentD3dWindow, closing_the_window_runs_the_exit_hooks_and_exits_0)
{
    const ChildTestRun run = run_test_in_child("PresentD3dWindow.child_closes_its_window", "PDW_CLOSE_MARKER");
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.note, "window");
}

} // namespace
