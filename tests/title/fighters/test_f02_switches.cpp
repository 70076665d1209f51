// Fighter 2: the move dispatcher, the switch stubs, the grab switches and
// the handler-table copier.
#include <gtest/gtest.h>

#include "tests/kit/title/fighters/fighter_kit.h"
#include "title/fighters/fighter02/fighter02.h"

namespace {

struct F02 {
    TitleGuest g;
    FighterFixture fx{g, 2};
    ServiceFakes fakes{g};
    F02() { fighter_service_fakes(fakes); }
};

struct Stub {
    GuestEntry stub;
    guest_addr table;
    uint32_t byte;
    bool masked;
};

TEST(fighter02_switches, stubs)
{
    const Stub stubs[] = {
        {gfn::fighter02_move_dispatch, F02_TABLE_MOVES, FM_MOVE, false},
        {gfn::fighter02_switch_150, F02_TABLE_150, FM_SUB, false},
        {gfn::fighter02_switch_151, F02_TABLE_151, FM_SUB, false},
        {gfn::fighter02_switch_152, F02_TABLE_152, FM_SUB2, false},
        {gfn::fighter02_switch_153, F02_TABLE_153, FM_SUB2, false},
        {gfn::fighter02_switch_154, F02_TABLE_154, FM_SUB2, false},
        {gfn::fighter02_switch_155, F02_TABLE_155, FM_SUB2, false},
        {gfn::fighter02_switch_156, F02_TABLE_156, FM_SUB, false},
        {gfn::fighter02_switch_167, F02_TABLE_167, FM_SUB, false},
        {gfn::fighter02_switch_168, F02_TABLE_168, FM_SUB, false},
        {gfn::fighter02_switch_169, F02_TABLE_169, FM_SUB, false},
        {gfn::fighter02_switch_174, F02_TABLE_174, FM_SUB, false},
        {gfn::fighter02_switch_175, F02_TABLE_175, FM_SUB, false},
        {gfn::fighter02_switch_176, F02_TABLE_176, FM_SUB, false},
        {gfn::fighter02_switch_177, F02_TABLE_177, FM_SUB, false},
        {gfn::fighter02_switch_178, F02_TABLE_178, FM_SUB, false},
        {gfn::fighter02_switch_179, F02_TABLE_THROW_179, FM_THROW_ID, true},
        {gfn::fighter02_switch_180, F02_TABLE_180, FM_SUB, false},
        {gfn::fighter02_switch_181, F02_TABLE_181, FM_SUB, false},
        {gfn::fighter02_switch_182, F02_TABLE_182, FM_SUB2, false},
        {gfn::fighter02_switch_183, F02_TABLE_183, FM_SUB2, false},
        {gfn::fighter02_switch_184, F02_TABLE_184, FM_SUB, false},
        {gfn::fighter02_switch_185, F02_TABLE_185, FM_SUB, false},
        {gfn::fighter02_switch_186, F02_TABLE_186, FM_SUB, false},
        {gfn::fighter02_switch_187, F02_TABLE_187, FM_SUB, false},
        {gfn::fighter02_grab_switch_160, F02_TABLE_GRAB_160, FM_SUB2, false},
        {gfn::fighter02_grab_switch_162, F02_TABLE_GRAB_162, FM_SUB2, false},
        {gfn::fighter02_grab_switch_166, F02_TABLE_GRAB_166, FM_SUB2, false},
        {gfn::fighter02_grab_switch_173, F02_TABLE_GRAB_173, FM_SUB2, false},
    };
    const guest_addr target = 0x2F7000;
    for (const Stub& s : stubs) {
        SCOPED_TRACE(testing::Message() << "stub at 0x" << std::hex << s.stub.addr);
        for (uint8_t index : {0, 2}) {
            F02 t;
            FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, 1, 0x5150 + index);
            t.g.write_table32(s.table, {0, 0, 0});
            t.g.write32(s.table + 4 * index, target);
            // The other index bytes point elsewhere: only the stub's own byte decides.
            for (uint32_t o : {FM_MOVE, FM_SUB, FM_SUB2, FM_THROW_ID})
                t.g.write8(t.fx.a + o, 1);
            t.g.write8(t.fx.a + s.byte, s.masked ? (uint8_t)(index | 0xC0) : index);
            EXPECT_EQ(t.g.call_cdecl(s.stub, {t.fx.a}), 0x5150u + index);
            ASSERT_EQ(fake.calls.size(), 1u);
            EXPECT_EQ(fake.calls[0].args.at(0), t.fx.a);
        }
    }
}

