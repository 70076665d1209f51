// Test support for the fighter library: six zeroed fighter records with
// sides, record indices, opponents, team table and handler tables; the
// game-state block and match record; the zero constant of the comparisons;
// a recording fake at every state entry routine; fakes of other services by
// name.
#pragma once

#include <cmath>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/fighters/lib/fighter_record.h"

// Guest code addresses of the fixture's own fakes (odd, past the kit's).
inline constexpr guest_addr FLT_FAKE_CODE = 0x2C7901;
inline constexpr guest_addr CAMERA_BLOCK_START = 0x5C9E40;
inline constexpr uint32_t CAMERA_BLOCK_BYTES = 368;

struct FighterLibFixture {
    TitleGuest g;
    ServiceFakes fakes{g};
    guest_addr gs = 0, mr = 0;
    FakeFunction* state_entry = nullptr;
    std::vector<uint8_t> entered; // the state byte seen by each entry routine call
    guest_addr next_code = FLT_FAKE_CODE;

    FighterLibFixture()
    {
        gs = g.game_state_block();
        mr = g.match_record();
        for (uint32_t k = 0; k < FIGHTER_RECORD_COUNT; k++) {
            const guest_addr f = rec(k);
            guest_fill(f, 0, FIGHTER_RECORD_SIZE);
            g.write8(f + FR_SIDE, (uint8_t)(k & 1));
            g.write8(f + FR_RECORD_INDEX, (uint8_t)k);
            g.write8(f + FR_IN_PLAY, k < 2 ? 1 : 0);
            g.write32(f + FR_OPPONENT, rec(k ^ 1));
            g.write32(f + FR_HANDLERS, FIGHTER_HANDLER_BUFFERS + 128 * k);
            guest_fill(FIGHTER_HANDLER_BUFFERS + 128 * k, 0, 128);
            g.write32(mr + MR_TEAM + 12 * (k & 1) + 4 * (k >> 1), f);
        }
        g.writef32(FLIB_ZERO, 0.0f);
        guest_fill(CAMERA_BLOCK_START, 0, CAMERA_BLOCK_BYTES);
        state_entry = &code_fake(1);
        state_entry->body = [this] {
            const guest_addr f = guest_ld32(guest_cpu()->esp + 4);
            entered.push_back(guest_ld8(f + FR_STATE));
        };
        for (uint32_t s = 0; s < FLIB_STATE_ENTRY_COUNT; s++)
            g.write32(FLIB_STATE_ENTRY_TABLE + 4 * s, state_entry->addr);
    }

    static guest_addr rec(uint32_t k) { return fighter_record_at(k); }

    // A cdecl fake at a fresh code address (for tables and handler slots).
    FakeFunction& code_fake(int nargs, GuestConv conv = GUEST_CONV_CDECL)
    {
        FakeFunction& f = g.fake(next_code, conv, nargs);
        next_code += 2;
        return f;
    }
    FakeFunction& handler_fake(uint32_t k, uint32_t slot, int nargs)
    {
        FakeFunction& f = code_fake(nargs);
        g.write32(FIGHTER_HANDLER_BUFFERS + 128 * k + 4 * slot, f.addr);
        return f;
    }
};

inline uint32_t flt_bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
