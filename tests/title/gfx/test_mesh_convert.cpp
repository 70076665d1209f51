#include <gtest/gtest.h>

#include "tests/title/gfx/model_fixtures.h"
#include "title/core/callees.h"
#include "title/gfx/mesh_convert.h"
#include "title/gfx/model_chunks.h"

namespace {

const guest_addr ALLOCATOR = 0x2C7700;

struct Strip {
    bool flag;
    std::vector<uint32_t> indices;
};

struct MeshSpec {
    uint32_t extra_tag = 0; // or-ed into the entry's tag
    std::vector<Strip> strips = {{false, {0, 1, 2}}};
    std::vector<uint32_t> strip_materials; // empty: no child 0x400
    uint32_t vertices = 1;
    std::vector<float> colour = {255, 128, 0, 255};
    bool textured = false;
    bool weighted = false;
    std::vector<std::vector<uint32_t>> bones;                     // per strip
    std::vector<std::vector<std::pair<uint32_t, float>>> weights; // per vertex
};

MeshSpec spec(uint32_t extra, std::vector<Strip> strips, std::vector<uint32_t> mats, bool textured = false,
              bool weighted = false, std::vector<std::vector<uint32_t>> bones = {})
{
    MeshSpec s;
    s.extra_tag = extra;
    s.strips = std::move(strips);
    s.strip_materials = std::move(mats);
    s.textured = textured;
    s.weighted = weighted;
    s.bones = std::move(bones);
    return s;
}

TestChunk mesh_entry(const MeshSpec& s)
{
    TestChunk e{MESH_ENTRY_TYPE_MESH | s.extra_tag, 0, {}, {}};
    auto add = [&](uint32_t bit, uint32_t value, std::vector<uint32_t> body) {
        e.tag |= bit;
        e.children.push_back({bit, value, std::move(body), {}});
    };
    std::vector<uint32_t> strips;
    for (const Strip& st : s.strips) {
        strips.push_back((uint32_t)st.indices.size() | (st.flag ? 0x80000000u : 0));
        strips.insert(strips.end(), st.indices.begin(), st.indices.end());
    }
    add(MESH_CHILD_STRIPS, (uint32_t)s.strips.size(), strips);
    add(MESH_CHILD_MATERIALS, 1, {3});
    if (!s.strip_materials.empty())
        add(MESH_CHILD_STRIP_MATERIALS, 0, s.strip_materials);
    else
        e.tag |= MESH_CHILD_STRIP_MATERIALS; // the layout names it; the entry has none
    std::vector<uint32_t> pos, nrm, col, uv, wts, bns;
    for (uint32_t v = 0; v < s.vertices; v++) {
        for (uint32_t k = 0; k < 3; k++) {
            pos.push_back(fbits(float(v * 10 + k)));
            nrm.push_back(fbits(float(k) - 1.5f));
        }
        for (float c : s.colour)
            col.push_back(fbits(c));
        uv.insert(uv.end(), {fbits(0.25f * v), fbits(0.5f)});
        const auto pairs = v < s.weights.size() ? s.weights[v] : std::vector<std::pair<uint32_t, float>>{};
        wts.push_back((uint32_t)pairs.size());
        for (auto [slot, w] : pairs)
            wts.insert(wts.end(), {slot, fbits(w)});
    }
    for (const auto& b : s.bones) {
        bns.push_back((uint32_t)b.size());
        bns.insert(bns.end(), b.begin(), b.end());
    }
    add(MESH_CHILD_POSITIONS, s.vertices, pos);
    add(MESH_CHILD_NORMALS, 0, nrm);
    add(MESH_CHILD_COLOURS, 0, col);
    if (s.textured || s.weighted)
        add(MESH_CHILD_TEXCOORDS, 0, uv);
    if (s.weighted) {
        add(MESH_CHILD_WEIGHTS, 0, wts);
        add(MESH_CHILD_STRIP_BONES, 0, bns);
    }
    e.value = (uint32_t)e.children.size();
    return e;
}

struct Converter {
    TestGuest g;
    guest_addr next = 0;
    uint32_t fail_after = 1000; // allocations that succeed
    FakeFunction* alloc = nullptr;
    Converter()
    {
        alloc = &g.fake(ALLOCATOR, GUEST_CONV_CDECL, 1);
        alloc->body = [this] {
            const uint32_t bytes = guest_arg32(0);
            if (fail_after == 0) {
                guest_cpu()->eax = 0;
                return;
            }
            fail_after--;
            guest_cpu()->eax = g.alloc(bytes + 4);
        };
        g.write32(ALLOC_CALLBACK, ALLOCATOR);
    }
    // Converts mesh 0 of a one-mesh container; returns the descriptor.
    guest_addr convert(const MeshSpec& s, uint32_t* result)
    {
        const guest_addr c = chunk_place(g, TestChunk{1, 1, {}, {{1, 1, {}, {mesh_entry(s)}}}});
        const guest_addr d = g.alloc(MESH_DESC_BYTES);
        *result = g.call_cdecl(gfx_model_mesh_convert, {d, c, 0});
        return d;
    }
    std::vector<uint16_t> words(guest_addr d)
    {
        std::vector<uint16_t> w;
        const guest_addr a = guest_ld32(d + MESH_DESC_STRIPS);
        for (uint32_t i = 0; i < guest_ld32(d + MESH_DESC_STRIP_BYTES) / 2; i++)
            w.push_back(guest_ld16(a + 2 * i));
        return w;
    }
};

} // namespace

