// The settings overlay's state machine driven by key and pad steps: items and
// their wrap, skipped rows, the quit confirmation and the menu's two-step
// quit, the full-screen keys passed through, pad repeat, the START+BACK
// gesture and the wait for a released pad after closing. The settings file
// lives in a temporary LOCALAPPDATA; the other subsystems are recorded.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/core/core_services.h"
#include "runtime/core/overlay.h"
#include "runtime/core/settings.h"
#include "tests/kit/test_guest.h"

namespace {

enum : uint32_t {
    VK_F1_ = 0x70,
    REPEAT = 1u << 30,
    ALT = 1u << 29,
};

struct Fakes {
    uint32_t now = 1000;
    int quits = 0, mutes = 0, unmutes = 0, cleared = 0, toggles = 0;
    int fullscreen = 0, pack = 0;
    int connected = 1;
    CoreHostPad pad = {};
    std::vector<int> upscaling, stretch, vsync, gpu, chained, swallow;
};
Fakes g;

CoreServices fake_services()
{
    CoreServices c = {};
    c.present_set_upscaling = [](int v) { g.upscaling.push_back(v); };
    c.present_set_stretch = [](int v) { g.stretch.push_back(v); };
    c.present_set_vsync = [](int v) { g.vsync.push_back(v); };
    c.gpu_set_video_options = [](int a, int b, int f, int s, int h) { g.gpu = {a, b, f, s, h}; };
    c.present_is_fullscreen = [] { return g.fullscreen; };
    c.texture_pack_present = [] { return g.pack; };
    c.present_toggle_fullscreen = [] {
        ++g.toggles;
        g.fullscreen = !g.fullscreen;
        overlay_on_fullscreen_changed(g.fullscreen); // as the window reports it
    };
    c.keys_clear_all = [] { ++g.cleared; };
    c.pad_input_swallow = [](int on) { g.swallow.push_back(on); };
    c.audio_set_mute = [](int m) { ++(m ? g.mutes : g.unmutes); };
    c.host_pad_read = [](CoreHostPad* p) {
        *p = g.pad;
        return g.connected;
    };
    return c;
}

// One step: a key, a pad state followed by a poll, or time passing.
enum StepKind {
    KEY,
    KEY_UP,
    PAD,
    WAIT,
    UNPLUG
};
struct Step {
    StepKind kind;
    uint32_t a = 0;    // key: vk; pad: buttons; wait: ms
    uint32_t b = 0;    // key: flags
    int consumed = -1; // key: expected result, -1 not checked
    int16_t lx = 0, ly = 0;
};
Step key(uint32_t vk, int consumed = -1, uint32_t flags = 0) { return {KEY, vk, flags, consumed}; }
Step key_up(uint32_t vk, int consumed = -1) { return {KEY_UP, vk, 0, consumed}; }
Step pad(uint32_t buttons, int16_t lx = 0, int16_t ly = 0) { return {PAD, buttons, 0, -1, lx, ly}; }
Step wait(uint32_t ms) { return {WAIT, ms}; }

struct Expect {
    int open, mode, item, armed, choice, swallowed;
};
struct Start {
    int scale = 1, filter = 0, pack = 0;
};

class OverlayMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* v = std::getenv("LOCALAPPDATA"))
            saved_ = v, had_ = true;
        char cwd[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, cwd);
        base_ = std::string(cwd) + "\\overlay_test_appdata";
        CreateDirectoryA(base_.c_str(), nullptr);
        path_ = base_ + "\\ZephRecomp\\settings.ini";
        _putenv_s("LOCALAPPDATA", base_.c_str());
    }
    void TearDown() override
    {
        overlay_reset_for_test();
        core_services = CoreServices{};
        DeleteFileA(path_.c_str());
        _putenv_s("LOCALAPPDATA", had_ ? saved_.c_str() : "");
    }
    void begin(const Start& s)
    {
        overlay_reset_for_test();
        DeleteFileA(path_.c_str());
        g = Fakes{};
        g.pack = s.pack;
        core_services = fake_services();
        overlay_set_clock_for_test([] { return g.now; });
        overlay_set_quit_for_test([] { ++g.quits; });
        overlay_set_chained_fullscreen([](int on) { g.chained.push_back(on); });
        const SettingsVideo v = {s.scale, 0, 1, 0, 1, s.filter, 0, 0};
        settings_video_set(&v);
    }
    void run(const std::vector<Step>& steps, const std::string& name)
    {
        for (size_t i = 0; i < steps.size(); i++) {
            const Step& st = steps[i];
            switch (st.kind) {
            case KEY:
            case KEY_UP: {
                const int r = overlay_on_key(st.a, st.b, st.kind == KEY);
                if (st.consumed >= 0)
                    EXPECT_EQ(r, st.consumed) << name << ", step " << i << " (vk " << st.a << ")";
                break;
            }
            case PAD:
                g.connected = 1;
                g.pad = CoreHostPad{(uint16_t)st.a, st.lx, st.ly};
                overlay_poll();
                break;
            case WAIT:
                g.now += st.a;
                overlay_poll();
                break;
            case UNPLUG:
                g.connected = 0;
                overlay_poll();
                break;
            }
        }
    }
    int stored(const char* name) { return (int)GetPrivateProfileIntA("display", name, -7, path_.c_str()); }

    std::string saved_, base_, path_;
    bool had_ = false;
};

