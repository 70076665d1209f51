#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/kit/title/title_kit.h"
#include "title/core/callees.h"

namespace {

// Names title code calls whose routine belongs to a subsystem not built yet,
// by owner. Such a call is reported once and skipped; when the routine lands
// and its name is bound, the name may stay here until someone tidies up.
const std::set<std::string> AWAITING = {
    // Common effect objects.
    "effect_match_start_spawn",
    "effect_spawn_at_offset",
    "effect_spawn_four",
    "effect_spawn_group5",
    "effect_spawn_guard_spark",
    "effect_super_burst_spawn",
    // Fighter behaviour (computer control).
    "effect_spawn_contact_burst",
    // Common fighter states whose register arguments the callers do not set.
    "fighter_push_apart_both",
    "fighter_push_apart_one",
    // Battle display.
    "hud_random_objects_spawn",
    "hud_side_level_clamp",
    "hud_side_level_set",
    "hud_side_level_value",
    "round_disp_object_step",
    "select_cursor_start",
    "select_side_masks_build_own",
    // Mode screens and menus.
    "mode_side_word_clear",
    // Screen display objects.
    "screen_picture_entry_flags",
    "screen_picture_grid_spawn",
    "screen_picture_grid_update",
    "screen_picture_number",
    "screen_request_words_set",
    "screen_unlock_object_idle",
    "screen_unlock_object_spawn",
    // Graphics routines with no guest entry yet: the team screen's picture
    // composers and the select screen's side set-up.
    "tex_picture_compose",
    "tex_picture_compose_b",
    "tex_side_setup",
    "tex_side_textures_create",
    // The character play counter exists only as a host function; its guest
    // entry takes the play mode in eax, not the caller's stack argument.
    "mode_fighter_pick_count",
};

bool title_source(const std::string& file)
{
    std::string f = file;
    for (char& c : f)
        if (c == '\\')
            c = '/';
    return f.find("tests/") == std::string::npos && f.find("title/") != std::string::npos;
}

} // namespace

// Every name the title calls reaches a routine, or waits for one on purpose:
// a binding dropped from the table, or a new name nobody bound, shows here.
TEST(title_core_callee_names, every_name_the_title_calls_is_bound_or_awaited)
{
    TitleGuest g;
    std::set<std::string> seen;
    for (const TitleCallee* c = title_callees_first(); c; c = c->next) {
        if (!title_source(c->file) || !seen.insert(c->name).second)
            continue;
        const guest_addr a = title_callee_lookup(c->name);
        if (a == 0) {
            EXPECT_TRUE(AWAITING.count(c->name)) << c->name << " (" << c->file << ") is not bound";
            continue;
        }
        const GuestFunctionRow* row = dispatch_row(a);
        EXPECT_NE(row, nullptr) << c->name << " is bound to 0x" << std::hex << a << ", which has no routine";
    }
    // The check saw the callers at all (the list of callees is linked in).
    EXPECT_TRUE(seen.count("fighter_absent_regen"));
    EXPECT_TRUE(seen.count("sound_play_system_b"));
}
