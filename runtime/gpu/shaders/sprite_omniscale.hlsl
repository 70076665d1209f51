// OmniScale: one pass to any size. Each output pixel is worked out in the
// top-left quarter of its source pixel (offsets mirrored for the others) from
// the pattern of which neighbours differ from the centre.
bool differs(float4 a, float4 b)
{
    const float3 ka = key(a), kb = key(b);
    const float3 ya = float3(dot(ka, float3(0.25, 0.25, 0.25)), 0.25 * ka.r - 0.25 * ka.b, -0.125 * ka.r + 0.25 * ka.g - 0.125 * ka.b);
    const float3 yb = float3(dot(kb, float3(0.25, 0.25, 0.25)), 0.25 * kb.r - 0.25 * kb.b, -0.125 * kb.r + 0.25 * kb.g - 0.125 * kb.b);
    const float3 d = abs(ya - yb);
    return d.x > 0.125 || d.y > 0.027 || d.z > 0.031;
}

float4 smooth_corner(float4 w0, float4 w1, float4 w3, float2 p)
{
    if (differs(w0, w1) || differs(w0, w3))
        return lerp(w1, w3, p.y - p.x + 0.5);
    return lerp(lerp(w1 * 0.375 + w0 * 0.25 + w3 * 0.375, w3, p.y * 2.0), w1, p.x * 2.0);
}

