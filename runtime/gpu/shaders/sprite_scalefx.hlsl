// ScaleFX in five passes at 3x: colour distances, corner strengths, junctions
// resolved by majority, edges grown along their direction, and the final
// choice of source texel for each of the 3 x 3 output sub-pixels.
//
// Corners are numbered clockwise from the top left; corner n lies in the
// direction sgn(n): (-1, -1), (1, -1), (1, 1), (-1, 1).
static const float SFX_CLR = 0.5; // distance at which a corner's weight reaches 0

float2 sgn(uint n) { return float2(n == 1 || n == 2 ? 1.0 : -1.0, n >= 2 ? 1.0 : -1.0); }
uint corner_of(float2 s) { return s.y < 0.0 ? (s.x < 0.0 ? 0u : 1u) : (s.x > 0.0 ? 2u : 3u); }
float pick(float4 v, uint n) { return n == 0 ? v.x : n == 1 ? v.y : n == 2 ? v.z : v.w; }

#if SPRITE_PASS == 3

// Weighted colour distance, 0 (equal) to about 1.
float sfx_dist(float3 a, float3 b)
{
    const float r = 0.5 * (a.r + b.r);
    const float3 d = a - b;
    return sqrt((2.0 + r) * d.r * d.r + 4.0 * d.g * d.g + (3.0 - r) * d.b * d.b) / 3.0;
}

// Distances to the upper-left, upper, upper-right and right neighbours.
float4 ps(VsOut i) : SV_Target
{
    const float2 size = src.xy, c = floor(i.uv * size);
    const float3 e = key(texel0(c, float2(0, 0), size));
    return float4(sfx_dist(e, key(texel0(c, float2(-1, -1), size))), sfx_dist(e, key(texel0(c, float2(0, -1), size))),
                  sfx_dist(e, key(texel0(c, float2(1, -1), size))), sfx_dist(e, key(texel0(c, float2(1, 0), size))));
}

#else

// Distance between the texels at a and b (neighbours, diagonal ones too)
// from the distances of pass 3 in tex_m.
float mdist(Texture2D tex_m, float2 c, float2 a, float2 b)
{
    const float2 d = b - a;
    const float2 size = src.xy;
    const bool in_a = d.y < 0.0 || (d.y == 0.0 && d.x > 0.0); // which texel holds the pair
    const float2 lo = in_a ? a : b;
    const float2 dd = in_a ? d : -d;
    const float4 m = tex_m.SampleLevel(samp0, (c + lo + 0.5) / size, 0);
    return dd.y < 0.0 ? (dd.x < 0.0 ? m.x : dd.x > 0.0 ? m.z : m.y) : m.w;
}

#if SPRITE_PASS == 4

float strength(float d, float2 a, float2 b)
{
    const float diff = a.x - a.y;
    const float w1 = max(SFX_CLR - d, 0.0) / SFX_CLR;
    const float w2 = saturate((1.0 - d) + (min(a.x, b.x) + a.x > min(a.y, b.y) + a.y ? diff : -diff));
    return w1 * w2 * (a.x * a.y);
}

// For each corner, the strength of the diagonal across it that does not run
// through this texel.
float corner_strength(float2 c, uint n)
{
    const float2 s = sgn(n), h = float2(s.x, 0.0), v = float2(0.0, s.y), e = float2(0.0, 0.0);
    return strength(mdist(tex0, c, h, v), float2(mdist(tex0, c, h, e), mdist(tex0, c, e, v)),
                    float2(mdist(tex0, c, s, v), mdist(tex0, c, h, s)));
}

float4 ps(VsOut i) : SV_Target
{
    const float2 c = floor(i.uv * src.xy);
    return float4(corner_strength(c, 0), corner_strength(c, 1), corner_strength(c, 2), corner_strength(c, 3));
}

#elif SPRITE_PASS == 5 // tex0 strengths, tex1 distances

float4 texel_s(float2 c, float2 d) { return tex0.SampleLevel(samp0, (c + d + 0.5) / src.xy, 0); }

// Dominance of each view of a junction over the two views of the crossing
// diagonal beside it.
float4 dom(float4 x) { return max(2.0 * x - (x.yzwx + x.wxyz), 0.0); }

// A view wins its junction when it dominates and either no crossing view
// does or its diagonal's two views outweigh the crossing ones (majority).
float4 majority(float4 d)
{
    const float4 crossing_weak = (float4)(d.yzwx <= 0.0) * (float4)(d.wxyz <= 0.0);
    const float4 outweighs = (float4)(d + d.zwxy > d.yzwx + d.wxyz);
    return (float4)(d > 0.0) * saturate(crossing_weak + outweighs);
}

