// The draw program: screen-space NV2A vertices, texture modulation and the
// alpha test. Constant block of 32 bytes, one per draw.
cbuffer DrawConstants : register(b0)
{
    float2 surf;   // target size in guest pixels
    float2 tdim;   // texture size of level 0; 0 when untextured
    uint textured;
    uint afunc;    // NV2A alpha function, 0x207 when the test is off
    float aref;    // reference byte
    uint pad;      // 1 and 4: texture alpha is 1; 2: texture colour is white
};
Texture2D tex0 : register(t0);
SamplerState samp0 : register(s0);

struct VsIn {
    float4 pos : POSITION; // x, y in guest pixels, z in depth units, rhw
    float4 col : COLOR;
    float2 uv : TEXCOORD;  // texels of level 0
};
struct VsOut {
    float4 pos : SV_Position;
    float4 col : COLOR;
    float2 uv : TEXCOORD;
};

VsOut vs(VsIn i)
{
    // Multiplying through by w makes colour and texture coordinates
    // interpolate with perspective, as on the console.
    const float w = 1.0 / max(i.pos.w, 1e-20);
    const float x = i.pos.x / surf.x * 2.0 - 1.0;
    const float y = 1.0 - i.pos.y / surf.y * 2.0;
    const float z = saturate(i.pos.z / 16777215.0);
    VsOut o;
    o.pos = float4(x * w, y * w, z * w, w);
    o.col = i.col;
    o.uv = i.uv;
    return o;
}

bool alpha_passes(float a, float r, uint f)
{
    return f == 0x200 ? false
         : f == 0x201 ? a < r - 0.5
         : f == 0x202 ? abs(a - r) < 0.5
         : f == 0x203 ? a < r + 0.5
         : f == 0x204 ? a > r + 0.5
         : f == 0x205 ? abs(a - r) >= 0.5
         : f == 0x206 ? a > r - 0.5
         : true;
}

float4 ps(VsOut i) : SV_Target
{
    float4 c = i.col;
    if (textured != 0) {
        float4 t = tex0.Sample(samp0, i.uv / tdim);
        if ((pad & 5) != 0)
            t.a = 1.0;
        if ((pad & 2) != 0)
            t.rgb = float3(1.0, 1.0, 1.0);
        c *= t;
    }
    if (!alpha_passes(c.a * 255.0, aref, afunc))
        discard;
    return c;
}
