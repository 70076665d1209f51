#include <gtest/gtest.h>

#include <map>

#include "tests/title/gfx/model_fixtures.h"
#include "title/core/entries/unassigned.h"
#include "title/gfx/model_buffers.h"
#include "title/sdk/sdk_plan.h"

namespace {

struct StripSpec {
    uint16_t winding;
    uint16_t len;
    std::vector<uint16_t> key; // material word and/or bone words
};

// A descriptor whose strips index 0, 1, 2 ... in order.
guest_addr descriptor(TestGuest& g, uint32_t flags, const std::vector<StripSpec>& strips, uint32_t format = 0x25,
                      uint32_t vertices = 1, uint16_t materials = 0)
{
    std::vector<uint16_t> words;
    uint16_t next = 0;
    for (const StripSpec& s : strips) {
        words.push_back(s.len | s.winding);
        words.insert(words.end(), s.key.begin(), s.key.end());
        for (uint16_t k = 0; k < s.len; k++)
            words.push_back(next++);
    }
    const guest_addr d = g.alloc(MESH_DESC_BYTES);
    const guest_addr w = g.alloc((uint32_t)(2 * words.size() + 2));
    g.write_bytes(w, words.data(), 2 * words.size());
    g.write32(d + MESH_DESC_FLAGS, flags);
    g.write32(d + MESH_DESC_STRIP_COUNT, strips.empty() ? 0xFFFFFFFFu : (uint32_t)strips.size());
    g.write32(d + MESH_DESC_STRIPS, w);
    g.write32(d + MESH_DESC_STRIP_BYTES, (uint32_t)(2 * words.size()));
    g.write32(d + MESH_DESC_FORMAT, format);
    g.write32(d + MESH_DESC_VERTEX_COUNT, vertices);
    g.write16(d + MESH_DESC_MATERIALS, materials);
    return d;
}

std::vector<uint16_t> read16(guest_addr a, uint32_t n)
{
    std::vector<uint16_t> v;
    for (uint32_t i = 0; i < n; i++)
        v.push_back(guest_ld16(a + 2 * i));
    return v;
}

} // namespace

TEST(gfx_model_buffers, strips_join_into_batches)
{
    using W = std::vector<uint16_t>;
    const uint32_t M = MESH_FLAGS_BASE | MESH_FLAG_MATERIALS, B = MESH_FLAGS_BASE | MESH_FLAG_BONES;
    static const struct {
        const char* what;
        uint32_t flags;
        std::vector<StripSpec> strips;
        W records, indices;
    } cases[] = {
        {"3 + 4, same winding",
         MESH_FLAGS_BASE,
         {{0x4000, 3, {}}, {0x4000, 4, {}}},
         {10},
         {0, 1, 2, 2, 2, 3, 3, 4, 5, 6}},
        {"4 + 4", MESH_FLAGS_BASE, {{0x4000, 4, {}}, {0x4000, 4, {}}}, {10}, {0, 1, 2, 3, 3, 4, 4, 5, 6, 7}},
        {"one flipped strip", MESH_FLAGS_BASE, {{0x8000, 3, {}}}, {4}, {0, 0, 1, 2}},
        {"3, 4 flipped, 5",
         M,
         {{0x4000, 3, {1}}, {0x8000, 4, {1}}, {0x4000, 5, {1}}},
         {16, 1},
         {0, 1, 2, 2, 3, 3, 4, 5, 6, 6, 7, 7, 8, 9, 10, 11}},
        {"materials 5 and 7", M, {{0x4000, 3, {5}}, {0x4000, 4, {7}}}, {3, 5, 4, 7}, {0, 1, 2, 3, 4, 5, 6}},
        {"materials 5 and 5", M, {{0x4000, 3, {5}}, {0x4000, 4, {5}}}, {10, 5}, {0, 1, 2, 2, 2, 3, 3, 4, 5, 6}},
        {"same material, other bones",
         M | B,
         {{0x4000, 3, {5, 1, 2}}, {0x4000, 3, {5, 1, 3}}},
         {3, 5, 1, 2, 3, 5, 1, 3},
         {0, 1, 2, 3, 4, 5}},
        {"no strips", MESH_FLAGS_BASE, {}, {0}, {}},
    };
    for (const auto& k : cases) {
        TestGuest g;
        const guest_addr d = descriptor(g, k.flags, k.strips);
        const uint32_t r = g.call_cdecl(gfx_model_strip_records_size, {d});
        EXPECT_EQ(r, 2 * k.records.size()) << k.what;
        const guest_addr area = g.alloc(r + 2);
        g.call_cdecl(gfx_model_strip_records_build, {area, d});
        EXPECT_EQ(read16(area, r / 2), k.records) << k.what;
        const uint32_t bytes = g.call_cdecl(gfx_model_index_bytes, {d});
        EXPECT_EQ(bytes, 2 * k.indices.size()) << k.what;
        const guest_addr ib = g.alloc(bytes + 2);
        const size_t w = 1 + ((k.flags & MESH_FLAG_MATERIALS) ? 1 : 0) + ((k.flags & MESH_FLAG_BONES) ? 2 : 0);
        const uint32_t batches = k.strips.empty() ? 0 : (uint32_t)(k.records.size() / w);
        EXPECT_EQ(g.call_cdecl(gfx_model_indices_build, {ib, d}), batches) << k.what;
        EXPECT_EQ(read16(ib, bytes / 2), k.indices) << k.what;
    }
}