TEST(gfx_mesh_convert, strip_words_by_layout_and_materials)
{
    using W = std::vector<uint16_t>;
    const std::vector<Strip> two = {{false, {0, 1, 2}}, {true, {3, 0x12345, 5}}};
    static const struct {
        const char* what;
        MeshSpec spec;
        uint32_t result, flags, format;
        W words;
    } cases[] = {
        {"basic, one material for all",
         spec(0, two, {5, 5}),
         1,
         0x21000,
         0x25,
         {0x4003, 0, 1, 2, 0x8003, 3, 0x2345, 5}},
        {"materials 5 5 7",
         spec(0, {{false, {0}}, {false, {1}}, {false, {2}}}, {5, 5, 7}),
         1,
         0x421000,
         0x25,
         {0x4001, 5, 0, 0x4001, 5, 1, 0x4001, 7, 2}},
        {"no strip-material child", spec(0, two, {}), 1, 0x21000, 0x25, {0x4003, 0, 1, 2, 0x8003, 3, 0x2345, 5}},
        {"bits 18-21 do not matter",
         spec(0x3C0000, {{true, {1, 2, 0}}}, {9}, true),
         1,
         0x21000,
         0x35,
         {0x8003, 1, 2, 0}},
        {"bit 0x2000 matches no layout", spec(0x2000, two, {}), 0, 0, 0, {}},
        {"weighted",
         spec(0, two, {4, 6}, false, true, {{1, 2, 3, 4}, {0x1FF}}),
         1,
         0x521000,
         0x235,
         {0x4003, 4, 0x0102, 0x0304, 0, 1, 2, 0x8003, 6, 0xFF00, 0, 3, 0x2345, 5}},
        {"five strip bones", spec(0, two, {}, false, true, {{1}, {1, 2, 3, 4, 5}}), 0, 0x121000, 0, {}},
    };
    for (const auto& k : cases) {
        Converter cv;
        uint32_t r = 0;
        const guest_addr d = cv.convert(k.spec, &r);
        EXPECT_EQ(r, k.result) << k.what;
        if (k.flags)
            EXPECT_EQ(guest_ld32(d + MESH_DESC_FLAGS), k.flags) << k.what;
        if (!k.result)
            continue;
        EXPECT_EQ(guest_ld32(d + MESH_DESC_FORMAT), k.format) << k.what;
        EXPECT_EQ(guest_ld32(d + MESH_DESC_STRIP_COUNT), (uint32_t)k.spec.strips.size());
        EXPECT_EQ(guest_ld16(d + MESH_DESC_MATERIALS), 1u);
        EXPECT_EQ(cv.words(d), k.words) << k.what;
    }
}

