// Object world matrices over computing fakes of the graphics layer's matrix
// routines: which steps apply, and in which order they compose.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/title/core/draw_world.h"
#include "title/core/world_matrix.h"

namespace {

const double RADIANS_PER_UNIT = 6.283185307179586 / 65536.0;

struct ProjectWorld : DrawWorld {
    explicit ProjectWorld(TitleGuest& guest) : DrawWorld(guest)
    {
        guest_stf64(ANGLE_TO_RADIANS, RADIANS_PER_UNIT);
        g.writef32(POSITION_SCALE, 0.5f);
        for (uint32_t l = TRANSLATION_FIRST_LIST; l <= TRANSLATION_LAST_LIST; l++)
            g.write8(TRANSLATION_RULES + l - 5, 0);
        g.write32(SQUASH_SWITCH, 1);
        for (guest_addr a : {LAST_ANGLE_X, LAST_ANGLE_Y, LAST_ANGLE_Z})
            g.write32(a, 0x77);
    }
    guest_addr make(uint32_t flags)
    {
        const guest_addr o = object(3);
        g.write32(o + OBJ_DISPLAY_FLAGS, flags);
        g.write_tablef32(o + OBJ_POS, {10.0f, 20.0f, 30.0f});
        g.write_tablef32(o + OBJ_SCALE, {2.0f, 3.0f, 4.0f});
        write_matrix(o + OBJ_MATRIX, translation(-1.0f, -2.0f, -3.0f));
        return o;
    }
    Matrix project(guest_addr o, uint8_t list)
    {
        call_with_esi(g, gfn::object_project, o, list);
        return read_matrix(o + OBJ_MATRIX);
    }
};

Matrix scale(float x, float y, float z)
{
    Matrix m = identity_matrix();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}

} // namespace

TEST(title_world_matrix, steps_compose_in_order)
{
    const Matrix old = translation(-1.0f, -2.0f, -3.0f);
    const Matrix parent = translation(100.0f, 0.0f, 0.0f);
    const Matrix squash = scale(0.92f, 0.93f, 1.0f);
    static const struct {
        const char* what;
        uint32_t flags;
        uint8_t list, rule;
        bool has_parent;
        int expected; // index into the results below
    } cases[] = {
        {"flag word 0: identity", 0, 6, 0, false, 0},
        {"scale then position", OBJ_FLAG_SCALE | OBJ_FLAG_TRANSLATE, 6, TRANSLATE_POSITION, false, 1},
        {"scaled position", OBJ_FLAG_TRANSLATE, 6, TRANSLATE_SCALED, false, 2},
        {"rule none", OBJ_FLAG_TRANSLATE, 6, TRANSLATE_NONE, false, 0},
        {"rule past the table", OBJ_FLAG_TRANSLATE, 6, 7, false, 0},
        {"list 4 has no rule", OBJ_FLAG_TRANSLATE, 4, TRANSLATE_POSITION, false, 0},
        {"list 92 has no rule", OBJ_FLAG_TRANSLATE, 92, TRANSLATE_POSITION, false, 0},
        {"squash after the translation", OBJ_FLAG_TRANSLATE | OBJ_FLAG_SQUASH, 14, TRANSLATE_POSITION, false, 3},
        {"no squash on list 6", OBJ_FLAG_TRANSLATE | OBJ_FLAG_SQUASH, 6, TRANSLATE_POSITION, false, 4},
        {"no squash under a parent", OBJ_FLAG_SQUASH, 18, TRANSLATE_POSITION, true, 5},
        {"previous matrix only", OBJ_FLAG_PREVIOUS, 6, 0, false, 6},
        {"scale, previous, parent", OBJ_FLAG_SCALE | OBJ_FLAG_PREVIOUS, 6, 0, true, 7},
    };
    const Matrix results[] = {
        identity_matrix(),
        multiply(scale(2, 3, 4), translation(10, 20, 30)),
        translation(5, 10, 15),
        multiply(translation(10, 20, 30), squash),
        translation(10, 20, 30),
        parent,
        old,
        multiply(multiply(scale(2, 3, 4), old), parent),
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ProjectWorld w(g);
        const guest_addr o = w.make(c.flags);
        g.write8(TRANSLATION_RULES + 1, c.rule); // list 6
        g.write8(TRANSLATION_RULES + 9, c.rule); // list 14
        if (c.has_parent) {
            const guest_addr p = g.alloc(64);
            write_matrix(p, parent);
            g.write32(o + OBJ_EXTRA_MATRIX, p);
        }
        EXPECT_EQ(w.project(o, c.list), results[c.expected]) << c.what;
        EXPECT_EQ(guest_ld32(LAST_ANGLE_X), 0x77u) << c.what << ": no rotation, last angles kept";
    }
}

TEST(title_world_matrix, squash_needs_its_switch_and_lists_13_14_18)
{
    for (uint8_t list : {13, 14, 18, 12}) {
        for (uint32_t on : {1u, 2u}) {
            TitleGuest g;
            ProjectWorld w(g);
            g.write32(SQUASH_SWITCH, on);
            const guest_addr o = w.make(OBJ_FLAG_SQUASH);
            const bool squashed = on == 1 && list != 12;
            EXPECT_EQ(w.project(o, list), squashed ? scale(0.92f, 0.93f, 1.0f) : identity_matrix())
                << "list " << (int)list << " switch " << on;
        }
    }
}

