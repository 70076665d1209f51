#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

#include "tests/title/gfx/model_fixtures.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/model_nodes.h"
#include "title/gfx/vec_kernels.h"

namespace {

using Mat = std::array<float, 16>;

Mat load(guest_addr a)
{
    Mat m;
    for (uint32_t i = 0; i < 16; i++)
        m[i] = guest_ldf32(a + 4 * i);
    return m;
}

void store(guest_addr a, const Mat& m)
{
    for (uint32_t i = 0; i < 16; i++)
        guest_stf32(a + 4 * i, m[i]);
}

Mat mul(const Mat& a, const Mat& b)
{
    Mat r{};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            for (int k = 0; k < 4; k++)
                r[4 * i + j] += a[4 * i + k] * b[4 * k + j];
    return r;
}

// The texture table; the rotations' guest entries lead to the real kernels.
struct Nodes {
    TestGuest g;
    Nodes()
    {
        texture_table_setup(g);
        g.writef32(GFX_KERNEL_K2, 1.0f); // the title's constant the inverse reads
        static const guest_host_fn KERNELS[] = {gfx_matrix_rotate_x, gfx_matrix_rotate_y, gfx_matrix_rotate_z};
        static const GuestEntry ENTRIES[] = {gfn::gfx_matrix_rotate_x, gfn::gfx_matrix_rotate_y,
                                             gfn::gfx_matrix_rotate_z};
        for (int axis = 0; axis < 3; axis++)
            g.fake(ENTRIES[axis], GUEST_CONV_CDECL, 2).body = [axis] {
                guest_call_cdecl(KERNELS[axis], {guest_arg32(0), guest_arg32(1)});
            };
    }

    struct Node {
        uint16_t child, sibling, word_c;
        float pose[3], angles[3], move[3];
    };
    // Stores a group built from nodes through gfx_node_group_store.
    uint32_t store_group(const std::vector<Node>& nodes)
    {
        const uint32_t bytes = GROUP_HEADER_BYTES + GROUP_NODE_BYTES * (uint32_t)nodes.size();
        const guest_addr buf = g.alloc(bytes);
        g.write16(buf + GROUP_COUNT, (uint16_t)nodes.size());
        g.write32(buf + GROUP_BYTES, bytes);
        for (size_t i = 0; i < nodes.size(); i++) {
            const guest_addr r = buf + GROUP_HEADER_BYTES + GROUP_NODE_BYTES * (uint32_t)i;
            g.write16(r + GNODE_WORD_A, (uint16_t)(0xA0 + i));
            g.write16(r + GNODE_WORD_B, (uint16_t)(0xB0 + i));
            g.write16(r + GNODE_FIRST_CHILD, nodes[i].child);
            g.write16(r + GNODE_NEXT_SIBLING, nodes[i].sibling);
            g.write16(r + GNODE_WORD_C, nodes[i].word_c);
            for (uint32_t k = 0; k < 3; k++) {
                g.writef32(r + GNODE_POSE + 4 * k, nodes[i].pose[k]);
                g.writef32(r + GNODE_ANGLES + 4 * k, nodes[i].angles[k]);
                g.writef32(r + GNODE_TRANSLATION + 4 * k, nodes[i].move[k]);
            }
        }
        const guest_addr desc = g.alloc(GROUP_DESCRIPTOR_BYTES);
        g.write32(desc + 8, buf);
        return g.call_cdecl(gfx_node_group_store, {desc});
    }
};

const uint16_t NONE = 0xFFFF;
const float HALF_PI = 1.5707963f;

void expect_row(guest_addr m, int row, std::array<float, 4> v, const char* what)
{
    for (int k = 0; k < 4; k++)
        EXPECT_NEAR(guest_ldf32(m + 4 * (4 * row + k)), v[k], 1e-5f) << what << " element " << k;
}

} // namespace