// Per corner: whether the diagonal across it wins the junction, whether the
// edge there runs on horizontally and vertically, and which neighbour's
// colour the corner takes (1: the one beside, 0: the one above or below).
float junction(float2 c, uint n)
{
    const float eqd = 0.1;
    const float2 s = sgn(n), h = float2(s.x, 0.0), v = float2(0.0, s.y), e = float2(0.0, 0.0);
    // The junction's four texels clockwise from its top left, each with its
    // strength for the corner it has there.
    const float2 o = min(s, 0.0);
    const float4 js = float4(texel_s(c, o).z, texel_s(c, o + float2(1, 0)).w, texel_s(c, o + float2(1, 1)).x,
                             texel_s(c, o + float2(0, 1)).y);
    const float4 j = majority(dom(js));
    const uint i = (n + 2) % 4; // this texel's view
    const float mine = pick(j, i), next = pick(j, (i + 1) % 4), prev = pick(j, (i + 3) % 4);
    const float opposite = pick(j, (i + 2) % 4);
    const bool wins =
        mine > 0.0 || !(next > 0.0 || prev > 0.0) &&
                          (pick(js, i) != 0.0 && (opposite > 0.0 || pick(js, i) + pick(js, (i + 2) % 4) >
                                                                        pick(js, (i + 1) % 4) + pick(js, (i + 3) % 4)));
    const bool hori = mdist(tex1, c, v, v - h) < eqd && mdist(tex1, c, e, -h) < eqd;
    const bool vert = mdist(tex1, c, h, h - v) < eqd && mdist(tex1, c, e, -v) < eqd;
    // Like the other scalers, the corner takes the colour farther from the
    // centre's, so the edge keeps its contrast.
    const bool beside = mdist(tex1, c, e, h) > mdist(tex1, c, e, v);
    return ((wins ? 1.0 : 0.0) + (hori ? 2.0 : 0.0) + (vert ? 4.0 : 0.0) + (beside ? 8.0 : 0.0)) / 15.0;
}

float4 ps(VsOut i) : SV_Target
{
    const float2 c = floor(i.uv * src.xy);
    return float4(junction(c, 0), junction(c, 1), junction(c, 2), junction(c, 3));
}

#elif SPRITE_PASS == 6 // tex0 the junctions of pass 5

uint junction(float2 c, float2 d, uint n)
{
    return (uint)round(pick(tex0.SampleLevel(samp0, (c + d + 0.5) / src.xy, 0), n) * 15.0);
}

// Neighbour numbers: 0 centre, then left, two left, right, two right, up,
// two up, down, two down.
uint towards(float2 d) { return d.x < 0.0 ? 1u : d.x > 0.0 ? 3u : d.y < 0.0 ? 5u : 7u; }

// How far an edge that leaves corner cn along `dir` runs on: 1 for the
// corner alone, up to 6 texels while the next texels carry it on.
uint edge_level(float2 c, uint cn, float2 dir, uint flag)
{
    const uint j = junction(c, float2(0.0, 0.0), cn);
    if ((j & 1u) == 0 || (j & flag) == 0)
        return 0;
    uint level = 1;
    bool on = true;
    [loop] for (int k = 1; k < 6; ++k) {
        const uint jk = junction(c, dir * k, cn);
        on = on && (jk & 1u) == 0 && (jk & flag) != 0;
        level += on ? 1u : 0u;
    }
    return level;
}

// Corner n's output corner copies a neighbour when its junction wins; the
// middle after it (clockwise) copies the neighbour on its side when an edge
// from either of its two corners grows along that side for two texels or
// more.
float choice(float2 c, uint n)
{
    const float2 s = sgn(n), h = float2(s.x, 0.0), v = float2(0.0, s.y);
    const uint j = junction(c, float2(0.0, 0.0), n);
    const bool wins = (j & 1u) != 0, beside = (j & 8u) != 0;
    const uint corner = wins ? (beside ? towards(h) : towards(v)) : 0u;
    const uint m = (n + 1) % 4;
    const float2 side = n == 0 ? float2(0, -1) : n == 1 ? float2(1, 0) : n == 2 ? float2(0, 1) : float2(-1, 0);
    const float2 along = n == 0 ? float2(-1, 0) : n == 1 ? float2(0, -1) : n == 2 ? float2(1, 0) : float2(0, 1);
    const uint flag = side.y != 0.0 ? 2u : 4u;
    const uint level = max(edge_level(c, n, -along, flag), edge_level(c, m, along, flag));
    const uint middle = level >= 2 ? towards(side) : 0u;
    return (corner + 9.0 * middle) / 80.0;
}

float4 ps(VsOut i) : SV_Target
{
    const float2 c = floor(i.uv * src.xy);
    return float4(choice(c, 0), choice(c, 1), choice(c, 2), choice(c, 3));
}

#else // SPRITE_PASS == 7: tex0 the choices of pass 6, tex1 the layer

float4 ps(VsOut i) : SV_Target
{
    const float2 size = src.xy;
    const float2 pos = i.uv * size;
    const float2 c = floor(pos);
    const int2 sub = (int2)min(floor((pos - c) * 3.0), 2.0);
    const float4 packed = tex0.SampleLevel(samp0, (c + 0.5) / size, 0);
    uint choice = 0;
    if (sub.x != 1 || sub.y != 1) {
        // Corners and middles clockwise from the top left.
        const uint ring = sub.y == 0 ? (uint)sub.x : sub.y == 2 ? 6u - (uint)sub.x : sub.x == 2 ? 3u : 7u;
        const uint v = (uint)round(pick(packed, ring / 2) * 80.0);
        choice = (ring & 1u) == 0 ? v % 9 : v / 9;
    }
    static const float2 offsets[9] = {float2(0, 0), float2(-1, 0), float2(-2, 0), float2(1, 0), float2(2, 0),
                                      float2(0, -1), float2(0, -2), float2(0, 1),  float2(0, 2)};
    return texel1(c, offsets[choice], size);
}

#endif
#endif
