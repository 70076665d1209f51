// A bench for the menu screens: the title guest with a game-state block,
// fakes of the services around the screens, a fade that runs for a number of
// frames, the menu cursor rule, pad presses and a per-frame runner.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/game/screen_flow.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/sound/entries/sound.h"

struct ScreenBench {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    uint32_t fade_left = 0;          // frames of the running fade
    std::vector<uint32_t> fades;     // direction of every fade_start
    std::vector<uint32_t> sounds;    // every system sound
    std::vector<uint32_t> cursor_ps; // pad words handed to the cursor steps

    // extra: further services of the screen under test.
    explicit ScreenBench(std::initializer_list<ServiceSpec> extra = {});
    uint8_t gs8(guest_addr off) const { return guest_ld8(gs + off); }
    void set_gs8(guest_addr off, uint8_t v) { guest_st8(gs + off, v); }
    // Pressed buttons of pad slot 0 for the next frame (0 = nothing).
    void press(uint32_t pressed, uint32_t repeat = 0);
    // One frame: the pad words set, the routine run, the fade advanced.
    void frame(const std::function<void()>& run, uint32_t pressed = 0);
    std::vector<std::string> trace(std::initializer_list<const char*> names) const
    {
        return trace_of(f.order(), names);
    }
};

inline ScreenBench::ScreenBench(std::initializer_list<ServiceSpec> extra)
{
    gs = g.game_state_block();
    f.add({TITLE_SERVICE(fade_start, CDECL, 3), TITLE_SERVICE(fade_remaining, CDECL, 0),
           TITLE_SERVICE(sound_play_system, CDECL, 1), TITLE_SERVICE(mode_cursor_step, CDECL, 3),
           TITLE_SERVICE(mode_read_pads, CDECL, 2), TITLE_SERVICE(object_list_free_all, CDECL, 1),
           TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1), TITLE_SERVICE(screen_layout_object_spawn_c, CDECL, 2),
           TITLE_SERVICE(scene_reset, CDECL, 0)});
    f.add(extra);
    f.on_call("fade_start", [this](const FakeCall& c) {
        fade_left = c.args[1];
        fades.push_back(c.args[2]);
    });
    f.on_call("fade_remaining", [this](const FakeCall&) { guest_cpu()->eax = fade_left; });
    f.on_call("sound_play_system", [this](const FakeCall& c) { sounds.push_back(c.args[0]); });
    // The menus' cursor rule: exact up or down, wrapping over 0..last.
    f.on_call("mode_cursor_step", [this](const FakeCall& c) {
        const std::vector<uint32_t>& a = c.args;
        const uint32_t p = a[0];
        int32_t v = (int32_t)a[1];
        const int32_t last = (int32_t)a[2];
        cursor_ps.push_back(p);
        if ((p & 0x3C00) == 0x2000)
            v = v - 1 < 0 ? last : v - 1;
        else if ((p & 0x3C00) == 0x1000)
            v = v + 1 > last ? 0 : v + 1;
        guest_cpu()->eax = (uint32_t)v;
    });
    f.on_call("mode_read_pads", [](const FakeCall&) { guest_cpu()->eax = screen_pad_word(); });
    press(0);
}

inline void ScreenBench::press(uint32_t pressed, uint32_t repeat)
{
    g.write16(PAD0_PRESSED, (uint16_t)pressed);
    g.write16(PAD0_REPEAT, (uint16_t)repeat);
    g.write16(PAD0_HELD, (uint16_t)pressed);
}

inline void ScreenBench::frame(const std::function<void()>& run, uint32_t pressed)
{
    press(pressed);
    run();
    if (fade_left > 0)
        fade_left--;
}