TEST(fighter02_switches, command_throw_id_reaches_entry_9)
{
    for (uint8_t id : {0xC9, 0x49, 0x89, 0x09}) {
        F02 t;
        const guest_addr target = 0x2F7100;
        FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, 1, 0x99);
        guest_fill(F02_TABLE_THROW_179, 0, 64 * 4);
        t.g.write32(F02_TABLE_THROW_179 + 4 * 9, target);
        t.g.write8(t.fx.a + FM_THROW_ID, id);
        EXPECT_EQ(t.g.call_cdecl(gfn::fighter02_switch_179, {t.fx.a}), 0x99u) << (int)id;
        EXPECT_EQ(fake.calls.size(), 1u);
    }
}

TEST(fighter02_switches, grab_switches_mark_before_the_target)
{
    static const struct {
        GuestEntry stub;
        guest_addr table;
        bool super;
    } cases[] = {
        {gfn::fighter02_grab_switch_160, F02_TABLE_GRAB_160, false},
        {gfn::fighter02_grab_switch_162, F02_TABLE_GRAB_162, false},
        {gfn::fighter02_grab_switch_166, F02_TABLE_GRAB_166, true},
        {gfn::fighter02_grab_switch_173, F02_TABLE_GRAB_173, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stub at 0x" << std::hex << c.stub.addr);
        F02 t;
        const guest_addr f = t.fx.a;
        const guest_addr target = 0x2F7200;
        FakeFunction& fake = t.g.fake(target, GUEST_CONV_CDECL, 1, 0);
        std::vector<uint8_t> seen;
        fake.body = [&] {
            static const uint32_t marks[] = {FM_THROW_MARK, F02_THROW_MARK_B, F02_THROW_MARK_C, FM_FLASH_COUNT,
                                             FM_SUPER_COUNT};
            for (uint32_t o : marks)
                seen.push_back(guest_ld8(f + o));
        };
        t.g.write32(c.table + 4, target);
        t.g.write8(f + FM_SUB2, 1);
        WriteSet ws({fighter_range(f)});
        ws.expect(f + FM_THROW_MARK, 1, 1).expect(f + F02_THROW_MARK_B, 1, 2).expect(f + F02_THROW_MARK_C, 1, 2);
        if (c.super)
            ws.expect(f + FM_FLASH_COUNT, 1, 2).expect(f + FM_SUPER_COUNT, 1, 5);
        t.g.call_cdecl(c.stub, {f});
        EXPECT_TRUE(ws.check());
        const uint8_t flash = c.super ? 2 : 0, count = c.super ? 5 : 0;
        EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 2, flash, count}));
    }
}

TEST(fighter02_switches, copier)
{
    F02 t;
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(F02_HANDLER_SOURCE + 4 * k, 0xA1000 + 16 * k);
    for (uint32_t k = 0; k < 32; k++)
        t.g.write32(FIGHTER_KIT_HANDLERS + 128 + 4 * k, 0xCAFE0000 + k);
    t.g.call_cdecl(gfn::fighter02_install_handler_table, {t.fx.b});
    for (uint32_t k = 0; k < 32; k++)
        EXPECT_EQ(guest_ld32(FIGHTER_KIT_HANDLERS + 128 + 4 * k), k < 28 ? 0xA1000 + 16 * k : 0xCAFE0000 + k);
}

} // namespace
