// Vertex attribute fetch in the six NV2A attribute types, the attribute
// pickers and the immediate-mode vertex methods.
#include <cmath>
#include <cstring>

#include "runtime/gpu/nv2a_draw.h"
#include "runtime/gpu/nv2a_draw_guest.h"
#include "runtime/gpu/nv2a_tex.h"
#include "runtime/gpu/pgraph.h"

static int fetch_inline_mode;

int nv2a_draw_inline_mode(void) { return fetch_inline_mode; }
void nv2a_draw_set_inline_mode(int on) { fetch_inline_mode = on; }

static int16_t fetch_s16(const uint8_t* p)
{
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

static int32_t fetch_signed_bits(uint32_t w, uint32_t shift, uint32_t bits)
{
    return (int32_t)(w << (32 - shift - bits)) >> (32 - bits);
}

int nv2a_vertex_fetch(uint32_t slot, uint32_t index, float out[4])
{
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = 1.0f;
    const PgraphState* g = nv2a_pgraph();
    if (!g || slot >= PGRAPH_ATTRS)
        return 0;
    const VertexAttributeSlot& a = g->attrs[slot];
    if (!a.size || !a.stride)
        return 0;
    const uint32_t n = a.size < 4 ? a.size : 4;
    uint32_t bytes;
    switch (a.type) {
    case 0:
    case 6:
        bytes = 4;
        break;
    case 1:
    case 5:
        bytes = 2 * n;
        break;
    case 4:
        bytes = n;
        break;
    case 2:
        bytes = 4 * n;
        break;
    default:
        return 0;
    }
    const uint64_t pos = (uint64_t)index * a.stride + a.offset;
    const uint8_t* p;
    if (fetch_inline_mode) {
        if (pos + bytes > (uint64_t)g->inline_count * 4)
            return 0;
        p = reinterpret_cast<const uint8_t*>(g->inline_words) + pos;
    } else {
        if (!a.offset)
            return 0;
        p = nv2a_draw_guest_span(pos, bytes, "vertex attribute");
        if (!p)
            return 0;
    }
    switch (a.type) {
    case 0: // Direct3D colour: B, G, R, A in memory
        out[0] = p[2] / 255.0f;
        out[1] = p[1] / 255.0f;
        out[2] = p[0] / 255.0f;
        out[3] = p[3] / 255.0f;
        break;
    case 1:
        for (uint32_t i = 0; i < n; ++i)
            out[i] = fetch_s16(p + 2 * i) / 32767.0f;
        break;
    case 5:
        for (uint32_t i = 0; i < n; ++i)
            out[i] = (float)fetch_s16(p + 2 * i);
        break;
    case 2:
        std::memcpy(out, p, 4 * n);
        break;
    case 4:
        for (uint32_t i = 0; i < n; ++i)
            out[i] = p[i] / 255.0f;
        break;
    case 6: {
        uint32_t w;
        std::memcpy(&w, p, 4);
        out[0] = fetch_signed_bits(w, 0, 11) / 1023.0f;
        out[1] = fetch_signed_bits(w, 11, 11) / 1023.0f;
        out[2] = fetch_signed_bits(w, 22, 10) / 511.0f;
        break;
    }
    default:
        break;
    }
    return 1;
}

static bool fetch_slot_given(const VertexAttributeSlot& a) { return a.offset && a.stride; }

uint32_t nv2a_texcoord_attribute(void)
{
    const PgraphState* g = nv2a_pgraph();
    if (fetch_slot_given(g->attrs[9]))
        return 9;
    for (uint32_t i = 0; i < PGRAPH_ATTRS; ++i)
        if (g->attrs[i].type == 2 && g->attrs[i].size == 2 && fetch_slot_given(g->attrs[i]))
            return i;
    return 9;
}

uint32_t nv2a_diffuse_attribute(void)
{
    const PgraphState* g = nv2a_pgraph();
    if (fetch_slot_given(g->attrs[3]))
        return 3;
    for (uint32_t i = 0; i < PGRAPH_ATTRS; ++i)
        if (g->attrs[i].type == 0 && g->attrs[i].size == 4 && fetch_slot_given(g->attrs[i]))
            return i;
    return 3;
}

int nv2a_texcoord_fetch(uint32_t index, float out[2])
{
    float v[4];
    const int ok = nv2a_vertex_fetch(nv2a_texcoord_attribute(), index, v);
    const TextureStage& t = nv2a_pgraph()->stages[0];
    if (nv2a_texture_format_is_normalized(t.format)) {
        v[0] *= (float)t.width;
        v[1] *= (float)t.height;
    }
    out[0] = v[0];
    out[1] = v[1];
    return ok;
}

// A channel in [0, 1] times 255, truncated; NaN and out-of-range values are
// clamped first so no conversion sees them.
static uint32_t fetch_channel(float c)
{
    if (!(c > 0.0f))
        return 0;
    if (c >= 1.0f)
        return 255;
    return (uint32_t)(c * 255.0f);
}

uint32_t nv2a_diffuse_fetch(uint32_t index)
{
    float v[4];
    if (!nv2a_vertex_fetch(nv2a_diffuse_attribute(), index, v))
        return 0xFFFFFFFFu;
    return fetch_channel(v[3]) << 24 | fetch_channel(v[0]) << 16 | fetch_channel(v[1]) << 8 | fetch_channel(v[2]);
}

void nv2a_immediate_emit(void)
{
    PgraphState* g = nv2a_pgraph();
    if (!g->primitive || (uint64_t)(g->immediate_vertices + 1) * 64 > PGRAPH_LIST_MAX)
        return;
    std::memcpy(&g->inline_words[g->immediate_vertices * 64], g->current_attr, 64 * 4);
    ++g->immediate_vertices;
}

static float fetch_word_float(uint32_t w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

int nv2a_immediate_method(uint32_t method, uint32_t p)
{
    PgraphState* g = nv2a_pgraph();
    float(*cur)[4] = g->current_attr;
    if (method >= 0x1500 && method < 0x150C) { // position x y z
        const uint32_t c = (method - 0x1500) >> 2;
        cur[0][c] = fetch_word_float(p);
        if (c == 2) {
            cur[0][3] = 1.0f;
            nv2a_immediate_emit();
        }
        return 1;
    }
    if (method >= 0x1518 && method < 0x1528) { // position x y z w
        const uint32_t c = (method - 0x1518) >> 2;
        cur[0][c] = fetch_word_float(p);
        if (c == 3)
            nv2a_immediate_emit();
        return 1;
    }
    if (method >= 0x1880 && method < 0x1900) { // two floats
        const uint32_t slot = (method - 0x1880) >> 3, c = (method >> 2) & 1;
        cur[slot][c] = fetch_word_float(p);
        if (c == 1) {
            cur[slot][2] = 0.0f;
            cur[slot][3] = 1.0f;
            if (slot == 0)
                nv2a_immediate_emit();
        }
        return 1;
    }
    if (method >= 0x1900 && method < 0x1940) { // two signed shorts
        const uint32_t slot = (method - 0x1900) >> 2;
        cur[slot][0] = (float)(int16_t)(p & 0xFFFF);
        cur[slot][1] = (float)(int16_t)(p >> 16);
        cur[slot][2] = 0.0f;
        cur[slot][3] = 1.0f;
        if (slot == 0)
            nv2a_immediate_emit();
        return 1;
    }
    if (method >= 0x1940 && method < 0x1980) { // four unsigned bytes
        const uint32_t slot = (method - 0x1940) >> 2;
        for (uint32_t i = 0; i < 4; ++i)
            cur[slot][i] = ((p >> (8 * i)) & 0xFF) / 255.0f;
        if (slot == 0)
            nv2a_immediate_emit();
        return 1;
    }
    if (method >= 0x1980 && method < 0x1A00) { // four signed shorts in two words
        const uint32_t slot = (method - 0x1980) >> 3, second = (method >> 2) & 1;
        cur[slot][2 * second] = (float)(int16_t)(p & 0xFFFF);
        cur[slot][2 * second + 1] = (float)(int16_t)(p >> 16);
        if (second && slot == 0)
            nv2a_immediate_emit();
        return 1;
    }
    if (method >= 0x1A00 && method < 0x1B00) { // four floats
        const uint32_t slot = (method - 0x1A00) >> 4, c = (method >> 2) & 3;
        cur[slot][c] = fetch_word_float(p);
        if (slot == 0 && c == 3)
            nv2a_immediate_emit();
        return 1;
    }
    return 0;
}
