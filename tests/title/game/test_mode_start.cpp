// Game start on a main-menu confirm, the play-mode entry and the step restarts.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/entries/platform.h"
#include "title/core/entries/unassigned.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/mode_frames.h"
#include "title/game/mode_start.h"
#include "title/game/mode_state.h"
#include "title/sound/entries/sound.h"

namespace {

struct StartGuest {
    TitleGuest g;
    ServiceFakes f{g};
    guest_addr gs = 0;
    StartGuest()
    {
        f.add({TITLE_SERVICE(mode_block_write, CDECL, 0), TITLE_SERVICE(mode_option_block_clear, CDECL, 0),
               TITLE_SERVICE(mode_flag_dispatch, CDECL, 0), TITLE_SERVICE(match_init_fighter_extra, CDECL, 1),
               TITLE_SERVICE(sound_play_system, CDECL, 1), TITLE_SERVICE(fade_start, CDECL, 3),
               TITLE_SERVICE(fade_remaining, CDECL, 0), TITLE_SERVICE(sound_music_stream_stop, CDECL, 0),
               TITLE_SERVICE(input_confirm_pressed, CDECL, 2), TITLE_SERVICE(object_list_free_all, CDECL, 1),
               TITLE_SERVICE(screen_panel_set_spawn, CDECL, 0), TITLE_SERVICE(screen_panel_pair_spawn, CDECL, 1)});
        gs = g.game_state_block();
        // The switch as an image might hold it: kind k -> these cases.
        g.write_table32(START_MODE_SWITCH,
                        {START_CASE_BLOCK_WRITE, START_CASE_TWO_PLAYER, START_CASE_SINGLE_TIMED,
                         START_CASE_TWO_PLAYER_TIMED, START_CASE_CHALLENGE, START_CASE_NONE, START_CASE_NONE, 0x1F300});
        for (uint32_t k = 0; k < 6; k++)
            for (uint32_t i = 0; i < FIGHTER_RECORD_SIZE; i += 4)
                g.write32(fighter_record_at(k) + i, 0x5A5A5A5A);
    }
};

} // namespace

TEST(title_mode_start, confirm_starts_a_game_by_kind)
{
    static const struct {
        uint8_t kind;
        uint8_t mask;
        size_t block_writes, flag_dispatches;
        uint8_t two_player, play_flag, time_option, toggle_preset;
        int8_t join_prompt;
    } cases[] = {
        {0, 1, 2, 0, 0, 0, 0, 0, 0}, {1, 3, 1, 0, 1, 1, 0, 0, 0},  {2, 1, 1, 1, 0, 0, 3, 1, -1},
        {3, 3, 1, 1, 1, 1, 2, 1, 0}, {4, 1, 1, 1, 0, 1, 2, 1, -1}, {5, 1, 1, 0, 0, 0, 0, 0, 0},
        {8, 1, 1, 0, 0, 0, 0, 0, 0}, // past the switch: no flags, the rest runs
    };
    for (const auto& c : cases) {
        StartGuest s;
        s.g.write8(s.gs + MODE_GS_PLAY_KIND, c.kind);
        s.g.write8(s.gs + MODE_GS_SUB_MODE, 3);
        s.g.write8(s.gs + MODE_GS_STEP, 4);
        s.g.write16(s.gs + MODE_GS_TIMER, 9);
        s.g.write8(MODE_JOIN_ALLOWED, 1);
        s.g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x8000 | 0x20); // confirm and cancel: confirm wins
        s.g.call_cdecl(gfn::mode_start_on_confirm);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 4u) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 0u);
        EXPECT_EQ(guest_ld16(s.gs + MODE_GS_TIMER), 0u);
        EXPECT_EQ(s.f.count("mode_block_write"), c.block_writes) << (int)c.kind;
        EXPECT_EQ(s.f.count("mode_flag_dispatch"), c.flag_dispatches) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_TWO_PLAYER), c.two_player) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_PLAY_FLAG), c.play_flag) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_TIME_OPTION), c.time_option) << (int)c.kind;
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_TOGGLE_PRESET), c.toggle_preset) << (int)c.kind;
        EXPECT_EQ((int8_t)guest_ld8(s.gs + MODE_GS_JOIN_PROMPT), c.join_prompt) << (int)c.kind;
        EXPECT_EQ(guest_ld8(MODE_JOIN_ALLOWED), c.kind == 2 ? 0u : 1u);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_LAST_KIND), c.kind);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_PLAYER_MASK), c.mask);
        EXPECT_EQ(guest_ld8(s.gs + MODE_GS_JOINED), c.mask);
        EXPECT_EQ(guest_ld32(s.gs + MODE_GS_PLAY_TYPE), START_PLAY_TYPE);
        // Fresh records: number, human and side bytes, nothing else.
        ASSERT_EQ(s.f.count("match_init_fighter_extra"), 6u);
        for (uint32_t k = 0; k < 6; k++) {
            const guest_addr r = fighter_record_at(k);
            EXPECT_EQ(s.f["match_init_fighter_extra"].call(k).args[0], r);
            EXPECT_EQ(guest_ld8(r + START_FR_NUMBER), k);
            EXPECT_EQ(guest_ld8(r + START_FR_HUMAN), k < 2 && (c.mask >> k & 1) ? 1u : 0u) << k;
            EXPECT_EQ(guest_ld8(r + START_FR_SIDE_BIT), k < 2 ? k + 1 : 0u);
            EXPECT_EQ(guest_ld32(r + 0x100), 0u);
            EXPECT_EQ(guest_ld32(r + FIGHTER_RECORD_SIZE - 4), 0u);
        }
        EXPECT_EQ(s.f["sound_play_system"].call(0).args, (std::vector<uint32_t>{2}));
        EXPECT_EQ(s.f["fade_start"].call(0).args, (std::vector<uint32_t>{0xFF000000, 10, 1}));
    }
}

