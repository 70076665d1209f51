#include "title/core/callees.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "title/core/entries/platform.h"
#include "title/game/entries/fighter_states.h"
#include "title/game/entries/fighter_library.h"
#include "title/gfx/gfx_plan.h"
#include "title/sound/entries/sound.h"

namespace {

// The routine behind each name other title code calls by name. Several names
// are the callers' own for a routine the graphics layer names otherwise.
const TitleCalleeBinding BINDINGS[] = {
    // Frame set-up, clears and transforms.
    {"gfx_frame_setup", gfn::gfx_frame_setup},
    {"gfx_render_target_main", gfn::gfx_clear_all},
    {"gfx_render_target_alt", gfn::gfx_clear_select},
    {"gfx_noop", gfn::gfx_model_startup_noop},
    {"gfx_debug_printf", gfn::gfx_debug_printf},
    {"gfx_render_state_get", gfn::gfx_render_state_get},
    {"gfx_raster_word_commit", gfn::gfx_raster_word_commit},
    {"gfx_colour_unpack", gfn::gfx_colour_unpack},
    {"gfx_world_transform_reset", gfn::gfx_world_transform_reset},
    {"gfx_view_projection_set", gfn::gfx_point_to_screen},
    {"gfx_projection_set", gfn::gfx_world_to_screen},
    {"gfx_matrix_stack_init", gfn::gfx_matrix_stack_init},
    {"gfx_matrix_clear", gfn::gfx_matrix_identity_translate_fwd},
    {"gfx_matrix_kernel_fwd", gfn::gfx_matrix_set_rotation_xyz_fwd},
    {"gfx_matrix_rotate_xyz", gfn::gfx_matrix_rotate_xyz_fwd},
    {"gfx_vec4_transform_fwd", gfn::gfx_vec4_transform_fwd},
    {"gfx_vertices_draw_b", gfn::gfx_vertices_draw_b},
    {"gfx_model_draw", gfn::model_draw_by_number},
    {"pad_system_setup", gfn::input_pads_setup},
    // Scratch arena and texture memory.
    {"gfx_arena_init", gfn::gfx_arena_init},
    {"gfx_arena_alloc", gfn::gfx_arena_alloc},
    {"gfx_arena_mark", gfn::gfx_arena_mark},
    {"gfx_arena_release", gfn::gfx_arena_release},
    {"gfx_tex_object_call_c", gfn::gfx_tex_object_call_c},
    {"tex_table_setup", gfn::tex_table_setup},
    {"tex_alloc", gfn::tex_alloc},
    {"tex_alloc_no_compact", gfn::tex_alloc_no_compact},
    {"tex_free", gfn::tex_free},
    {"tex_reserve", gfn::tex_reserve},
    {"tex_reserve_clear", gfn::tex_reserve_clear},
    // Textures, palettes and image readers.
    {"tex_create_from_image", gfn::tex_create_from_image},
    {"tex_palette_create", gfn::tex_palette_create},
    {"tex_palette_release", gfn::tex_palette_release},
    {"tex_palette_lock", gfn::tex_palette_lock},
    {"tex_palette_fix_entries", gfn::tex_palette_fix_entries},
    {"tex_release", gfn::tex_release},
    {"tex_width_get", gfn::tex_width},
    {"tex_height_get", gfn::tex_height},
    {"tex_upload_unswizzle", gfn::tex_upload_unswizzle},
    {"tex_upload_swizzle", gfn::tex_upload_swizzle},
    {"tex_pic_parse", gfn::tex_pic_parse},
    {"tex_pic_decode", gfn::tex_pic_decode},
    {"tex_tim2_image_layout", gfn::tex_tim2_image_layout},
    {"tex_tim2_clut_layout", gfn::tex_tim2_clut_layout},
    {"tex_tim2_image_decode", gfn::tex_tim2_image_decode},
    {"tex_tim2_clut_decode", gfn::tex_tim2_clut_decode},
    {"tex_register_all", gfn::tex_register_one},
    {"tex_set_create", gfn::tex_register_kind_tim2},
    // Scene tables.
    {"tex_upload_list_clear", gfn::tex_material_list_clear},
    {"tex_upload_list_flush", gfn::tex_material_list_add},
    {"tex_file_load", gfn::gfx_model_file_load},
    {"tex_layout_reset", gfn::tex_layout_reset},
    {"tex_layout_release", gfn::tex_layout_release},
    // Sprites.
    {"sprite_palette_set", gfn::sprite_palette_set},
    {"sprite_records_clear", gfn::gfx_sprite_holders_clear},
    {"sprite_record_create", gfn::gfx_sprite_create},
    {"sprite_draw_cell", gfn::gfx_sprite_draw},
    {"sprite_slots_age", gfn::gfx_sprite_cache_age},
    // Fighters: team control's per-fighter frame is the fighter step.
    {"fighter_frame_dispatch", gfn::fighter_step},
    // Team control and team requests: fighter library routines under the
    // names the team code gives them.
    {"fighter_absent_regen", gfn::fighter_bench_regen},
    {"fighter_call_cooldown_tick", gfn::fighter_bench_regen_delay_tick},
    {"fighter_regen_option_step", gfn::team_health_regen_drain},
    {"fighter_switch_out_begin", gfn::team_release_holders},
    {"fighter_switch_entry_setup", gfn::fighter_super_start_g},        // freeze with the switch marker
    {"fighter_switch_entry_finish", gfn::team_clear_opponent_counter}, // other side's counters
    {"fighter_partner_entry_setup", gfn::fighter_super_start_f},       // one level, freeze kind 4
    {"fighter_team_positions_reset", gfn::fighter_team_line_up},       // the caller's argument is not read
    // The fighter library's calls into the common fighter states, under the
    // names the library gives them.
    {"fighter_anim_select_table", gfn::fighter_set_jump_velocities},
    {"fighter_clear_side0_records", gfn::fighter_team_init_side0},
    {"fighter_clear_side1_records", gfn::fighter_team_init_side1},
    {"fighter_depth_adjust_update", gfn::effect_box_height_offset},
    {"fighter_prepare_record", gfn::fighter_round_reset},
    {"fighter_leave_finish", gfn::fighter_park_offscreen},
    // Screens: the system sound through the common bank (command 6).
    {"sound_play_system_b", gfn::sound_play_common_centre},
};

struct CalleeState {
    std::mutex lock;
    std::map<std::string, guest_addr> bound; // over the table; 0: unbound
    std::set<std::string> reported;
};

CalleeState& state()
{
    static CalleeState s;
    return s;
}

std::atomic<uint32_t> s_generation{1};

// Constant-initialised, so callees constructed before anything else find it.
TitleCallee* s_first = nullptr;

} // namespace