void expect_view(const Expect& e, const std::string& name)
{
    const OverlayView v = overlay_view();
    EXPECT_EQ(v.open, e.open) << name;
    EXPECT_EQ(v.mode, e.mode) << name;
    if (e.item >= 0)
        EXPECT_EQ(v.item, e.item) << name;
    EXPECT_EQ(v.quit_armed, e.armed) << name;
    EXPECT_EQ(v.quit_choice, e.choice) << name;
    EXPECT_EQ(v.input_swallowed, e.swallowed) << name;
    EXPECT_EQ(overlay_is_open(), e.open) << name;
}

const uint32_t UP = VK_UP, DOWN = VK_DOWN, LEFT = VK_LEFT, RIGHT = VK_RIGHT, ENTER = VK_RETURN, ESC = VK_ESCAPE;
const uint32_t P_UP = OVERLAY_PAD_UP, P_DOWN = OVERLAY_PAD_DOWN, P_A = OVERLAY_PAD_A, P_B = OVERLAY_PAD_B,
               P_START = OVERLAY_PAD_START, P_BACK = OVERLAY_PAD_BACK;
const Start PLAIN = {}, FILTER_AND_PACK = {1, 1, 1};

std::vector<Step> repeat_n(Step s, int n) { return std::vector<Step>(n, s); }
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Selection, wrap and the rows that are skipped without a filter or a pack.
TEST_F(OverlayMachine, selection_moves_wrap_and_skip)
{
    static const struct {
        const char* name;
        Start start;
        std::vector<Step> steps;
        int item;
    } cases[] = {
        {"down from 7 reaches 9 (no pack)", PLAIN, std::vector<Step>{key(VK_F1_, 1)} + repeat_n(key(DOWN, 1), 6), 9},
        {"up from 5 reaches 2 (no filter)", PLAIN,
         std::vector<Step>{key(VK_F1_)} + repeat_n(key(DOWN), 3) + std::vector<Step>{key(UP)}, 2},
        {"up from 0 wraps to 10", PLAIN, {key(VK_F1_), key(UP)}, 10},
        {"down from 10 wraps to 0", PLAIN, {key(VK_F1_), key(UP), key(DOWN)}, 0},
        {"with a filter 3 and 4 are rows", FILTER_AND_PACK, std::vector<Step>{key(VK_F1_)} + repeat_n(key(DOWN), 3), 3},
        {"with a pack 8 is a row", FILTER_AND_PACK, std::vector<Step>{key(VK_F1_)} + repeat_n(key(DOWN), 8), 8},
        {"key-ups do nothing", PLAIN, {key(VK_F1_), key_up(DOWN, 1), key_up(DOWN, 1)}, 0},
        {"other keys are swallowed", PLAIN, {key(VK_F1_), key('Q', 1), key(VK_F11 + 1, 1)}, 0},
        {"pad down acts at once", PLAIN, {key(VK_F1_), pad(0), pad(P_DOWN), wait(349)}, 1},
        {"held: again at 350 ms", PLAIN, {key(VK_F1_), pad(0), pad(P_DOWN), wait(350), wait(109)}, 2},
        {"held: then every 110 ms", PLAIN, {key(VK_F1_), pad(0), pad(P_DOWN), wait(350), wait(110)}, 5},
        {"pad up steps back", PLAIN, {key(VK_F1_), pad(0), pad(P_DOWN), pad(0), pad(P_UP)}, 0},
        {"stick as a d-pad", PLAIN, {key(VK_F1_), pad(0), pad(0, 0, -20000), pad(0), pad(0, 0, -16001)}, 2},
        {"stick up", PLAIN, {key(VK_F1_), pad(0), pad(0, 0, 16001)}, 10},
        {"stick inside 16000 is no direction", PLAIN, {key(VK_F1_), pad(0), pad(0, 0, -16000)}, 0},
        {"a held direction does not act on the first reading",
         PLAIN,
         {pad(P_DOWN), key(VK_F1_), pad(P_DOWN), wait(400)},
         0},
    };
    for (const auto& c : cases) {
        begin(c.start);
        run(c.steps, c.name);
        expect_view({1, OVERLAY_MODE_MENU, c.item, 0, 0, 1}, c.name);
    }
}

