// Fighter 2: the throw check, the throw starts (and the second entry into
// one of them) and the two throw switches.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/core/entries/platform.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

using Sets = std::vector<std::pair<uint8_t, uint8_t>>;

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    FighterAnimScript anim{g, {}};
    F02() { fighter_service_fakes(fakes); }
};

TEST(fighter02_throw_starts, throw_check)
{
    static const struct {
        const char* what;
        uint8_t ground, dirs_high, b1, b2;
        std::vector<uint32_t> tries; // hit_throw_check results, 1 = the opponent
        uint32_t result;             // 1 = the opponent
        int id;                      // -1: +523 untouched
        size_t tried;
    } cases[] = {
        {"air throw", 2, 0x04, 1, 0, {1}, 1, 8, 1},
        {"air, nothing in reach", 2, 0x10, 1, 0, {0}, 0, -1, 1},
        {"air, no direction", 2, 0x20, 1, 0, {1}, 0, -1, 0},
        {"air, second button", 2, 0x04, 1, 1, {1}, 0, -1, 0},
        {"air, strength 0", 2, 0x04, 0, 0, {1}, 0, -1, 0},
        {"air, strength 2", 2, 0x04, 2, 0, {1}, 1, 8, 1},
        {"crouching second throw", 1, 0x08, 1, 1, {1}, 1, 2, 1},
        {"crouching, second finds nothing", 1, 0x08, 1, 1, {0, 1}, 1, 1, 2},
        {"crouching, both miss", 1, 0x08, 1, 1, {0, 0}, 0, -1, 2},
        {"crouching without back", 1, 0x04, 1, 1, {1}, 0, -1, 0},
        {"crouching, first button", 1, 0x08, 1, 0, {1}, 0, -1, 0},
        {"standing, back and second button", 0, 0x08, 1, 1, {1}, 1, 1, 1},
        {"standing, forward, first button", 0, 0x04, 1, 0, {1}, 1, 0, 1},
        {"standing, up only", 0, 0x20, 1, 0, {1}, 0, -1, 0},
        {"standing, strength 0", 0, 0x04, 0, 0, {1}, 0, -1, 0},
        {"ground state 3", 3, 0x0C, 1, 0, {1}, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a;
        t.g.write8(f + FM_GROUND, c.ground);
        t.g.write16(f + FM_DIRS, (uint16_t)((c.dirs_high << 8) | 0x5A));
        t.g.write8(f + FM_CMD_STRENGTH, c.b1);
        t.g.write8(f + FM_KIND, c.b2);
        t.g.write8(f + FM_THROW_ID, 0xEE);
        std::vector<uint32_t> results;
        for (uint32_t r : c.tries)
            results.push_back(r ? t.fx.b : 0);
        t.fakes.script("hit_throw_check", results);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_throw_check_120, {f}), c.result ? t.fx.b : 0u);
        EXPECT_EQ(t.fakes.count("hit_throw_check"), c.tried);
        EXPECT_EQ(t.fx.u8(f, FM_THROW_ID), c.id < 0 ? 0xEE : c.id);
        EXPECT_EQ(guest_ld16(f + FM_WORK), c.id < 0 ? 0 : (c.dirs_high << 8) | 0x5A);
    }
}

TEST(fighter02_throw_starts, starts)
{
    static const struct {
        const char* what;
        GuestEntry start;
        uint8_t dirs_high;
        bool turns, hold, phase, camera;
        uint32_t dx, dy;
        uint8_t anim;
    } cases[] = {
        {"121 turns on 0x04", gfn::fighter02_throw_start_121, 0x04, true, true, true, true, 0xC312AAAB, 0x432B6DB7, 0},
        {"121 without", gfn::fighter02_throw_start_121, 0x08, false, true, true, true, 0xC312AAAB, 0x432B6DB7, 0},
        {"122", gfn::fighter02_throw_start_122, 0x0C, false, true, true, true, 0xC3200000, 0x432B6DB7, 1},
        {"123", gfn::fighter02_throw_start_123, 0x0C, false, true, true, true, 0xC32D5555, 0x43092492, 2},
        {"124", gfn::fighter02_throw_start_124, 0x0C, false, false, true, true, 0xC3200000, 0x432B6DB7, 6},
        {"125 turns on 0x08", gfn::fighter02_throw_start_125, 0x08, true, true, true, true, 0xC3055555, 0x435EDB6E, 3},
        {"125 without", gfn::fighter02_throw_start_125, 0x04, false, true, true, true, 0xC3055555, 0x435EDB6E, 3},
        {"127", gfn::fighter02_throw_start_127, 0x0C, false, false, false, false, 0xC2F00000, 0x42CDB6DB, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        F02 t;
        const guest_addr f = t.fx.a, target = t.fx.b;
        t.fx.link_grab(f, target);
        t.fx.set_facing(target, 0);
        t.g.write8(f + FM_WORK + 1, c.dirs_high);
        t.g.write8(f + FM_SUB, 3);
        t.g.write8(f + FM_SUB2, 3);
        t.g.write16(f + FM_TIMER, 9);
        t.g.write16(f + FM_WORD30, 9);
        t.g.writef32(f + FM_VX, 2.0f);
        std::vector<uint32_t> spark;
        t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& k) {
            spark = {k.args.at(0), guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
        });
        t.g.call_cdecl(c.start, {f});
        EXPECT_EQ(t.fx.u8(f, FM_FACING), c.turns ? 0 : 1);
        EXPECT_EQ(guest_ld16(f + FM_DISPLAY_FACING), c.turns ? 0 : 1);
        EXPECT_EQ(t.fx.u8(target, FM_FACING), c.turns ? 1 : 0);
        EXPECT_EQ(guest_ld16(target + FM_DISPLAY_FACING), c.turns ? 1 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_HOLD), c.hold ? 10 : 0);
        EXPECT_EQ(t.fx.u8(f, FM_SUB), c.phase ? 0 : 3);
        EXPECT_EQ(t.fx.u8(f, FM_SUB2), c.phase ? 0 : 3);
        EXPECT_EQ(t.fakes.count("camera_fighter_request"), c.camera ? 1u : 0u);
        EXPECT_EQ(spark, (std::vector<uint32_t>{f, c.dx, c.dy}));
        EXPECT_EQ(t.anim.sets, (Sets{{15, c.anim}}));
        const bool is124 = c.start.addr == gfn::fighter02_throw_start_124.addr;
        const bool is125 = c.start.addr == gfn::fighter02_throw_start_125.addr;
        const bool is127 = c.start.addr == gfn::fighter02_throw_start_127.addr;
        EXPECT_EQ(guest_ld16(f + FM_TIMER), is124 ? 60 : 9);
        EXPECT_EQ(guest_ld16(f + FM_WORD30), is124 ? 0 : 9);
        EXPECT_EQ(t.fx.f32(f, FM_VX), is125 ? 0.0f : 2.0f);
        EXPECT_EQ(t.fakes.count("fighter_meter_gain_8"), is127 ? 0u : 1u);
        EXPECT_EQ(t.fakes.count("fighter_spawn_floor_effect"), is127 ? 1u : 0u);
        if (is127)
            EXPECT_EQ(t.fakes["fighter_meter_gain"].call(0).args, (std::vector<uint32_t>{f, 5}));
    }
}

