// The framebuffer window: scale and letterbox maths, surface conversion and
// its guest-range check, and (under Xvfb) a window showing a frame drawn from
// a push buffer by the CPU path, its keys, full screen and closing.
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_services.h"
#include "runtime/gpu/present.h"
#include "runtime/gpu/present_d3d11.h"
#include "runtime/kernel/hal/kernel_hal.h"
#include "runtime/kernel/memory/guest_range.h"
#include "runtime/gpu/nv2a_flip.h"
#include "tests/gpu/golden_scene.h"
#include "tests/kit/window_capture.h"
#include "tests/kit/child_test.h"

TEST(PresentMaths, window_scale_and_fit)
{
    static const struct {
        const char* text;
        uint32_t asked;
    } texts[] = {{"9", 2}, {"0", 2}, {"", 2}, {nullptr, 2}, {"x", 2}, {"1", 1}, {"3", 3}, {"8", 8}, {"-2", 2}};
    for (const auto& c : texts)
        EXPECT_EQ(present_scale_from_text(c.text), c.asked) << (c.text ? c.text : "(unset)");

    // A typical overlapped-window frame: 16 wide and 39 tall in all.
    static const struct {
        uint32_t n;
        int32_t work_w, work_h;
        uint32_t fitted;
    } fits[] = {
        {2, 1366, 728, 1},                      // 999 rows do not fit 728
        {2, 1920, 1080, 2}, {8, 1920, 1080, 2}, // shrinks step by step
        {3, 1936, 1479, 3},                     // exactly fits
        {3, 1935, 1479, 2}, {2, 100, 100, 1},   // never below 1
    };
    for (const auto& c : fits)
        EXPECT_EQ(present_fit_scale(c.n, 16, 39, c.work_w, c.work_h), c.fitted) << c.work_w << "x" << c.work_h;
}