// Value items: what each change stores, writes and hands on.
TEST_F(OverlayMachine, value_changes_write_and_hand_on)
{
    static const struct {
        const char* name;
        Start start;
        std::vector<Step> steps;
        const char* key;
        int written;
        std::vector<int> gpu; // scale, hires, filter, smoothing, sharpen
    } cases[] = {
        {"left on Original wraps to High", PLAIN, {key(VK_F1_), key(LEFT)}, "resolution_scale", 3, {3, 1, 0, 0, 0}},
        {"right on High wraps to Original",
         {3, 0, 0},
         {key(VK_F1_), key(RIGHT)},
         "resolution_scale",
         1,
         {1, 1, 0, 0, 0}},
        {"enter steps a value forward", PLAIN, {key(VK_F1_), key(ENTER)}, "resolution_scale", 2, {2, 1, 0, 0, 0}},
        {"a held enter does not step", PLAIN, {key(VK_F1_), key(ENTER, 1, REPEAT)}, "resolution_scale", -7, {}},
        {"pad A steps like enter", PLAIN, {key(VK_F1_), pad(0), pad(P_A)}, "resolution_scale", 2, {2, 1, 0, 0, 0}},
        {"sprite filter left wraps to ScaleFX",
         PLAIN,
         {key(VK_F1_), key(DOWN), key(DOWN), key(LEFT)},
         "sprite_filter",
         3,
         {1, 1, 3, 0, 0}},
        {"smoothing with a filter",
         FILTER_AND_PACK,
         std::vector<Step>{key(VK_F1_)} + repeat_n(key(DOWN), 3) + std::vector<Step>{key(RIGHT)},
         "sprite_smoothing",
         1,
         {1, 1, 1, 1, 0}},
        {"sharpen wraps down to High",
         FILTER_AND_PACK,
         std::vector<Step>{key(VK_F1_)} + repeat_n(key(DOWN), 4) + std::vector<Step>{key(LEFT)},
         "sprite_sharpen",
         2,
         {1, 1, 1, 0, 2}},
        {"hi-res off with a pack",
         FILTER_AND_PACK,
         std::vector<Step>{key(VK_F1_)} + repeat_n(key(UP), 3) + std::vector<Step>{key(RIGHT)},
         "hires_textures",
         0,
         {1, 0, 1, 0, 0}},
        {"close menu row changes nothing",
         PLAIN,
         {key(VK_F1_), key(UP), key(UP), key(RIGHT)},
         "resolution_scale",
         -7,
         {}},
    };
    for (const auto& c : cases) {
        begin(c.start);
        run(c.steps, c.name);
        EXPECT_EQ(stored(c.key), c.written) << c.name;
        EXPECT_EQ(g.gpu, c.gpu) << c.name;
        SettingsVideo v;
        settings_video_get(&v);
        if (c.written >= 0 && !c.gpu.empty()) {
            EXPECT_EQ(v.resolution_scale, c.gpu[0]) << c.name;
            EXPECT_EQ(v.sprite_filter, c.gpu[2]) << c.name;
        }
    }
}

