// Fakes of the graphics layer and the camera for the drawing tests: the
// matrix routines compute (identity, product, scale, translation), the rest
// record; every call of interest is written to one trace in call order.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/draw_common.h"
#include "title/core/entries/platform.h"
#include "title/game/entries/camera.h"
#include "title/game/entries/hud.h"
#include "title/game/entries/modes.h"
#include "title/game/entries/screen_objects.h"
#include "title/game/entries/screens.h"
#include "title/game/entries/stages.h"

using Matrix = std::array<float, 16>;

inline constexpr guest_addr DRAW_LAYER_COUNTS_AT = 0x5FC8F0;
inline constexpr guest_addr FADE_HOLD_AT = 0x65688C;

inline Matrix read_matrix(guest_addr a)
{
    Matrix m;
    for (int i = 0; i < 16; i++)
        m[i] = guest_ldf32(a + 4 * i);
    return m;
}

inline void write_matrix(guest_addr a, const Matrix& m)
{
    for (int i = 0; i < 16; i++)
        guest_stf32(a + 4 * i, m[i]);
}

inline Matrix identity_matrix()
{
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// a x b, row vectors: a applies first.
inline Matrix multiply(const Matrix& a, const Matrix& b)
{
    Matrix r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            double s = 0;
            for (int k = 0; k < 4; k++)
                s += (double)a[4 * i + k] * b[4 * k + j];
            r[4 * i + j] = (float)s;
        }
    return r;
}

