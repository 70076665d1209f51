#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/title/title_kit.h"
#include "title/core/jump_table.h"

namespace {

// A four-entry table in the image area, as a switch's title data holds it,
// with a fifth word behind it that a bound check must never read.
enum : guest_addr {
    TABLE = 0x1F000,
    CASE_A = 0x1E100,
    CASE_B = 0x1E140,
    ROUTINE = 0x1E200, // a registered entry the table sends a value to
    STRAY = 0x1E300,   // neither a case nor a registered entry
};

} // namespace

TEST(title_jump_table, entries_run_their_case_or_the_dispatch)
{
    TitleGuest g;
    g.write_table32(TABLE, {CASE_B, CASE_A, ROUTINE, STRAY, CASE_A});
    FakeFunction& routine = g.fake(ROUTINE, GUEST_CONV_CDECL, 2, 0x77);

    static const struct {
        uint32_t index;
        JumpKind kind;
        int32_t case_index;
        std::string ran; // bodies run, in order
        size_t routine_calls;
    } cases[] = {
        {0, JUMP_CASE, 1, "B", 0},
        {1, JUMP_CASE, 0, "A", 0},
        {2, JUMP_DISPATCHED, -1, "", 1},
        {3, JUMP_DISPATCHED, -1, "", 0},             // reported and skipped
        {4, JUMP_OUT_OF_RANGE, -1, "", 0},           // the word behind the table is not read
        {0xFFFFFFFFu, JUMP_OUT_OF_RANGE, -1, "", 0}, // a signed -1 taken unsigned
    };
    for (const auto& c : cases) {
        routine.calls.clear();
        std::string ran;
        JumpOutcome r{};
        StderrCapture err;
        g.run_host([&] {
            r = jump_table_run(TABLE, 4, c.index, {{CASE_A, [&] { ran += "A"; }}, {CASE_B, [&] { ran += "B"; }}},
                               {5, 6});
        });
        EXPECT_EQ(r.kind, c.kind) << c.index;
        EXPECT_EQ(r.case_index, c.case_index) << c.index;
        EXPECT_EQ(ran, c.ran) << c.index;
        ASSERT_EQ(routine.calls.size(), c.routine_calls) << c.index;
        if (c.routine_calls)
            EXPECT_EQ(routine.calls[0].args, (std::vector<uint32_t>{5, 6}));
        const bool reported = err.take().find("0x0001E300") != std::string::npos;
        EXPECT_EQ(reported, c.index == 3) << c.index;
    }
}

TEST(title_jump_table, bounded_reads)
{
    TestGuest g;
    g.write_table32(TABLE, {CASE_A, CASE_B});
    g.write_bytes(TABLE + 8, {3, 9});
    static const struct {
        uint32_t index;
        bool found;
        guest_addr target;
        uint8_t byte;
    } cases[] = {
        {0, true, CASE_A, 3},
        {1, true, CASE_B, 9},
        {2, false, 0, 0},
        {0x80000000u, false, 0, 0}, // 4 * index would wrap back into the table
    };
    for (const auto& c : cases) {
        guest_addr t = 0;
        EXPECT_EQ(jump_table_target(TABLE, 2, c.index, &t), c.found) << c.index;
        EXPECT_EQ(t, c.target) << c.index;
        uint8_t b = 0;
        EXPECT_EQ(jump_table_byte(TABLE + 8, 2, c.index, &b), c.found) << c.index;
        EXPECT_EQ(b, c.byte) << c.index;
    }
}