// The three presenter settings reach the presenter, the file and the values.
TEST_F(OverlayMachine, presenter_settings_and_full_screen)
{
    begin(PLAIN);
    run({key(VK_F1_), key(DOWN), key(RIGHT), key(DOWN), key(DOWN), key(DOWN), key(RIGHT), key(DOWN), key(LEFT), key(UP),
         key(UP)},
        "presenter");
    EXPECT_EQ(g.upscaling, std::vector<int>{1});
    EXPECT_EQ(g.stretch, std::vector<int>{1});
    EXPECT_EQ(g.vsync, std::vector<int>{0});
    EXPECT_EQ(stored("upscaling"), 1);
    EXPECT_EQ(stored("stretch"), 1);
    EXPECT_EQ(stored("vsync"), 0);
    EXPECT_EQ(overlay_row(OVERLAY_ITEM_STRETCH).value_text, std::string("On (fills window)"));
    // The full-screen row toggles the window, which reports back through the
    // chained callback; F11 and Alt+Enter stay the window's keys.
    EXPECT_EQ(g.toggles, 0);
    EXPECT_EQ(overlay_view().item, OVERLAY_ITEM_FULLSCREEN) << "stretch, vsync, then up to full screen";
    run({key(LEFT), key(VK_F11, 0), key(ENTER, 0, ALT), key_up(VK_F11, 0)}, "full screen");
    EXPECT_EQ(g.toggles, 1);
    EXPECT_EQ(g.chained, std::vector<int>{1});
    EXPECT_EQ(overlay_row(OVERLAY_ITEM_FULLSCREEN).value, 1);
    g.fullscreen = 0; // F11 handled by the window
    EXPECT_EQ(overlay_row(OVERLAY_ITEM_FULLSCREEN).value, 0) << "the row follows the window";
    expect_view({1, OVERLAY_MODE_MENU, OVERLAY_ITEM_FULLSCREEN, 0, 0, 1}, "still open");
}