inline Matrix translation(float x, float y, float z)
{
    Matrix m = identity_matrix();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

inline float arg_f32(const FakeCall& c, size_t i) { return bits_f32(c.args.at(i)); }

// The kit's call helpers load canaries into ebx, esi, edi and ebp, so a
// routine with register inputs is called from host code run under the same
// checks: the inputs loaded, the call made through the checked dispatch
// (which checks the callee's kept registers), the canaries put back.
inline void call_with_registers(TitleGuest& g, GuestEntry f, GuestConv conv, std::initializer_list<uint32_t> args,
                                uint32_t eax, uint32_t ebx, uint32_t esi)
{
    g.run_host([&] {
        GuestCpuState* c = guest_cpu();
        const uint32_t kept_ebx = c->ebx, kept_esi = c->esi;
        c->eax = eax;
        c->ebx = ebx;
        c->esi = esi;
        guest_call(f, conv, args);
        c->ebx = kept_ebx;
        c->esi = kept_esi;
    });
}

// esi = object, one stack argument (object_project).
inline void call_with_esi(TitleGuest& g, GuestEntry f, guest_addr esi, uint32_t arg)
{
    call_with_registers(g, f, GUEST_CONV_CDECL, {arg}, 0, 0, esi);
}

// al = list (object_draw_dispatch) or bl = list (the list routines).
inline void call_with_al(TitleGuest& g, GuestEntry f, uint8_t al)
{
    call_with_registers(g, f, GUEST_CONV_REGISTER, {}, 0xABCDEF00u | al, 0, 0);
}

inline void call_with_bl(TitleGuest& g, GuestEntry f, uint8_t bl)
{
    call_with_registers(g, f, GUEST_CONV_REGISTER, {}, 0, 0x12345600u | bl, 0);
}

struct StateCall {
    uint32_t state, value;
    Matrix matrix; // for the transform states 25-56: the matrix at the call
};

struct DrawWorld {
    TitleGuest& g;
    ServiceFakes fakes;
    std::vector<std::string> trace;
    std::vector<StateCall> states;
    std::vector<Matrix> drawn_with;     // state 25 at each model draw
    std::vector<uint32_t> drawn_factor; // state 102 (last set) at each model draw
    uint32_t factor = 0;
    Matrix world = identity_matrix();

    explicit DrawWorld(TitleGuest& guest) : g(guest), fakes(guest)
    {
        g.game_state_block();
        fakes.add({
            TITLE_SERVICE(gfx_render_state_set, CDECL, 2),
            TITLE_SERVICE(gfx_matrix_identity_fwd, CDECL, 1),
            TITLE_SERVICE(gfx_matrix_multiply, CDECL, 3),
            TITLE_SERVICE(gfx_matrix_translate, CDECL, 4),
            TITLE_SERVICE(gfx_atanf, CDECL, 1),
            TITLE_SERVICE(gfx_matrix_rotation_fwd_b, CDECL, 2),
            TITLE_SERVICE(gfx_matrix_rotation_fwd_c, CDECL, 2),
            TITLE_SERVICE(gfx_matrix_push, CDECL, 1),
            TITLE_SERVICE(gfx_matrix_identity_current, CDECL, 0),
            TITLE_SERVICE(gfx_layer_draw_setup, CDECL, 3),
            TITLE_SERVICE(gfx_matrix_pop, CDECL, 1),
            TITLE_SERVICE(camera_apply_view, CDECL, 0),
            TITLE_SERVICE(camera_apply_view_alt1, CDECL, 0),
            TITLE_SERVICE(camera_apply_view_alt2, CDECL, 0),
            TITLE_SERVICE(camera_apply_view_alt3, CDECL, 0),
            TITLE_SERVICE(screen_scroll_update, CDECL, 3),
            TITLE_SERVICE(object_draw_transform, CDECL, 1),
            TITLE_SERVICE(gfx_vertices_draw_d, CDECL, 1),
            TITLE_SERVICE(gfx_quad_draw, CDECL, 2),
            TITLE_SERVICE(hud_draw_pass, CDECL, 1),
            TITLE_SERVICE(screen_glyph_string_draw, CDECL, 1),
            TITLE_SERVICE(mode_run_screen_callback, CDECL, 0),
            TITLE_SERVICE(screen_flash_on_get, CDECL, 0),
            TITLE_SERVICE(scene_layout_callbacks_add, CDECL, 0),
            TITLE_SERVICE(object_list_run, CDECL, 1),
            TITLE_SERVICE(fade_color_stop, CDECL, 1),
            TITLE_SERVICE(gfx_matrix_scale, CDECL, 4),
            TITLE_CALLEE_FAKE(gfx_matrix_rotate_xyz, CDECL, 4),
            TITLE_CALLEE_FAKE(gfx_model_draw, CDECL, 2),
            TITLE_CALLEE_FAKE(gfx_matrix_clear, CDECL, 4),
            TITLE_CALLEE_FAKE(gfx_matrix_kernel_fwd, CDECL, 4),
            TITLE_CALLEE_FAKE(gfx_world_transform_reset, CDECL, 0),
            TITLE_CALLEE_FAKE(gfx_projection_set, CDECL, 6),
            TITLE_CALLEE_FAKE(sprite_slots_age, CDECL, 0),
            TITLE_CALLEE_FAKE(tex_upload_unswizzle, CDECL, 4),
            TITLE_CALLEE_FAKE(tex_upload_swizzle, CDECL, 1),
            TITLE_CALLEE_FAKE(tex_width_get, CDECL, 1),
            TITLE_CALLEE_FAKE(tex_height_get, CDECL, 1),
            TITLE_CALLEE_FAKE(gfx_view_projection_set, CDECL, 2),
            TITLE_CALLEE_FAKE(gfx_render_target_alt, CDECL, 2),
            TITLE_SERVICE(side_status_overlay_draw, CDECL, 0),
            TITLE_SERVICE(menu_layout_object_draw, CDECL, 1),
            TITLE_SERVICE(picture_overlay_draw, CDECL, 0),
        });
        fakes.on_call("gfx_render_state_set", [this](const FakeCall& c) {
            StateCall s{c.args[0], c.args[1], {}};
            if (s.state >= 25 && s.state <= 56)
                s.matrix = read_matrix(s.value);
            if (s.state == 25)
                world = s.matrix;
            if (s.state == DRAW_RS_COLOUR_FACTOR)
                factor = s.value;
            states.push_back(s);
            trace.push_back("state " + std::to_string(s.state) +
                            (s.state >= 25 && s.state <= 56 ? std::string() : " " + hex(s.value)));
        });
        fakes.on_call("gfx_matrix_identity_fwd", [](const FakeCall& c) { write_matrix(c.args[0], identity_matrix()); });
        fakes.on_call("gfx_matrix_multiply", [](const FakeCall& c) {
            write_matrix(c.args[0], multiply(read_matrix(c.args[1]), read_matrix(c.args[2])));
        });
        fakes.on_call("gfx_matrix_translate", [](const FakeCall& c) {
            for (int i = 0; i < 3; i++)
                guest_st32(c.args[0] + 48 + 4 * i, c.args[1 + i]);
        });
        fakes.on_call("gfx_matrix_scale", [](const FakeCall& c) {
            for (int r = 0; r < 3; r++)
                for (int col = 0; col < 3; col++) {
                    const guest_addr a = c.args[0] + 4 * (4 * r + col);
                    guest_stf32(a, guest_ldf32(a) * arg_f32(c, 1 + col));
                }
        });
        fakes.on_call("gfx_atanf", [](const FakeCall& c) { guest_fpush(std::atan((double)arg_f32(c, 0))); });
        fakes.on_call("gfx_matrix_clear", [](const FakeCall& c) {
            Matrix m = identity_matrix();
            for (int i = 0; i < 3; i++)
                m[12 + i] = arg_f32(c, 1 + i);
            write_matrix(c.args[0], m);
        });
        fakes.on_call("gfx_model_draw", [this](const FakeCall& c) {
            drawn_with.push_back(world);
            drawn_factor.push_back(factor);
            trace.push_back("mesh " + std::to_string(c.args[0]));
        });
        const char* marks[][2] = {
            {"camera_apply_view", "main"},
            {"camera_apply_view_alt1", "alt1"},
            {"camera_apply_view_alt2", "alt2"},
            {"camera_apply_view_alt3", "alt3"},
            {"screen_scroll_update", "layers"},
            {"sprite_slots_age", "age"},
            {"gfx_matrix_push", "push"},
            {"gfx_matrix_pop", "pop"},
            {"gfx_render_target_alt", "target"},
            {"side_status_overlay_draw", "round overlay"},
            {"picture_overlay_draw", "scene overlay"},
            {"mode_run_screen_callback", "screen callback"},
            {"gfx_quad_draw", "quad"},
            {"scene_layout_callbacks_add", "layout callbacks"},
        };
        for (auto& m : marks) {
            std::string mark = m[1];
            fakes.on_call(m[0], [this, mark](const FakeCall&) { trace.push_back(mark); });
        }
        const char* per_object[][2] = {
            {"hud_draw_pass", "hud"},
            {"screen_glyph_string_draw", "glyphs"},
            {"menu_layout_object_draw", "screen model"},
            {"object_draw_transform", "sprite"},
            {"object_list_run", "run"},
        };
        for (auto& m : per_object) {
            std::string mark = m[1];
            fakes.on_call(m[0], [this, mark](const FakeCall& c) { trace.push_back(mark + " " + hex(c.args[0])); });
        }
        g.write32(GAME_STATE_PTR, GAME_STATE_BLOCK);
        clear_lists();
        guest_fill(DRAW_LAYER_COUNTS_AT, 0, 16);
        g.write8(FADE_HOLD_AT, 0);
    }

    // The trace without render states (or with the ones named).
    std::vector<std::string> calls(std::initializer_list<const char*> keep = {}) const
    {
        std::vector<std::string> r;
        for (const std::string& t : trace) {
            bool state = t.rfind("state ", 0) == 0, kept = !state;
            for (const char* k : keep)
                kept |= t == k;
            if (kept)
                r.push_back(t);
        }
        return r;
    }

    static std::string hex(uint32_t v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%X", v);
        return b;
    }

    // Object lists: clean heads, then objects linked in order.
    void clear_lists() { guest_fill(OBJECT_LIST_HEAD_TABLE, 0, 4 * OBJECT_LISTS); }
    void link(uint8_t list, std::initializer_list<guest_addr> objs)
    {
        guest_addr prev = 0;
        for (guest_addr o : objs) {
            g.write8(o + OBJ_LIST, list);
            g.write32(o + OBJ_NEXT, 0);
            if (prev)
                g.write32(prev + OBJ_NEXT, o);
            else
                g.write32(OBJECT_LIST_HEAD_TABLE + 4 * list, o);
            prev = o;
        }
    }
    // A zeroed object record of the pool, active unless told otherwise.
    guest_addr object(uint32_t n, bool is_active = true)
    {
        const guest_addr o = object_record_at(n);
        guest_fill(o, 0, OBJECT_RECORD_SIZE);
        g.write8(o + OBJ_ACTIVE, is_active ? 1 : 0);
        return o;
    }
};
