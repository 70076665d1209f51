// Six fixture fighters in their fixed records, as the match start leaves
// them: sides, team table, opponents, meter links, health, a zeroed handler
// table each, and per fighter a small box table, box-set table and attack
// table that a test fills with the boxes and attacks it needs.
#pragma once

#include <array>
#include <cstdint>

#include "tests/kit/title/title_kit.h"

// The fighter-record and hit fields the fixture sets (decimal, as the
// fighter code counts them).
enum : guest_addr {
    FX_TEAM_NUMBER = 36,      // u8 record number + 1
    FX_POS_X = 52,            // f32
    FX_POS_Y = 56,            // f32
    FX_SCALE_X = 80,          // f32
    FX_SCALE_Y = 84,          // f32
    FX_FACING_WORD = 320,     // s16
    FX_BOX_SETS = 380,        // u32 BoxSetEntry table
    FX_BOXES = 384,           // u32 box table, 8 bytes a box
    FX_ATTACKS = 388,         // u32 AttackEntry table, 28 bytes an entry
    FX_RECORD_NUMBER = 440,   // u8
    FX_BOX_SET = 468,         // u32 current BoxSetEntry
    FX_FACING = 486,          // u8
    FX_OPPONENT = 544,        // u32
    FX_METER_FILL_PTR = 1052, // u32
    FX_METER_LEVEL_PTR = 1056, // u32
    FX_TEAM_POSITION = 1061,  // u8
    FX_MASK_LOW = 1064,       // u32
    FX_MASK_HIGH = 1068,      // u32
    FX_FLOOR = 1072,          // f32
    FX_HEALTH = 1076,         // s16
    FX_RECOVERABLE = 1080,    // s16
    FX_HANDLERS = 1084,       // u32
};

enum : uint32_t {
    FX_BOX_COUNT = 64,
    FX_BOX_SET_COUNT = 16,
    FX_ATTACK_COUNT = 32,
    FX_ATTACK_SIZE = 28,
    FX_HANDLER_TABLES = 0x5E93A0, // 128 bytes a record
    FX_MATCH_TEAM = 24,           // match record: 3 u32 a side
    FX_MATCH_METER_FILL = 86,
    FX_MATCH_METER_LEVEL = 90,
};

struct FixtureBox {
    int16_t x, half_width, y, half_height;
};

class FighterFixture {
public:
    // Record k: side k & 1, team position k >> 1, character characters[k].
    explicit FighterFixture(TitleGuest& g, std::array<uint8_t, 6> characters = {0, 1, 2, 3, 4, 5});
    guest_addr fighter(int k) const { return fighter_record_at((uint32_t)k); }
    guest_addr match() const { return match_; }
    guest_addr game() const { return game_; }
    guest_addr handlers(int k) const { return FX_HANDLER_TABLES + 128 * (uint32_t)k; }
    guest_addr boxes(int k) const { return tables_[k].boxes; }
    guest_addr box_sets(int k) const { return tables_[k].box_sets; }
    guest_addr attack(int k, uint32_t i) const { return tables_[k].attacks + FX_ATTACK_SIZE * i; }

    void set_box(int k, uint16_t code, FixtureBox b);
    // Words of box set n (attack, attack 2 / grab, four hurt, two throwable).
    void set_box_set(int k, uint32_t n, std::array<uint16_t, 8> words);
    // The current frame's box set (+468).
    void use_box_set(int k, uint32_t n);
    void place(int k, float x, float y, uint16_t facing);
    // The same tables for another hit-list object (a projectile).
    void give_tables(guest_addr object, int like);

private:
    struct Tables {
        guest_addr boxes, box_sets, attacks;
    };
    TitleGuest& g_;
    guest_addr match_ = 0, game_ = 0;
    std::array<Tables, 6> tables_{};
};