// Opening, closing, the quit confirmation and the menu's two-step quit.
TEST_F(OverlayMachine, open_close_and_quit)
{
    static const struct {
        const char* name;
        std::vector<Step> steps;
        Expect view;
        int quits;
    } cases[] = {
        {"F1 opens the menu", {key(VK_F1_, 1)}, {1, 1, 0, 0, 0, 1}, 0},
        {"F1 again closes it", {key(VK_F1_), key_up(VK_F1_, 1), key(VK_F1_, 1)}, {0, 0, -1, 0, 0, 1}, 0},
        {"a held F1 does not close", {key(VK_F1_), key(VK_F1_, 1, REPEAT)}, {1, 1, 0, 0, 0, 1}, 0},
        {"Esc closes the menu", {key(VK_F1_), key(ESC, 1)}, {0, 0, -1, 0, 0, 1}, 0},
        {"close row", {key(VK_F1_), key(UP), key(UP), key(ENTER)}, {0, 0, -1, 0, 0, 1}, 0},
        {"quit row arms", {key(VK_F1_), key(UP), key(ENTER)}, {1, 1, 10, 1, 0, 1}, 0},
        {"quit row twice quits", {key(VK_F1_), key(UP), key(ENTER), key(ENTER)}, {1, 1, 10, 1, 0, 1}, 1},
        {"moving away disarms",
         {key(VK_F1_), key(UP), key(ENTER), key(DOWN), key(UP), key(ENTER)},
         {1, 1, 10, 1, 0, 1},
         0},
        {"keys pass while closed", {key('A', 0), key_up(ESC, 0), key(ESC, 0, REPEAT)}, {0, 0, -1, 0, 0, 0}, 0},
        {"Esc opens the confirmation", {key(ESC, 1)}, {1, 0, 0, 0, 0, 1}, 0},
        {"F1 does nothing in the confirmation", {key(ESC), key(VK_F1_, 1)}, {1, 0, 0, 0, 0, 1}, 0},
        {"Enter on NO closes", {key(ESC), key(ENTER, 1)}, {0, 0, -1, 0, 0, 1}, 0},
        {"Tab then Enter quits", {key(ESC), key('Q', 1), key(VK_TAB), key(ENTER)}, {1, 0, 0, 0, 1, 1}, 1},
        {"Tab twice is NO", {key(ESC), key(VK_TAB), key(VK_TAB), key(ENTER)}, {0, 0, -1, 0, 0, 1}, 0},
        {"D then A chooses NO", {key(ESC), key('D'), key('A')}, {1, 0, 0, 0, 0, 1}, 0},
        {"Right chooses YES", {key(ESC), key(RIGHT), key_up(RIGHT, 1)}, {1, 0, 0, 0, 1, 1}, 0},
        {"Y quits at once", {key(ESC), key('Y')}, {1, 0, 0, 0, 0, 1}, 1},
        {"N closes", {key(ESC), key(RIGHT), key('N')}, {0, 0, -1, 0, 1, 1}, 0},
        {"a held Esc does not close", {key(ESC), key(ESC, 1, REPEAT)}, {1, 0, 0, 0, 0, 1}, 0},
        {"pad A on YES quits", {key(ESC), pad(0), pad(OVERLAY_PAD_RIGHT), pad(P_A)}, {1, 0, 0, 0, 1, 1}, 1},
        {"pad A on NO closes", {key(ESC), pad(0), pad(P_A)}, {0, 0, -1, 0, 0, 1}, 0},
        {"pad B closes the menu", {key(VK_F1_), pad(0), pad(P_B)}, {0, 0, -1, 0, 0, 1}, 0},
        {"START held at opening does not close",
         {pad(P_START), key(VK_F1_), pad(P_START), pad(P_START)},
         {1, 1, 0, 0, 0, 1},
         0},
        {"START pressed again closes",
         {pad(P_START), key(VK_F1_), pad(P_START), pad(0), pad(P_START)},
         {0, 0, -1, 0, 0, 1},
         0},
        {"an unplugged pad does nothing", {key(VK_F1_), {UNPLUG}, {UNPLUG}}, {1, 1, 0, 0, 0, 1}, 0},
    };
    for (const auto& c : cases) {
        begin(PLAIN);
        run(c.steps, c.name);
        expect_view(c.view, c.name);
        EXPECT_EQ(g.quits, c.quits) << c.name;
        EXPECT_EQ(g.mutes, 1 - (c.steps[0].kind == KEY && c.steps[0].a == 'A')) << c.name;
        EXPECT_EQ(g.unmutes, c.view.open ? 0 : g.mutes) << c.name;
        EXPECT_EQ(g.cleared, g.mutes) << c.name << ": opening releases the title's keys";
    }
}

