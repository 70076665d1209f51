// The settings overlay in the real framebuffer window under Xvfb, wired as
// start-up wires it: F1 posted to the window opens the menu over a frame
// drawn from a push buffer, Left on "Render Scale" wraps it to High and the
// value is in settings.ini at once; F1 closes it again. A screenshot of the
// open menu is kept in the build's artifacts/overlay folder.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/boot/boot.h"
#include "runtime/core/core_services.h"
#include "runtime/core/overlay.h"
#include "runtime/core/settings.h"
#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/nv2a_flip.h"
#include "runtime/gpu/present.h"
#include "runtime/kernel/kernel_services.h"
#include "tests/gpu/golden_scene.h"
#include "tests/kit/window_capture.h"

namespace {

enum : uint32_t {
    OWT_SURFACE = 0x80400000,
    OWT_CLEAR = 0xFF3060A0,
    OWT_QUAD = 0xFFE0C020,
};

bool wait_for(bool (*done)(void), int ms = 10000)
{
    for (int t = 0; t < ms && !done(); t += 10)
        Sleep(10);
    return done();
}

// ---- A small PNG writer (stored deflate blocks) for the screenshot --------

uint32_t png_crc(const uint8_t* p, size_t n, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void png_be32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back((uint8_t)(v >> s));
}

void png_chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    png_be32(out, (uint32_t)data.size());
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    png_be32(out, png_crc(body.data(), body.size()));
}

// 32-bit B, G, R, x pixels, top-down, written as 24-bit RGB.
bool write_png(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    std::vector<uint8_t> raw;
    for (int y = 0; y < h; y++) {
        raw.push_back(0);
        for (int x = 0; x < w; x++) {
            const uint32_t p = px[(size_t)y * w + x];
            raw.insert(raw.end(), {(uint8_t)(p >> 16), (uint8_t)(p >> 8), (uint8_t)p});
        }
    }
    std::vector<uint8_t> z = {0x78, 0x01};
    uint32_t a = 1, b = 0;
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {(uint8_t)n, (uint8_t)(n >> 8), (uint8_t)~n, (uint8_t)(~n >> 8)});
        z.insert(z.end(), raw.begin() + at, raw.begin() + at + n);
        at += n;
        if (at == raw.size())
            break;
    }
    for (uint8_t c : raw)
        a = (a + c) % 65521, b = (b + a) % 65521;
    png_be32(z, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    png_be32(ihdr, (uint32_t)w);
    png_be32(ihdr, (uint32_t)h);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    png_chunk(out, "IHDR", ihdr);
    png_chunk(out, "IDAT", z);
    png_chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    std::fclose(f);
    return ok;
}

std::string artifact_dir(void)
{
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir(exe);
    dir = dir.substr(0, dir.find_last_of('\\')) + "\\..\\artifacts";
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\overlay";
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

std::string g_ini;
int stored_scale(void) { return (int)GetPrivateProfileIntA("display", "resolution_scale", -7, g_ini.c_str()); }

class OverlayWindowTest : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        for (const auto& e : ENV)
            gpu_setenv(e[0], e[1]);
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        const char* old = std::getenv("LOCALAPPDATA");
        saved_ = old ? old : "";
        base_ = std::string(cwd) + "\\overlay_window_appdata";
        CreateDirectoryA(base_.c_str(), nullptr);
        CreateDirectoryA((base_ + "\\ZephRecomp").c_str(), nullptr);
        g_ini = base_ + "\\ZephRecomp\\settings.ini";
        FILE* f = std::fopen(g_ini.c_str(), "wb");
        std::fputs("[display]\r\nresolution_scale=1\r\nsprite_filter=0\r\n", f);
        std::fclose(f);
        _putenv_s("LOCALAPPDATA", base_.c_str());
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_flip_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        overlay_reset_for_test();
        // Start-up's order: the tables, the settings (which install the
        // overlay), then the window's keyboard entries.
        boot_services_install();
        settings_load_video();
        boot_present_install();
    }
    void TearDown() override
    {
        present_reset_for_test(); // ends the window thread and with it the popup
        overlay_reset_for_test();
        present_hooks_install(nullptr);
        core_services = CoreServices{};
        gpu_services = GpuServices{};
        kernel_services = KernelServices{};
        for (const auto& e : ENV)
            gpu_setenv(e[0], nullptr);
        _putenv_s("LOCALAPPDATA", saved_.c_str());
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    static constexpr const char* ENV[][2] = {{"RECOMP_PB_EXEC", "1"},
                                             {"RECOMP_FB_WINDOW", "1"},
                                             {"RECOMP_WINDOW_SCALE", "1"},
                                             {"RECOMP_FB_PLAIN_TITLE", "Zephduel 2"}};
    std::string saved_, base_;
};

// A 640 x 480 frame: the clear colour with a quad in the middle.
void draw_frame(void)
{
    SceneBuilder b;
    b.m1(0x0208, 0x08 | 0x100);
    b.m1(0x0200, PRESENT_W << 16);
    b.m1(0x0204, PRESENT_H << 16);
    b.m1(0x020C, PRESENT_W * 4);
    b.m1(0x0210, OWT_SURFACE);
    b.m1(0x1D90, OWT_CLEAR);
    b.m1(0x1D8C, 0xFFFFFF00);
    b.m1(0x1D94, 0xF1);
    b.arrays();
    b.draw(8, {{160, 120, 0, 1, OWT_QUAD, 0, 0},
               {480, 120, 0, 1, OWT_QUAD, 0, 0},
               {480, 360, 0, 1, OWT_QUAD, 0, 0},
               {160, 360, 0, 1, OWT_QUAD, 0, 0}});
    b.m1(0x0124, 1);
    b.m1(0x0130, 0);
    StderrCapture quiet;
    b.run();
}