TEST(gfx_model_buffers, format_codes)
{
    TestGuest g;
    static const struct {
        uint32_t v, fvf;
    } cases[] = {{0x25, 0x052}, {0x35, 0x152}, {0x235, 0x15C}, {0x1C4, 0x29A}, {0x02, 0x004}, {0, 0}};
    for (const auto& k : cases)
        EXPECT_EQ(g.call_cdecl(gfx_model_format_fvf, {k.v}), k.fvf) << std::hex << k.v;
}

namespace {

// Texture table, Direct3D and C runtime fakes around the builder.
struct Builder {
    TestGuest g;
    FakeFunction *fvf_size, *create_vb, *lock, *create_ib, *release;
    std::map<guest_addr, guest_addr> vb_data;
    Builder()
    {
        texture_table_setup(g);
        fvf_size = &g.fake(gfn::sdk_d3dx_fvf_vertex_size, GUEST_CONV_STDCALL, 1);
        fvf_size->body = [] {
            const uint32_t f = guest_arg32(0);
            guest_cpu()->eax = f == 0x152 ? 36 : f == 0x15C ? 52 : f == 0x052 ? 28 : 0;
        };
        create_vb = &g.fake(gfn::sdk_d3d_create_vertex_buffer, GUEST_CONV_STDCALL, 1);
        create_vb->body = [this] {
            const guest_addr res = g.alloc(16);
            vb_data[res] = g.alloc(guest_arg32(0) + 4);
            guest_cpu()->eax = res;
        };
        lock = &g.fake(gfn::sdk_d3d_vertex_buffer_lock, GUEST_CONV_STDCALL, 2);
        lock->body = [this] { guest_cpu()->eax = vb_data[guest_arg32(0)]; };
        create_ib = &g.fake(gfn::sdk_d3d_create_index_buffer, GUEST_CONV_STDCALL, 1);
        create_ib->body = [this] {
            const guest_addr res = g.alloc(16);
            g.write32(res + IB_DATA, g.alloc(guest_arg32(0) + 4));
            guest_cpu()->eax = res;
        };
        release = &g.fake(gfn::sdk_d3d_resource_release, GUEST_CONV_STDCALL, 1);
        g.call_cdecl(gfx_model_table_clear);
    }
};

} // namespace

