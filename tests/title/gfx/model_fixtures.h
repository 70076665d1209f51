// Small synthetic model files for the model tests: chunks built on the host
// and written into the test guest.
#pragma once

#include <cstring>
#include <vector>

#include "tests/kit/test_guest.h"
#include "title/gfx/model_records.h"
#include "title/gfx/tex_memory.h"

struct TestChunk {
    uint32_t tag = 0;
    uint32_t value = 0;
    std::vector<uint32_t> body; // data words, before the children
    std::vector<TestChunk> children;
};

inline uint32_t fbits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

inline void chunk_serialise(const TestChunk& c, std::vector<uint32_t>& out)
{
    const size_t at = out.size();
    out.insert(out.end(), {c.tag, c.value, 0});
    out.insert(out.end(), c.body.begin(), c.body.end());
    for (const TestChunk& child : c.children)
        chunk_serialise(child, out);
    out[at + 2] = (uint32_t)(4 * (out.size() - at));
}

// Writes the chunk into fresh guest memory and returns its address.
inline guest_addr chunk_place(TestGuest& g, const TestChunk& c)
{
    std::vector<uint32_t> words;
    chunk_serialise(c, words);
    const guest_addr a = g.alloc((uint32_t)(4 * words.size()));
    g.write_bytes(a, words.data(), 4 * words.size());
    return a;
}

// A node chunk (kind 1) with its links, words and matrix block.
inline TestChunk node_chunk(uint32_t first_child, uint32_t next_sibling, uint16_t word_a = 0, uint16_t word_b = 0,
                            uint16_t word_c = 0xFFFF, std::vector<float> matrix = {})
{
    TestChunk c{1, 0, std::vector<uint32_t>(18, 0), {}};
    c.body[0] = word_a;
    c.body[2] = first_child;
    c.body[3] = next_sibling;
    for (size_t k = 0; k < matrix.size() && k < 12; k++)
        c.body[4 + k] = fbits(matrix[k]);
    c.body[16] = word_c;
    c.body[17] = word_b;
    return c;
}

// The title's texture table over a small region of the test guest, with
// tex_get (reached through its guest entry) answering from it.
inline void texture_table_setup(TestGuest& g, uint32_t size = 0x40000)
{
    const guest_addr region = g.alloc(size, 0x20);
    g.call_cdecl(tex_table_setup, {region, size, 0x20});
    g.fake(gfn::tex_get, GUEST_CONV_CDECL, 1).body = [] {
        guest_cpu()->eax = guest_call_cdecl(tex_table_get, {TEX_MEMORY_TABLE, guest_arg32(0)});
    };
}

inline guest_addr texture_block(uint32_t handle) { return guest_call_cdecl(tex_table_get, {TEX_MEMORY_TABLE, handle}); }
