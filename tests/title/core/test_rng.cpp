#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/test_guest.h"
#include "title/core/rng.h"

namespace {

void build_table() { ASSERT_EQ(dispatch_table_build(&title_core_rng_functions, 1), DISPATCH_OK); }

} // namespace

TEST(title_rng, draws_follow_the_generator)
{
    TestGuest g;
    build_table();
    static const struct {
        bool seed; // rng_seed first, else start from (a, b)
        uint8_t a, b;
        std::vector<uint32_t> results;
        std::vector<uint8_t> a_after;
    } cases[] = {
        {true, 0, 0, {200, 217, 14, 173, 140, 42, 4, 146}, {5, 17, 53, 159, 223, 158, 218, 142}},
        {false, 0, 0, {0, 0, 0}, {0, 0, 0}}, // (0, 0) is a fixed point
        {false, 255, 255, {(255 + 767) & 255}, {767 & 255}},
    };
    for (const auto& c : cases) {
        g.write8(RNG_STATE_A, c.a);
        g.write8(RNG_STATE_B, c.b);
        if (c.seed)
            g.call_cdecl(gfn::rng_seed);
        for (size_t i = 0; i < c.results.size(); i++) {
            guest_cpu()->ecx = 0x12345678;
            guest_cpu()->edx = 0x99;
            EXPECT_EQ(g.call_cdecl(gfn::rng_next), c.results[i]) << "draw " << i;
            EXPECT_EQ(guest_ld8(RNG_STATE_A), c.a_after[i]) << "draw " << i;
            EXPECT_EQ(guest_ld8(RNG_STATE_B), c.results[i]);
            EXPECT_EQ(guest_cpu()->edx, 0u);
            EXPECT_EQ(guest_cpu()->ecx, 0x12345600u | c.results[i]);
        }
    }
}

TEST(title_rng, start_up_words)
{
    TestGuest g;
    build_table();
    EXPECT_EQ(g.call_cdecl(gfn::system_word_store, {1}), 1u);
    EXPECT_EQ(guest_ld32(SYSTEM_STARTUP_WORD), 1u);

    g.write32(SYSTEM_WORK_BUFFER, 0x5C0040);
    EXPECT_EQ(g.call_cdecl(gfn::system_buffer_pointer_copy), 0x5C0040u);
    EXPECT_EQ(guest_ld32(SYSTEM_WORK_BUFFER_COPY), 0x5C0040u);
}

TEST(title_rng, scene_reset_restarts_the_frame_tail_unless_disabled)
{
    static const guest_addr FRAME_TAIL_WORDS[] = {FRAME_TAIL_COUNTER, FRAME_TAIL_PULSE,      FRAME_TAIL_BLINK_A,
                                                  FRAME_TAIL_BLINK_B, FRAME_TAIL_LIST_COUNT, FRAME_TAIL_LIST};
    for (uint8_t disabled : {0, 1}) {
        TestGuest g;
        build_table();
        const guest_addr buffer = g.alloc(SCENE_BUFFER_WORDS * 4 + 4);
        for (uint32_t i = 0; i <= SCENE_BUFFER_WORDS; i++)
            g.write32(buffer + 4 * i, 0xAAAA0000 + i);
        g.write32(SCENE_BUFFER, buffer);
        g.write8(SCENE_RESET_DISABLED, disabled);
        for (guest_addr a : FRAME_TAIL_WORDS)
            g.write32(a, 0x77);
        g.call_cdecl(gfn::scene_buffers_reset);
        if (disabled) {
            for (guest_addr a : FRAME_TAIL_WORDS)
                EXPECT_EQ(guest_ld32(a), 0x77u) << std::hex << a;
            EXPECT_EQ(guest_ld32(buffer), 0xAAAA0000u);
            continue;
        }
        uint32_t nonzero = 0;
        for (uint32_t i = 0; i < SCENE_BUFFER_WORDS; i++)
            nonzero += guest_ld32(buffer + 4 * i) != 0;
        EXPECT_EQ(nonzero, 0u);
        EXPECT_EQ(guest_ld32(buffer + 4 * SCENE_BUFFER_WORDS), 0xAAAA0000u + SCENE_BUFFER_WORDS) << "past the buffer";
        EXPECT_EQ(guest_ld32(FRAME_TAIL_COUNTER), 0u);
        EXPECT_EQ(guest_ldf32(FRAME_TAIL_PULSE), 1.0f);
        EXPECT_EQ(guest_ld32(FRAME_TAIL_BLINK_A), 16u);
        EXPECT_EQ(guest_ld32(FRAME_TAIL_BLINK_B), 400u);
        EXPECT_EQ(guest_ld32(FRAME_TAIL_LIST_COUNT), 0u);
        EXPECT_EQ(guest_ld32(FRAME_TAIL_LIST), 0x336B10u);
    }
}
