// Shared by every sprite-filter pass: the constant block, the full-screen
// triangle and colour keying. The sprite layer holds premultiplied colour and
// is clear where nothing was drawn; comparisons key clear pixels against
// magenta, so the edge of a sprite is not read as a black outline, while the
// colours written are always the unkeyed samples.
cbuffer SpriteConstants : register(b0)
{
    float4 src; // width, height, 1 / width, 1 / height (smoothing: radius in z)
    float4 dst; // width, height, 1 / width, parameter
};
Texture2D tex0 : register(t0);
Texture2D tex1 : register(t1);
SamplerState samp0 : register(s0);

struct VsOut {
    float4 pos : SV_Position;
    float2 uv : TEXCOORD;
};

VsOut vs(uint id : SV_VertexID)
{
    const float2 q = float2((id * 2) & 2, id & 2);
    VsOut o;
    o.pos = float4(q.x * 2.0 - 1.0, 1.0 - q.y * 2.0, 0.0, 1.0);
    o.uv = q;
    return o;
}

float3 key(float4 c) { return c.rgb + (1.0 - c.a) * float3(1.0, 0.0, 1.0); }

// Texel p + d of a source of size `size` (clamped at the edges by the sampler).
float4 texel0(float2 p, float2 d, float2 size) { return tex0.SampleLevel(samp0, (p + d + 0.5) / size, 0); }
float4 texel1(float2 p, float2 d, float2 size) { return tex1.SampleLevel(samp0, (p + d + 0.5) / size, 0); }