TEST(gfx_mesh_convert, vertices_colours_and_weights)
{
    static const struct {
        std::vector<float> rgba;
        uint32_t colour;
    } colours[] = {{{255, 128, 0, 255}, 0xFFFF8000u}, {{0, 256, 1, 0}, 0x00010001u}, {{2.9f, 0, 0, 1}, 0x01020000u}};
    for (const auto& k : colours) {
        Converter cv;
        MeshSpec s;
        s.vertices = 2;
        s.colour = k.rgba;
        s.textured = true;
        uint32_t r = 0;
        const guest_addr d = cv.convert(s, &r);
        ASSERT_EQ(r, 1u);
        const guest_addr v1 = guest_ld32(d + MESH_DESC_VERTICES) + MESH_VERTEX_TEXTURED;
        EXPECT_EQ(guest_ld32(d + MESH_DESC_VERTEX_BYTES), 2u * MESH_VERTEX_TEXTURED);
        EXPECT_EQ(guest_ld32(v1 + MESH_VTX_COLOUR), k.colour);
        EXPECT_EQ(guest_ldf32(v1 + MESH_VTX_POSITION + 4), 11.0f);
        EXPECT_EQ(guest_ldf32(v1 + MESH_VTX_NORMAL + 8), 0.5f);
        EXPECT_EQ(guest_ldf32(v1 + MESH_VTX_UV), 0.25f);
    }

    Converter cv;
    cv.g.writef32(MESH_WEIGHT_SCALE, 255.0f);
    MeshSpec s;
    s.weighted = true;
    s.vertices = 3;
    s.bones = {{}};
    s.weights = {{{0, 1.0f}, {3, 0.5f}}, {{7, 1.0f}, {1, 0.2f}}, {{2, 0.1f}, {2, 0.2f}}};
    uint32_t r = 0;
    const guest_addr d = cv.convert(s, &r);
    ASSERT_EQ(r, 1u);
    const guest_addr v = guest_ld32(d + MESH_DESC_VERTICES);
    EXPECT_EQ(guest_ld32(v + MESH_VTX_WEIGHTS), 0xFF00007Fu);                                 // slot 0 on top
    EXPECT_EQ(guest_ld32(v + MESH_VERTEX_WEIGHTED + MESH_VTX_WEIGHTS), 0x00330000u);          // slot 7 ignored
    EXPECT_EQ(guest_ld32(v + 2 * MESH_VERTEX_WEIGHTED + MESH_VTX_WEIGHTS), (25u | 51u) << 8); // same slot or-ed
}

TEST(gfx_mesh_convert, failures_and_register_entries)
{
    for (uint32_t allowed : {0u, 1u}) { // the strip words, then the vertices fail
        Converter cv;
        cv.fail_after = allowed;
        uint32_t r = 1;
        const guest_addr d = cv.convert(MeshSpec{}, &r);
        EXPECT_EQ(r, 0u) << allowed;
        EXPECT_EQ(guest_ld32(d + (allowed ? MESH_DESC_VERTICES : MESH_DESC_STRIPS)), 0u);
    }

    // A container without the mesh-list bit reports and converts nothing.
    Converter cv;
    FakeFunction& print = cv.g.fake(0x2C7710, GUEST_CONV_CDECL, 1);
    title_callee_bind("gfx_debug_printf", 0x2C7710);
    const guest_addr c = chunk_place(cv.g, TestChunk{2, 1, {}, {{1, 1, {}, {mesh_entry(MeshSpec{})}}}});
    const guest_addr d = cv.g.alloc(MESH_DESC_BYTES);
    EXPECT_EQ(cv.g.call_cdecl(gfx_model_mesh_convert, {d, c, 0}), 0u);
    ASSERT_EQ(print.calls.size(), 1u);
    EXPECT_EQ(print.calls[0].args[0], MESH_NO_LIST_MESSAGE);
    EXPECT_EQ(cv.alloc->calls.size(), 0u);
    title_callees_unbind_all();

    // Strip flags and the layout switch through their register entries (the
    // material check, whose entry takes esi, is covered by the flags above).
    MeshSpec s;
    s.strips = {{false, {0, 1}}, {true, {2}}};
    s.strip_materials = {3, 3};
    const guest_addr entry = chunk_place(cv.g, mesh_entry(s));
    for (uint32_t i : {0u, 1u}) {
        guest_cpu()->eax = i;
        guest_cpu()->edx = entry;
        EXPECT_EQ(cv.g.call(gfx_mesh_strip_flag, GUEST_CONV_REGISTER), i);
    }
    guest_cpu()->eax = 0;
    guest_cpu()->edx = cv.g.alloc(16); // no children at all
    EXPECT_EQ(cv.g.call(gfx_mesh_strip_flag, GUEST_CONV_REGISTER), 0xFFFFFFFFu);
    const guest_addr desc = cv.g.alloc(MESH_DESC_BYTES);
    guest_cpu()->eax = entry;
    guest_cpu()->edx = desc;
    EXPECT_EQ(cv.g.call(gfx_mesh_convert_by_layout, GUEST_CONV_REGISTER), 1u);
    EXPECT_EQ(guest_ld32(desc + MESH_DESC_FORMAT), (uint32_t)MESH_FORMAT_BASIC);
}