// After closing, the title gets the pad back once it is let go (or after
// 2 s); START+BACK opens the menu once per press.
TEST_F(OverlayMachine, pad_release_wait_and_gesture)
{
    static const struct {
        const char* name;
        std::vector<Step> steps;
        Expect view;
    } cases[] = {
        {"closed by B, B still held", {key(VK_F1_), pad(0), pad(P_B), pad(P_B), wait(1999)}, {0, 0, -1, 0, 0, 1}},
        {"held past 2 s", {key(VK_F1_), pad(0), pad(P_B), pad(P_B), wait(2000)}, {0, 0, -1, 0, 0, 0}},
        {"released", {key(VK_F1_), pad(0), pad(P_B), pad(0)}, {0, 0, -1, 0, 0, 0}},
        {"stick still pushed", {key(VK_F1_), pad(0), pad(P_B), pad(0, 16000, 0)}, {0, 0, -1, 0, 0, 1}},
        {"stick inside the rest zone", {key(VK_F1_), pad(0), pad(P_B), pad(0, 15999, -15999)}, {0, 0, -1, 0, 0, 0}},
        {"pad unplugged", {key(VK_F1_), pad(0), pad(P_B), {UNPLUG}}, {0, 0, -1, 0, 0, 0}},
        {"START+BACK opens", {pad(P_START | P_BACK)}, {1, 1, 0, 0, 0, 1}},
        {"START alone does not", {pad(P_START), pad(P_BACK)}, {0, 0, -1, 0, 0, 0}},
        {"held gesture after closing does not reopen",
         {pad(P_START | P_BACK), pad(P_START | P_BACK), pad(P_BACK), pad(P_START | P_BACK), pad(P_START | P_BACK),
          wait(2000), pad(P_START | P_BACK), pad(P_START | P_BACK)},
         {0, 0, -1, 0, 0, 0}},
        {"pressed again after letting go reopens",
         {pad(P_START | P_BACK), pad(P_START | P_BACK), pad(P_BACK), pad(P_START | P_BACK), pad(0), pad(0),
          pad(P_START | P_BACK)},
         {1, 1, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        begin(PLAIN);
        run(c.steps, c.name);
        expect_view(c.view, c.name);
    }
}

// The pause wait ends by itself only when the framebuffer window is gone
// (closed with the title kept running): everything goes back to the title.
TEST_F(OverlayMachine, window_gone_releases_the_title)
{
    begin(PLAIN);
    core_services.present_window_handle = []() -> void* { return nullptr; };
    run({key(VK_F1_)}, "open");
    ASSERT_EQ(overlay_is_open(), 1);
    overlay_wait_closed();
    expect_view({0, 0, -1, 0, 0, 0}, "dropped");
    EXPECT_EQ(g.unmutes, 1);
    EXPECT_EQ(g.swallow, (std::vector<int>{1, 0})) << "the pad model's flag";
}

// Row texts as drawn, with and without a filter and a pack.
TEST_F(OverlayMachine, row_texts)
{
    static const struct {
        Start start;
        int item;
        const char* text;
        int values, available;
    } cases[] = {
        {PLAIN, OVERLAY_ITEM_RENDER_SCALE, "Original", 3, 1},
        {{2, 0, 0}, OVERLAY_ITEM_RENDER_SCALE, "Medium", 3, 1},
        {PLAIN, OVERLAY_ITEM_SMOOTHING, "Needs a sprite filter", 0, 0},
        {FILTER_AND_PACK, OVERLAY_ITEM_SHARPEN, "Off", 3, 1},
        {PLAIN, OVERLAY_ITEM_HIRES, "Not installed", 0, 0},
        {FILTER_AND_PACK, OVERLAY_ITEM_HIRES, "On", 2, 1},
        {FILTER_AND_PACK, OVERLAY_ITEM_SPRITE_FILTER, "xBR", 4, 1},
        {PLAIN, OVERLAY_ITEM_STRETCH, "Off (4:3)", 2, 1},
        {PLAIN, OVERLAY_ITEM_CLOSE, "", 0, 1},
    };
    for (const auto& c : cases) {
        begin(c.start);
        const OverlayRow r = overlay_row(c.item);
        EXPECT_STREQ(r.value_text, c.text) << c.item;
        EXPECT_EQ(r.values, c.values) << c.item;
        EXPECT_EQ(r.available, c.available) << c.item;
    }
    begin(PLAIN);
    run({key(VK_F1_), key(UP), key(ENTER)}, "armed");
    EXPECT_STREQ(overlay_row(OVERLAY_ITEM_QUIT).value_text, "press again to quit");
}

} // namespace