uint32_t rgb(uint32_t p) { return p & 0xFFFFFF; }

TEST_F(OverlayWindowTest, f1_opens_the_menu_and_render_scale_is_saved)
{
    present_window_start();
    ASSERT_TRUE(wait_for([] { return present_window_handle() != nullptr; }));
    HWND w = (HWND)present_window_handle();
    draw_frame();
    static HWND s_w;
    s_w = w;
    ASSERT_TRUE(wait_for([] {
        int cw, ch;
        const std::vector<uint32_t> px = window_screen_pixels(s_w, &cw, &ch);
        return cw == (int)PRESENT_W && rgb(px[240 * cw + 320]) == rgb(OWT_QUAD);
    })) << "the frame never showed";

    PostMessageW(w, WM_KEYDOWN, VK_F1, 1);
    ASSERT_TRUE(wait_for([] { return overlay_is_open() == 1; })) << "F1 did not open the menu";
    ASSERT_TRUE(wait_for([] { return overlay_window_for_test() && IsWindowVisible((HWND)overlay_window_for_test()); }));
    HWND popup = (HWND)overlay_window_for_test();
    EXPECT_EQ(GetWindow(popup, GW_OWNER), w) << "owned by the framebuffer window";
    const LONG_PTR ex = GetWindowLongPtrW(popup, GWL_EXSTYLE);
    EXPECT_EQ(ex & (WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW),
              (LONG_PTR)(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW));
    RECT pr;
    GetWindowRect(popup, &pr);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(pr.left, origin.x) << "laid over the client area";
    EXPECT_EQ(pr.top, origin.y);
    EXPECT_EQ(pr.right - pr.left, (LONG)PRESENT_W);
    EXPECT_EQ(pr.bottom - pr.top, (LONG)PRESENT_H);
    EXPECT_EQ(GetForegroundWindow() == popup, false) << "never activated";

    // Left on "Render Scale" (Original) wraps to High and is saved at once.
    PostMessageW(w, WM_KEYDOWN, VK_LEFT, 1);
    EXPECT_TRUE(wait_for([] { return stored_scale() == 3; })) << "settings.ini has " << stored_scale();
    SettingsVideo v;
    settings_video_get(&v);
    EXPECT_EQ(v.resolution_scale, 3);
    EXPECT_STREQ(overlay_row(OVERLAY_ITEM_RENDER_SCALE).value_text, "High");

    // The menu as the screen shows it: 640 x 480 gives rows of 33 pixels in
    // a 561 x 471 box at (39, 4) with a 13-pixel border; row 0 (selected)
    // spans y 50-76 from x 50.
    Sleep(300);
    int cw = 0, ch = 0;
    const std::vector<uint32_t> px = window_screen_pixels(w, &cw, &ch);
    EXPECT_TRUE(write_png(artifact_dir() + "\\overlay_menu.png", px, cw, ch));
    ASSERT_EQ(cw, (int)PRESENT_W);
    EXPECT_EQ(rgb(px[6 * cw + 41]), 0xFF7A00u) << "border";
    EXPECT_EQ(rgb(px[20 * cw + 60]), 0x0E1628u) << "panel";
    EXPECT_EQ(rgb(px[52 * cw + 53]), 0xFF7A00u) << "selected row";
    EXPECT_EQ(rgb(px[(50 + 33) * cw + 53]), 0x343C4Eu) << "next row";

    PostMessageW(w, WM_KEYDOWN, VK_F1, 1);
    EXPECT_TRUE(wait_for([] { return overlay_is_open() == 0; })) << "F1 did not close the menu";
    EXPECT_TRUE(wait_for([] { return !IsWindowVisible((HWND)overlay_window_for_test()); }));
    EXPECT_EQ(stored_scale(), 3);

    // Esc: the quit confirmation, NO chosen; Esc again closes it.
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 1);
    ASSERT_TRUE(wait_for([] { return overlay_is_open() == 1; })) << "Esc did not open the confirmation";
    EXPECT_EQ(overlay_view().mode, OVERLAY_MODE_CONFIRM);
    Sleep(300);
    const std::vector<uint32_t> quit = window_screen_pixels(w, &cw, &ch);
    EXPECT_TRUE(write_png(artifact_dir() + "\\overlay_quit.png", quit, cw, ch));
    // Box 384 x 172 at (128, 154) with a 6-pixel border; the buttons are
    // 115 x 48 from y 253, NO at x 190, YES at x 335.
    EXPECT_EQ(rgb(quit[156 * cw + 130]), 0xFF7A00u) << "border";
    EXPECT_EQ(rgb(quit[165 * cw + 140]), 0x0E1628u) << "panel";
    EXPECT_EQ(rgb(quit[258 * cw + 195]), 0xFF7A00u) << "NO chosen";
    EXPECT_EQ(rgb(quit[258 * cw + 340]), 0x343C4Eu) << "YES not chosen";
    PostMessageW(w, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_TRUE(wait_for([] { return overlay_is_open() == 0; }));
}

} // namespace