float4 ps(VsOut i) : SV_Target
{
    const float2 size = src.xy;
    const float2 pos = i.uv * size;
    const float2 c = floor(pos);
    float2 p = pos - c;
    float2 o = float2(1.0, 1.0);
    if (p.x > 0.5) {
        o.x = -1.0;
        p.x = 1.0 - p.x;
    }
    if (p.y > 0.5) {
        o.y = -1.0;
        p.y = 1.0 - p.y;
    }
    const float4 w0 = texel0(c, float2(-o.x, -o.y), size);
    const float4 w1 = texel0(c, float2(0.0, -o.y), size);
    const float4 w2 = texel0(c, float2(o.x, -o.y), size);
    const float4 w3 = texel0(c, float2(-o.x, 0.0), size);
    const float4 w4 = texel0(c, float2(0.0, 0.0), size);
    const float4 w5 = texel0(c, float2(o.x, 0.0), size);
    const float4 w6 = texel0(c, float2(-o.x, o.y), size);
    const float4 w7 = texel0(c, float2(0.0, o.y), size);
    const float4 w8 = texel0(c, float2(o.x, o.y), size);

    uint pattern = 0;
    pattern |= differs(w0, w4) ? 1u : 0u;
    pattern |= differs(w1, w4) ? 2u : 0u;
    pattern |= differs(w2, w4) ? 4u : 0u;
    pattern |= differs(w3, w4) ? 8u : 0u;
    pattern |= differs(w5, w4) ? 16u : 0u;
    pattern |= differs(w6, w4) ? 32u : 0u;
    pattern |= differs(w7, w4) ? 64u : 0u;
    pattern |= differs(w8, w4) ? 128u : 0u;
#define P(m, r) ((pattern & (m)) == (r))

    const float px = length(src.xy / dst.xy); // one output pixel, in source pixels
    const float px5 = px * sqrt(5.0);

    if ((P(0xBF, 0x37) || P(0xDB, 0x13)) && differs(w1, w5))
        return lerp(w4, w3, 0.5 - p.x);
    if ((P(0xDB, 0x49) || P(0xEF, 0x6D)) && differs(w7, w3))
        return lerp(w4, w1, 0.5 - p.y);
    if ((P(0x0B, 0x0B) || P(0xFE, 0x4A) || P(0xFE, 0x1A)) && differs(w3, w1))
        return w4;
    if ((P(0x6F, 0x2A) || P(0x5B, 0x0A) || P(0xBF, 0x3A) || P(0xDF, 0x5A) || P(0x9F, 0x8A) || P(0xCF, 0x8A) ||
         P(0xEF, 0x4E) || P(0x3F, 0x0E) || P(0xFB, 0x5A) || P(0xBB, 0x8A) || P(0x7F, 0x5A) || P(0xAF, 0x8A) ||
         P(0xEB, 0x8A)) &&
        differs(w3, w1))
        return lerp(w4, lerp(w4, w0, 0.5 - p.x), 0.5 - p.y);
    if (P(0x0B, 0x08))
        return lerp(lerp(w0 * 0.375 + w1 * 0.25 + w4 * 0.375, w4 * 0.5 + w1 * 0.5, p.x * 2.0), w4, p.y * 2.0);
    if (P(0x0B, 0x02))
        return lerp(lerp(w0 * 0.375 + w3 * 0.25 + w4 * 0.375, w4 * 0.5 + w3 * 0.5, p.y * 2.0), w4, p.x * 2.0);
    if (P(0x2F, 0x2F)) {
        const float dist = length(p - 0.5);
        if (dist < 0.5 - px / 2.0)
            return w4;
        const float4 r = smooth_corner(w0, w1, w3, p);
        if (dist > 0.5 + px / 2.0)
            return r;
        return lerp(w4, r, (dist - 0.5 + px / 2.0) / px);
    }
    if (P(0xBF, 0x37) || P(0xDB, 0x13)) {
        // Steep edge.
        const float dist = p.x - 2.0 * p.y;
        if (dist > px5 / 2.0)
            return w1;
        const float4 r = lerp(w3, w4, p.x + 0.5);
        if (dist < -px5 / 2.0)
            return r;
        return lerp(r, w1, (dist + px5 / 2.0) / px5);
    }
    if (P(0xDB, 0x49) || P(0xEF, 0x6D)) {
        // Shallow edge.
        const float dist = p.y - 2.0 * p.x;
        if (dist > px5 / 2.0)
            return w3;
        const float4 r = lerp(w1, w4, p.x + 0.5);
        if (dist < -px5 / 2.0)
            return r;
        return lerp(r, w3, (dist + px5 / 2.0) / px5);
    }
    if (P(0xBF, 0x8F) || P(0x7E, 0x0E)) {
        const float dist = p.x + 2.0 * p.y;
        if (dist > 1.0 + px5 / 2.0)
            return w4;
        const float4 r = smooth_corner(w0, w1, w3, p);
        if (dist < 1.0 - px5 / 2.0)
            return r;
        return lerp(r, w4, (dist + px5 / 2.0 - 1.0) / px5);
    }
    if (P(0x7E, 0x2A) || P(0xEF, 0xAB)) {
        const float dist = p.y + 2.0 * p.x;
        if (dist > 1.0 + px5 / 2.0)
            return w4;
        const float4 r = smooth_corner(w0, w1, w3, p);
        if (dist < 1.0 - px5 / 2.0)
            return r;
        return lerp(r, w4, (dist + px5 / 2.0 - 1.0) / px5);
    }
    if (P(0x1B, 0x03) || P(0x4F, 0x43) || P(0x8B, 0x83) || P(0x6B, 0x43))
        return lerp(w4, w3, 0.5 - p.x);
    if (P(0x4B, 0x09) || P(0x8B, 0x89) || P(0x1F, 0x19) || P(0x3B, 0x19))
        return lerp(w4, w1, 0.5 - p.y);
    if (P(0xFB, 0x6A) || P(0x6F, 0x6E) || P(0x3F, 0x3E) || P(0xFB, 0xFA) || P(0xDF, 0xDE) || P(0xDF, 0x1E))
        return lerp(w4, w0, (1.0 - p.x - p.y) / 2.0);
    if (P(0x4F, 0x4B) || P(0x9F, 0x1B) || P(0x2F, 0x0B) || P(0xBE, 0x0A) || P(0xEE, 0x0A) || P(0x7E, 0x0A) ||
        P(0xEB, 0x4B) || P(0x3B, 0x1B)) {
        const float dist = p.x + p.y;
        if (dist > 0.5 + px / 2.0)
            return w4;
        const float4 r = smooth_corner(w0, w1, w3, p);
        if (dist < 0.5 - px / 2.0)
            return r;
        return lerp(r, w4, (dist + px / 2.0 - 0.5) / px);
    }
    if (P(0x0B, 0x01))
        return lerp(lerp(w4, w3, 0.5 - p.x), lerp(w1, (w1 + w3) / 2.0, 0.5 - p.x), 0.5 - p.y);
    if (P(0x0B, 0x00))
        return lerp(lerp(w4, w3, 0.5 - p.x), lerp(w1, w0, 0.5 - p.x), 0.5 - p.y);

    const float dist = p.x + p.y;
    if (dist > 0.5 + px / 2.0)
        return w4;
    // The diagonal case: seven more samples two pixels out decide it.
    uint more = pattern;
    more |= differs(texel0(c, float2(-o.x * 2.0, -o.y * 2.0), size), w4) ? 0x100u : 0u;
    more |= differs(texel0(c, float2(-o.x, -o.y * 2.0), size), w4) ? 0x200u : 0u;
    more |= differs(texel0(c, float2(0.0, -o.y * 2.0), size), w4) ? 0x400u : 0u;
    more |= differs(texel0(c, float2(o.x, -o.y * 2.0), size), w4) ? 0x800u : 0u;
    more |= differs(texel0(c, float2(-o.x * 2.0, -o.y), size), w4) ? 0x1000u : 0u;
    more |= differs(texel0(c, float2(-o.x * 2.0, 0.0), size), w4) ? 0x2000u : 0u;
    more |= differs(texel0(c, float2(-o.x * 2.0, o.y), size), w4) ? 0x4000u : 0u;
    int bias = -7;
    [unroll] for (uint b = 0; b < 15; ++b)
        bias += (int)((more >> b) & 1u);
    if (bias <= 0) {
        const float4 r = lerp(w1, w3, p.y - p.x + 0.5);
        if (dist < 0.5 - px / 2.0)
            return r;
        return lerp(r, w4, (dist + px / 2.0 - 0.5) / px);
    }
    return w4;
#undef P
}
