// The export table: every ordinal once, argument bytes, bridges, variables
// and the set of implemented exports that the start banner counts.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/kernel/callpath/kernel_data.h"
#include "runtime/kernel/callpath/kernel_exports.h"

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
    const std::map<int32_t, int> expected = {{-1, 30}, {0, 49}, {4, 81}, {8, 73}, {12, 64}, {16, 21},
                                             {20, 31}, {24, 7}, {28, 8}, {32, 7}, {36, 2},  {40, 5}};
    EXPECT_EQ(count, expected);

    static const struct {
        uint32_t ordinal;
        int32_t bytes;
    } cases[] = {{0, -1}, {379, -1}, {0xFFFFFFFF, -1}, {1, 0},   {190, 36}, {255, 40}, {2, 16},
                 {12, 4}, {42, 0},   {368, -1},        {378, 8}, {51, 0},   {340, 28}, {3, 24}};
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

TEST(kernel_exports, every_ordinal_removes_the_argument_bytes_of_its_export)
{
    // The argument bytes of every export, by value, as ranges of ordinals.
    static const struct {
        int32_t bytes;
        const char* ordinals;
    } by_value[] = {
        {-1, "16 22 30-31 40-41 64 70-71 156-157 164 259 322-326 353-357 367-373"},
        {0, "1 5 8 35-36 42 51-58 86-89 101-104 120-122 125-127 129-130 154 160-162 238 240 245 249-251 321 358 "
            "360-365 376"},
        {4, "4 6 12-14 17-18 23 26-28 34 37-38 48-49 68-69 72 77 90-92 95 97-98 100 106 124 128 134 136-142 "
            "151-152 155 163 165 171 173-174 179-181 186-187 195 242 248 252 256 258 265 275 277-278 286-287 291 "
            "294-296 301-303 306-307 313 316 318 327-328 335 343 359 366"},
        {8, "9-10 15 20 32-33 39 43-44 47 59 67 74 78 81 93-94 110-111 113 115-117 133 135 143-144 146-148 "
            "167-170 172 176 183 185 188 198 203 205 210 217 221 224-225 228 231 253 257 261-263 272-274 288-290 "
            "297 304-305 317 320 337 346 350-351 374-375 377-378"},
        {12, "7 11 19 25 73 82 99 107-108 112 114 119 123 145 153 175 177-178 182 192 194 197 199 201 215 222 "
             "232-233 246 260 264 267-271 276 279-281 284-285 293 298 300 308-309 311 314 319 329-334 336 338-339 "
             "341-342 344 347 352"},
        {16, "2 21 29 45 50 83 118 131-132 149 189 191 193 204 209 234 243 282-283 292 312"},
        {20, "24 63 75-76 79-80 85 96 150 159 166 184 206 211-214 216 218 223 226-227 230 244 247 266 299 310 315 "
             "345 348"},
        {24, "3 46 65 105 202 235 241"},
        {28, "60 62 109 208 239 254 340 349"},
        {32, "84 158 219-220 229 236-237"},
        {36, "61 190"},
        {40, "66 196 200 207 255"},
    };
    std::map<uint32_t, int32_t> expected;
    for (const auto& v : by_value) {
        std::istringstream in(v.ordinals);
        std::string range;
        while (in >> range) {
            const size_t dash = range.find('-');
            const uint32_t first = (uint32_t)std::stoul(range.substr(0, dash));
            const uint32_t last = dash == std::string::npos ? first : (uint32_t)std::stoul(range.substr(dash + 1));
            for (uint32_t o = first; o <= last; o++)
                EXPECT_TRUE(expected.emplace(o, v.bytes).second) << "ordinal " << o << " listed twice";
        }
    }
    ASSERT_EQ(expected.size(), (size_t)KERNEL_ORDINAL_COUNT);
    for (const auto& [ordinal, bytes] : expected)
        EXPECT_EQ(kernel_export_table[ordinal - 1].arg_bytes, bytes) << "ordinal " << ordinal;
}

TEST(kernel_exports, implemented_exports_are_the_rows_that_serve_a_call_or_a_variable)
{
    int bridged = 0, implemented = 0;
    for (uint32_t o = 1; o <= KERNEL_ORDINAL_COUNT; o++) {
        const bool bridge = kernel_bridge_for_ordinal(o) != nullptr;
        const bool unbridged_function = o >= 367 && o <= 373;
        // Every function export but 367-373 has its bridge.
        EXPECT_EQ(bridge, !is_variable(o) && !unbridged_function) << o;
        EXPECT_EQ(kernel_export_implemented(o), !unbridged_function) << o;
        bridged += bridge;
        implemented += kernel_export_implemented(o);
    }
    EXPECT_EQ(bridged, 347);
    EXPECT_EQ(implemented, bridged + (int)(sizeof VARIABLES / sizeof VARIABLES[0]));
    for (uint32_t o : {0u, 367u, 370u, 373u, 379u, 0x7FFFFFFFu})
        EXPECT_FALSE(kernel_export_implemented(o)) << o;
}