TEST(title_mode_start, cancel_and_a_switch_entry_that_is_no_case)
{
    StartGuest s;
    s.g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x02);
    s.g.write8(START_CANCEL_BYTE, 1);
    s.g.call_cdecl(gfn::mode_start_on_confirm);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 2u);
    EXPECT_EQ(guest_ld8(START_CANCEL_BYTE), 0u);
    EXPECT_EQ(s.f["sound_play_system"].call(0).args, (std::vector<uint32_t>{3}));
    s.g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x100); // neither
    s.g.call_cdecl(gfn::mode_start_on_confirm);
    EXPECT_EQ(s.f.count("fade_start"), 1u);

    // Kind 7's entry is a routine of its own: it runs and the start ends there.
    FakeFunction& other = s.g.fake(0x1F300);
    s.g.write8(s.gs + MODE_GS_PLAY_KIND, 7);
    s.g.write32(FRAMES_PAD_SLOTS + FRAMES_SLOT_PRESSED, 0x40);
    s.g.call_cdecl(gfn::mode_start_on_confirm);
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(s.f.count("match_init_fighter_extra"), 0u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 1u);
}

TEST(title_mode_start, after_fade_restart_and_panel_screen)
{
    StartGuest s;
    s.g.write8(s.gs + MODE_GS_PLAYER_MASK, 2);
    s.g.write8(s.gs + MODE_GS_SUB_MODE, 5);
    s.f.script("fade_remaining", {1, 0});
    s.g.call_cdecl(gfn::mode_start_after_fade);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_MODE), 0u);
    s.g.call_cdecl(gfn::mode_start_after_fade);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_MODE), 2u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 0u);
    EXPECT_EQ(guest_ld8(fighter_record_at(0) + START_FR_HUMAN), 0u);
    EXPECT_EQ(guest_ld8(fighter_record_at(1) + START_FR_HUMAN), 1u);
    EXPECT_EQ(s.f.count("sound_music_stream_stop"), 1u);

    s.g.write8(s.gs + MODE_GS_STEP, 3);
    s.f.script("input_confirm_pressed", {0, 1});
    s.g.call_cdecl(gfn::mode_step_restart_on_confirm);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 3u);
    s.g.call_cdecl(gfn::mode_step_restart_on_confirm);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_STEP), 0u);
    EXPECT_EQ(s.f["input_confirm_pressed"].call(1).args, (std::vector<uint32_t>{0, 1}));

    s.g.write8(MODE_PAD_CLAIMING, 1);
    s.f.script("fade_remaining", {4, 0});
    s.g.call_cdecl(gfn::mode_panel_screen_begin);
    EXPECT_EQ(guest_ld8(MODE_PAD_CLAIMING), 0u);
    EXPECT_EQ(s.f.count("object_list_free_all"), 0u);
    s.g.call_cdecl(gfn::mode_panel_screen_begin);
    EXPECT_EQ(s.f.count("object_list_free_all"), 2u);
    EXPECT_EQ(guest_ld8(s.gs + MODE_GS_SUB_MODE), 1u);
    EXPECT_EQ(s.f["screen_panel_pair_spawn"].call(0).args, (std::vector<uint32_t>{0}));
}

TEST(title_mode_start, record_loop_entries)
{
    static const struct {
        bool head;
        uint8_t first; // bl on entry, record esi of that number
        size_t inits;
    } cases[] = {{true, 0, 6}, {true, 4, 2}, {false, 4, 2}, {false, 6, 0}, {true, 5, 1}};
    for (const auto& c : cases) {
        StartGuest s;
        s.g.write8(s.gs + MODE_GS_PLAYER_MASK, 1);
        s.g.write8(s.gs + MODE_GS_TWO_PLAYER, 1);
        GuestCpuState* cpu = guest_cpu();
        // Entered where the loop left: bl the number, esi that record (the
        // test entry with esi past the record bl - 1 cleared).
        cpu->ebx = 0x12345600u | c.first;
        cpu->esi = fighter_record_at(c.first);
        cpu->esp -= 4;
        guest_st32(cpu->esp, GUEST_RETURN_MARKER);
        const uint32_t esp = cpu->esp;
        (c.head ? mode_start_records_head : mode_start_records_test)();
        EXPECT_EQ(cpu->esp, esp + 4);
        EXPECT_EQ(cpu->ebx, 0x12345600u | c.first);
        EXPECT_EQ(s.f.count("match_init_fighter_extra"), c.inits) << c.head << (int)c.first;
        EXPECT_EQ(guest_ld8(fighter_record_at(0) + START_FR_HUMAN), 1u);
        EXPECT_EQ(guest_ld8(fighter_record_at(1) + START_FR_SIDE_BIT), 2u);
    }
}