TEST(PresentMaths, letterbox_keeps_four_to_three)
{
    static const struct {
        int32_t w, h;
        PresentRect r;
    } cases[] = {
        {1920, 1080, {240, 0, 1440, 1080}}, // bars of 240 on each side
        {640, 480, {0, 0, 640, 480}},
        {1280, 1024, {0, 32, 1280, 960}},
        {800, 1000, {0, 200, 800, 600}},
        {0, 480, {0, 0, 0, 0}},
        {640, -1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const PresentRect r = present_letterbox(c.w, c.h);
        EXPECT_EQ(r.x, c.r.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.r.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.r.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.r.h) << c.w << "x" << c.h;
        if (c.w <= 0 || c.h <= 0)
            continue;
        // The Direct3D presenter places the frame where GDI does unless
        // stretched; stretched it fills the area.
        for (int stretch : {0, 1}) {
            const PresentViewport v = present_d3d_viewport((uint32_t)c.w, (uint32_t)c.h, PRESENT_W, PRESENT_H, stretch);
            const PresentRect want = stretch ? PresentRect{0, 0, c.w, c.h} : c.r;
            EXPECT_FLOAT_EQ(v.x, (float)want.x) << c.w << "x" << c.h << " stretch " << stretch;
            EXPECT_FLOAT_EQ(v.y, (float)want.y) << c.w << "x" << c.h << " stretch " << stretch;
            EXPECT_FLOAT_EQ(v.w, (float)want.w) << c.w << "x" << c.h << " stretch " << stretch;
            EXPECT_FLOAT_EQ(v.h, (float)want.h) << c.w << "x" << c.h << " stretch " << stretch;
        }
    }
}

class PresentSurface : public PlacedWindow {
protected:
    void TearDown() override
    {
        guest_range_reports_reset();
        PlacedWindow::TearDown();
    }
    std::vector<uint32_t> frame = std::vector<uint32_t>(PRESENT_W * PRESENT_H, 0xDEADBEEF);
};

TEST_F(PresentSurface, pitch_picks_the_pixel_size)
{
    const guest_addr s = 0x80400000;
    // Row 0: pixels 0 and 1 set; row 1 (and row 2 for a doubled surface) too.
    static const struct {
        uint32_t pitch, rows;
        uint32_t p0, p1; // the first two source units of rows 0 and 1
        uint32_t want0, want1, want_row1;
    } cases[] = {
        {1280, 1, 0xFFFF, 0xF800, 0x00FFFFFF, 0x00FF0000, 0x00FFFFFF}, // R5G6B5
        {2560, 1, 0x00112233, 0x00445566, 0x00112233, 0x00445566, 0x00112233},
        {5120, 1, 0x00ABCDEF, 0x00999999, 0x00ABCDEF, 0x00000000, 0x00ABCDEF}, // every other word
        {5120, 2, 0x00ABCDEF, 0x00999999, 0x00ABCDEF, 0x00000000, 0x00ABCDEF},
        {1920, 1, 0x00FFFFFF, 0x00FFFFFF, 0, 0, 0}, // 3 bytes: cleared
    };
    for (const auto& c : cases) {
        guest_fill(s, 0, 5120 * 2 * PRESENT_H);
        const uint32_t unit = c.pitch == 1280 ? 2 : 4;
        for (uint32_t row = 0; row < 2; ++row) {
            const guest_addr r = s + c.pitch * (c.pitch == 5120 ? c.rows : 1) * row;
            if (unit == 2) {
                guest_st16(r, (uint16_t)c.p0);
                guest_st16(r + 2, (uint16_t)c.p1);
            } else {
                guest_st32(r, c.p0);
                guest_st32(r + 4, c.p1);
            }
        }
        ASSERT_EQ(present_fill_frame(frame.data(), s, c.pitch, c.rows), 1) << c.pitch;
        EXPECT_EQ(frame[0], c.want0) << c.pitch;
        EXPECT_EQ(frame[1], c.want1) << c.pitch;
        EXPECT_EQ(frame[PRESENT_W], c.want_row1) << c.pitch << " rows " << c.rows;
    }
}

TEST_F(PresentSurface, a_surface_read_only_inside_one_guest_window)
{
    const uint64_t contig_end = (uint64_t)MEMLAYOUT_CONTIG_BASE + MEMLAYOUT_CONTIG_SIZE;
    static const struct {
        int64_t from_end; // start = window end - this
        uint32_t pitch, rows;
        int filled;
    } cases[] = {
        {2560 * 479 + 2560, 2560, 1, 1}, // the last row ends at the window's end
        {2560 * 479 + 2559, 2560, 1, 0}, // one byte past
        {5120 * 479 + 5120, 5120, 2, 0}, // doubled rows reach twice as far
        {5120 * 2 * 479 + 5120, 5120, 2, 1}, {1280 * 479 + 1279, 1280, 1, 0},
    };
    for (const auto& c : cases) {
        StderrCapture quiet;
        std::fill(frame.begin(), frame.end(), 0xDEADBEEF);
        const guest_addr a = (guest_addr)(contig_end - c.from_end);
        EXPECT_EQ(present_fill_frame(frame.data(), a, c.pitch, c.rows), c.filled) << std::hex << a;
        if (!c.filled)
            EXPECT_EQ(frame[0], 0xDEADBEEFu) << "a refused frame is left as it was";
    }
    guest_range_reports_reset();
    StderrCapture err;
    EXPECT_EQ(present_fill_frame(frame.data(), 0xFFFFF000, 2560, 1), 0); // would wrap past 4 GB
    EXPECT_EQ(present_fill_frame(frame.data(), 0x00000000, 2560, 1), 0); // page 0 is no window
    EXPECT_NE(err.take().find("displayed surface"), std::string::npos);
}

TEST(PresentTitle, base_title_is_cut_at_47_characters)
{
    const std::wstring longer(60, L'x');
    EXPECT_EQ(present_set_base_title(longer.c_str(), 60), 47);
    EXPECT_EQ(std::wcslen(present_base_title()), 47u);
    EXPECT_EQ(present_set_base_title(L"ab\0cd", 5), 2);
    EXPECT_STREQ(present_base_title(), L"ab");
    EXPECT_EQ(present_set_base_title(L"zz", 0), 0);
    EXPECT_STREQ(present_base_title(), L"ab");
    present_set_base_title(L"Vura Vovara", 11);
}

TEST(PresentDump, bmp_is_24_bit_bottom_up)
{
    std::vector<uint32_t> frame(PRESENT_W * PRESENT_H, 0x00102030);
    frame[0] = 0x00AABBCC;                           // top-left
    frame[(PRESENT_H - 1) * PRESENT_W] = 0x00112233; // bottom-left
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "fbd", 0, path);
    ASSERT_EQ(present_write_bmp(path, frame.data()), 1);
    std::vector<uint8_t> f;
    if (FILE* in = std::fopen(path, "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
            f.insert(f.end(), buf, buf + n);
        std::fclose(in);
    }
    DeleteFileA(path);
    const uint32_t row = 1920; // 3 x 640, already a multiple of 4
    ASSERT_EQ(f.size(), 54u + row * PRESENT_H);
    auto le32 = [&f](size_t at) {
        return (uint32_t)f[at] | f[at + 1] << 8 | f[at + 2] << 16 | (uint32_t)f[at + 3] << 24;
    };
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(le32(2), 54u + row * PRESENT_H);
    EXPECT_EQ(le32(10), 54u);
    EXPECT_EQ(le32(18), PRESENT_W);
    EXPECT_EQ(le32(22), PRESENT_H) << "positive height: bottom-up";
    EXPECT_EQ(f[28], 24);
    // The first stored row is the bottom one, blue first.
    EXPECT_EQ(f[54], 0x33);
    EXPECT_EQ(f[56], 0x11);
    EXPECT_EQ(f[54 + row * (PRESENT_H - 1)], 0xCC);
    EXPECT_EQ(f[54 + row * (PRESENT_H - 1) + 2], 0xAA);
    EXPECT_EQ(present_write_bmp("Z:\\no\\such\\folder\\x.bmp", frame.data()), 0);
}

TEST(PresentSurfaceRecord, forced_address_and_kept_pitch)
{
    present_reset_for_test();
    present_set_display_surface(0x80100000, 2560);
    present_set_display_surface(0x80200000, 0); // pitch 0 keeps the previous one
    EXPECT_EQ(present_display_address(), 0x80200000u);
    EXPECT_EQ(present_display_pitch(), 2560u);
    gpu_setenv("RECOMP_FB_VA", "0x80300000");
    present_set_display_surface(0x80200000, 1280);
    gpu_setenv("RECOMP_FB_VA", nullptr);
    EXPECT_EQ(present_display_address(), 0x80300000u);
    EXPECT_EQ(present_display_pitch(), 1280u);
    present_set_scale(0);
    EXPECT_EQ(present_row_multiplier(), 1u);
    present_frame_published(7);
    present_frame_published(9);
    EXPECT_EQ(present_frames_flipped(), 2u);
    EXPECT_EQ(present_last_draws(), 9u);
    present_reset_for_test();
}

// ---- The window under Xvfb ----------------------------------------------------

static std::vector<std::pair<uint32_t, int>> g_keys;
static int g_cleared;
static std::vector<int> g_fullscreen;
static void rec_key(uint32_t vk, int down) { g_keys.push_back({vk, down}); }
static uint32_t rec_side(uint32_t vk, uint64_t) { return vk == VK_SHIFT ? VK_LSHIFT : vk; }
static void rec_clear(void) { ++g_cleared; }
static void rec_fullscreen(int on) { g_fullscreen.push_back(on); }
static uint32_t rec_mouse(uint32_t message, uint64_t, int* down)
{
    *down = message == WM_LBUTTONDOWN || message == WM_XBUTTONDOWN;
    return message == WM_LBUTTONDOWN || message == WM_LBUTTONUP ? VK_LBUTTON : VK_XBUTTON1;
}

static bool wait_for(const std::function<bool()>& done, int ms = 10000)
{
    for (int t = 0; t < ms; t += 10) {
        if (done())
            return true;
        Sleep(10);
    }
    return done();
}

class PresentWindow : public PlacedWindow {
protected:
    void SetUp() override
    {
        PlacedWindow::SetUp();
        gpu_setenv("RECOMP_PB_EXEC", "1");
        gpu_setenv("RECOMP_FB_WINDOW", "1");
        gpu_setenv("RECOMP_WINDOW_SCALE", "1");
        gpu_setenv("RECOMP_FB_PLAIN_TITLE", "Zephduel 2");
        nv2a_pb_reset_for_test();
        nv2a_pgraph_reset_for_test();
        nv2a_flip_reset_for_test();
        nv2a_clear_reset_for_test();
        nv2a_draw_reset_for_test();
        nv2a_raster_reset_for_test();
        nv2a_cpu_draw_reset_for_test();
        gpu_services = GpuServices{};
        present_install();
        PresentHooks h = {};
        h.key_state_set = rec_key;
        h.key_sided_vk = rec_side;
        h.keys_clear_all = rec_clear;
        h.fullscreen_changed = rec_fullscreen;
        h.key_mouse_button_vk = rec_mouse;
        present_hooks_install(&h);
        g_keys.clear();
        g_fullscreen.clear();
        g_cleared = 0;
    }
    void TearDown() override
    {
        present_reset_for_test();
        present_hooks_install(nullptr);
        gpu_services = GpuServices{};
        for (const char* v : {"RECOMP_PB_EXEC", "RECOMP_FB_WINDOW", "RECOMP_WINDOW_SCALE", "RECOMP_FB_PLAIN_TITLE"})
            gpu_setenv(v, nullptr);
        nv2a_pb_reset_for_test();
        PlacedWindow::TearDown();
    }
    HWND open_window()
    {
        present_window_start();
        wait_for([] { return present_window_handle() != nullptr; });
        return (HWND)present_window_handle();
    }
};

enum : uint32_t {
    PW_SURFACE = 0x80400000,
    PW_CLEAR = 0xFF102040,
    PW_QUAD = 0xFFE0C020
};

TEST_F(PresentWindow, shows_a_frame_drawn_from_a_push_buffer)
{
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    SceneBuilder b;
    b.window_quad(PW_SURFACE, PW_CLEAR, PW_QUAD);
    b.m1(0x0124, 1);
    b.m1(0x0130, 0); // flip: the presenter's slot is filled
    {
        StderrCapture quiet;
        b.run();
    }
    ASSERT_NE(present_published_slot(), nullptr) << "the flip filled no slot";
    EXPECT_EQ(present_published_slot()[240 * PRESENT_W + 320], (uint32_t)PW_QUAD);

    int cw = 0, ch = 0;
    std::vector<uint32_t> px;
    const bool shown = wait_for([&] {
        px = window_client_pixels(w, &cw, &ch);
        return cw == (int)PRESENT_W && (px[240 * cw + 320] & 0xFFFFFF) == (PW_QUAD & 0xFFFFFF);
    });
    write_bmp32("fbwin_screenshot.bmp", px, cw, ch); // kept beside the test
    ASSERT_TRUE(shown) << "client " << cw << "x" << ch;
    EXPECT_EQ(ch, (int)PRESENT_H);
    EXPECT_EQ(px[10 * cw + 10] & 0xFFFFFF, PW_CLEAR & 0xFFFFFF);
    EXPECT_EQ(px[130 * cw + 170] & 0xFFFFFF, PW_QUAD & 0xFFFFFF);
    EXPECT_EQ(px[400 * cw + 600] & 0xFFFFFF, PW_CLEAR & 0xFFFFFF);
    wchar_t caption[64] = {};
    GetWindowTextW(w, caption, 64);
    EXPECT_STREQ(caption, L"Zephduel 2");
}

TEST_F(PresentWindow, keys_focus_and_full_screen)
{
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    SendMessageW(w, WM_KEYDOWN, 'A', 1);
    SendMessageW(w, WM_KEYDOWN, VK_SHIFT, 1);
    SendMessageW(w, WM_KEYUP, VK_SHIFT, 0xC0000001);
    EXPECT_EQ(
        g_keys,
        (std::vector<std::pair<uint32_t, int>>{
            {'A', 1}, {VK_SHIFT, 1}, {VK_LSHIFT, 1}, {VK_SHIFT, 0}, {VK_LSHIFT, 0}, {VK_LSHIFT, 0}, {VK_RSHIFT, 0}}));
    SendMessageW(w, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(g_cleared, 1);

    g_keys.clear();
    SendMessageW(w, WM_KEYDOWN, VK_F11, 1);
    EXPECT_EQ(present_is_fullscreen(), 1);
    SendMessageW(w, WM_KEYDOWN, VK_F11, 1 | 1 << 30); // held: no second toggle
    EXPECT_EQ(present_is_fullscreen(), 1);
    SendMessageW(w, WM_SYSKEYDOWN, VK_RETURN, 1 | 1 << 29); // Alt+Enter
    EXPECT_EQ(present_is_fullscreen(), 0);
    SendMessageW(w, WM_SYSKEYDOWN, VK_RETURN, 1 | 1 << 29 | 1 << 30); // its repeat is swallowed
    EXPECT_EQ(present_is_fullscreen(), 0);
    EXPECT_EQ(g_fullscreen, (std::vector<int>{1, 0}));
    EXPECT_TRUE(g_keys.empty()) << "the toggles are not keys for the title";
}

// What the video summary reports of the window: its client size and its
// monitor's refresh rate, nothing without a window.
TEST_F(PresentWindow, window_info_follows_the_client_area)
{
    long cw = -1, ch = -1;
    int hz = -1;
    present_window_info(&cw, &ch, &hz);
    EXPECT_EQ(cw, 0);
    EXPECT_EQ(ch, 0);
    EXPECT_EQ(hz, 0);

    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    present_window_info(&cw, &ch, &hz);
    EXPECT_EQ(cw, (long)PRESENT_W) << "window scale 1";
    EXPECT_EQ(ch, (long)PRESENT_H);
    EXPECT_GE(hz, 0);
    SendMessageW(w, WM_KEYDOWN, VK_F11, 1);
    ASSERT_EQ(present_is_fullscreen(), 1);
    HMONITOR mon = MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfoW(mon, &mi));
    present_window_info(&cw, &ch, &hz);
    EXPECT_EQ(cw, mi.rcMonitor.right - mi.rcMonitor.left) << "full screen covers the monitor";
    EXPECT_EQ(ch, mi.rcMonitor.bottom - mi.rcMonitor.top);
}

TEST_F(PresentWindow, mouse_buttons_reach_the_keyboard_model)
{
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_LBUTTONUP, 0, 0), 0);
    EXPECT_EQ(SendMessageW(w, WM_XBUTTONDOWN, MAKEWPARAM(0, XBUTTON1), 0), TRUE) << "X buttons answer 1";
    EXPECT_EQ(g_keys, (std::vector<std::pair<uint32_t, int>>{{VK_LBUTTON, 1}, {VK_LBUTTON, 0}, {VK_XBUTTON1, 1}}));
}