TEST(gfx_model_buffers, build_with_materials_and_raster_word)
{
    Builder b;
    const uint32_t flags = MESH_FLAGS_BASE | MESH_FLAG_MATERIALS;
    const guest_addr d = descriptor(b.g, flags, {{0x4000, 3, {5}}, {0x4000, 3, {7}}}, 0x35, 2, 2);
    const guest_addr src = b.g.alloc(2 * 36);
    for (uint32_t i = 0; i < 18; i++)
        b.g.write32(src + 4 * i, 0x100 + i);
    b.g.write32(d + MESH_DESC_VERTICES, src);
    for (uint32_t i = 0; i < 2 * MATERIAL_BYTES / 4; i++)
        b.g.write32(MATERIAL_SLOTS + 4 * i, 0xAB00 + i);
    b.g.write32(RASTER_STATE_WORD, 0x1234567);

    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {d, 6}), 1u);
    const guest_addr m = texture_block(guest_ld32(MODEL_HANDLES + 4));
    static const struct {
        uint32_t off, value;
    } header[] = {
        {MODEL_FORMAT_CODE, 0x421035},
        {MODEL_FLAGS, 6},
        {MODEL_RASTER, 0x1234567},
        {MODEL_BLOCK_BYTES, 220},
        {MODEL_PRIMITIVE, 6},
        {MODEL_STRIP_COUNT, 2},
        {MODEL_FVF, 0x152},
        {MODEL_VERTEX_COUNT, 2},
        {MODEL_STRIDE, 36},
        {MODEL_SOURCE, 0},
        {MODEL_STRIPS, 0x3C},
        {MODEL_MATERIAL_TABLE, 0x3C + 8},
    };
    for (const auto& h : header) {
        const uint32_t expect = h.off == MODEL_SOURCE                                      ? src
                                : (h.off == MODEL_STRIPS || h.off == MODEL_MATERIAL_TABLE) ? m + h.value
                                                                                           : h.value;
        EXPECT_EQ(guest_ld32(m + h.off), expect) << std::hex << h.off;
    }
    EXPECT_EQ(read16(m + 0x3C, 4), (std::vector<uint16_t>{3, 5, 3, 7}));
    EXPECT_EQ(guest_ld32(m + 0x3C + 8 + MATERIAL_BYTES + 4), 0xAB00u + MATERIAL_BYTES / 4 + 1);
    const guest_addr vb = b.vb_data.at(guest_ld32(m + MODEL_VB));
    EXPECT_EQ(guest_ld32(vb + 36 + 8), 0x100u + 9 + 2); // 0x35 is copied unchanged
    EXPECT_EQ(read16(guest_ld32(guest_ld32(m + MODEL_IB) + IB_DATA), 6), (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));

    // Release: both buffers, the block and the number; then it is refused.
    const guest_addr vb_res = guest_ld32(m + MODEL_VB), ib_res = guest_ld32(m + MODEL_IB);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_release, {1}), 1u);
    ASSERT_EQ(b.release->calls.size(), 2u);
    EXPECT_EQ(b.release->calls[0].args[0], vb_res);
    EXPECT_EQ(b.release->calls[1].args[0], ib_res);
    EXPECT_EQ(texture_block(1), 0u); // the block is free again
    EXPECT_EQ(guest_ld32(m + MODEL_VB), 0u);
    for (uint32_t n : {1u, 0u, 1024u})
        EXPECT_EQ(b.g.call_cdecl(gfx_model_release, {n}), 0u) << n;
}

TEST(gfx_model_buffers, weighted_vertices_and_empty_meshes)
{
    Builder b;
    b.g.writef32(MODEL_WEIGHT_SCALE, 0.5f);
    const guest_addr d = descriptor(b.g, MESH_FLAGS_BASE | MESH_FLAG_BONES, {{0x4000, 3, {0, 0}}}, 0x235, 1);
    const guest_addr src = b.g.alloc(40);
    for (uint32_t i = 0; i < 9; i++)
        b.g.write32(src + 4 * i, 0x200 + i);
    b.g.write32(src + 36, 0x80402000); // slot 0 on top
    b.g.write32(d + MESH_DESC_VERTICES, src);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {d, 0}), 1u);
    const guest_addr m = texture_block(1);
    EXPECT_EQ(guest_ld32(m + MODEL_FVF), 0x15Cu);
    const guest_addr vb = b.vb_data.at(guest_ld32(m + MODEL_VB));
    const float weights[] = {64.0f, 32.0f, 16.0f, 0.0f};
    for (uint32_t k = 0; k < 4; k++)
        EXPECT_EQ(guest_ldf32(vb + 12 + 4 * k), weights[k]) << k;
    static const uint32_t after[] = {0x200, 0x201, 0x202, 0x203, 0x204, 0x205, 0x206, 0x207, 0x208};
    for (uint32_t k = 0; k < 9; k++) // position, then normal, colour, uv
        EXPECT_EQ(guest_ld32(vb + (k < 3 ? 4 * k : 28 + 4 * (k - 3))), after[k]) << k;

    // No strips: a 62-byte block with one zero record word and an empty index buffer.
    const guest_addr e = descriptor(b.g, MESH_FLAGS_BASE, {}, 0x25, 1);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {e, 0}), 2u);
    const guest_addr m2 = texture_block(2);
    EXPECT_EQ(guest_ld32(m2 + MODEL_BLOCK_BYTES), 62u);
    EXPECT_EQ(guest_ld32(m2 + MODEL_STRIP_COUNT), 0u);
    EXPECT_EQ(b.create_ib->calls.back().args[0], 0u);

    // No vertices: nothing at all. No block: no number taken.
    b.g.write32(e + MESH_DESC_VERTEX_COUNT, 0);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {e, 0}), 0u);
    b.g.write32(e + MESH_DESC_VERTEX_COUNT, 1);
    for (uint32_t size : {0x10000u, 0x1000u, 0x100u, 0x20u}) // fill the texture table
        while (b.g.call_cdecl(tex_alloc, {size}) != 0) {
        }
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {e, 0}), 0u);
    EXPECT_EQ(guest_ld32(MODEL_HANDLES + 4 * 3), 0u);
}

