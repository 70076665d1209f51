// xBR level 3 in two passes. The first finds, for each source pixel and each
// of its four corners, which edge rules hold and packs them as bits; the
// second blends the pixel with the neighbours those rules name, at 3x.
//
// A corner is worked out in its own frame: x towards the corner's side, y
// towards its other side, so one set of rules serves all four (corner 0 is
// the bottom right, then clockwise: bottom left, top left, top right).
//
//        A1 B1 C1
//     A0 A  B  C  C4
//     D0 D  E  F  F4
//     G0 G  H  I  I4
//        G5 H5 I5
static const float3 XBR_Y = float3(0.299, 0.587, 0.114);
static const float XBR_EQ = 0.26;
static const float XBR_OPPOSITE = 4.0;
static const float XBR_DOMINANCE = 4.25;
static const float XBR_LV2 = 2.4;

float df(float3 a, float3 b) { return dot(abs(a - b), XBR_Y); }
bool eq(float3 a, float3 b) { return df(a, b) < XBR_EQ; }
bool ne(float3 a, float3 b) { return any(a != b); }

// Local (x, y) of corner k's frame as an offset in the image.
int2 xbr_turn(uint k, int x, int y)
{
    return k == 0 ? int2(x, y) : k == 1 ? int2(-y, x) : k == 2 ? int2(-x, -y) : int2(y, -x);
}

#if SPRITE_PASS == 1

// The keyed texel at local (x, y) of corner k's frame around texel c.
float3 g_at(float2 c, uint k, int x, int y) { return key(texel0(c, (float2)xbr_turn(k, x, y), src.xy)); }

// The rules of corner k as bits k (and k + 4) of the four channels.
uint4 xbr_rules(float2 g, uint k)
{
    const float3 a = g_at(g, k, -1, -1), b = g_at(g, k, 0, -1), cc = g_at(g, k, 1, -1);
    const float3 d = g_at(g, k, -1, 0), e = g_at(g, k, 0, 0), f = g_at(g, k, 1, 0);
    const float3 gg = g_at(g, k, -1, 1), h = g_at(g, k, 0, 1), ii = g_at(g, k, 1, 1);
    const float3 b1 = g_at(g, k, 0, -2), c1 = g_at(g, k, 1, -2);
    const float3 d0 = g_at(g, k, -2, 0), g0 = g_at(g, k, -2, 1);
    const float3 f4 = g_at(g, k, 2, 0), i4 = g_at(g, k, 2, 1);
    const float3 h5 = g_at(g, k, 0, 2), i5 = g_at(g, k, 1, 2);

    // Distance along the edge through H and F against across it.
    const float along = df(e, cc) + df(e, gg) + df(ii, h5) + df(ii, f4) + XBR_OPPOSITE * df(h, f);
    const float across = df(h, d) + df(h, i5) + df(f, i4) + df(f, b) + XBR_OPPOSITE * df(e, ii);
    const bool distinct = ne(e, f) && ne(e, h);
    const bool lv1 = distinct && (!eq(f, b) && !eq(h, d) || eq(e, ii) && !eq(f, i4) && !eq(h, i5) || eq(e, gg) ||
                                  eq(e, cc) || XBR_DOMINANCE * along < across);
    const bool e1 = along < across && lv1;
    const bool e2l = e1 && XBR_LV2 * df(f, gg) <= df(h, cc) && ne(e, gg) && ne(d, gg);
    const bool e2u = e1 && df(f, gg) >= XBR_LV2 * df(h, cc) && ne(e, cc) && ne(b, cc);
    const bool e3l = e2l && eq(gg, g0) && !eq(d0, g0);
    const bool e3u = e2u && eq(cc, c1) && !eq(b1, c1);
    const bool pick_f = df(e, f) <= df(e, h);
    const uint bit = 1u << k;
    return uint4(e1 ? bit : 0u, e2l ? bit : 0u, (e2u ? bit : 0u) | (pick_f ? bit << 4 : 0u),
                 (e3l ? bit : 0u) | (e3u ? bit << 4 : 0u));
}

float4 ps(VsOut i) : SV_Target
{
    const float2 c = floor(i.uv * src.xy);
    const uint4 r = xbr_rules(c, 0) | xbr_rules(c, 1) | xbr_rules(c, 2) | xbr_rules(c, 3);
    return float4(r) / 255.0;
}

#else // SPRITE_PASS == 2: tex0 the rules at the layer's size, tex1 the layer

// How far fp lies beyond the line a x + b y = c, in source pixels, turned
// into coverage over an edge `soft` source pixels wide.
float xbr_cover(float2 fp, float a, float b, float c, float soft)
{
    return saturate((a * fp.x + b * fp.y - c) / length(float2(a, b)) / soft + 0.5);
}

// Corner k's result: the centre blended towards the neighbour its rules
// chose, by how far the output pixel lies beyond the corner's edge lines.
float4 xbr_corner(uint k, uint4 rules, float2 pos, float2 c, float4 E, float soft)
{
    const uint bit = 1u << k;
    const int2 dx = xbr_turn(k, 1, 0), dy = xbr_turn(k, 0, 1);
    const float2 q = pos - c - 0.5;
    const float2 fp = float2(dot(q, (float2)dx), dot(q, (float2)dy)) + 0.5;
    float m = 0.0;
    if (rules.x & bit)
        m = xbr_cover(fp, 1.0, 1.0, 1.5, soft);
    if (rules.y & bit)
        m = max(m, xbr_cover(fp, 0.5, 1.0, 1.0, soft));
    if (rules.z & bit)
        m = max(m, xbr_cover(fp, 1.0, 0.5, 1.0, soft));
    if (rules.w & bit)
        m = max(m, xbr_cover(fp, 0.25, 1.0, 0.75, soft));
    if (rules.w & (bit << 4))
        m = max(m, xbr_cover(fp, 1.0, 0.25, 0.75, soft));
    const float4 n = (rules.z & (bit << 4)) ? texel1(c, (float2)dx, src.xy) : texel1(c, (float2)dy, src.xy);
    return lerp(E, n, m);
}

// Of two results the one that differs more from the centre, so a blend
// never dilutes another corner's edge.
float4 xbr_pick(float4 r1, float4 r2, float3 kE)
{
    const float3 L = float3(0.2627, 0.6780, 0.0593);
    return dot(abs(key(r1) - kE), L) >= dot(abs(key(r2) - kE), L) ? r1 : r2;
}

float4 ps(VsOut i) : SV_Target
{
    const float2 size = src.xy;
    const float2 pos = i.uv * size;
    const float2 c = floor(pos);
    const uint4 rules = (uint4)round(texel0(c, float2(0, 0), size) * 255.0);
    const float4 E = texel1(c, float2(0, 0), size);
    const float3 kE = key(E);
    const float soft = 2.0 * src.x / dst.x; // two output pixels

    const float4 r0 = xbr_corner(0, rules, pos, c, E, soft), r1 = xbr_corner(1, rules, pos, c, E, soft);
    const float4 r2 = xbr_corner(2, rules, pos, c, E, soft), r3 = xbr_corner(3, rules, pos, c, E, soft);
    return xbr_pick(xbr_pick(r0, r1, kE), xbr_pick(r2, r3, kE), kE);
}

#endif
