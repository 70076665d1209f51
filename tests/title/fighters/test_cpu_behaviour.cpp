#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/title/fighters/fighter_lib_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/cpu/cpu_work.h"

TEST(cpu_behaviour, routines_draw_run_continue_and_end)
{
    enum Routine {
        MAIN,
        ALT,
        SCRIPTED,
        ENGAGED,
        REACT
    };
    static const struct {
        const char* what;
        Routine routine;
        uint8_t phase, match_flags, set_changed, opponent_state;
        std::vector<std::string> calls;
        std::vector<uint32_t> draws; // key, slot of each script draw
        uint32_t result;
        uint8_t script_set;
    } cases[] = {
        {"main entered", MAIN, 0, 0, 0, 5, {"ai_start_script", "ai_update_script_set", "ai_run_cursor"}, {0, 0}, 40, 2},
        {"main entered, special match", MAIN, 0, 4, 1, 5, {"ai_start_script", "ai_run_cursor"}, {0, 0}, 40, 8},
        {"main, set changed",
         MAIN,
         1,
         0,
         1,
         5,
         {"ai_update_script_set", "ai_start_script", "ai_run_cursor"},
         {0, 0},
         40,
         2},
        {"alt entered, set changed",
         ALT,
         0,
         0,
         1,
         5,
         {"ai_start_script", "ai_update_script_set", "ai_start_script", "ai_run_cursor"},
         {1, 1, 0, 1},
         40,
         2},
        {"scripted entered", SCRIPTED, 0, 0, 1, 5, {"ai_start_script", "ai_run_cursor"}, {12, 2}, 40, 2},
        {"continuing", ALT, 2, 0, 0, 5, {"ai_continue_op"}, {}, 50, 2},
        {"unknown phase", MAIN, 3, 0, 0, 5, {}, {}, 0, 2},
        {"engaged, opponent attacking", ENGAGED, 1, 0, 0, 5, {"ai_run_cursor"}, {}, 40, 2},
        {"engaged, opponent idle", ENGAGED, 1, 0, 0, 1, {"ai_behaviour_stop", "ai_note_contact"}, {}, 1, 2},
        {"reaction entered", REACT, 0, 0, 0, 5, {"ai_start_reaction_script", "ai_run_cursor"}, {}, 40, 2},
        {"reaction, opponent idle", REACT, 0, 0, 0, 0, {"ai_behaviour_stop", "ai_note_contact"}, {}, 1, 2},
    };
    static const GuestEntry routines[] = {gfn::ai_behaviour_main, gfn::ai_behaviour_alt, gfn::ai_behaviour_scripted,
                                          gfn::ai_behaviour_engaged, gfn::ai_behaviour_react};
    static const uint32_t slots[] = {0, 1, 2, 2, 2};
    for (const auto& c : cases) {
        FighterLibFixture x;
        x.fakes.add({TITLE_SERVICE(ai_start_script, CDECL, 3), TITLE_SERVICE(ai_start_reaction_script, CDECL, 1),
                     TITLE_SERVICE(ai_update_script_set, CDECL, 1), TITLE_SERVICE(ai_run_cursor, CDECL, 0),
                     TITLE_SERVICE(ai_continue_op, CDECL, 2), TITLE_SERVICE(ai_behaviour_stop, CDECL, 0),
                     TITLE_SERVICE(ai_note_contact, CDECL, 1)});
        x.fakes.script("ai_update_script_set", {c.set_changed});
        x.fakes.script("ai_run_cursor", {40});
        x.fakes.script("ai_continue_op", {50});
        const guest_addr f = x.rec(0);
        x.g.write8(MATCH_FLAGS_BYTE, c.match_flags);
        x.g.write8(f + AI_PHASE, c.phase);
        x.g.write8(f + AI_BEHAVIOUR, 12);
        x.g.write8(f + AI_SCRIPT_SET, 2);
        x.g.write8(x.rec(1) + FR_STATE, c.opponent_state);
        EXPECT_EQ(x.g.call_cdecl(routines[c.routine], {f}), c.result) << c.what;
        EXPECT_EQ(
            trace_of(x.fakes.order(), {"ai_start_script", "ai_start_reaction_script", "ai_update_script_set",
                                       "ai_run_cursor", "ai_continue_op", "ai_behaviour_stop", "ai_note_contact"}),
            c.calls)
            << c.what;
        std::vector<uint32_t> draws;
        for (size_t i = 0; i < x.fakes.count("ai_start_script"); i++) {
            draws.push_back(x.fakes["ai_start_script"].call(i).args[1]);
            draws.push_back(x.fakes["ai_start_script"].call(i).args[2]);
        }
        EXPECT_EQ(draws, c.draws) << c.what;
        if (x.fakes.count("ai_run_cursor"))
            EXPECT_EQ(x.fakes["ai_run_cursor"].call(0).ecx, slots[c.routine]) << c.what;
        if (x.fakes.count("ai_continue_op"))
            EXPECT_EQ(x.fakes["ai_continue_op"].call(0).args[1], ai_cursor(f, slots[c.routine])) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_PHASE), c.phase == 0 && c.result == 40 ? 1 : c.phase) << c.what;
        EXPECT_EQ(guest_ld8(f + AI_SCRIPT_SET), c.script_set) << c.what;
    }
}