TEST_F(PresentWindow, without_the_switch_no_window_and_no_slot)
{
    gpu_setenv("RECOMP_FB_WINDOW", nullptr);
    present_window_start();
    Sleep(100);
    EXPECT_EQ(present_running(), 0);
    EXPECT_EQ(present_window_handle(), nullptr);
    guest_fill(PW_SURFACE, 0x7F, PRESENT_FRAME_BYTES);
    present_slot_fill(PW_SURFACE, 2560);
    EXPECT_EQ(present_published_slot(), nullptr) << "no window: the flip fills nothing";
}

TEST_F(PresentWindow, closing_with_keep_running_ends_only_the_window)
{
    gpu_setenv("RECOMP_CLOSE_KEEPS_RUNNING", "1");
    HWND w = open_window();
    ASSERT_NE(w, nullptr);
    PostMessageW(w, WM_CLOSE, 0, 0);
    EXPECT_TRUE(wait_for([w] { return !IsWindow(w); })) << "the window thread destroys it";
    EXPECT_EQ(present_running(), 0);
    EXPECT_EQ(present_window_handle(), nullptr);
    gpu_setenv("RECOMP_CLOSE_KEEPS_RUNNING", nullptr);
}

// The second process's half of the close test: opens the window, closes it
// and must never come back from the close.
TEST_F(PresentWindow, child_closes_its_window)
{
    char marker[MAX_PATH];
    if (!GetEnvironmentVariableA("FBWIN_CLOSE_MARKER", marker, sizeof marker))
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
    PostMessageW(w, WM_CLOSE, 0, 0);
    Sleep(10000);
    ADD_FAILURE() << "the process outlived its window";
    ExitProcess(3);
}

TEST_F(PresentWindow, closing_the_window_runs_the_exit_hooks_and_exits_0)
{
    const ChildTestRun run = run_test_in_child("PresentWindow.child_closes_its_window", "FBWIN_CLOSE_MARKER");
    EXPECT_EQ(run.exit_code, 0u);
    EXPECT_EQ(run.note, "window");
}
