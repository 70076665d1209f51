// The C runtime's initialiser tables and exit list, with fakes as the
// image's routines.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/test_guest.h"
#include "title/sdk/crt.h"

namespace {

constexpr guest_addr ROUTINE_A = 0x21000, ROUTINE_B = 0x21010, ROUTINE_C = 0x21020;

} // namespace

TEST(crt_startup, initialisers_run_in_table_order_skipping_empty_words)
{
    TestGuest g;
    std::string order;
    FakeFunction& a = g.fake(ROUTINE_A);
    FakeFunction& b = g.fake(ROUTINE_B);
    a.body = [&] { order += 'a'; };
    b.body = [&] { order += 'b'; };
    const guest_addr table = g.alloc(16);
    g.write_table32(table, {0, ROUTINE_B, 0, ROUTINE_A});
    EXPECT_EQ(crt_initialisers_run(table, table + 16), 2u);
    EXPECT_EQ(order, "ba");
    // An empty range, a reversed one and one too long run nothing.
    EXPECT_EQ(crt_initialisers_run(table, table), 0u);
    EXPECT_EQ(crt_initialisers_run(table + 16, table), 0u);
    EXPECT_EQ(crt_initialisers_run(table, table + 4 * CRT_INITIALISERS_MAX + 4), 0u);
    EXPECT_EQ(order, "ba");
}

TEST(crt_startup, exit_routines_run_last_registered_first_and_once)
{
    TestGuest g;
    std::string order;
    FakeFunction& a = g.fake(ROUTINE_A);
    FakeFunction& b = g.fake(ROUTINE_B);
    FakeFunction& c = g.fake(ROUTINE_C);
    a.body = [&] { order += 'a'; };
    b.body = [&] {
        order += 'b';
        crt_atexit(ROUTINE_C); // registered while the list runs: runs next
    };
    c.body = [&] { order += 'c'; };
    EXPECT_EQ(crt_atexit(ROUTINE_A), 0u);
    EXPECT_EQ(crt_atexit(ROUTINE_B), 0u);
    EXPECT_EQ(crt_atexit(0), CRT_EOF);
    crt_exit_run();
    EXPECT_EQ(order, "bca");
    crt_exit_run();
    EXPECT_EQ(order, "bca") << "each runs once";
    // The list holds CRT_EXIT_ROUTINES_MAX routines.
    for (uint32_t i = 0; i < CRT_EXIT_ROUTINES_MAX; i++)
        ASSERT_EQ(crt_atexit(ROUTINE_A), 0u);
    EXPECT_EQ(crt_atexit(ROUTINE_A), CRT_EOF);
    crt_exit_run();
    EXPECT_EQ(a.calls.size(), 1u + CRT_EXIT_ROUTINES_MAX);
}