TEST(gfx_model_nodes, hierarchy_links_and_world_matrices)
{
    Nodes t;
    const uint32_t h = t.store_group({
        {1, NONE, 0xFFFE, {2, 2, 2}, {0, 0, HALF_PI}, {10, 0, 0}},
        {NONE, 2, 0xFFFF, {0, 0, 0}, {0, 0, 0}, {0, 5, 0}},
        {NONE, NONE, 3, {2, 2, 2}, {0, 0, 0}, {1, 2, 3}},
    });
    EXPECT_EQ(t.g.call_cdecl(gfx_node_group_count, {h}), 3u);
    const guest_addr p = t.g.alloc(3 * NODE_RECORD_BYTES);
    EXPECT_EQ(t.g.call_cdecl(gfx_node_records_build_single, {p, h}), 1u);
    const guest_addr r0 = p, r1 = p + NODE_RECORD_BYTES, r2 = p + 2 * NODE_RECORD_BYTES;
    static const struct {
        uint32_t off, r0, r1, r2;
    } words[] = {
        {NODE_FIRST_CHILD, 1, 0, 0},
        {NODE_NEXT_SIBLING, 0, 2, 0}, // record numbers + 1 below, 0 none
        {NODE_MESH, 0xFFFFFFFE, 0xFFFFFFFF, 3},
        {NODE_ZERO_A, 0, 0, 0},
        {NODE_ZERO_D, 0, 0, 0},
    };
    for (const auto& w : words) {
        const uint32_t exp[3] = {w.r0, w.r1, w.r2};
        for (int i = 0; i < 3; i++) {
            uint32_t e = exp[i];
            if (w.off == NODE_FIRST_CHILD || w.off == NODE_NEXT_SIBLING)
                e = e ? p + NODE_RECORD_BYTES * e : 0;
            EXPECT_EQ(guest_ld32(p + NODE_RECORD_BYTES * i + w.off), e) << std::hex << w.off << " record " << i;
        }
    }
    EXPECT_EQ(guest_ld16(r1 + NODE_GROUP_COUNT), 3u);
    EXPECT_EQ(guest_ld16(r2 + NODE_WORD_A), 0xA2u);
    EXPECT_EQ(guest_ld16(r2 + NODE_WORD_B), 0xB2u);
    EXPECT_EQ(guest_ld16(r1 + NODE_NEXT_SIBLING_INDEX), 2u);
    EXPECT_EQ(guest_ld16(r1 + NODE_FIRST_CHILD_INDEX), NONE);
    EXPECT_EQ(guest_ldf32(r0 + NODE_POSE + 4), 2.0f);
    EXPECT_EQ(guest_ldf32(r0 + NODE_ANGLES + 8), HALF_PI);
    // The pose vector does not scale: record 2's local matrix is a translation.
    expect_row(r2 + NODE_LOCAL, 0, {1, 0, 0, 0}, "local");
    expect_row(r2 + NODE_LOCAL, 3, {1, 2, 3, 1}, "local");
    expect_row(r0 + NODE_WORLD, 3, {10, 0, 0, 1}, "root world");
    expect_row(r1 + NODE_WORLD, 3, {5, 0, 0, 1}, "child world");
    expect_row(r2 + NODE_WORLD, 3, {8, 1, 3, 1}, "sibling world");
    const Mat back = mul(load(r2 + NODE_WORLD), load(r2 + NODE_INVERSE_WORLD));
    for (int i = 0; i < 16; i++)
        EXPECT_NEAR(back[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f);

    // A pose group changes the local matrices and pose words only.
    const uint32_t h2 = t.store_group({
        {1, NONE, 0, {7, 7, 7}, {0, 0, 0}, {20, 0, 0}},
        {NONE, 2, 0, {0, 0, 0}, {0, 0, 0}, {0, 6, 0}},
        {NONE, NONE, 0, {0, 0, 0}, {0, 0, 0}, {4, 4, 4}},
    });
    const Mat world1 = load(r1 + NODE_WORLD);
    EXPECT_EQ(t.g.call_cdecl(gfx_node_records_build, {p, h, h2}), 1u);
    expect_row(r0 + NODE_LOCAL, 3, {20, 0, 0, 1}, "posed local");
    EXPECT_EQ(guest_ldf32(r0 + NODE_POSE), 7.0f);
    EXPECT_EQ(load(r1 + NODE_WORLD), world1);
    EXPECT_EQ(guest_ld32(r0 + NODE_MESH), 0xFFFFFFFEu); // not a pose word
}

TEST(gfx_model_nodes, groups_in_the_texture_table)
{
    Nodes t;
    const uint32_t h = t.store_group({{NONE, NONE, 0, {1, 1, 1}, {0, 0, 0}, {1, 2, 3}}});
    ASSERT_NE(h, 0u);
    EXPECT_EQ(guest_ld32(texture_block(h) + GROUP_BYTES), 80u); // a byte-for-byte copy
    EXPECT_EQ(guest_ldf32(texture_block(h) + GROUP_HEADER_BYTES + GNODE_TRANSLATION + 8), 3.0f);

    const guest_addr p = t.g.alloc(NODE_RECORD_BYTES);
    t.g.call_cdecl(gfx_node_records_build_single, {p, h});
    EXPECT_EQ(load(p + NODE_LOCAL), load(p + NODE_WORLD));
    EXPECT_EQ(guest_ld16(p + NODE_GROUP_COUNT), 1u);
    EXPECT_EQ(guest_ld32(p + NODE_FIRST_CHILD), 0u);

    EXPECT_EQ(t.g.call_cdecl(gfx_node_group_free, {h}), 1u);
    EXPECT_EQ(texture_block(h), 0u);
    // A stale handle: no count, no records.
    EXPECT_EQ(t.g.call_cdecl(gfx_node_group_count, {77}), 0u);
    const guest_addr q = t.g.alloc(NODE_RECORD_BYTES);
    t.g.write32(q + NODE_MESH, 0x5555);
    EXPECT_EQ(t.g.call_cdecl(gfx_node_records_build, {q, 77, 0}), 1u);
    EXPECT_EQ(guest_ld32(q + NODE_MESH), 0x5555u);
}

TEST(gfx_model_nodes, world_walk_stops_on_looped_links)
{
    Nodes t;
    const guest_addr r = t.g.alloc(NODE_RECORD_BYTES);
    const guest_addr w = t.g.alloc(64);
    store(w, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    store(r + NODE_LOCAL, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1});
    t.g.write32(r + NODE_FIRST_CHILD, r); // its own child
    t.g.write32(r + NODE_NEXT_SIBLING, 0);
    EXPECT_EQ(t.g.call_cdecl(gfx_node_world_update, {r, w}), 1u);
    // Its own world is its child's parent matrix: every visit adds the
    // translation once more, NODE_WALK_LIMIT visits in all.
    const float visits = NODE_WALK_LIMIT;
    expect_row(r + NODE_WORLD, 3, {4 * visits, 5 * visits, 6 * visits, 1}, "looped record");
}