TitleCallee::TitleCallee(const char* callee_name, const char* source)
    : name(callee_name), file(source), generation(0), addr(0), next(s_first)
{
    s_first = this;
}

const TitleCallee* title_callees_first() { return s_first; }

const TitleCalleeBinding* title_callee_bindings(size_t* count)
{
    *count = sizeof(BINDINGS) / sizeof(BINDINGS[0]);
    return BINDINGS;
}

guest_addr title_callee_default(const char* name)
{
    for (const TitleCalleeBinding& b : BINDINGS)
        if (std::strcmp(b.name, name) == 0)
            return b.entry.addr;
    return 0;
}

guest_addr title_callee_lookup(const char* name)
{
    CalleeState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.bound.find(name);
    return it == s.bound.end() ? title_callee_default(name) : it->second;
}

guest_addr title_callee_address(TitleCallee& c)
{
    const uint32_t gen = s_generation.load(std::memory_order_acquire);
    if (c.generation != gen) {
        c.addr = title_callee_lookup(c.name);
        c.generation = gen;
    }
    return c.addr;
}

uint32_t title_callee_call(TitleCallee& c, GuestConv conv, std::initializer_list<uint32_t> args)
{
    const guest_addr a = title_callee_address(c);
    if (a != 0)
        return guest_call(GuestEntry{a}, conv, args);
    CalleeState& s = state();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.reported.insert(c.name).second)
            std::fprintf(stderr, "[TITLE] %s has no guest entry yet: call skipped\n", c.name);
    }
    guest_cpu()->eax = 0;
    return 0;
}

void title_callee_bind(const char* name, guest_addr addr)
{
    CalleeState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.bound[name] = addr;
    s_generation.fetch_add(1, std::memory_order_release);
}

void title_callees_unbind_all()
{
    CalleeState& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    s.bound.clear();
    s_generation.fetch_add(1, std::memory_order_release);
}
