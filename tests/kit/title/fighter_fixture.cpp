#include "tests/kit/title/fighter_fixture.h"

FighterFixture::FighterFixture(TitleGuest& g, std::array<uint8_t, 6> characters) : g_(g)
{
    game_ = g.game_state_block();
    match_ = g.match_record();
    g.write8(match_ + MR_PHASE, 4);
    for (int k = 0; k < 6; k++) {
        const guest_addr f = fighter(k);
        guest_fill(f, 0, FIGHTER_RECORD_SIZE);
        guest_fill(handlers(k), 0, 128);
        const uint8_t side = (uint8_t)(k & 1);
        const uint8_t id = characters[(size_t)k];
        g.write8(f + FIGHTER_IN_PLAY, 1);
        g.write8(f + OBJ_CHARACTER, id);
        g.write8(f + OBJ_SIDE, side);
        g.write8(f + FX_TEAM_NUMBER, (uint8_t)(k + 1));
        g.write8(f + FX_RECORD_NUMBER, (uint8_t)k);
        g.write8(f + FX_TEAM_POSITION, (uint8_t)(k >> 1));
        g.write32(f + (id < 32 ? FX_MASK_LOW : FX_MASK_HIGH), 1u << (id & 31));
        g.writef32(f + FX_SCALE_X, 1.0f);
        g.writef32(f + FX_SCALE_Y, 1.0f);
        g.write16(f + FX_HEALTH, 144);
        g.write16(f + FX_RECOVERABLE, 144);
        g.write32(f + FX_HANDLERS, handlers(k));
        g.write32(f + FX_OPPONENT, fighter(side ^ 1));
        g.write32(f + FX_METER_FILL_PTR, match_ + FX_MATCH_METER_FILL + 2 * side);
        g.write32(f + FX_METER_LEVEL_PTR, match_ + FX_MATCH_METER_LEVEL + side);
        g.write32(match_ + FX_MATCH_TEAM + 12 * side + 4 * (uint32_t)(k >> 1), f);
        Tables& t = tables_[(size_t)k];
        t.boxes = g.alloc(8 * FX_BOX_COUNT);
        t.box_sets = g.alloc(16 * FX_BOX_SET_COUNT);
        t.attacks = g.alloc(FX_ATTACK_SIZE * FX_ATTACK_COUNT);
        g.write32(f + FX_BOXES, t.boxes);
        g.write32(f + FX_BOX_SETS, t.box_sets);
        g.write32(f + FX_ATTACKS, t.attacks);
        g.write32(f + FX_BOX_SET, t.box_sets);
        place(k, side ? 100.0f : -100.0f, 0.0f, side ? 0 : 1);
    }
}

void FighterFixture::set_box(int k, uint16_t code, FixtureBox b)
{
    const guest_addr a = boxes(k) + 8 * (uint32_t)code;
    g_.write16(a + 0, (uint16_t)b.x);
    g_.write16(a + 2, (uint16_t)b.half_width);
    g_.write16(a + 4, (uint16_t)b.y);
    g_.write16(a + 6, (uint16_t)b.half_height);
}

void FighterFixture::set_box_set(int k, uint32_t n, std::array<uint16_t, 8> words)
{
    for (uint32_t i = 0; i < 8; i++)
        g_.write16(box_sets(k) + 16 * n + 2 * i, words[i]);
}

void FighterFixture::use_box_set(int k, uint32_t n) { g_.write32(fighter(k) + FX_BOX_SET, box_sets(k) + 16 * n); }

void FighterFixture::place(int k, float x, float y, uint16_t facing)
{
    const guest_addr f = fighter(k);
    g_.writef32(f + FX_POS_X, x);
    g_.writef32(f + FX_POS_Y, y);
    g_.writef32(f + FX_FLOOR, 0.0f);
    g_.write16(f + FX_FACING_WORD, facing);
    g_.write8(f + FX_FACING, (uint8_t)facing);
}

void FighterFixture::give_tables(guest_addr object, int like)
{
    const Tables& t = tables_[(size_t)like];
    g_.write32(object + FX_BOXES, t.boxes);
    g_.write32(object + FX_BOX_SETS, t.box_sets);
    g_.write32(object + FX_ATTACKS, t.attacks);
    g_.writef32(object + FX_SCALE_X, 1.0f);
    g_.writef32(object + FX_SCALE_Y, 1.0f);
}