TEST(cpu_behaviour, script_draws_by_slot)
{
    static const struct {
        uint32_t key, slot;
        uint8_t draw;
        uint8_t number;
        uint32_t script_offset;
    } cases[] = {
        {0, 0, 3, 7, 0x300},    // main table, candidate list of set 1
        {1, 1, 0x23, 7, 0x300}, // only the low five bits of the draw count
        {4, 2, 5, 9, 0x340},    // behaviour 4's entry, its own list and scripts
    };
    for (const auto& c : cases) {
        FighterLibFixture x;
        x.fakes.add({TITLE_SERVICE(rng_next, CDECL, 0)});
        x.fakes.script("rng_next", {c.draw});
        const guest_addr f = x.rec(0);
        const guest_addr t = x.g.alloc(0x400);
        x.g.write32(f + AI_TABLE_MAIN + 4 * c.slot, t);
        x.g.write8(f + AI_SCRIPT_SET, 1);
        x.g.write8(f + AI_RETRIES, 5);
        // Main and alternative: lists at +0x40, list of set 1 at +0x100,
        // scripts at +0x80. Behaviour 4: entry at 12 * 4 - 24.
        x.g.write_table32(t + 4, {0x40, 0x80});
        x.g.write32(t + 0x44, 0x100);
        x.g.write8(t + 0x100 + 3, 7);
        x.g.write32(t + 0x80 + 4 * 7, 0x300);
        x.g.write_table32(t + 24, {0, 0x180, 0xC0});
        x.g.write8(t + 0x180 + 5, 9);
        x.g.write32(t + 0xC0 + 4 * 9, 0x340);
        x.g.call_cdecl(gfn::ai_start_script, {f, c.key, c.slot});
        const guest_addr cursor = ai_cursor(f, c.slot);
        EXPECT_EQ(guest_ld32(cursor + CURSOR_SCRIPT), t + c.script_offset) << c.slot;
        EXPECT_EQ(guest_ld8(cursor + CURSOR_NUMBER), c.number) << c.slot;
        EXPECT_EQ(guest_ld8(f + AI_RETRIES), 0) << "step state reset";
    }
}

TEST(cpu_behaviour, alternative_continues_from_its_inner_entry)
{
    FighterLibFixture x;
    x.fakes.add(TITLE_SERVICE(ai_continue_op, CDECL, 2));
    x.fakes.script("ai_continue_op", {2});
    const guest_addr f = x.rec(0);
    GuestCpuState* cpu = guest_cpu();
    const uint32_t esp = cpu->esp, esi = cpu->esi;
    cpu->esp -= 12;
    guest_st32(cpu->esp, 0x51515151); // saved esi
    guest_st32(cpu->esp + 4, GUEST_RETURN_MARKER);
    guest_st32(cpu->esp + 8, f);
    cpu->esi = f;
    cpu->eax = ai_cursor(f, AI_CURSOR_ALT);
    ai_behaviour_alt_continue();
    EXPECT_EQ(cpu->eax, 2u);
    EXPECT_EQ(cpu->esp, esp - 4) << "saved esi and return address popped";
    EXPECT_EQ(cpu->esi, 0x51515151u);
    EXPECT_EQ(x.fakes["ai_continue_op"].call(0).args, (std::vector<uint32_t>{f, ai_cursor(f, AI_CURSOR_ALT)}));
    cpu->esp = esp;
    cpu->esi = esi;
}