TEST(gfx_model_buffers, full_table_logs_and_freed_numbers_return)
{
    Builder b;
    for (uint32_t n = 1; n < MODEL_NUMBERS; n++)
        b.g.write32(MODEL_HANDLES + 4 * n, 0x9000 + n);
    b.g.write32(MODEL_HANDLES, 0x77);
    FakeFunction& open = b.g.fake(gfn::guest_crt_fopen, GUEST_CONV_CDECL, 2, 0x4444);
    FakeFunction& close = b.g.fake(gfn::guest_crt_fclose, GUEST_CONV_CDECL, 1);
    FakeFunction& format = b.g.fake(gfn::guest_crt_snprintf, GUEST_CONV_CDECL, 3);
    FakeFunction& puts = b.g.fake(gfn::guest_crt_fputs, GUEST_CONV_CDECL, 2);
    FakeFunction& putc = b.g.fake(gfn::guest_crt_fputc, GUEST_CONV_CDECL, 2);
    b.g.write32(GFX_LOG_FIRST, 1);
    const guest_addr d = descriptor(b.g, MESH_FLAGS_BASE, {{0x4000, 3, {}}}, 0x25, 1);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {d, 0}), 0u);
    EXPECT_EQ(texture_block(1), 0u);  // nothing allocated
    ASSERT_EQ(open.calls.size(), 2u); // started once, then appended
    EXPECT_EQ(open.calls[0].args, (std::vector<uint32_t>{GFX_LOG_NAME, GFX_LOG_MODE_CREATE}));
    EXPECT_EQ(open.calls[1].args, (std::vector<uint32_t>{GFX_LOG_NAME, GFX_LOG_MODE_APPEND}));
    EXPECT_EQ(format.calls.at(0).args[1], MODEL_FULL_MESSAGE);
    EXPECT_EQ(puts.calls.at(0).args[0], format.calls[0].args[0]);
    EXPECT_EQ(putc.calls.at(0).args, (std::vector<uint32_t>{10, 0x4444}));
    EXPECT_EQ(close.calls.size(), 2u);
    EXPECT_EQ(guest_ld32(GFX_LOG_FIRST), 0u);

    // A log file that cannot be opened gets nothing written.
    open.eax = 0;
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {d, 0}), 0u);
    EXPECT_EQ(format.calls.size(), 1u);

    b.g.write32(MODEL_HANDLES + 4 * 5, b.g.call_cdecl(tex_alloc, {MODEL_HEADER_BYTES}));
    EXPECT_EQ(b.g.call_cdecl(gfx_model_release, {5}), 1u);
    EXPECT_EQ(b.g.call_cdecl(gfx_model_build, {d, 0}), 5u);

    b.g.call_cdecl(gfx_model_table_clear);
    EXPECT_EQ(guest_ld32(MODEL_HANDLES), 0x77u);
    for (uint32_t n : {1u, 5u, 1023u})
        EXPECT_EQ(guest_ld32(MODEL_HANDLES + 4 * n), 0u);
}