TEST(fighter02_throw_starts, second_entry_at_the_facing_copy)
{
    F02 t;
    const guest_addr f = t.fx.a, r = t.fx.b;
    t.g.write16(r + FM_DISPLAY_FACING, 0x0100); // the copy takes the low byte
    t.g.write8(r + FM_FACING, 7);
    t.g.write8(f + FM_SUB, 3);
    t.g.writef32(f + FM_VY, 2.0f);
    std::vector<uint32_t> spark;
    t.fakes.on_call("effect_spawn_near_fighter", [&](const FakeCall& k) {
        spark = {guest_ld32(k.args.at(1)), guest_ld32(k.args.at(1) + 4)};
    });
    GuestCpuState* c = guest_cpu();
    const uint32_t esp = c->esp;
    guest_push32(f);
    const uint32_t at_argument = c->esp;
    guest_push32(GUEST_RETURN_MARKER);
    for (int i = 0; i < 3; i++)
        guest_push32(0);
    guest_push32(TEST_CANARY_ESI);
    const guest_addr locals = c->esp + 4;
    c->esi = f;
    c->eax = r;
    c->ebx = TEST_CANARY_EBX;
    guest_host_fn h = dispatch_find(gfn::fighter02_throw_start_126.addr);
    ASSERT_NE(h, nullptr);
    h();
    EXPECT_EQ(c->esp, at_argument);
    EXPECT_EQ(c->esi, (uint32_t)TEST_CANARY_ESI);
    EXPECT_EQ(c->ebx, (uint32_t)TEST_CANARY_EBX);
    EXPECT_EQ(t.fx.u8(r, FM_FACING), 0);
    EXPECT_EQ(t.fx.u8(f, FM_SUB), 0);
    EXPECT_EQ(t.fx.u8(f, FM_HOLD), 10);
    EXPECT_EQ(t.fx.f32(f, FM_VY), 0.0f);
    EXPECT_EQ(spark, (std::vector<uint32_t>{0xC3055555, 0x435EDB6E}));
    EXPECT_EQ(guest_ld32(locals), 0xC3055555u) << "the offsets go into the frame's own locals";
    EXPECT_EQ(t.anim.sets, (Sets{{15, 3}}));
    c->esp = esp;
}

TEST(fighter02_throw_starts, switches)
{
    static const struct {
        GuestEntry stub;
        guest_addr table;
        bool marks;
    } stubs[] = {{gfn::fighter02_throw_start_switch_128, F02_TABLE_THROW_START, false},
                 {gfn::fighter02_throw_switch_144, F02_TABLE_THROW, true}};
    for (const auto& s : stubs) {
        for (uint8_t id : {0x09, 0xC9, 0x4D, 0x00}) {
            SCOPED_TRACE(testing::Message() << std::hex << s.stub.addr << " id " << (int)id);
            F02 t;
            const uint8_t k = id & 0x3F;
            FakeFunction& fake = t.g.fake(0x2F7600, GUEST_CONV_CDECL, 1, 0x900 + k);
            guest_fill(s.table, 0, 14 * 4);
            t.g.write32(s.table + 4 * k, 0x2F7600);
            t.g.write8(t.fx.a + FM_THROW_ID, id);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0x900u + k);
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].args.at(0), t.fx.a);
            EXPECT_EQ(t.fx.u8(t.fx.a, FM_THROW_MARK), s.marks ? 1 : 0);
        }
    }
}

} // namespace
