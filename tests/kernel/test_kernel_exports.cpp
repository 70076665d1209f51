// The export tables: every ordinal once, argument bytes, bridges, variables
// and the start banner's implementation set agree with each other.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"
#include "runtime/kernel/callpath/kernel_init.h"
#include "runtime/kernel/diag/kernel_log.h"
#include "runtime/kernel/callpath/kernel_small.h"

static const uint32_t VARIABLES[] = {16,  22,  30,  31,  40,  41,  42,  64,  70,  71,  156, 157,
                                     164, 259, 322, 323, 324, 325, 326, 353, 354, 355, 356, 357};

static bool is_variable(uint32_t o)
{
    for (uint32_t v : VARIABLES)
        if (v == o)
            return true;
    return false;
}

TEST(kernel_exports, table_rows_cover_every_ordinal_once_in_order)
{
    for (uint32_t i = 0; i < KERNEL_ORDINAL_COUNT; i++)
        EXPECT_EQ(kernel_export_table[i].ordinal, i + 1) << "row " << i;
}

TEST(kernel_exports, argument_bytes_by_value)
{
    // How many ordinals take each argument size.
    std::map<int32_t, int> count;
    for (uint32_t o = 1; o <= KERNEL_ORDINAL_COUNT; o++)
        count[stdcall_args_for_ordinal(o)]++;
    const std::map<int32_t, int> expected = {{-1, 30}, {0, 49}, {4, 81}, {8, 73},  {12, 64}, {16, 21},
                                             {20, 31}, {24, 7}, {28, 8}, {32, 7}, {36, 2},  {40, 5}};
    EXPECT_EQ(count, expected);

    static const struct {
        uint32_t ordinal;
        int32_t bytes;
    } cases[] = {{0, -1}, {379, -1}, {0xFFFFFFFF, -1}, {1, 0},  {190, 36}, {255, 40}, {2, 16},
                 {12, 4}, {42, 0},   {368, -1},        {378, 8}, {51, 0},  {340, 28}, {3, 24}};
    for (const auto& c : cases)
        EXPECT_EQ(stdcall_args_for_ordinal(c.ordinal), c.bytes) << "ordinal " << c.ordinal;
}

TEST(kernel_exports, variables_and_unbridged_functions_have_no_bridge)
{
    for (uint32_t o = 1; o <= KERNEL_ORDINAL_COUNT; o++) {
        const bool variable = is_variable(o);
        const bool no_entry_function = o >= 367 && o <= 373;
        // A variable is exactly an ordinal with a place in the data block.
        EXPECT_EQ(kernel_data_export_offset(o) >= 0, variable) << o;
        if (variable || no_entry_function)
            EXPECT_EQ(kernel_bridge_for_ordinal(o), nullptr) << o;
        // No argument-size entry exactly for the variables (42 excepted) and 367-373.
        EXPECT_EQ(stdcall_args_for_ordinal(o) < 0, (variable && o != 42) || no_entry_function) << o;
    }
    EXPECT_EQ(kernel_bridge_for_ordinal(0), nullptr);
    EXPECT_EQ(kernel_bridge_for_ordinal(379), nullptr);
    EXPECT_EQ(kernel_data_export_offset(0), -1);
}

TEST(kernel_exports, variables_have_distinct_places_in_the_block)
{
    std::set<int32_t> offsets;
    for (uint32_t v : VARIABLES)
        offsets.insert(kernel_data_export_offset(v));
    EXPECT_EQ(offsets.size(), 24u);
    EXPECT_EQ(kernel_data_export_offset(156), 0x20);
    EXPECT_EQ(kernel_data_export_offset(357), 0x500);
}

TEST(kernel_exports, shared_bridges)
{
    // Groups of ordinals served by one bridge each.
    static const std::vector<std::vector<uint32_t>> groups = {
        {12, 13, 26, 27, 28, 77, 90, 91, 92, 134, 136, 141, 155, 163, 242, 248, 366},
        {10, 43, 94, 115, 116, 117, 133, 135, 144, 147, 148, 257, 377},
        {7, 11, 25, 114, 201, 332},
        {333, 334},
        {139, 142, 343},
    };
    std::set<kernel_bridge_fn> seen;
    for (const auto& g : groups) {
        const kernel_bridge_fn b = kernel_bridge_for_ordinal(g[0]);
        ASSERT_NE(b, nullptr) << g[0];
        for (uint32_t o : g)
            EXPECT_EQ(kernel_bridge_for_ordinal(o), b) << o;
        EXPECT_TRUE(seen.insert(b).second) << "group of " << g[0] << " shares a bridge with another group";
    }
    // One bridge each.
    for (uint32_t o : {321u, 340u, 347u, 348u, 349u, 350u, 327u, 328u, 105u, 106u, 111u, 118u, 329u, 330u, 331u})
        EXPECT_TRUE(seen.insert(kernel_bridge_for_ordinal(o)).second) << o;
}

TEST(kernel_exports, names)
{
    EXPECT_STREQ(kernel_export_name(190), "NtCreateFile");
    EXPECT_STREQ(kernel_export_name(327), "XeLoadSection");
    EXPECT_STREQ(kernel_export_name(360), "HalInitiateShutdown");
    EXPECT_EQ(kernel_export_name(1), nullptr);
    EXPECT_EQ(kernel_export_name(0), nullptr);
    int named = 0;
    std::set<std::string> names;
    for (uint32_t o = 1; o <= KERNEL_ORDINAL_COUNT; o++)
        if (const char* n = kernel_export_name(o)) {
            named++;
            names.insert(n);
        }
    EXPECT_EQ(named, 89);
    EXPECT_EQ(names.size(), 89u);
}

TEST(kernel_exports, implementation_set_of_the_start_banner)
{
    kernel_log_set_level(-1); // the ERROR lines of unresolved ordinals are not wanted here
    int with_impl = 0;
    for (uint32_t o = 1; o <= KERNEL_ORDINAL_COUNT; o++)
        with_impl += kernel_impl_for_ordinal(o) != nullptr;
    EXPECT_EQ(with_impl, 191);
    for (uint32_t o : {0u, 6u, 71u, 256u, 357u, 365u, 378u, 379u})
        EXPECT_EQ(kernel_impl_for_ordinal(o), nullptr) << o;
    EXPECT_EQ(kernel_impl_for_ordinal(327), (const void*)xbox_XeLoadSection);
    EXPECT_EQ(kernel_impl_for_ordinal(1), (const void*)kernel_saved_value_get);
    kernel_log_set_level(KLOG_INFO);
}