TEST(title_world_matrix, rotation_uses_low_16_bits_and_stores_full_words)
{
    static const struct {
        uint32_t flags;
        uint32_t angles[3];
        uint32_t stored[3];
        float radians[3];
    } cases[] = {
        {OBJ_FLAG_ROTATE_Z,
         {0x4000, 0x4000, 0x00018000},
         {0, 0, 0x00018000},
         {0, 0, (float)(0x8000 * RADIANS_PER_UNIT)}},
        {OBJ_FLAG_ROTATE_X | OBJ_FLAG_ROTATE_Y,
         {0x00010000, 0x4000, 9},
         {0x00010000, 0x4000, 0},
         {0, (float)(0x4000 * RADIANS_PER_UNIT), 0}},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ProjectWorld w(g);
        const guest_addr o = w.make(c.flags);
        for (int i = 0; i < 3; i++)
            g.write32(o + OBJ_ROT + 4 * i, c.angles[i]);
        w.project(o, 6);
        EXPECT_EQ(guest_ld32(LAST_ANGLE_X), c.stored[0]);
        EXPECT_EQ(guest_ld32(LAST_ANGLE_Y), c.stored[1]);
        EXPECT_EQ(guest_ld32(LAST_ANGLE_Z), c.stored[2]);
        const auto& rot = w.fakes["gfx_matrix_rotate_xyz"];
        ASSERT_EQ(rot.count(), 1u);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(arg_f32(rot.call(0), 1 + i), c.radians[i]) << "axis " << i;
    }
}

TEST(title_world_matrix, camera_facing_turns_take_unguarded_quotients)
{
    const float inf = std::numeric_limits<float>::infinity();
    static const struct {
        uint32_t flag;
        float camera[3];
        const char* rotation;
        float atan_arg;
    } cases[] = {
        // object at (10, 20, 30)
        {OBJ_FLAG_FACE_X, {0, 30, 40}, "gfx_matrix_rotation_fwd_c", -1.0f},
        {OBJ_FLAG_FACE_Y, {15, 0, 40}, "gfx_matrix_rotation_fwd_b", 0.5f},
        {OBJ_FLAG_FACE_X, {0, 30, 30}, "gfx_matrix_rotation_fwd_c", -inf},
        {OBJ_FLAG_FACE_Y, {5, 0, 30}, "gfx_matrix_rotation_fwd_b", -inf},
    };
    for (const auto& c : cases) {
        TitleGuest g;
        ProjectWorld w(g);
        g.write_tablef32(CAMERA_POSITION_X, {c.camera[0], c.camera[1], c.camera[2]});
        w.project(w.make(c.flag), 6);
        ASSERT_EQ(w.fakes["gfx_atanf"].count(), 1u);
        EXPECT_EQ(arg_f32(w.fakes["gfx_atanf"].call(0), 0), c.atan_arg);
        ASSERT_EQ(w.fakes[c.rotation].count(), 1u);
        EXPECT_EQ(arg_f32(w.fakes[c.rotation].call(0), 1), (float)std::atan((double)c.atan_arg));
        EXPECT_EQ(w.fakes["gfx_matrix_rotate_xyz"].count(), 0u);
    }
}

TEST(title_world_matrix, largest_component_in_order_with_nan_never_replacing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    static const struct {
        float v[3];
        float expected; // NaN: the result is the NaN
    } cases[] = {
        {{1, 3, 2}, 3}, {{1, nan, 2}, 2}, {{nan, 1, 2}, nan}, {{5, 1, nan}, 5}, {{-1, -3, -2}, -1},
    };
    TitleGuest g;
    const guest_addr v = g.alloc(12);
    for (const auto& c : cases) {
        g.write_tablef32(v, {c.v[0], c.v[1], c.v[2]});
        const float r = vec3_max_component(v);
        if (std::isnan(c.expected))
            EXPECT_TRUE(std::isnan(r));
        else
            EXPECT_EQ(r, c.expected);
    }
}

TEST(title_world_matrix, writes_the_matrix_and_last_angles_only)
{
    TitleGuest g;
    ProjectWorld w(g);
    const uint32_t all = OBJ_FLAG_TRANSLATE | OBJ_FLAG_ROTATE_X | OBJ_FLAG_ROTATE_Z | OBJ_FLAG_SCALE | OBJ_FLAG_FACE_X |
                         OBJ_FLAG_FACE_Y | OBJ_FLAG_PREVIOUS | OBJ_FLAG_SQUASH;
    const guest_addr o = w.make(all);
    g.write32(o + OBJ_ROT, 0x1234);
    g.write32(o + OBJ_ROT + 4, 0x5678);
    g.write32(o + OBJ_ROT + 8, 0x9ABC);
    g.write_tablef32(CAMERA_POSITION_X, {1, 2, 3});
    WriteSet ws({{o, OBJECT_RECORD_SIZE}, {LAST_ANGLE_X, 12}, {CAMERA_POSITION_X, 12}, {SQUASH_SWITCH, 4}});
    ws.allow(o + OBJ_MATRIX, MATRIX_BYTES)
        .expect(LAST_ANGLE_X, 4, 0x1234)
        .expect(LAST_ANGLE_Y, 4, 0)
        .expect(LAST_ANGLE_Z, 4, 0x9ABC);
    w.project(o, 14);
    EXPECT_TRUE(ws.check());
}
